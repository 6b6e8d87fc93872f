/*
 * Builds the common layout of an import pane and follows an import until it is over. view() loads
 * the view on first use; in loading, makeFrame has to come before addAutoDeleteCheck, which puts
 * its controls into the settings area made there. followImport drives the rest:
 * showProgressWithOperation shows the dialog, copies the card's logs and polls the operation on
 * the calling thread, while a Cancel click comes back through progressDidCancel. Those two share
 * running_, which is set while the dialog is up.
 */
#include "app/navigation/device/TevImportFromDevicePane.h"

#include "app/navigation/TevSourceList.h"
#include "platform/ModalSession.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/TevKV3PTPThumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDCF.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRCheckBox.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinStaticTextField.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

std::string TevImportFromDevicePane::text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

std::shared_ptr<pf::Button> TevImportFromDevicePane::pushButton(const pf::Rect& frame, const char* title)
{
    auto b = std::make_shared<pf::Button>(frame);
    b->setFont(ZRSkin::controlFont());
    b->setTitle(text(title));
    return b;
}

std::shared_ptr<pf::Button> TevImportFromDevicePane::checkBox(const pf::Rect& frame, const char* title)
{
    auto c = std::make_shared<ZRCheckBox>(frame);
    c->setSkinKey("TEV_IDC_CHECK_BOX_2");
    c->setTitle(text(title));
    return c;
}

std::shared_ptr<pf::TextField> TevImportFromDevicePane::label(const pf::Rect& frame, const std::string& s)
{
    auto f = std::make_shared<ZRSkinStaticTextField>();
    f->setFrame(frame);
    f->setFont(ZRSkin::controlFont());
    f->setStringValue(s);
    return f;
}

TevImportFromDevicePane::~TevImportFromDevicePane()
{
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    if (progress_)
        progress_->setDelegate(nullptr);
}

pf::UserDefaults& TevImportFromDevicePane::defaults() const
{
    return brows_ ? brows_->userDefaults() : pf::UserDefaults::standardUserDefaults();
}

std::shared_ptr<pf::View> TevImportFromDevicePane::view()
{
    if (!view_)
        loadView();
    return view_;
}

std::shared_ptr<TevKV3View> TevImportFromDevicePane::makeFrame(double settingsHeight)
{
    // kHeight fits a settings area of 200. With 200 the root is 420 high and the command area
    // spans 324 to 414; with 260 they become 480 and 384 to 474, so a margin of 6 remains.
    auto root = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, kHeight + settingsHeight - 200));
    root->setFlippedView(true);
    root->setAutoresizingMask(pf::ViewHeightSizable);
    view_ = root;
    // The button handlers hold the pane weakly, so a view that lives longer neither keeps it alive
    // nor calls it once gone. The pane must already be owned by a shared_ptr here, otherwise weak
    // is empty and the buttons do nothing.
    std::weak_ptr<pf::Object> weak = weak_from_this();

    funcNameHeader_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, 30));
    funcNameHeader_->setAutoresizingMask(pf::ViewWidthSizable);
    funcNameHeader_->addSubview(label(pf::Rect(10, 6, kWidth - 20, 18), text("IDGZ_KL3_IMPORT")));
    root->addSubview(funcNameHeader_);

    illustView_ = std::make_shared<TevKV3View>(pf::Rect((kWidth - 96) / 2, 40, 96, 64));
    root->addSubview(illustView_);

    paramBackView_ = std::make_shared<TevKV3View>(pf::Rect(0, 114, kWidth, settingsHeight));
    paramBackView_->setFlippedView(true);
    paramBackView_->setAutoresizingMask(pf::ViewWidthSizable);
    root->addSubview(paramBackView_);

    execBackView_ = std::make_shared<TevKV3View>(pf::Rect(0, 124 + settingsHeight, kWidth, 90));
    execBackView_->setFlippedView(true);
    execBackView_->setAutoresizingMask(pf::ViewWidthSizable);
    root->addSubview(execBackView_);
    importAllButton_ = pushButton(pf::Rect(20, 10, kWidth - 40, 30), "IDGZ_KL3_IMPORT_ALL_FILES");
    // Both buttons call the same import; the tag, 1 for all files and 2 for the selected ones,
    // tells the senders apart.
    importAllButton_->setTag(1);
    importSelectedButton_ = pushButton(pf::Rect(20, 48, kWidth - 40, 30), "IDGZ_KL3_IMPORT_SELECTED_FILES");
    importSelectedButton_->setTag(2);
    for (const auto& b : {importAllButton_, importSelectedButton_}) {
        b->setHandler([weak](pf::Control& sender) {
            if (auto s = std::static_pointer_cast<TevImportFromDevicePane>(weak.lock()))
                s->import(&sender);
        });
        execBackView_->addSubview(b);
    }
    funcNameHeader_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000075));
    execBackView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000076));
    paramBackView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000074));
    return root;
}

