// The shell's small outside parts doing their real work.
#include "sdk/shellparts/TevAppSearch.h"
#include "sdk/shellparts/TevAsyncNotifyWindowController.h"
#include "sdk/shellparts/TevConstellationInfo.h"
#include "sdk/shellparts/TevDirectoryWatcher.h"
#include "sdk/shellparts/TevExportJobProgressWindowController.h"
#include "sdk/shellparts/TevSharedGUIParts.h"
#include "sdk/shellparts/ZRFileManagerWrapper.h"
#include "sdk/shellparts/ZRHelpDataSource.h"
#include "sdk/shellparts/ZRThumbIconDataSourceFramework.h"
#include "sdk/shellparts/ZRUtilsShell.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorPanel.h"
#include "sdk/thumbnails/TevThumbnailCellImages.h"
#include "sdk/ui/TevFrameImageComposer.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/ZRSkin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
// Owns a scratch folder for one test. The destructor also runs when a failed ASSERT leaves the
// test early, so the folder goes away on that path too.
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/shellparts-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};
} // namespace

// Follows the shared watcher through its life: absent, made on first request, watching, stopped
// and released. The check at the top needs a process in which no shared watcher is left over.
TEST(TevDirectoryWatcher, SharedWatcherPostsChangesAndIsReleased)
{
    TempDir dir;
    pf::Application::sharedApplication();
    EXPECT_FALSE(TevDirectoryWatcher::hasSharedDirectoryWatcher());
    auto w = TevDirectoryWatcher::sharedDirectoryWatcher();
    EXPECT_EQ(w, TevDirectoryWatcher::sharedDirectoryWatcher());
    ASSERT_TRUE(w->startWatchingDirectory(dir.path).ok());
    std::vector<std::string> changed;
    // The block writes to the local vector by reference, so it must not stay registered once this
    // test returns.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kTevDirectoryWatcherDirectoryDidChange, w.get(), [&](const pf::Notification& n) {
            for (const auto& v : n.userInfo().at("paths").arrayValue())
                changed.push_back(v.stringValue());
        });
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the wait begins.
    std::ofstream(dir.path + "/new.jpg") << "x";
    // The change arrives while the main run loop runs, so the test turns it in short slices and
    // stops at the first path. The limit is 600 slices of 0.05 s, about 30 seconds.
    for (int i = 0; i < 600 && changed.empty(); ++i)
        pf::RunLoop::mainRunLoop().runForTimeInterval(0.05);
    // Unregistered before the ASSERT below, which returns on failure and would otherwise leave the
    // block holding a reference to a dead vector.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.front(), dir.path + "/new.jpg");
    w->stopWatchingDirectory();
    EXPECT_TRUE(w->watchedDirectories().empty());
    // The local pointer w still holds the object here. What the next check proves is that the
    // shared slot is empty, not that the watcher is destroyed.
    TevDirectoryWatcher::releaseSharedDirectoryWatcher();
    EXPECT_FALSE(TevDirectoryWatcher::hasSharedDirectoryWatcher());
}

// Four threads share one wrapper, each in a subtree of its own (w0 to w3), so a failure points at
// the wrapper and not at workers competing for the same path.
TEST(ZRFileManagerWrapper, FileOperationsFromSeveralThreads)
{
    TempDir dir;
    auto fm = ZRFileManagerWrapper::createInstance();
    std::vector<std::thread> workers;
    // The thread number is captured by value because the loop goes on changing t while the workers
    // run; the rest is captured by reference and outlives them thanks to the joins below.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            const std::string sub = dir.path + "/w" + std::to_string(t) + "/a/b";
            // Three levels are missing at this point (for worker 2: w2, w2/a and w2/a/b), so the
            // call has to create the intermediate folders too.
            EXPECT_TRUE(fm->createDirectoryAtPath(sub).ok());
            std::ofstream(sub + "/f.txt") << "data";
            EXPECT_TRUE(fm->moveItemAtPath_toPath(sub + "/f.txt", sub + "/g.txt").ok());
        });
    // All workers must have ended before the folder is listed, or the count below would depend on
    // timing.
    for (auto& w : workers)
        w.join();
    auto list = fm->contentsOfDirectoryAtPath(dir.path);
    ASSERT_TRUE(list.ok());
    // Only the top level is counted: w0, w1, w2 and w3. The nested folders and files do not add to
    // the 4.
    EXPECT_EQ(list.value().size(), 4u);
    EXPECT_TRUE(fm->fileExistsAtPath(dir.path + "/w2/a/b/g.txt"));
    // The size is the four bytes of "data", which also shows that the move kept the content. It
    // has to be read before w2 is removed below.
    EXPECT_EQ(fm->totalSizeOfItemAtPath(dir.path + "/w2/a/b/g.txt").value(), 4u);
    EXPECT_TRUE(fm->removeItemAtPath(dir.path + "/w2").ok());
    EXPECT_FALSE(fm->isDirectoryAtPath(dir.path + "/w2"));
    EXPECT_FALSE(fm->moveItemAtPath_toPath(dir.path + "/none", dir.path + "/x").ok());
}

