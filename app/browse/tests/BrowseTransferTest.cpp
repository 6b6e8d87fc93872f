// The browse window's commands that hand files on, on real files in a private
// folder with a catalogue: save as, export, the time-lapse movie, the external
// editor, paste and drop, desktop picture and reveal, linked sound, IPTC and print.
#include "app/browse/tests/BrowseTestSupport.h"

#include "libraries/iptcdialog/ZRIPTCDialog.h"
#include "platform/Task.h"
#include "platform/Workspace.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/export/TevExportTimeLapseMovieCommand.h"
#include "sdk/export/TevSaveFileAsCommand.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
using pf::testing::ModalScript;
namespace fs = std::filesystem;

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string runTool(const std::string& tool, const std::vector<std::string>& args) {
    auto r = pf::Task::run(tool, args);
    if (!r || r->status != 0) return "(failed)";
    std::string out = r->standardOutput;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string picture(const std::string& path) {
    return runTool("/usr/bin/identify", {"-regard-warnings", "-format", "%wx%h %m", path});
}

std::string exifTag(const std::string& path, const std::string& name) {
    return runTool("/usr/bin/exiftool", {"-s3", "-" + name, path});
}

bool writeJPEG(const std::string& path, int w = 64, int h = 48) {
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) bmp->row(y)[x] = std::uint8_t((x + y) & 0xFF);
    FileSave saver;
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.9f, false) == 0;
}

