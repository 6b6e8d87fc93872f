/*
 * Builds and runs the pane that imports a device's pictures into albums, either all into one album
 * or one album per section of the browse window. The control handlers save the pane's state to the
 * user defaults and refresh which controls are enabled; a change of radio button also puts the
 * browse window's last data source back with another split type. The import reads the same
 * controls, makes one import item from each thumbnail view that yields source files, and hands
 * them as one operation to the shared queue. The pane's controls must exist before settings are
 * restored or saved.
 */
#include "app/navigation/device/TevImportFromDeviceAlbumRightPaneController.h"

#include "app/navigation/device/TevBrowseExtensionDevice.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/devicecom/TevDCCom.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourcePTP.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <cmath>

namespace {
// A title wider than this is shown by a caption field beside its control.
constexpr double kTitleLimit = 235;
} // namespace

TevImportFromDeviceAlbumRightPaneController::TevImportFromDeviceAlbumRightPaneController()
{
    // A selection can change before loadView() has made the controls; adjustEnableOfControls()
    // then returns at its first test.
    auto& center = pf::NotificationCenter::defaultCenter();
    for (const char* name : {"SelectThumbObjectNotification", "UnselectThumbObjectNotification"})
        center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { changedSelectionOfThumbView(n); }, name, nullptr);
}

void TevImportFromDeviceAlbumRightPaneController::loadView()
{
    makeFrame(230);
    // The pane owns the controls and the controls own their handlers, so a strong pointer captured
    // here would form a cycle and the pane would never be freed.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto update = [weak](pf::Control& sender) {
        if (auto s = std::static_pointer_cast<TevImportFromDeviceAlbumRightPaneController>(weak.lock()))
            s->updateControl(&sender);
    };
    const char* radioTitles[2] = {"IDGZ_KL3_IMPORT_ONE_ALBUM", "IDGZ_KL3_IMPORT_ALBUM_PER_DATE"};
    // The index serves as position in radios_, as tag and as argument of selectRadio(): 0 is one
    // album, 1 is an album per date.
    for (int i = 0; i < 2; ++i) {
        auto r = std::make_shared<pf::Button>(pf::Rect(10, i == 0 ? 8 : 126, kWidth - 20, 22));
        r->setButtonType(pf::ButtonType::Radio);
        r->setFont(ZRSkin::controlFont());
        r->setTitle(text(radioTitles[i]));
        r->setTag(i);
        // The radio is selected before update() runs, because updateControl() saves and regroups
        // by what splitAlbum() returns at that moment.
        r->setHandler([weak, i, update](pf::Control& sender) {
            if (auto s = std::static_pointer_cast<TevImportFromDeviceAlbumRightPaneController>(weak.lock()))
                s->selectRadio(i);
            update(sender);
        });
        radios_[i] = r;
        paramBackView_->addSubview(r);
    }
    paramBackView_->addSubview(label(pf::Rect(30, 34, kWidth - 40, 18), text("IDGZ_KV2_ALBUM_NAME") + ":"));
    albumNameField_ = std::make_shared<pf::TextField>(pf::Rect(30, 54, kWidth - 40, 24));
    albumNameField_->setEditable(true);
    albumNameField_->setFont(ZRSkin::controlFont());
    albumNameField_->setHandler(update);
    paramBackView_->addSubview(albumNameField_);
    toDateCheck_ = checkBox(pf::Rect(30, 86, kWidth - 40, 22), "IDGZ_KL3_IMPORT_ALBUM_NAME_TO_DATE");
    toDateCheck_->setHandler(update);
    paramBackView_->addSubview(toDateCheck_);
    toDateCheckField_ = label(pf::Rect(52, 86, kWidth - 62, 36), text("IDGZ_KL3_IMPORT_ALBUM_NAME_TO_DATE"));
    paramBackView_->addSubview(toDateCheckField_);
    radio2Field_ = label(pf::Rect(32, 126, kWidth - 42, 36), text("IDGZ_KL3_IMPORT_ALBUM_PER_DATE"));
    paramBackView_->addSubview(radio2Field_);
    addAutoDeleteCheck(170, "IDGZ_KL3_IMPORT_DELETE_FROM_DEVICE", kDeleteSrcKey);

    // Restoring has to wait until the controls are made, since the setters drop a value whose
    // control is missing. Enabling comes last because it depends on the restored choices.
    restoreFromUserDefaults();
    // Titles too long for the pane: the control keeps its box, a caption beside it shows the words.
    const auto fit = [](pf::Button& control, pf::TextField& caption, std::size_t spaces) {
        // The title is measured before it is replaced. A title 300 wide exceeds the limit of 235,
        // so the control gets blanks and the caption appears; one 200 wide stays and the caption
        // is hidden.
        if (control.font().sizeOfString(control.title()).width > kTitleLimit) {
            control.setTitle(std::string(spaces, ' '));
            caption.setHidden(false);
        } else {
            caption.setHidden(true);
        }
    };
    fit(*toDateCheck_, *toDateCheckField_, 35);
    fit(*radios_[1], *radio2Field_, 41);
    adjustEnableOfControls();
}

