// The slideshow over real pictures and sounds: keys, pause, timed advance to the end,
// the return notice, the chosen screen and the sound list.
#include "sdk/slideshow/KVSlideshowController.h"
#include "sdk/slideshow/ZRScreenImageLoader.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRExifInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

using pf::testing::runMainLoopUntil;
// The limit makes a picture that never arrives fail the assertion around the wait instead of
// hanging the test.
const auto runUntil = [](const std::function<bool()>& done, double limit = 30) { return runMainLoopUntil(done, limit); };

// Gives each test its own temporary folder with three JPEG files, and counts the return notices in
// returned_. The pictures are real files because the show decodes them from disk through the same
// path as in use.
class SlideshowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::RunLoop::ensureApplication();
        // mkdtemp writes the final name over the X characters in place, so it needs a writable
        // string, and templ holds the real folder name only after the call.
        std::string templ = (fs::temp_directory_path() / "kvslideshow-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        // Three pictures; the second is stored sideways and shown upright.
        const int sizes[3][2] = {{320, 240}, {300, 100}, {200, 200}};
        for (int i = 0; i < 3; ++i) {
            auto b = ZRBitmap::create(sizes[i][0], sizes[i][1], 3, 8);
            FileSave saver;
            const std::string p = (dir_ / ("p" + std::to_string(i) + ".jpg")).string();
            ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(b, p, 0.8f, true), 0);
            paths_.push_back(p);
        }
        // Orientation 6 asks for a quarter turn on display, so the file stored as 300 by 100 must
        // come out as 100 by 300.
        auto exif = ZRExifInfo::initWithPath(paths_[1]);
        ASSERT_TRUE(exif && exif->WriteOrientation(6));
        token_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            KVSlideshowController::kReturnedNotification, nullptr, [this](const pf::Notification&) { ++returned_; });
    }
    void TearDown() override
    {
        // The observer block captures the fixture, so it has to go before the fixture does.
        pf::NotificationCenter::defaultCenter().removeObserver(token_);
        std::error_code ec;
        // The form with an error code does not throw, so a failed clean-up does not fail the test.
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::vector<std::string> paths_;
    pf::ObserverToken token_;
    int returned_ = 0;
};

TEST_F(SlideshowTest, KeysMoveThroughTheListPauseAndEscapeReturns)
{
    auto show = KVSlideshowController::slideshowControllerWithPaths_editArea(paths_, false);
    show->setInterval(3600); // only the keys move it here
    show->setScreenIndex(7);  // a screen that is not there: the first one
    show->startSlideshow();
    ASSERT_TRUE(show->isRunning());
    EXPECT_EQ(KVSlideshowController::runningSlideshow(), show.get());
    const pf::Rect first = pf::Screen::screens().front().frame();
    EXPECT_EQ(show->showFrame(), first);
    ASSERT_NE(show->slideshowWindow(), nullptr);

    struct Step {
        int key;
        std::size_t index;
        double width, height; // of the picture as decoded (upright)
    };
    // The first step presses no key: it checks the picture that startSlideshow itself brings up.
    // The others cover both arrow pairs and the wrap at both ends of the list.
    const Step steps[] = {
        {pf::KeyCode::Unknown, 0, 320, 240},
        {pf::KeyCode::RightArrow, 1, 100, 300},
        {pf::KeyCode::DownArrow, 2, 200, 200},
        {pf::KeyCode::RightArrow, 0, 320, 240}, // after the last comes the first
        {pf::KeyCode::LeftArrow, 2, 200, 200},  // and before the first the last
        {pf::KeyCode::UpArrow, 1, 100, 300},
    };
    // Pictures are awaited by a running count, because a key press returns before its picture is
    // there. Revisits count as well: the fourth step goes back to picture 0 and waits for a count
    // of 4.
    std::size_t arrived = 0;
    for (const auto& s : steps) {
        if (s.key != pf::KeyCode::Unknown)
            show->keyDown(s.key);
        ++arrived;
        ASSERT_TRUE(runUntil([&] { return show->shownCount() >= arrived; })) << "picture " << s.index;
        EXPECT_EQ(show->currentIndex(), s.index);
        ASSERT_NE(show->currentImage(), nullptr);
        EXPECT_EQ(show->currentImage()->pixelSize(), pf::Size(s.width, s.height)) << s.index;
    }
    show->keyDown(pf::KeyCode::Space);
    EXPECT_TRUE(show->isPaused());
    show->keyDown(pf::KeyCode::Space);
    EXPECT_FALSE(show->isPaused());
    EXPECT_EQ(returned_, 0);
    show->keyDown(pf::KeyCode::Escape);
    EXPECT_FALSE(show->isRunning());
    EXPECT_EQ(returned_, 1);
    EXPECT_EQ(show->slideshowWindow(), nullptr);
    EXPECT_EQ(KVSlideshowController::runningSlideshow(), nullptr);
    // The count must still be 1 here, so code that reacts to the notice runs once for each show.
    show->returnToWindow(); // a second return posts nothing
    EXPECT_EQ(returned_, 1);
}

