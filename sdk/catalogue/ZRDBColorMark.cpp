/*
 * Reads and changes the colour marks in two tables: color_marks holds the colour and name of each
 * mark, color_mark_paths the mark number of each marked path. Lookups go through the store's read
 * and changes through writeNow, where a failed statement ends the work with an error. A folder
 * rename is turned into two lists of paths and handed to updatePaths_with. The three colours are
 * also held in memory, tied to the store they came from, and must be forgotten whenever a colour
 * changes.
 */
#include "sdk/catalogue/ZRDBColorMark.h"

#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/ZRDBDeadPaths.h"

#include <sqlite3.h>

#include <mutex>

namespace {

// The colours last read and the store they were read from. The weak pointer does not keep a closed
// catalogue alive; mutex guards the other two fields.
struct MarkColorCache {
    std::mutex mutex;
    std::weak_ptr<TevDB4Store> store;
    std::optional<std::array<ZRDBColor, 3>> colors;
};

// A function-local static is built on first use, and the language makes that safe between threads.
MarkColorCache& markColorCache()
{
    static MarkColorCache cache;
    return cache;
}

} // namespace

void ZRDBColorMark::forgetMarkColors()
{
    auto& cache = markColorCache();
    std::lock_guard lock(cache.mutex);
    cache.store.reset();
    cache.colors.reset();
}


// Makes a new object on each call, so two objects for the same mark do not see each other's later
// changes.
std::shared_ptr<ZRDBColorMark> ZRDBColorMark::colorMarkWhich(int which)
{
    auto store = TevDB4RequireStore();
    if (which < 1 || which > 3 || !store)
        return nullptr;
    std::shared_ptr<ZRDBColorMark> mark;
    store->read([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement st = c.prepare("SELECT red, green, blue, alpha, identifier FROM color_marks WHERE mark = ?1");
        st.bind(1, which);
        if (st.step() == SQLITE_ROW)
            mark = std::make_shared<ZRDBColorMark>(which, ZRDBColor {st.real(0), st.real(1), st.real(2), st.real(3)},
                                                   st.text(4));
        // A missing row is no error here; mark just stays null.
        return kTevDB4_OK;
    });
    return mark;
}

std::vector<std::shared_ptr<ZRDBColorMark>> ZRDBColorMark::colorMarks()
{
    std::vector<std::shared_ptr<ZRDBColorMark>> marks;
    // Marks that cannot be read are left out, so the list may be shorter than three. Use which()
    // to tell the marks apart, not the position.
    for (int i = 1; i <= 3; ++i)
        if (auto m = colorMarkWhich(i))
            marks.push_back(m);
    return marks;
}

std::optional<std::array<ZRDBColor, 3>> ZRDBColorMark::markColors()
{
    auto store = TevDB4Store::shared();
    if (!store)
        return std::nullopt;
    auto& cache = markColorCache();
    {
        std::lock_guard lock(cache.mutex);
        // The colours count only for the store that is open now. After a switch of catalogue the
        // old weak pointer gives null or another store, and the colours are read again.
        if (cache.colors && cache.store.lock() == store)
            return cache.colors;
    }
    std::array<ZRDBColor, 3> colors {};
    // The lock is not held during these reads. If one mark is missing nothing is cached, and the
    // next call tries again.
    for (int i = 1; i <= 3; ++i) {
        auto mark = colorMarkWhich(i);
        if (!mark)
            return std::nullopt;
        colors[std::size_t(i - 1)] = mark->color();
    }
    std::lock_guard lock(cache.mutex);
    cache.store = store;
    cache.colors = colors;
    return colors;
}

int ZRDBColorMark::markNumForPath(const std::string& path)
{
    auto store = TevDB4RequireStore();
    if (!store)
        return 0;
    // Stays 0 when there is no row, so an unmarked path and a failed lookup give the same answer.
    int mark = 0;
    store->read([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement st = c.prepare("SELECT mark FROM color_mark_paths WHERE path = ?1");
        st.bind(1, path);
        if (st.step() == SQLITE_ROW)
            mark = int(st.int64(0));
        return kTevDB4_OK;
    });
    return mark;
}

bool ZRDBColorMark::mark_which(const std::vector<std::string>& paths, int which)
{
    if (which < 0 || which > 3)
        return false;
    auto store = TevDB4RequireStore();
    if (!store)
        return false;
    return store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        for (const auto& p : paths) {
            // The statement is prepared anew for each path. Zero is never stored: having no row is
            // what "no mark" means.
            TevDB4Statement st = which == 0
                ? c.prepare("DELETE FROM color_mark_paths WHERE path = ?1")
                : c.prepare("INSERT OR REPLACE INTO color_mark_paths (path, mark) VALUES (?1, ?2)");
            st.bind(1, p);
            // The DELETE has no second parameter, so the mark is bound for the INSERT only.
            if (which)
                st.bind(2, which);
            const int rc = st.step();
            if (rc != SQLITE_DONE)
                return TevDB4FailSqlite(rc, c, "cannot store the colour marks");
        }
        return kTevDB4_OK;
    }) == kTevDB4_OK;
}

