// The movie preview window playing movies made by ffmpeg, offscreen.
#include "sdk/shellparts/TevMoviePreviewWindowController.h"

#include "platform/RunLoop.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Owns a temporary folder and deletes it with its contents at the end of the scope. The tests
// declare it before the preview window, so it is destroyed after the window.
struct MovieFolder {
    std::string path;
    MovieFolder()
    {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char tmpl[] = "/tmp/moviepreview-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~MovieFolder() { fs::remove_all(path); }
    // ffmpeg's moving test source at ten frames a second, or a tone without a picture.
    std::string movie(const std::string& name, double seconds, bool picture = true) const
    {
        const std::string p = path + "/" + name;
        const std::string d = std::to_string(seconds);
        // The pixel format stands after the source name, so ffmpeg applies it to the output
        // although it is part of this string.
        const std::string input = picture ? "testsrc=duration=" + d + ":size=320x180:rate=10 -pix_fmt yuv420p"
                                          : "sine=frequency=440:duration=" + d;
        // The extension in the name chooses the container. The path stands in single quotes, so a
        // name must not contain one.
        const std::string cmd = "ffmpeg -nostdin -loglevel quiet -y -f lavfi -i " + input + " '" + p + "'";
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return p;
    }
};

// Turns the run loop as a modal run does until done() or the time is up.
bool runModalPanelUntil(const std::function<bool()>& done, double seconds)
{
    // A steady clock, so a change of the system time cannot shorten or stretch the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Waits in slices of about 0.01 seconds, so that done() is asked again soon after a frame
        // arrives.
        pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kModalPanelRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.01));
        pf::Application::processEvents();
    }
    return true;
}

// Looks the title up as the application does, so the comparisons do not depend on the language.
std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

} // namespace

// The one-second movie at ten frames a second has frames at 0.0, 0.1 and so on to 0.9; the times
// and frame counts expected below follow from that.
TEST(TevMoviePreviewWindowController, PlaysTheMoviesPictureInItsWindowAndPausesAndRestarts)
{
    pf::Application::sharedApplication();
    MovieFolder folder;
    const std::string wide = folder.movie("wide.mp4", 1.0);
    auto preview = std::make_shared<TevMoviePreviewWindowController>();
    ASSERT_TRUE(preview->window());
    auto view = preview->movieView();
    ASSERT_TRUE(view && view->superview());
    auto movie = preview->movieController();
    ASSERT_TRUE(movie->setupMovie_withMovieView_isVR_containerView(wide, view, false, view->superview()));
    EXPECT_EQ(movie->framesShown(), 1u) << "the first frame shows before playing";
    ASSERT_TRUE(view->image());
    EXPECT_FALSE(movie->isPlaying());
    // The view takes the movie's 16:9 shape inside the container, centred.
    const pf::Rect room = view->superview()->bounds(), frame = view->frame();
    EXPECT_NEAR(frame.size.width / frame.size.height, 16.0 / 9.0, 0.01);
    EXPECT_NEAR(frame.size.width, room.size.width, 0.5);
    // Equal gaps above and below mean twice the origin plus the height fills the container: a
    // height of 360 in a room of 400 needs an origin of 20.
    EXPECT_NEAR(frame.origin.y * 2 + frame.size.height, room.size.height, 0.5);

    EXPECT_EQ(preview->playButton()->title(), text("IDGZ_KL3_PLAY_MOVIE"));
    preview->playButton()->performClick();
    EXPECT_TRUE(movie->isPlaying());
    EXPECT_EQ(preview->playButton()->title(), text("IDGZ_KL3_PAUSE_MOVIE"));
    const auto first = view->image();
    // The ten seconds are only a ceiling for a slow machine; the wait ends as soon as the time is
    // reached.
    ASSERT_TRUE(runModalPanelUntil([&] { return movie->currentTime() >= 0.3; }, 10)) << "frames follow while playing";
    EXPECT_NE(view->image(), first);

    // Paused, the picture stays.
    preview->playButton()->performClick();
    EXPECT_FALSE(movie->isPlaying());
    const double pausedAt = movie->currentTime();
    const std::size_t shown = movie->framesShown();
    // The condition is never true, so this simply turns the loop for 0.3 seconds, time enough for
    // about three frames if the pause did not hold.
    runModalPanelUntil([] { return false; }, 0.3);
    EXPECT_EQ(movie->framesShown(), shown);
    EXPECT_EQ(movie->currentTime(), pausedAt);

    // Played on to the end: the last frame stays and the button says Play again.
    preview->play(preview->playButton().get());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(runModalPanelUntil([&] { return !movie->isPlaying(); }, 10));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The time is that of the last frame, 0.9, and not the movie's length of 1.0.
    EXPECT_NEAR(movie->currentTime(), 0.9, 0.001);
    // Paused at 0.3, for example, 0.6 seconds remain and the run must take more than 0.48; the
    // fifth taken off allows for timer slack.
    EXPECT_GT(took, (0.9 - pausedAt) * 0.8) << "the frames keep their times";
    EXPECT_EQ(preview->playButton()->title(), text("IDGZ_KL3_PLAY_MOVIE"));
    EXPECT_LE(movie->framesShown(), 11u);

    // Played again, it starts from the beginning.
    preview->play(nullptr);
    // Less than 0.2 means the first or second frame, so play went back from the end. The null
    // sender shows that play does not need the button.
    EXPECT_LT(movie->currentTime(), 0.2);
    EXPECT_TRUE(movie->isPlaying());
    preview->close();
    EXPECT_FALSE(movie->isPlaying()) << "closing the window stops the movie";
}

