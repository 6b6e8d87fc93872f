// The fixture of the library pages' tests: a catalogue on disk with picture files,
// the browse window as the program makes it (the pages registered with its host),
// and helpers that read what it shows.
#pragma once

#include "app/browse/tests/BrowseTestSupport.h"
#include "sdk/catalogue/tests/TevDB4TestRef.h"

#include "app/browse/ZRBrowsBrowseViewHost.h"
#include "app/navigation/TevLibraryBrowseView.h"
#include "app/navigation/TevSourceList.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace librarytest {

// A catalogue date of a UTC moment.
inline std::uint64_t utcValue(int year, int month, int day, int hour = 12, int minute = 0) {
    TevKV3DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = hour, c.minute = minute;
    auto d = TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::gmt());
    return d ? TevKV3Date::ullValueWithDate(*d) : 0;
}

// What a test file's catalogue record holds.
struct File {
    bool uploadFlag = false;
    std::uint64_t shot = 1, album = 0, importID = 0, group = 0;
};

class LibraryPages : public browsetest::CatalogueFolderFixture {
protected:
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        if (HasFatalFailure()) return;
        for (auto& f : ZRDBVirtualFolder::allVirtualFolders()) f->removeAllPaths();
        defaults().setBool_forKey(true, TevSourceList::kGuideDisplayedKey);
        defaults().setBool_forKey(true, TevAccessLogDB::kAgreementDefaultsKey);
        TevAccessLogDB::setAccessLogIsReady(true);
    }
    void TearDown() override {
        TevLibraryBrowseView::unregisterMakers();
        if (window_) window_->close();
        window_.reset();
        for (auto& f : ZRDBVirtualFolder::allVirtualFolders()) f->removeAllPaths();
        TevAccessLogDB::setAccessLogIsReady(false);
        CatalogueFolderFixture::TearDown();
    }
    // A picture file in the folder and its catalogue record.
    std::uint64_t addFile(const std::string& n, const File& f = {}) {
        static auto bmp = ZRBitmap::create(32, 24, 3, 8);
        FileSave saver;
        EXPECT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, path(n), 0.9f, false), 0);
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(path(n));
        rec->SetFileName(n);
        rec->SetShootingDateTime(f.shot);
        rec->SetUploadFlag(f.uploadFlag);
        rec->SetAlbumID(f.album);
        rec->SetImportID(f.importID);
        rec->SetGroupID(f.group);
        std::uint64_t id = 0;
        EXPECT_EQ(files->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
        EXPECT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
        ids_[n] = id;
        return id;
    }
    std::uint64_t albumOfFile(const std::string& n) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        std::uint64_t album = 0;
        if (files->GetFileRecordByID(ids_[n], rec.put()) == kTevDB4_OK && rec) rec->GetAlbumID(&album);
        return album;
    }
    // The window as the program makes it: the library rows' pages registered.
    ZRBrowsWindowController& open(std::size_t folderFiles) {
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        // A window of an earlier case took its pages with it, as the program's does.
        if (window_) TevLibraryBrowseView::unregisterMakers();
        window_ = makeWindow();
        TevLibraryBrowseView::registerMakers(window_->browseViewHost());
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        EXPECT_TRUE(browsetest::spinUntil([&] { return loaded(folderFiles); }));
        return *window_;
    }
    const std::shared_ptr<TevBrowseViewHost>& host() { return window_->browseViewHost(); }
    TevSourceList& list() { return *window_->sourceListController(); }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    bool loaded(std::size_t n) { return !view().isLoading() && view().numberOfThumbnails() == n; }
    std::vector<std::string> shownNames(TevKV3ThumbnailView* v = nullptr) {
        std::vector<std::string> out;
        for (const auto& t : (v ? *v : view()).thumbnailsIgnoreFilter(false)) out.push_back(std::filesystem::path(t->fullPath()).filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The top data source is in the view and lists these files.
    bool shown(const std::vector<std::string>& names) {
        return !window_->thumbsDataSourceArray().empty() && view().dataSource() == window_->thumbsDataSourceArray().back() &&
               view().dataSource()->isPrepared() && !view().isLoading() && shownNames() == names;
    }
    std::string currentClass() {
        auto v = window_->currentBrowseExtension();
        return v ? v->className() : std::string();
    }
    std::vector<std::string> selectedNames() {
        std::vector<std::string> out;
        for (const auto& t : view().selectedThumbnailsSetIgnoreFilter(true)) out.push_back(std::filesystem::path(t->fullPath()).filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The history entries the usage log holds (from its debug export).
    std::string usageHistory() {
        TevAccessLogDB log;
        if (!log.exportLogToDebugFile()) return {};
        std::ifstream in(TevAccessLogDB::debugFilePath());
        std::stringstream s;
        s << in.rdbuf();
        const std::string all = s.str();
        auto at = all.find("<key>history</key>");
        return at == std::string::npos ? std::string() : all.substr(at, all.find("</array>", at) - at);
    }

    std::shared_ptr<ZRBrowsWindowController> window_;
    std::map<std::string, std::uint64_t> ids_;
};

} // namespace librarytest
