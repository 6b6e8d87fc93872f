// The browse window's commands that hand files on, on real files in a private
// folder with a catalogue: save as, export, the time-lapse movie, the external
// editor, paste and drop, desktop picture and reveal, linked sound, IPTC and print.
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/fileops/TevFileDesktopPicture.h"
#include "libraries/iptcdialog/ZRIPTCDialog.h"
#include "platform/Task.h"
#include "platform/Workspace.h"
#include "platform/testing/ContrastRatio.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/export/TevExportTimeLapseMovieCommand.h"
#include "sdk/export/TevSaveFileAsCommand.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/shellparts/TevExportJobProgressWindowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
using pf::testing::ModalScript;
namespace fs = std::filesystem;

namespace {

// Reads the whole file unchanged, line endings included. A file that cannot be opened gives an
// empty string instead of an error, so a comparison of two results means something only when one
// side is known to have content.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a tool to its end and gives its standard output without trailing line breaks. A tool that
// cannot start or ends with a non-zero status gives "(failed)", which matches none of the expected
// values. An empty string therefore means success with nothing printed, which is what the quiet
// exiftool and convert calls are checked for.
std::string runTool(const std::string& tool, const std::vector<std::string>& args) {
    auto r = pf::Task::run(tool, args);
    if (!r || r->status != 0) return "(failed)";
    std::string out = r->standardOutput;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Describes a picture as ImageMagick reads it, for example "64x48 JPEG". With -regard-warnings a
// file that decodes only with warnings is meant to count as a failure, so the check covers more
// than the header's size.
std::string picture(const std::string& path) {
    return runTool("/usr/bin/identify", {"-regard-warnings", "-format", "%wx%h %m", path});
}

// The -s3 option prints the bare value without the tag's name. Several values of a list tag come
// out joined with a comma and a space, and an absent tag gives an empty string.
std::string exifTag(const std::string& path, const std::string& name) {
    return runTool("/usr/bin/exiftool", {"-s3", "-" + name, path});
}

// Writes a colour gradient of three 8-bit samples a pixel. The content depends on the size alone,
// so two files of one size hold the same picture; tests that must tell files apart use their names
// or other content.
bool writeJPEG(const std::string& path, int w = 64, int h = 48) {
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp) return false;
    // A row is addressed by sample, hence w * 3 steps. At the default size the largest sum is 191
    // + 47 = 238; only wider or taller pictures pass 255 and wrap round through the mask.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) bmp->row(y)[x] = std::uint8_t((x + y) & 0xFF);
    FileSave saver;
    // The saver answers 0 for success, so the comparison turns its status into the bool the
    // callers assert on.
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.9f, false) == 0;
}

// Makes one second of test pattern at five frames a second, in the same 64x48 size as the stills.
// The -y option keeps ffmpeg from stopping to ask when the file already exists.
bool fixtures_movie(const std::string& path) {
    auto r = pf::Task::run("/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-t", "1",
                                                "-pix_fmt", "yuv420p", "-y", path});
    return r && r->status == 0;
}

// The error code overload makes a folder that does not exist read as empty, so "nothing was
// written" can be checked even where the folder was never created. The set also frees the
// comparisons from the order in which the disk lists its entries.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

// A missing file gives no lines. That lets a wait start before the recorder has run for the first
// time and created its file.
std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Fixture for the tests below. A test writes its files into folder_, calls show() to list them in
// a real window, picks some with select() and runs a command with send(). What leaves the program
// through the opener, the desktop command or a registered editor ends up as lines in calls_.
class BrowseTransfer : public BrowseFixture {
protected:
    // The order matters: the environment is set before the catalogue is opened and before a test
    // makes its window, so paths derived from the home folder fall inside the temporary one. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        BrowseFixture::SetUp();
        // A home of the test's own: Pictures, the data folder and no desktop bus.
        home_ = tempDir() + "/home";
        fs::create_directories(home_ + "/.config");
        fs::create_directories(home_ + "/.local/share");
        // The bus address names a socket that is not created here. The reveal test depends on
        // this: with no file manager to ask, the program falls back to opening the folder, which
        // the recorder can see.
        for (auto [k, v] : {std::pair<const char*, std::string>{"HOME", home_},
                            {"XDG_CONFIG_HOME", home_ + "/.config"},
                            {"XDG_DATA_HOME", home_ + "/.local/share"},
                            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tempDir() + "/no-bus"}})
            ::setenv(k, v.c_str(), 1);
        // The catalogue must be open before marks or file records are used, and several tests
        // write to it before they make a window. It lives in the temporary folder, so each test
        // begins with its own.
        auto st = TevDatabase::initializeLibrary(tempDir() + "/catalogue");
        ASSERT_TRUE(st.ok()) << st.errorMessage();
        folder_ = tempDir() + "/pictures";
        fs::create_directories(folder_);
        // A program that records each call's arguments, one a line.
        recorder_ = tempDir() + "/record.sh";
        calls_ = tempDir() + "/calls.txt";
        // The script appends, so lines of successive calls add up until a test removes the file. A
        // call with two arguments makes two lines: the counts given to recorded() are arguments,
        // not calls. Printing through %s keeps percent signs and backslashes in an argument as
        // they are.
        std::ofstream(recorder_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << calls_ << "'\n";
        ::chmod(recorder_.c_str(), 0755);
        pf::Workspace::sharedWorkspace().setOpenerCommand({recorder_});
        // The desktop command gets the word "desktop" and then the picture's address in place of
        // %u, so setting a picture once records two lines.
        pf::Workspace::sharedWorkspace().setDesktopImageCommands({{recorder_, "desktop", "%u"}});
    }
    // Takes things down in the reverse order of their use: the window first, then the shared
    // command and the job window, and the catalogue after them, so none of these outlives the
    // catalogue it was made with.
    void TearDown() override {
        window_.reset();
        TevExportTimeLapseMovieCommand::releaseSharedCommand();
        // The job window an export opened goes with the test, as it goes at the program's quit.
        TevExportJobProgressWindowController::releaseSharedController();
        TevDatabase::releaseLibrary();
        // The workspace is shared by the whole process, and the recorder's script belongs to this
        // test's temporary folder, so the opener must not keep pointing at it.
        pf::Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"});
        BrowseFixture::TearDown();
    }
    // The assertion ends only this helper at the first file that cannot be written; the calling
    // test carries on, and the name in the message tells which file was at fault.
    void files(const std::vector<std::string>& names) {
        for (const auto& n : names) ASSERT_TRUE(writeJPEG(folder_ + "/" + n)) << n;
    }
    // Waits for the listing (of count thumbnails unless -1).
    ZRBrowsWindowController& show(long count) {
        // The folder goes into the settings before the window is made, because
        // startBrowseFunction() opens the folder remembered there. The files a test wants listed
        // must be on disk by then too.
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto first = window_->firstThumbnailView();
        // The wait below uses this view through a reference to the local variable, so a missing
        // view is reported here first.
        EXPECT_TRUE(first);
        EXPECT_TRUE(spinUntil([&] {
            return !first->isLoading() && (count < 0 || long(first->numberOfThumbnailsIgnoreFilter(true)) == count);
        }));
        // A finished listing does not mean finished thumbnails. Waiting for the thumbnail thread
        // as well keeps it from reading files that the tests go on to remove, move or edit.
        EXPECT_TRUE(spinUntil([&] { return !first->isThumbThreadRunning(); }));
        return *window_;
    }
    // Usable only after show(), since it goes straight through window_ to the first view.
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    // Looks the thumbnail up by its full path, whether or not a filter hides it. The result is
    // null while the file is not listed, which the tests use to wait for a refresh.
    TevKV3ThumbnailRef thumb(const std::string& name) { return view().thumbnailWithPath_ignoreFilter(folder_ + "/" + name, true); }
    // Replaces the selection. The old one is cleared first, then each name is added to what is
    // already picked; without the expanding flag a second name would take the place of the first.
    // No selection notification is posted.
    void select(const std::vector<std::string>& names) {
        view().unselectAll();
        for (const auto& n : names) view().selectThumbnail_expandSelection_postNotification(thumb(n), true, false);
    }
    // Takes the route of a tool button, with no sender, so the command is chosen by its tag alone.
    void send(ZRBrowseCommandTag tag) { window_->doPluginToolButton_tag(nullptr, tag); }
    // Asks the window about a throwaway menu item, the way a menu does before it opens. The window
    // may give no answer for an item it does not know, and that counts as disabled here.
    bool validate(ZRBrowseCommandTag tag, const std::string& action = "doPluginToolButton:") {
        pf::MenuItem item("x", action);
        item.setTag(tag);
        return window_->validateMenuItem(item).value_or(false);
    }
    // Waits for the recorder to have written n lines.
    std::vector<std::string> recorded(std::size_t n) {
        // The recorder runs as a process of its own, so its lines arrive some time after the
        // command returns. The wait ends at n lines or more and the whole file is handed back, so
        // a caller comparing the full list also notices a line too many. Counting starts from the
        // top of the file, which is why tests remove calls_ between steps.
        EXPECT_TRUE(spinUntil([&] { return linesOf(calls_).size() >= n; }));
        return linesOf(calls_);
    }
    // The modal script knows an alert by "alert:" followed by its message. Building the name from
    // the localised text keeps the tests independent of the language in use.
    static std::string alertId(const std::string& textID) { return "alert:" + browsetestText(textID); }
    // Without a localiser the identifier itself stands in for the text.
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
    // The three flags are the expected state with no, one and two pictures selected.
    struct Row {
        ZRBrowseCommandTag tag;
        const char* action;
        bool none, one, two;
    };
    // Rows with tag 0 are decided by their action name, the others by their tag. 2212, 40 and 42
    // are off in all three columns because these pictures have neither an edited copy nor a linked
    // sound; further down the test supplies both and finds them on. 2210 needs no selection at
    // all.
    const Row rows[] = {
        {2216, "doPluginToolButton:", false, true, true}, {0, "saveFileAs:", false, true, true},
        {2213, "doPluginToolButton:", false, true, true}, {0, "exportFileAs:", false, true, true},
        {2269, "doPluginToolButton:", false, true, true}, {0, "exportTimeLapseMovie:", false, true, true},
        {346, "doPluginToolButton:", false, true, false}, {2211, "doPluginToolButton:", false, true, false},
        {2212, "doPluginToolButton:", false, false, false}, {810, "doPluginToolButton:", false, true, false},
        {40, "doPluginToolButton:", false, false, false},  {42, "doPluginToolButton:", false, false, false},
        {822, "doPluginToolButton:", false, false, false}, {41, "doPluginToolButton:", false, true, false},
        {2210, "doPluginToolButton:", true, true, true},
    };
    // Runs the whole table for one size of selection, so the selection must be made before the
    // call. The message names tag, action and count, since one line of code reports for all rows.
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
    // No editor is registered yet, so the still picture alone is not enough. The steps after this
    // change one condition at a time: an editor, the switch off, the switch on, then a second
    // picture.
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
    // No such sound file is written. Enabling goes by the path held in the thumbnail and does not
    // look at the disk.
    thumb("a.jpg")->setLinkSoundPath(folder_ + "/a.WAV");
    EXPECT_TRUE(validate(40));
    EXPECT_TRUE(validate(42));
    // Recording: not for a file that has gone.
    fs::remove(folder_ + "/b.jpg");
    select({"b.jpg"});
    EXPECT_FALSE(validate(41));
    select({"a.jpg"});
    // An edited copy enables showing the shown file.
    thumb("a.jpg")->setCacheFullPath(folder_ + "/b.jpg");
    // b.jpg was removed a few lines up, so this too depends on the recorded path alone; whether
    // the copy still exists is found out when the command runs.
    EXPECT_TRUE(validate(2212));
    (void)c;
}