// Checks how a path becomes a kind and a kind becomes an icon. The /x and /y paths need not exist,
// since their kind comes from the extension in either case of letters.
TEST(ZRThumbIconDataSource, IconsByKindAndExtension)
{
    TempDir dir;
    pf::Application::sharedApplication();
    auto src = ZRThumbIconDataSourceFramework::createThumbIconDataSourceObject();
    EXPECT_EQ(src, ZRThumbIconDataSourceFramework::thumbIconDataSourceObject());
    using K = ZRThumbIconDataSourceFramework::Kind;
    EXPECT_EQ(ZRThumbIconDataSourceFramework::kindForPath("/x/a.JPG"), K::Picture);
    EXPECT_EQ(ZRThumbIconDataSourceFramework::kindForPath("/x/a.nef"), K::Raw);
    EXPECT_EQ(ZRThumbIconDataSourceFramework::kindForPath("/x/a.MOV"), K::Movie);
    EXPECT_EQ(ZRThumbIconDataSourceFramework::kindForPath("/x/a.wav"), K::Sound);
    // The dot belongs to the folder name, so "d/readme" must not be taken for an extension.
    EXPECT_EQ(ZRThumbIconDataSourceFramework::kindForPath("/x.d/readme"), K::Other);
    // The folder is a real one on disk, unlike the paths above.
    EXPECT_EQ(ZRThumbIconDataSourceFramework::kindForPath(dir.path), K::Folder);
    // The ASSERT after these two calls protects the pixel reads further down from a null image.
    auto jpeg = src->iconForPath("/x/a.jpg", pf::Size(64, 64));
    auto raw = src->iconForPath("/x/b.nef", pf::Size(64, 64));
    ASSERT_TRUE(jpeg && raw);
    EXPECT_EQ(jpeg, src->iconForPath("/y/c.jpg", pf::Size(64, 64))); // one per kind, label and size
    EXPECT_EQ(jpeg->pixelSize().width, 64);
    // The sheets differ in colour at their corner (inside the inset).
    EXPECT_NE(jpeg->pixelRGBA(10, 10), raw->pixelRGBA(10, 10));
    EXPECT_EQ(jpeg->pixelRGBA(0, 0) >> 24 == 0 || (jpeg->pixelRGBA(0, 0) & 0xff) == 0, true); // transparent margin
    // One zero side is enough to get no image, even though the height is 10.
    EXPECT_EQ(src->iconForPath("/x/a.jpg", pf::Size(0, 10)), nullptr);
}

// An anchor is a bare topic name that maps to a page in the help folder. An empty anchor gives the
// index page, and an anchor that cannot be resolved gives an empty string.
TEST(ZRHelpDataSource, TopicsStayInsideTheHelpFolder)
{
    TempDir dir;
    std::ofstream(dir.path + "/index.html") << "<html></html>";
    std::ofstream(dir.path + "/import-photos.html") << "<html></html>";
    auto help = ZRHelpDataSource::createHelpDataSource();
    help->setHelpFolderPath(dir.path);
    EXPECT_EQ(help->urlForAnchor(""), "file://" + dir.path + "/index.html");
    EXPECT_EQ(help->urlForAnchor("import-photos"), "file://" + dir.path + "/import-photos.html");
    // Four ways to be refused: climbing out of the folder, a page that is not there, a name with a
    // separator and a name that already has its extension. The streamed anchor tells which one
    // failed.
    for (const char* bad : {"../../etc/passwd", "missing", "a/b", "x.html"})
        EXPECT_EQ(help->urlForAnchor(bad), "") << bad;
    EXPECT_FALSE(help->openHelpWithAnchor("missing").ok());
}

