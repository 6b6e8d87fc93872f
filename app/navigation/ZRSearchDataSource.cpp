/*
 * Searches folders for files that pass a set of tests and shows the hits while the search still
 * runs. A search turns the criteria dictionary into a ZRSearchTests, then starts a worker thread
 * that walks the folder trees and queues matching paths under a mutex. The calling thread
 * meanwhile runs the progress dialog's modal session and moves queued paths into the
 * last-search-result folder and the thumbnail view. One flag asks the worker to stop and another
 * reports that it is done; the walk's outcome is read only after the join. The search call returns
 * when all this is over.
 */
#include "app/navigation/ZRSearchDataSource.h"

#include "app/navigation/ZRSearchCriteria.h"

#include "platform/FileManager.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/core/ZRWildCard.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <cerrno>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// The root is handled apart so that its children don't get a double slash.
std::string joinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The entries of a folder in the file system's order, with what readdir says of them.
struct Entry {
    std::string name;
    unsigned char type;
};
// The folder is read whole and closed at once, so a deep walk doesn't hold one open handle per
// level. On false, errno is still opendir's, which walk uses to tell a vanished folder from an
// unreadable one.
bool listFolder(const std::string& path, std::vector<Entry>& out) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        out.push_back({n, e->d_type});
    }
    ::closedir(dir);
    return true;
}

int secondsOfDay(const ZRSearchCriteria::LocalFields& f) { return f.hour * 3600 + f.minute * 60 + f.second; }

} // namespace

// Whole names, compared with case, and applied only directly below a volume's root.
const std::vector<std::string>& ZRSearchDataSource::systemFolderNames() {
    static const std::vector<std::string> names = {"proc", "sys",  "dev",  "run",  "tmp", "var",  "usr", "etc", "bin",
                                                   "sbin", "lib",  "lib64", "boot", "snap", "srv", "lost+found"};
    return names;
}

ZRSearchDataSource::ZRSearchDataSource() {
    dialogController_ = std::make_shared<ZRProgress2DlgController>();
    dialogController_->setDelegate(this);
}

ZRSearchDataSource::~ZRSearchDataSource() {
    // The controller is shared and may outlive this object, so its plain pointer back is cleared.
    if (dialogController_) dialogController_->setDelegate(nullptr);
}

