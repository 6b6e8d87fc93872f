// TevMoviePreviewWindowController: a window that plays one movie. Its movie
// controller shows the movie's picture in the movie view; the Play button plays it
// and, while it plays, pauses it. The window runs modally; its close box ends the run.
//
// TevMovieController: plays a movie's picture in an image view. The frames are
// decoded in order, fitted to the view, and each is shown when its time comes, by a
// timer of the run loop in every mode (a modal run included). Sound is not played.
#pragma once

#include "platform/ModalSession.h"
#include "platform/ui/WindowController.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Button;
class ImageView;
class Timer;
class View;
} // namespace pf
class ZRMovieFrameReader;

class TevMovieController : public pf::Object {
public:
    TevMovieController();
    ~TevMovieController() override;
    std::string className() const override { return "TevMovieController"; }

    // Opens the movie for the view and shows its first frame, the view fitted inside
    // the container at the movie's shape. Movies here have no VR kind: isVR changes
    // nothing. NO when the movie has no picture that decodes.
    bool setupMovie_withMovieView_isVR_containerView(const std::string& path,
                                                      const std::shared_ptr<pf::ImageView>& movieView, bool isVR,
                                                      pf::View* containerView);
    // Plays from the frame shown, or from the start when the movie had ended.
    void play();
    void pause();
    bool isPlaying() const;
    // The time of the frame shown, in seconds from the start.
    double currentTime() const { return shownSeconds_; }
    // Frames shown since the movie was set up.
    std::size_t framesShown() const { return framesShown_; }
    const std::string& moviePath() const { return path_; }
    // Called when the last frame has been shown.
    void setPlaybackEndedHandler(std::function<void()> handler) { ended_ = std::move(handler); }

private:
    bool openReader();
    void showFrame();
    void tick();

    std::string path_;
    std::shared_ptr<pf::ImageView> view_;
    std::unique_ptr<ZRMovieFrameReader> reader_;
    struct Pending;
    std::unique_ptr<Pending> pending_;
    std::shared_ptr<pf::Timer> timer_;
    std::chrono::steady_clock::time_point startedAt_;
    double shownSeconds_ = 0;
    std::size_t framesShown_ = 0;
    bool atEnd_ = false;
    std::function<void()> ended_;
};

class TevMoviePreviewWindowController : public pf::WindowController {
public:
    static constexpr const char* kWindowIdentifier = "TevMoviePreviewWindow";
    TevMoviePreviewWindowController();
    ~TevMoviePreviewWindowController() override;
    std::string className() const override { return "TevMoviePreviewWindowController"; }

    const std::shared_ptr<TevMovieController>& movieController() const { return movie_; }
    // The window's parts (made with the window).
    const std::shared_ptr<pf::ImageView>& movieView() const { return movieView_; }
    const std::shared_ptr<pf::Button>& playButton() const { return playButton_; }

    // Plays the movie, or pauses it while it plays (the Play button's action).
    void play(pf::Object* sender);
    // Shows the window and runs it modally until it is closed.
    pf::ModalResponse runModal();
    void windowWillClose(pf::Window& window) override;

protected:
    pf::WindowRef loadWindow() override;

private:
    void updatePlayButton();

    std::shared_ptr<TevMovieController> movie_;
    std::shared_ptr<pf::ImageView> movieView_;
    std::shared_ptr<pf::Button> playButton_;
};
