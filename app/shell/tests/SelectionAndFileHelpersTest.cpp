// Selection boxes, colour marks, the clean-up of a file's records, and the file helpers.
#include "CacheTestSupport.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "sdk/folderview/FolderView.h"
#include "app/shell/ZRAppController.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <filesystem>
#include <thread>

using namespace cache_test;
namespace fs = std::filesystem;

namespace {

// The selection-box pane of a browse window, built as the window builds it; the
// delegate hears of it as the program's notification reaches it.
struct BoxPane {
    // Keeps the boxes' views alive. The controller under test does not retain them, so dropping
    // this pointer is how a test makes the pane disappear.
    std::shared_ptr<ZRSelectionBoxController> controller;
    // Builds the pane and passes its creation notice to the app, after which the app knows the
    // boxes' views. Skipping the notice would leave the app answering as if there were no pane.
    void buildAndAnnounceTo(ZRAppController& app)
    {
        // The observer has to be in place before the pane is built, because the notice is sent
        // during that call. It is removed straight afterwards, so it never outlives the app it
        // refers to.
        auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            "zrSelectionBoxHadBeenCreatedNotification", nullptr, [&app](const pf::Notification& n) { app.notified(n); });
        controller = ZRSelectionBoxController::selectionBoxController(nullptr);
        pf::NotificationCenter::defaultCenter().removeObserver(token);
    }
    // 1 means box A and any other number box B. A box without a view answers an empty list.
    std::vector<std::string> pathsIn(int which) const
    {
        auto& view = which == 1 ? controller->getSelectionBoxThumbnailViewA() : controller->getSelectionBoxThumbnailViewB();
        return view ? view->getAllThumbFullPath() : std::vector<std::string>{};
    }
};

// Adds to the catalogue fixture a controller under test and a record of four kinds of
// notification. The controller is not registered for the pane's notice here; tests hand it over
// themselves.
class SelectionTest : public CatalogueFixture {
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        // Empties the virtual folders, so the counts in a test come from the paths it adds.
        for (const auto& f : ZRDBVirtualFolder::allVirtualFolders())
            f->removeAllPaths();
        // One list receives all four names, so it also shows the order in which they were sent.
        for (const char* name : {"kTevFileRecordRemovedNotification", "kTevFavoriteFlagChangedNotification",
                                 "kTevLastImportRemoveFilesNotification", "kTevImportedItemsNotification"})
            tokens.push_back(pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
                name, nullptr, [this](const pf::Notification& n) { notes.push_back(n); }));
    }
    void TearDown() override
    {
        // The observers hold a pointer to this fixture, so they must be removed before it is
        // destroyed, or a later notification would write into a dead object.
        for (auto t : tokens)
            pf::NotificationCenter::defaultCenter().removeObserver(t);
        CatalogueFixture::TearDown();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& n : notes)
            out.push_back(n.name());
        return out;
    }
    // Declared before the app, which is built on it, so it is constructed first and destroyed
    // last.
    pf::UserDefaults defaults{"test", tmp.path("defaults.plist")};
    ZRAppController app{defaults};
    std::vector<pf::ObserverToken> tokens;
    std::vector<pf::Notification> notes;
};

// Puts two files in the same places and removes one, so the file that stays shows that the
// clean-up reaches no further than the path it was given.
TEST_F(SelectionTest, RemovingAFileClearsEveryVirtualFolderAndItsMark)
{
    const std::string gone = pictures + "/gone.jpg", kept = pictures + "/kept.jpg";
    for (const auto& f : ZRDBVirtualFolder::allVirtualFolders()) {
        f->addPath(gone);
        f->addPath(kept);
    }
    ZRDBColorMark::mark_which({gone}, 2);
    ZRDBColorMark::mark_which({kept}, 3);
    writeSized(gone, 10);
    writeSized(kept, 10);
    BoxPane pane;
    // Built after the virtual folders were filled, so the boxes load both files and the later
    // removal has something to take out of the views.
    pane.buildAndAnnounceTo(app);
    // The boxes show what their virtual folders hold.
    for (int which : {1, 2})
        ASSERT_EQ(pane.pathsIn(which).size(), 2u) << which;

    app.removeAllInfoOfFile(gone);
    for (const auto& f : ZRDBVirtualFolder::allVirtualFolders()) {
        EXPECT_FALSE(f->containsPath(gone)) << f->name();
        EXPECT_TRUE(f->containsPath(kept)) << f->name();
    }
    // 0 is the answer for a path without a mark; the other file keeps its mark 3.
    EXPECT_EQ(ZRDBColorMark::markNumForPath(gone), 0);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(kept), 3);
    // Both boxes of the pane let the file go.
    EXPECT_EQ(pane.pathsIn(1), std::vector<std::string>{kept});
    EXPECT_EQ(pane.pathsIn(2), std::vector<std::string>{kept});
    // Compares the whole list, so a missing, extra or reordered notification fails. The size is
    // also assured before the entries are read by index below.
    ASSERT_EQ(names(), (std::vector<std::string>{"kTevFileRecordRemovedNotification",
                                                 "kTevFavoriteFlagChangedNotification",
                                                 "kTevLastImportRemoveFilesNotification"}));
    EXPECT_EQ(notes[0].userInfo().at("kTevFileRecordRemovedNotificationFilePathArray"), pf::Value(pf::Array{gone}));
    EXPECT_EQ(notes[1].userInfo().at("kTevFavoriteFlagChangedNotificationIsFavorite"), pf::Value(false));
    EXPECT_EQ(notes[2].userInfo().at("kTevLastImportRemoveFilesNotificationFilePathArray"), pf::Value(pf::Array{gone}));

    // A file in none of them still announces all three; nil does nothing.
    notes.clear();
    // The announcement does not depend on a record having been found, so listeners hear of files
    // the catalogue never knew.
    app.removeAllInfoOfFile(pictures + "/never.jpg");
    EXPECT_EQ(notes.size(), 3u);
    notes.clear();
    // The empty string takes the place of nil here and ends the call before anything is announced.
    app.removeAllInfoOfFile("");
    EXPECT_TRUE(notes.empty());
}