namespace {

// The editable text fields of a window's views, in view order.
std::vector<pf::TextField*> editableFields(pf::View& v) {
    std::vector<pf::TextField*> out;
    // A view is tested before its subviews, and labels drop out because they are not editable. The
    // pointers belong to the window and are good only while it is open, so callers use them inside
    // the modal answer.
    if (auto* f = dynamic_cast<pf::TextField*>(&v); f && f->isEditable()) out.push_back(f);
    for (const auto& s : v.subviews())
        for (auto* f : editableFields(*s)) out.push_back(f);
    return out;
}

// The button of that title in a window's views.
pf::Button* buttonTitled(pf::View& v, const std::string& title) {
    // Searches depth first and stops at the first exact match; callers pass the localised title.
    // Null means that no such button exists, so the result has to be checked before the click.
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
    // Takes the name a.jpg in the target folder with text no JPEG would hold, so an overwrite
    // could not go unnoticed.
    std::ofstream(tempDir() + "/out/a.jpg") << "kept";
    {
        ModalScript script;
        script.answer("savePanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            ASSERT_NE(pf::SavePanel::forWindow(w), nullptr);
            // With two files selected only the folder of the chosen path is used. Choosing
            // out/copies therefore yields a-2.jpg and b.jpg inside out, and nothing called
            // "copies".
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
    std::shared_ptr<TevExportJobInfo> job;
    {
        ModalScript script;
        // The answer runs while the export window is up. Pressing its start button there queues
        // the job just as a user would, so the window has to be found and used before the dialog
        // ends.
        script.answer("TevExportWindow", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_NE(window, nullptr);
            auto* start = buttonTitled(*window->contentView(), browsetestText("IDS_KL3_EXPORT_START"));
            ASSERT_NE(start, nullptr);
            start->performClick();
        });
        // The queue is shared by the process and may still hold jobs of earlier tests, so the
        // growth by one is checked instead of a total.
        const auto jobsBefore = TevOperationQueue::sharedQueue()->exportJobManager()->jobs().size();
        window_->performAction("exportFileAs:", nullptr);
        EXPECT_TRUE(script.problems().empty());
        const auto jobs = TevOperationQueue::sharedQueue()->exportJobManager()->jobs();
        // This has to be an assertion that stops the test, because the next line takes the last
        // element and would have nothing to take from an empty list.
        ASSERT_EQ(jobs.size(), jobsBefore + 1);
        job = jobs.back();
    }
    // The export runs after the window has closed. Reading the result before the operation ends
    // could find no file or half of one.
    job->operation()->waitUntilFinished();
    // Beside the original, under a free name.
    EXPECT_EQ(picture(folder_ + "/c-2.jpg"), "64x48 JPEG");

    // Nothing selected: export does nothing.
    view().unselectAll();
    {
        ModalScript script;
        // The script holds no answer on purpose: an export window that appeared would be listed
        // among the answered ones and fail the check.
        window_->performAction("exportFileAs:", nullptr);
        EXPECT_TRUE(script.answeredWindows().empty());
    }
}

TEST_F(BrowseTransfer, TimeLapseMovieFromTheStillsWithItsWarningsAndPreview) {
    files({"p1.jpg", "p2.jpg", "p3.jpg"});
    ASSERT_TRUE(fixtures_movie(folder_ + "/clip.mp4"));
    show(4);
    // Kept so that the object can be compared with the one handed out after the first, refused
    // run.
    auto cmd = TevExportTimeLapseMovieCommand::sharedCommand();

    // One still: the warning and nothing exported; the shared command goes.
    select({"p1.jpg"});
    {
        ModalScript script;
        script.answer(alertId("IDGM_KL3_TIMELAPSE_WARNING_SELECT_FILES"), pf::AlertFirstButtonReturn);
        send(2269);
        // The message is put together only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(script.problems().empty()) << script.problems().front();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_NE(TevExportTimeLapseMovieCommand::sharedCommand(), cmd) << "released";

    // Stills and a movie: the warning, then the export of the three stills into their folder.
    select({"p1.jpg", "p2.jpg", "clip.mp4", "p3.jpg"});
    {
        ModalScript script;
        script.answer(alertId("IDGM_KL3_TIMELAPSE_WARNING_MOVIE_FILE"), pf::AlertFirstButtonReturn);
        // Answers are given in the order in which the windows are expected: first the warning
        // about the movie, then the export window.
        script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow&) {
            auto shared = TevExportTimeLapseMovieCommand::sharedCommand();
            // Four files were selected and clip.mp4 is left out, which leaves three sources in the
            // command.
            EXPECT_EQ(shared->sourceThumbnails().size(), 3u);
            EXPECT_EQ(shared->workingDirectory(), folder_);
            shared->exportButton()->performClick();
        });
        send(2269);
        EXPECT_TRUE(script.problems().empty());
    }
    const std::string movie = folder_ + "/Timelapse.mp4";
    // With -count_frames ffprobe decodes the stream and counts what it really holds. One frame for
    // each still gives "h264,3"; the csv option p=0 leaves the section name out of the output.
    EXPECT_EQ(runTool("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                            "stream=codec_name,nb_read_frames", "-of", "csv=p=0", movie}),
              "h264,3");
    // The folder shown was refreshed: the movie is among its thumbnails.
    EXPECT_TRUE(spinUntil([&] { return thumb("Timelapse.mp4") != nullptr; }));

    // Preview, then back: the export window comes again with the same pictures
    // even though the selection changed meanwhile.
    select({"p1.jpg", "p2.jpg"});
    {
        // This script has to outlive send(). The export window comes back later from the event
        // loop, and the answer for that visit is added to the same script further down.
        ModalScript script;
        script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow&) {
            TevExportTimeLapseMovieCommand::sharedCommand()->previewButton()->performClick();
        });
        script.answer(TevExportTimeLapseMovieCommand::kPreviewWindowIdentifier, 1);
        send(2269);
        EXPECT_TRUE(script.problems().empty());
        // When send() returns, the reopening is only noted. It happens once events are processed,
        // which leaves room to change the selection first.
        EXPECT_TRUE(window_->timeLapseReopenPending());
        // One still would bring up the warning instead of the window. Two sources in the reopened
        // window therefore prove that it kept the pictures of the first visit and did not read the
        // selection again.
        select({"p3.jpg"});
        // Added before the events run, because the window may open during the first pass and would
        // then find no answer waiting.
        script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow&) {
            EXPECT_EQ(TevExportTimeLapseMovieCommand::sharedCommand()->sourceThumbnails().size(), 2u);
            TevExportTimeLapseMovieCommand::sharedCommand()->cancelButton()->performClick();
        });
        // Both conditions are needed: the window must have been answered, and the note that it is
        // due must be cleared, or a later step could open it again.
        EXPECT_TRUE(spinUntil([&] { return script.isFullyConsumed() && !window_->timeLapseReopenPending(); }));
        EXPECT_TRUE(script.problems().empty());
    }
}