bool fixtures_movie(const std::string& path) {
    auto r = pf::Task::run("/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-t", "1",
                                                "-pix_fmt", "yuv420p", "-y", path});
    return r && r->status == 0;
}

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class BrowseTransfer : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        // A home of the test's own: Pictures, the data folder and no desktop bus.
        home_ = tempDir() + "/home";
        fs::create_directories(home_ + "/.config");
        fs::create_directories(home_ + "/.local/share");
        for (auto [k, v] : {std::pair<const char*, std::string>{"HOME", home_},
                            {"XDG_CONFIG_HOME", home_ + "/.config"},
                            {"XDG_DATA_HOME", home_ + "/.local/share"},
                            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tempDir() + "/no-bus"}})
            ::setenv(k, v.c_str(), 1);
        auto st = TevDatabase::initializeLibrary(tempDir() + "/catalogue");
        ASSERT_TRUE(st.ok()) << st.errorMessage();
        folder_ = tempDir() + "/pictures";
        fs::create_directories(folder_);
        // A program that records each call's arguments, one a line.
        recorder_ = tempDir() + "/record.sh";
        calls_ = tempDir() + "/calls.txt";
        std::ofstream(recorder_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << calls_ << "'\n";
        ::chmod(recorder_.c_str(), 0755);
        pf::Workspace::sharedWorkspace().setOpenerCommand({recorder_});
        pf::Workspace::sharedWorkspace().setDesktopImageCommands({{recorder_, "desktop", "%u"}});
    }
    void TearDown() override {
        window_.reset();
        TevExportTimeLapseMovieCommand::releaseSharedCommand();
        TevDatabase::releaseLibrary();
        pf::Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"});
        BrowseFixture::TearDown();
    }
    void files(const std::vector<std::string>& names) {
        for (const auto& n : names) ASSERT_TRUE(writeJPEG(folder_ + "/" + n)) << n;
    }
    ZRBrowsWindowController& show(std::size_t count) {
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto first = window_->firstThumbnailView();
        EXPECT_TRUE(first);
        EXPECT_TRUE(spinUntil([&] { return !first->isLoading() && first->numberOfThumbnailsIgnoreFilter(true) == count; }));
        EXPECT_TRUE(spinUntil([&] { return !first->isThumbThreadRunning(); }));
        return *window_;
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    TevKV3ThumbnailRef thumb(const std::string& name) { return view().thumbnailWithPath_ignoreFilter(folder_ + "/" + name, true); }
    void select(const std::vector<std::string>& names) {
        view().unselectAll();
        for (const auto& n : names) view().selectThumbnail_expandSelection_postNotification(thumb(n), true, false);
    }
    void send(ZRBrowseCommandTag tag) { window_->doPluginToolButton_tag(nullptr, tag); }
    bool validate(ZRBrowseCommandTag tag, const std::string& action = "doPluginToolButton:") {
        pf::MenuItem item("x", action);
        item.setTag(tag);
        return window_->validateMenuItem(item).value_or(false);
    }
    // Waits for the recorder to have written n lines.
    std::vector<std::string> recorded(std::size_t n) {
        EXPECT_TRUE(spinUntil([&] { return linesOf(calls_).size() >= n; }));
        return linesOf(calls_);
    }
    static std::string alertId(const std::string& textID) { return "alert:" + browsetestText(textID); }
    static std::string browsetestText(const std::string& id) {
        auto* loc = ZRLocalize::getLocalizeObject();
        return loc ? loc->getLocalizedString(id) : id;
    }

    std::string home_, folder_, recorder_, calls_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(BrowseTransfer, CommandsAreEnabledByTheSelection) {
    files({"a.jpg", "b.jpg"});
    auto& c = show(2);
    struct Row {
        ZRBrowseCommandTag tag;
        const char* action;
        bool none, one, two;
    };
    const Row rows[] = {
        {2216, "doPluginToolButton:", false, true, true}, {0, "saveFileAs:", false, true, true},
        {2213, "doPluginToolButton:", false, true, true}, {0, "exportFileAs:", false, true, true},
        {2269, "doPluginToolButton:", false, true, true}, {0, "exportTimeLapseMovie:", false, true, true},
        {346, "doPluginToolButton:", false, true, false}, {2211, "doPluginToolButton:", false, true, false},
        {2212, "doPluginToolButton:", false, false, false}, {810, "doPluginToolButton:", false, true, false},
        {40, "doPluginToolButton:", false, false, false},  {42, "doPluginToolButton:", false, false, false},
        {822, "doPluginToolButton:", false, false, false}, {41, "doPluginToolButton:", false, false, false},
        {2210, "doPluginToolButton:", true, true, true},
    };
    auto check = [&](int which) {
        for (const auto& r : rows) {
            const bool want = which == 0 ? r.none : which == 1 ? r.one : r.two;
            EXPECT_EQ(validate(r.tag, r.action), want) << r.tag << " " << r.action << " with " << which << " selected";
        }
    };
    check(0);
    select({"a.jpg"});
    check(1);
    select({"a.jpg", "b.jpg"});
    check(2);

    // The external editor: one still image and a registered editor; a missing use-key counts as on.
    select({"a.jpg"});
    EXPECT_FALSE(validate(131));
    defaults().setObject_forKey(pf::Value(recorder_), "zrUDOptionExEditImgKey");
    EXPECT_TRUE(validate(131));
    defaults().setBool_forKey(false, "zrUDOptionUseExEditImgKey");
    EXPECT_FALSE(validate(131));
    defaults().setBool_forKey(true, "zrUDOptionUseExEditImgKey");
    select({"a.jpg", "b.jpg"});
    EXPECT_FALSE(validate(131));

    // A linked sound enables play and delete.
    select({"a.jpg"});
    thumb("a.jpg")->setLinkSoundPath(folder_ + "/a.WAV");
    EXPECT_TRUE(validate(40));
    EXPECT_TRUE(validate(42));
    // An edited copy enables showing the shown file.
    thumb("a.jpg")->setCacheFullPath(folder_ + "/b.jpg");
    EXPECT_TRUE(validate(2212));
    (void)c;
}

namespace {

// The button of that title in a window's views.
pf::Button* buttonTitled(pf::View& v, const std::string& title) {
    if (auto* b = dynamic_cast<pf::Button*>(&v); b && b->title() == title) return b;
    for (const auto& s : v.subviews())
        if (auto* b = buttonTitled(*s, title)) return b;
    return nullptr;
}

} // namespace

TEST_F(BrowseTransfer, SaveAsAndExportCopyTheSelectionLeavingTheOriginals) {
    files({"a.jpg", "b.jpg", "c.jpg"});
    show(3);
    const std::string before = bytesOf(folder_ + "/a.jpg");
    select({"a.jpg", "b.jpg"});
    fs::create_directories(tempDir() + "/out");
    std::ofstream(tempDir() + "/out/a.jpg") << "kept";
    {
        ModalScript script;
        script.answer("savePanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            ASSERT_NE(pf::SavePanel::forWindow(w), nullptr);
            EXPECT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({tempDir() + "/out/copies"}));
        });
        send(2216);
        EXPECT_TRUE(script.problems().empty());
    }
    // Several copies keep their names; the taken one takes the next free name.
    EXPECT_EQ(namesIn(tempDir() + "/out"), (std::set<std::string>{"a.jpg", "a-2.jpg", "b.jpg"}));
    EXPECT_EQ(bytesOf(tempDir() + "/out/a.jpg"), "kept");
    EXPECT_EQ(picture(tempDir() + "/out/a-2.jpg"), "64x48 JPEG");
    EXPECT_EQ(bytesOf(folder_ + "/a.jpg"), before);

    // Export as: the window works in the folder of the first file and queues a job.
    select({"c.jpg"});
    std::shared_ptr<TevExportJob> job;
    {
        ModalScript script;
        script.answer("TevExportWindow", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_NE(window, nullptr);
            auto* start = buttonTitled(*window->contentView(), browsetestText("IDS_KL3_EXPORT_START"));
            ASSERT_NE(start, nullptr);
            start->performClick();
        });
        const auto jobsBefore = TevOperationQueue::sharedQueue()->exportJobManager()->jobs().size();
        window_->performAction("exportFileAs:", nullptr);
        EXPECT_TRUE(script.problems().empty());
        const auto jobs = TevOperationQueue::sharedQueue()->exportJobManager()->jobs();
        ASSERT_EQ(jobs.size(), jobsBefore + 1);
        job = jobs.back();
    }
    job->operation()->waitUntilFinished();
    // Beside the original, under a free name.
    EXPECT_EQ(picture(folder_ + "/c-2.jpg"), "64x48 JPEG");

    // Nothing selected: export does nothing.
    view().unselectAll();
    {
        ModalScript script;
        window_->performAction("exportFileAs:", nullptr);
        EXPECT_TRUE(script.answeredWindows().empty());
    }
}

