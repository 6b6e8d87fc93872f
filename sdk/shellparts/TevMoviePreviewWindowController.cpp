/*
 * Plays a movie's frames in an image view by the clock and wraps that player in a modal window
 * with one button. The player stays one frame ahead: pending_ holds the next frame to show, and a
 * missing successor marks the end. Setup opens the reader and shows the first frame; play starts a
 * timer whose ticks show frames as they fall due. The window must be loaded before its movieView()
 * is passed to setup, because setup fails without a view. The button's title follows isPlaying().
 */
#include "sdk/shellparts/TevMoviePreviewWindowController.h"

#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRMovieSupport.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"

#include <algorithm>
#include <filesystem>

namespace {

std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

// About 8.3 ms, so a movie at 60 frames a second gets two checks per frame.
constexpr double kFrameCheckInterval = 1.0 / 120;

} // namespace

// A decoded frame not yet shown, with its time in seconds from the movie's start, which tick
// compares with the playing clock.
struct TevMovieController::Pending {
    pf::ImageRef image;
    double seconds = 0;
};

TevMovieController::TevMovieController() = default;

TevMovieController::~TevMovieController()
{
    // The run loop was handed the timer too, so it is invalidated rather than just dropped.
    if (timer_)
        timer_->invalidate();
}

// Starts again at the beginning of path_ and leaves the first frame in pending_ without showing
// it. Both setup and a replay after the end come through here; framesShown_ is left alone, so it
// goes on counting across replays.
bool TevMovieController::openReader()
{
    reader_.reset();
    pending_.reset();
    atEnd_ = false;
    auto support = ZRMovieSupport::shared();
    if (!support.ok() || !view_)
        return false;
    const pf::Size size = view_->bounds().size;
    // Frames are requested at the view's longer side, with a floor of 16: a view of 620 x 478 asks
    // for 620, an empty one for 16.
    const int maxSide = int(std::max(size.width, size.height));
    reader_ = (*support)->openFrameReader(path_, std::max(maxSide, 16));
    if (!reader_)
        return false;
    auto frame = reader_->nextFrame();
    if (!frame)
        return false;
    pending_ = std::make_unique<Pending>(Pending{ZRImageFromBitmap(frame->image), frame->seconds});
    return pending_->image != nullptr;
}

bool TevMovieController::setupMovie_withMovieView_isVR_containerView(const std::string& path,
                                                                      const std::shared_ptr<pf::ImageView>& movieView,
                                                                      bool, pf::View* containerView)
{
    // Stops the previous movie's timer before the path, view and reader change under it.
    pause();
    path_ = path;
    view_ = movieView;
    framesShown_ = 0;
    shownSeconds_ = 0;
    if (!view_)
        return false;
    view_->setImageScaling(pf::ImageScaling::ProportionallyUpOrDown);
    if (!openReader()) {
        view_->setImage(nullptr);
        return false;
    }
    // The view takes the movie's shape, centred in its container.
    if (containerView && pending_->image) {
        const pf::Size movie = pending_->image->size();
        const pf::Rect room = view_->frame();
        if (movie.width > 0 && movie.height > 0 && room.size.width > 0 && room.size.height > 0) {
            // The smaller ratio makes both sides fit. A picture of 400 x 200 in a room of 620 x
            // 478 gives min(1.55, 2.39) = 1.55, so the view becomes 620 x 310, moved up by (478 -
            // 310) / 2 = 84.
            const double scale = std::min(room.size.width / movie.width, room.size.height / movie.height);
            const double w = movie.width * scale, h = movie.height * scale;
            view_->setFrame(pf::Rect(room.origin.x + (room.size.width - w) / 2,
                                     room.origin.y + (room.size.height - h) / 2, w, h));
        }
    }
    showFrame();
    return true;
}

// Shows the pending frame whatever its time, then decodes the one after it. A movie of a single
// frame is thus at its end right after setup, and play opens it anew.
void TevMovieController::showFrame()
{
    if (!pending_)
        return;
    view_->setImage(pending_->image);
    shownSeconds_ = pending_->seconds;
    ++framesShown_;
    pending_.reset();
    if (auto next = reader_ ? reader_->nextFrame() : std::nullopt)
        pending_ = std::make_unique<Pending>(Pending{ZRImageFromBitmap(next->image), next->seconds});
    else
        atEnd_ = true;
}

