// The browse window's own answers to thumbnail events and notices, with the real
// browse function, real pictures and a catalogue on disk: opening files and folders,
// the image view on a double-click, albums and persons as deeper levels, custom
// order files, emptied virtual folders, face detection start and the export-job
// indicator.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsSortFilter.h"
#include "app/browse/TevStatusBarExternalProcessViewController.h"
#include "app/navigation/TevDirectoryStack.h"
#include "platform/OperationQueue.h"
#include "platform/PropertyList.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Event.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/TevExportJobProgressWindowController.h"
#include "sdk/slideshow/KVSlideshowController.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"
#include "sdk/ui/TevNavigationBarView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// A black picture.
bool writeJPEG(const std::string& path) { return browsetest::writeTestJPEG(path, 64, 48, 0); }

// Returns a raw interface pointer that the caller must give back with Release(). A failed creation
// is recorded with EXPECT, because the ASSERT macros can't be used in a function that returns a
// value, so the function carries on and the pointer may still be null.
template <class I>
I* create(TevDB4IID iid) {
    I* p = nullptr;
    EXPECT_EQ(TevDB4_CreateInstance(iid, &p), kTevDB4_OK);
    return p;
}

// Aims at the middle of the picture inside its cell, not of the cell itself, and converts that
// point to window coordinates, which the event carries. The index must be valid and the view
// loaded: a kTevNotFound from indexOfPath would be passed straight on to the frame lookup.
pf::Event clickAt(TevKV3ThumbnailView& v, std::size_t index, std::uint64_t flags, int clicks) {
    const pf::Rect f = v.imageFrameInCellFrame(v.thumbFrameWithThumbnailIndex(index));
    const pf::Point inWindow = v.convertPoint_toView(pf::Point{f.midX(), f.midY()}, nullptr);
    return pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, inWindow, flags, v.window(), clicks);
}

// Compares full paths exactly, so the caller builds them the same way as the data source, from
// folder_ plus "/" and the name. No match gives kTevNotFound.
std::size_t indexOfPath(TevKV3ThumbnailView& v, const std::string& path) {
    for (std::size_t i = 0; i < v.numberOfThumbnails(); ++i)
        if (v.thumbnailAtIndex(i)->fullPath() == path) return i;
    return kTevNotFound;
}

// Both halves are needed: the count alone could match while loading is still going on, and an idle
// view alone says nothing about which content it holds. Meant to be polled through spinUntil.
bool loaded(TevKV3ThumbnailView& v, std::size_t count) { return !v.isLoading() && v.numberOfThumbnails() == count; }

// Sorted, so that comparisons test which files are shown and do not depend on the sort order the
// view happens to use.
std::vector<std::string> shownPaths(TevKV3ThumbnailView& v) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < v.numberOfThumbnails(); ++i) out.push_back(v.thumbnailAtIndex(i)->fullPath());
    std::sort(out.begin(), out.end());
    return out;
}

// Gives each test a small picture folder and, once the test asks for it, a browse window on it.
// The window is made by the test and not in SetUp, so that a test can set defaults or hooks that
// must be in place first.
class BrowseCoreRows : public BrowseFixture {
protected:
    // Builds a.jpg, b.jpg, c.jpg and the folder inner. With subfolders shown in the thumbnails
    // that makes 3 + 1 = 4 entries, the count the tests wait for; inner itself holds one picture.
    // The defaults have to be written before a window exists, since tests that just call
    // startBrowseFunction() reach this folder through the stored path.
    void SetUp() override {
        BrowseFixture::SetUp();
        folder_ = tempDir() + "/pictures";
        fs::create_directories(folder_ + "/inner");
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(writeJPEG(folder_ + "/" + name));
        ASSERT_TRUE(writeJPEG(folder_ + "/inner/deep.jpg"));
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        defaults().setBool_forKey(true, "zrUDOptionDispSubFInThumbViewKey");
    }
    // The window goes before the base fixture is torn down. It can be null here, either because
    // SetUp stopped early or because a test has already released it.
    void TearDown() override {
        if (window_) window_->close();
        window_.reset();
        BrowseFixture::TearDown();
    }
    // The window with the browse function current, showing the folder.
    void openWithBrowseFunction() {
        // An ASSERT that fails in this helper ends the helper but not the test that called it, so
        // a test that depends on the browse function checks it again.
        window_ = makeWindow();
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        ASSERT_TRUE(window_->setPluginObj(nullptr));
        window_->showWindow(nullptr);
        // The folder loads in the background, hence the wait below until all four entries are
        // there; clicks need the finished layout.
        window_->showFolder(folder_);
        ASSERT_TRUE(spinUntil([&] { return loaded(*window_->firstThumbnailView(), 4); }));
    }
    // Null when the current plugin is of another class. The pointer does not own the plugin, so it
    // is fetched anew for each check instead of being kept.
    ZRBrowseFunctionPlugin* browseFunction() const {
        return dynamic_cast<ZRBrowseFunctionPlugin*>(window_->currentPlugin().get());
    }
    std::string folder_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

// Follows one window through both modes: 1 is the thumbnails, 2 the image view. The steps build on
// each other, because the folder can be opened by a double-click only after the window is back in
// mode 1.
TEST_F(BrowseCoreRows, ADoubleClickOnAPictureOpensTheImageViewAndAFolderOpensInTheWindow) {
    openWithBrowseFunction();
    auto view = window_->firstThumbnailView();
    ASSERT_TRUE(browseFunction());
    EXPECT_EQ(window_->browsMode(), 1);

    // A single click selects and stays in the thumbnails.
    auto e = clickAt(*view, indexOfPath(*view, folder_ + "/b.jpg"), 0, 1);
    view->mouseDown(e);
    EXPECT_EQ(window_->browsMode(), 1);
    // No picture has been handed to the function yet, which makes the value after the double-click
    // a real change.
    EXPECT_EQ(browseFunction()->imagePath(), std::nullopt);

    // A double-click on a picture: the image view shows that picture.
    e = clickAt(*view, indexOfPath(*view, folder_ + "/b.jpg"), 0, 2);
    view->mouseDown(e);
    // The window and the function each keep a mode of their own, and the two must agree after the
    // switch.
    EXPECT_EQ(window_->browsMode(), 2);
    EXPECT_EQ(browseFunction()->browsMode(), 2);
    EXPECT_EQ(browseFunction()->imagePath(), std::optional<std::string>(folder_ + "/b.jpg"));

    // In the image view a click on a thumbnail hands that file to the function.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "ClickedThumbnailNotification", view.get(),
        {{"thumbFullpath", pf::Value(folder_ + "/c.jpg")}, {"thumbOrgFullpath", pf::Value(folder_ + "/c.jpg")}});
    // Read straight after posting: the notice is delivered synchronously, so no wait is needed.
    EXPECT_EQ(browseFunction()->imagePath(), std::optional<std::string>(folder_ + "/c.jpg"));
    window_->doBrowsChangeToBrowsMode(nullptr);
    ASSERT_EQ(window_->browsMode(), 1);

