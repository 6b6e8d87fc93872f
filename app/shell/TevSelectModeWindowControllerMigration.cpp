// Taking over, once per user, what TEVARNE Lumio 2, Atrel 2 and Vistra 2 left:
// shortcuts, my-settings files, the external editors, the colour management and,
// when the user agrees, the albums of the older catalogue (imported as linked files).
//
// Their folders map to this system's: "Application Support" is the XDG data folder,
// "Preferences" the "TEVARNE" folder of the XDG configuration folder. No link is
// followed; a store or file that is replaced is swapped in only after a complete copy.
#include "app/shell/TevSelectModeWindowController.h"

#include "app/shell/ZRAppController.h"

#include "platform/ConditionLock.h"
#include "platform/Folders.h"
#include "platform/ModalSession.h"
#include "platform/OperationQueue.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/ui/ZRShortcutCollection.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string localized(const std::string& id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// An empty `sub` gives the TEVARNE folder itself, without a trailing slash; "MySettings" gives
// ".../TEVARNE/MySettings".
std::string supportFolder(const std::string& sub)
{
    return pf::folderPath(pf::FolderKind::ApplicationSupport) + "/TEVARNE" + (sub.empty() ? "" : "/" + sub);
}

// The product name is appended without a separator: "Lumio2" gives
// ".../TEVARNE/com.tevarne.TEVARNELumio2.plist".
std::string preferencesFile(const char* product)
{
    return pf::folderPath(pf::FolderKind::Preferences) + "/TEVARNE/com.tevarne.TEVARNE" + product + ".plist";
}

// lstat looks at the entry itself, so a link to a file does not count as a plain file. A missing
// path gives false as well.
bool isPlainFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isPlainFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies one regular file into a name that must not exist yet: O_EXCL refuses an existing target,
// so callers clear the staging name first. The type is checked again with fstat on the open
// descriptor, because the path may have changed since isPlainFile looked at it. The permission
// bits come from the source, less the umask.
bool copyFileContents(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    const int out = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode)
                        ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777)
                        : -1;
    bool ok = out >= 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            // An interrupted read is tried again; any other error makes `ok` false, which ends the
            // loop.
            ok = errno == EINTR;
            continue;
        }
        // write may take fewer bytes than it was given, so the loop goes on from `done`: with n =
        // 65536 and a first write of 40000, the next one offers the remaining 25536. An
        // interrupted write adds nothing and is repeated.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, std::size_t(n - done));
            ok = w > 0 || (w < 0 && errno == EINTR);
            done += w > 0 ? w : 0;
        }
    }
    // Some file systems report a failed write only at close, so its result counts towards success
    // too.
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    ::close(in);
    if (!ok)
        (void)::unlink(to.c_str());
    return ok;
}

// A plain file or a folder of them, links left out; false when anything could not be copied.
bool copyTree(const std::string& from, const std::string& to)
{
    if (isPlainFile(from))
        return copyFileContents(from, to);
    // mkdir fails on an existing folder, so a copy never merges into one. An entry that is neither
    // a plain file, a folder nor a link, such as a socket, also ends here and makes the whole tree
    // fail.
    if (!isPlainFolder(from) || ::mkdir(to.c_str(), 0755) != 0)
        return false;
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec))
            continue;
        if (!copyTree(it->path().string(), to + "/" + it->path().filename().string()))
            return false;
    }
    return !ec;
}

// A hidden name beside the target for its copy in progress.
std::string stagingPath(const std::string& target)
{
    // "/a/shortcut.plist" becomes "/a/.shortcut.plist.migrating". Staying in the same folder keeps
    // both names on one file system in the usual case, which rename needs, as it cannot move data
    // between file systems.
    const fs::path p(target);
    return (p.parent_path() / ("." + p.filename().string() + ".migrating")).string();
}

