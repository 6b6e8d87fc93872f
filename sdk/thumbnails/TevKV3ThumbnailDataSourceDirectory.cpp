/*
 * Lists a folder, or its whole tree, as thumbnails and keeps the list current while the folder is
 * watched. For name sorts, the entries and display order of recently visited folders are
 * remembered process-wide, so an unchanged folder can show its first items before it is read
 * again; otherwise the first items are handed over during the listing. A custom order read with
 * the listing waits behind its own lock until the listing is arranged. Watching starts after that,
 * and reported changes are then applied to the existing items one by one.
 */
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"

#include "sdk/catalogue/ZRDBUtilities.h"

#include "platform/Path.h"
#include "platform/DirectoryWatcher.h"
#include "platform/PropertyList.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <cctype>
#include <mutex>
#include <set>
#include <unordered_map>

namespace {
std::mutex gHookLock;
TevKV3ThumbnailDataSourceDirectory::CustomSortPathHook gHook;

// Accepts absolute paths without "." or ".." components: "/a/../b" and "/a/.." are refused, while
// "/a/..b" is an ordinary name and passes.
bool safeAbsolute(const std::string& p)
{
    if (p.empty() || p[0] != '/')
        return false;
    return p.find("/../") == std::string::npos && p.find("/./") == std::string::npos &&
           !(p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0) &&
           !(p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0);
}

using Entry = std::pair<std::string, unsigned char>; // name, directory-entry type

// The entries of a folder, hidden ones, "." and ".." left out, sorted by name.
std::vector<Entry> readEntries(const std::string& dir)
{
    std::vector<Entry> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return names;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        names.emplace_back(e->d_name, e->d_type);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A picture's linked sound is the WAV file beside it with the same base name
// (extension in any case): base name -> the sound's file name.
using SoundNames = std::unordered_map<std::string, std::string>;

// "IMG_1.WAV" is filed under "IMG_1". The base name keeps its case, so "img_1.jpg" does not find
// it. When "A.WAV" and "A.wav" both exist, the first in the sorted entries is kept.
SoundNames soundsOf(const std::vector<Entry>& entries)
{
    SoundNames sounds;
    for (const auto& [n, type] : entries) {
        const auto dot = n.rfind('.');
        if (type != DT_DIR && dot != std::string::npos && dot > 0 && ::strcasecmp(n.c_str() + dot, ".wav") == 0)
            sounds.emplace(n.substr(0, dot), n);
    }
    return sounds;
}

// The entry's type saves a stat; links and unknown types are looked at.
TevKV3ThumbnailRef thumbnailForEntry(const std::string& dir, const Entry& e, bool withStat, const SoundNames& sounds)
{
    const auto& [n, type] = e;
    // With withStat the shortcut is skipped even for plain files and folders, so that the
    // thumbnail is made from the path alone.
    auto t = (type == DT_REG || type == DT_DIR) && !withStat
                 ? TevKV3Thumbnail::thumbnailWithPath_isDirectory(pf::path::join(dir, n), type == DT_DIR)
                 : TevKV3Thumbnail::thumbnailWithPath(pf::path::join(dir, n));
    if (!sounds.empty() && t->kind() == kTevThumbKindImage)
        if (const auto dot = n.rfind('.'); dot != std::string::npos)
            if (auto it = sounds.find(n.substr(0, dot)); it != sounds.end())
                t->setLinkSoundPath(pf::path::join(dir, it->second));
    return t;
}

void listFolder(const std::string& dir, bool recurse, int depth, std::vector<TevKV3ThumbnailRef>& out,
                const std::atomic<bool>& cancelled, bool withStat)
{
    const auto entries = readEntries(dir);
    const SoundNames sounds = soundsOf(entries);
    for (const auto& e : entries) {
        if (cancelled.load())
            return;
        auto t = thumbnailForEntry(dir, e, withStat, sounds);
        if (t->isDirectory() && recurse) {
            // In a recursive listing folders are opened, not shown. The limit bounds the
            // recursion, for instance where a link counted as a folder leads back up the tree;
            // folders deeper than that are left out without notice.
            if (depth < 32)
                listFolder(t->fullPath(), true, depth + 1, out, cancelled, withStat);
            continue;
        }
        out.push_back(std::move(t));
    }
}

// The entries of the last listings of a few folders, with the folder's identity and
// change times when they were read.
struct RememberedListing {
    dev_t dev;
    ino_t ino;
    timespec mtime, ctime;
    // Shared and constant, so a reader can go on using the entries after the lock is dropped, even
    // if the listing is replaced or evicted meanwhile. The orders below hold indices into exactly
    // this vector.
    std::shared_ptr<const std::vector<Entry>> entries;
    std::uint64_t used;
    // The entries' display order of a sort kind, once worked out.
    std::map<int, std::shared_ptr<const std::vector<std::size_t>>> orders;
};
std::mutex gListingLock;
std::map<std::string, RememberedListing> gListings;
std::uint64_t gListingClock = 0;
constexpr std::size_t kRememberedFolders = 8;

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The caller must hold gListingLock, and the pointer is good only as long as it does. Device and
// inode catch another folder now standing at the same path; the two times catch entries added,
// removed or renamed. A hit also counts as a use for the eviction.
const RememberedListing* findListing(const std::string& dir, const struct stat& st)
{
    auto it = gListings.find(dir);
    if (it == gListings.end())
        return nullptr;
    auto& r = it->second;
    if (r.dev != st.st_dev || r.ino != st.st_ino || !sameTime(r.mtime, st.st_mtim) || !sameTime(r.ctime, st.st_ctim))
        return nullptr;
    r.used = ++gListingClock;
    return &r;
}

std::shared_ptr<const std::vector<Entry>> rememberedEntries(const std::string& dir, const struct stat& st,
                                                            int sortKind,
                                                            std::shared_ptr<const std::vector<std::size_t>>* order)
{
    std::lock_guard<std::mutex> g(gListingLock);
    const auto* r = findListing(dir, st);
    if (!r)
        return nullptr;
    if (order) {
        // Entries can be known without an order for this sort kind; `order` is then null and the
        // caller has to check both.
        auto it = r->orders.find(sortKind);
        *order = it == r->orders.end() ? nullptr : it->second;
    }
    return r->entries;
}

void rememberOrder(const std::string& dir, const std::shared_ptr<const std::vector<Entry>>& entries, int sortKind,
                   std::shared_ptr<const std::vector<std::size_t>> order)
{
    std::lock_guard<std::mutex> g(gListingLock);
    auto it = gListings.find(dir);
    // Compares the pointers, not the content: if another listing has replaced the entries since,
    // this order's indices would point into the wrong vector, so it is dropped.
    if (it != gListings.end() && it->second.entries == entries)
        it->second.orders[sortKind] = std::move(order);
}

// `st` is the folder as it was before the entries were read, so a change during the
// reading makes the memory stale rather than wrong.
std::shared_ptr<const std::vector<Entry>> rememberEntries(const std::string& dir, const struct stat& st,
                                                          const std::vector<Entry>& entries)
{
    auto copy = std::make_shared<const std::vector<Entry>>(entries);
    std::lock_guard<std::mutex> g(gListingLock);
    // Replaces any older memory of the folder, its orders included, as these belonged to the old
    // entries.
    gListings[dir] = RememberedListing{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, copy, ++gListingClock, {}};
    // A ninth folder pushes out the one used longest ago. The entry just added has the highest
    // clock value, so it is not the one to go.
    while (gListings.size() > kRememberedFolders) {
        auto oldest = gListings.begin();
        for (auto it = gListings.begin(); it != gListings.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        gListings.erase(oldest);
    }
    return copy;
}

// The order of the name sorts: folders first, then names without regard to case,
// then as they stand.
int compareNames(const std::string& a, const std::string& b)
{
    // Bytes are compared one by one, so digits have no numeric value: "img10" comes before "img2".
    // A name that is the start of another comes first. The final compare separates names differing
    // only in case, so 0 means identical names and the order does not depend on the sort
    // algorithm.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a[i])));
        const auto y = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b[i])));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// The first `count` entries (all with count = size) in the order of a name sort.
std::vector<std::size_t> displayOrder(const std::vector<Entry>& entries, int sortKind, std::size_t count)
{
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const bool descending = sortKind == kTevSortNameDescending;
    const std::size_t k = std::min(count, order.size());
    // Only the first k places are sorted, which keeps the preview of a large folder cheap. Folders
    // lead in both directions: with folder "B" and files "a.jpg" and "c.jpg" at indices 0, 1 and
    // 2, a descending sort with count 2 gives 0, 2.
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(k), order.end(), [&](std::size_t a, std::size_t b) {
        const bool da = entries[a].second == DT_DIR, db = entries[b].second == DT_DIR;
        if (da != db)
            return da;
        const int r = compareNames(entries[a].first, entries[b].first);
        return descending ? r > 0 : r < 0;
    });
    order.resize(k);
    return order;
}
} // namespace