    // A double-click on a folder opens it in the window.
    ASSERT_TRUE(spinUntil([&] { return loaded(*view, 4); }));
    // The index is looked up again, since the thumbnails may have been laid out or loaded anew on
    // the way back from the image view.
    e = clickAt(*view, indexOfPath(*view, folder_ + "/inner"), 0, 2);
    view->mouseDown(e);
    EXPECT_EQ(window_->browsMode(), 1);
    // The path changes at once, while the thumbnails follow later; that is why the next check
    // waits for the count to go from 4 to 1.
    EXPECT_EQ(window_->lastSelectedPath(), folder_ + "/inner");
    ASSERT_TRUE(spinUntil([&] { return loaded(*view, 1); }));
    EXPECT_EQ(shownPaths(*view), (std::vector<std::string>{folder_ + "/inner/deep.jpg"}));
}

// Two ways past the normal handling: a sender that is not the window's own view, and a modifier
// key. The first notices carry a valid path to an existing picture, so the sender alone can be the
// reason that nothing happens.
TEST_F(BrowseCoreRows, EventsFromElsewhereOrWithShiftGoTheirOwnWay) {
    openWithBrowseFunction();
    auto view = window_->firstThumbnailView();
    auto& nc = pf::NotificationCenter::defaultCenter();
    // A thumbnail view of another window or panel is not the window's.
    auto stranger = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, 100, 100));
    for (const char* name : {"ClickedThumbnailNotification", "DoubleclickedThumbnailNotification",
                             "EnterKeyDownInExtThumbnailNotification"})
        nc.postNotificationName_object_userInfo(name, stranger.get(), {{"thumbFullpath", pf::Value(folder_ + "/a.jpg")}});
    // These three checks cover what an accepted event could have changed: the mode, the folder and
    // a started slideshow.
    EXPECT_EQ(window_->browsMode(), 1);
    EXPECT_EQ(window_->lastSelectedPath(), folder_);
    EXPECT_EQ(window_->slideshowController(), nullptr);

    // Shift with the double-click starts the slideshow instead of the image view.
    auto e = clickAt(*view, indexOfPath(*view, folder_ + "/a.jpg"), pf::ShiftKeyMask, 2);
    view->mouseDown(e);
    EXPECT_EQ(window_->browsMode(), 1);
    ASSERT_NE(window_->slideshowController(), nullptr);
    EXPECT_TRUE(window_->slideshowController()->isRunning());
    // Ends the slideshow while its window still exists; TearDown closes the window right
    // afterwards.
    window_->slideshowController()->returnToWindow();
}

