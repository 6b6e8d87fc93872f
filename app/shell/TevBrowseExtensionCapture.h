// TevBrowseExtensionCapture: the browse view of the source-list row "TEVARNE
// Velmora" (tag 14): the files the tethered-shooting program announced over the
// capture link, from the catalogue's capture-imported virtual folder. Files
// announced while it is shown join its thumbnails; while the browse function
// shows its image view, the newest file is shown there.
#pragma once

#include "app/navigation/TevBrowseExtension.h"

#include <memory>
#include <string>

class TevKV3ThumbnailDataSource;

class TevBrowseExtensionCapture : public TevBrowseExtension {
public:
    std::string className() const override { return "TevBrowseExtensionCapture"; }

    bool show() override;
    bool hide() override;
    void refresh(pf::Object*) override {}
    std::optional<bool> browseExtensionSupportLibraryGroup() override { return false; }
    std::optional<bool> browseExtensionSupportRawJpegGroup() override;

    void showCaptureImportedThumbnails();
    std::shared_ptr<TevKV3ThumbnailDataSource> thumbDataSource();
    void addPath(const std::string& path);
    void showImportedFile(const std::string& path);

    // Registers the source list's maker of this view.
    static void registerMaker();

private:
    bool folderTabShown() const;
};
