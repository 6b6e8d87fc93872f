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

namespace {

std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

constexpr double kWidth = 270, kHeight = 420;

std::shared_ptr<pf::Button> pushButton(const pf::Rect& frame, const char* title)
{
    auto b = std::make_shared<pf::Button>(frame);
    b->setFont(ZRSkin::controlFont());
    b->setTitle(text(title));
    return b;
}

std::shared_ptr<pf::Button> checkBox(const pf::Rect& frame, const char* title)
{
    auto c = std::make_shared<ZRCheckBox>(frame);
    c->setSkinKey("TEV_IDC_CHECK_BOX_2");
    c->setTitle(text(title));
    return c;
}

std::shared_ptr<pf::TextField> label(const pf::Rect& frame, const std::string& s)
{
    auto f = std::make_shared<ZRSkinStaticTextField>();
    f->setFrame(frame);
    f->setFont(ZRSkin::controlFont());
    f->setStringValue(s);
    return f;
}

} // namespace

TevImportFromDeviceRightPaneController::TevImportFromDeviceRightPaneController()
{
    auto& center = pf::NotificationCenter::defaultCenter();
    for (const char* name : {"SelectThumbObjectNotification", "UnselectThumbObjectNotification"})
        center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { changedSelectionOfThumbView(n); }, name, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { changedApplicationOptions(n); },
                                            "zrOptionDlgPushedOkButtonNotification", nullptr);
    namingRule_ = ZRCompositeNameElement::importRule();
}

TevImportFromDeviceRightPaneController::~TevImportFromDeviceRightPaneController()
{
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    if (progress_)
        progress_->setDelegate(nullptr);
}

pf::UserDefaults& TevImportFromDeviceRightPaneController::defaults() const
{
    return brows_ ? brows_->userDefaults() : pf::UserDefaults::standardUserDefaults();
}

std::shared_ptr<pf::View> TevImportFromDeviceRightPaneController::view()
{
    if (!view_)
        loadView();
    return view_;
}

void TevImportFromDeviceRightPaneController::loadView()
{
    auto root = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, kHeight));
    root->setFlippedView(true);
    root->setAutoresizingMask(pf::ViewHeightSizable);
    view_ = root;
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TevImportFromDeviceRightPaneController>(weak.lock()); };

    funcNameHeader_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, 30));
    funcNameHeader_->setAutoresizingMask(pf::ViewWidthSizable);
    funcNameHeader_->addSubview(label(pf::Rect(10, 6, kWidth - 20, 18), text("IDGZ_KL3_IMPORT")));
    root->addSubview(funcNameHeader_);

    illustView_ = std::make_shared<TevKV3View>(pf::Rect((kWidth - 96) / 2, 40, 96, 64));
    root->addSubview(illustView_);

    paramBackView_ = std::make_shared<TevKV3View>(pf::Rect(0, 114, kWidth, 200));
    paramBackView_->setFlippedView(true);
    paramBackView_->setAutoresizingMask(pf::ViewWidthSizable);
    root->addSubview(paramBackView_);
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
    autoDeleteCheck_ = checkBox(pf::Rect(10, 126, 22, 22), "");
    autoDeleteCheck_->setHandler([self](pf::Control& sender) {
        if (auto s = self())
            s->changeAutoDeleteCheck(&sender);
    });
    paramBackView_->addSubview(autoDeleteCheck_);
    autoDeleteCheckCaption_ = label(pf::Rect(34, 128, kWidth - 44, 36), text("IDGZ_KL3_IMPORT_DELETE_FROM_CARD"));
    paramBackView_->addSubview(autoDeleteCheckCaption_);

    execBackView_ = std::make_shared<TevKV3View>(pf::Rect(0, 324, kWidth, 90));
    execBackView_->setFlippedView(true);
    execBackView_->setAutoresizingMask(pf::ViewWidthSizable);
    root->addSubview(execBackView_);
    importAllButton_ = pushButton(pf::Rect(20, 10, kWidth - 40, 30), "IDGZ_KL3_IMPORT_ALL_FILES");
    importAllButton_->setTag(1);
    importSelectedButton_ = pushButton(pf::Rect(20, 48, kWidth - 40, 30), "IDGZ_KL3_IMPORT_SELECTED_FILES");
    importSelectedButton_->setTag(2);
    for (const auto& b : {importAllButton_, importSelectedButton_}) {
        b->setHandler([self](pf::Control& sender) {
            if (auto s = self())
                s->import(&sender);
        });
        execBackView_->addSubview(b);
    }

    // The settings.
    auto& d = defaults();
    setDstDirPath(d.stringForKey(kDestinationKey));
    splitByShootingDateCheck_->setState(d.boolForKey(kDateSubFolderKey) ? pf::OnState : pf::OffState);
    useOriginalFileName_ = d.objectForKey(kUseOriginalFileNameKey).isNil() || d.boolForKey(kUseOriginalFileNameKey);
    addSeqNumToDup_ = d.objectForKey(kAddSeqNumToDupKey).isNil() || d.boolForKey(kAddSeqNumToDupKey);
    if (auto stored = ZRCompositeNameElement::readUserDefault(d, kNamingRuleKey))
        namingRule_ = stored;
    addIPTC_ = d.boolForKey(kAddIPTCKey);
    if (const pf::Value info = d.objectForKey(kIPTCInfoKey); info.isDictionary())
        iptcInfo_ = info.dictionaryValue();
    adjustEnableOfControls();

    funcNameHeader_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000075));
    execBackView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000076));
    paramBackView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000074));
    // A PTP camera's files are never deleted by the import.
    autoDeleteCheck_->setEnabled(!ptpConnection_);
    autoDeleteCheckCaption_->setEnabled(!ptpConnection_);
    autoDeleteCheck_->setState(!ptpConnection_ && d.boolForKey(kDeleteSrcKey) ? pf::OnState : pf::OffState);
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

