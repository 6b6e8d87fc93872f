/*
 * Moves the import settings between the user defaults, the pane's controls and the details dialog,
 * and turns them with the shown thumbnails into one import operation. loadView builds the controls
 * and fills them from the defaults. The destination and the date folder choice live in the
 * controls, the other settings in members, and saveSettings collects both. import saves first,
 * gathers the sources, configures the operation, hands it to the shared queue and then follows it.
 * Selection notifications decide whether Import Selected is visible.
 */
#include "app/navigation/device/TevImportFromDeviceRightPaneController.h"
#include "sdk/thumbnails/TevKV3PTPThumbnail.h"

#include "app/navigation/TevSourceList.h"
#include "platform/ModalSession.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "app/navigation/device/TevImportFromDeviceDetailWindowController.h"
#include "libraries/iptcdialog/ZRIPTCDialog.h"
#include "sdk/catalogue/ZRNameElement.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDCF.h"
#include "sdk/ui/KVSelectFolderDialog.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRCheckBox.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinStaticTextField.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>


TevImportFromDeviceRightPaneController::TevImportFromDeviceRightPaneController()
{
    auto& center = pf::NotificationCenter::defaultCenter();
    for (const char* name : {"SelectThumbObjectNotification", "UnselectThumbObjectNotification"})
        center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { changedSelectionOfThumbView(n); }, name, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { changedApplicationOptions(n); },
                                            "zrOptionDlgPushedOkButtonNotification", nullptr);
    // This rule stands until loadView can read a stored one, so the details dialog has a rule to
    // start from on first use.
    namingRule_ = ZRCompositeNameElement::importRule();
}

TevImportFromDeviceRightPaneController::~TevImportFromDeviceRightPaneController() = default;

void TevImportFromDeviceRightPaneController::loadView()
{
    makeFrame(200);
    // The buttons belong to the pane and keep their handlers, so a strong pointer here would be a
    // cycle that keeps the pane alive. Once the pane is gone, lock gives null and a click does
    // nothing. weak_from_this needs a shared owner, so this cannot run from the constructor.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TevImportFromDeviceRightPaneController>(weak.lock()); };
    paramBackView_->addSubview(label(pf::Rect(10, 8, kWidth - 20, 18), text("IDGZ_OPTION_IMPORT_DESTINATION")));
    dstDirPathField_ = std::make_shared<pf::TextField>(pf::Rect(10, 30, kWidth - 20, 24));
    dstDirPathField_->setEditable(true);
    dstDirPathField_->setFont(ZRSkin::controlFont());
    paramBackView_->addSubview(dstDirPathField_);
    browseButton_ = pushButton(pf::Rect(kWidth - 110, 60, 100, 26), "IDGZ_BACKUP_CHOOSE");
    browseButton_->setHandler([self](pf::Control& sender) {
        if (auto s = self())
            s->selectDstDir(&sender);
    });
    paramBackView_->addSubview(browseButton_);
    detailSetting_ = pushButton(pf::Rect(10, 60, 120, 26), "IDGZ_KL3_IMPORT_DETAILS");
    detailSetting_->setHandler([self](pf::Control& sender) {
        if (auto s = self())
            s->showDetail(&sender);
    });
    paramBackView_->addSubview(detailSetting_);
    splitByShootingDateCheck_ = checkBox(pf::Rect(10, 96, kWidth - 20, 22), "IDGZ_KL3_IMPORT_DATE_FOLDERS");
    splitByShootingDateCheck_->setHandler([self](pf::Control& sender) {
        if (auto s = self())
            s->updateControl(&sender);
    });
    paramBackView_->addSubview(splitByShootingDateCheck_);
    // The settings.
    auto& d = defaults();
    // The field must exist by now, because setDstDirPath drops the path without one.
    setDstDirPath(d.stringForKey(kDestinationKey));
    splitByShootingDateCheck_->setState(d.boolForKey(kDateSubFolderKey) ? pf::OnState : pf::OffState);
    // Both naming flags are on until the user turns them off. With no stored value isNil gives
    // true; with a stored false isNil is false and boolForKey decides, giving false.
    useOriginalFileName_ = d.objectForKey(kUseOriginalFileNameKey).isNil() || d.boolForKey(kUseOriginalFileNameKey);
    addSeqNumToDup_ = d.objectForKey(kAddSeqNumToDupKey).isNil() || d.boolForKey(kAddSeqNumToDupKey);
    if (auto stored = ZRCompositeNameElement::readUserDefault(d, kNamingRuleKey))
        namingRule_ = stored;
    addIPTC_ = d.boolForKey(kAddIPTCKey);
    // A value of another type leaves iptcInfo_ unset. That differs from an empty dictionary, since
    // import uses the default information only when it is unset.
    if (const pf::Value info = d.objectForKey(kIPTCInfoKey); info.isDictionary())
        iptcInfo_ = info.dictionaryValue();
    adjustEnableOfControls();

    addAutoDeleteCheck(126, "IDGZ_KL3_IMPORT_DELETE_FROM_CARD", kDeleteSrcKey);
}

