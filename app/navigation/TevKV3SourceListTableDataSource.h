// The rows of the source list's tables: a row item, a data source that keeps the
// rows in ascending sort-order index (rows of equal index in insertion order),
// and the device table's data source, which rebuilds its rows from the mounted
// removable volumes.
#pragma once

#include "platform/Timer.h"
#include "platform/Value.h"
#include "platform/ui/Cell.h"
#include "platform/ui/TableView.h"
#include "sdk/devicecom/TevDCCom.h"
#include "sdk/ui/TevImageComposer.h"

#include <climits>
#include <functional>
#include <optional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The "not found" index and the tag of "no selected row".
inline constexpr long kTevSourceListNotFound = LONG_MAX;

class TevKV3SourceListTableDataSourceItem : public pf::Object {
public:
    TevKV3SourceListTableDataSourceItem() = default;
    TevKV3SourceListTableDataSourceItem(std::string label, TevImageComposerRef icon, long tag)
        : label_(std::move(label)), icon_(std::move(icon)), tag_(tag) {}
    static std::shared_ptr<TevKV3SourceListTableDataSourceItem> initWithLabel_iconImage_tag(const std::string& label, TevImageComposerRef icon, long tag) {
        return std::make_shared<TevKV3SourceListTableDataSourceItem>(label, std::move(icon), tag);
    }
    std::string className() const override { return "TevKV3SourceListTableDataSourceItem"; }

    const std::string& label() const { return label_; }
    void setLabel(const std::string& l) { label_ = l; }
    const TevImageComposerRef& iconImage() const { return icon_; }
    void setIconImage(TevImageComposerRef i) { icon_ = std::move(i); }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    // Device rows: the volume path (string) or the camera information (object).
    const pf::Value& representedObject() const { return represented_; }
    void setRepresentedObject(pf::Value v) { represented_ = std::move(v); }
    const pf::CellRef& actionCell() const { return actionCell_; }
    void setActionCell(pf::CellRef c) { actionCell_ = std::move(c); }
    long sortOrderIndex() const { return sortOrderIndex_; }
    void setSortOrderIndex(long i) { sortOrderIndex_ = i; }
    // -1 ascending, 0 same, 1 descending.
    int compareSortOrderIndex(const TevKV3SourceListTableDataSourceItem& other) const;

private:
    std::string label_;
    TevImageComposerRef icon_;
    long tag_ = 0;
    pf::Value represented_;
    pf::CellRef actionCell_;
    long sortOrderIndex_ = 0;
};

using TevKV3SourceListTableDataSourceItemRef = std::shared_ptr<TevKV3SourceListTableDataSourceItem>;

class TevKV3SourceListTableDataSource : public pf::Object, public pf::TableViewDataSource {
public:
    std::string className() const override { return "TevKV3SourceListTableDataSource"; }

    long numberOfRowsInTableView(pf::TableView&) override { return long(rows_.size()); }
    // Columns "label", "icon" (sets the column's cell image, answers nil), "action".
    pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn* column, long row) override;

    void addItem(const TevKV3SourceListTableDataSourceItemRef& item);
    TevKV3SourceListTableDataSourceItemRef itemAtIndex(long index) const;
    void removeItemAtIndex(long index);
    void removeAllItems() { rows_.clear(); }
    long indexOfItemWithTag(long tag) const;
    TevKV3SourceListTableDataSourceItemRef itemWithTag(long tag) const;
    std::vector<TevKV3SourceListTableDataSourceItemRef> itemArray() const { return rows_; }
    long count() const { return long(rows_.size()); }

protected:
    std::vector<TevKV3SourceListTableDataSourceItemRef> rows_;
};