TEST_F(BrowseTransfer, ExternalEditorGetsTheFilesAsArgumentsAndAMissingOneIsReportedOnce) {
    files({"a.jpg", "b.jpg", "c.jpg"});
    auto& c = show(3);
    defaults().setBool_forKey(true, "zrUDOptionUseExEditImgKey");
    defaults().setObject_forKey(pf::Value(recorder_), "zrUDOptionExEditImgKey");
    // The thumbnails are fetched while the files exist. They stay in hand after a.jpg is removed,
    // so the window is given a picture whose file has vanished.
    auto a = thumb("a.jpg"), b = thumb("b.jpg"), cc = thumb("c.jpg");
    fs::remove(folder_ + "/a.jpg");
    {
        ModalScript script;
        script.answer(alertId("IDGM_KV2_ERR_ACTION_FILE"), pf::AlertFirstButtonReturn);
        // The missing file comes first in the list, so the test also shows that the two after it
        // are still handed over.
        c.exportThumbToExtenalApp_withUI({a, b, cc}, true);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty()) << "one alert only";
    }
    const auto calls = recorded(2);
    // The editor may be started once for each file, and separate processes can write their lines
    // in either order, hence the sets. The expected paths are canonical ones, since the editor
    // receives paths with symbolic links resolved.
    EXPECT_EQ(std::set<std::string>(calls.begin(), calls.end()),
              (std::set<std::string>{fs::canonical(folder_ + "/b.jpg").string(), fs::canonical(folder_ + "/c.jpg").string()}));

    // A name with shell characters reaches the editor as one argument, unchanged.
    const std::string odd = folder_ + "/it's $(x) & y.jpg";
    // A shell would split this name at its spaces, run the part in $( ) and cut at the ampersand.
    // One unchanged line in the recorder shows that no shell stood in between.
    ASSERT_TRUE(writeJPEG(odd));
    fs::remove(calls_);
    // The empty second path means that there is no edited copy, so the original is handed over.
    EXPECT_TRUE(c.exportThumbWithOriginalPath_editCachePath_withUI(odd, "", true));
    EXPECT_EQ(recorded(1), std::vector<std::string>{fs::canonical(odd).string()});

    // The editor is missing: the alert, and NO.
    defaults().setObject_forKey(pf::Value(tempDir() + "/no-such-editor"), "zrUDOptionExEditImgKey");
    {
        ModalScript script;
        script.answer(alertId("IDGM_ZR5_ERR_REGAPP_NOTFOUND"), pf::AlertFirstButtonReturn);
        EXPECT_FALSE(c.exportThumbWithOriginalPath_editCachePath_withUI(folder_ + "/b.jpg", "", true));
        EXPECT_TRUE(script.isFullyConsumed());
    }
    // The editor cannot be started: the alert names the file and says why.
    const std::string notAProgram = tempDir() + "/not-a-program";
    // The file exists but is plain text without execute permission. It gets past the check for a
    // missing editor and fails only at the start, which leads to a different alert.
    std::ofstream(notAProgram) << "text";
    defaults().setObject_forKey(pf::Value(notAProgram), "zrUDOptionExEditImgKey");
    {
        ModalScript script;
        // No window name is given, because the message ends with a reason from the system that the
        // test cannot predict. The text is examined afterwards instead.
        script.answer(pf::AlertFirstButtonReturn);
        auto opened = c.exportThumbWithOriginalPath_editCachePath_withUI(folder_ + "/b.jpg", "", true);
        EXPECT_FALSE(opened.ok());
        EXPECT_TRUE(script.isFullyConsumed());
        ASSERT_EQ(script.answeredWindows().size(), 1u);
        const std::string shown = script.answeredWindows()[0];
        EXPECT_NE(shown.find("\"b.jpg\" could not be opened in the editor."), std::string::npos) << shown;
        EXPECT_EQ(shown, "alert:" + opened.errorMessage());
        // The reason differs between systems, so only its presence is checked: the message must be
        // longer than the fixed sentence with its line break.
        EXPECT_GT(opened.errorMessage().size(), std::string("\"b.jpg\" could not be opened in the editor.\n").size()) << "with the reason";
    }
    // Without the setting nothing is handed over and the answer is YES.
    defaults().setBool_forKey(false, "zrUDOptionUseExEditImgKey");
    // The recorder's file must be gone first, since its absence at the end is the evidence that
    // nothing was started.
    fs::remove(calls_);
    // A working editor is registered again, so the switch alone is what holds the file back; with
    // the broken one the check would prove nothing.
    defaults().setObject_forKey(pf::Value(recorder_), "zrUDOptionExEditImgKey");
    EXPECT_TRUE(c.exportThumbWithOriginalPath_editCachePath_withUI(folder_ + "/b.jpg", "", true));
    EXPECT_FALSE(fs::exists(calls_));
    // A registered editor without the use setting at all: the menu offers it, so it opens.
    defaults().removeObjectForKey("zrUDOptionUseExEditImgKey");
    select({"b.jpg"});
    EXPECT_TRUE(c.canOpenWithExternalApp());
    send(131);
    EXPECT_EQ(recorded(1), std::vector<std::string>{fs::canonical(folder_ + "/b.jpg").string()});
}