// Copies `from` beside `target`, then puts it in the target's place. An existing
// target is replaced only once the copy is whole, and kept when anything fails.
bool copyAndSwapIn(const std::string& from, const std::string& target)
{
    std::error_code ec;
    const std::string staged = stagingPath(target);
    // Clears what an interrupted run may have left; copyFileContents and mkdir would both refuse
    // an existing name.
    fs::remove_all(staged, ec);
    if (!copyTree(from, staged)) {
        fs::remove_all(staged, ec);
        return false;
    }
    struct stat st {};
    // Nothing stands at the target, so one rename finishes the job. On failure the comma
    // expression removes the staged copy and yields false.
    if (::lstat(target.c_str(), &st) != 0)
        return ::rename(staged.c_str(), target.c_str()) == 0 || (fs::remove_all(staged, ec), false);
    // rename replaces an existing file in one step, so a reader finds either the old file or the
    // new one, never a partial one.
    if (!S_ISDIR(st.st_mode))
        return ::rename(staged.c_str(), target.c_str()) == 0 || (fs::remove_all(staged, ec), false);
    // A folder: the old one moves aside, the copy in, then the old one goes.
    const std::string aside = staged + ".old";
    fs::remove_all(aside, ec);
    // rename cannot put a folder over one that still has entries, hence the detour through
    // `aside`. If the second rename fails, the old folder is moved back to its name.
    if (::rename(target.c_str(), aside.c_str()) != 0) {
        fs::remove_all(staged, ec);
        return false;
    }
    if (::rename(staged.c_str(), target.c_str()) != 0) {
        (void)::rename(aside.c_str(), target.c_str());
        fs::remove_all(staged, ec);
        return false;
    }
    fs::remove_all(aside, ec);
    return true;
}

// Gives nullopt for a missing file, a link, an unreadable list or one whose top level is not a
// dictionary. Callers take this as "this product left nothing" and report false, so that the next
// product is tried.
std::optional<pf::Dictionary> readPreferences(const std::string& path)
{
    if (!isPlainFile(path))
        return std::nullopt;
    auto read = pf::PropertyList::readFromFile(path);
    if (!read.ok() || !read.value().isDictionary())
        return std::nullopt;
    return read.value().dictionaryValue();
}

enum class Kind { Number, String, Dictionary };

bool hasKind(const pf::Value& v, Kind kind)
{
    switch (kind) {
    case Kind::Number: return v.isNumber();
    case Kind::String: return v.isString();
    case Kind::Dictionary: return v.isDictionary();
    }
    return false;
}

// The old value of the key when it is present and of the kind this program keeps there.
const pf::Value* oldValue(const pf::Dictionary& old, const char* key, Kind kind)
{
    auto it = old.find(key);
    return it != old.end() && hasKind(it->second, kind) ? &it->second : nullptr;
}

struct KeyKind {
    const char* key;
    Kind kind;
};

// The editor settings are stored under the same key in the old and the new preferences, so each
// entry needs just its key and expected kind. A value of another kind is passed over and the
// current setting stays.
constexpr KeyKind kEditorKeys[] = {
    {"zrUDOptionExEditImgKey", Kind::String},
    {"zrUDOptionExEditImgDataKey", Kind::Dictionary},
    {"zrUDOptionExEditMvKey", Kind::String},
    {"zrUDOptionUseExEditMvKey", Kind::Number},
    {"zrUDOptionUseExEditImgKey", Kind::Number},
    {"zrUDOptionRegisteredApplyMultiAspectTrimmingCheckKey", Kind::Number},
    {"zrUDOptionTransfer16bitKey", Kind::Number},
};

// True means that the product's preferences could be read, not that a key was taken. A readable
// file without any of these keys therefore still keeps migrateDBProc from trying the next product.
bool migrateExternalApp(pf::UserDefaults& d, const char* product)
{
    const auto old = readPreferences(preferencesFile(product));
    if (!old)
        return false;
    for (const auto& k : kEditorKeys)
        if (const pf::Value* v = oldValue(*old, k.key, k.kind))
            d.setObject_forKey(*v, k.key);
    return true;
}

