/*
 * Serves the source list's tables from sorted row items and builds the device rows from connected
 * cameras and memory cards. reload gathers mass-storage cameras, then PTP cameras, then DCF
 * volumes, leaving out volumes on a disk already shown as a camera. It reuses the old row of a
 * device it recognises and starts a one-shot timer while an announced camera has no row. That
 * timer runs reload again and posts a notice when the row count changed. Further look-ups lead
 * from a row to its root folder and from a file to its row.
 */
#include "app/navigation/TevKV3SourceListTableDataSource.h"

#include "platform/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "platform/ui/Font.h"
#include "sdk/devicecom/TevDeviceDetector.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

int TevKV3SourceListTableDataSourceItem::compareSortOrderIndex(const TevKV3SourceListTableDataSourceItem& o) const {
    if (sortOrderIndex_ < o.sortOrderIndex_) return -1;
    if (sortOrderIndex_ > o.sortOrderIndex_) return 1;
    return 0;
}

namespace {
// The bold 14-point label font, made smaller where this screen's points would
// make its lines taller than the row (text points here are larger than pixels).
pf::Font labelFontForRowHeight(double rowHeight) {
    // Tries 14, 13.5, 13 and so on, and ends at 8 points even if the line is still taller than the
    // row.
    pf::Font f = pf::Font::boldSystemFontOfSize(14);
    while (f.pointSize > 8 && f.lineHeight() > rowHeight) f.pointSize -= 0.5;
    return f;
}
} // namespace

pf::Value TevKV3SourceListTableDataSource::tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn* column, long row) {
    auto item = itemAtIndex(row);
    if (!item || !column) return pf::Value();
    const std::string& id = column->identifier();
    if (id == "label") {
        auto& cell = column->dataCell();
        if (cell) {
            pf::Font f = labelFontForRowHeight(table.rowHeight());
            // The cell belongs to the column and serves every row, so the font is set only when
            // its size or weight differs.
            if (cell->font().pointSize != f.pointSize || !cell->font().bold) cell->setFont(f);
        }
        return pf::Value(item->label());
    }
    if (id == "icon") {
        // A row without an icon sets null, otherwise the shared cell would still show the image of
        // the row drawn before.
        if (auto& cell = column->dataCell()) cell->setImage(item->iconImage() ? item->iconImage()->imageWithSize(pf::Size{16, 16}) : nullptr);
        return pf::Value();
    }
    if (id == "action") {
        auto cell = item->actionCell();
        // Only an image cell that has an image gives a value; the eject button is such a cell once
        // the skin supplied its picture.
        if (cell && dynamic_cast<pf::ImageCell*>(cell.get()) && cell->image()) return pf::Value(pf::ObjectRef(cell->image()));
        return pf::Value();
    }
    return pf::Value();
}

void TevKV3SourceListTableDataSource::addItem(const TevKV3SourceListTableDataSourceItemRef& item) {
    if (!item) return;
    // The same row object is kept once. Null is refused above, so the other methods can use each
    // row without a check.
    if (std::find(rows_.begin(), rows_.end(), item) != rows_.end()) return;
    rows_.push_back(item);
    // The stable sort puts a new row after those of equal index. Rows are sorted only here, so an
    // item's sort index has to be set before it is added, as reload does.
    std::stable_sort(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) { return a->compareSortOrderIndex(*b) < 0; });
}

TevKV3SourceListTableDataSourceItemRef TevKV3SourceListTableDataSource::itemAtIndex(long index) const {
    // The "not found" index is LONG_MAX and fails this test too, so a failed search can be passed
    // on and yields null.
    if (index < 0 || index >= long(rows_.size())) return nullptr;
    return rows_[size_t(index)];
}

void TevKV3SourceListTableDataSource::removeItemAtIndex(long index) {
    if (index < 0 || index >= long(rows_.size())) return;
    rows_.erase(rows_.begin() + index);
}

// Answers the first match. Device rows all carry tag 6, so on the device table that tag finds the
// topmost row.
long TevKV3SourceListTableDataSource::indexOfItemWithTag(long tag) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->tag() == tag) return long(i);
    return kTevSourceListNotFound;
}