// Settles types, defaults and upper-casing once, so the walk can test each file without looking
// into the dictionary.
ZRSearchTests ZRSearchDataSource::getSearchInformationsFromDictionary(const pf::Dictionary& d) {
    namespace C = ZRSearchCriteria;
    ZRSearchTests t;
    // File name.
    std::string pattern = C::string(d, ZRSearchKey::fileNameText).value_or("");
    // An empty pattern or a lone "*" lets every name through, so no name test is set up.
    if (!pattern.empty() && pattern != "*") {
        t.filenameCheck = true;
        t.typedPattern = pattern;
        // "*.jpg" sets asteriskF and leaves ".JPG" to compare as an ending; "img*" sets asteriskB
        // and leaves "IMG". An asterisk in the middle stays in filename and is handled through the
        // tokens.
        t.asteriskF = pattern.front() == '*';
        t.asteriskB = pattern.back() == '*';
        if (t.asteriskF) pattern.erase(0, 1);
        if (t.asteriskB && !pattern.empty()) pattern.pop_back();
        // A "?" acts as a placeholder in this path only when no asterisk stands at either end.
        if (!t.asteriskF && !t.asteriskB) t.hasQuestion = pattern.find('?') != std::string::npos;
        t.filename = ZRUpperCasedUtf8(pattern);
        if (t.typedPattern.find('*') != std::string::npos) t.tokens = tokenizeForWildCardSearch(t.typedPattern);
    }
    // File type.
    t.kindCheck = C::boolean(d, ZRSearchKey::kindCheck).value_or(false);
    // With the check on but no extensions listed, no file passes the kind test.
    if (t.kindCheck)
        if (auto it = d.find(ZRSearchKey::kindExtensions); it != d.end() && it->second.isArray())
            for (const auto& e : it->second.arrayValue())
                if (e.isString()) t.extensions.push_back(ZRUpperCasedUtf8(e.stringValue()));
    // Comment.
    t.comment = C::string(d, ZRSearchKey::commentText).value_or("");
    t.commentCheck = !t.comment.empty();
    // Date and time.
    if (C::boolean(d, ZRSearchKey::dateTimeCheck).value_or(false)) {
        // Both checks count only under the common date-and-time switch; otherwise they keep their
        // defaults.
        t.dateCheck = C::boolean(d, ZRSearchKey::dateCheck).value_or(false);
        t.timeCheck = C::boolean(d, ZRSearchKey::timeCheck).value_or(false);
    }
    if (t.dateCheck || t.timeCheck) {
        const auto from = C::date(d, ZRSearchKey::dateFrom), to = C::date(d, ZRSearchKey::dateTo);
        if (!from || !to) {
            // Bounds of another type cannot be tested: nothing passes.
            t.fromWall = 1, t.toWall = 0;
            t.fromSeconds = 1, t.toSeconds = 0;
            // The date test must be the one that runs, because 1 to 0 is an empty range there,
            // while the time-of-day test would read it as a span across midnight and let files
            // pass.
            t.dateCheck = true;
        } else {
            // Both bounds become local calendar fields, matching the camera's fields in the Exif
            // data, which are compared without a time zone.
            const auto f = C::localFields(*from), l = C::localFields(*to);
            t.fromWall = C::wallClockSeconds(f), t.toWall = C::wallClockSeconds(l);
            t.fromSeconds = secondsOfDay(f), t.toSeconds = secondsOfDay(l);
        }
    }
    // Where.
    const auto& fm = pf::FileManager::defaultManager();
    for (const auto& v : fm.mountedVolumes()) t.volumeRoots.push_back(v.mountPoint);
    // With another kind, or an empty folder text, roots stays empty and the walk ends at once
    // without hits.
    const long kind = C::integer(d, ZRSearchKey::inKind).value_or(0);
    if (kind == C::kInFolder) {
        if (auto folder = C::string(d, ZRSearchKey::fromWhereText); folder && !folder->empty()) t.roots.push_back(*folder);
    } else if (kind == C::kInEveryVolume) {
        t.roots = pf::Workspace::sharedWorkspace().mountedLocalVolumePaths();
        // Each volume is a root of its own, so descending from one into another's mount point
        // would find the same files twice.
        t.sameFileSystem = true;
    }
    // The slash is added before comparing so that "/media/usb2" is not taken for a folder below
    // "/media/usb". One root on a removable medium is enough to set the flag for the whole search.
    for (const auto& medium : pf::Workspace::sharedWorkspace().mountedRemovableMedia())
        for (const auto& root : t.roots)
            if (medium != "/" && (root == medium || root.rfind(medium + "/", 0) == 0)) t.isRemovableDrive = true;
    t.colorMark = C::integer(d, ZRSearchKey::colorMark).value_or(0);
    t.checkSNSUploadFlag = C::boolean(d, ZRSearchKey::snsUploadFlag).value_or(false);
    return t;
}

// Compares upper-cased text, so case doesn't matter. The "?" form must fit the whole name; the
// other forms look for an ending, a beginning or a part of it.
bool ZRSearchDataSource::filenameCheck_target(const ZRSearchTests& t, const std::string& name) {
    const std::string upper = ZRUpperCasedUtf8(name);
    bool found;
    if (t.hasQuestion) {
        // Same length in characters, and every place a "?" or the same character.
        const std::string& p = t.filename;
        // "IMG_?.JPG" fits "img_7.jpg" but not "img_10.jpg", which is one character longer.
        if (ZRUtf8Length(p) != ZRUtf8Length(upper)) return false;
        std::size_t i = 0, j = 0;
        found = true;
        while (i < p.size() && j < upper.size()) {
            // Both sides advance by a whole UTF-8 character, as a "?" may stand for one of several
            // bytes and the byte positions then differ.
            const std::string pc = ZRUtf8Prefix(p.substr(i), 1), nc = ZRUtf8Prefix(upper.substr(j), 1);
            if (pc != "?" && pc != nc) {
                found = false;
                break;
            }
            i += pc.size(), j += nc.size();
        }
        return found;
    }
    const std::string& p = t.filename;
    // "*.jpg" needs the ending and "img*" the beginning. Asterisks at both ends or at neither
    // search anywhere, so a plain "cat" also finds "concat.txt".
    if (t.asteriskF && !t.asteriskB)
        found = upper.size() >= p.size() && upper.compare(upper.size() - p.size(), p.size(), p) == 0;
    else if (!t.asteriskF && t.asteriskB)
        found = upper.compare(0, p.size(), p) == 0;
    else
        found = upper.find(p) != std::string::npos;
    // The direct comparison takes an inner asterisk literally, so a pattern such as "a*b" gets its
    // second chance here, token by token.
    if (!found && t.typedPattern.find('*') != std::string::npos)
        found = caseInsensitiveCompareWithTokenArray_startWithWildCard_endWithWildCard(name, t.tokens, t.asteriskF,
                                                                                         t.asteriskB);
    return found;
}

