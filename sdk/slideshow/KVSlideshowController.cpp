/*
 * Runs a full-screen show by a chain of one-shot steps: a picture is requested, its arrival puts
 * it in the view and starts a timer, and the timer requests the next one. Keys enter the same
 * chain through the view, which holds a plain pointer back to the controller. Sounds run beside it
 * in a player, stepped by a second timer when there is no audio output. Starting sets the running
 * flag that the chain depends on, and ending clears it before anything is taken down, so late
 * callbacks find nothing to do.
 */
#include "sdk/slideshow/KVSlideshowController.h"

#include "libraries/slidesound/ZRSlideSoundSelectDialogController.h"
#include "libraries/slidesound/ZRSoundListTableDataSource.h"
#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/media/SoundPlayer.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/slideshow/ZRScreenImageLoader.h"

#include <algorithm>

// The picture on black, fitted and centred; keys go to the controller.
class KVSlideshowView : public pf::View {
public:
    // The owner is not retained and may be null, as it is for the views on the dark screens, which
    // then ignore keys.
    explicit KVSlideshowView(const pf::Rect& frame, KVSlideshowController* owner) : pf::View(frame), owner_(owner)
    {
        setAcceptsFirstResponder(true);
    }
    std::string className() const override { return "KVSlideshowView"; }
    void setImage(pf::ImageRef image)
    {
        image_ = std::move(image);
        setNeedsDisplay(true);
    }
    void draw(const pf::Rect&) override
    {
        auto* gc = pf::GraphicsContext::current();
        if (!gc)
            return;
        gc->setFillColor(pf::Color::blackColor());
        gc->fillRect(bounds());
        if (!image_)
            return;
        const pf::Size s = image_->size();
        const pf::Rect b = bounds();
        // An empty image would make the divisions below divide by zero.
        if (s.width <= 0 || s.height <= 0)
            return;
        // The smaller ratio makes the whole picture fit. A 4000 x 3000 picture on 1280 x 800 gives
        // min(0.32, 0.267), so it is drawn about 1067 x 800 with some 107 left on each side.
        const double scale = std::min(b.size.width / s.width, b.size.height / s.height);
        const double w = s.width * scale, h = s.height * scale;
        image_->drawInRect(pf::Rect((b.size.width - w) / 2, (b.size.height - h) / 2, w, h));
    }
    void keyDown(pf::Event& e) override
    {
        if (owner_)
            owner_->keyDown(e.keyCode);
    }
    // Called before the controller lets go of the view, since a window may keep the view longer
    // than the controller lives.
    void forgetOwner() { owner_ = nullptr; }

private:
    KVSlideshowController* owner_;
    pf::ImageRef image_;
};

namespace {
// Not owned. It is cleared only by the controller it points to, so ending one show does not erase
// the entry of another.
KVSlideshowController* gRunning = nullptr;
}

std::shared_ptr<KVSlideshowController> KVSlideshowController::slideshowControllerWithPaths_editArea(
    const std::vector<std::string>& paths, bool editArea)
{
    return std::make_shared<KVSlideshowController>(paths, editArea);
}

KVSlideshowController* KVSlideshowController::runningSlideshow()
{
    return gRunning;
}

KVSlideshowController::KVSlideshowController(std::vector<std::string> paths, bool editArea)
    : paths_(std::move(paths)), editArea_(editArea), effect_(std::make_shared<KVSlideshowEffect>()),
      loader_(std::make_shared<ZRScreenImageLoader>()), player_(std::make_shared<pf::SoundPlayer>())
{
    player_->setLoops(true);
}

// Both timer blocks use a bare this, so the timers are invalidated first. No returned notification
// is posted on this path.
KVSlideshowController::~KVSlideshowController()
{
    if (advanceTimer_)
        advanceTimer_->invalidate();
    if (soundTimer_)
        soundTimer_->invalidate();
    player_->stop();
    if (view_)
        view_->forgetOwner();
    for (auto& w : windows_)
        w->orderOut();
    if (gRunning == this)
        gRunning = nullptr;
}