// Resuming sets the clock back by the time of the frame shown. Paused at 2.5 s, startedAt_ lies
// 2.5 s in the past, so a frame stamped 2.54 is due 0.04 s after play.
void TevMovieController::play()
{
    if (isPlaying() || !view_)
        return;
    if (atEnd_) {
        if (!openReader())
            return;
        showFrame();
    }
    // The clock starts at the frame shown.
    startedAt_ = std::chrono::steady_clock::now() - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(shownSeconds_));
    std::weak_ptr<pf::Object> weak = weak_from_this();
    // The handler holds the controller weakly, so the timer does not keep it alive; once locked,
    // self keeps it alive through the whole tick, the ended handler included.
    timer_ = pf::Timer::timerWithTimeInterval_target_repeats(kFrameCheckInterval, this, [weak](pf::Timer&) {
        if (auto self = std::static_pointer_cast<TevMovieController>(weak.lock()))
            self->tick();
    }, true);
    pf::RunLoop::currentRunLoop().addTimer_forMode(timer_, pf::kRunLoopCommonModes);
}

// Keeps the reader, pending_ and shownSeconds_, so that play can continue from the same place.
void TevMovieController::pause()
{
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

bool TevMovieController::isPlaying() const { return timer_ && timer_->isValid(); }

void TevMovieController::tick()
{
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
    // Frames whose time has passed are skipped up to the latest due one.
    while (pending_ && pending_->seconds <= now) {
        auto next = reader_->nextFrame();
        // At clock 1.00 with 0.90 pending, a next frame at 0.95 replaces it unseen; if 1.02
        // follows, 0.95 is shown and 1.02 becomes pending. Skipped frames do not count in
        // framesShown_.
        if (next && next->seconds <= now) {
            pending_->image = ZRImageFromBitmap(next->image);
            pending_->seconds = next->seconds;
            continue;
        }
        view_->setImage(pending_->image);
        shownSeconds_ = pending_->seconds;
        ++framesShown_;
        pending_.reset();
        if (next)
            pending_ = std::make_unique<Pending>(Pending{ZRImageFromBitmap(next->image), next->seconds});
    }
    if (!pending_) {
        atEnd_ = true;
        // Must come before the handler, which reads isPlaying() to choose the button's title.
        pause();
        if (ended_)
            ended_();
    }
}

// --- The window

TevMoviePreviewWindowController::TevMoviePreviewWindowController() : movie_(std::make_shared<TevMovieController>()) {}

TevMoviePreviewWindowController::~TevMoviePreviewWindowController()
{
    movie_->pause();
    // The movie controller is shared and may outlive this window controller, while the handler set
    // in loadWindow captures a bare this.
    movie_->setPlaybackEndedHandler(nullptr);
}

pf::WindowRef TevMoviePreviewWindowController::loadWindow()
{
    constexpr double W = 640, H = 540;
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, W, H), pf::TitledWindowMask | pf::ClosableWindowMask);
    w->setIdentifier(kWindowIdentifier);
    w->setTitle(text("IDGZ_KL3_MOVIE_PREVIEW"));
    auto container = std::make_shared<pf::View>(pf::Rect(10, 52, W - 20, H - 62));
    w->contentView()->addSubview(container);
    movieView_ = std::make_shared<pf::ImageView>(container->bounds());
    container->addSubview(movieView_);
    playButton_ = std::make_shared<pf::Button>(pf::Rect((W - 120) / 2, 12, 120, 30));
    playButton_->setTitle(text("IDGZ_KL3_PLAY_MOVIE"));
    std::weak_ptr<pf::Object> weak = weak_from_this();
    playButton_->setHandler([weak](pf::Control& c) {
        if (auto self = std::static_pointer_cast<TevMoviePreviewWindowController>(weak.lock()))
            self->play(&c);
    });
    w->contentView()->addSubview(playButton_);
    movie_->setPlaybackEndedHandler([this] { updatePlayButton(); });
    w->center();
    return w;
}

void TevMoviePreviewWindowController::play(pf::Object*)
{
    if (movie_->isPlaying())
        movie_->pause();
    else
        movie_->play();
    // The title is taken from the player's state, since play() may return without starting.
    updatePlayButton();
}

void TevMoviePreviewWindowController::updatePlayButton()
{
    if (playButton_)
        playButton_->setTitle(text(movie_->isPlaying() ? "IDGZ_KL3_PAUSE_MOVIE" : "IDGZ_KL3_PLAY_MOVIE"));
}

pf::ModalResponse TevMoviePreviewWindowController::runModal()
{
    auto* w = window();
    if (!w)
        return pf::kModalResponseAbort;
    // A movie that has been set up replaces the general title with its file name.
    if (!movie_->moviePath().empty())
        w->setTitle(std::filesystem::path(movie_->moviePath()).filename().string());
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*w);
    // Stops the timer however the modal run ended.
    movie_->pause();
    return code;
}

void TevMoviePreviewWindowController::windowWillClose(pf::Window&)
{
    movie_->pause();
    updatePlayButton();
}