// The device rows (tag 6, in the order they are found): cameras attached as
// mass-storage disks (their TevDCComDeviceInfo as represented object, an eject
// button), cameras over PTP (no action cell), then memory cards: mounted removable
// volumes that hold a DCF picture folder and lie on no camera's disk (the volume
// path, the volume's name as label, an eject button).
class TevKV3SourceListTableDataSourceDevice : public TevKV3SourceListTableDataSource {
public:
    std::string className() const override { return "TevKV3SourceListTableDataSourceDevice"; }
    static constexpr const char* kRequestReloadNotification = "kTevKV3SourceListTableDataSourceDeviceRequestReload";

    // Rebuilds the rows. The volumes come from the workspace unless a test sets a source.
    void reload();
    void setVolumeSource(std::function<std::vector<std::string>()> source) { volumes_ = std::move(source); }
    // Tests give the whole disk of a volume, the mass-storage cameras and the PTP handler.
    void setVolumeDiskSource(std::function<std::optional<std::string>(const std::string&)> source) { volumeDisk_ = std::move(source); }
    void setMassStorageSource(std::function<std::vector<TevDCComDeviceInfoRef>()> source) { massStorage_ = std::move(source); }
    void setPTPHandler(std::shared_ptr<TevDCComPTPHandler> handler) { ptpHandler_ = std::move(handler); }
    // The PTP handler the rows come from (the shared one unless a test set one).
    std::shared_ptr<TevDCComPTPHandler> ptpHandler() const { return ptpHandler_ ? ptpHandler_ : TevDCComPTPHandler::sharedHandler(); }
    void setRetryInterval(double seconds) { retryInterval_ = seconds; }
    // YES when the volume's disk is one of the cameras' disks (compared as whole disks).
    static bool bsdDiskName_containsInArray(const std::string& disk, const std::vector<std::string>& kept);
    // Same rows: same count, and row by row two volume paths naming the same path.
    // A camera row on either side makes them differ.
    static bool isEqualItemArray_andItemArray(const std::vector<TevKV3SourceListTableDataSourceItemRef>& a,
                                              const std::vector<TevKV3SourceListTableDataSourceItemRef>& b);
    // A card's path, a mass-storage camera's mount, or null outside the rows.
    std::optional<std::string> itemRootDirectoryAtRow(long row) const;
    // The first row whose root (with "/" appended) begins the path, compared without
    // case after both are made canonical; null when none.
    TevKV3SourceListTableDataSourceItemRef itemWithFile(const std::string& path) const;
    // A folder "DCIM" (any case) at the volume's root with an entry of 8 characters
    // whose first 3 read as 100 to 999.
    static bool checkIsDCFMediaVolume(const std::string& volume);
    // The eject button of card rows (skin key "TEV_IDI_SOURCE_LIST_EJECT_OFF").
    static pf::CellRef createEjectButtonCell();
    static bool isEjectButtonCell(const pf::Cell* cell);
    // The devices of the camera detector's last connect notice (nil after a removal).
    const pf::Value& lastNotifiedProperties() const { return lastNotified_; }
    void setLastNotifiedProperties(pf::Value v) { lastNotified_ = std::move(v); }
    // A camera the detector announced (by its serial number) that no camera row shows
    // yet is looked for again every 3 s, at most 60 times.
    static constexpr double kRetryInterval = 3.0;
    static constexpr long kMaxRetries = 60;
    void reloadWithTimer();
    const std::shared_ptr<pf::Timer>& reloadDataTimer() const { return reloadTimer_; }
    long retryCountReloadData() const { return retries_; }
    ~TevKV3SourceListTableDataSourceDevice() override;

private:
    std::function<std::vector<std::string>()> volumes_;
    std::function<std::optional<std::string>(const std::string&)> volumeDisk_;
    std::function<std::vector<TevDCComDeviceInfoRef>()> massStorage_;
    std::shared_ptr<TevDCComPTPHandler> ptpHandler_;
    double retryInterval_ = kRetryInterval;
    pf::Value lastNotified_;
    std::shared_ptr<pf::Timer> reloadTimer_;
    long retries_ = 0;
};