void KVSlideshowController::setSoundPaths(const std::vector<std::string>& paths)
{
    // Twelve paths keep the first ten; the rest are dropped without an error.
    sounds_.assign(paths.begin(), paths.begin() + long(std::min<std::size_t>(paths.size(), kMaxSounds)));
}

std::vector<std::uint64_t> KVSlideshowController::soundDurations() const
{
    std::vector<std::uint64_t> d;
    for (const auto& p : sounds_)
        d.push_back(ZRSoundListTableDataSource::durationSecondsOfFile(p));
    return d;
}

std::uint64_t KVSlideshowController::totalSoundDuration() const
{
    std::uint64_t total = 0;
    for (auto d : soundDurations())
        total += d;
    return total;
}

bool KVSlideshowController::chooseSounds()
{
    ZRSlideSoundSelectDialogController dialog;
    dialog.getSoundPathArray(sounds_);
    if (!dialog.showDialog())
        return false;
    // Reached only on confirmation, so a cancelled dialog leaves the current sounds as they were.
    setSoundPaths(dialog.soundFilePathArray());
    return true;
}

int KVSlideshowController::currentSoundIndex() const
{
    return player_->currentIndex();
}

void KVSlideshowController::startSlideshow()
{
    if (running_ || paths_.empty())
        return;
    const std::vector<pf::Screen> screens = pf::Screen::screens();
    // An index of -1, or of 3 with two screens, falls back to the first screen. With no screens at
    // all, the next line uses a fixed 1280 x 800 frame.
    const long chosen = screenIndex_ >= 0 && std::size_t(screenIndex_) < screens.size() ? screenIndex_ : 0;
    showFrame_ = screens.empty() ? pf::Rect(0, 0, 1280, 800) : screens[std::size_t(chosen)].frame();
    auto makeWindow = [&](const pf::Rect& frame) {
        auto w = pf::Window::windowWithContentRect(frame, pf::BorderlessWindowMask);
        w->setIdentifier("KVSlideshowWindow");
        w->setLevel(pf::ScreenSaverWindowLevel);
        w->setBackgroundColor(pf::Color::blackColor());
        return w;
    };
    auto main = makeWindow(showFrame_);
    view_ = std::make_shared<KVSlideshowView>(pf::Rect(0, 0, showFrame_.size.width, showFrame_.size.height), this);
    main->setContentView(view_);
    windows_.push_back(main);
    if (multiMonitor_)
        for (std::size_t i = 0; i < screens.size(); ++i)
            if (long(i) != chosen) {
                auto dark = makeWindow(screens[i].frame());
                dark->setContentView(std::make_shared<KVSlideshowView>(
                    pf::Rect(0, 0, screens[i].frame().size.width, screens[i].frame().size.height), nullptr));
                windows_.push_back(dark);
            }
    for (auto& w : windows_)
        w->makeKeyAndOrderFront();
    main->makeFirstResponder(view_.get());
    // Must be set before showIndex, which returns at once when the show is not running.
    running_ = true;
    paused_ = false;
    gRunning = this;
    shownCount_ = 0;
    showIndex(0);
    if (!sounds_.empty()) {
        player_->play(sounds_);
        if (!pf::SoundPlayer::isAudioOutputAvailable())
            soundAdvance(); // times the list by its durations
    }
}

// Re-arms itself for each sound, because each has its own length. The chain ends when the player's
// index is outside the list, for example -1.
void KVSlideshowController::soundAdvance()
{
    if (soundTimer_)
        soundTimer_->invalidate();
    const int i = player_->currentIndex();
    if (i < 0 || std::size_t(i) >= sounds_.size())
        return;
    // A sound whose duration reads as 0 still gets one second, so the timer never runs with a zero
    // interval.
    const double seconds = double(std::max<std::uint64_t>(1, ZRSoundListTableDataSource::durationSecondsOfFile(sounds_[std::size_t(i)])));
    soundTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(seconds, this, [this](pf::Timer&) {
        player_->advance();
        soundAdvance();
    }, false);
}