// The answer comes from selectedRadio_, not from the buttons, so it is valid even before
// loadView().
bool TevImportFromDeviceAlbumRightPaneController::splitAlbum() const { return selectedRadio_ == 1; }

// A tag other than 1 counts as 0, and both buttons are set each time, so exactly one of them is
// on.
void TevImportFromDeviceAlbumRightPaneController::selectRadio(int tag)
{
    selectedRadio_ = tag == 1 ? 1 : 0;
    for (int i = 0; i < 2; ++i)
        if (radios_[i])
            radios_[i]->setState(i == selectedRadio_ ? pf::OnState : pf::OffState);
}

void TevImportFromDeviceAlbumRightPaneController::setSplitAlbum(bool on) { selectRadio(on ? 1 : 0); }

std::string TevImportFromDeviceAlbumRightPaneController::albumName() const
{
    return albumNameField_ ? albumNameField_->stringValue() : std::string();
}

void TevImportFromDeviceAlbumRightPaneController::setAlbumName(const std::optional<std::string>& name)
{
    if (albumNameField_)
        albumNameField_->setStringValue(name.value_or(""));
}

bool TevImportFromDeviceAlbumRightPaneController::albumNameToDate() const
{
    return toDateCheck_ && toDateCheck_->state() == pf::OnState;
}

// With a PTP source last in the array the pane starts in one-album mode whatever was stored, in
// line with adjustEnableOfControls(), which disables the per-date radio for such a source.
void TevImportFromDeviceAlbumRightPaneController::restoreFromUserDefaults()
{
    auto& d = defaults();
    d.registerDefaults({{kSplitAlbumKey, pf::Value(false)}, {kAlbumNameToDateKey, pf::Value(true)}});
    const bool ptp = brows_ && !brows_->thumbsDataSourceArray().empty() &&
                     std::dynamic_pointer_cast<TevKV3ThumbnailDataSourcePTP>(brows_->thumbsDataSourceArray().back());
    setSplitAlbum(!ptp && d.boolForKey(kSplitAlbumKey));
    setAlbumName(d.stringForKey(kAlbumNameKey));
    if (toDateCheck_)
        toDateCheck_->setState(d.boolForKey(kAlbumNameToDateKey) ? pf::OnState : pf::OffState);
}

// Call this only once the controls exist: without them albumName() is empty and albumNameToDate()
// is false, and those values would replace the stored ones.
void TevImportFromDeviceAlbumRightPaneController::saveSettings()
{
    auto& d = defaults();
    d.setBool_forKey(splitAlbum(), kSplitAlbumKey);
    d.setObject_forKey(pf::Value(albumName()), kAlbumNameKey);
    d.setBool_forKey(albumNameToDate(), kAlbumNameToDateKey);
    d.synchronize();
}

