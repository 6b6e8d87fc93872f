// Virtual folder: paths added one by one, each written to the catalogue at once,
// against raw sqlite3 doing one insert per transaction on a catalogue file of
// the same layout.
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Adds the same 100,000 paths to two fresh catalogues, first through the virtual folder and then
// through one prepared insert, and prints both rates. The two sides run one after the other, with
// the library released before the raw connection opens. A single success flag passes from step to
// step, so a failure skips the remaining work but still reaches the cleanup.
constexpr int kSingleAdds = 100000;

// Paths must be distinct, because the count check below expects one entry per add.
std::string addedPath(int i)
{
    return "/home/user/Pictures/imported/" + std::to_string(i / 1000) + "/IMG_" + std::to_string(i) + ".JPG";
}

double secondsOf(const std::function<void()>& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// Prints the figure; false when a side failed.
bool benchVirtualFolderSingleAdds()
{
    char tmpl[] = "/tmp/bench-virtual-folder-XXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    const std::string root = tmpl;
    const std::string ours = root + "/ours", raw = root + "/raw";
    bool ok = TevDatabase::initializeLibrary(raw).ok();
    TevDatabase::releaseLibrary();
    ok = ok && TevDatabase::initializeLibrary(ours).ok();

    auto folder = ZRDBVirtualFolder::lastImport();
    bool added = ok;
    const double oursTime = secondsOf([&] {
        // Stops at the first failed add.
        for (int i = 0; i < kSingleAdds && added; ++i)
            added = folder->addPath(addedPath(i));
    });
    // The count also catches adds that reported success without adding an entry.
    ok = added && folder->count() == std::size_t(kSingleAdds);
    TevDatabase::releaseLibrary();

    sqlite3* db = nullptr;
    ok = ok && sqlite3_open_v2((raw + "/TevDB4.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_stmt* ins = nullptr;
    if (ok) {
        sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        ok = sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO virtual_folder_paths (folder, path) VALUES ('lastImport', ?1)",
                                -1, &ins, nullptr) == SQLITE_OK;
    }
    // No BEGIN here: in autocommit mode each step is a transaction of its own, which matches the
    // adds above.
    const double rawTime = secondsOf([&] {
        for (int i = 0; i < kSingleAdds && ok; ++i) {
            const std::string p = addedPath(i);
            sqlite3_bind_text(ins, 1, p.data(), int(p.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(ins) == SQLITE_DONE;
            sqlite3_reset(ins);
        }
    });
    // Both calls accept a null pointer, so this also works when opening or preparing failed.
    sqlite3_finalize(ins);
    sqlite3_close(db);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (!ok)
        return false;
    std::printf("%-34s %9.0f /s %9.0f /s %8.2f  (rate; %d adds, each written at once)\n",
                "virtual folder, single adds", kSingleAdds / oursTime, kSingleAdds / rawTime, rawTime / oursTime,
                kSingleAdds);
    return true;
}