TEST_F(BrowseTransfer, ExternalEditorGetsATrimmedCopyOrTheEditedOne) {
    ASSERT_TRUE(writeJPEG(folder_ + "/wide.jpg", 64, 48));
    // A 16:9 multi-aspect rectangle recorded in the file.
    const std::string config = tempDir() + "/lumio-xmp.config";
    // exiftool writes only tags it knows, so this configuration declares the program's own XMP
    // namespace and the one tag in it. Configuration files are Perl and have to end in a true
    // value, hence the closing 1;.
    std::ofstream(config) << "%Image::ExifTool::UserDefined = ('Image::ExifTool::XMP::Main' => { tevLumio => {"
                             " SubDirectory => { TagTable => 'Image::ExifTool::UserDefined::tevLumio' } } });\n"
                             "%Image::ExifTool::UserDefined::tevLumio = ( GROUPS => { 0 => 'XMP', 1 => 'XMP-tevLumio', 2 => 'Image' },"
                             " NAMESPACE => { 'tevLumio' => '"
                          << kZRLumioXmpNamespace << "' }, WRITABLE => 'string', MultiAspectTrimmingRect => {} );\n1;\n";
    // The rectangle starts at 0, 6 and measures 64x36: 64 * 9 / 16 = 36, and the 12 rows left over
    // from 48 are split evenly above and below. The trimmed copies below must therefore come out
    // as 64x36.
    ASSERT_EQ(runTool("/usr/bin/exiftool", {"-config", config, "-q", "-overwrite_original",
                                            "-XMP-tevLumio:MultiAspectTrimmingRect={{0, 6}, {64, 36}}", folder_ + "/wide.jpg"}),
              "");
    auto& c = show(1);
    defaults().setBool_forKey(true, "zrUDOptionUseExEditImgKey");
    defaults().setObject_forKey(pf::Value(recorder_), "zrUDOptionExEditImgKey");
    defaults().setBool_forKey(true, "zrUDOptionRegisteredApplyMultiAspectTrimmingCheckKey");
    const std::string before = bytesOf(folder_ + "/wide.jpg");
    const std::string copies = ZRBrowsWindowController::externalEditorCopyFolder();
    // The folder is derived from HOME, which the fixture points into the temporary folder; the
    // user's own Pictures folder stays out of it.
    EXPECT_EQ(copies, home_ + "/Pictures/TEVARNE Lumio 3");

    // Twice: two trimmed copies under two names.
    EXPECT_TRUE(c.exportThumbWithOriginalPath_editCachePath_withUI(folder_ + "/wide.jpg", "", true));
    EXPECT_TRUE(c.exportThumbWithOriginalPath_editCachePath_withUI(folder_ + "/wide.jpg", "", true));
    const auto calls = recorded(2);
    // The exact count is asserted before the two entries are used by index.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0], calls[1]);
    for (const auto& p : calls) {
        EXPECT_EQ(fs::path(p).parent_path(), fs::canonical(copies));
        EXPECT_EQ(picture(p), "64x36 JPEG") << p;
    }
    // Trimming works on the copy alone, so the original must keep every byte, the recorded
    // rectangle included.
    EXPECT_EQ(bytesOf(folder_ + "/wide.jpg"), before);

    // With the setting off the original opens; a file with an edited copy opens the copy.
    fs::remove(calls_);
    defaults().setBool_forKey(false, "zrUDOptionRegisteredApplyMultiAspectTrimmingCheckKey");
    EXPECT_TRUE(c.exportThumbWithOriginalPath_editCachePath_withUI(folder_ + "/wide.jpg", "", true));
    ASSERT_TRUE(writeJPEG(tempDir() + "/edited.jpg"));
    EXPECT_TRUE(c.exportThumbWithOriginalPath_editCachePath_withUI(folder_ + "/wide.jpg", tempDir() + "/edited.jpg", true));
    EXPECT_EQ(recorded(2), (std::vector<std::string>{fs::canonical(folder_ + "/wide.jpg").string(),
                                                     fs::canonical(tempDir() + "/edited.jpg").string()}));
}

TEST_F(BrowseTransfer, AfterSaveActionsOpenTheEditorOrFillASelectionBox) {
    files({"saved.jpg"});
    show(1);
    defaults().setBool_forKey(true, "zrUDOptionUseExEditImgKey");
    defaults().setObject_forKey(pf::Value(recorder_), "zrUDOptionExEditImgKey");
    // Filled by the observer below. Posting delivers at once, so the dictionary can be read on the
    // line after the post.
    pf::Dictionary seen;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "zrWantAddFilesToSelectionBoxNotification", nullptr, [&](const pf::Notification& n) { seen = n.userInfo(); });
    auto post = [&](pf::Dictionary info) {
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo("zrSavePostProcessNotification", nullptr,
                                                                                     info);
    };
    // The number in savePostProcess picks what follows the save: 2 offers the file to a selection
    // box and 1 opens it in the editor. The saved path may arrive under either of two keys, and
    // each post here uses a different one.
    post({{"savePostProcess", pf::Value(std::int64_t(2))}, {"destFilePath", pf::Value(folder_ + "/saved.jpg")}});
    // Checked first because seen["pathArray"] would otherwise add an empty entry and hide that no
    // notification came.
    ASSERT_TRUE(seen.count("pathArray"));
    EXPECT_EQ(seen["pathArray"].arrayValue().at(0).stringValue(), folder_ + "/saved.jpg");
    EXPECT_EQ(seen["which"].integerValue(), 1);
    post({{"savePostProcess", pf::Value(std::int64_t(1))},
          {"kKVRawDevPluginDestFilePath", pf::Value(folder_ + "/saved.jpg")}});
    EXPECT_EQ(recorded(1), std::vector<std::string>{fs::canonical(folder_ + "/saved.jpg").string()});
    // The observer's block refers to a local variable, so it has to be removed before the test
    // returns.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(BrowseTransfer, PastedFilesTakeFreeNamesAndNeverReplaceOne) {
    const std::string src = tempDir() + "/source";
    fs::create_directories(src);
    // The content carries the source's name, so each file found later tells where it came from and
    // an overwritten one is recognised.
    for (auto n : {"IMG_1.JPG", "README", "a.jpg.jpg", "x.jpg.jpg"}) std::ofstream(src + "/" + n) << "new " << n;
    for (auto n : {"IMG_1.JPG", "IMG_1_1.JPG", "README", "x.jpg"}) std::ofstream(folder_ + "/" + n) << "old " << n;
    show(-1);
    struct Row {
        const char* source;
        const char* written;
    };
    // IMG_1.JPG and IMG_1_1.JPG are both taken, so the number goes on to 2. README has no
    // extension and gets the number at its end. A doubled extension is reduced to one before the
    // name is tried: a.jpg is free and used as it is, while x.jpg is taken and becomes x_1.jpg.
    const Row rows[] = {{"IMG_1.JPG", "IMG_1_2.JPG"}, {"README", "README_1"}, {"a.jpg.jpg", "a.jpg"}, {"x.jpg.jpg", "x_1.jpg"}};
    pf::Array paths;
    for (const auto& r : rows) paths.push_back(pf::Value(src + "/" + r.source));
    // The cut key is absent, so this is a paste of copied files and the sources have to stay.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "PasetFileToThumbnailViewNotification", nullptr, {{"zrThumbPasteFilenameKey", pf::Value(paths)}});
    for (const auto& r : rows) {
        EXPECT_EQ(bytesOf(folder_ + "/" + r.written), std::string("new ") + r.source) << r.written;
        EXPECT_TRUE(fs::exists(src + "/" + r.source)) << "copied, not moved";
    }
    for (auto n : {"IMG_1.JPG", "IMG_1_1.JPG", "README", "x.jpg"})
        EXPECT_EQ(bytesOf(folder_ + "/" + n), std::string("old ") + n) << n;
}

TEST_F(BrowseTransfer, CutFilesMoveWithTheirMarksOnlyWhenEveryCopySucceeded) {
    const std::string src = tempDir() + "/source";
    fs::create_directories(src);
    ASSERT_TRUE(writeJPEG(src + "/p.jpg"));
    ASSERT_TRUE(writeJPEG(folder_ + "/p.jpg"));
    const std::string pBytes = bytesOf(src + "/p.jpg");
    // The mark is stored in the catalogue under the source's path. It follows the file only if the
    // move also carries it over to the new path.
    ASSERT_TRUE(ZRDBColorMark::mark_which({src + "/p.jpg"}, 2));
    show(1);
    // The pasteboard holds the same path as the cut, so the test can see that it is emptied once
    // the file has moved; a second paste would otherwise look for a source that is gone.
    pf::Pasteboard::generalPasteboard()->setPropertyList_forType(pf::Value(pf::Array{pf::Value(src + "/p.jpg")}),
                                                                 pf::kPasteboardTypeFilenames);
    // Posts the paste notification with the cut flag set, which turns the same path list from a
    // copy into a move.
    auto cut = [&](const std::vector<std::string>& files) {
        pf::Array paths;
        for (const auto& f : files) paths.push_back(pf::Value(f));
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            "PasetFileToThumbnailViewNotification", nullptr,
            {{"zrThumbPasteFilenameKey", pf::Value(paths)}, {"zrThumbPasteCutFilesKey", pf::Value(true)}});
    };
    // p.jpg already exists in the folder shown, so the moved file becomes p_1.jpg.
    cut({src + "/p.jpg"});
    EXPECT_FALSE(fs::exists(src + "/p.jpg"));
    EXPECT_EQ(bytesOf(folder_ + "/p_1.jpg"), pBytes);
    // The mark follows the file to the name it really got.
    EXPECT_EQ(ZRDBColorMark::markNumForPath(folder_ + "/p_1.jpg"), 2);
    // 0 stands for no mark: the old path must not keep one that a later file of that name would
    // inherit.
    EXPECT_EQ(ZRDBColorMark::markNumForPath(src + "/p.jpg"), 0);
    EXPECT_TRUE(pf::Pasteboard::generalPasteboard()->propertyListForType(pf::kPasteboardTypeFilenames).value_or(pf::Value()).isNil());
    // The folder shown was refreshed.
    EXPECT_TRUE(spinUntil([&] { return thumb("p_1.jpg") != nullptr; }));

    // One copy fails (its free name would be longer than a file name may be): an
    // alert, the copies made stay, and no source goes.
    const std::string longName(251, 'n');
    // 251 letters plus ".jpg" make 255 bytes, the usual limit for a file name on Linux. The name
    // is taken in the folder shown, and adding "_1" would make it 257, so this copy must fail.
    std::ofstream(src + "/" + longName + ".jpg") << "long";
    std::ofstream(folder_ + "/" + longName + ".jpg") << "long";
    // Guards the set-up: on a file system with a lower limit the file could not exist, and the
    // failure below would then come about for another reason.
    ASSERT_TRUE(fs::exists(folder_ + "/" + longName + ".jpg"));
    ASSERT_TRUE(writeJPEG(src + "/q.jpg"));
    {
        ModalScript script;
        script.answer(alertId("IDGM_FAILED_TO_COPY_FILE"), pf::AlertFirstButtonReturn);
        // q.jpg comes first, so its copy is already made when the long name fails. This is the
        // case that shows sources are removed only after all copies have succeeded.
        cut({src + "/q.jpg", src + "/" + longName + ".jpg"});
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(fs::exists(src + "/q.jpg"));
    EXPECT_TRUE(fs::exists(src + "/" + longName + ".jpg"));
    // The copy made before the failure is not taken back, so q.jpg now exists in both folders.
    EXPECT_TRUE(fs::exists(folder_ + "/q.jpg"));
}