// Translates one product's colour settings into this program's keys. As with the editors, true
// means the preferences were readable. The order of the writes matters for
// "TevUDUsePrinterProfile", which up to two of the steps below may set; the later one wins.
bool migrateColorManagement(pf::UserDefaults& d, const char* product, bool convertsSystemPrinterProfile)
{
    const auto old = readPreferences(preferencesFile(product));
    if (!old)
        return false;
    // Without this switch the remaining colour keys are not looked at and the current settings
    // stay, yet the result is true, so no further product is tried.
    const pf::Value* apply = oldValue(*old, "zrUDOptionApplyCMSKey", Kind::Number);
    if (!apply)
        return true;
    // Colour management was off: the profile options are all set to 0 or false, and the other old
    // values are ignored.
    if (apply->integerValue() == 0) {
        d.setBool_forKey(false, "zrUDOptionSaveProfileKey");
        d.setInteger_forKey(0, "TevUDUseSytemMonitorProfile");
        d.setInteger_forKey(0, "TevUDUsePrinterProfile");
        return true;
    }
    auto copy = [&](const char* key, Kind kind) {
        if (const pf::Value* v = oldValue(*old, key, kind))
            d.setObject_forKey(*v, key);
    };
    copy("zrUDOptionSaveProfileKey", Kind::Number);
    // The old yes/no becomes a number: yes gives 1, no gives 2. The printer setting below runs the
    // other way round, yes giving 2 and no giving 1.
    if (const pf::Value* v = oldValue(*old, "zrUDOptionUseSystemMonitorProfileKey", Kind::Number))
        d.setInteger_forKey(v->boolValue() ? 1 : 2, "TevUDUseSytemMonitorProfile");
    copy("zrUDOptionMonitorProfilePathKey", Kind::String);
    if (convertsSystemPrinterProfile)
        if (const pf::Value* v = oldValue(*old, "zrUDOptionUseSystemPrinterProfileKey", Kind::Number))
            d.setInteger_forKey(v->boolValue() ? 2 : 1, "TevUDUsePrinterProfile");
    const pf::Value* byKV = oldValue(*old, "zrUDOptionApplyPrinterProfileByKVKey", Kind::Number);
    const pf::Value* byPrinter = oldValue(*old, "zrUDOptionApplyPrinterProfileByPrinterKey", Kind::Number);
    // Takes effect only when both old keys are present, and then overrides the system printer
    // choice above. For example, a system printer value of yes first writes 2; a non-zero "ByKV"
    // value then changes it to 1. If both are zero, the earlier value stands.
    if (byKV && byPrinter) {
        if (byKV->integerValue() != 0)
            d.setInteger_forKey(1, "TevUDUsePrinterProfile");
        else if (byPrinter->integerValue() != 0)
            d.setInteger_forKey(2, "TevUDUsePrinterProfile");
    }
    if (const pf::Value* v = oldValue(*old, "zrUDOptionConvertProfileAtEMailKey", Kind::Number))
        d.setBool_forKey(v->boolValue(), "TevUDConvertToSRGBEMail");
    copy("zrUDOptionPrinterProfileMethodKey", Kind::Number);
    copy("zrUDOptionPrinterProfilePathKey", Kind::String);
    copy("zrUDOptionUseSystemPrinterProfileKey", Kind::Number);
    return true;
}

// Copies every item of the folder (not into its subfolders) into the target folder.
void migrateMySettings(const std::string& from, bool replaceExisting)
{
    if (!isPlainFolder(from))
        return;
    const std::string target = supportFolder("TEVARNE Lumio 3/MySettings");
    std::error_code ec;
    fs::create_directories(target, ec);
    if (!isPlainFolder(target))
        return;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_symlink(ec) || name.empty() || name.front() == '.')
            continue;
        const std::string to = target + "/" + name;
        // symlink_status does not follow links, so even a link that leads nowhere counts as
        // existing and keeps its place.
        if (!replaceExisting && fs::symlink_status(to, ec).type() != fs::file_type::not_found)
            continue;
        (void)copyAndSwapIn(it->path().string(), to);
    }
}

