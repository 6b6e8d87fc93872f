/*
 * Moves a catalogue's entries between folders in three stages: prepare checks the request, an
 * optional staging copy is made, and switchInto renames the entries into the target. On one file
 * system the source folder itself plays the part of the staging folder, so nothing is copied.
 * Across file systems run copies into a folder inside the target and compares each entry through
 * TevSameTree. It then checks the database, switches, and only afterwards deletes the originals. A
 * step that fails hands its reason back through a `why` string, which stays empty as long as all
 * is well.
 */
#include "sdk/catalogue/TevCatalogueMove.h"

#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/catalogue/ZRDBFolderDataStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Both working folders are made inside the target, so the renames from and to them stay on the
// target's file system, where rename works without copying.
constexpr const char* kStagingName = ".Dbvoy-moving";
constexpr const char* kReplacedName = ".Dbvoy-replaced";

// Sizes are compared first, so files of different length are told apart without reading them. Two
// empty files count as equal: the first read gives 0 bytes and sets end of file on both streams.
bool sameBytes(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    // One pair of 64 KiB buffers per thread keeps 128 KiB off the stack; the contents matter only
    // within one pass of the loop.
    static thread_local char ba[1 << 16], bb[1 << 16];
    while (fa && fb) {
        fa.read(ba, sizeof ba);
        fb.read(bb, sizeof bb);
        if (fa.gcount() != fb.gcount() || std::memcmp(ba, bb, std::size_t(fa.gcount())) != 0)
            return false;
    }
    // Leaving the loop is not enough: a read error ends it too, and only end of file on both sides
    // means that everything was compared.
    return fa.eof() && fb.eof();
}

// Tells whether two paths hold the same kind of entry. symlink_status does not follow links, so a
// link is compared by its stored target text and not by what it points to. For directories only
// the kind counts here; TevSameTree visits their contents.
bool sameEntry(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(a, ec);
    if (fs::is_symlink(s))
        return fs::is_symlink(fs::symlink_status(b, ec)) && fs::read_symlink(b, ec) == fs::read_symlink(a, ec);
    if (fs::is_directory(s))
        return fs::is_directory(fs::symlink_status(b, ec));
    if (fs::is_regular_file(s))
        return fs::is_regular_file(fs::symlink_status(b, ec)) && sameBytes(a, b);
    return true; // sockets and pipes are not part of a catalogue
}

std::string normalFolder(const std::string& p)
{
    // lexically_normal keeps a trailing slash, so it is cut off afterwards: "/a/b/../c/" becomes
    // "/a/c/" and then "/a/c". The size test leaves "/" alone.
    std::string s = fs::path(p).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// The folder as the file system sees it (its existing part resolved).
fs::path resolved(const std::string& p)
{
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? fs::path(normalFolder(p)) : r;
}

// Compares whole components, not characters: "/a/b" is within "/a", but "/ab" is not. A folder is
// within itself, which lets prepare refuse an equal target with the same test.
bool isWithin(const fs::path& inner, const fs::path& outer)
{
    auto i = inner.begin(), o = outer.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty())
            continue;
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

// Uses symlink_status so that a link whose target is gone still counts as present. The order of
// entryNames() is kept.
std::vector<std::string> presentEntries(const fs::path& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& name : TevCatalogueMove::entryNames())
        if (fs::exists(fs::symlink_status(folder / name, ec)))
            out.push_back(name);
    return out;
}

// Bytes the entries take on a file system of the block size, rounded up per file.
std::uintmax_t spaceNeeded(const fs::path& folder, const std::vector<std::string>& entries, std::uintmax_t block)
{
    // With a block of 4096, 1 byte counts as 4096, 4097 bytes as 8192 and an empty file as 0.
    auto rounded = [block](std::uintmax_t n) { return (n + block - 1) / block * block; };
    std::uintmax_t total = 0;
    std::error_code ec;
    for (const auto& name : entries) {
        const fs::path p = folder / name;
        if (fs::is_regular_file(fs::symlink_status(p, ec))) {
            total += rounded(fs::file_size(p, ec));
            continue;
        }
        // A folder costs one block itself, and so does each subfolder, link or other non-regular
        // entry found below it.
        total += block;
        for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            total += it->is_regular_file(ec) && !it->is_symlink(ec) ? rounded(it->file_size(ec)) : block;
    }
    return total;
}