void TevImportFromDevicePane::addAutoDeleteCheck(double y, const char* captionID, const char* key)
{
    std::weak_ptr<pf::Object> weak = weak_from_this();
    autoDeleteCheck_ = checkBox(pf::Rect(10, y, 22, 22), "");
    // Copied into a string because the handler can run long after the caller's pointer has gone.
    const std::string k = key;
    autoDeleteCheck_->setHandler([weak, k](pf::Control& sender) {
        if (auto s = std::static_pointer_cast<TevImportFromDevicePane>(weak.lock())) {
            auto& d = s->defaults();
            d.setBool_forKey(static_cast<pf::Button&>(sender).state() == pf::OnState, k);
            d.synchronize();
        }
    });
    paramBackView_->addSubview(autoDeleteCheck_);
    autoDeleteCheckCaption_ = label(pf::Rect(34, y + 2, kWidth - 44, 36), text(captionID));
    paramBackView_->addSubview(autoDeleteCheckCaption_);
    // A PTP camera's files are never deleted by the import.
    autoDeleteCheck_->setEnabled(!ptpConnection_);
    autoDeleteCheckCaption_->setEnabled(!ptpConnection_);
    // A PTP connection shows the box off even if the stored setting is on; the setting itself is
    // not changed, so it applies again for a device without PTP.
    autoDeleteCheck_->setState(!ptpConnection_ && defaults().boolForKey(key) ? pf::OnState : pf::OffState);
}

// Keeps the order of the thumbnails but can return fewer entries: null ones and camera files
// without a link are left out. A card file A, a null, a camera file with link L and one without a
// link give A and L, with camera set from the third.
std::vector<std::string> TevImportFromDevicePane::importSourcesOfThumbnails(const std::vector<TevKV3ThumbnailRef>& thumbnails,
                                                                            std::shared_ptr<TevDCComPTPDevice>& camera)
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

void TevImportFromDevicePane::importLogFolder(const char* folderName, int fileType,
                                              bool (*copy)(const std::string&, const std::string&))
{
    auto active = brows_ ? brows_->activeThumbnailView() : nullptr;
    // Log folders are looked for only below the root directory of a DCF source; with another
    // source, or without a browse window, nothing is copied.
    auto dcf = active ? std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDCF>(active->dataSource()) : nullptr;
    if (!dcf)
        return;
    const std::string root = dcf->rootDirectory();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        std::string name = entry.path().filename().string();
        // Upper-casing the name lets a folder "GpsLog" match "GPSLOG"; folderName itself must
        // therefore be given in capitals.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (name != folderName || !entry.is_directory(ec) || entry.is_symlink(ec))
            continue;
        std::vector<std::string> logs;
        for (const auto& log : std::filesystem::directory_iterator(entry.path(), ec))
            if (ZRUtilsGetFileTypeByExtension(log.path().filename().string()) == fileType)
                logs.push_back(log.path().string());
        // Directory order is unspecified, so sorting makes the copying order repeatable.
        std::sort(logs.begin(), logs.end());
        for (const auto& log : logs)
            copy(log, {});
    }
}