// With looping off, the third picture is followed by the return notice, so the count of shown
// pictures is exactly 3 when the wait ends.
TEST_F(SlideshowTest, TimedAdvanceShowsEveryPictureInOrderAndReturnsAtTheEnd)
{
    auto show = KVSlideshowController::slideshowControllerWithPaths_editArea(paths_, true);
    show->setInterval(0.05);
    show->setLoops(false);
    show->startSlideshow();
    ASSERT_TRUE(runUntil([&] { return returned_ == 1; }));
    EXPECT_EQ(show->shownCount(), 3u);
    EXPECT_FALSE(show->isRunning());
    EXPECT_TRUE(show->hasEditArea());
}

TEST_F(SlideshowTest, PausedShowsDoNotAdvance)
{
    auto show = KVSlideshowController::slideshowControllerWithPaths_editArea(paths_, false);
    show->setInterval(0.05);
    show->startSlideshow();
    // The pause comes after the first picture has arrived, so the test holds a show that is really
    // under way.
    ASSERT_TRUE(runUntil([&] { return show->shownCount() >= 1; }));
    show->togglePause();
    const std::size_t at = show->currentIndex();
    // At 0.05 per picture, 0.3 leaves room for about six advances, so a timer that still ran would
    // move the index.
    pf::RunLoop::mainRunLoop().runForTimeInterval(0.3); // several intervals
    EXPECT_EQ(show->currentIndex(), at);
    show->togglePause();
    // Only a change is asked for, not a certain index, which shows that the second toggle starts
    // the advance again.
    ASSERT_TRUE(runUntil([&] { return show->currentIndex() != at; }));
    show->returnToWindow();
}

// Twelve files are offered and the first ten are kept in order. File i is written with length i +
// 1, so the kept durations are 1 to 10 and their sum is 55.
TEST_F(SlideshowTest, UpToTenSoundsPlayInOrderTimedByTheirDurations)
{
    std::vector<std::string> sounds;
    for (int i = 0; i < 12; ++i) {
        const fs::path p = dir_ / ("s" + std::to_string(i) + ".wav");
        pf::testing::writeSilentWav(p.string(), std::uint32_t(i + 1));
        sounds.push_back(p.string());
    }
    auto show = KVSlideshowController::slideshowControllerWithPaths_editArea(paths_, false);
    show->setSoundPaths(sounds);
    ASSERT_EQ(show->soundPaths().size(), 10u);
    EXPECT_EQ(show->soundPaths().back(), sounds[9]);
    EXPECT_EQ(show->soundDurations(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(show->totalSoundDuration(), 55u);
    // The long interval keeps the pictures still, so only the end of a sound can move the sound
    // index.
    show->setInterval(3600);
    show->startSlideshow();
    EXPECT_EQ(show->currentSoundIndex(), 0);
    // The first sound has duration 1, which is well inside the limit of 20 given to this wait.
    ASSERT_TRUE(runUntil([&] { return show->currentSoundIndex() == 1; }, 20));
    show->returnToWindow();
    // An index of -1 means that no sound is playing.
    EXPECT_EQ(show->currentSoundIndex(), -1);
}

TEST(ZRScreenImageLoaderTest, DamagedAndMissingFilesGiveNoPicture)
{
    pf::RunLoop::ensureApplication();
    std::string templ = (fs::temp_directory_path() / "kvloader-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    const fs::path bad = fs::path(templ) / "bad.jpg";
    // The bytes FF D8 FF open a JPEG file, so this one looks like a picture at its start but holds
    // no image data. The unnamed stream closes at the end of the statement, so the bytes are on
    // disk before the decode.
    std::ofstream(bad) << "\xff\xd8\xff garbage";
    EXPECT_EQ(ZRScreenImageLoader::decodeImageAtPath_size(bad.string(), {800, 600}), nullptr);
    EXPECT_EQ(ZRScreenImageLoader::decodeImageAtPath_size((fs::path(templ) / "none.jpg").string(), {800, 600}), nullptr);
    fs::remove_all(templ);
}

} // namespace