// The sound file is written after the folder was loaded, so the test does not look for its
// thumbnail. It posts the double-click notice itself, with the view as sender and the path of the
// file.
TEST_F(BrowseCoreRows, MoviesAndSoundsWithoutAnApplicationGiveTheAlert) {
    openWithBrowseFunction();
    auto view = window_->firstThumbnailView();
    // Files that no application here opens (no desktop file-type handlers in the test's environment).
    const std::string sound = folder_ + "/voice.wav";
    {
        // The inner block closes the stream, so the file is complete on disk before the notice
        // names it.
        std::ofstream out(sound, std::ios::binary);
        out << "RIFF";
    }
    // Both variables point to a directory that does not exist, so the lookup of desktop entries
    // finds nothing, whatever is installed on the machine. They apply to the whole process and are
    // therefore removed at the end of the test.
    setenv("XDG_DATA_DIRS", (tempDir() + "/no-applications").c_str(), 1);
    setenv("XDG_DATA_HOME", (tempDir() + "/no-applications").c_str(), 1);
    pf::testing::ModalScript script;
    const std::string expected = "No application is set to open \"voice.wav\".";
    bool asked = false;
    // The answer must be registered before the notice is posted, because the alert is modal and
    // comes up during the post. The key holds the full text, so the alert has to name the file by
    // its last part, voice.wav, and not by its path.
    script.answer("alert:" + expected, pf::kModalResponseStop, [&](pf::ModalWindow&) { asked = true; });
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "DoubleclickedThumbnailNotification", view.get(), {{"thumbFullpath", pf::Value(sound)}});
    EXPECT_TRUE(asked);
    EXPECT_TRUE(script.problems().empty()) << (script.problems().empty() ? "" : script.problems().front());
    EXPECT_EQ(window_->browsMode(), 1);
    unsetenv("XDG_DATA_DIRS");
    unsetenv("XDG_DATA_HOME");
}

// The window is neither shown nor given a browse function here: it must answer both notices from
// its construction on.
TEST_F(BrowseCoreRows, KeywordAlertAndSearchStart) {
    window_ = makeWindow();
    pf::testing::ModalScript script;
    script.answer("alert:Keywords cannot be added to this file.", pf::kModalResponseStop);
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrAddKeyAlertDisplayNotification", nullptr);
    // A fully consumed script shows that the alert really came up; without this check a notice
    // that did nothing would pass unseen.
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());

    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrSearchPanelDidSearchStartNotification", nullptr);
    // The address field now shows a title and not a path, so it must not accept typing.
    EXPECT_EQ(window_->addressField()->stringValue(), "Last Search Result");
    EXPECT_FALSE(window_->addressField()->isEditable());
}

// Runs an order file through its life: refused for an empty list, written, copied, kept where one
// exists, and moved. The later steps need the file written by the earlier ones.
TEST_F(BrowseCoreRows, CustomOrderFilesAreWrittenMovedAndCopied) {
    const std::string store = tempDir() + "/orders";
    fs::create_directories(store);
    // Sends the order files into the temporary directory, one per folder, named after a hash of
    // the folder's path. The lambda holds its own copy of the store path because the hook is
    // static and could be called after this scope.
    TevKV3ThumbnailDataSourceDirectory::setCustomSortInfoPathHook([store](const std::string& dir) {
        return store + "/" + std::to_string(std::hash<std::string>{}(dir)) + ".plist";
    });
    window_ = makeWindow();
    window_->showWindow(nullptr);
    window_->startBrowseFunction();
    auto view = window_->firstThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return loaded(*view, 4); }));
    auto& nc = pf::NotificationCenter::defaultCenter();
    // Asked from the same function that the hook redirects, so the test looks at the file that
    // belongs to this folder.
    const std::string file = TevKV3ThumbnailDataSourceDirectory::getCustomSortInfoPathForDirectory(folder_);

    // No thumbnails: nothing is written and the pop-up stays.
    const long before = window_->sortPopUpButton()->indexOfSelectedItem();
    nc.postNotificationName_object_userInfo("zrWriteCustomSortRequireNotification", nullptr,
                                            {{"thumbnails", pf::Value(pf::Array{})}});
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(window_->sortPopUpButton()->indexOfSelectedItem(), before);

    // The order c, a, b is not alphabetical, so finding it in the file proves that the sequence
    // was taken from the notice and not from a sort by name.
    pf::Array order;
    for (const char* name : {"c.jpg", "a.jpg", "b.jpg"})
        order.push_back(pf::Value(view->thumbnailAtIndex(indexOfPath(*view, folder_ + "/" + name))));
    nc.postNotificationName_object_userInfo("zrWriteCustomSortRequireNotification", nullptr,
                                            {{"thumbnails", pf::Value(order)}});
    pf::PropertyListFormat format{};
    // The notice carries thumbnail objects, but the file holds bare names without the folder. That
    // is what lets the same list stay valid after the folder is copied or moved.
    auto written = pf::PropertyList::readFromFile(file, &format);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(format, pf::PropertyListFormat::Binary);
    EXPECT_EQ(written.value(), pf::Value(pf::Array{pf::Value("c.jpg"), pf::Value("a.jpg"), pf::Value("b.jpg")}));
    // Writing an order also switches the window to it: entry 8 is selected in the pop-up and the
    // sort filter takes the same number for folders, so the two stay in step.
    EXPECT_EQ(window_->sortPopUpButton()->indexOfSelectedItem(), 8);
    EXPECT_EQ(window_->sortFilter().thumbSortIndexAtFolder(), 8);

    // A folder moved or copied takes its order file along; an existing one is kept.
    struct Case {
        const char* what;
        std::string dst;
        bool move, preexisting, sourceLeft;
    };
    // The move must stay last, since it takes away the source order file that both copies read.
    const Case cases[] = {
        {"copy", tempDir() + "/copied", false, false, true},
        {"copy onto a folder with its own order", tempDir() + "/own", false, true, true},
        {"move", tempDir() + "/moved", true, false, false},
    };
    for (const auto& c : cases) {
        const std::string to = TevKV3ThumbnailDataSourceDirectory::getCustomSortInfoPathForDirectory(c.dst);
        // The existing order has one name and the source order has three, so the size read back
        // tells which of them survived: 1 for kept, 3 for copied or moved.
        if (c.preexisting) { ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(pf::Array{pf::Value("x.jpg")}), to).ok()); }
        nc.postNotificationName_object_userInfo("zrRequireCustomSortPathUpdateInFolderNotification", nullptr,
                                                {{"src", pf::Value(folder_)}, {"dst", pf::Value(c.dst)}, {"mv", pf::Value(c.move)}});
        // The destination folders are never created by the test; the notice deals with the order
        // files alone.
        auto got = pf::PropertyList::readFromFile(to);
        ASSERT_TRUE(got.ok()) << c.what;
        EXPECT_EQ(got.value().arrayValue().size(), c.preexisting ? 1u : 3u) << c.what;
        EXPECT_EQ(fs::exists(file), c.sourceLeft) << c.what;
    }
    // The hook is static and would otherwise reach into the following tests, whose temporary
    // directory is a different one.
    TevKV3ThumbnailDataSourceDirectory::setCustomSortInfoPathHook(nullptr);
}