bool ZRDBColorMark::removeMark(const std::vector<std::string>& paths)
{
    return mark_which(paths, 0);
}

bool ZRDBColorMark::updatePaths_with(const std::vector<std::string>& oldPaths, const std::vector<std::string>& newPaths)
{
    if (oldPaths.size() != newPaths.size())
        return false;
    auto store = TevDB4RequireStore();
    if (!store)
        return false;
    // All marks are read before any moves, so that chains (a -> b, b -> c) and swaps
    // carry every mark to its new path whatever the order of the lists.
    return store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        // Holds the index of each pair whose old path has a mark, with that mark. Indexes lead
        // back to both lists, so no path is copied.
        std::vector<std::pair<std::size_t, std::int64_t>> moving;
        for (std::size_t i = 0; i < oldPaths.size(); ++i) {
            if (oldPaths[i] == newPaths[i])
                continue;
            TevDB4Statement st = c.prepare("SELECT mark FROM color_mark_paths WHERE path = ?1");
            st.bind(1, oldPaths[i]);
            const int rc = st.step();
            if (rc == SQLITE_ROW)
                moving.push_back({i, st.int64(0)});
            else if (rc != SQLITE_DONE)
                return TevDB4FailSqlite(rc, c, "cannot move the colour mark");
        }
        // All deletes come before the first insert. With both in one loop, a -> b would write b
        // and the delete for b -> c would then wipe it. For a swap of a (mark 1) and b (mark 2),
        // both rows go first, then b gets 1 and a gets 2.
        for (const auto& [i, mark] : moving) {
            TevDB4Statement d = c.prepare("DELETE FROM color_mark_paths WHERE path = ?1");
            d.bind(1, oldPaths[i]);
            if (const int rc = d.step(); rc != SQLITE_DONE)
                return TevDB4FailSqlite(rc, c, "cannot move the colour mark");
        }
        for (const auto& [i, mark] : moving) {
            TevDB4Statement st = c.prepare("INSERT OR REPLACE INTO color_mark_paths (path, mark) VALUES (?1, ?2)");
            // A mark that the new path still has is replaced by the one moved there.
            st.bind(1, newPaths[i]).bind(2, mark);
            if (const int rc = st.step(); rc != SQLITE_DONE)
                return TevDB4FailSqlite(rc, c, "cannot move the colour mark");
        }
        return kTevDB4_OK;
    }) == kTevDB4_OK;
}

bool ZRDBColorMark::changeDirPathInAllColorMark_newPath(const std::string& oldDir, const std::string& newDir)
{
    if (oldDir.empty() || newDir.empty())
        return false;
    auto store = TevDB4RequireStore();
    if (!store)
        return false;
    std::vector<std::string> from, to;
    store->read([&](TevDB4Connection& c) -> TevDB4Result {
        // The folder itself and the paths in [oldDir + "/", oldDir + "0"), compared byte by byte.
        TevDB4Statement st =
            c.prepare("SELECT path FROM color_mark_paths WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
        // "0" is the byte right after "/", so the range takes in whatever starts with oldDir and a
        // slash. For "/a/b" that includes "/a/b/c.jpg" but neither "/a/b.jpg" nor "/a/b0". oldDir
        // must come without a trailing slash: "/a/b/" would look below "/a/b//".
        st.bind(1, oldDir).bind(2, oldDir + "/").bind(3, oldDir + "0");
        while (st.step() == SQLITE_ROW) {
            from.push_back(st.text(0));
            // Keeps the part after oldDir, with its slash: from "/a" to "/b", "/a/x.jpg" becomes
            // "/b" + "/x.jpg". The folder's own row has an empty rest and becomes newDir itself.
            to.push_back(newDir + from.back().substr(oldDir.size()));
        }
        return kTevDB4_OK;
    });
    // The read is over before this starts its write. With no paths found the lists are empty and
    // nothing is moved.
    return updatePaths_with(from, to);
}

std::vector<std::string> ZRDBColorMark::paths() const
{
    std::vector<std::string> out;
    auto store = TevDB4RequireStore();
    if (!store)
        return out;
    store->read([&](TevDB4Connection& c) -> TevDB4Result {
        // Sorted by the database, so callers get a stable order without sorting again.
        TevDB4Statement st = c.prepare("SELECT path FROM color_mark_paths WHERE mark = ?1 ORDER BY path");
        st.bind(1, which_);
        while (st.step() == SQLITE_ROW)
            out.push_back(st.text(0));
        return kTevDB4_OK;
    });
    return out;
}

// Tests each marked path on disk at every call, so it takes longer as the list grows. Files on a
// volume that is not mounted count as dead too.
std::vector<std::string> ZRDBColorMark::deadLinkFiles() const
{
    return ZRDBDeadPaths(paths());
}