TEST_F(SelectionTest, BoxMembershipNeedsThePaneAndSkipsFoldersAndOtherFiles)
{
    const std::string img = pictures + "/in.jpg", out = pictures + "/out.jpg", text = pictures + "/notes.txt";
    writeSized(img, 10);
    writeSized(out, 10);
    writeSized(text, 10);
    // The image is in box B's virtual folder before there is a pane. The two answers below are
    // still false, even for an empty list, because without a pane the boxes count as unknown.
    ZRDBVirtualFolder::selectionB()->addPath(img);
    EXPECT_FALSE(app.checkPathFromArrayInSelectionB({}));
    EXPECT_FALSE(app.checkPathFromArrayInSelectionB({img}));

    // Held by pointer so that the test can drop the pane halfway through.
    auto pane = std::make_unique<BoxPane>();
    pane->buildAndAnnounceTo(app);
    // With a pane an empty list is true, as no image in it is missing from the box. In the next
    // line the folder and the text file are passed over, which leaves the one image that is in box
    // B.
    EXPECT_TRUE(app.checkPathFromArrayInSelectionB({}));
    EXPECT_TRUE(app.checkPathFromArrayInSelectionB({pictures, img, text}));
    // One image outside the box is enough to make the answer false.
    EXPECT_FALSE(app.checkPathFromArrayInSelectionB({img, out}));
    EXPECT_FALSE(app.checkPathFromArrayInSelectionA({img}));
    EXPECT_TRUE(app.isPathInSelectionB(img));
    EXPECT_FALSE(app.isPathInSelectionA(img));
    EXPECT_EQ(app.pathArrayInSelectionB(), std::vector<std::string>{img});

    // A moved folder: the boxes' thumbnails inside it take the new path, others stay.
    ASSERT_EQ(pane->controller->addFiles_from_to({img}, nullptr, 1).size(), 1u);
    // Box A now holds in.jpg, and box B holds in.jpg and out.jpg.
    ASSERT_EQ(pane->controller->addFiles_from_to({out}, nullptr, 2).size(), 1u);
    // Nothing is moved on disk; the call rewrites the paths the boxes hold, such as
    // pictures/in.jpg to pictures-moved/in.jpg.
    app.replaceDirPathInSelectionBoxFrom_to(pictures, pictures + "-moved");
    EXPECT_EQ(pane->pathsIn(1), std::vector<std::string>{pictures + "-moved/in.jpg"});
    EXPECT_EQ(pane->pathsIn(2), (std::vector<std::string>{pictures + "-moved/in.jpg", pictures + "-moved/out.jpg"}));
    // "pictures-mov" is the beginning of "pictures-moved" as text but not a folder above the file,
    // so the comparison must respect whole folder names.
    app.replaceDirPathInSelectionBoxFrom_to(pictures + "-mov", "/elsewhere");
    EXPECT_EQ(pane->pathsIn(1), std::vector<std::string>{pictures + "-moved/in.jpg"}) << "a name that only begins alike";
    // The views are not retained: with the pane gone the boxes are unknown again.
    pane.reset();
    // Must pass quietly, because the views the app was told about no longer exist.
    app.replaceDirPathInSelectionBoxFrom_to("/x", "/y");
    EXPECT_FALSE(app.checkPathFromArrayInSelectionB({img}));
}

