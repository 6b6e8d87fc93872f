// Small makers of the file operations' tests: real pictures and catalogue records.
#pragma once

#include "platform/RunLoop.h"
#include "platform/testing/TestHelpers.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRUtilsImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fileopstest {

// A JPEG without Exif of w x h whose quadrants differ, so a turn shows in its pixels;
// shade makes pictures of one size differ from each other.
inline bool writePicture(const std::string& path, int w = 32, int h = 24, int shade = 0) {
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = bmp->row(y) + x * 3;
            px[0] = x < w / 2 ? 230 : 20;
            px[1] = y < h / 2 ? 200 : 40;
            px[2] = std::uint8_t((x * 7 + y * 3 + shade * 11) & 0xFF);
        }
    FileSave saver;
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.9f, false) == 0;
}

// The path's record in the open catalogue; answers its file ID.
inline std::uint64_t catalogueFile(const std::string& path) {
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()), kTevDB4_OK);
    if (!mgr || !rec) return 0;
    rec->SetFilePath(path);
    std::uint64_t id = 0;
    EXPECT_EQ(mgr->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
    EXPECT_EQ(mgr->Commit(kTevDB4CommitAll), kTevDB4_OK);
    return id;
}

// A camera JPEG (format 9) with an orientation tag, a make and model and an IPTC keyword.
inline bool writeCameraJPEG(const std::string& path, int w, int h, int orientation) {
    if (!writePicture(path, w, h)) return false;
    return pf::testing::commandOutput("exiftool -q -overwrite_original -Make=TestCam -Model=T1 -IPTC:Keywords=kept -Orientation#=" +
                                      std::to_string(orientation) + " '" + path + "' && echo ok") == "ok";
}

// The Exif orientation tag as exiftool reads it (0 without one).
inline int tagOf(const std::string& path) {
    const std::string v = pf::testing::commandOutput("exiftool -s3 -n -Orientation '" + path + "'");
    return v.empty() ? 0 : std::stoi(v);
}

// "WxH:" and the decoded pixels.
inline std::string pixelsOf(const std::string& path) {
    auto bmp = ZRUtilsReadImageWithoutCache(path, 0);
    if (!bmp) return {};
    std::string out = std::to_string(bmp->width()) + "x" + std::to_string(bmp->height()) + ":";
    for (int y = 0; y < bmp->height(); ++y) out.append(reinterpret_cast<const char*>(bmp->row(y)), std::size_t(bmp->width()) * 3);
    return out;
}

// A temporary folder with a pictures folder, its own data folder (the Trash) and an open catalogue.
class CatalogueFixture : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RunLoop::ensureApplication();
        char pattern[] = "/tmp/tevfileops-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        folder_ = dir_ + "/pictures";
        std::filesystem::create_directories(folder_);
        const char* old = std::getenv("XDG_DATA_HOME");
        oldData_ = old ? old : "";
        ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        ASSERT_TRUE(TevDatabase::initializeLibrary(dir_ + "/catalogue").ok());
    }
    void TearDown() override {
        TevDatabase::releaseLibrary();
        if (oldData_.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    std::string picture(const std::string& name, int shade = 0) {
        EXPECT_TRUE(writePicture(path(name), 32, 24, shade));
        return path(name);
    }
    std::uint64_t catalogue(const std::string& p) { return catalogueFile(p); }

    std::string dir_, folder_, oldData_;
};

} // namespace fileopstest