// quick_check answers a single row "ok" for a sound database and otherwise rows describing the
// damage, of which the first is reported. SQLite finds the log by the database's name, so a "-wal"
// file copied beside it is read as well.
bool databaseIsWhole(const fs::path& file, std::string& why)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string answer;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            if (const unsigned char* t = sqlite3_column_text(st, 0))
                answer = reinterpret_cast<const char*>(t);
        sqlite3_finalize(st);
    }
    // An empty answer means that opening or running the check failed. The message must be fetched
    // before the handle is closed, since it belongs to the handle.
    if (answer != "ok")
        why = "the copied database does not pass its check: " + (answer.empty() ? std::string(sqlite3_errmsg(db)) : answer);
    sqlite3_close_v2(db);
    return answer == "ok";
}

pf::Status failure(const std::string& why) { return pf::Error::withMessage(why); }

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Puts `source`'s entries in `to`'s place; entries `to` held wait in a folder beside
// them until every rename succeeded, and come back on a failure.
pf::Status switchInto(const fs::path& source, const fs::path& to, const std::vector<std::string>& entries)
{
    const fs::path replaced = to / kReplacedName;
    std::error_code ec;
    // create_directory answers false for a folder that already exists, so one left at this path
    // has to go first.
    fs::remove_all(replaced, ec);
    if (!fs::create_directory(replaced, ec))
        return failure("cannot make " + replaced.string() + ": " + ec.message());
    std::vector<std::string> moved, setAside;
    std::string why;
    for (const auto& name : entries) {
        // Setting aside comes right before the move of the same name, so at a failure at most one
        // entry has been set aside without its replacement in place.
        if (fs::exists(fs::symlink_status(to / name, ec))) {
            if (std::rename((to / name).c_str(), (replaced / name).c_str()) != 0) {
                why = errnoText("cannot set aside " + (to / name).string());
                break;
            }
            setAside.push_back(name);
        }
        if (std::rename((source / name).c_str(), (to / name).c_str()) != 0) {
            why = errnoText("cannot move " + (source / name).string());
            break;
        }
        moved.push_back(name);
    }
    if (why.empty()) {
        fs::remove_all(replaced, ec);
        return {};
    }
    // The moved entries go back first, because they occupy the names that the set-aside ones need.
    // If the second of two entries cannot be moved, the first returns to the source, then both old
    // ones return to the target.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        (void)std::rename((to / *it).c_str(), (source / *it).c_str());
    for (const auto& name : setAside)
        (void)std::rename((replaced / name).c_str(), (to / name).c_str());
    // remove, unlike remove_all, leaves a folder that is not empty, so an entry that could not be
    // put back is not deleted with it.
    fs::remove(replaced, ec);
    return failure(why);
}

} // namespace

// Compares the top entries, then walks `from` and looks up each relative path in `to`. Only `from`
// is walked, so an additional entry in `to` is not reported.
bool TevSameTree(const fs::path& from, const fs::path& to, std::string& why)
{
    std::error_code ec;
    if (!sameEntry(from, to)) {
        why = "the copy of \"" + from.filename().string() + "\" differs from the original";
        return false;
    }
    if (!fs::is_directory(fs::symlink_status(from, ec)))
        return true;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(from);
        if (!sameEntry(it->path(), to / rel)) {
            why = "the copy of \"" + rel.string() + "\" differs from the original";
            return false;
        }
    }
    // An error ends the walk just as its end does, so without this test a half-read tree would
    // pass as equal.
    if (ec) {
        why = ec.message();
        return false;
    }
    return true;
}

// The list is built once, on first use. The database and its "-wal" belong together, since
// committed changes may still be only in the log.
const std::vector<std::string>& TevCatalogueMove::entryNames()
{
    static const std::vector<std::string> names = [] {
        const std::string db = TevDB4Store::kDatabaseFileName;
        return std::vector<std::string>{db, db + "-wal", ZRDB::kLargeThumbFolderName, TevDatabase::kEditCacheFolderName,
                                        ZRDBFolderDataStore::kFolderDBFolderName};
    }();
    return names;
}

