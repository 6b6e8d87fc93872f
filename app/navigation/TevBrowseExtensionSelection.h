// TevBrowseExtensionSelection: source-list rows 10 and 11, the files of selection
// box A (box type 1) or B (2). An empty box shows an empty view.
#pragma once

#include "app/navigation/TevLibraryBrowseView.h"
#include "app/navigation/TevSourceList.h"

#include "platform/NotificationCenter.h"

class TevKV3ThumbnailDataSourceDBFileRecord;

class TevBrowseExtensionSelection : public TevLibraryBrowseView, public TevBrowseExtensionSelectionBox {
public:
    static constexpr const char* kLastSelectedFilesKeyA = "TevUDBrowseExtensionSelectionALastSelectedFiles";
    static constexpr const char* kLastSelectedFilesKeyB = "TevUDBrowseExtensionSelectionBLastSelectedFiles";

    using TevLibraryBrowseView::TevLibraryBrowseView;
    ~TevBrowseExtensionSelection() override;
    std::string className() const override { return "TevBrowseExtensionSelection"; }

    bool show() override;
    bool hide() override;
    std::optional<bool> browseExtensionSupportRawJpegGroup() override;

    long boxType() const override { return boxType_; }
    void setBoxType(long type) override { boxType_ = type; }
    const char* lastSelectedFilesKey() const { return boxType_ == 1 ? kLastSelectedFilesKeyA : kLastSelectedFilesKeyB; }
    std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> thumbDataSource() const;

private:
    // Files taken out of the box leave the view.
    void selectionBoxFilesChanged(const pf::Notification& n);
    long boxType_ = 1;
    pf::ObserverToken boxToken_;
};