TEST_F(BrowseTransfer, DropsMoveOrCopyIntoTheFolderShownOnlyInTheFolderTab) {
    const std::string src = tempDir() + "/source";
    fs::create_directories(src);
    std::ofstream(src + "/d.jpg") << "dropped";
    std::ofstream(src + "/e.jpg") << "copied";
    std::ofstream(folder_ + "/d.jpg") << "here";
    auto& c = show(-1);
    c.setSourceListSelectedTab(2);
    // With another tab in front there is no folder shown to move into, so the call must leave the
    // source alone.
    c.dropFilesToThumbnailViewForMove({src + "/d.jpg"});
    EXPECT_TRUE(fs::exists(src + "/d.jpg")) << "nothing happens outside the folder tab";
    c.setSourceListSelectedTab(1);
    c.dropFilesToThumbnailViewForMove({src + "/d.jpg"});
    EXPECT_FALSE(fs::exists(src + "/d.jpg"));
    EXPECT_EQ(bytesOf(folder_ + "/d.jpg"), "here");
    // The taken name is kept and the dropped file becomes d_1.jpg, the same numbering as for
    // pasted files.
    EXPECT_EQ(bytesOf(folder_ + "/d_1.jpg"), "dropped");
    c.dropFilesToThumbnailViewForCopy({src + "/e.jpg"});
    EXPECT_EQ(bytesOf(folder_ + "/e.jpg"), "copied");
    EXPECT_TRUE(fs::exists(src + "/e.jpg"));
    // A dropped file that is gone: the alert, the folder as it was.
    {
        ModalScript script;
        script.answer(alertId("IDGM_FAILED_TO_MOVE_FILE"), pf::AlertFirstButtonReturn);
        // The source never existed, so the move fails at once and only the alert is left to check.
        c.dropFilesToThumbnailViewForMove({src + "/gone.jpg"});
        EXPECT_TRUE(script.isFullyConsumed());
    }
}

TEST_F(BrowseTransfer, CutFilesLargerThanTheFreeSpaceAreRefusedBeforeAnyCopy) {
    const std::string src = tempDir() + "/source";
    fs::create_directories(src);
    ASSERT_TRUE(writeJPEG(src + "/small.jpg"));
    // A sparse file larger than the disk has room for.
    const std::string huge = src + "/huge.raw";
    std::ofstream(huge) << "x";
    // Sets the length to 15 TiB without writing blocks. That is just under the 16 TiB that ext4
    // with 4 KiB blocks allows for one file; a file system that refuses the size makes this call
    // throw.
    fs::resize_file(huge, std::uintmax_t(15) << 40);
    show(-1);
    {
        ModalScript script;
        script.answer(alertId("IDGM_ERR_DISKSPACE"), pf::AlertFirstButtonReturn);
        // The small file is listed first. If space were checked file by file, it would have been
        // copied before the huge one was refused, and the folder would not be empty at the end.
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            "PasetFileToThumbnailViewNotification", nullptr,
            {{"zrThumbPasteFilenameKey", pf::Value(pf::Array{pf::Value(src + "/small.jpg"), pf::Value(huge)})},
             {"zrThumbPasteCutFilesKey", pf::Value(true)}});
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(fs::exists(src + "/small.jpg"));
    EXPECT_TRUE(namesIn(folder_).empty()) << "nothing copied";
}