void KVSlideshowController::showIndex(std::size_t index)
{
    if (!running_ || paths_.empty())
        return;
    // Wraps past the end: with five pictures, index 5 becomes 0.
    index_ = index % paths_.size();
    const std::string path = paths_[index_];
    // The controller must be owned by a shared_ptr, as the factory provides. Otherwise this weak
    // pointer is empty and each arriving picture is dropped.
    std::weak_ptr<pf::Object> self = weak_from_this();
    loader_->loadImageAtPath_size_completion(path, showFrame_.size, [this, self, index = index_](const std::string&,
                                                                                              const pf::ImageRef& img) {
        // Expiry is tested first, before any member is touched. The index comparison drops a
        // picture that arrives after the user has moved on.
        if (self.expired() || !running_ || index != index_)
            return;
        // A null image is accepted too: the view stays black and the show still advances after the
        // interval.
        image_ = img;
        ++shownCount_;
        if (view_)
            view_->setImage(img);
        scheduleAdvance();
    });
}

// Cancels the pending timer before starting another, so each picture that arrives gets a full
// interval. While paused, stepping by key shows a picture but starts no timer.
void KVSlideshowController::scheduleAdvance()
{
    if (advanceTimer_)
        advanceTimer_->invalidate();
    advanceTimer_.reset();
    if (paused_ || !running_)
        return;
    advanceTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(interval_, this, [this](pf::Timer&) {
        // Without looping, a list of three ends when the timer fires at index 2. Stepping by key
        // does not pass here and still wraps.
        if (!loops_ && index_ + 1 >= paths_.size()) {
            returnToWindow();
            return;
        }
        showNext();
    }, false);
}

void KVSlideshowController::showNext()
{
    showIndex(index_ + 1);
}

void KVSlideshowController::showPrevious()
{
    // The index is unsigned, so 0 is handled apart; subtracting 1 from it would give a huge
    // number.
    showIndex(index_ == 0 ? paths_.size() - 1 : index_ - 1);
}

void KVSlideshowController::togglePause()
{
    if (!running_)
        return;
    paused_ = !paused_;
    if (paused_) {
        if (advanceTimer_)
            advanceTimer_->invalidate();
        advanceTimer_.reset();
        player_->pause();
    } else {
        player_->resume();
        // The current picture gets a whole new interval, not what was left when the pause began.
        scheduleAdvance();
    }
}

void KVSlideshowController::keyDown(int keyCode)
{
    switch (keyCode) {
    case pf::KeyCode::RightArrow:
    case pf::KeyCode::DownArrow:
        showNext();
        break;
    case pf::KeyCode::LeftArrow:
    case pf::KeyCode::UpArrow:
        showPrevious();
        break;
    case pf::KeyCode::Space:
        togglePause();
        break;
    case pf::KeyCode::Escape:
        returnToWindow();
        break;
    default:
        break;
    }
}

void KVSlideshowController::returnToWindow()
{
    if (!running_)
        return;
    running_ = false;
    paused_ = false;
    if (advanceTimer_)
        advanceTimer_->invalidate();
    advanceTimer_.reset();
    if (soundTimer_)
        soundTimer_->invalidate();
    soundTimer_.reset();
    player_->stop();
    loader_->cancelAll();
    for (auto& w : windows_)
        w->orderOut();
    windows_.clear();
    if (view_)
        view_->forgetOwner();
    view_.reset();
    if (gRunning == this)
        gRunning = nullptr;
    // Posted last, so observers find the show already ended and its window list empty. The early
    // return at the top keeps it to one post per show.
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kReturnedNotification, this);
}