// A notice that a virtual folder was emptied may move the window only if that very folder is being
// shown. The place to return to is the folder selected in the tree, here inner.
TEST_F(BrowseCoreRows, AnEmptiedLastImportReturnsToTheFolderOfTheTree) {
    window_ = makeWindow();
    window_->showWindow(nullptr);
    window_->startBrowseFunction();
    ASSERT_TRUE(window_->bwcFolderView());
    // Selects inner in the tree, which later serves as the target of the return. The path is
    // cleared afterwards so that a return becomes visible as a change from empty to inner.
    ASSERT_TRUE(window_->goToDirectory(folder_ + "/inner"));
    ASSERT_EQ(window_->lastSelectedPath(), folder_ + "/inner");
    window_->setLastSelectedPath("");
    auto& nc = pf::NotificationCenter::defaultCenter();
    struct Case {
        const char* what;
        std::int32_t shownKind;
        const char* notice;
        bool returns;
    };
    // Kind 4 stands for the last import and kind 1 for the last search result. The first case
    // crosses the two, so the path must stay empty; in the other two the notice and the shown kind
    // match.
    const Case cases[] = {
        {"last search result emptied while the last import is shown", 4, "zrVirtualFolderHideLastSearchResult", false},
        {"last import emptied while it is shown", 4, "zrVirtualFolderHideLastImport", true},
        {"last search result emptied while it is shown", 1, "zrVirtualFolderHideLastSearchResult", true},
    };
    for (const auto& c : cases) {
        // Cleared for each case, or the return of the second case would make the third pass
        // without doing anything.
        window_->setLastSelectedPath("");
        auto item = std::make_shared<TevDirectoryStackItem>();
        item->setItemType(c.shownKind);
        // The stack is shared and the items of earlier cases stay on it, so the item added last is
        // the one that says what is shown now.
        TevDirectoryStack::sharedStack()->addItem(item);
        nc.postNotificationName_object(c.notice, nullptr);
        EXPECT_EQ(window_->lastSelectedPath(), c.returns ? folder_ + "/inner" : std::string()) << c.what;
    }
}

// Counts how often the window asks for a detection operation. The maker stands in for the real
// detection and hands out an empty operation, so the count depends on the window's decisions
// alone.
TEST_F(BrowseCoreRows, FaceDetectionStartsASecondAfterConstructionAndAfterAnImport) {
    // Atomic, so the count stays right even if the maker is called from another thread.
    std::atomic<int> made{0};
    auto maker = [&]() -> pf::OperationRef {
        ++made;
        return pf::BlockOperation::blockOperationWithBlock([] {});
    };
    // The queue is shared by the whole process, so its state is set here and not taken for
    // granted.
    TevOperationQueue::sharedQueue()->setDontAccept(false);
    struct Case {
        bool allowed;
        int expected;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        made = 0;
        // Set before the window is made, because the start is scheduled by the construction.
        defaults().setBool_forKey(c.allowed, "TevUDUseFaceDetection");
        window_ = makeWindow();
        // Early enough although the window already exists: the first start comes with a delay, so
        // it finds this maker in place.
        window_->setFaceDetectionOperationMaker(maker);
        // Nothing is queued during the construction itself.
        EXPECT_EQ(made.load(), 0);
        if (c.allowed) {
            EXPECT_TRUE(spinUntil([&] { return made.load() == 1; }));
        } else {
            // With detection switched off, neither the end of an import nor a direct call may ask
            // the maker for anything.
            pf::NotificationCenter::defaultCenter().postNotificationName_object("TevImportOperationDidEnd", nullptr);
            window_->startDetectingFaceIfNeeded();
            EXPECT_EQ(made.load(), 0);
            continue;
        }
        pf::NotificationCenter::defaultCenter().postNotificationName_object("TevImportOperationDidEnd", nullptr);
        // The notice asks for one more operation at once: the first start gave 1, so the count is
        // now 1 + 1 = 2.
        EXPECT_EQ(made.load(), c.expected + 1);
        // The maker refers to locals of this test, which are gone by the time TearDown runs, so
        // the window holding it has to go here. In the first case the window is replaced by the
        // next round instead.
        window_.reset();
    }
}