TEST_F(BrowseTransfer, SettingTheDesktopPictureTwiceLeavesOneFileUnderANewName) {
    files({"a.jpg", "b.jpg"});
    show(2);
    const std::string folder = TevFileDesktopPicture::folder();
    // The path follows from XDG_DATA_HOME, which the fixture sets to a folder inside the temporary
    // home.
    EXPECT_EQ(folder, home_ + "/.local/share/backgrounds/TEVARNE Lumio 3");
    const std::string before = bytesOf(folder_ + "/a.jpg");
    select({"a.jpg"});
    // Cancelled: nothing written, nothing set.
    {
        ModalScript script;
        script.answer(alertId("IDGM_ADD_OVERWRITE"), pf::AlertSecondButtonReturn);
        send(346);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(namesIn(folder).empty());
    std::string first;
    // The second round finds the first one's picture in place. It has to write under another name
    // and leave only the new file behind.
    for (int round = 0; round < 2; ++round) {
        ModalScript script;
        script.answer(alertId("IDGM_ADD_OVERWRITE"), pf::AlertFirstButtonReturn);
        send(346);
        EXPECT_TRUE(script.isFullyConsumed());
        const auto names = namesIn(folder);
        ASSERT_EQ(names.size(), 1u) << "round " << round;
        const std::string name = *names.begin();
        EXPECT_EQ(name.rfind("WallPaper", 0), 0u);
        EXPECT_EQ(picture(folder + "/" + name), "64x48 JPEG");
        // The desktop was told the new file's address.
        const auto calls = recorded(2 * (round + 1));
        EXPECT_EQ(calls[2 * round], "desktop");
        std::string uri = "file://" + fs::canonical(folder + "/" + name).string();
        // The folder's name contains spaces, which the address carries as %20. The loop replaces
        // them one at a time until none is left.
        for (std::size_t at; (at = uri.find(' ')) != std::string::npos;) uri.replace(at, 1, "%20");
        EXPECT_EQ(calls[2 * round + 1], uri);
        // A new name gives the desktop a changed address, so the second request differs from the
        // first.
        if (round == 0) first = name;
        else EXPECT_NE(name, first);
    }
    EXPECT_EQ(bytesOf(folder_ + "/a.jpg"), before);

    // A file that is gone: the message, and the picture stays.
    fs::remove(folder_ + "/a.jpg");
    {
        ModalScript script;
        script.answer(alertId("IDGM_KV2_LINKED_FILE_MISSING"), pf::AlertFirstButtonReturn);
        // The missing file is noticed before the question asked in the earlier rounds comes up, so
        // the picture already set is not given away for one that cannot be made.
        send(346);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(namesIn(folder).size(), 1u);
}

TEST_F(BrowseTransfer, RevealShowsTheFileOrSaysItIsMissing) {
    files({"a.jpg", "b.jpg"});
    show(2);
    select({"a.jpg"});
    // No file manager on the bus: its folder is opened.
    send(2211);
    EXPECT_EQ(recorded(1), std::vector<std::string>{fs::canonical(folder_).string()});
    // The shown file of an edited picture whose folder was removed.
    thumb("b.jpg")->setCacheFullPath(tempDir() + "/gone/b.jpg");
    // The edited copy's path leads into a folder that was never made, so neither the copy nor its
    // folder can be shown.
    select({"b.jpg"});
    {
        ModalScript script;
        script.answer(alertId("IDGM_KV2_LINKED_FILE_MISSING"), pf::AlertFirstButtonReturn);
        send(2212);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    fs::remove(folder_ + "/a.jpg");
    select({"a.jpg"});
    {
        ModalScript script;
        script.answer(alertId("IDGM_KV2_LINKED_FILE_MISSING"), pf::AlertFirstButtonReturn);
        send(2211);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    // The one line is from the first reveal: neither of the failed ones went on to open a folder.
    EXPECT_EQ(linesOf(calls_).size(), 1u);
}

TEST_F(BrowseTransfer, LinkedSoundPlaysStopsAndIsDeletedOnRequest) {
    files({"P1010001.JPG", "P1010002.JPG"});
    // The two sounds differ in the case of their extension, and both must be found on a file
    // system that tells upper from lower case. Their content is only a stub, since the test
    // follows the playing state and not the audio.
    std::ofstream(folder_ + "/P1010001.WAV") << "RIFF";
    std::ofstream(folder_ + "/P1010002.wav") << "RIFF";
    auto& c = show(-1);
    EXPECT_EQ(ZRBrowsWindowController::linkSoundPathForImage(folder_ + "/P1010001.JPG"), folder_ + "/P1010001.WAV");
    EXPECT_EQ(ZRBrowsWindowController::linkSoundPathForImage(folder_ + "/P1010002.JPG"), folder_ + "/P1010002.wav");
    // Posts what a click on the sound icon in the view mode sends: the picture's path, not that of
    // the sound. The window finds the sound from it.
    auto click = [&](const std::string& path) {
        pf::Dictionary info;
        if (!path.empty()) info["thumbFullpath"] = pf::Value(path);
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            "zrClickedLinkSoundIconInViewModeNotification", nullptr, info);
    };
    click(folder_ + "/P1010001.JPG");
    EXPECT_TRUE(c.isLinkSoundPlaying());
    // The window remembers the picture whose sound is playing. Comparing a new click with it
    // decides between stopping and starting another sound.
    EXPECT_EQ(c.lastPlayingLinkSoundThumbPath(), folder_ + "/P1010001.JPG");
    click(folder_ + "/P1010001.JPG");
    EXPECT_FALSE(c.isLinkSoundPlaying()) << "a second click stops it";
    EXPECT_EQ(c.lastPlayingLinkSoundThumbPath(), "");
    // Another photo's sound replaces the one playing.
    c.doLinkSoundPlay({folder_ + "/P1010001.JPG"});
    c.doLinkSoundPlay({folder_ + "/P1010002.JPG"});
    EXPECT_EQ(c.lastPlayingLinkSoundThumbPath(), folder_ + "/P1010002.JPG");
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrBrowseWindowKeyDownNotification", nullptr);
    EXPECT_FALSE(c.isLinkSoundPlaying());

    // Delete: with two selected nothing happens; with one, after the question.
    thumb("P1010001.JPG")->setLinkSoundPath(folder_ + "/P1010001.WAV");
    // The links are set by hand so that the delete command can be tested apart from the listing
    // that normally finds them.
    thumb("P1010002.JPG")->setLinkSoundPath(folder_ + "/P1010002.wav");
    select({"P1010001.JPG", "P1010002.JPG"});
    {
        ModalScript script;
        send(42);
        EXPECT_TRUE(script.answeredWindows().empty());
    }
    select({"P1010001.JPG"});
    // The question names the sound without its extension, so "%s" becomes "P1010001". The
    // localised text must contain the placeholder; without it find() gives npos and replace()
    // throws.
    const std::string question = alertId("IDGM_ZR5_DELETE_X_LINKSOUND").replace(
        alertId("IDGM_ZR5_DELETE_X_LINKSOUND").find("%s"), 2, "P1010001");
    {
        ModalScript script;
        script.answer(question, pf::AlertSecondButtonReturn);
        send(42);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(fs::exists(folder_ + "/P1010001.WAV")) << "cancel keeps it";
    {
        ModalScript script;
        script.answer(question, pf::AlertFirstButtonReturn);
        send(42);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_FALSE(fs::exists(folder_ + "/P1010001.WAV"));
    // Deleting also clears the link in the thumbnail, so the icon and the menu items do not go on
    // offering a sound that is gone.
    EXPECT_FALSE(thumb("P1010001.JPG")->hasLinkSound());
    EXPECT_TRUE(fs::exists(folder_ + "/P1010001.JPG"));
}

TEST_F(BrowseTransfer, TheSoundIconOfAThumbnailPlaysAndStopsItsSound) {
    files({"P1010001.JPG", "P1010002.JPG"});
    std::ofstream(folder_ + "/P1010001.WAV") << "RIFF";
    // Set before the window is made, so that the view draws its cells with the icon from the
    // start.
    defaults().setBool_forKey(true, "zrUDOptionDispLinkSoundIconInThumbViewKey");
    auto& c = show(-1);
    ASSERT_TRUE(thumb("P1010001.JPG")->hasLinkSound()) << "the listing links the WAV beside the picture";
    ASSERT_FALSE(thumb("P1010002.JPG")->hasLinkSound());
    auto& v = view();
    // Finds a point of the cell's sound icon and clicks there as the mouse does.
    auto iconPoint = [&](const std::string& name) -> std::optional<pf::Point> {
        const std::size_t index = v.indexOfThumbnail(thumb(name).get());
        const pf::Rect f = v.thumbFrameWithThumbnailIndex(index);
        // Tries the cell point by point and asks the view what lies there, so the test needs no
        // knowledge of the icon's place or size. The index must match as well, to rule out an
        // answer for another cell. No hit at all means that the cell has no icon.
        for (double y = f.minY(); y < f.maxY(); y += 1)
            for (double x = f.minX(); x < f.maxX(); x += 1) {
                std::size_t hit = kTevNotFound;
                if (v.cellPartAtPoint_index({x, y}, &hit) == TevKV3ThumbnailView::CellPart::LinkSound && hit == index)
                    return pf::Point{x, y};
            }
        return std::nullopt;
    };
    auto click = [&](const pf::Point& p) {
        // Mouse events carry window coordinates, so the point is converted out of the view first;
        // the view converts it back when it handles the click.
        auto e = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, v.convertPoint_toView(p, nullptr), 0, v.window(), 1);
        v.mouseDown(e);
    };
    const std::string before = bytesOf(folder_ + "/P1010001.JPG");
    // With the rotate buttons over the picture's corners too, the icon stays its own button.
    for (bool rotateButtons : {false, true}) {
        // The colour mark and rotate button is switched off, so the loop's flag alone decides
        // whether rotate buttons share the cell with the icon.
        v.setNeedDisplayColorMarkRotateButton(false);
        v.setNeedDisplayRotateButton(rotateButtons);
        ASSERT_FALSE(iconPoint("P1010002.JPG")) << "no icon without a sound";
        const auto icon = iconPoint("P1010001.JPG");
        ASSERT_TRUE(icon) << rotateButtons;
        click(*icon);
        EXPECT_TRUE(c.isLinkSoundPlaying()) << rotateButtons;
        EXPECT_EQ(c.lastPlayingLinkSoundThumbPath(), folder_ + "/P1010001.JPG");
        click(*icon);
        EXPECT_FALSE(c.isLinkSoundPlaying()) << "a second click stops it";
        EXPECT_EQ(c.lastPlayingLinkSoundThumbPath(), "");
        // A click that landed on a rotate button would have changed the file, so equal bytes show
        // that the icon won.
        EXPECT_EQ(bytesOf(folder_ + "/P1010001.JPG"), before) << "the picture is not turned";
    }

    // The Image menu plays and deletes the sound of the one selected picture.
    pf::Menu* image = nullptr;
    // The menu is recognised by an item with tag 40 instead of its title, which depends on the
    // language.
    for (const auto& top : c.mainMenu()->itemArray())
        if (top->submenu() && top->submenu()->itemWithTag(40)) image = top->submenu().get();
    ASSERT_TRUE(image);
    struct Row {
        std::vector<std::string> selected;
        bool play, remove;
    };
    for (const Row& r : {Row{{"P1010001.JPG"}, true, true}, Row{{"P1010002.JPG"}, false, false},
                         Row{{"P1010001.JPG", "P1010002.JPG"}, false, false}}) {
        select(r.selected);
        // Items keep their last state until the menu is updated, so this has to follow each change
        // of the selection.
        image->update();
        EXPECT_EQ(image->itemWithTag(40)->isEnabled(), r.play) << r.selected.size() << " " << r.selected[0];
        EXPECT_EQ(image->itemWithTag(42)->isEnabled(), r.remove) << r.selected.size() << " " << r.selected[0];
        EXPECT_FALSE(image->itemWithTag(2212)->isEnabled()) << "no edited copy to show";
    }
    select({"P1010001.JPG"});
    image->update();
    EXPECT_TRUE(image->itemWithTag(40)->performAction());
    EXPECT_TRUE(c.isLinkSoundPlaying());
    // Stops the sound before the window is taken down.
    c.stopSpfPlaying();
}

TEST_F(BrowseTransfer, IptcInformationIsEditedInTheFileAndTheRestKept) {
    files({"shot.jpg"});
    const std::string shot = folder_ + "/shot.jpg";
    // Sets up one value the dialog shows (the keyword), one it does not (the source), and a
    // shooting date from which the creation date is expected to come. The run is quiet, so an
    // empty result means success.
    ASSERT_EQ(runTool("/usr/bin/exiftool", {"-q", "-overwrite_original", "-Make=Tevarne", "-DateTimeOriginal=2020:07:08 09:10:11",
                                            "-IPTC:Keywords=old", "-IPTC:Source=agency", shot}),
              "");
    ASSERT_EQ(runTool("/usr/bin/convert", {"-size", "8x8", "xc:red", folder_ + "/plain.png"}), "");
    show(2);
    // "%#" is a digest of the decoded pixels. Changed metadata leaves it alone, while a picture
    // that was compressed again would change it.
    const std::string pixels = runTool("/usr/bin/identify", {"-format", "%#", shot});
    select({"shot.jpg"});

    // Cancel: the file stays byte for byte.
    const std::string before = bytesOf(shot);
    {
        ModalScript script;
        script.answer(ZRIPTCDialog::kWindowIdentifier, 0);
        send(810);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(bytesOf(shot), before);

    {
        ModalScript script;
        script.answer(ZRIPTCDialog::kWindowIdentifier, 1, [&](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_NE(window, nullptr);
            // The dialog shows what the file holds; its fields are found by their order.
            const auto fields = editableFields(*window->contentView());
            // The fields carry no names, so they are matched to the keys by position. That works
            // only while both lists have the same length, hence the assertion before any lookup.
            ASSERT_EQ(fields.size(), ZRIPTCDialog::fieldKeys().size());
            const auto& keys = ZRIPTCDialog::fieldKeys();
            auto field = [&](const std::string& k) {
                // Subtracting the start of the key list turns the match into an index for the
                // fields. The key has to be one of the dialog's: an unknown one would point past
                // the last field.
                return fields[std::find(keys.begin(), keys.end(), k) - keys.begin()];
            };
            EXPECT_EQ(field("Keywords")->stringValue(), "old");
            field("ObjectName")->setStringValue("Café at noon");
            // The list is split at commas, blanks round each word are removed and empty parts
            // dropped. "harbour, boats ,  , sun" thus becomes three keywords, and the old one is
            // replaced, not added to.
            field("Keywords")->setStringValue("harbour, boats ,  , sun");
            field("Byline")->setStringValue("A. Photographer");
            field("City")->setStringValue("Kiel");
        });
        send(810);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
    }
    EXPECT_EQ(exifTag(shot, "IPTC:ObjectName"), "Café at noon");
    EXPECT_EQ(exifTag(shot, "IPTC:Keywords"), "harbour, boats, sun");
    EXPECT_EQ(exifTag(shot, "IPTC:By-line"), "A. Photographer");
    EXPECT_EQ(exifTag(shot, "IPTC:City"), "Kiel");
    EXPECT_EQ(exifTag(shot, "IPTC:Source"), "agency") << "datasets the dialog does not show are kept";
    // Only the date part of 2020:07:08 09:10:11 goes into this dataset; the time is left out.
    EXPECT_EQ(exifTag(shot, "IPTC:DateCreated"), "2020:07:08") << "the creation date comes from the shooting date";
    EXPECT_EQ(exifTag(shot, "Make"), "Tevarne");
    EXPECT_EQ(runTool("/usr/bin/identify", {"-format", "%#", shot}), pixels) << "the picture itself is untouched";

    // A date that is not one: the message, the file as it was.
    const std::string edited = bytesOf(shot);
    {
        ModalScript script;
        script.answer(ZRIPTCDialog::kWindowIdentifier, 1, [&](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_NE(window, nullptr);
            // The last editable field takes the date. Month 13 and day 45 have the right form but
            // name no day, so a check of the pattern alone would let them through.
            editableFields(*window->contentView()).back()->setStringValue("2020-13-45");
        });
        // The refusal follows the dialog: it is closed with its accepting answer first, and the
        // alert comes when the values are about to be saved.
        script.answer(alertId("IDGM_KV2_IPTC_NOT_SAVED"), pf::AlertFirstButtonReturn);
        send(810);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(bytesOf(shot), edited);

    // A file of another format: the message, no dialog.
    select({"plain.png"});
    {
        ModalScript script;
        script.answer(alertId("IDGM_KV2_SELECTED_NOT_EDIT_FILE"), pf::AlertFirstButtonReturn);
        send(810);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
    }
}

namespace {

// An owner that is signed in. The login contains an @ so that the test can see it escaped in the
// address.
struct SignedInOwner : ZRBrowsWindowOwner {
    std::optional<std::string> zkLoginID() const override { return "user@example.org"; }
    std::optional<std::string> zkUUID() const override { return "1234-ab"; }
};

} // namespace

TEST_F(BrowseTransfer, OnlinePrintOpensTheServiceOverHttpsSignedInOnlyWhenAsked) {
    show(-1);
    SignedInOwner owner;
    // The window keeps a pointer to an object on this test's stack and lives on until TearDown(),
    // so the owner has to be taken away again before the test ends.
    window_->setOwner(&owner);
    defaults().setObject_forKey(pf::Value(std::string("https://print.test.invalid/order")), "TevUDOnlinePrintURL");
    send(2210);
    // Calls add up in the recorder's file, so the last line belongs to the latest send.
    EXPECT_EQ(recorded(1).back(), "https://print.test.invalid/order");
    defaults().setBool_forKey(true, "UDZKAutoLogin");
    send(2210);
    // The @ is escaped as %40, while the hyphen in the second value may stay as it is. The first
    // parameter follows a question mark, the second an ampersand.
    EXPECT_EQ(recorded(2).back(), "https://print.test.invalid/order?loginid=user%40example.org&uuid=1234-ab");
    // The sign-in never goes over plain http.
    defaults().setObject_forKey(pf::Value(std::string("http://print.test.invalid/")), "TevUDOnlinePrintURL");
    // An empty address stands for a refusal. The next check shows that plain http is refused
    // without a sign-in as well.
    EXPECT_EQ(window_->onlinePrintURLWithLoginID_uuid("user", "1234"), "");
    EXPECT_EQ(window_->onlinePrintURLWithLoginID_uuid(std::nullopt, std::nullopt), "");
    fs::remove(calls_);
    // Takes the pointer away while owner still exists, and at the same time shows that the page
    // opens for a window without an owner.
    window_->setOwner(nullptr);
    defaults().setBool_forKey(false, "UDZKAutoLogin");
    defaults().setObject_forKey(pf::Value(std::string("https://print.test.invalid/")), "TevUDOnlinePrintURL");
    send(2210);
    EXPECT_EQ(recorded(1), std::vector<std::string>{"https://print.test.invalid/"});
}

TEST_F(BrowseTransfer, AWebPageOrFileThatCannotBeOpenedIsReportedWithTheReason) {
    files({"a.jpg"});
    show(1);
    defaults().setObject_forKey(pf::Value(std::string("https://print.test.invalid/")), "TevUDOnlinePrintURL");
    defaults().setObject_forKey(pf::Value(std::string("https://storage.test.invalid/")), "TevUDPhotoStorageHomePageURL");
    const std::string file = folder_ + "/a.jpg";
    // No opener program on this system, as where xdg-utils are missing.
    pf::Workspace::sharedWorkspace().setOpenerCommand({tempDir() + "/no-such-opener"});
    // One command to run and what its alert has to say. The flag tells whether the failing
    // opener's name is expected to appear in the text.
    struct Case {
        std::function<void()> run;
        std::string named; // the address or file name the alert names
        bool reason;       // the opener's own words are passed on
    };
    const Case cases[] = {
        {[&] { send(2210); }, "https://print.test.invalid/", true},
        {[&] { send(2204); }, "https://storage.test.invalid/", true},
        {[&] { window_->doMP4Play(file); }, "a.jpg", false},
    };
    for (const auto& c : cases) {
        pf::testing::ModalScript script;
        std::string told;
        // The answer names no window, so it takes whichever comes first. The identifier holds the
        // alert's full text and is copied here, because the window is gone by the time it is
        // examined.
        script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            told = w.windowIdentifier();
            if (auto* a = pf::Alert::forWindow(w)) a->pressButtonAtIndex(0);
        }});
        c.run();
        ASSERT_TRUE(script.isFullyConsumed()) << c.named << ": no alert";
        EXPECT_NE(told.find(c.named), std::string::npos) << told;
        // The missing program's name shows up only where the opener's own error is passed on. The
        // two web pages do that; for the movie the alert names just the file, so the flag is
        // checked in both directions.
        EXPECT_EQ(told.find("no-such-opener") != std::string::npos, c.reason) << told;
        EXPECT_TRUE(script.problems().empty());
    }
    // With an opener that works, nothing is said.
    pf::Workspace::sharedWorkspace().setOpenerCommand({recorder_});
    // Holds no answers: an alert during the working call would be reported as a problem.
    pf::testing::ModalScript quiet;
    window_->doMP4Play(file);
    EXPECT_EQ(recorded(1).back(), file);
    EXPECT_TRUE(quiet.problems().empty()) << quiet.problems().front();
}

TEST_F(BrowseTransfer, TheBackupLayoutWrapsTheFolderTreeAndGivesItBack) {
    auto& c = show(-1);
    // Remembered before the first change, so that both rounds are measured against the original
    // height. A wrap and return that lost a little each time would show in the second round.
    const pf::Rect tree = c.treeView()->frame();
    for (int round = 0; round < 2; ++round) {
        c.replaceTreeViewForBackup();
        ASSERT_NE(c.backupPlaceholderView(), nullptr);
        EXPECT_EQ(c.treeViewParent()->frame().width(), 268);
        // The pane takes 28 off the tree's height and gives it back on the return.
        EXPECT_EQ(c.treeView()->frame().height(), tree.height() - 28);
        // The tree sits inside the pane, which carries the title.
        EXPECT_EQ(c.treeView()->superview()->superview(), c.backupPlaceholderView());
        bool titled = false;
        for (const auto& v : c.backupPlaceholderView()->subviews())
            if (auto* t = dynamic_cast<pf::TextField*>(v.get())) titled = titled || t->stringValue() == "Backup Source";
        EXPECT_TRUE(titled);
        // Wrapping a tree that is already wrapped would take off another 28 and leave it 56 short,
        // so the unchanged height shows that the second call did nothing.
        c.replaceTreeViewForBackup(); // a second call changes nothing
        EXPECT_EQ(c.treeView()->frame().height(), tree.height() - 28);
        c.replaceTreeViewForRevertToBackup();
        EXPECT_EQ(c.backupPlaceholderView(), nullptr);
        EXPECT_EQ(c.treeView()->superview(), c.treeViewParent());
        EXPECT_EQ(c.treeView()->frame().width(), 260) << round;
        EXPECT_EQ(c.treeView()->frame().height(), tree.height()) << round;
        EXPECT_EQ(c.treeViewParent()->frame().width(), 260);
    }
}

namespace {

// Stands in for the running function and collects the paths it is given. Paths are appended, so
// the order over several calls can be checked too.
struct BackupFunction : ZRPlugin {
    std::vector<std::string> received;
    pf::Object* sender = nullptr;
    void addObjectPath_sender(const ZRPathArray& paths, pf::Object* s) override {
        received.insert(received.end(), paths.begin(), paths.end());
        sender = s;
    }
};

} // namespace

TEST_F(BrowseTransfer, TickedPathsGoToTheCurrentFunction) {
    auto& c = show(-1);
    auto backup = std::make_shared<BackupFunction>();
    c.setPluginObject(backup);
    // An empty list must add nothing, so the first entry recorded later comes from the call after
    // it.
    c.doAddBackupItems({});
    EXPECT_TRUE(backup->received.empty());
    c.doAddBackupItems({folder_, folder_ + "/a.jpg"});
    c.doAddBackupItemsFromCalendar({folder_ + "/b.jpg"});
    // Ticks from the tree and from the calendar arrive through the same method, in the order in
    // which they were made.
    EXPECT_EQ(backup->received, (std::vector<std::string>{folder_, folder_ + "/a.jpg", folder_ + "/b.jpg"}));
    EXPECT_EQ(backup->sender, &c);
    c.setPluginObject(nullptr);
}

namespace {

// Runs the inherited set-up once for each design name, so one test body covers both.
class BackupLayoutLooks : public BrowseTransfer, public ::testing::WithParamInterface<const char*> {};

} // namespace

// The backup pane as a user sees it in both designs; with LUMIO_SHOT_DIR set the
// window is written there as backup-<skin>.png.
TEST_P(BackupLayoutLooks, TheTitleReadsAboveTheTree) {
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    // The design is loaded before show() makes the window, so that its views are built with it.
    // The skin stays in a local variable until the test ends.
    ASSERT_TRUE(skin->loadDesign(design).ok());
    files({"a.jpg", "b.jpg"});
    auto& c = show(2);
    c.replaceTreeViewForBackup();
    // A few rounds of events let layout and drawing settle; the picture taken next would otherwise
    // show the window before the pane was in place.
    for (int i = 0; i < 5; ++i) pf::Application::processEvents();
    QImage shot = pf::ui::contentWidgetOf(c.window())->grab().toImage();
    if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
        shot.save(QString::fromStdString(std::string(out) + "/backup-" + design + ".png"));
    pf::TextField* title = nullptr;
    for (const auto& v : c.backupPlaceholderView()->subviews())
        if (auto* t = dynamic_cast<pf::TextField*>(v.get())) title = t;
    ASSERT_NE(title, nullptr);
    // The title must fit its field, or it would be cut off in one of the designs while the
    // contrast check still passed.
    EXPECT_LE(title->font().sizeOfString(title->stringValue()).width, title->frame().width());
    const double H = c.window()->contentView()->bounds().height();
    const pf::Rect r = title->convertRect_toView(title->bounds(), nullptr);
    // Views count upwards from the bottom, the image downwards from the top, so the field's upper
    // edge becomes H - maxY. In a view 700 high, a field from 600 to 620 starts at image row 80.
    const QRect q(int(r.minX()), int(H - r.maxY()), int(r.width()), int(r.height()));
    // The background is sampled one pixel in from the field's top right corner, and the lettering
    // is looked for in the 80 columns at its left end.
    const QColor back = shot.pixelColor(q.right() - 1, q.top() + 1);
    // Starts at 1, the ratio of two equal colours. The best pixel counts, because the smoothed
    // edges of letters always lie between text and background.
    double best = 1;
    for (int y = q.top(); y <= q.bottom(); ++y)
        for (int x = q.left(); x < q.left() + 80; ++x) best = std::max(best, pf::testing::contrastRatio(shot.pixelColor(x, y), back));
    // 4.5 to 1 is the minimum that WCAG level AA sets for text of normal size.
    EXPECT_GE(best, 4.5) << design;
    c.replaceTreeViewForRevertToBackup();
}

INSTANTIATE_TEST_SUITE_P(BothSkins, BackupLayoutLooks, ::testing::Values("tsb", "tsb2"));

TEST_F(BrowseTransfer, FilesDraggedFromAnotherViewMoveWithTheirCatalogueRecord) {
    const std::string src = tempDir() + "/elsewhere";
    fs::create_directories(src);
    ASSERT_TRUE(writeJPEG(src + "/f.jpg"));
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()), kTevDB4_OK);
    rec->SetFilePath(src + "/f.jpg");
    std::uint64_t id = 0;
    ASSERT_EQ(mgr->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
    // The new record is committed before the window exists, so the move can find it in the
    // catalogue.
    ASSERT_EQ(mgr->Commit(kTevDB4CommitAll), kTevDB4_OK);
    // Without this check the comparison at the end could hold merely because both identifiers were
    // 0.
    ASSERT_NE(id, 0u);
    auto& c = show(-1);
    // Dragged from the folder tree (a view of this window, not a thumbnail view): the view's own drop.
    pf::DraggingInfo info;
    // A pasteboard of its own keeps the drag apart from the general one used for copy and paste.
    info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
    info.pasteboard->setFilenames({src + "/f.jpg"});
    info.draggingSource = c.treeView();
    info.sourceOperationMask = pf::DragOperationMove | pf::DragOperationCopy;
    // The source allows both moving and copying, and the view picks the move.
    // performDragOperation() comes after this, in the order of a real drag.
    ASSERT_EQ(view().draggingUpdated(info), unsigned(pf::DragOperationMove));
    ASSERT_TRUE(view().performDragOperation(info));
    EXPECT_FALSE(fs::exists(src + "/f.jpg"));
    ASSERT_TRUE(fs::exists(folder_ + "/f.jpg"));
    // The same identifier at the new path means that the existing record was changed to the new
    // place, not replaced by a fresh one.
    EXPECT_EQ(TevDatabase::fileIDOfFile(folder_ + "/f.jpg"), id) << "the record followed the file";
}