// One imported album: its name and the files it lists.
struct ImportItem {
    std::string albumName;
    std::vector<std::string> sourceFiles;
};

// The albums' files put into the catalogue where they are, each album made anew.
class MigratedAlbumImport : public pf::Operation {
public:
    MigratedAlbumImport(std::vector<ImportItem> items, pf::Date date) : items_(std::move(items)), date_(date) {}
    std::string className() const override { return "MigratedAlbumImport"; }
    long results() const { return results_.load(); }

    void main() override
    {
        TevDB4Ref<ITevDB4AlbumDBMgr> albums;
        if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK || !albums)
            return;
        for (const auto& item : items_) {
            if (isCancelled())
                return;
            TevDB4Ref<ITevDB4AlbumDBRecord> album;
            std::uint64_t albumID = 0;
            if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBRecord, album.put()) != kTevDB4_OK || !album)
                return;
            album->SetName(item.albumName);
            album->SetParentID(0);
            // With an ID of 0 the album's files are not inserted, but the loop below still counts
            // them, so the progress can reach its end and the next album gets its turn.
            if (albums->AddAlbumRecord(album.get(), &albumID) != kTevDB4_OK || albums->Commit(kTevDB4CommitAll) != kTevDB4_OK)
                albumID = 0;
            for (const auto& path : item.sourceFiles) {
                if (isCancelled())
                    return;
                if (albumID && isPlainFile(path))
                    (void)TevKV3ImportOperation::
                        insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
                            path, albumID, &date_, false, nullptr, nullptr, nullptr, nullptr, 0, true);
                // Counts files dealt with, not files imported: one that has vanished or is a link
                // adds to the progress as well.
                ++results_;
            }
        }
    }

private:
    std::vector<ImportItem> items_;
    pf::Date date_;
    std::atomic<long> results_ {0};
};

} // namespace

// Shared by the calling thread, the worker and the timer. The worker's own reference keeps the
// lock alive until its last unlock has returned, even if the caller has already gone on. The
// dialog is used by the calling thread alone.
struct TevSelectModeWindowController::MigrationHandOver {
    std::shared_ptr<pf::ConditionLock> conditionLock;
    std::shared_ptr<ZRProgress2DlgController> progressDlg;
};

std::vector<std::shared_ptr<TevSelectModeWindowController::OldAlbum>>
TevSelectModeWindowController::OldAlbum::flattenChildren() const
{
    std::vector<std::shared_ptr<OldAlbum>> all;
    for (const auto& child : children) {
        if (!child)
            continue;
        all.push_back(child);
        const auto below = child->flattenChildren();
        all.insert(all.end(), below.begin(), below.end());
    }
    return all;
}

// The worker writes the name while the progress timer reads it, so both sides take the lock and
// the reader gets its own copy.
std::string TevSelectModeWindowController::migrateDBProcessName() const
{
    std::lock_guard lock(processNameLock_);
    return migrateDBProcessName_;
}

void TevSelectModeWindowController::setMigrateDBProcessName(const std::string& name)
{
    std::lock_guard lock(processNameLock_);
    migrateDBProcessName_ = name;
}

