// TevBrowseExtensionLastImport: source-list row 1, the files of the latest import.
// In the "folder" tab the catalogue's last-import list in the user's order; in the
// "album" tab the import's files by shooting date, one section per album: a section
// header renames its album, shows how many files it holds, and files dragged onto
// another section move to that album.
#pragma once

#include "app/navigation/TevLibraryBrowseView.h"

class TevKV3Thumbnail;
class TevKV3ThumbnailDataSourceDBFileRecord;

class TevBrowseExtensionLastImport : public TevLibraryBrowseView {
public:
    static constexpr const char* kSelectedFilesFolderKey = "TevUDBrowseExtensionLastImportSelectedFilesFolder";
    static constexpr const char* kSelectedFilesLibraryKey = "TevUDBrowseExtensionLastImportSelectedFilesLibrary";
    static constexpr long kCountFieldTag = 10;
    static constexpr std::uint64_t kMoveOperation = 16;

    using TevLibraryBrowseView::TevLibraryBrowseView;
    std::string className() const override { return "TevBrowseExtensionLastImport"; }

    bool show() override;
    bool hide() override;
    void refresh(pf::Object* sender) override;
    std::optional<std::uint64_t> thumbnailView_draggingSourceOperationMaskForLocal(TevKV3ThumbnailView& view, bool local) override;
    std::optional<std::uint64_t> thumbnailView_draggingUpdated(TevKV3ThumbnailView& view, pf::DraggingInfo& info) override;
    std::optional<bool> thumbnailView_performDragOperation(TevKV3ThumbnailView& view, pf::DraggingInfo& info) override;
    void thumbnailSectionHeaderDidCreate_section(TevSectionHeaderView& header, std::int64_t section) override;
    void sectionHeaderEditedLabel_section(TevSectionHeaderView& header, std::uint64_t section) override;
    void thumbnailViewDidPrepareDataSource(TevKV3ThumbnailView& view) override;
    std::optional<bool> browseExtensionSupportLibraryGroup() override;
    std::optional<bool> browseExtensionSupportRawJpegGroup() override;

    void showLastImportedThumbnails();
    std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> thumbDataSource() const;
    std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> thumbDataSourceAlbum() const;
    const char* selectedFilesKey() const;
    // The files a section holds: a group counts its members, once.
    static std::size_t countOfThumbnails(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbnails);

private:
    long selectedTab() const;
    void clearRowActionCellUnlessImporting() const;
    // The thumbnail view of a section, null when none.
    std::shared_ptr<TevKV3ThumbnailView> viewOfSection(std::size_t section) const;
    void updateCountField(TevSectionHeaderView& header, std::size_t section) const;
};
