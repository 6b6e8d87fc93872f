// A movie and a RAW file in the real browse window with the browse function: their
// thumbnails are made (the movie through the movie support, loaded on its first
// use) and a double-click opens them in the image view. Without the movie support
// the movie's double-click says so for that file and everything else still works.
#include "app/browse/tests/BrowseTestSupport.h"

#include "Fixtures.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestChild.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/imaging/ZRMovieSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// Opens a window on a folder with one movie, one RAW file and one JPEG, and returns from SetUp
// once each has been tried. The folder is either written here or named by BROWSE_MOVIE_FOLDER,
// which is how a parent test passes its own to a child process.
class BrowseMovieRaw : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        const char* given = std::getenv("BROWSE_MOVIE_FOLDER");
        folder_ = given ? std::string(given) : tempDir() + "/pictures";
        if (!given) {
            fs::create_directories(folder_);
            ASSERT_TRUE(fixtures::writeMovie(folder_ + "/clip.mp4", 1.0, true));
            fixtures::writeDNG(folder_ + "/raw.dng", 64, 48, false);
            fixtures::writeJPEG(folder_ + "/still.jpg", *fixtures::quadrants(64, 48));
        }
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        ASSERT_TRUE(window_->setPluginObj(nullptr));
        window_->showWindow(nullptr);
        window_->showFolder(folder_);
        auto view = window_->firstThumbnailView();
        // A folder given from outside must therefore hold exactly three pictures, under the names
        // looked up below, or SetUp fails.
        ASSERT_TRUE(spinUntil([&] { return !view->isLoading() && view->numberOfThumbnails() == 3; }));
        // Every picture is tried (made or failed) before the test looks.
        ASSERT_TRUE(spinUntil([&] {
            // The lookup can still give null, so it is tested before the thumbnail is asked. A
            // failed image counts as complete too, which lets the run without movie support get
            // past this wait.
            for (const char* n : {"clip.mp4", "raw.dng", "still.jpg"})
                if (!thumb(n) || !thumb(n)->isCompleteLoadImage()) return false;
            return true;
        }));
    }
    void TearDown() override {
        // SetUp can stop at a failed ASSERT before the window exists, hence the check. The window
        // is closed and released before the base fixture takes down what it was built on.
        if (window_) window_->close();
        window_.reset();
        BrowseFixture::TearDown();
    }
    TevKV3ThumbnailRef thumb(const std::string& name) {
        return window_->firstThumbnailView()->thumbnailWithPath_ignoreFilter(folder_ + "/" + name, true);
    }
    // As a double-click does: the thumbnail selected alone, then the notice.
    void doubleClick(const std::string& name) {
        auto view = window_->firstThumbnailView();
        view->unselectAll();
        view->selectThumbnail_expandSelection_postNotification(thumb(name), false, false);
        // The tests read the window's mode straight after this call, so the opening has to happen
        // while the notice is being posted.
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            "DoubleclickedThumbnailNotification", window_->firstThumbnailView().get(),
            {{"thumbFullpath", pf::Value(folder_ + "/" + name)}});
    }
    // Null when the window has no plugin or one of another type, so the tests assert it before
    // they ask for the image path.
    ZRBrowseFunctionPlugin* browseFunction() const {
        return dynamic_cast<ZRBrowseFunctionPlugin*>(window_->currentPlugin().get());
    }
    std::string folder_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

// A suite name of its own lets the parent test pick out this one test by its filter and run it in
// a separate process.
class BrowseMovieRawChild : public BrowseMovieRaw {};

} // namespace

TEST_F(BrowseMovieRaw, TheMovieAndTheRawFileShowTheirPicturesAndOpenInTheImageView) {
    for (const char* name : {"clip.mp4", "raw.dng", "still.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(thumb(name)->isImageLoadFailed());
        EXPECT_TRUE(thumb(name)->thumbImage());
    }
    for (const char* name : {"clip.mp4", "raw.dng"}) {
        SCOPED_TRACE(name);
        // The previous double-click left the window in mode 2. Without going back to mode 1 the
        // second file would pass the mode check even if it did not open.
        window_->doBrowsChangeToBrowsMode(nullptr);
        ASSERT_EQ(window_->browsMode(), 1);
        doubleClick(name);
        EXPECT_EQ(window_->browsMode(), 2);
        ASSERT_TRUE(browseFunction());
        EXPECT_EQ(browseFunction()->imagePath(), std::optional<std::string>(folder_ + "/" + name));
    }
}

// Expects to run in an application folder without the movie support, which the parent test below
// sets up.
TEST_F(BrowseMovieRawChild, WithoutTheMovieSupport) {
    // Only the movie may fail; the RAW file and the JPEG are made without its support.
    EXPECT_TRUE(thumb("clip.mp4")->isImageLoadFailed());
    EXPECT_FALSE(thumb("raw.dng")->isImageLoadFailed());
    EXPECT_FALSE(thumb("still.jpg")->isImageLoadFailed());

    pf::testing::ModalScript script;
    bool told = false;
    // The answer is tied to the full text of the alert, file name included, so a differently
    // worded message would leave told false.
    script.answer("alert:\"clip.mp4\" cannot be shown: the movie support is not installed.", pf::kModalResponseStop,
                  [&](pf::ModalWindow&) { told = true; });
    doubleClick("clip.mp4");
    EXPECT_TRUE(told);
    EXPECT_TRUE(script.problems().empty()) << (script.problems().empty() ? "" : script.problems().front());
    // The movie did not open, so the window stays in mode 1 with its thumbnails.
    EXPECT_EQ(window_->browsMode(), 1);

    // The RAW file is opened after the error to show that the failed movie did not stop the window
    // from opening others.
    doubleClick("raw.dng");
    EXPECT_EQ(window_->browsMode(), 2);
    ASSERT_TRUE(browseFunction());
    EXPECT_EQ(browseFunction()->imagePath(), std::optional<std::string>(folder_ + "/raw.dng"));
}

// Prepares the files and the application folder, then leaves the checks to the child test. A new
// process is needed because the movie support is loaded on first use, and an earlier test may
// already have loaded it into this one.
TEST(BrowseMovieRawWithoutSupport, TheMovieIsAClearErrorAndTheRestWorks) {
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::writeMovie(dir.path("clip.mp4"), 1.0, true));
    fixtures::writeDNG(dir.path("raw.dng"), 64, 48, false);
    fixtures::writeJPEG(dir.path("still.jpg"), *fixtures::quadrants(64, 48));
    ApplicationFolderCopy app(
        std::map<std::string, std::string>{{std::string("lib") + ZRMovieSupport::kLibraryName + ".so", ""}});
    // An exit code of 0 means that the child's checks passed. Both temporary folders are locals of
    // this test, so they last until the child has finished.
    EXPECT_EQ(runTestChild("BrowseMovieRawChild.WithoutTheMovieSupport",
                           {{"BROWSE_MOVIE_FOLDER", dir.dir()}, {"LUMIO_BUNDLE_PATH", app.path()}}),
              0);
}