TEST_F(BrowseTransfer, TimeLapseMovieFromTheStillsWithItsWarningsAndPreview) {
    files({"p1.jpg", "p2.jpg", "p3.jpg"});
    ASSERT_TRUE(fixtures_movie(folder_ + "/clip.mp4"));
    show(4);
    auto cmd = TevExportTimeLapseMovieCommand::sharedCommand();

    // One still: the warning and nothing exported; the shared command goes.
    select({"p1.jpg"});
    {
        ModalScript script;
        script.answer(alertId("IDGM_KL3_TIMELAPSE_WARNING_SELECT_FILES"), pf::AlertFirstButtonReturn);
        send(2269);
        EXPECT_TRUE(script.problems().empty()) << script.problems().front();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_NE(TevExportTimeLapseMovieCommand::sharedCommand(), cmd) << "released";

    // Stills and a movie: the warning, then the export of the three stills into their folder.
    select({"p1.jpg", "p2.jpg", "clip.mp4", "p3.jpg"});
    {
        ModalScript script;
        script.answer(alertId("IDGM_KL3_TIMELAPSE_WARNING_MOVIE_FILE"), pf::AlertFirstButtonReturn);
        script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow&) {
            auto shared = TevExportTimeLapseMovieCommand::sharedCommand();
            EXPECT_EQ(shared->sourceThumbnails().size(), 3u);
            EXPECT_EQ(shared->workingDirectory(), folder_);
            shared->exportButton()->performClick();
        });
        send(2269);
        EXPECT_TRUE(script.problems().empty());
    }
    const std::string movie = folder_ + "/Timelapse.mp4";
    EXPECT_EQ(runTool("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_name,nb_read_frames", "-of", "csv=p=0", movie}),
              "h264,3");
    // The folder shown was refreshed: the movie is among its thumbnails.
    EXPECT_TRUE(spinUntil([&] { return thumb("Timelapse.mp4") != nullptr; }));

    // Preview, then back: the export window comes again with the same pictures
    // even though the selection changed meanwhile.
    select({"p1.jpg", "p2.jpg"});
    {
        ModalScript script;
        script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow&) {
            TevExportTimeLapseMovieCommand::sharedCommand()->previewButton()->performClick();
        });
        script.answer(TevExportTimeLapseMovieCommand::kPreviewWindowIdentifier, 1);
        send(2269);
        EXPECT_TRUE(script.problems().empty());
        EXPECT_TRUE(window_->timeLapseReopenPending());
        select({"p3.jpg"});
        script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow&) {
            EXPECT_EQ(TevExportTimeLapseMovieCommand::sharedCommand()->sourceThumbnails().size(), 2u);
            TevExportTimeLapseMovieCommand::sharedCommand()->cancelButton()->performClick();
        });
        EXPECT_TRUE(spinUntil([&] { return script.isFullyConsumed() && !window_->timeLapseReopenPending(); }));
        EXPECT_TRUE(script.problems().empty());
    }
}