// Checks first which files the movie controller accepts, then a whole modal run that is driven
// from inside by a script.
TEST(TevMoviePreviewWindowController, RunsModallyUntilClosedAndRefusesWhatHasNoPicture)
{
    pf::Application::sharedApplication();
    MovieFolder folder;
    const std::string clip = folder.movie("clip.mov", 2.0);
    const std::string tone = folder.movie("tone.m4a", 0.5, false);
    // This local hides the text() helper, which cannot be called in this test.
    const std::string text = folder.path + "/notes.mp4";
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // preview opens it.
    std::ofstream(text) << "not a movie";

    struct Case {
        std::string path;
        bool plays;
    };
    // A sound without a picture, a file that is no movie and a missing file must be refused. The
    // real clip shows that the same call can also succeed.
    for (const Case& c : {Case{tone, false}, Case{text, false}, Case{folder.path + "/absent.mp4", false}, Case{clip, true}}) {
        SCOPED_TRACE(c.path);
        // A new controller for each case, so a picture from one cannot be taken for the result of
        // the next.
        TevMoviePreviewWindowController preview;
        ASSERT_TRUE(preview.window());
        auto view = preview.movieView();
        EXPECT_EQ(preview.movieController()->setupMovie_withMovieView_isVR_containerView(c.path, view, false,
                                                                                         view->superview()),
                  c.plays);
        EXPECT_EQ(view->image() != nullptr, c.plays);
    }

    // The modal run goes on while the movie plays; the close box ends it.
    auto preview = std::make_shared<TevMoviePreviewWindowController>();
    ASSERT_TRUE(preview->window());
    auto view = preview->movieView();
    ASSERT_TRUE(preview->movieController()->setupMovie_withMovieView_isVR_containerView(clip, view, false, view->superview()));
    double seenAt = 0;
    std::string title;
    pf::testing::ModalScript script;
    // Registered before runModal, which returns only after the run has ended. A failed ASSERT in
    // the callback leaves just the callback, so the checks after the run still take place.
    script.answer(TevMoviePreviewWindowController::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        auto* window = dynamic_cast<pf::Window*>(&w);
        ASSERT_TRUE(window && window->isVisible());
        title = window->title();
        preview->play(preview->playButton().get());
        // Turns the loop from within the modal run. The clip lasts 2 seconds, so at 0.5 it is
        // still playing when the window is closed.
        runModalPanelUntil([&] { return preview->movieController()->currentTime() >= 0.5; }, 10);
        seenAt = preview->movieController()->currentTime();
        window->performClose();
    });
    preview->runModal();
    // Without this check, a callback that never ran would leave its own assertions silently
    // skipped.
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_EQ(title, "clip.mov");
    EXPECT_GE(seenAt, 0.5);
    // The movie was well short of its end, so it was the closing that stopped it.
    EXPECT_FALSE(preview->movieController()->isPlaying());
    EXPECT_FALSE(preview->window()->isVisible());
}