// Holds one export job open while the indicator, the banner and the menu command are checked, then
// lets it finish and checks the closing banner.
TEST_F(BrowseCoreRows, TheFirstExportJobAddsTheIndicatorAndItsWindowCommand) {
    window_ = makeWindow();
    window_->showWindow(nullptr);
    // Set before the job is added, so that adding it produces the banner text checked below.
    defaults().setBool_forKey(true, "TevUDExportNotifyWithPopupMessage");
    auto item = pf::MenuItem::itemWithTitle("jobs", "doPluginToolButton:");
    item->setTag(2270);
    // Without a job there is no indicator, and the command with tag 2270 is disabled.
    EXPECT_EQ(window_->validateMenuItem(*item), std::optional<bool>(false));
    EXPECT_EQ(window_->statusBarExternalProcessViewController(), nullptr);

    auto* jobs = TevOperationQueue::sharedQueue()->exportJobManager();
    // The job spins until this flag is set, which keeps it unfinished during the checks. It refers
    // to the flag by reference, so the test must wait for the job before leaving the scope.
    std::atomic<bool> release{false};
    auto job = std::make_shared<TevExportJobInfo>("export", pf::BlockOperation::blockOperationWithBlock([&] {
                                                  while (!release) std::this_thread::yield();
                                              }));
    jobs->addJob(job); // announces the job
    auto* indicator = window_->statusBarExternalProcessViewController();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->view()->superview(), window_->statusBarView());
    // At the right end of the bar, inside it.
    const pf::Rect at = indicator->view()->frame();
    EXPECT_GT(at.minX(), window_->statusBarView()->bounds().width() / 2);
    EXPECT_LE(at.maxX(), window_->statusBarView()->bounds().width());
    EXPECT_GE(at.minY(), 0);
    EXPECT_LE(at.maxY(), window_->statusBarView()->bounds().height());
    EXPECT_EQ(indicator->messageLabel()->stringValue(), ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KL3_WAITTING_EXPORT_IN_BACKGROUND"));
    EXPECT_NE(indicator->progressTimer(), nullptr) << "the added job starts the indicator's timer";
    const std::string click = "\n" + ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KL3_MSG_BATCH_TASK_BALLOON_CLICK");
    EXPECT_EQ(window_->exportBannerTexts(),
              (std::vector<std::string>{"Export job " + std::to_string(job->jobID()) + " has been added." + click}));
    // A second job keeps the one indicator.
    pf::NotificationCenter::defaultCenter().postNotificationName_object("TevExportAddedJobNotification", jobs);
    // Compared by address: the second notice must reuse the controller and not replace it with a
    // new one.
    EXPECT_EQ(window_->statusBarExternalProcessViewController(), indicator);

    // Validation does two things: it returns whether the item is enabled and it sets the tick on
    // the item. The command is enabled now, but the tick follows the progress window, which is
    // still hidden.
    EXPECT_EQ(window_->validateMenuItem(*item), std::optional<bool>(true));
    EXPECT_EQ(item->state(), pf::OffState);
    window_->doPluginToolButton_tag(item.get(), 0);
    EXPECT_TRUE(TevStatusBarExternalProcessViewController::isProgressWindowVisible());
    EXPECT_EQ(window_->validateMenuItem(*item), std::optional<bool>(true));
    EXPECT_EQ(item->state(), pf::OnState);
    // The same command hides the window again, so it works as a toggle.
    window_->doPluginToolButton_tag(item.get(), 0);
    EXPECT_FALSE(TevStatusBarExternalProcessViewController::isProgressWindowVisible());

    // The flag must be set before the wait, or the queue would never run empty.
    release = true;
    jobs->queue().waitUntilAllOperationsAreFinished();
    // The manager's own notice of the finished job reaches the window on the main thread.
    ASSERT_TRUE(spinUntil([&] { return window_->exportBannerTexts().size() == 2; }));
    // The count is 0 because the job's operation only waits and exports no file.
    EXPECT_EQ(window_->exportBannerTexts().back(),
              "Export job " + std::to_string(job->jobID()) + " has finished (0 files)." + click);
    // The job manager and the progress window controller are shared, so both are cleared to keep
    // this job out of later tests.
    jobs->removeFinishedJobs();
    TevExportJobProgressWindowController::releaseSharedController();
}

// ---- Albums and persons