// The order matters in both halves: the thread question is asked before and after the main thread
// is recorded, and the close call is made before and after a colour panel exists.
TEST(ZRUtilsShell, PaletteMainThreadAndColourPanel)
{
    const auto palette = ZRUtilsGetColorMarkColors();
    // Index 5 is read below, so six entries are the least this test can work with.
    ASSERT_GE(palette.size(), 6u);
    EXPECT_NE(palette[0], palette[3]);
    EXPECT_NE(palette[3], palette[5]);
    // Until a thread has been recorded the answer is false, even on the thread that runs the
    // tests. The check relies on no earlier call in this process having recorded one.
    EXPECT_FALSE(ZRUtilsIsMainThread());
    ZRUtilsSetMainThread();
    EXPECT_TRUE(ZRUtilsIsMainThread());
    // Starts as true so that the check fails unless the other thread really writes false. The join
    // makes that write visible before it is read.
    bool otherIsMain = true;
    std::thread([&] { otherIsMain = ZRUtilsIsMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);
    ZRUtilsCloseColorPanel(); // none opened: nothing made
    EXPECT_FALSE(pf::ColorPanel::sharedColorPanelExists());
    pf::ColorPanel::sharedColorPanel().orderFront();
    ZRUtilsCloseColorPanel();
    EXPECT_FALSE(pf::ColorPanel::sharedColorPanel().isVisible());
}

// Saves a dictionary, reads it back, then spoils the file. The folder "sub" does not exist at
// first, so saving must create it.
TEST(TevConstellationInfo, SavesAndReadsBack)
{
    TempDir dir;
    TevConstellationInfo info(dir.path + "/sub/ConstellationInfo.plist");
    const auto d = info.constellationDictionary();
    EXPECT_TRUE(d.count("MachineType"));
    ASSERT_TRUE(info.saveConstellationDictionary(d).ok());
    const auto back = info.savedConstellationDictionary();
    EXPECT_EQ(back.at("MachineType").stringValue(), d.at("MachineType").stringValue());
    // Opening the stream truncates the saved file, leaving text that is no property list. Reading
    // it must give an empty dictionary and not an error.
    std::ofstream(dir.path + "/sub/ConstellationInfo.plist") << "damaged";
    EXPECT_TRUE(info.savedConstellationDictionary().empty());
}

// The display time is set before the message is shown, and kept to 0.05 s so that the banner
// closes within the wait below.
TEST(TevAsyncNotifyWindow, BannerShowsAndClosesByItself)
{
    auto banner = std::make_shared<TevAsyncNotifyWindowController>();
    banner->setDisplaySeconds(0.05);
    banner->showMessage("Export finished");
    ASSERT_NE(banner->window(), nullptr);
    EXPECT_TRUE(banner->window()->isVisible());
    EXPECT_EQ(banner->message(), "Export finished");
    const auto vis = pf::Screen::mainScreen().visibleFrame();
    // The right and top edges must lie within the visible frame, the part of the screen left free
    // for windows.
    EXPECT_LE(banner->window()->frame().maxX(), vis.maxX());
    EXPECT_LE(banner->window()->frame().maxY(), vis.maxY());
    // Leaves as soon as the banner is hidden and gives up after 600 slices of 0.02 s, about 12
    // seconds.
    for (int i = 0; i < 600 && banner->window()->isVisible(); ++i)
        pf::RunLoop::mainRunLoop().runForTimeInterval(0.02);
    EXPECT_FALSE(banner->window()->isVisible());
}

// The manager is declared before the controller pointer, so it is destroyed after it; the
// controller is handed its address and not a share in it.
TEST(TevExportJobProgressWindow, ListsJobsAndIsReleased)
{
    TevExportJobManager jobs;
    auto op = std::make_shared<pf::BlockOperation>([] {});
    auto job = std::make_shared<TevExportJobInfo>("Export to folder", op);
    // One failed item is added so that the job's line has a failure to count; the "1" looked for
    // below does not occur in the job's title.
    job->failedItems()->addObject(std::make_shared<TevExportFailedItem>(pf::Dictionary{{kTevExportSourceFilePath, "/p/a.jpg"}}, "unreadable"));
    jobs.addJob(job);
    // The empty operation must have finished before the window reads the job, so that the line
    // does not depend on timing.
    jobs.queue().waitUntilAllOperationsAreFinished();
    auto c = TevExportJobProgressWindowController::sharedController();
    EXPECT_EQ(c, TevExportJobProgressWindowController::sharedController());
    c->showWindow(nullptr);
    c->setJobManager(&jobs);
    ASSERT_EQ(c->jobLines().size(), 1u);
    EXPECT_NE(c->jobLines()[0].find("Export to folder"), std::string::npos);
    EXPECT_NE(c->jobLines()[0].find("1"), std::string::npos);
    EXPECT_TRUE(c->window()->isVisible());
    TevExportJobProgressWindowController::releaseSharedController();
    EXPECT_FALSE(TevExportJobProgressWindowController::hasSharedController());
    // The test's own pointer keeps the controller alive after the release, which is why its window
    // can still be asked whether it closed.
    EXPECT_FALSE(c->window()->isVisible());
}

// The cells' images: each field a composer of its skin key and stage, the group
// arrays by level, the markers by kind and level; keys the design lacks still have
// their composer (it draws nothing). The instance the application keeps is the
// thumbnail cells' set.
TEST(TevSharedGUIParts, EveryImageIsAComposerOfItsSkinKey)
{
    pf::Application::sharedApplication();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign("tsb").ok());
    auto parts = std::make_shared<TevSharedGUIParts>();
    // Turns a composer into the key it draws. A null or a composer of another class gives a
    // readable text instead, so a mismatch shows up as a plain string difference.
    auto key = [](const TevImageComposerRef& c) {
        auto s = std::dynamic_pointer_cast<TevSkinImageComposer>(c);
        return s ? s->fullKey() : std::string("(not a skin image)");
    };
    const std::pair<TevImageComposerRef, const char*> fields[] = {
        {parts->favoriteFlagIcon(), "TEV_IDI_THUMBNAIL_BTN_FAVORITE_ON_NORMAL"},
        {parts->uploadFlagIcon(), "TEV_IDI_THUMBNAIL_ICON_TAG_TO_UPLOAD"},
        {parts->rotateLeftIcon(), "TEV_IDI_THUMBNAIL_BTN_ROTATE_CCW_NORMAL"},
        {parts->rotateRightIcon(), "TEV_IDI_THUMBNAIL_BTN_ROTATE_CW_NORMAL"},
        {parts->linkSoundIcon(), "TEV_IDI_THUMBNAIL_ICON_LINK_SOUND"},
        {parts->groupIcon(), "TEV_IDI_THUMBNAIL_BTN_GROUP_OFF_NORMAL"},
        {parts->facePinImage(), "TEV_IDC_PEOPLE_FRAME_PIN_RED"},
        {parts->checkOnImage(), "TEV_IDC_RAW_THUMBNAIL_CHECK_BOX_ON"},
        {parts->checkOffImage(), "TEV_IDC_RAW_THUMBNAIL_CHECK_BOX_OFF"},
        {parts->movieCutIcon(), "TEV_IDI_THUMBNAIL_ICON_MOVIE_CUT"},
        {parts->removeThumbnailButtonImage(), "TEV_IDI_WINDOW_CLOSE_BTN_NORMAL"},
        {parts->groupThumbIconContinuousShots(), "TEV_IDI_THUMBNAIL_ICON_GP_CONTINUOUS_SHOTS"},
        {parts->groupThumbIconTimeLapse(), "TEV_IDI_THUMBNAIL_ICON_GP_TIMELAPSE"},
        {parts->groupThumbIconBKT(), "TEV_IDI_THUMBNAIL_ICON_GP_BKT"},
        {parts->groupThumbIconMR(), "TEV_IDI_THUMBNAIL_ICON_GP_MR"},
        {parts->groupThumbIconPanorama(), "TEV_IDI_THUMBNAIL_ICON_GP_PANORAMA"},
        {parts->groupThumbIconSameName(), "TEV_IDI_THUMBNAIL_ICON_GP_SAME_NAME"},
        {parts->groupThumbMoviePlayButtonImageNormal(), "TEV_IDI_THUMBNAIL_BTN_GP_TIMELAPSE_NORMAL"},
        {parts->groupThumbMoviePlayButtonImageHover(), "TEV_IDI_THUMBNAIL_BTN_GP_TIMELAPSE_HOVER"},
    };
    for (const auto& [composer, expected] : fields)
        EXPECT_EQ(key(composer), expected);

    // These sizes guard the fixed indexes used below: five levels for each frame array, and six
    // marker kinds times five levels, 30, for the markers.
    ASSERT_EQ(parts->groupThumbFrameImageArray().size(), 5u);
    ASSERT_EQ(parts->groupThumbFrameBaseArray().size(), 5u);
    ASSERT_EQ(parts->groupThumbFrameMemberImageArray().size(), 5u);
    ASSERT_EQ(parts->groupThumbMarkerArray().size(), 30u);
    // Markers lie kind by kind, five levels each, with levels counted from 1. Start-centre is the
    // second kind, so level 3 is at 1 * 5 + (3 - 1) = 7; the last kind at level 5 is at 5 * 5 + 4
    // = 29.
    EXPECT_EQ(key(parts->groupThumbMarkerArray()[7]), "TEV_IDI_GROUP_ICON_START_MK_CENTER_3");
    EXPECT_EQ(parts->groupThumbMarker(TevSharedGUIParts::kStartCenter, 3), parts->groupThumbMarkerArray()[7]);
    EXPECT_EQ(key(parts->groupThumbMarkerArray()[29]), "TEV_IDI_GROUP_ICON_END_MK_DOWN_5");
    // Level 6 is past the last one. It must give null and not run on into the next kind's entries.
    EXPECT_EQ(parts->groupThumbMarker(TevSharedGUIParts::kEndDown, 6), nullptr);
    EXPECT_EQ(key(parts->groupThumbFrameBaseArray()[1]), "TEV_IDI_GROUP_ICON_BASE_2");
    auto frame = std::dynamic_pointer_cast<TevFrameImageComposer>(parts->groupThumbFrameImageArray()[0]);
    ASSERT_TRUE(frame);
    // The centre key comes last and the left-top key first. The plain frame leaves its centre
    // empty, while the member frame below names one.
    EXPECT_EQ(frame->skinKeys().back(), "") << "no centre";
    EXPECT_EQ(frame->skinKeys().front(), "TEV_IDC_GROUP_THUMBNAIL_FRAME2_1_LEFT_TOP");
    auto member = std::dynamic_pointer_cast<TevFrameImageComposer>(parts->groupThumbFrameMemberImageArray()[4]);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->skinKeys().back(), "TEV_IDC_GROUP_THUMBNAIL_FRAME_EX_5_CENTER");
    // A key the design does not paint: a composer of no size.
    if (!skin->hasImageForSkinKey("TEV_IDI_THUMBNAIL_ICON_MOVIE_CUT")) {
        EXPECT_EQ(parts->movieCutIcon()->naturalSize().width, 0);
    }

    TevSharedGUIParts::setSharedParts(parts);
    EXPECT_EQ(TevSharedGUIParts::sharedParts(), parts);
    EXPECT_EQ(TevThumbnailCellImages::shared().get(), static_cast<TevThumbnailCellImages*>(parts.get()));
    // Drops the last strong reference, so the check below fails if either registration kept the
    // set alive.
    parts.reset();
    EXPECT_EQ(TevThumbnailCellImages::shared(), nullptr) << "the application keeps the set, the cells do not";
}

