// TevBrowseExtensionFavorite: source-list row 3, the catalogue's favourite files.
// With no favourites the guide page follows 0.05 s later.
#pragma once

#include "app/navigation/TevLibraryBrowseView.h"

class TevKV3ThumbnailDataSourceDBFileRecord;

class TevBrowseExtensionFavorite : public TevLibraryBrowseView {
public:
    static constexpr const char* kLastSelectedFilesKey = "TevUDBrowseExtensionFavoriteLastSelectedFiles";
    static constexpr double kGuideDelay = 0.05;

    using TevLibraryBrowseView::TevLibraryBrowseView;
    std::string className() const override { return "TevBrowseExtensionFavorite"; }

    bool show() override;
    bool hide() override;
    std::optional<bool> browseExtensionSupportRawJpegGroup() override { return false; }

    std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> thumbDataSource() const;
};