class BrowseCatalogueLevels : public BrowseCoreRows {
protected:
    // Adds a catalogue to the picture folder: a.jpg and b.jpg belong to the album Summer, c.jpg to
    // none, written as album 0. The album is stored first because the file records need the ID it
    // is given.
    void SetUp() override {
        BrowseCoreRows::SetUp();
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        files_ = create<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        auto* albums = create<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        auto* rec = create<ITevDB4AlbumDBRecord>(IID_ITevDB4AlbumDBRecord);
        rec->SetName("Summer");
        ASSERT_EQ(albums->AddAlbumRecord(rec, &album_), kTevDB4_OK);
        rec->Release();
        albums->Release();
        for (const char* name : {"a.jpg", "b.jpg"}) fileIDs_.push_back(addFile(folder_ + "/" + name, album_));
        fileIDs_.push_back(addFile(folder_ + "/c.jpg", 0));
        // The inserts in addFile do not commit, so this one call covers all three files.
        ASSERT_EQ(files_->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    // Order matters: first the window, which may still use catalogue records, then the file
    // manager, then the library they come from. The base class finds the window already null and
    // skips it.
    void TearDown() override {
        if (window_) window_->close();
        window_.reset();
        if (files_) files_->Release();
        TevDatabase::releaseLibrary();
        BrowseCoreRows::TearDown();
    }
    // Stores one file record and returns its new ID. The name is what follows the last slash:
    // "/x/a.jpg" gives "a.jpg", and a path without a slash gives the whole text, since npos + 1
    // wraps to 0. The caller has to commit.
    std::uint64_t addFile(const std::string& path, std::uint64_t album) {
        auto* rec = create<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(path);
        rec->SetFileName(path.substr(path.find_last_of('/') + 1));
        rec->SetAlbumID(album);
        std::uint64_t id = 0;
        EXPECT_EQ(files_->InsertFileRecord(rec, &id), kTevDB4_OK);
        rec->Release();
        return id;
    }
    // The window browsing the given root data source.
    void browseRoot(const std::shared_ptr<TevKV3ThumbnailDataSource>& root, std::size_t count) {
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        // Lets the window's own folder finish loading first, so that late results of that load
        // cannot mix with those of the root pushed below.
        ASSERT_TRUE(spinUntil([&] { return loaded(*window_->firstThumbnailView(), 4); }));
        window_->popAllThumbnailDataSource();
        window_->pushThumbnailDataSource(root);
        ASSERT_TRUE(spinUntil([&] { return loaded(*window_->firstThumbnailView(), count); }));
    }
    // Index 0 is enough, as the roots used here hold a single entry, one album or one person.
    void doubleClickFirst() {
        auto view = window_->firstThumbnailView();
        auto e = clickAt(*view, 0, 0, 2);
        view->mouseDown(e);
    }
    // Looks through the direct subviews of the navigation area. Null means that no bar is shown,
    // which is the expected state at the root level.
    TevNavigationBarView* navigationBar() const {
        auto* area = window_->navigationAreaView();
        for (const auto& v : area->subviews())
            if (auto* bar = dynamic_cast<TevNavigationBarView*>(v.get())) return bar;
        return nullptr;
    }
    ITevDB4FileDBMgr* files_ = nullptr;
    // Filled by the catalogue when the album is added.
    std::uint64_t album_ = 0;
    // In the order of insertion: index 0 is a.jpg, 1 is b.jpg and 2 is c.jpg.
    std::vector<std::uint64_t> fileIDs_;
};

TEST_F(BrowseCatalogueLevels, AnAlbumOpensItsFilesOneLevelDeeperAndGoesBack) {
    CTevGeneralList<ITevDB4AlbumDBRecord> list;
    auto* albums = create<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
    ASSERT_EQ(albums->GetAlbumList(&list), kTevDB4_OK);
    albums->Release();
    // Plain pointers that hold no reference of their own. The list may therefore be released only
    // after the records have been handed to the data source.
    std::vector<ITevDB4AlbumDBRecord*> records;
    for (auto* i = list.First(); i; i = i->next) records.push_back(i->record);
    auto root = std::make_shared<TevKV3ThumbnailDataSourceAlbumDBRecord>();
    root->setAlbumDBRecordArray(records);
    list.ReleaseAll();
    browseRoot(root, 1);
    auto view = window_->firstThumbnailView();

    doubleClickFirst();
    // The root and the album on top of it: opening pushes a level and leaves the root in place for
    // the way back.
    ASSERT_EQ(window_->thumbsDataSourceArray().size(), 2u);
    auto top = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(window_->currentThumbnailDataSource());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->title(), "Summer");
    // One view state is saved for the level that was left; going back uses it up, so the count
    // returns to 0 at the end.
    EXPECT_EQ(window_->docViewStateStack().count(), 1u);
    ASSERT_TRUE(spinUntil([&] { return loaded(*view, 2); }));
    EXPECT_EQ(shownPaths(*view), (std::vector<std::string>{folder_ + "/a.jpg", folder_ + "/b.jpg"}));
    EXPECT_EQ(window_->sortPopUpButton()->selectedTag(), 1002);
    ASSERT_TRUE(top->controlAreaDispInfo());
    EXPECT_TRUE(top->controlAreaDispInfo()->visibleFavoriteButton());
    EXPECT_FALSE(top->controlAreaDispInfo()->visibleQuerySNSUploadFlagButton());
    EXPECT_EQ(top->controlAreaDispInfo()->visibleSortTypes(), 12);
    // The bar appears with the deeper level. Its expected items work out as 15 & ~6 = 9: the bits
    // 2 and 4 are cleared from the full set.
    auto* bar = navigationBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->titleTextField()->stringValue(), "Summer");
    // One album: no neighbour to step to.
    EXPECT_EQ(bar->visibleItems(), 15u & ~6u);

