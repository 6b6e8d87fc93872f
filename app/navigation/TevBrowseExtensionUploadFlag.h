// TevBrowseExtensionUploadFlag: source-list row 4 (library management), the files
// flagged for upload. With none the guide page follows 0.05 s later.
#pragma once

#include "app/navigation/TevLibraryBrowseView.h"

class TevKV3ThumbnailDataSourceDBFileRecord;

class TevBrowseExtensionUploadFlag : public TevLibraryBrowseView {
public:
    static constexpr const char* kLastSelectedFilesKey = "TevUDBrowseExtensionUploadFlagLastSelectedFiles";

    using TevLibraryBrowseView::TevLibraryBrowseView;
    std::string className() const override { return "TevBrowseExtensionUploadFlag"; }

    bool show() override;
    bool hide() override;

    // A data source of the flagged files; `hasFiles` says whether any were found.
    std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> thumbDataSource(bool* hasFiles) const;
    std::int64_t savedSNSFlagVisibility() const { return savedSNSFlagVisibility_; }

private:
    std::int64_t savedSNSFlagVisibility_ = 0;
};