TevKV3ThumbnailDataSourceDirectory::TevKV3ThumbnailDataSourceDirectory() = default;

TevKV3ThumbnailDataSourceDirectory::TevKV3ThumbnailDataSourceDirectory(const std::string& path) : directory_(path) {}

TevKV3ThumbnailDataSourceDirectory::~TevKV3ThumbnailDataSourceDirectory() = default;

std::string TevKV3ThumbnailDataSourceDirectory::directoryPath() const { return directory_; }

void TevKV3ThumbnailDataSourceDirectory::setDirectoryPath(const std::string& path)
{
    if (path == directory_)
        return;
    directory_ = path;
    // The subscription belongs to the old folder. A new one starts once the new folder's listing
    // has been arranged.
    watch_subscription_.reset();
    prepared_ = false;
}

void TevKV3ThumbnailDataSourceDirectory::setWatchDirectory(bool on)
{
    watch_ = on;
    if (!on)
        watch_subscription_.reset();
    else if (prepared_)
        startWatching();
}

void TevKV3ThumbnailDataSourceDirectory::setDirectoryWatching(const std::shared_ptr<pf::DirectoryWatching>& watching)
{
    if (watching == watching_)
        return;
    const bool wasWatching = watch_subscription_ != nullptr;
    // The subscription is dropped while its watcher is still held, and only then is the watcher
    // exchanged. A source that was not watching does not start because of this call.
    watch_subscription_.reset();
    watching_ = watching;
    if (wasWatching)
        startWatching();
}