    // A picture inside the album is no deeper level: it opens nothing more.
    ASSERT_TRUE(spinUntil([&] { return !view->isLoading(); }));
    // Selected without a notification, so that the call below is the one thing that could open
    // anything.
    view->selectThumbnail_expandSelection_postNotification(view->thumbnailAtIndex(0), false, false);
    window_->doubleClickThumbnailInView(*view);
    EXPECT_EQ(window_->thumbsDataSourceArray().size(), 2u);

    window_->navigationBarGoBack(*bar);
    EXPECT_EQ(window_->thumbsDataSourceArray().size(), 1u);
    // The very same object as before, not a newly built root.
    EXPECT_EQ(window_->currentThumbnailDataSource(), root);
    EXPECT_EQ(navigationBar(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return loaded(*view, 1); }));
    EXPECT_EQ(window_->docViewStateStack().count(), 0u);
}

// Takes b.jpg and c.jpg, one from the album and one without any. Finding both shows that a
// person's files are gathered through the faces and not through the album.
TEST_F(BrowseCatalogueLevels, APersonOpensTheFilesWithTheFaces) {
    auto* faces = create<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
    auto* person = create<ITevDB4IndividualDBRecord>(IID_ITevDB4IndividualDBRecord);
    person->SetName("Aino");
    std::uint64_t personID = 0;
    ASSERT_EQ(faces->InsertIndividual(person, &personID), kTevDB4_OK);
    person->Release();
    for (std::uint64_t file : {fileIDs_[1], fileIDs_[2]}) {
        auto* face = create<ITevDB4FaceDBRecord>(IID_ITevDB4FaceDBRecord);
        face->SetFileID(file);
        face->SetIndividualID(personID);
        face->SetFaceRect(0.1f, 0.1f, 0.3f, 0.3f);
        std::uint64_t faceID = 0;
        EXPECT_EQ(faces->InsertFace(face, pf::Data(), pf::Data(), &faceID), kTevDB4_OK);
        face->Release();
    }
    // Committed before the window is opened, so the data source finds the person and the faces in
    // the catalogue.
    ASSERT_EQ(faces->Commit(kTevDB4CommitAll), kTevDB4_OK);
    faces->Release();

    // Unlike the album root, this source is given no records: it reads the persons from the
    // catalogue itself and finds one.
    browseRoot(std::make_shared<TevKV3ThumbnailDataSourceIndividual>(), 1);
    auto view = window_->firstThumbnailView();
    doubleClickFirst();
    ASSERT_EQ(window_->thumbsDataSourceArray().size(), 2u);
    auto top = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(window_->currentThumbnailDataSource());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->title(), "Aino");
    EXPECT_EQ(top->individualID(), personID);
    EXPECT_EQ(top->individualName(), "Aino");
    ASSERT_TRUE(spinUntil([&] { return loaded(*view, 2); }));
    EXPECT_EQ(shownPaths(*view), (std::vector<std::string>{folder_ + "/b.jpg", folder_ + "/c.jpg"}));
    // Two faces were stored, one for each file, so there is one face picture per file shown.
    EXPECT_EQ(top->faceThumbnails().size(), 2u);
    ASSERT_TRUE(top->controlAreaDispInfo());
    EXPECT_TRUE(top->controlAreaDispInfo()->visibleFaceThumbButtons());
    EXPECT_TRUE(top->controlAreaDispInfo()->visibleSuggestionButton());
    EXPECT_FALSE(top->controlAreaDispInfo()->visibleQuerySNSUploadFlagButton());
    ASSERT_TRUE(navigationBar());
    EXPECT_EQ(navigationBar()->titleTextField()->stringValue(), "Aino");
}

// Needs no window, as the check is static and gets the list of mounts as an argument. The volumes
// of the machine running the test therefore play no part.
TEST(BrowseAutoImport, OnlyFoldersOnRemovableVolumesAreImportedAsListed) {
    // One mount is written with a slash at its end and its folder below without one; the two must
    // still match.
    const std::vector<std::string> mounts = {"/media/user/CARD", "/run/media/user/STICK/", "/"};
    struct Case {
        const char* folder;
        bool removable;
    };
    const Case cases[] = {
        {"/media/user/CARD", true},
        {"/media/user/CARD/DCIM/100TEVA", true},
        {"/run/media/user/STICK", true},
        {"/media/user/CARD2/DCIM", false}, // another volume whose name starts alike
        {"/home/user/Pictures", false},    // "/" is never taken as removable
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZRBrowsWindowController::isFolderOnRemovableVolume(c.folder, mounts), c.removable) << c.folder;
}