bool ZRSearchDataSource::fileMatchesKind(const ZRSearchTests& t, const std::string& name) {
    const auto dot = name.rfind('.');
    // "readme", "name." and ".jpg" have no extension in this sense and fail; "a.tar.gz" counts as
    // "GZ".
    if (dot == std::string::npos || dot + 1 == name.size() || dot == 0) return false;
    const std::string ext = ZRUpperCasedUtf8(name.substr(dot + 1));
    return std::find(t.extensions.begin(), t.extensions.end(), ext) != t.extensions.end();
}

// Walk calls the two halves separately, so that a name can rule a file out before its path is
// built or its content opened.
bool ZRSearchDataSource::fileMatches(const ZRSearchTests& t, const std::string& path, const std::string& name) {
    return nameMatches(t, name) && otherTestsPass(t, path);
}

bool ZRSearchDataSource::nameMatches(const ZRSearchTests& t, const std::string& name) {
    if (t.filenameCheck && !filenameCheck_target(t, name)) return false;
    return !t.kindCheck || fileMatchesKind(t, name);
}

// The tests that need more than the name; the first that fails ends the check. A file whose Exif
// data can't be had fails those tests that need it.
bool ZRSearchDataSource::otherTestsPass(const ZRSearchTests& t, const std::string& path) {
    std::shared_ptr<ZRExifInfo> exif;
    // Opened on first need and then shared by the date, comment and upload tests, so a search
    // without them opens no file for Exif.
    auto reader = [&]() -> ZRExifInfo* {
        if (!exif) exif = ZRExifInfo::initWithPath_readOnly(path, true);
        return exif.get();
    };
    if (t.dateCheck || t.timeCheck) {
        ZRExifInfo* info = reader();
        const auto shot = info ? info->dateTimeOriginalExifOnly() : std::nullopt;
        if (!shot) return false;
        const ZRSearchCriteria::LocalFields f{shot->year, shot->month, shot->day, shot->hour, shot->minute, shot->second};
        // With both checks on, the date branch alone decides, comparing date and time as one
        // moment with both ends included.
        if (t.dateCheck) {
            const long long wall = ZRSearchCriteria::wallClockSeconds(f);
            if (wall < t.fromWall || wall > t.toWall) return false;
        } else {
            const int s = secondsOfDay(f);
            if (t.fromSeconds < t.toSeconds) {
                if (s < t.fromSeconds || s > t.toSeconds) return false;
            } else if (t.fromSeconds > t.toSeconds) {
                if (s > t.toSeconds && s < t.fromSeconds) return false;
            } else if (s != t.fromSeconds) {
                return false;
            }
        }
    }
    if (t.commentCheck) {
        ZRExifInfo* info = reader();
        const auto comment = info ? info->stringOfComment() : std::nullopt;
        // Unlike names, the comment is searched with case.
        if (!comment || comment->find(t.comment) == std::string::npos) return false;
    }
    if (t.colorMark != 0) {
        // Indexed by the file's mark number, with 0 for no mark. A colorMark of 5 accepts marks 1
        // and 3; a number outside 0 to 3 is no match.
        static const long flagOfMark[] = {ZRSearchCriteria::kNoMark, ZRSearchCriteria::kMark1, ZRSearchCriteria::kMark2,
                                          ZRSearchCriteria::kMark3};
        const int mark = ZRDBColorMark::markNumForPath(path);
        if (mark < 0 || mark > 3 || !(t.colorMark & flagOfMark[mark])) return false;
    }
    if (t.checkSNSUploadFlag) {
        ZRExifInfo* info = reader();
        if (!info || info->snsUploadFlag() == 0) return false;
    }
    return true;
}