void TevKV3ThumbnailDataSourceDirectory::readCustomOrder()
{
    // The file is read outside the lock; only the hand-over to the arranging side is guarded.
    auto order = readCustomSortFile(getCustomSortInfoPathForDirectory(directory_));
    std::lock_guard<std::mutex> g(pendingLock_);
    pendingOrder_ = std::move(order);
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceDirectory::loadThumbnails()
{
    return loadThumbnailsWithPreview(0, 0, {}, {});
}

// Answers the sort kind a preview can be made for, or 0 for none. Sections, subfolders or another
// sort need the full listing before the first items are known.
int TevKV3ThumbnailDataSourceDirectory::previewSortKind() const
{
    const int kind = arrangement_.sortKind;
    if ((kind != kTevSortNameAscending && kind != kTevSortNameDescending) || splitType_ != 0 || includeSubFolder_ ||
        directory_.empty())
        return 0;
    return kind;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceDirectory::quickPreview(int sortKind, std::size_t count)
{
    // Colour marks come with the listing; a filter on them waits for it.
    if (!previewSortKind() || sortKind != previewSortKind() || count == 0 || filter_.colorMarkSelectionFlag != 0)
        return {};
    struct stat st{};
    if (::stat(directory_.c_str(), &st) != 0)
        return {};
    std::shared_ptr<const std::vector<std::size_t>> order;
    auto entries = rememberedEntries(directory_, st, sortKind, &order);
    // Both must be remembered: entries alone do not tell which come first. An empty answer means
    // the caller has to wait for the listing.
    if (!entries || !order)
        return {};
    const bool withStat = needsFileStat_.load();
    std::vector<TevKV3ThumbnailRef> first;
    const std::size_t k = std::min(count, order->size());
    first.reserve(k);
    const SoundNames sounds = soundsOf(*entries);
    for (std::size_t i = 0; i < k; ++i)
        first.push_back(thumbnailForEntry(directory_, (*entries)[(*order)[i]], withStat, sounds));
    return first;
}

// `previewed` holds thumbnails already on show. They are reused by file name, so what is on screen
// and what ends up in the list are the same objects. `preview` is called at most once, and only
// for a name sort with nothing shown yet.
std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceDirectory::loadThumbnailsWithPreview(
    int sortKind, std::size_t count, const PreviewHandler& preview, const std::vector<TevKV3ThumbnailRef>& previewed)
{
    std::vector<TevKV3ThumbnailRef> out;
    if (directory_.empty())
        return out;
    readCustomOrder();
    const bool withStat = needsFileStat_.load();
    const bool byName = sortKind == kTevSortNameAscending || sortKind == kTevSortNameDescending;
    if (includeSubFolder_) {
        listFolder(directory_, true, 0, out, cancelled_, withStat);
        applyColorMarks(out);
    } else {
        // The first entries in display order are made first and handed over at once;
        // the folder's entries and that order are kept for the next visit, when the
        // folder is unchanged (quickPreview).
        struct stat st{};
        // Has to come before readEntries. Taken afterwards, the times could already include a
        // change that the entries miss, and the outdated listing would pass as current.
        const bool statted = ::stat(directory_.c_str(), &st) == 0;
        std::unordered_map<std::string, TevKV3ThumbnailRef> made;
        for (const auto& t : previewed)
            made.emplace(t->fileName(), t);
        const auto entries = readEntries(directory_);
        const SoundNames sounds = soundsOf(entries);
        auto kept = statted ? rememberEntries(directory_, st, entries) : nullptr;
        std::vector<TevKV3ThumbnailRef> fresh;
        if (byName && previewed.empty() && preview && count > 0) {
            std::vector<TevKV3ThumbnailRef> first;
            for (auto i : displayOrder(entries, sortKind, count)) {
                first.push_back(thumbnailForEntry(directory_, entries[i], withStat, sounds));
                made.emplace(entries[i].first, first.back());
            }
            // The marks go on before the hand-over, so the first items do not appear without them
            // and change later.
            applyColorMarks(first);
            if (!cancelled_.load())
                preview(first);
        }
        out.reserve(entries.size());
        for (const auto& e : entries) {
            if (cancelled_.load())
                return out;
            auto it = made.find(e.first);
            // A name that was a file and is now a folder, or the reverse, gets a new thumbnail
            // instead of the old one.
            if (it != made.end() && it->second->isDirectory() == (e.second == DT_DIR)) {
                out.push_back(it->second);
            } else {
                out.push_back(thumbnailForEntry(directory_, e, withStat, sounds));
                // `fresh` collects what still lacks colour marks after a preview made in this
                // call. Items from quickPreview came without marks, so in that case the whole list
                // is marked.
                fresh.push_back(out.back());
            }
        }
        // Shown items got theirs before they were handed over.
        applyColorMarks(previewed.empty() ? fresh : out);
        // The full order is worked out here, after the preview, so that the next visit can take
        // any number of first items from it. A cancelled listing has returned before this and
        // leaves only the entries remembered.
        if (kept && byName)
            rememberOrder(directory_, kept, sortKind,
                          std::make_shared<const std::vector<std::size_t>>(displayOrder(*kept, sortKind, kept->size())));
    }
    if (needsFileDates_.load())
        for (const auto& t : out) {
            if (cancelled_.load())
                break;
            t->loadThumbnailData();
        }
    return out;
}

void TevKV3ThumbnailDataSourceDirectory::preparedListingWillArrange()
{
    std::lock_guard<std::mutex> g(pendingLock_);
    customOrder_ = std::move(pendingOrder_);
    // A moved-from optional still holds a value. Without the reset, a later listing that reads no
    // order would hand over an emptied one instead of none.
    pendingOrder_.reset();
}

void TevKV3ThumbnailDataSourceDirectory::preparedListingDidArrange() { startWatching(); }

void TevKV3ThumbnailDataSourceDirectory::startWatching()
{
    // An existing subscription is kept, so this may be called after every listing.
    if (!watch_ || directory_.empty() || watch_subscription_)
        return;
    if (!watching_)
        watching_ = std::make_shared<pf::DirectoryWatching>();
    // The source owns the subscription and the subscription owns the callback; a strong pointer
    // here would be a cycle that keeps the source alive for good. shared_from_this also means that
    // a watching source must be owned by a shared_ptr.
    std::weak_ptr<TevKV3ThumbnailDataSourceDirectory> weak =
        std::static_pointer_cast<TevKV3ThumbnailDataSourceDirectory>(shared_from_this());
    auto sub = watching_->watchDirectory_callback(directory_, [weak](const std::vector<std::string>& changed) {
        if (auto self = weak.lock())
            self->directoryDidChange(changed);
    });
    // On failure the member stays empty, so the next arranged listing tries again.
    if (sub)
        watch_subscription_ = sub.releaseValue();
}

// Compares the reported paths with the current items and the disk, and does not rely on what kind
// of change was reported. Nothing is posted when no path made a difference.
void TevKV3ThumbnailDataSourceDirectory::directoryDidChange(const std::vector<std::string>& changedPaths)
{
    std::unordered_map<std::string, TevKV3ThumbnailRef> byPath;
    for (const auto& t : items_)
        byPath.emplace(t->fullPath(), t);
    std::vector<TevKV3ThumbnailRef> gone, added;
    bool changed = false;
    for (const auto& p : changedPaths) {
        if (p == directory_) {
            struct stat st{};
            if (::stat(p.c_str(), &st) != 0) { // the folder itself went away
                gone = items_;
                break;
            }
            continue;
        }
        // Only direct children of the folder are handled; a path further down is ignored, even
        // when the listing includes subfolders.
        if (pf::path::parent(p) != directory_)
            continue;
        if (const std::string name = pf::path::lastComponent(p); name.empty() || name.front() == '.')
            continue;
        struct stat st{};
        const bool exists = ::stat(p.c_str(), &st) == 0;
        auto it = byPath.find(p);
        if (!exists) {
            if (it != byPath.end())
                gone.push_back(it->second);
            continue;
        }
        if (it == byPath.end()) {
            auto t = TevKV3Thumbnail::thumbnailWithPath(p);
            // A listing with subfolders shows no folders, so a new one is not added as an item.
            if (t->isDirectory() && includeSubFolder_)
                continue;
            added.push_back(t);
        } else {
            auto& t = it->second;
            const double mtime = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
            // The dates are compared exactly, so they must be worked out by the same formula
            // wherever they are set. A changed file keeps its thumbnail object; clearing the
            // complete flag and the image makes both due for loading again.
            if (mtime != t->modificationDate() || std::uint64_t(st.st_size) != t->fileSize()) {
                t->setModificationDate(mtime);
                t->setFileSize(std::uint64_t(st.st_size));
                t->setCompleteLoadData(false);
                t->invalidateImage();
                changed = true;
            }
        }
    }
    if (gone.empty() && added.empty() && !changed)
        return;
    if (!gone.empty())
        removeThumbnails(gone);
    if (!added.empty())
        addThumbnails(added);
    // When files only changed in place, neither call above ran, so the generation is moved on
    // here.
    if (gone.empty() && added.empty())
        ++generation_;
    postContentsChanged();
}

std::optional<std::vector<std::string>> TevKV3ThumbnailDataSourceDirectory::customSortArray() const
{
    return customOrder_;
}

bool TevKV3ThumbnailDataSourceDirectory::writeCustomSortArray()
{
    const std::string path = getCustomSortInfoPathForDirectory(directory_);
    // Having no custom order is a failure, but an empty order is not: it is written as an empty
    // list.
    if (path.empty() || !customOrder_)
        return false;
    pf::Array names;
    for (const auto& n : *customOrder_)
        names.push_back(pf::Value(n));
    const std::string dir = pf::path::parent(path);
    std::string partial;
    // Creates each missing parent in turn: for "/a/b" first "/a", then "/a/b". The results are
    // ignored, since mkdir also fails for folders that exist; a real failure shows when the file
    // is written.
    for (std::size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            ::mkdir(dir.substr(0, i).c_str(), 0755);
    return pf::PropertyList::writeToFile(pf::Value(names), path, pf::PropertyListFormat::Binary, false).ok();
}

void TevKV3ThumbnailDataSourceDirectory::setCustomSortInfoPathHook(CustomSortPathHook hook)
{
    std::lock_guard<std::mutex> g(gHookLock);
    gHook = std::move(hook);
}

std::string TevKV3ThumbnailDataSourceDirectory::getCustomSortInfoPathForDirectory(const std::string& directory)
{
    // An empty path stands for "no file": reading then gives no order and writing returns false.
    if (!safeAbsolute(directory))
        return {};
    {
        std::lock_guard<std::mutex> g(gHookLock);
        // The hook runs with gHookLock held, so it must not call this function or set another
        // hook, which would lock the same mutex twice.
        if (gHook)
            return gHook(directory);
    }
    // Without a hook: the catalogue's file beside the folder's folder database.
    return ZRDBUtilities::getCustomSortInfoPathForDirectory(directory);
}

std::optional<std::vector<std::string>> TevKV3ThumbnailDataSourceDirectory::readCustomSortFile(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    auto r = pf::PropertyList::readFromFile(path);
    if (!r.ok() || !r.value().isArray())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& v : r.value().arrayValue()) {
        // One entry that is not a string rejects the whole file, so a partly read order is not
        // applied. No value means no usable file, while an empty list is a valid order.
        if (!v.isString())
            return std::nullopt;
        out.push_back(v.stringValue());
    }
    return out;
}
