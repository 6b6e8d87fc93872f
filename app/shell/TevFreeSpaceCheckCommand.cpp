/*
 * Compares the free bytes of the catalogue's volume with a threshold and, when they fall short,
 * runs a modal window whose stop code picks the next step. main sets the order: date, space,
 * window, chosen action. Clearing goes in stages, search, deletion and if needed compaction, each
 * on a detached thread while the caller keeps the progress dialog alive. The stages share
 * targetFiles_ and processed_, and a stage starts only once the one before has shown its end
 * through them.
 */
#include "app/shell/TevFreeSpaceCheckCommand.h"

#include "app/shell/ZRAppController.h"

#include "app/shell/TevCacheClearProgress.h"
#include "app/shell/TevCacheFolder.h"
#include "app/shell/TevManualCacheClearCommand.h"
#include "app/shell/ZRShellTextView.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4DBUtility.h"
#include "sdk/core/TevDebugParam.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/ui/ZRSkin.h"

#include <sys/statvfs.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <thread>

namespace {

// Runs the dialog's session until done() holds, moving the bar as the counts grow.
template <class Done>
void pumpProgress(ZRProgress2DlgController& dialog, TevGeneralProgressUserInfo& userInfo, long total,
                  const std::atomic<long>& processed, Done done)
{
    // The end is tested after the pump, so the dialog gets at least one turn even if the worker
    // has already finished. A total of 0 leaves the bar alone, for the search, whose number of
    // files is not known yet.
    for (;;) {
        if (total > 0)
            TevCacheClearShowProgress(dialog, userInfo, total, processed.load(), false);
        // Waits briefly for an event instead of spinning while the worker runs.
        pf::runModalSessionWaiting(userInfo.modalSession, 0.01);
        if (done())
            break;
    }
}

} // namespace

// ---- The warning window ("FreeSpaceWarningWindow")

TevFreeSpaceWarningWindowController::TevFreeSpaceWarningWindowController() { buildWindow(); }

TevFreeSpaceWarningWindowController::~TevFreeSpaceWarningWindowController() = default;

void TevFreeSpaceWarningWindowController::buildWindow()
{
    const double w = 520, h = 300;
    window_ = std::make_shared<pf::Panel>(pf::Rect(0, 0, w, h), pf::TitledWindowMask);
    // A localisation key, like the button titles below; windowDidLoad hands the window to the
    // localisation table later.
    window_->setTitle("IDGZ_KL3_FREE_SPACE_WARNING_TITLE");
    window_->setIdentifier("FreeSpaceWarningWindow");
    auto& content = *window_->contentView();

    imageView_ = std::make_shared<pf::ImageView>(pf::Rect(20, h - 84, 64, 64));
    content.addSubview(imageView_);
    // Two lines for the bold headline beside the icon.
    messageField1_ = std::make_shared<ZRShellTextView>(pf::Rect(100, h - 66, w - 120, 46));
    messageField1_->setFont(pf::Font::boldSystemFontOfSize(13));
    content.addSubview(messageField1_);
    // Fits between its neighbours: it spans 100 to 230, above the upper button, which ends at 86,
    // and below the headline, which starts at 234.
    messageField2_ = std::make_shared<ZRShellTextView>(pf::Rect(100, 100, w - 120, h - 170));
    content.addSubview(messageField2_);

    // The handler captures a plain this, so a button must not be used after the controller that
    // holds it is gone.
    auto button = [&](const pf::Rect& frame, const char* title, void (TevFreeSpaceWarningWindowController::*action)(pf::Object*)) {
        auto b = std::make_shared<pf::Button>(frame);
        b->setTitle(title);
        b->setHandler([this, action](pf::Control& c) { (this->*action)(&c); });
        content.addSubview(b);
        return b;
    };
    moveDBButton_ = button(pf::Rect(20, 56, 230, 30), "IDGZ_KL3_FREE_SPACE_MOVE_DB",
                           &TevFreeSpaceWarningWindowController::moveDBLocation);
    manualClearButton_ = button(pf::Rect(20, 14, 230, 30), "IDGZ_KL3_FREE_SPACE_MANUAL_CLEAR",
                                &TevFreeSpaceWarningWindowController::manualCacheClear);
    cancelButton_ = button(pf::Rect(w - 250, 14, 110, 30), "IDGZ_KL3_FREE_SPACE_NOT_TODAY",
                           &TevFreeSpaceWarningWindowController::cancel);
    // Escape picks the dismissal; Return, set below together with the default button, picks the
    // deletion of the caches.
    cancelButton_->setKeyEquivalent("\x1b");
    okButton_ = button(pf::Rect(w - 130, 14, 110, 30), "IDGZ_KL3_FREE_SPACE_DELETE_CACHE",
                       &TevFreeSpaceWarningWindowController::ok);
    okButton_->setKeyEquivalent("\r");
    window_->setDefaultButtonCell(okButton_.get());
}