// The same question asked through the window, for the folder it really shows. The view has to be
// loaded first, so that the answer is about this folder.
TEST_F(BrowseCoreRows, AFolderOnTheLocalDiskIsNotImportedAsListed) {
    window_ = makeWindow();
    window_->showWindow(nullptr);
    window_->startBrowseFunction();
    auto view = window_->firstThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return loaded(*view, 4); }));
    EXPECT_FALSE(window_->shouldAutoImportThumbnailWithView(*view));
}

// The pane opens on a notice only if the tools contain the button with tag 91. The test takes that
// button out, posts, puts it back and posts again, so the button is the one difference between the
// two attempts.
TEST_F(BrowseCoreRows, AFileAddedToABoxOpensTheClosedPaneOnceWhenTheToolsOfferIt) {
    auto& nc = pf::NotificationCenter::defaultCenter();
    openWithBrowseFunction();
    auto* tools = dynamic_cast<ZRToolbarPlaceholderView*>(window_->functionHost().toolView().get());
    ASSERT_TRUE(tools);
    ASSERT_TRUE(tools->hasItemWithTag(91));
    // Kept complete, both to build the shortened list from and to restore the tools later.
    const pf::Array withBoxes = tools->getCurrentToolbarItemInfo();
    pf::Array withoutBoxes;
    for (const auto& r : withBoxes)
        if (ZRToolbarPlaceholderView::tagOfRecord(r) != 91) withoutBoxes.push_back(r);

    // Tools without the boxes' button: the pane stays closed.
    tools->setupToolbar_infoArray_needLabel_buttonSize(tools->frame(), withoutBoxes, true, 32);
    ASSERT_FALSE(tools->hasItemWithTag(91));
    // The open or closed state is a stored default; it is set to closed here so that the first
    // notice has something it could wrongly change.
    defaults().setBool_forKey(false, "zrUDBrowsSelectionBoxBrowseStateKey");
    nc.postNotificationName_object("zrSelectionBoxAddNotification", nullptr);
    EXPECT_FALSE(defaults().boolForKey("zrUDBrowsSelectionBoxBrowseStateKey"));

    tools->setupToolbar_infoArray_needLabel_buttonSize(tools->frame(), withBoxes, true, 32);
    nc.postNotificationName_object("zrSelectionBoxAddNotification", nullptr);
    EXPECT_TRUE(defaults().boolForKey("zrUDBrowsSelectionBoxBrowseStateKey"));
    // The default alone is not enough: the pane must exist and must also sit in a window.
    ASSERT_TRUE(window_->getSelectionBoxPaneView());
    EXPECT_TRUE(window_->getSelectionBoxPaneView()->window());
    // Already open: a second file changes nothing.
    nc.postNotificationName_object("zrSelectionBoxAddNotification", nullptr);
    EXPECT_TRUE(defaults().boolForKey("zrUDBrowsSelectionBoxBrowseStateKey"));
    EXPECT_TRUE(window_->getSelectionBoxPaneView()->window());
}

// Each notice has to reach two places, the stored defaults and the view that is already open,
// without the view being made anew.
TEST_F(BrowseCoreRows, CaptionItemsAreStoredAndShownByEveryThumbnailView) {
    window_ = makeWindow();
    window_->showWindow(nullptr);
    window_->startBrowseFunction();
    auto view = window_->firstThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return loaded(*view, 4); }));
    struct Case {
        int name, date, format;
    };
    // The second case is the exact opposite of the first, so every setting is switched both on and
    // off. The third turns all on, going from one caption line to three, which is where the growth
    // in height is checked.
    for (const Case c : {Case{1, 0, 1}, Case{0, 1, 0}, Case{1, 1, 1}}) {
        // Taken before the notice, so the last case compares its height with the layout left by
        // the case before it.
        const double before = view->frame().height();
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            "zrThumbnailShowItemsStateChangedNotification", nullptr,
            {{"fileName", pf::Value(c.name)}, {"shootingDate", pf::Value(c.date)}, {"format", pf::Value(c.format)},
             {"ShowInfoInPluginThumb", pf::Value(0)}});
        EXPECT_EQ(defaults().boolForKey("zrUDOptionDispFileNameInThumbViewKey"), c.name != 0);
        EXPECT_EQ(defaults().boolForKey("zrUDOptionDispDateInThumbViewKey"), c.date != 0);
        EXPECT_EQ(defaults().boolForKey("zrUDOptionDispFormatInThumbViewKey"), c.format != 0);
        EXPECT_EQ(view->getNeedDisplayName(), c.name != 0);
        EXPECT_EQ(view->getNeedDisplayDate(), c.date != 0);
        EXPECT_EQ(view->getNeedDisplayFormat(), c.format != 0);
        // More caption lines make the rows taller.
        if (c.name + c.date + c.format == 3) { EXPECT_GT(view->frame().height(), before); }
    }
}