// Follows a rename from the folder tree's notification through the window to the folder on disk,
// and from there to the paths held in the selection box.
TEST_F(SelectionTest, TheBoxesFollowAFolderRenamedInTheBrowseWindowsFolderTree)
{
    const std::string folder = pictures + "/trip", inside = folder + "/day.jpg";
    fs::create_directories(folder);
    fixtures::writeJPEG(inside, *fixtures::quadrants(16, 16));
    auto window = ZRBrowsWindowController::controllerWithWindowNibName("ZRBrowsWindow", &defaults);
    ASSERT_NE(window, nullptr);
    window->initWindowWithFrame(pf::Rect(0, 0, 1000, 700));
    window->setupBrowseWindow();
    // Makes the app the window's owner, linking the two before the rename is announced.
    window->setOwner(&app);
    BoxPane pane;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "zrSelectionBoxHadBeenCreatedNotification", nullptr, [this](const pf::Notification& n) { app.notified(n); });
    // This pointer shares ownership of the window while pointing at its pane, so the pane cannot
    // outlive the window that owns it. The observer above must be in place first, to pass on the
    // notice sent when the pane is made.
    pane.controller = std::shared_ptr<ZRSelectionBoxController>(window, window->selectionBoxController());
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(pane.controller->addFiles_from_to({inside}, nullptr, 2).size(), 1u);

    // The user renames the folder in place in the folder tree.
    ASSERT_NE(window->bwcFolderView(), nullptr);
    // Sent with the window's own folder view as the sender. The old folder is given as a full path
    // but the new name without one, so "journey" ends up beside the old "trip".
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        kFolderViewNodeRenameNotification, window->bwcFolderView(),
        pf::Dictionary{{kFolderViewNodeRenameSourcePathKey, pf::Value(folder)},
                       {kFolderViewNodeRenameNewNameKey, pf::Value("journey")}});
    // The rename has to have happened on disk before the boxes' new paths mean anything.
    ASSERT_TRUE(fs::exists(pictures + "/journey/day.jpg"));
    EXPECT_EQ(pane.pathsIn(2), std::vector<std::string>{pictures + "/journey/day.jpg"});
    EXPECT_TRUE(app.checkPathFromArrayInSelectionB({pictures + "/journey/day.jpg"}));
    window->close();
}

TEST_F(SelectionTest, MarksColoursNamesAndMoves)
{
    EXPECT_EQ(app.markName(1), ""); // named by the start-up
    EXPECT_EQ(app.colorMarkColors().size(), 3u);
    // There are three marks, numbered from 1, so 4 has no colour and gives an empty answer.
    EXPECT_FALSE(app.markColor(4));
    auto mark = ZRDBColorMark::colorMarkWhich(2);
    ASSERT_TRUE(mark);
    // Colour and name are changed through the catalogue's mark and read back through the app,
    // which shows that both work on the same record.
    ASSERT_TRUE(mark->setColor({0.1, 0.2, 0.3, 1.0}));
    ASSERT_TRUE(mark->setIdentifier("Client picks"));
    EXPECT_EQ(app.markName(2), "Client picks");
    EXPECT_EQ(*app.markColor(2), (std::vector<double>{0.1, 0.2, 0.3, 1.0}));

    ZRDBColorMark::mark_which({"/p/a.jpg", "/p/b.jpg"}, 1);
    // The mark moves with the file: 1 is found at the new path, and the old one falls back to 0.
    ASSERT_TRUE(app.updateMarkNum_with({"/p/a.jpg"}, {"/q/a.jpg"}));
    EXPECT_EQ(app.markNumForPath("/q/a.jpg"), 1);
    EXPECT_EQ(app.markNumForPath("/p/a.jpg"), 0);
    // removePaths drops only the paths of that mark.
    ZRDBColorMark::mark_which({"/p/c.jpg"}, 3);
    // c.jpg carries mark 3, so asking mark 1 to remove it must leave it alone, although it is in
    // the list.
    ASSERT_TRUE(ZRDBColorMark::colorMarkWhich(1)->removePaths({"/p/b.jpg", "/p/c.jpg"}));
    EXPECT_EQ(app.markNumForPath("/p/b.jpg"), 0);
    EXPECT_EQ(app.markNumForPath("/p/c.jpg"), 3);
}

