// File operations benchmark: moving files within one file system with their catalogue
// records against mv of the same files, and setting the favourite flag of many files
// against one UPDATE of their rows through sqlite3. Prints the figures and the ratios;
// it is not a test.
#include "app/fileops/TevFileFlags.h"
#include "app/fileops/TevFileMove.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevDB4Store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kMovedFiles = 2000;
constexpr int kFlaggedFiles = 10000;

double seconds(const std::function<void()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void die(const std::string& what) {
    std::fprintf(stderr, "bench_fileops: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::string> makeFiles(const std::string& folder, int n, const char* prefix) {
    fs::create_directories(folder);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(folder + "/" + prefix + std::to_string(i) + ".jpg");
        // Each file is 4096 bytes of one letter, 'a' for i = 0 and again for i = 26, so it is a
        // JPEG in name only. The temporary stream closes at the end of the statement, which
        // completes the file before the next one begins.
        std::ofstream(out.back(), std::ios::binary) << std::string(4096, char('a' + i % 26));
    }
    return out;
}

// Adds one record for each path and commits once after the last. Just the path and the file name
// are set, and no file is opened here.
void catalogue(const std::vector<std::string>& paths) {
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK) die("no file manager");
    for (const auto& p : paths) {
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put());
        rec->SetFilePath(p);
        rec->SetFileName(fs::path(p).filename().string());
        std::uint64_t id = 0;
        if (files->InsertFileRecord(rec.get(), &id) != kTevDB4_OK) die("insert: " + TevDB4_LastErrorMessage());
    }
    if (files->Commit(kTevDB4CommitAll) != kTevDB4_OK) die("commit");
}

} // namespace

int main() {
    char pattern[] = "/tmp/bench-fileops-XXXXXX";
    if (!::mkdtemp(pattern)) die("no temporary folder");
    const std::string dir = pattern;
    if (!TevDatabase::initializeLibrary(dir + "/catalogue").ok()) die("no catalogue");

    // Moving 2,000 catalogued files into another folder of the same file system.
    const auto ours = makeFiles(dir + "/ours", kMovedFiles, "IMG_");
    catalogue(ours);
    std::vector<TevFileMoveItem> items;
    for (const auto& p : ours) items.push_back({p, {}});
    // Made outside the timing, as is the folder for mv further down.
    fs::create_directories(dir + "/ours-dest");
    TevFileReport report;
    const double moved = seconds([&] { report = TevFileMove::moveFiles(items, dir + "/ours-dest"); });
    if (report.anyFailed()) die("a move failed");
    // The same number, names and sizes as the first set, but without catalogue records, so mv is
    // timed on bare files.
    makeFiles(dir + "/mv", kMovedFiles, "IMG_");
    fs::create_directories(dir + "/mv-dest");
    // xargs puts the names at the end of the command, hence -t to name the destination first. The
    // measured time includes starting the shell, find and xargs.
    const std::string mv = "cd '" + dir + "/mv' && find . -name '*.jpg' -print0 | xargs -0 mv -t '" + dir + "/mv-dest'";
    const double mvTime = seconds([&] {
        if (std::system(mv.c_str()) != 0) die("mv failed");
    });
    std::printf("move %d files with their records: %.3f s; mv: %.3f s; ratio %.2f (target 3)\n", kMovedFiles, moved,
                mvTime, moved / mvTime);

    // The favourite flag of 10,000 catalogued files.
    std::vector<std::string> flagged;
    // These are paths only: no files are made for them, just the records that the next call adds.
    for (int i = 0; i < kFlaggedFiles; ++i) flagged.push_back(dir + "/flags/F_" + std::to_string(i) + ".jpg");
    catalogue(flagged);
    const double flags = seconds([&] {
        if (!TevFileFlags::setFavorite(flagged, true)) die("favourite flags refused");
    });
    // Asked for while the library is still open. The library is then released before sqlite3 opens
    // the same database, so the UPDATE does not run beside it.
    const std::string db = TevDB4Store::shared()->databasePath();
    TevDatabase::releaseLibrary();
    sqlite3* raw = nullptr;
    if (sqlite3_open(db.c_str(), &raw) != SQLITE_OK) die("sqlite3 cannot open the catalogue");
    const double update = seconds([&] {
        // The flags were just set to true, so clearing them gives the UPDATE rows to change. The
        // pattern leaves out the moved files, whose paths have no /flags/ folder. With no BEGIN,
        // SQLite commits the statement itself, and that commit is in the time.
        if (sqlite3_exec(raw, "UPDATE files SET favorite = 0 WHERE path LIKE '%/flags/F_%'", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            die(sqlite3_errmsg(raw));
    });
    sqlite3_close(raw);
    std::printf("favourite flag of %d files (records and favourite folder): %.3f s; one UPDATE: %.3f s; ratio %.2f (target 3)\n",
                kFlaggedFiles, flags, update, flags / update);
    fs::remove_all(dir);
    return 0;
}