int TevCatalogueMove::prepare(const std::optional<std::string>& from, const std::string& to, std::string* why)
{
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    // The minimum length of 2 also refuses the root folder "/".
    if (to.size() < 2 || to[0] != '/' || (from && (from->size() < 2 || (*from)[0] != '/'))) {
        reason = "the folders must be absolute";
        return kRefused;
    }
    if (from) {
        // Existing links are resolved before the comparison, so a folder reached under another
        // name is recognised. This runs before create_directories, so a refused nesting creates
        // nothing.
        const fs::path a = resolved(*from), b = resolved(to);
        if (isWithin(a, b) || isWithin(b, a)) {
            reason = "the new folder is the old one, inside it or around it";
            return kRefused;
        }
    }
    std::error_code ec;
    fs::create_directories(to, ec);
    // Both rights are needed: without write and search permission no entry can be created in the
    // folder.
    if (ec || !fs::is_directory(to, ec) || ::access(to.c_str(), W_OK | X_OK) != 0) {
        reason = "cannot make the folder " + to + (ec ? ": " + ec.message() : std::string());
        return kCannotCreateFolder;
    }
    if (!from)
        return kReady;
    struct stat sa {}, sb {};
    if (::stat(from->c_str(), &sa) != 0) {
        reason = errnoText("cannot read " + *from);
        return kRefused;
    }
    // On the same device the move is made of renames, which need no room for a second copy, so the
    // space check is skipped.
    if (::stat(to.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev)
        return kReady;
    struct statvfs vfs {};
    if (::statvfs(to.c_str(), &vfs) != 0) {
        reason = errnoText("cannot read the free space of " + to);
        return kRefused;
    }
    // f_bavail counts in units of f_frsize; 4096 stands in if that is reported as 0. For example,
    // 1000 available blocks of 4096 give 4096000 bytes, and a need of exactly that much still
    // passes.
    const std::uintmax_t block = vfs.f_frsize ? vfs.f_frsize : 4096;
    const std::uintmax_t free = std::uintmax_t(vfs.f_bavail) * block;
    const std::uintmax_t needed = spaceNeeded(*from, presentEntries(*from), block);
    if (needed > free) {
        reason = "the catalogue needs " + std::to_string(needed) + " bytes, " + std::to_string(free) + " are free";
        return kNotEnoughSpace;
    }
    return kReady;
}

pf::Status TevCatalogueMove::run(const std::optional<std::string>& from, const std::string& to)
{
    if (!from)
        return {};
    std::string why;
    // The checks run again here, so the state of the folders at the time of the move decides, not
    // that of an earlier call.
    if (const int code = prepare(from, to, &why); code != kReady)
        return failure(why);
    const fs::path source(normalFolder(*from)), target(normalFolder(to));
    const auto entries = presentEntries(source);
    std::error_code ec;
    struct stat sa {}, sb {};
    const bool oneFileSystem = ::stat(source.c_str(), &sa) == 0 && ::stat(target.c_str(), &sb) == 0 &&
                               sa.st_dev == sb.st_dev;
    fs::path staging = source;
    if (!oneFileSystem) {
        // A whole, checked copy beside the target before anything changes there.
        staging = target / kStagingName;
        fs::remove_all(staging, ec);
        if (!fs::create_directory(staging, ec))
            return failure("cannot make " + staging.string() + ": " + ec.message());
        for (const auto& name : entries) {
            // Links are copied as links, which is what sameEntry expects when it compares them.
            fs::copy(source / name, staging / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            if (ec) {
                why = "cannot copy " + (source / name).string() + ": " + ec.message();
                break;
            }
            if (!TevSameTree(source / name, staging / name, why))
                break;
        }
        const fs::path db = staging / TevDB4Store::kDatabaseFileName;
        // The result is not used because databaseIsWhole fills `why` on failure, and the tests
        // below look at that.
        if (why.empty() && fs::exists(db, ec))
            databaseIsWhole(db, why);
        // Asks for the copy to be written out before the switch starts changing the target's
        // entries.
        if (why.empty())
            ::sync();
        if (!why.empty()) {
            fs::remove_all(staging, ec);
            return failure(why);
        }
    }
    // On one file system the failed switch has already renamed the entries back into the source;
    // otherwise only the staging copy has to be removed, as the originals were not touched.
    if (pf::Status s = switchInto(staging, target, entries); !s) {
        if (!oneFileSystem)
            fs::remove_all(staging, ec);
        return s;
    }
    // The staging folder has been emptied by the renames. The originals are deleted last, after
    // the second sync, because until then they are the other full copy.
    if (!oneFileSystem) {
        fs::remove_all(staging, ec);
        ::sync();
        for (const auto& name : entries)
            fs::remove_all(source / name, ec);
    }
    // The old database's index of its log has no database any more.
    fs::remove(source / (std::string(TevDB4Store::kDatabaseFileName) + "-shm"), ec);
    fs::remove(source, ec); // only when nothing else is left in it
    return {};
}