TEST_F(SelectionTest, ImportedItemsAreAnnouncedOnTheMainThread)
{
    // Called on the main thread, the notification has arrived by the time the call returns. A nil
    // value gives an empty dictionary, not an entry holding nil.
    app.notifyImportedItems(pf::Value());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].userInfo().empty());
    notes.clear();
    // join ends the worker, but the notification still has to be delivered by the main run loop.
    // That keeps the fixture's list from being written on another thread.
    std::thread([this] { app.notifyImportedItems(pf::Value(pf::Array{"/p/1.jpg"})); }).join();
    // Runs the loop in slices of 0.05 seconds and stops as soon as the notification is there, or
    // after 30 seconds, when the size check below fails.
    const double deadline = pf::Date::now().unixSeconds() + 30;
    while (notes.empty() && pf::Date::now().unixSeconds() < deadline)
        pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode,
                                                         pf::Date::fromUnix(pf::Date::now().unixSeconds() + 0.05));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].userInfo().at("kTevImportedItemsArray"), pf::Value(pf::Array{"/p/1.jpg"}));
}

// The least a thumbnail needs for the TIFF filter, which asks it for its path, so the test needs
// no real thumbnails or views.
struct Thumb {
    std::string path;
    const std::string& fullPath() const { return path; }
};

TEST_F(SelectionTest, FileHelpers)
{
    // Filing dates.
    const std::string old = pictures + "/old.jpg", shot = pictures + "/shot.jpg", png = pictures + "/a.png";
    fixtures::writeJPEG(old, *fixtures::quadrants(16, 16));
    fixtures::writeJPEG(shot, *fixtures::quadrants(16, 16));
    ASSERT_TRUE(fixtures::exiftoolWrite(old, {"-Make=TEVARNE", "-DateTimeOriginal=1904:06:01 10:00:00"}));
    ASSERT_TRUE(fixtures::exiftoolWrite(shot, {"-Make=TEVARNE", "-DateTimeOriginal=2021:03:04 05:06:07"}));
    // A capture date in 1904 gives no answer at all. The file's own date is not used instead,
    // although this file has a recent one.
    EXPECT_FALSE(app.suitableDateFromPath(old));
    auto d = app.suitableDateFromPath(shot);
    ASSERT_TRUE(d);
    EXPECT_EQ((std::vector<int>{d->year, d->month, d->day, d->hour, d->minute, d->second}),
              (std::vector<int>{2021, 3, 4, 5, 6, 7}));
    // Ten bytes that hold no Exif data, so the date comes from the file itself, which was written
    // a moment ago.
    writeSized(png, 10);
    auto fileDate = app.suitableDateFromPath(png);
    ASSERT_TRUE(fileDate);
    EXPECT_GE(fileDate->year, 2024);
    EXPECT_FALSE(app.suitableDateFromPath(pictures + "/missing.jpg"));

    // LZW-compressed TIFF files leave the list.
    const std::string lzw = pictures + "/lzw.tif", plain = pictures + "/plain.tif";
    fixtures::writeTIFF(lzw, *fixtures::quadrants(8, 8), true);
    fixtures::writeTIFF(plain, *fixtures::quadrants(8, 8), false);
    bool removed = false;
    // The remaining paths keep their order, and a file that is not a TIFF passes through.
    EXPECT_EQ(app.removeCompressTiffPathFromArray_isRemove({lzw, plain, shot}, &removed),
              (std::vector<std::string>{plain, shot}));
    EXPECT_TRUE(removed);
    // The flag is still true from the call above, so this also shows that it is set back to false
    // when nothing is removed. Duplicates are kept.
    EXPECT_EQ(app.removeCompressTiffPathFromArray_isRemove({plain, plain}, &removed),
              (std::vector<std::string>{plain, plain}));
    EXPECT_FALSE(removed);
    // The flag is optional; a null pointer must not be written to.
    EXPECT_EQ(app.removeCompressTiffPathFromArray_isRemove({lzw}, nullptr), std::vector<std::string>{});
    std::vector<std::shared_ptr<Thumb>> thumbs{std::make_shared<Thumb>(Thumb{lzw}), std::make_shared<Thumb>(Thumb{plain})};
    auto left = app.removeCompressTiffThumbnailsFromArray_isRemove(thumbs, &removed);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->path, plain);
    EXPECT_TRUE(removed);

    // A JPEG without an MP index answers its own bytes.
    EXPECT_EQ(app.imageDataOfMPOFile_atIndex(shot, 3), fixtures::readAll(shot));
    EXPECT_TRUE(app.imageDataOfMPOFile_atIndex(pictures + "/missing.jpg", 0).empty());

    // The older product's catalogue beside ours counts only with its marker file.
    const std::string older = tmp.path("TEVARNEVistraDB");
    fs::create_directories(older);
    // The folder alone gives no answer; it is found once the marker file is inside it.
    EXPECT_FALSE(app.getKV1xDBPath());
    writeSized(older + "/PATH_MANAGEMENT.txt", 5);
    EXPECT_EQ(app.getKV1xDBPath(), older);
}

} // namespace