void TevImportFromDeviceAlbumRightPaneController::updateControl(pf::Object* sender)
{
    saveSettings();
    adjustEnableOfControls();
    if (sender != radios_[0].get() && sender != radios_[1].get())
        return;
    // The album choice regroups the device's files: by shooting date, or in one list.
    if (!brows_ || brows_->thumbsDataSourceArray().empty())
        return;
    // This local pointer keeps the source alive between the pop and the push below. The split type
    // is changed before the source goes back in.
    auto source = brows_->thumbsDataSourceArray().back();
    source->setSplitType(splitAlbum() ? kTevSplitShootingDate : 0);
    brows_->popThumbnailDataSource();
    if (!splitAlbum())
        brows_->showThumbnailView();
    brows_->pushThumbnailDataSource(source);
    // The button returns when a later selection notification lets adjustEnableOfControls() find
    // selected thumbnails.
    if (importSelectedButton_)
        importSelectedButton_->setHidden(true);
}

void TevImportFromDeviceAlbumRightPaneController::changedSelectionOfThumbView(const pf::Notification&) { adjustEnableOfControls(); }

void TevImportFromDeviceAlbumRightPaneController::adjustEnableOfControls()
{
    // The name field stands for the whole set of controls: the others are used below without a
    // test, so this must not be called while loadView() is still creating them.
    if (!albumNameField_)
        return;
    const bool split = splitAlbum();
    toDateCheck_->setEnabled(!split);
    toDateCheckField_->setEnabled(!split);
    // The name can be typed only when it will be used: one album, and not named from the dates.
    albumNameField_->setEnabled(!split && !albumNameToDate());
    auto active = brows_ ? brows_->activeThumbnailView() : nullptr;
    importSelectedButton_->setHidden(!active || active->selectedThumbnailsSetIgnoreFilter(false).empty());
    const bool ptp = brows_ && !brows_->thumbsDataSourceArray().empty() &&
                     std::dynamic_pointer_cast<TevKV3ThumbnailDataSourcePTP>(brows_->thumbsDataSourceArray().back());
    radios_[1]->setEnabled(!ptp);
    radio2Field_->setEnabled(!ptp);
}

// An empty name is refused only in one-album mode with the date check off; in the other modes the
// typed name is not used. A false result stops import().
bool TevImportFromDeviceAlbumRightPaneController::validateSetting()
{
    if (splitAlbum() || albumNameToDate() || !albumName().empty())
        return true;
    ZRUtilitiesDialog::showMessage(text("IDGM_KL3_ALBUM_NAME_EMPTY"));
    return false;
}

std::string TevImportFromDeviceAlbumRightPaneController::albumNameWithShootingDateOnlySelected(bool selectedOnly) const
{
    std::uint64_t earliest = 0, latest = 0;
    const auto take = [&](const TevKV3Thumbnail& t) {
        const std::uint64_t date = TevBrowseExtensionDevice::shootingDateValueOfThumbnail(t);
        // Zero marks both an unknown date and an earliest not yet found, so it must not enter the
        // comparison, where it would pass for the smallest date.
        if (date == 0)
            return;
        if (earliest == 0 || date < earliest)
            earliest = date;
        if (date > latest)
            latest = date;
    };
    if (brows_)
        for (const auto& view : brows_->thumbsViewArray()) {
            const auto thumbs = selectedOnly ? view->selectedThumbnailsSetIgnoreFilter(false) : view->thumbnailsIgnoreFilter(false);
            std::vector<TevKV3ThumbnailRef> members;
            for (const auto& t : thumbs) {
                if (!t)
                    continue;
                // A group contributes the dates of its members, not its own.
                if (t->kind() == kTevThumbKindGroup)
                    members.insert(members.end(), t->memberThumbnails().begin(), t->memberThumbnails().end());
                else
                    take(*t);
            }
            for (const auto& m : members)
                if (m)
                    take(*m);
        }
    // No known date: the import's day.
    if (earliest == 0)
        earliest = latest = TevKV3Date::ullValueWithDate(pf::Date::now());
    // With the earliest on 3 May 2024 and the latest on 7 May 2024 the name is
    // "20240503-20240507"; with a single dated picture both ends are equal and it is "20240503".
    const std::string first = TevBrowseExtensionDevice::dateNameOfValue(earliest);
    return earliest == latest ? first : first + "-" + TevBrowseExtensionDevice::dateNameOfValue(latest);
}