void TevFreeSpaceWarningWindowController::windowDidLoad()
{
    // runModal calls this on each run. Without the guard a second pass would widen the text fields
    // by another 80 when there is no icon.
    if (loaded_)
        return;
    loaded_ = true;
    if (auto* table = ZRLocalize::getLocalizeObject())
        table->localizeObjectsRelativeTo(window_.get());
    messageField1_->setStringValue(TevCacheClearLocalizedEscaped("IDGM_NOT_ENOUGH_DISKSPACE"));
    messageField2_->setStringValue(ZRFormatString("%s\n\n%s", {TevCacheClearLocalizedEscaped("IDGM_KL3_INFO_CLEAR_DB_CACHE"),
                                                                TevCacheClearLocalizedEscaped("IDGM_KL3_DELETE_CACHE_FILE")}));
    if (auto skin = ZRSkin::currentSkin())
        if (auto icon = skin->imageForSkinKey("TEV_IDI_MENU_LIST_OPTIONS_NORMAL"))
            moveDBButton_->setImage(icon);
    // The application's icon; without one the texts take the room.
    if (auto icon = pf::Application::sharedApplication().applicationIconImage())
        imageView_->setImage(icon);
    else {
        imageView_->setHidden(true);
        for (auto* field : {messageField1_.get(), messageField2_.get()}) {
            // The left edge moves from 100 to 20 and the width takes up the 80 gained: 400 becomes
            // 480, so the right edge stays at 500.
            pf::Rect f = field->frame();
            field->setFrame(pf::Rect(20, f.minY(), f.width() + 80, f.height()));
        }
    }
    window_->center();
}

long TevFreeSpaceWarningWindowController::runModal()
{
    windowDidLoad();
    return pf::runModalForWindow(*window_);
}

void TevFreeSpaceWarningWindowController::close() { window_->close(); }

// The four actions only end the modal run with a code. runModal returns it to main, which closes
// the window first and then does the work.
void TevFreeSpaceWarningWindowController::moveDBLocation(pf::Object*) { pf::stopModalWithCode(kCodeMoveCatalogue); }
void TevFreeSpaceWarningWindowController::manualCacheClear(pf::Object*) { pf::stopModalWithCode(kCodeManualClear); }
void TevFreeSpaceWarningWindowController::ok(pf::Object*) { pf::stopModalWithCode(kCodeDeleteCaches); }
void TevFreeSpaceWarningWindowController::cancel(pf::Object*) { pf::stopModalWithCode(kCodeDismiss); }

// ---- The check

TevFreeSpaceCheckCommand::TevFreeSpaceCheckCommand()
    : TevFreeSpaceCheckCommand(std::filesystem::path(TevCacheFolder::editCacheFolderOfCatalogue()).parent_path().string(),
                               TevCacheClearFolders::current(), pf::UserDefaults::standardUserDefaults(),
                               std::make_shared<TevDebugParam>())
{
}

// The defaults are held by reference and must outlive the command.
TevFreeSpaceCheckCommand::TevFreeSpaceCheckCommand(std::string catalogueFolder, TevCacheClearFolders folders,
                                                   pf::UserDefaults& defaults,
                                                   std::shared_ptr<const TevDebugParam> debugParam)
    : catalogueFolder_(std::move(catalogueFolder)), folders_(std::move(folders)), defaults_(defaults),
      debug_(std::move(debugParam))
{
}