std::string TevImportFromDeviceRightPaneController::dstDirPath() const
{
    return dstDirPathField_ ? dstDirPathField_->stringValue() : std::string();
}

void TevImportFromDeviceRightPaneController::setDstDirPath(const std::string& path)
{
    if (dstDirPathField_)
        dstDirPathField_->setStringValue(path);
}

bool TevImportFromDeviceRightPaneController::splitByShootingDate() const
{
    return splitByShootingDateCheck_ && splitByShootingDateCheck_->state() == pf::OnState;
}

// Needs the controls from loadView. Without them the destination reads as empty and the date
// folder as off, and those values would replace the stored ones.
void TevImportFromDeviceRightPaneController::saveSettings()
{
    auto& d = defaults();
    const std::string dest = dstDirPath();
    if (dest.empty())
        d.removeObjectForKey(kDestinationKey);
    else
        d.setObject_forKey(pf::Value(dest), kDestinationKey);
    d.setBool_forKey(splitByShootingDate(), kDateSubFolderKey);
    d.setBool_forKey(useOriginalFileName_, kUseOriginalFileNameKey);
    d.setBool_forKey(addSeqNumToDup_, kAddSeqNumToDupKey);
    // Without a rule the key goes away, and the next pane keeps the rule its constructor chose.
    if (namingRule_)
        namingRule_->writeUserDefault(d, kNamingRuleKey);
    else
        d.removeObjectForKey(kNamingRuleKey);
    d.setBool_forKey(addIPTC_, kAddIPTCKey);
    if (iptcInfo_)
        d.setObject_forKey(pf::Value(*iptcInfo_), kIPTCInfoKey);
    else
        d.removeObjectForKey(kIPTCInfoKey);
    d.synchronize();
}

void TevImportFromDeviceRightPaneController::updateControl(pf::Object*) { saveSettings(); }

void TevImportFromDeviceRightPaneController::selectDstDir(pf::Object*)
{
    KVSelectFolderDialog dialog;
    dialog.setPath(dstDirPath());
    // Any answer but 1 leaves both the field and the stored settings as they were.
    if (dialog.runModal() != 1)
        return;
    setDstDirPath(dialog.path());
    saveSettings();
}

void TevImportFromDeviceRightPaneController::changedSelectionOfThumbView(const pf::Notification&) { adjustEnableOfControls(); }

void TevImportFromDeviceRightPaneController::adjustEnableOfControls()
{
    // The constructor already registers the observers, so a selection can be reported before the
    // button exists.
    if (!importSelectedButton_)
        return;
    auto active = brows_ ? brows_->activeThumbnailView() : nullptr;
    // Asks for the selection just as import does for this button, so the button shows when there
    // is something to import.
    importSelectedButton_->setHidden(!active || active->selectedThumbnailsSetIgnoreFilter(false).empty());
}

void TevImportFromDeviceRightPaneController::showDetail(pf::Object*)
{
    // The members are written after the modal loop, so the pane has to outlive it.
    auto keep = shared_from_this();
    auto detail = std::make_shared<TevImportFromDeviceDetailWindowController>();
    // Makes the dialog reachable through detailWindowController while it runs; detail_ is reset at
    // the end.
    detail_ = detail;
    detail->setUseOriginalFileName(useOriginalFileName_);
    detail->setNamingRule(namingRule_);
    detail->setAddSeqNumToDup(addSeqNumToDup_);
    detail->setIptcInfo(iptcInfo_);
    detail->setAddIPTC(addIPTC_);
    detail->showWindow();
    // The dialog works on the values set above. They come back and are saved only after the answer
    // 1, so a cancel changes nothing.
    if (detail->runModal() == 1) {
        useOriginalFileName_ = detail->useOriginalFileName();
        namingRule_ = detail->namingRule();
        addSeqNumToDup_ = detail->addSeqNumToDup();
        iptcInfo_ = detail->iptcInfo();
        addIPTC_ = detail->addIPTC();
        saveSettings();
    }
    detail->close();
    detail_.reset();
}

