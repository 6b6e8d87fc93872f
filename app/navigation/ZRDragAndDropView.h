// ZRDragAndDropView: the browse window's document area as a drop target for files
// dragged in from other programs: on the folder tab they are moved (with the
// copy modifier, copied) into the folder shown; on the album tab they are added
// to an album. Drags that start inside this program are refused (the thumbnail
// views take those). The view draws nothing.
#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the view asks its parent (the browse window); every question is optional.
class ZRDragAndDropViewParent {
public:
    virtual ~ZRDragAndDropViewParent() = default;
    virtual std::optional<std::string> getSelectedTabIdentifierInTreeTab() { return std::nullopt; }
    virtual std::optional<bool> isIncludeSubDirectoryInFolderTree() { return std::nullopt; }
    virtual std::optional<bool> isVirtualFolderSelected() { return std::nullopt; }
    virtual std::optional<bool> isInSearch() { return std::nullopt; }
    // Answer whether the parent carries these out.
    virtual bool dropFilesToThumbnailViewForCopy(const std::vector<std::string>&) { return false; }
    virtual bool dropFilesToThumbnailViewForMove(const std::vector<std::string>&) { return false; }
    // Files dropped on the album tab go to an album (no default target album).
    virtual void registerAlbum_defaultTargetAlbumID(const std::vector<std::string>&) {}
};

class ZRDragAndDropView : public pf::View {
public:
    explicit ZRDragAndDropView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRDragAndDropView"; }

    void setParentObj(ZRDragAndDropViewParent* parent) { parent_ = parent; }
    ZRDragAndDropViewParent* parentObj() const { return parent_; }

    bool canDragAndDrop();
    bool isAlbumThumbnail();
    static long countSupportedFilesInArray(const std::vector<std::string>& paths);

    unsigned draggingEntered(pf::DraggingInfo& info) override;
    unsigned draggingUpdated(pf::DraggingInfo& info) override;
    bool prepareForDragOperation(pf::DraggingInfo& info);
    bool performDragOperation(pf::DraggingInfo& info) override;
    void draw(const pf::Rect&) override {}

private:
    ZRDragAndDropViewParent* parent_ = nullptr;
};
