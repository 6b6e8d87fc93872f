// Helpers of the catalogue tests: a temporary catalogue folder and a SQLite VFS
// that makes writes fail on demand, as a full disk does.
#pragma once

#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

namespace catalogue_test {

// mkdtemp replaces the six X characters in place and creates the folder, so the template has to be
// a writable buffer. An empty result means the folder could not be created; SetUp checks for that
// before using the path.
inline std::string makeTempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tevdb4-test-XXXXXX").string();
    char* p = mkdtemp(tmpl.data());
    return p ? std::string(p) : std::string();
}

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Old content is cut off first, so shorter bytes leave no tail of the previous file behind.
inline void writeFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The failing VFS: once armed, every write to a catalogue file after the
// allowed number answers SQLITE_FULL.
struct FailingVfs {
    // Number of writes that still pass. With 3 stored, three writes go through while the count
    // falls to 0, and the fourth gets SQLITE_FULL. The count then stays at 0, so later writes are
    // refused too until a test stores -1 again.
    static std::atomic<int>& writesLeft()
    {
        static std::atomic<int> n {-1}; // -1: never fail
        return n;
    }
    // Called on every refused write (to change the disk while the catalogue fails).
    static std::function<void()>& onRefusedWrite()
    {
        static std::function<void()> f;
        return f;
    }

    // The handle SQLite sees for this VFS. base must stay the first member, because SQLite treats
    // the block as an sqlite3_file and the methods below cast it back. real is a separate handle
    // for the wrapped VFS, allocated in xOpen and freed in xClose.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };

    static sqlite3_vfs*& realVfs()
    {
        static sqlite3_vfs* v = nullptr;
        return v;
    }

    static int xClose(sqlite3_file* f)
    {
        auto* ff = reinterpret_cast<File*>(f);
        // A real handle without methods was not opened, so there is nothing to close, but its
        // memory is released either way.
        int rc = ff->real->pMethods ? ff->real->pMethods->xClose(ff->real) : SQLITE_OK;
        sqlite3_free(ff->real);
        return rc;
    }
    static int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o)
    {
        auto* r = reinterpret_cast<File*>(f)->real;
        return r->pMethods->xRead(r, b, n, o);
    }
    // Failure is injected here alone: truncating, syncing, locking and shared memory calls are
    // passed on uncounted. The count is common to the files opened through this VFS, so database,
    // log and journal writes all use it up.
    static int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
    {
        auto& left = writesLeft();
        int cur = left.load();
        // The hook runs before the answer, so whatever it changes on disk is in place when SQLite
        // begins to handle the error.
        if (cur == 0) {
            if (onRefusedWrite())
                onRefusedWrite()();
            return SQLITE_FULL;
        }
        // Just a positive count goes down; -1 has to stay as it is to keep meaning "never fail".
        if (cur > 0)
            left.fetch_sub(1);
        auto* r = reinterpret_cast<File*>(f)->real;
        return r->pMethods->xWrite(r, b, n, o);
    }
    static int xTruncate(sqlite3_file* f, sqlite3_int64 s) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xTruncate(r, s); }
    static int xSync(sqlite3_file* f, int fl) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xSync(r, fl); }
    static int xFileSize(sqlite3_file* f, sqlite3_int64* s) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xFileSize(r, s); }
    static int xLock(sqlite3_file* f, int l) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xLock(r, l); }
    static int xUnlock(sqlite3_file* f, int l) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xUnlock(r, l); }
    static int xCheckReservedLock(sqlite3_file* f, int* o) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xCheckReservedLock(r, o); }
    static int xFileControl(sqlite3_file* f, int op, void* a) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xFileControl(r, op, a); }
    static int xSectorSize(sqlite3_file* f) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xSectorSize(r); }
    static int xDeviceCharacteristics(sqlite3_file* f) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xDeviceCharacteristics(r); }
    static int xShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xShmMap(r, i, s, e, p); }
    static int xShmLock(sqlite3_file* f, int o, int n, int fl) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xShmLock(r, o, n, fl); }
    static void xShmBarrier(sqlite3_file* f) { auto* r = reinterpret_cast<File*>(f)->real; r->pMethods->xShmBarrier(r); }
    static int xShmUnmap(sqlite3_file* f, int d) { auto* r = reinterpret_cast<File*>(f)->real; return r->pMethods->xShmUnmap(r, d); }

    static const sqlite3_io_methods* methods()
    {
        // Version 2 covers the shared memory methods that write-ahead logging uses. The two null
        // entries belong to version 3 (memory-mapped pages), so SQLite does not call them.
        static const sqlite3_io_methods m = {2, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock,
                                             xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics,
                                             xShmMap, xShmLock, xShmBarrier, xShmUnmap, nullptr, nullptr};
        return &m;
    }

    static int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* ff = reinterpret_cast<File*>(f);
        // SQLite closes a handle after a failed open if pMethods is set. It stays null until the
        // real open has succeeded, which is why the failure path below frees the real handle
        // itself.
        ff->base.pMethods = nullptr;
        sqlite3_vfs* real = realVfs();
        ff->real = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
        if (!ff->real)
            return SQLITE_NOMEM;
        std::memset(ff->real, 0, std::size_t(real->szOsFile));
        // The real VFS is passed on, not the registered copy, whose pAppData was cleared in
        // install().
        int rc = real->xOpen(real, name, ff->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            sqlite3_free(ff->real);
            ff->real = nullptr;
            return rc;
        }
        ff->base.pMethods = methods();
        (void)vfs;
        return SQLITE_OK;
    }

    // Installs the VFS as the default one of the process (once).
    static void install()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        // SQLite keeps the pointer after registration, so the object must live as long as the
        // process.
        static sqlite3_vfs vfs;
        realVfs() = sqlite3_vfs_find(nullptr);
        // The copy keeps the real VFS's functions for paths, deletion, time and the like. szOsFile
        // must become the size of File, since SQLite allocates that many bytes for a handle before
        // it calls xOpen.
        vfs = *realVfs();
        vfs.zName = "tevdb4-failing";
        vfs.szOsFile = int(sizeof(File));
        vfs.xOpen = xOpen;
        vfs.pAppData = nullptr;
        // The 1 makes this the default VFS, so connections opened without a VFS name go through
        // it, including those the tests open directly.
        sqlite3_vfs_register(&vfs, 1);
    }
};