// Reads the IPTC information again after the options dialog, replacing what the pane held.
// addIPTC_ keeps its value.
void TevImportFromDeviceRightPaneController::changedApplicationOptions(const pf::Notification&)
{
    const pf::Value info = defaults().objectForKey(kIPTCInfoKey);
    iptcInfo_ = info.isDictionary() ? std::optional<pf::Dictionary>(info.dictionaryValue()) : std::nullopt;
}

void TevImportFromDeviceRightPaneController::import(pf::Object* sender)
{
    auto keep = shared_from_this();
    // If a running import is not given up, nothing has been saved or changed yet.
    if (brows_ && !brows_->askToCancelRunningImport(kCancelWaitSeconds))
        return;
    // The destination field has no handler of its own, so a typed path is stored here at the
    // latest.
    saveSettings();
    auto active = brows_ ? brows_->activeThumbnailView() : nullptr;
    if (!active)
        return;
    const auto* control = dynamic_cast<pf::Control*>(sender);
    // Tag 2 means the selection. Another tag, a null sender or one that is not a control imports
    // the whole list.
    const bool selectedOnly = control && control->tag() == 2;
    const auto thumbnails = selectedOnly ? active->selectedThumbnailsSetIgnoreFilter(false) : active->thumbnailsIgnoreFilter(false);
    if (thumbnails.empty())
        return;
    const std::string dest = dstDirPath();
    if (dest.empty())
        return;
    std::shared_ptr<TevDCComPTPDevice> camera;
    const std::vector<std::string> sources = importSourcesOfThumbnails(thumbnails, camera);
    if (sources.empty())
        return;

    auto item = std::make_shared<TevKV3ImportItem>();
    item->setSrcFileArray(sources);
    auto op = std::make_shared<TevKV3ImportOperation>();
    op->setImportItemArray({item});
    op->setDstDirectory(dest);
    op->setLinkImport(false);
    op->setCreateDirByDate(splitByShootingDate());
    // Numbering taken names and asking about overwriting exclude each other: with addSeqNumToDup_
    // on, no question is shown.
    op->setShowOverwriteMessage(!addSeqNumToDup_);
    op->setTag(2);
    op->setPtpDevice(camera);
    // A camera over PTP keeps its files whatever the check says.
    const bool deleteSources = autoDeleteCheck_->state() == pf::OnState && !ptpConnection_;
    op->setAutoDeleteSrcFile(deleteSources);
    if (auto last = ZRDBVirtualFolder::lastImport()) {
        // Emptied first, so that the folder lists this import and not the one before.
        last->removeAllPaths();
        op->setVirtualFolder(last);
    }
    op->setShootingDateReader([](const std::string& path) { return ZRExifInfo::dateOriginal64OfFile(path); });
    if (!useOriginalFileName_)
        op->setNamingRule(namingRule_);
    op->setAddIPTC(addIPTC_);
    if (addIPTC_) {
        // The pane's own information comes first, then the default from the options, then an empty
        // dictionary.
        pf::Dictionary info = iptcInfo_.value_or(pf::Dictionary());
        if (!iptcInfo_)
            if (const pf::Value fallback = defaults().objectForKey(kDefaultIPTCInfoKey); fallback.isDictionary())
                info = fallback.dictionaryValue();
        op->setIptcInfo(std::move(info));
        // Formats whose IPTC cannot be written are copied as they are.
        op->setIPTCWriter([](const std::string& path, const pf::Dictionary& data) -> pf::Status {
            auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
            const std::string format = exif ? exif->stringOfFormat() : std::string();
            if (!ZRIPTCDialog::isEditableFormat(format))
                return {};
            ZRIPTCDialog writer;
            if (!writer.saveIPTCInfoForFile_file_format(data, path, format))
                return pf::Error{EIO, writer.lastError()};
            return {};
        });
    }
    defaults().setBool_forKey(true, kGuideDisplayedKey);
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue)
        return;
    // A queue that takes no more work (the program is quitting) leaves the card as it is.
    if (!queue->setImportOperation(op))
        return;
    // IPTC information goes into one import only.
    addIPTC_ = false;
    // Cleared after the queue has taken the operation, so a refused import keeps the choice for
    // the next try. The stored flag is cleared too, or the next loadView would turn it on again.
    defaults().setBool_forKey(false, kAddIPTCKey);

    followImport(op);
}