// Names with a leading dot are left out at every depth, the listed names only directly in a root:
// "/usr" is skipped, "/home/usr" is not. Walk asks before it looks at the type, so this holds for
// files too.
bool ZRSearchDataSource::isSystemDirectory(const std::string& parent, const std::string& name,
                                           const std::vector<std::string>& volumeRoots) {
    if (!name.empty() && name.front() == '.') return true;
    const bool inRoot = parent == "/" || std::find(volumeRoots.begin(), volumeRoots.end(), parent) != volumeRoots.end();
    if (!inRoot) return false;
    const auto& names = systemFolderNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Goes depth first with its own stack instead of recursion, so deep trees don't use up the
// thread's stack. The hit callback runs on the calling thread, here the worker, and has to do its
// own locking.
ZRSearchDataSource::WalkOutcome ZRSearchDataSource::walk(const ZRSearchTests& t, const std::atomic<bool>& mustExit,
                                                         const std::function<void(const std::string&)>& hit) {
    WalkOutcome out;
    for (const auto& root : t.roots) {
        struct stat rootStat{};
        // A root that is missing from the start is passed over and not reported as a removed
        // medium.
        if (::stat(root.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode)) continue;
        // The root's file system went away: the medium was removed.
        auto rootGone = [&] {
            struct stat now{};
            // After an unmount the mount point often still exists as an ordinary folder, so
            // existence alone isn't enough: device and inode must be the same too.
            return ::stat(root.c_str(), &now) != 0 || now.st_dev != rootStat.st_dev || now.st_ino != rootStat.st_ino;
        };
        struct Level {
            std::string path;
            std::vector<Entry> entries;
            std::size_t next = 0;
        };
        std::vector<Level> stack;
        stack.push_back({root, {}, 0});
        if (!listFolder(root, stack.back().entries)) continue;
        while (!stack.empty()) {
            // Checked before each entry, so a stop takes effect once the current file's tests are
            // over.
            if (mustExit.load()) {
                out.stopped = true;
                return out;
            }
            Level& level = stack.back();
            if (level.next >= level.entries.size()) {
                stack.pop_back();
                continue;
            }
            // The entry is copied and the path built before a sub-folder is pushed, because the
            // push may move the stack's storage and leave level and folder dangling.
            const Entry entry = level.entries[level.next++];
            const std::string& folder = level.path;
            if (isSystemDirectory(folder, entry.name, t.volumeRoots)) continue;
            // What readdir said of the entry, asked again only when it did not say or
            // for a link; the name tests go first, on the name alone.
            bool isFile = entry.type == DT_REG, isFolder = entry.type == DT_DIR;
            if (isFile && !nameMatches(t, entry.name)) continue;
            const std::string path = joinPath(folder, entry.name);
            struct stat st{};
            // Plain files of known type cost no extra call. Folders need one only when their
            // device has to be compared.
            if ((!isFile && !isFolder) || (isFolder && t.sameFileSystem)) {
                if (::lstat(path.c_str(), &st) != 0) {
                    // On a removable drive a failed lookup is taken as removal; elsewhere only a
                    // changed root is, and a single vanished entry is skipped.
                    if (rootGone() || t.isRemovableDrive) {
                        out.mediumRemoved = true;
                        return out;
                    }
                    continue;
                }
                isFolder = S_ISDIR(st.st_mode);
                isFile = S_ISREG(st.st_mode);
                // Leaving folder links alone also keeps a cycle of links from making the walk
                // endless. A dangling link fails stat and is dropped.
                if (S_ISLNK(st.st_mode)) {
                    // A link to a file is that file; a link to a folder is not followed.
                    struct stat target{};
                    isFile = ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
                }
                // The name test above ran only for entries already known to be files; this one
                // catches those identified just now.
                if (isFile && !nameMatches(t, entry.name)) continue;
            }
            if (isFolder) {
                // The device is known here because sameFileSystem made the lstat above run for
                // folders.
                if (t.sameFileSystem && st.st_dev != rootStat.st_dev) continue;
                Level sub{path, {}, 0};
                if (!listFolder(path, sub.entries)) {
                    // A folder that merely can't be read is skipped. On a removable drive, one
                    // that no longer exists ends the walk.
                    if (rootGone() || (t.isRemovableDrive && errno == ENOENT)) {
                        out.mediumRemoved = true;
                        return out;
                    }
                    continue;
                }
                stack.push_back(std::move(sub));
                continue;
            }
            if (isFile && otherTestsPass(t, path)) hit(path);
        }
        // A medium pulled out near the end may leave no failed call behind, so the root is checked
        // once more before it counts as finished.
        if (rootGone()) {
            out.mediumRemoved = true;
            return out;
        }
    }
    return out;
}

void ZRSearchDataSource::doSearch_withOutputThumbsView_andThumbSize_sender(const pf::Dictionary& criteria,
                                                                           const std::shared_ptr<TevKV3ThumbnailView>& view,
                                                                           pf::Size thumbSize, pf::Object* sender) {
    delegate_ = sender;
    searchDictionary_ = criteria;
    thumbView_ = view;
    thumbSize_ = thumbSize;
    searchCanceled_ = false;
    if (view) {
        // Background work is stopped before the old thumbnails are cleared and new ones start to
        // arrive.
        view->stopBackgroundProcessing();
        view->setThumbnailsFromPathArray({});
    }
    // Blocks until the search has ended and its alert, if one is due, has run; the notification
    // below then tells of a complete result.
    doFolderSearch();
    if (view) view->setNeedsDisplay();
    searchDictionary_.clear();
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrVirtualFolderShowLastSearchResult", this);
}

// Swapping under the lock keeps the worker waiting only briefly; the slower work on the folder and
// the view is done outside it, on the thread that runs the dialog.
void ZRSearchDataSource::takePendingHits() {
    std::vector<std::string> hits;
    {
        std::lock_guard lock(pendingMutex_);
        hits.swap(pending_);
    }
    if (hits.empty()) return;
    hitCount_ += hits.size();
    auto folder = ZRDBVirtualFolder::lastSearchResult();
    for (const auto& p : hits) folder->addPath(p);
    if (auto view = thumbView_.lock()) view->addThumbnailsFromImagePaths(hits);
}

void ZRSearchDataSource::doFolderSearch() {
    dialogController_->setWindowTitle(text("IDGZ_FIND_PROGRESS"));
    dialogController_->setCancelButtonTitle(text("IDGZ_CANCEL"));
    dialogController_->setIndeterminate(true);
    pf::ModalSessionRef session = dialogController_->showProgressWithCancel();
    // The worker reads tests_ without a lock, so it must be complete before the thread starts and
    // unchanged until the join.
    tests_ = getSearchInformationsFromDictionary(searchDictionary_);
    threadMustExit_ = false;
    walkDone_ = false;
    hitCount_ = 0;
    outcome_ = {};
    auto view = thumbView_.lock();
    if (view && thumbSize_.width > 0) view->setThumbnailSize(thumbSize_);

    auto folder = ZRDBVirtualFolder::lastSearchResult();
    // Held on while paths are cleared and added in batches; it must be matched by the Off call
    // after the last batch.
    folder->restrainCreateDBOn();
    folder->removeAllPaths();
    // On Linux this priority call affects only the calling thread, so the walk yields to the
    // interface. walkDone_ is set last, after outcome_ is stored.
    std::thread worker([this] {
        ::setpriority(PRIO_PROCESS, 0, 10);
        outcome_ = walk(tests_, threadMustExit_, [this](const std::string& path) {
            std::lock_guard lock(pendingMutex_);
            pending_.push_back(path);
        });
        walkDone_ = true;
    });
    // The session lasts while the walk runs: its end, a cancel or a removed medium ends it.
    while (!walkDone_.load()) {
        takePendingHits();
        const pf::ModalResponse r = session ? pf::runModalSessionWaiting(session, 0.05) : pf::kModalResponseContinue;
        if (r != pf::kModalResponseContinue) {
            threadMustExit_ = true;
            break;
        }
        if (!session) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The join comes first, as it makes outcome_ complete and ends the queueing; the take after it
    // collects paths found since the loop's last round.
    worker.join();
    threadMustExit_ = true;
    takePendingHits();
    folder->restrainCreateDBOff();
    if (session) pf::endModalSession(session);
    dialogController_->CloseProgress();
    if (view) view->setNeedsDisplay();

    auto& center = pf::NotificationCenter::defaultCenter();
    // A removed medium is reported even if the user also cancelled. A plain cancel clears the
    // report and returns without an alert, but the hits found so far stay in the folder and the
    // view.
    if (outcome_.mediumRemoved) {
        center.postNotificationName_object("zrSearchThumbsCountNotification", this);
        endReport_ = "IDGM_DEVICE_NOT_READY";
    } else if (searchCanceled_) {
        center.postNotificationName_object("zrSearchThumbsCountNotification", this);
        endReport_.clear();
        return;
    } else {
        center.postNotificationName_object("zrSearchThumbsCountNotification", this);
        endReport_ = hitCount_ > 0 ? "IDGM_FIND_FINISHED" : "IDGM_SEARCH_NOT_FOUND";
    }
    ZRAlertDialogController alert;
    alert.doAlert(endReport_);
}

void ZRSearchDataSource::progressDidCancel(ZRProgress2DlgController&) {
    // The first flag stops the walk, which in turn ends the waiting loop; the second is kept for
    // the end of the search, to leave out the alert.
    threadMustExit_ = true;
    searchCanceled_ = true;
}