TevFreeSpaceCheckCommand::~TevFreeSpaceCheckCommand() = default;

std::uint64_t TevFreeSpaceCheckCommand::threshold() const
{
    // The override counts only if it is present, reads as an integer and is not negative. With 0 a
    // single free byte is enough, since hasEnoughSpace asks for more than the threshold.
    if (debug_ && debug_->hasParameter(TevDebugDBFreeSpaceMin))
        if (auto v = debug_->integerForKey(TevDebugDBFreeSpaceMin); v && *v >= 0)
            return std::uint64_t(*v);
    return kDefaultThreshold;
}

std::uint64_t TevFreeSpaceCheckCommand::freeBytes() const
{
    struct statvfs st {};
    // The 0 returned here exceeds no threshold, so a folder that cannot be examined counts as
    // short of space.
    if (catalogueFolder_.empty() || ::statvfs(catalogueFolder_.c_str(), &st) != 0)
        return 0;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. 128000 blocks
    // of 4096 bytes make 524288000, exactly the default threshold and therefore still too little.
    return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

bool TevFreeSpaceCheckCommand::checkDBDiskFreeSpace() const { return hasEnoughSpace(freeBytes(), threshold()); }

bool TevFreeSpaceCheckCommand::isSameCalendarDay(double a, double b)
{
    auto local = [](double sinceReference) {
        // floor goes to the earlier second before 1970 too, where a plain cast would round towards
        // zero: -0.5 becomes -1, not 0.
        const std::time_t t = std::time_t(std::floor(pf::Date{sinceReference}.unixSeconds()));
        std::tm tm {};
        ::localtime_r(&t, &tm);
        return tm;
    };
    // Calendar fields are compared, not the time between: 23:59 and 00:01 are two minutes apart
    // but on different days.
    const std::tm x = local(a), y = local(b);
    return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}

std::optional<double> TevFreeSpaceCheckCommand::lastCheckedDate() const
{
    const pf::Value v = defaults_.objectForKey("TevUDFreeSpaceLastCheckedDate");
    if (!v.isNumber())
        return std::nullopt;
    return v.toReal();
}

void TevFreeSpaceCheckCommand::saveLastCheckedDate()
{
    defaults_.setDouble_forKey(pf::Date::now().secondsSinceReferenceDate, "TevUDFreeSpaceLastCheckedDate");
    defaults_.synchronize();
}

bool TevFreeSpaceCheckCommand::main()
{
    const bool ignoreDate = debug_ && debug_->hasParameter(TevDebugDBFreeSpaceIgnoreDate) &&
                            debug_->boolForKey(TevDebugDBFreeSpaceIgnoreDate);
    // The date comes before the disk: after a dismissal, later calls on that day return true
    // without measuring anything.
    if (auto last = lastCheckedDate(); last && !ignoreDate &&
                                       isSameCalendarDay(*last, pf::Date::now().secondsSinceReferenceDate))
        return true;
    if (checkDBDiskFreeSpace())
        return true;
    window_ = std::make_shared<TevFreeSpaceWarningWindowController>();
    const long code = window_->runModal();
    window_->close();
    // Only the default branch stores the date, and it also takes codes not listed here. After the
    // other choices the next call measures the space again, even on the same day.
    switch (code) {
    case TevFreeSpaceWarningWindowController::kCodeMoveCatalogue: moveDBLocation(); return false;
    case TevFreeSpaceWarningWindowController::kCodeManualClear: manualCacheClear(); return false;
    case TevFreeSpaceWarningWindowController::kCodeDeleteCaches: clearCache(); return true;
    default: saveLastCheckedDate(); return true;
    }
}

// The catalogue folder is chosen on the preferences' Advanced page.
void TevFreeSpaceCheckCommand::moveDBLocation()
{
    if (auto* app = ZRAppController::getZRAppController())
        app->doOptionWithTab(6);
}

void TevFreeSpaceCheckCommand::manualCacheClear()
{
    // Held in a member so that the command outlives this call and manualClearCommand can hand it
    // out.
    manualClear_ = std::make_shared<TevManualCacheClearCommand>(folders_);
    manualClear_->main();
}

void TevFreeSpaceCheckCommand::clearCache()
{
    didVacuum_ = false;
    auto userInfo = TevCacheClearShowProgressDialog(false);
    auto dialog = userInfo->progressDialog;
    dialog->setIndeterminate(true);
    dialog->setMessage1(TevCacheClearLocalized("IDGZ_FIND_PROGRESS"));

    // Both must be reset before the first thread starts: a list left from an earlier run would end
    // the wait for the search at once, and an old count the wait for the deletion.
    targetFiles_.store(nullptr);
    processed_ = 0;
    // The detached threads share ownership of the command, so it lives until they are done. This
    // needs a command that is itself held by a shared_ptr.
    auto self = std::static_pointer_cast<TevFreeSpaceCheckCommand>(shared_from_this());
    std::thread([self] { self->searchTargetFiles(); }).detach();
    pumpProgress(*dialog, *userInfo, 0, processed_, [&] { return targetFiles() != nullptr; });

    const long count = long(targetFiles()->size());
    const long total = count + 1; // the last item stands for the compaction
    dialog->setIndeterminate(false);
    dialog->setMessage1(TevCacheClearLocalized("IDGZ_KL3_DELETING"));
    std::thread([self, userInfo] { self->deleteTargetFiles(userInfo); }).detach();
    // With 9 listed items the total is 10, so the count stops at 9 and leaves the last step to the
    // compaction. An empty list ends the wait after one turn.
    pumpProgress(*dialog, *userInfo, total, processed_, [&] { return processed_.load() >= count; });

    if (!checkDBDiskFreeSpace()) {
        didVacuum_ = true;
        // Noted before the thread starts; if a quick compaction were already in the noted count,
        // the wait would not end.
        const long noted = processed_.load();
        std::thread([self, userInfo] { self->vacuumDB(userInfo); }).detach();
        pumpProgress(*dialog, *userInfo, total, processed_, [&] { return processed_.load() != noted; });
    }
    // Without a compaction the count stays one short of the total, so the bar is filled by hand
    // and the session gets one more turn before it ends.
    dialog->setDoubleValue(100);
    dialog->setMessage3(TevCacheClearPercentText(100));
    pf::runModalSession(userInfo->modalSession);
    pf::endModalSession(userInfo->modalSession);
    dialog->CloseProgress();
}

void TevFreeSpaceCheckCommand::searchTargetFiles()
{
    auto list = std::make_shared<std::vector<std::string>>();
    for (const std::string& root : roots()) {
        if (root.empty())
            continue;
        TevCacheFolder::enumerateFiles(root, [&](const TevCacheFileEntry& e) {
            list->push_back(e.path);
            return true;
        });
        // The folder follows its own files, because deleteTargetFiles works in list order and
        // should find it emptied.
        list->push_back(root);
    }
    // This single store is the signal that clearCache waits for, so the list must be complete by
    // now. It is not null even when nothing was found.
    targetFiles_.store(std::move(list));
}

void TevFreeSpaceCheckCommand::deleteTargetFiles(const std::shared_ptr<TevGeneralProgressUserInfo>&)
{
    const auto files = targetFiles();
    const std::vector<std::string> cacheRoots = roots();
    for (const std::string& path : files ? *files : std::vector<std::string>()) {
        if (path == folders_.editCache || path == folders_.largeThumbnail)
            TevCacheFolder::removeCacheFolder(path);
        else
            TevCacheFolder::removeCacheFile(path, cacheRoots);
        // Counted whether or not the removal worked: clearCache waits for the full count, and one
        // item left out would keep its dialog up for good.
        ++processed_;
    }
}

void TevFreeSpaceCheckCommand::vacuumDB(const std::shared_ptr<TevGeneralProgressUserInfo>&)
{
    TevDB4Ref<ITevDB4DBUtility> utility;
    if (TevDB4_CreateInstance(IID_ITevDB4DBUtility, utility.put()) == kTevDB4_OK)
        utility->CompactDatabase(1);
    // Raised even when the utility could not be created, since clearCache waits for the count to
    // change.
    ++processed_;
}