void TevImportFromDeviceAlbumRightPaneController::import(pf::Object* sender)
{
    // Holds the pane until the function returns, even if a call below drops the last other
    // reference.
    auto keep = shared_from_this();
    if (brows_ && !brows_->askToCancelRunningImport(kCancelWaitSeconds))
        return;
    const auto* control = dynamic_cast<pf::Control*>(sender);
    // Tag 2 limits the import to the selected thumbnails; a null sender, or one that is not a
    // control, imports all of them.
    const bool selectedOnly = control && control->tag() == 2;
    // Saved before validation, so the current choices are kept even if the import is refused.
    saveSettings();
    if (!validateSetting() || !brows_)
        return;
    if (!dynamic_cast<TevBrowseExtensionDevice*>(brows_->browseExtension().get()))
        return;
    const std::string dest = defaults().stringForKey(kDestinationKey);
    if (dest.empty())
        return;
    const auto headers = brows_->sectionHeaderViewArray();
    const std::string common = albumNameToDate() ? albumNameWithShootingDateOnlySelected(selectedOnly) : albumName();
    std::vector<std::shared_ptr<TevKV3ImportItem>> items;
    // Starts null and is passed to each importSourcesOfThumbnails() call; the operation receives
    // whatever it holds after the loop.
    std::shared_ptr<TevDCComPTPDevice> camera;
    const auto& views = brows_->thumbsViewArray();
    // View i belongs to section header i, so a skipped view must still advance the index. With
    // three views and nothing to import in the second, two items result, named from headers 0 and
    // 2.
    for (std::size_t i = 0; i < views.size(); ++i) {
        const auto candidates = selectedOnly ? views[i]->selectedThumbnailsSetIgnoreFilter(false) : views[i]->thumbnailsIgnoreFilter(false);
        const auto sources = importSourcesOfThumbnails(candidates, camera);
        if (sources.empty())
            continue;
        auto item = std::make_shared<TevKV3ImportItem>();
        item->setSrcFileArray(sources);
        if (splitAlbum())
            item->setAlbumName(i < headers.size() && headers[i]
                                   ? TevBrowseExtensionDevice::deviceAlbumNameWithSectionHeaderView(*headers[i]).value_or("")
                                   : std::string());
        else
            item->setAlbumName(common);
        // In one-album mode each view still gives its own item, but all items carry the same name.
        items.push_back(item);
    }
    if (items.empty())
        return;
    // One value serves both the operation and the import record, so their dates agree.
    const pf::Date now = pf::Date::now();
    auto op = std::make_shared<TevKV3ImportOperation>();
    op->setImportItemArray(items);
    op->setDstDirectory(dest);
    op->setLinkImport(false);
    op->setCreateDirByDate(true);
    op->setCreateAlbum(true);
    op->setTag(2);
    op->setPtpDevice(camera);
    // Deleting the sources needs the check box on and is ruled out while ptpConnection_ is set.
    op->setAutoDeleteSrcFile(autoDeleteCheck_ && autoDeleteCheck_->state() == pf::OnState && !ptpConnection_);
    op->setImportDate(now);
    op->setShootingDateReader([](const std::string& path) { return ZRExifInfo::dateOriginal64OfFile(path); });
    TevDatabase::insertImportRecordWithDate_commit(now, true);
    defaults().setBool_forKey(true, kGuideDisplayedKey);
    auto queue = TevOperationQueue::sharedQueue();
    // A queue that takes no more work (the program is quitting) leaves the device as it is.
    if (!queue || !queue->setImportOperation(op))
        return;
    followImport(op);
}