// The first-run guide's photo-editor test: raster-graphics applications that open images
// and whose program is there, whatever their name.
TEST(TevAppSearch, PhotoEditorsAreFoundByWhatTheyDoNotByTheirName)
{
    char tmpl[] = "/tmp/lumio-appsearch-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    const fs::path apps = root / "applications";
    fs::create_directories(apps);
    const struct {
        const char* file;
        const char* body;
        bool found;
    } entries[] = {
        {"a-editor.desktop", "Name=Pixel Editor\nExec=/bin/true %F\nCategories=Graphics;RasterGraphics;\nMimeType=image/jpeg;", true},
        {"b-photoshop.desktop", "Name=Adobe Photoshop 2025\nExec=/bin/true\nCategories=Office;\nMimeType=image/jpeg;", false},
        {"c-hidden.desktop", "Name=Hidden Editor\nExec=/bin/true\nCategories=RasterGraphics;\nMimeType=image/png;\nNoDisplay=true", false},
        {"d-missing.desktop", "Name=Gone Editor\nExec=/nonexistent/editor\nCategories=RasterGraphics;\nMimeType=image/png;", false},
        {"e-text.desktop", "Name=Notes\nExec=/bin/true\nCategories=RasterGraphics;\nMimeType=text/plain;", false},
    };
    std::vector<std::string> expected;
    for (const auto& e : entries) {
        std::ofstream(apps / e.file) << "[Desktop Entry]\nType=Application\n" << e.body << "\n";
        if (e.found)
            expected.push_back((apps / e.file).string());
    }
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // The values are copied into strings before setenv is called, because the pointers from getenv
    // may no longer be valid after the environment changes.
    const std::string savedHome = home ? home : "", savedDirs = dirs ? dirs : "";
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
    // Both searches must pick the same single entry; this one returns the path of its desktop
    // file, the other its name and program.
    EXPECT_EQ(TevAppSearch::searchPhotoShop(), expected);
    const auto editors = TevAppSearch::searchPhotoEditors();
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(editors[0].name, "Pixel Editor");
    // The Exec line reads "/bin/true %F"; the program is the command without its placeholder.
    EXPECT_EQ(editors[0].program, "/bin/true");
    ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
    fs::remove_all(root);
}
