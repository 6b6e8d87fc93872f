// The my-setting figure of RAW development: one setting applied to 1,000 selected
// files, the time until the controls show it and until the last file's record is
// written through the parameter store (a commit per file), against the same records
// written in one catalogue transaction.
#include "plugins/rawdevelop/KVRawDevParamStore.h"
#include "platform/RunLoop.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

} // namespace

int main(int argc, char** argv)
{
    // The controls are views: an application without a screen will do.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pf::RunLoop::ensureApplication();
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const fs::path dir = fs::temp_directory_path() / ("bench-mysetting-" + std::to_string(::getpid()));
    fs::create_directories(dir / "files");
    if (!TevDatabase::initializeLibrary((dir / "catalogue").string()).ok()) {
        std::fprintf(stderr, "no catalogue\n");
        return 1;
    }
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const fs::path p = dir / "files" / ("f" + std::to_string(i) + ".dng");
        std::ofstream(p) << "x";
        paths.push_back(p.string());
        TevKV3ImportOperation::
            insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
                p.string(), 0, nullptr, true, nullptr, nullptr, nullptr, nullptr, 0, i + 1 == count);
    }
    // A setting as my-setting files carry it.
    const pf::Value setting(pf::Dictionary{
        {"zrExposureBias", pf::Value(pf::Dictionary{{"zrSettingValue", pf::Value(0.7)}})},
        {"zrContrast", pf::Value(pf::Dictionary{{"zrSettingValue", pf::Value(std::int64_t(2))}})},
        {"zrWhiteBalance", pf::Value(pf::Dictionary{{"zrSettingValue", pf::Value(std::int64_t(1))}})}});

    auto start = Clock::now();
    KVRawDevControl control;
    control.init();
    control.setValueOfControlsWithParameters(setting);
    const pf::Value shown = control.collectParametersFromControls();
    const double toControls = seconds(start);
    KVRawDevParamStore store;
    store.setParameter_forPathArray(shown, paths);
    const double toLastRecord = seconds(start);

    // The same records in one transaction.
    ITevDB4FileDBMgr* mgr = nullptr;
    double oneTransaction = -1;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &mgr) == kTevDB4_OK && mgr) {
        const pf::Value record = KVRawDevControl::recordWithParameters_mergedInto(shown, pf::Value());
        start = Clock::now();
        for (const auto& p : paths)
            TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(record, p, false, mgr);
        mgr->Commit(kTevDB4CommitAll);
        oneTransaction = seconds(start);
        mgr->Release();
    }
    const bool stored = store.parameterForPath(paths.back())["zrExposureBias"]["zrSettingValue"].realValue() == 0.7;
    std::printf("my setting applied to %d selected files: %.1f ms to the controls, %.0f ms to the last record "
                "written (%s), the same records in one transaction %.0f ms\n",
                count, toControls * 1000, toLastRecord * 1000, stored ? "read back" : "NOT read back",
                oneTransaction * 1000);
    TevDatabase::releaseLibrary();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return stored ? 0 : 1;
}