void TevImportFromDeviceRightPaneController::changeAutoDeleteCheck(pf::Object*)
{
    auto& d = defaults();
    d.setBool_forKey(autoDeleteCheck_->state() == pf::OnState, kDeleteSrcKey);
    d.synchronize();
}

void TevImportFromDeviceRightPaneController::selectDstDir(pf::Object*)
{
    KVSelectFolderDialog dialog;
    dialog.setPath(dstDirPath());
    if (dialog.runModal() != 1)
        return;
    setDstDirPath(dialog.path());
    saveSettings();
}

void TevImportFromDeviceRightPaneController::changedSelectionOfThumbView(const pf::Notification&) { adjustEnableOfControls(); }

void TevImportFromDeviceRightPaneController::adjustEnableOfControls()
{
    if (!importSelectedButton_)
        return;
    auto active = brows_ ? brows_->activeThumbnailView() : nullptr;
    importSelectedButton_->setHidden(!active || active->selectedThumbnailsSetIgnoreFilter(false).empty());
}

void TevImportFromDeviceRightPaneController::showDetail(pf::Object*)
{
    auto keep = shared_from_this();
    auto detail = std::make_shared<TevImportFromDeviceDetailWindowController>();
    detail_ = detail;
    detail->setUseOriginalFileName(useOriginalFileName_);
    detail->setNamingRule(namingRule_);
    detail->setAddSeqNumToDup(addSeqNumToDup_);
    detail->setIptcInfo(iptcInfo_);
    detail->setAddIPTC(addIPTC_);
    detail->showWindow();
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

void TevImportFromDeviceRightPaneController::changedApplicationOptions(const pf::Notification&)
{
    const pf::Value info = defaults().objectForKey(kIPTCInfoKey);
    iptcInfo_ = info.isDictionary() ? std::optional<pf::Dictionary>(info.dictionaryValue()) : std::nullopt;
}

void TevImportFromDeviceRightPaneController::importLogFolder(const char* folderName, int fileType,
                                                             bool (*copy)(const std::string&, const std::string&))
{
    auto active = brows_ ? brows_->activeThumbnailView() : nullptr;
    auto dcf = active ? std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDCF>(active->dataSource()) : nullptr;
    if (!dcf)
        return;
    const std::string root = dcf->rootDirectory();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (name != folderName || !entry.is_directory(ec) || entry.is_symlink(ec))
            continue;
        std::vector<std::string> logs;
        for (const auto& log : std::filesystem::directory_iterator(entry.path(), ec))
            if (ZRUtilsGetFileTypeByExtension(log.path().filename().string()) == fileType)
                logs.push_back(log.path().string());
        std::sort(logs.begin(), logs.end());
        for (const auto& log : logs)
            copy(log, {});
    }
}

void TevImportFromDeviceRightPaneController::importGPSLogData()
{
    importLogFolder("GPSLOG", kZRFileTypeGPSLog, &TevKV3ImportOperation::copyGPSLogFile_dstFilePath);
}

void TevImportFromDeviceRightPaneController::importSnsLogData()
{
    importLogFolder("SNSLOG", kZRFileTypeSNSLog, &TevKV3ImportOperation::copySnsLogFile_dstFilePath);
}