// A fixture with an open catalogue in a temporary folder.
// The name of the album a catalogued file belongs to ("" when none or not catalogued).
inline std::string albumNameOfFile(const std::string& path)
{
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    TevDB4Ref<ITevDB4FileDBRecord> record;
    TevDB4Ref<ITevDB4AlbumDBRecord> album;
    std::uint64_t albumID = 0;
    std::string name;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK ||
        TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK ||
        files->GetFileRecordByPath(path, record.put(), nullptr) != kTevDB4_OK || record->GetAlbumID(&albumID) != kTevDB4_OK ||
        albumID == 0 || albums->GetAlbumRecordByID(albumID, album.put()) != kTevDB4_OK || album->GetName(&name) != kTevDB4_OK)
        return {};
    return name;
}

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The VFS must be in place before the library opens, because a connection takes the
        // default VFS at the moment it is opened.
        FailingVfs::install();
        FailingVfs::writesLeft() = -1;
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        folder = dir + "/TEVARNE Lumio 3";
        auto st = TevDatabase::initializeLibrary(folder);
        ASSERT_TRUE(st.ok()) << st.errorMessage();
    }
    void TearDown() override
    {
        // A test that stopped early may have left the counter armed; writes must work again before
        // the library is closed.
        FailingVfs::writesLeft() = -1;
        TevDatabase::releaseLibrary();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Closes and opens the same folder, so later reads come from disk. Uncommitted work is lost,
    // and callers make new managers afterwards.
    void reopen()
    {
        TevDatabase::releaseLibrary();
        auto st = TevDatabase::initializeLibrary(folder);
        ASSERT_TRUE(st.ok()) << st.errorMessage();
    }
    std::string dbPath() const { return folder + "/TevDB4.sqlite"; }

    // The temporary root that TearDown deletes. folder lies inside it and does not exist until
    // initializeLibrary creates it.
    std::string dir;
    std::string folder;
};

} // namespace catalogue_test