TevKV3SourceListTableDataSourceItemRef TevKV3SourceListTableDataSource::itemWithTag(long tag) const {
    long i = indexOfItemWithTag(tag);
    return i == kTevSourceListNotFound ? nullptr : rows_[size_t(i)];
}

namespace {

// The eject button: a skinned image the source list's click on the action column acts on.
class TevSourceListEjectButtonCell : public pf::ImageCell {
public:
    std::string className() const override { return "TevSourceListEjectButtonCell"; }
};

std::string lowered(std::string s) {
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// "a/./b/" and "a/b" name the same path.
std::string standardizedPath(const std::string& path) {
    // Works on the text alone and resolves no links. A trailing slash survives the normalising and
    // is taken off by the loop, which leaves the root "/" whole.
    std::string s = std::filesystem::path(path).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string canonicalOrSelf(const std::string& path) {
    // Resolves links in the part of the path that exists; on an error the path is used as given.
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : c.string();
}

} // namespace

pf::CellRef TevKV3SourceListTableDataSourceDevice::createEjectButtonCell() {
    auto cell = std::make_shared<TevSourceListEjectButtonCell>();
    cell->setStringValue("");
    cell->setAlignment(pf::TextAlignment::Center);
    if (auto skin = ZRSkin::currentSkin()) cell->setImage(skin->imageForSkinKey("TEV_IDI_SOURCE_LIST_EJECT_OFF_NORMAL"));
    return cell;
}

bool TevKV3SourceListTableDataSourceDevice::isEjectButtonCell(const pf::Cell* cell) {
    // The cell's class is the mark of an eject button, and a null cell answers false.
    return dynamic_cast<const TevSourceListEjectButtonCell*>(cell) != nullptr;
}

bool TevKV3SourceListTableDataSourceDevice::checkIsDCFMediaVolume(const std::string& volume) {
    std::error_code ec;
    // A volume that cannot be opened gives an empty walk through the error code, and so counts as
    // no DCF volume.
    for (const auto& top : std::filesystem::directory_iterator(volume, ec)) {
        if (lowered(top.path().filename().string()) != "dcim" || !top.is_directory(ec)) continue;
        std::error_code inner;
        for (const auto& entry : std::filesystem::directory_iterator(top.path(), inner)) {
            const std::string name = entry.path().filename().string();
            // The digit test comes before stoi, which would throw on text that starts with no
            // number.
            if (name.size() != 8 || !std::all_of(name.begin(), name.begin() + 3, [](unsigned char c) { return std::isdigit(c); })) continue;
            const int number = std::stoi(name.substr(0, 3));
            // "100ABCDE" passes, while "099ABCDE" reads as 99 and is passed over.
            if (number >= 100 && number <= 999) return true;
        }
    }
    return false;
}

bool TevKV3SourceListTableDataSourceDevice::bsdDiskName_containsInArray(const std::string& disk, const std::vector<std::string>& kept) {
    // An unknown disk matches no camera, so its volume can still be listed as a card.
    if (disk.empty()) return false;
    // Partitions add a digit to their disk's name on this system (sdb1, mmcblk0p1):
    // both sides are compared as whole disks.
    const std::string whole = TevDCComHandler::wholeDiskName(disk);
    return std::any_of(kept.begin(), kept.end(), [&](const std::string& name) { return TevDCComHandler::wholeDiskName(name) == whole; });
}

namespace {
// The row of the same device in the old rows (keeps its cell and selection).
bool sameDevice(const pf::Value& a, const pf::Value& b) {
    // A volume path never equals a camera; two paths must be the same text.
    if (a.isString() || b.isString()) return a.isString() && b.isString() && a.stringValue() == b.stringValue();
    auto* x = dynamic_cast<TevDCComDeviceInfo*>(a.objectValue().get());
    auto* y = dynamic_cast<TevDCComDeviceInfo*>(b.objectValue().get());
    // Disk name, port and model must all agree, so a camera plugged in at another port gets a new
    // row.
    return x && y && x->deviceComHandlerType == y->deviceComHandlerType && x->BSDDiskName == y->BSDDiskName &&
           x->port == y->port && x->modelName == y->modelName;
}
} // namespace

void TevKV3SourceListTableDataSourceDevice::reload() {
    std::vector<TevKV3SourceListTableDataSourceItemRef> old = std::move(rows_);
    // A moved-from vector has no guaranteed content, so it is emptied before rows are added.
    rows_.clear();
    std::vector<std::string> announced;
    if (lastNotified_.isArray())
        for (const auto& device : lastNotified_.arrayValue()) {
            if (!device.isDictionary()) continue;
            auto serial = device.dictionaryValue().find("USB Serial Number");
            // Only devices with a serial number can be waited for, since the check at the end
            // compares serial numbers.
            if (serial != device.dictionaryValue().end() && serial->second.isString() && !serial->second.stringValue().empty())
                announced.push_back(serial->second.stringValue());
        }
    std::vector<std::string> found, keptDisks;
    TevAccessLogDB log(pf::UserDefaults::standardUserDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
    bool cameraRow = false;
    auto add = [&](const pf::Value& object, const std::string& label, const char* icon, bool eject) {
        TevKV3SourceListTableDataSourceItemRef row;
        // The loop runs to the end, so the last matching old row is taken.
        for (auto& o : old)
            if (sameDevice(o->representedObject(), object)) row = o;
        if (!row) {
            row = std::make_shared<TevKV3SourceListTableDataSourceItem>(label, TevSkinImageComposer::skinImageComposerWithSkinKey(icon, "_OFF_NORMAL"), 6);
            if (eject) row->setActionCell(createEjectButtonCell());
        }
        // A reused row keeps its icon and action cell, while its label and object are replaced by
        // the fresh ones.
        row->setLabel(label);
        row->setRepresentedObject(object);
        // Equal indexes together with the stable sort leave the rows in the order they are found.
        row->setSortOrderIndex(0);
        addItem(row);
    };
    // Shared by both kinds of camera. It collects the serial numbers for the retry check and notes
    // that the log has something to commit.
    auto camera = [&](const TevDCComDeviceInfoRef& info, bool eject) {
        add(pf::Value(info), info->modelName, "TEV_IDI_SOURCE_LIST_CAMERA", eject);
        if (!info->serialNumber.empty()) found.push_back(info->serialNumber);
        log.addConnectedDeviceWithModelName(info->modelName);
        cameraRow = true;
    };
    // Cameras attached as mass-storage disks.
    std::vector<TevDCComDeviceInfoRef> disks = massStorage_ ? massStorage_()
                                                            : TevDCComPelkHandler::sharedHandler()->deviceInfoArrayUsingIOKitWithPIDs(TevDCComPelkHandler::allPIDArray());
    for (const auto& info : disks) {
        if (!info || info->BSDDiskName.empty()) continue;
        camera(info, true);
        // Must be filled before the volumes are read, or a camera's own disk would appear a second
        // time as a card.
        keptDisks.push_back(info->BSDDiskName);
    }
    // Cameras over PTP.
    if (auto ptp = ptpHandler()) {
        // The scan gives the number of cameras, and the loop asks for them by the indexes 0 to n -
        // 1.
        const long n = ptp->scanDevicesWithPIDs(TevDCComPTPHandler::allPIDArray());
        for (long i = 0; i < n; ++i)
            for (const auto& info : ptp->deviceInfoWithCameraNo(i)) camera(info, false);
    }
    // Cards: DCF volumes not on a camera's disk.
    std::vector<std::string> volumes = volumes_ ? volumes_() : pf::Workspace::sharedWorkspace().mountedRemovableMedia();
    for (const auto& path : volumes) {
        if (!checkIsDCFMediaVolume(path)) continue;
        const auto disk = volumeDisk_ ? volumeDisk_(path) : TevDeviceDetector::bsdDiskNameOfVolume(path);
        // A volume whose disk cannot be told stays in the list.
        if (disk && bsdDiskName_containsInArray(*disk, keptDisks)) continue;
        add(pf::Value(path), pf::FileManager::lastPathComponent(path), "TEV_IDI_SOURCE_LIST_CARD", true);
    }
    // A camera the detector announced and no row shows yet is looked for again.
    if (announced.empty()) {
        retries_ = 0;
    } else if (std::all_of(announced.begin(), announced.end(), [&](const std::string& s) { return std::find(found.begin(), found.end(), s) != found.end(); })) {
        retries_ = 0;
    } else if (retries_ > kMaxRetries - 1) {
        // Gives up after 60 tries, about 180 s at the default interval. The reset lets a later
        // reload begin a new round.
        retries_ = 0;
    } else {
        ++retries_;
        // Stops a timer still pending, so repeated reloads leave one running.
        if (reloadTimer_) reloadTimer_->invalidate();
        // The block holds the data source weakly: the timer does not keep it alive, and a late
        // firing does nothing.
        std::weak_ptr<pf::Object> weak = weak_from_this();
        reloadTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(retryInterval_, this, [weak](pf::Timer&) {
            if (auto self = std::static_pointer_cast<TevKV3SourceListTableDataSourceDevice>(weak.lock())) self->reloadWithTimer();
        }, false);
    }
    if (cameraRow) log.commit();
}

TevKV3SourceListTableDataSourceDevice::~TevKV3SourceListTableDataSourceDevice() {
    // The timer has this object as its target, so it is stopped here.
    if (reloadTimer_) reloadTimer_->invalidate();
}

void TevKV3SourceListTableDataSourceDevice::reloadWithTimer() {
    if (reloadTimer_) reloadTimer_->invalidate();
    // Cleared before reload, which may store a new timer in the same field.
    reloadTimer_ = nullptr;
    const long before = count();
    reload();
    // Compares counts only: an exchange of one device for another posts nothing.
    if (count() != before)
        pf::NotificationCenter::defaultCenter().postNotificationName_object(kRequestReloadNotification, this);
}

bool TevKV3SourceListTableDataSourceDevice::isEqualItemArray_andItemArray(const std::vector<TevKV3SourceListTableDataSourceItemRef>& a,
                                                                         const std::vector<TevKV3SourceListTableDataSourceItemRef>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const pf::Value& x = a[i]->representedObject();
        const pf::Value& y = b[i]->representedObject();
        if (!x.isString() || !y.isString()) return false;
        // Compared as text without touching the disk, so paths of volumes already unmounted can be
        // compared as well.
        if (standardizedPath(x.stringValue()) != standardizedPath(y.stringValue())) return false;
    }
    return true;
}

std::optional<std::string> TevKV3SourceListTableDataSourceDevice::itemRootDirectoryAtRow(long row) const {
    auto item = itemAtIndex(row);
    if (!item) return std::nullopt;
    if (item->representedObject().isString()) return item->representedObject().stringValue();
    // Camera information leads to the mount through its disk name, looked up at each call.
    if (auto* info = dynamic_cast<TevDCComDeviceInfo*>(item->representedObject().objectValue().get()))
        return TevDCComHandler::rootDirectoryWithBSDDiskName(info->BSDDiskName);
    return std::nullopt;
}

TevKV3SourceListTableDataSourceItemRef TevKV3SourceListTableDataSourceDevice::itemWithFile(const std::string& path) const {
    const std::string file = lowered(canonicalOrSelf(path));
    for (long i = 0; i < count(); ++i) {
        auto root = itemRootDirectoryAtRow(i);
        if (!root || root->empty()) continue;
        std::string prefix = lowered(canonicalOrSelf(*root));
        // The slash keeps /media/card from claiming /media/card2/x. Empty roots were passed over
        // above, since back needs at least one character.
        if (prefix.back() != '/') prefix += '/';
        // The second test covers the root folder itself, which is one slash shorter than the
        // prefix.
        if (file.compare(0, prefix.size(), prefix) == 0 || file + "/" == prefix) return itemAtIndex(i);
    }
    return nullptr;
}