std::vector<std::string> TevImportFromDeviceRightPaneController::importSourcesOfThumbnails(
    const std::vector<TevKV3ThumbnailRef>& thumbnails, std::shared_ptr<TevDCComPTPDevice>& camera)
{
    std::vector<std::string> sources;
    for (const auto& t : thumbnails) {
        if (!t)
            continue;
        if (!t->fullPath().empty()) {
            sources.push_back(t->fullPath());
        } else if (auto* ptp = dynamic_cast<TevKV3PTPThumbnail*>(t.get())) {
            const std::string link = ptp->ptpPermanentLinkString();
            if (link.empty())
                continue;
            sources.push_back(link);
            if (!camera)
                camera = ptp->ptpDevice();
        }
    }
    return sources;
}

void TevImportFromDeviceRightPaneController::import(pf::Object* sender)
{
    auto keep = shared_from_this();
    if (brows_ && !brows_->askToCancelRunningImport(kCancelWaitSeconds))
        return;
    saveSettings();
    auto active = brows_ ? brows_->activeThumbnailView() : nullptr;
    if (!active)
        return;
    const auto* control = dynamic_cast<pf::Control*>(sender);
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
    op->setShowOverwriteMessage(!addSeqNumToDup_);
    op->setTag(2);
    op->setPtpDevice(camera);
    const bool deleteSources = autoDeleteCheck_->state() == pf::OnState && !ptpConnection_;
    op->setAutoDeleteSrcFile(deleteSources);
    if (auto last = ZRDBVirtualFolder::lastImport()) {
        last->removeAllPaths();
        op->setVirtualFolder(last);
    }
    op->setShootingDateReader([](const std::string& path) { return ZRExifInfo::dateOriginal64OfFile(path); });
    if (!useOriginalFileName_)
        op->setNamingRule(namingRule_);
    op->setAddIPTC(addIPTC_);
    if (addIPTC_) {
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
    defaults().setBool_forKey(false, kAddIPTCKey);

    const bool done = showProgressWithOperation(op);
    if (done) {
        ZRUtilitiesDialog ask;
        ask.loadDialogType(ZRUtilitiesDialog::kMessageAlertType);
        ask.setOKButtonTitle(text("IDGZ_KL2_LOOK_NOW_PICTURE"));
        ask.setCancelButtonTitle(text("IDGZ_CLOSE"));
        if (ask.doAlertWithCancel(text("IDGZ_KL3_PICTURE_SEEN_IMMEDIATELY"))) {
            auto view = brows_ ? brows_->browseExtension() : nullptr; // kept while the page changes
            if (TevSourceList* list = brows_ ? brows_->sourceListController() : nullptr)
                list->showLastImport();
            return;
        }
    }
    if (deleteSources && brows_)
        if (auto first = brows_->firstThumbnailView())
            first->reloadData();
}

bool TevImportFromDeviceRightPaneController::showProgressWithOperation(const std::shared_ptr<TevKV3ImportOperation>& op)
{
    if (!op)
        return false;
    running_ = op;
    progress_ = std::make_shared<ZRProgress2DlgController>();
    progress_->setDelegate(this);
    progress_->setStopModal(false);
    progress_->setMinValue(0);
    progress_->setMaxValue(100);
    progress_->setMessage1(text("IDGM_TRANSFER_IMAGES"));
    auto session = progress_->showProgressWithCancel();
    importGPSLogData();
    importSnsLogData();
    std::size_t total = 0;
    for (const auto& item : op->importItemArray())
        total += item ? item->srcFileArray().size() : 0;
    // Until the operation has ended: one handed to the queue but not started yet is not done.
    while (!op->isFinished()) {
        if (const auto& s = progress_->modalSession())
            pf::runModalSessionWaiting(s, 0.05);
        const std::size_t done = op->operationResultCount();
        const long long percent = total ? (long long)(done * 100 / total) : 0;
        progress_->setMessage3(ZRFormatString("%2d%%", {percent}));
        progress_->setDoubleValue(double(percent));
        progress_->setMessage2(ZRFormatString(text("IDGM_PROGRESS_TRANSFER"), {(long long)done, (long long)total}));
    }
    const bool cancelled = progress_->isCancel();
    progress_->setDelegate(nullptr);
    progress_->CloseProgress();
    progress_.reset();
    running_.reset();
    if (auto error = op->firstError()) {
        ZRUtilitiesDialog::showMessage(text(error->code == TevKV3ImportOperation::kErrorDeleteReadOnly ? "IDGM_ZR5_ERR_DELETE_READONLY"
                                                                                                         : "IDGM_KV2_ERR_ACTION_FILE"));
        return false;
    }
    return !cancelled;
}

void TevImportFromDeviceRightPaneController::progressDidCancel(ZRProgress2DlgController&)
{
    if (running_)
        running_->cancel();
}