// Runs the migration on a worker thread and returns only when it is done, which the detached
// thread relies on because it uses `this`. Work that ends within half a second shows no dialog;
// otherwise a modal progress dialog stays up until the worker sets the condition to 1.
void TevSelectModeWindowController::migrateDataFromOldApps()
{
    migrateDBProgressValue_ = 0;
    migrationShowedProgress_ = false;
    pf::UserDefaults& d = controller_.userDefaults();
    if (d.boolForKey("TevUDMigrateOldAppData"))
        return;
    // Stored before the work begins, so a run that fails or is broken off is not repeated: the
    // next call returns at the test above.
    d.setBool_forKey(true, "TevUDMigrateOldAppData");
    d.synchronize();
    shouldMigrateOldAppAlbum_ = false;
    // The question is put before the thread starts, so the worker finds the answer settled and
    // needs no lock to read it.
    if (isOldAppAlbumAvailable()) {
        ZRAlertDialogController alert;
        shouldMigrateOldAppAlbum_ = alert.doAlertWithYESorNO(localized("IDGZ_KL3_TAKING_OVER_THE_DATA"));
    }

    auto handOver = std::make_shared<MigrationHandOver>();
    handOver->conditionLock = std::make_shared<pf::ConditionLock>(0);
    std::thread([this, handOver] { migrateDBProc(handOver); }).detach();

    const auto quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < quietUntil) {
        // The condition starts at 0 and becomes 1 only at the worker's final unlock, so this
        // cannot succeed early, even if the worker has not yet taken the lock. A worker that needs
        // 120 ms is noticed at one of the next 10 ms polls.
        if (handOver->conditionLock->tryLockWhenCondition(1)) {
            handOver->conditionLock->unlock();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    migrationShowedProgress_ = true;
    auto dialog = std::make_shared<ZRProgress2DlgController>();
    dialog->setIndeterminate(false);
    dialog->setMinValue(0);
    dialog->setMaxValue(100);
    dialog->setMessage1(localized("IDGM_PREPARING"));
    handOver->progressDlg = dialog;
    const pf::ModalSessionRef session = dialog->showProgressSimple();
    // The timer is added for the modal panel mode only, not the default mode, as the session below
    // is what runs meanwhile.
    auto timer = pf::Timer::timerWithTimeInterval_target_repeats(
        0.1, nullptr, [this, handOver](pf::Timer&) { migrateDBProgressTimerProc(handOver); }, true);
    pf::RunLoop::currentRunLoop().addTimer_forMode(timer, pf::kModalPanelRunLoopMode);
    // Each pass waits briefly for an event instead of spinning while the worker runs.
    while (!handOver->conditionLock->tryLockWhenCondition(1))
        pf::runModalSessionWaiting(session, 0.01);
    handOver->conditionLock->unlock();
    // The timer is stopped before the dialog is closed, so no tick reaches a dialog that is going
    // away.
    timer->invalidate();
    pf::endModalSession(session);
    dialog->doCancel();
    dialog->CloseProgress();
    handOver->progressDlg = nullptr;
}

void TevSelectModeWindowController::migrateDBProgressTimerProc(const std::shared_ptr<MigrationHandOver>& handOver)
{
    auto dialog = handOver->progressDlg;
    if (!dialog)
        return;
    dialog->setMessage1(migrateDBProcessName());
    const double value = migrateDBProgressValue();
    // The bar never moves back: if it stands at 50 and 43 is read, only the step name changes. The
    // percentage is cut, not rounded, so 7.9 shows as "07%".
    if (value >= dialog->doubleValue()) {
        dialog->setDoubleValue(value);
        dialog->setMessage3(ZRFormatString("%02d%%", {int(value)}));
    }
}

// The worker's body. It holds the lock from start to end and hands over by unlocking with
// condition 1, so every step must return normally or the caller would wait on. The total of 7 must
// match the number of stepDone() calls; a step added or removed here has to change both.
void TevSelectModeWindowController::migrateDBProc(const std::shared_ptr<MigrationHandOver>& handOver)
{
    handOver->conditionLock->lock();
    TevGeneralProgressUserInfo userInfo;
    userInfo.totalItemCount = 7;
    const std::string pattern = ZRFormatString("%s\n    - ", {localized("IDGM_ZR5_UPDATING_DATABASE")});
    auto title = [&](const char* id) { setMigrateDBProcessName(pattern + localized(id)); };
    auto stepDone = [&] {
        ++userInfo.processedItemCount;
        migrateDBProgressValue_ = userInfo.calcProgressValueWithCurItemValue(0);
    };
    pf::UserDefaults& d = controller_.userDefaults();

    // 1. Colour marks: the older catalogue is not readable here, so none are taken.
    title("IDGZ_KV2_MARK");
    stepDone();
    title("IDGZ_KV2_SHORTCUT");
    // The first source that succeeds wins: the shared shortcut file is tried only if Lumio 2 is
    // absent or its file could not be taken over. The editor and colour steps chain the products
    // in the same way.
    if (!migrateShortcutIfNeededLumio2())
        (void)migrateShortcutIfNeededAtrel2();
    stepDone();
    title("IDGZ_KV2_MEMORY_DEV_SETTING");
    // The order settles name clashes. The shared settings come first and leave existing items
    // alone; those of Lumio 2 follow and replace them, so for a name found in both places the
    // Lumio 2 item remains.
    migrateMySettingIfNeededAtrel2();
    stepDone();
    migrateMySettingIfNeededLumio2();
    stepDone();
    if (!migrateExternalAppIfNeededLumio2() && !migrateExternalAppIfNeededAtrel2())
        (void)migrateExternalAppIfNeededVistra2();
    stepDone();
    if (!migrateColorManagementIfNeededLumio2() && !migrateColorManagementIfNeededAtrel2())
        (void)migrateColorManagementIfNeededVistra2();
    d.synchronize();
    stepDone();
    title("IDGZ_KL3_SOUCE_AREA_ALBUM");
    if (shouldMigrateOldAppAlbum_)
        migrateOldAppAlbumWithProgressUserInfo(userInfo);
    stepDone();
    handOver->conditionLock->unlockWithCondition(1);
}

namespace {

// Leaves the current store untouched unless the old file is copied whole, reads as a shortcut list
// and can be renamed into place. Any failure gives false, which lets the caller try another
// source.
bool migrateShortcutFrom(const std::string& oldFile)
{
    if (!isPlainFile(oldFile))
        return false;
    const std::string store = ZRShortcutCollection::defaultStorePath();
    std::error_code ec;
    fs::create_directories(fs::path(store).parent_path(), ec);
    // The copy must read as a shortcut list before it takes the store's place.
    const std::string staged = stagingPath(store);
    fs::remove(staged, ec);
    if (!copyFileContents(oldFile, staged))
        return false;
    if (!ZRShortcutCollection::collectionWithContentsOfFile(staged)->read() ||
        ::rename(staged.c_str(), store.c_str()) != 0) {
        fs::remove(staged, ec);
        return false;
    }
    // Opened anew from the store's path, because the collection read above belonged to the staged
    // name, which is gone after the rename.
    auto collection = ZRShortcutCollection::collectionWithContentsOfFile(store);
    (void)collection->read();
    collection->notifyChange();
    return true;
}

} // namespace

bool TevSelectModeWindowController::migrateShortcutIfNeededLumio2()
{
    return installed(apps_.hasKL2) && migrateShortcutFrom(supportFolder("TEVARNE Lumio 2/shortcut.plist"));
}

bool TevSelectModeWindowController::migrateShortcutIfNeededAtrel2()
{
    // Atrel 2 and Vistra 2 share one shortcut file directly in the TEVARNE folder, so either
    // product is enough to look for it.
    return (installed(apps_.hasKA2) || installed(apps_.hasKV2)) && migrateShortcutFrom(supportFolder("shortcut.plist"));
}

void TevSelectModeWindowController::migrateMySettingIfNeededAtrel2()
{
    // Any of the three products qualifies here, Lumio 2 included, since this folder lies outside
    // the product folders.
    if (installed(apps_.hasKL2) || installed(apps_.hasKA2) || installed(apps_.hasKV2))
        migrateMySettings(supportFolder("MySettings"), false);
}

void TevSelectModeWindowController::migrateMySettingIfNeededLumio2()
{
    if (installed(apps_.hasKL2))
        migrateMySettings(supportFolder("TEVARNE Lumio 2/MySettings"), true);
}

bool TevSelectModeWindowController::migrateExternalAppIfNeededLumio2()
{
    return installed(apps_.hasKL2) && migrateExternalApp(controller_.userDefaults(), "Lumio2");
}

bool TevSelectModeWindowController::migrateExternalAppIfNeededAtrel2()
{
    return installed(apps_.hasKA2) && migrateExternalApp(controller_.userDefaults(), "Atrel2");
}

bool TevSelectModeWindowController::migrateExternalAppIfNeededVistra2()
{
    return installed(apps_.hasKV2) && migrateExternalApp(controller_.userDefaults(), "Vistra2");
}

bool TevSelectModeWindowController::migrateColorManagementIfNeededLumio2()
{
    return installed(apps_.hasKL2) && migrateColorManagement(controller_.userDefaults(), "Lumio2", false);
}

bool TevSelectModeWindowController::migrateColorManagementIfNeededAtrel2()
{
    return installed(apps_.hasKA2) && migrateColorManagement(controller_.userDefaults(), "Atrel2", true);
}

bool TevSelectModeWindowController::migrateColorManagementIfNeededVistra2()
{
    return installed(apps_.hasKV2) && migrateColorManagement(controller_.userDefaults(), "Vistra2", true);
}

// Decides whether the user is asked at all. It takes Atrel 2 or Vistra 2, a catalogue reader that
// returns a root, and at least one album with both a name and a path.
bool TevSelectModeWindowController::isOldAppAlbumAvailable()
{
    if (!(installed(apps_.hasKA2) || installed(apps_.hasKV2)) || !oldAlbumRoot_)
        return false;
    const auto root = oldAlbumRoot_();
    if (!root)
        return false;
    auto all = root->flattenChildren();
    all.insert(all.begin(), root);
    for (const auto& album : all)
        if (!album->name.empty() && !album->paths.empty())
            return true;
    return false;
}

// Runs on the worker thread and reads the tree again, so the album reader is called from a
// different thread than in isOldAppAlbumAvailable. It gathers the albums into a flat list, queues
// one import for them and waits, since stepDone() must not follow before the import has ended.
void TevSelectModeWindowController::migrateOldAppAlbumWithProgressUserInfo(TevGeneralProgressUserInfo& userInfo)
{
    if (!(installed(apps_.hasKA2) || installed(apps_.hasKV2)) || !oldAlbumRoot_)
        return;
    const auto root = oldAlbumRoot_();
    if (!root)
        return;
    std::vector<ImportItem> items;
    long total = 0;
    // Each album's name, with its parent's after " - " when the parent is not the root.
    std::function<void(const OldAlbum&, const OldAlbum*)> walk = [&](const OldAlbum& album, const OldAlbum* parent) {
        std::string name = album.name;
        // Only the direct parent is added: "Trevi" in "Rome" in "Italy" becomes "Trevi - Rome",
        // while "Italy", directly below the root, keeps its plain name.
        if (parent && parent != root.get() && !parent->name.empty())
            name += " - " + parent->name;
        // An album without a name or paths is not made itself, but its children are still visited
        // below.
        if (!album.name.empty() && !album.paths.empty()) {
            items.push_back({name, album.paths});
            total += long(album.paths.size());
        }
        for (const auto& child : album.children)
            if (child)
                walk(*child, &album);
    };
    for (const auto& child : root->children)
        if (child)
            walk(*child, root.get());
    if (items.empty())
        return;
    const pf::Date now = pf::Date::now();
    (void)TevDatabase::insertImportRecordWithDate_commit(now, true);
    auto import = std::make_shared<MigratedAlbumImport>(std::move(items), now);
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue || !queue->addImportOperations(nullptr, import))
        return;
    while (!import->isFinished() && !import->isCancelled()) {
        // `total` cannot be 0 here, as every listed item has at least one path. The division is
        // between whole numbers: 3 of 8 files give 37, passed on as the share of the current step.
        migrateDBProgressValue_ = userInfo.calcProgressValueWithCurItemValue(double(import->results() * 100 / total));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