void TevImportFromDevicePane::importGPSLogData()
{
    importLogFolder("GPSLOG", kZRFileTypeGPSLog, &TevKV3ImportOperation::copyGPSLogFile_dstFilePath);
}

void TevImportFromDevicePane::importSnsLogData()
{
    importLogFolder("SNSLOG", kZRFileTypeSNSLog, &TevKV3ImportOperation::copySnsLogFile_dstFilePath);
}
bool TevImportFromDevicePane::showProgressWithOperation(const std::shared_ptr<TevKV3ImportOperation>& op)
{
    if (!op)
        return false;
    // Set before the dialog appears, so that progressDidCancel has an operation to cancel from the
    // first click.
    running_ = op;
    progress_ = std::make_shared<ZRProgress2DlgController>();
    progress_->setDelegate(this);
    progress_->setStopModal(false);
    progress_->setMinValue(0);
    progress_->setMaxValue(100);
    progress_->setMessage1(text("IDGM_TRANSFER_IMAGES"));
    auto session = progress_->showProgressWithCancel();
    // The logs are copied before the wait begins, whatever its outcome, so cancelling the pictures
    // does not undo them.
    importGPSLogData();
    importSnsLogData();
    std::size_t total = 0;
    for (const auto& item : op->importItemArray())
        total += item ? item->srcFileArray().size() : 0;
    // Until the operation has ended: one handed to the queue but not started yet is not done.
    while (!op->isFinished()) {
        // Drives the dialog from this loop: without it a Cancel click would not be handled while
        // the operation is working.
        if (const auto& s = progress_->modalSession())
            pf::runModalSessionWaiting(s, 0.05);
        const std::size_t done = op->operationResultCount();
        // Multiplying first keeps integer precision: 7 of 30 files gives 700 / 30 = 23. An import
        // without source files stays at 0, avoiding a division by zero.
        const long long percent = total ? (long long)(done * 100 / total) : 0;
        progress_->setMessage3(ZRFormatString("%2d%%", {percent}));
        progress_->setDoubleValue(double(percent));
        progress_->setMessage2(ZRFormatString(text("IDGM_PROGRESS_TRANSFER"), {(long long)done, (long long)total}));
    }
    // Has to be read before the dialog is closed and released below.
    const bool cancelled = progress_->isCancel();
    progress_->setDelegate(nullptr);
    progress_->CloseProgress();
    progress_.reset();
    running_.reset();
    // An error is reported even after a cancel, and just the first one; a cancel without an error
    // returns false silently.
    if (auto error = op->firstError()) {
        ZRUtilitiesDialog::showMessage(text(error->code == TevKV3ImportOperation::kErrorDeleteReadOnly ? "IDGM_ZR5_ERR_DELETE_READONLY"
                                                                                                         : "IDGM_KV2_ERR_ACTION_FILE"));
        return false;
    }
    return !cancelled;
}

void TevImportFromDevicePane::progressDidCancel(ZRProgress2DlgController&)
{
    // Merely asks the operation to stop; the loop in showProgressWithOperation goes on until the
    // operation reports that it has finished. Outside such a run running_ is null and the call has
    // no effect.
    if (running_)
        running_->cancel();
}

void TevImportFromDevicePane::followImport(const std::shared_ptr<TevKV3ImportOperation>& op)
{
    auto keep = shared_from_this(); // the browse window may drop the pane while the dialog runs
    const bool deleted = op && op->autoDeleteSrcFile();
    if (showProgressWithOperation(op)) {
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
    // Reached after Close, a cancel or an error too: some source files may be deleted by then, and
    // the thumbnails must match what is left on the device.
    if (deleted && brows_)
        if (auto first = brows_->firstThumbnailView())
            first->reloadData();
}
