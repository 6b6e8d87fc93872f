// KVSlideshowController: the full-screen slideshow of a list of pictures and movies.
//
// startSlideshow covers the chosen screen (or, with multi-monitor support, every
// screen: the picture on the chosen one, the others dark) with a window of its own
// and shows the list from its first entry, each for interval() seconds, decoded at
// the screen's size in the background (movies by their first frame). Keys: Right and
// Down arrows the next picture, Left and Up the previous one, Space pause and go on,
// Escape ends. Ending (Escape, returnToWindow, the end of a list that does not loop)
// closes the windows and posts "zrSlideshowWindowReturnedNotification" (object: the
// controller). Up to ten sounds, in order, accompany the show through the default
// audio output; their durations are read from the files.
//
// The effect object's delegate (not retained) is the function that started the show;
// the host clears it when it retires that function.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Timer;
class Window;
class SoundPlayer;
} // namespace pf
class ZRScreenImageLoader;
class KVSlideshowView;

// The transition between pictures and the object told about them.
class KVSlideshowEffect : public pf::Object {
public:
    std::string className() const override { return "KVSlideshowEffect"; }
    pf::Object* delegate() const { return delegate_; }
    void setDelegate(pf::Object* d) { delegate_ = d; }
    double transitionDuration() const { return transition_; }
    void setTransitionDuration(double s) { transition_ = s; }

private:
    pf::Object* delegate_ = nullptr;
    double transition_ = 0.4;
};

class KVSlideshowController : public pf::Object {
public:
    static constexpr const char* kReturnedNotification = "zrSlideshowWindowReturnedNotification";
    static constexpr int kMaxSounds = 10;

    static std::shared_ptr<KVSlideshowController> slideshowControllerWithPaths_editArea(
        const std::vector<std::string>& paths, bool editArea);
    // The show that runs now, or nil.
    static KVSlideshowController* runningSlideshow();

    KVSlideshowController(std::vector<std::string> paths, bool editArea);
    ~KVSlideshowController() override;
    std::string className() const override { return "KVSlideshowController"; }

    const std::vector<std::string>& paths() const { return paths_; }
    bool hasEditArea() const { return editArea_; }
    void setSupportMultiMonitor(bool on) { multiMonitor_ = on; }
    bool supportMultiMonitor() const { return multiMonitor_; }
    // The index among the system's screens (an index out of range means the first).
    void setScreenIndex(long index) { screenIndex_ = index; }
    long screenIndex() const { return screenIndex_; }
    void setInterval(double seconds) { interval_ = seconds > 0 ? seconds : interval_; }
    double interval() const { return interval_; }
    void setLoops(bool on) { loops_ = on; }
    KVSlideshowEffect* effect() const { return effect_.get(); }

    // Sounds: at most ten are kept, in order.
    void setSoundPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& soundPaths() const { return sounds_; }
    // Whole seconds of each sound, and of all of them.
    std::vector<std::uint64_t> soundDurations() const;
    std::uint64_t totalSoundDuration() const;
    // Runs the sound selection dialog with the current sounds; YES when confirmed.
    bool chooseSounds();
    // The sound playing now (-1: none).
    int currentSoundIndex() const;

    void startSlideshow();
    void returnToWindow();
    bool isRunning() const { return running_; }
    void togglePause();
    bool isPaused() const { return paused_; }
    void showNext();
    void showPrevious();
    std::size_t currentIndex() const { return index_; }
    // The file shown now; empty before the first.
    std::string getCurrentPath() const { return index_ < paths_.size() ? paths_[index_] : std::string(); }
    // The picture shown now (nil while it loads or when the file gives none).
    pf::ImageRef currentImage() const { return image_; }
    pf::Window* slideshowWindow() const { return windows_.empty() ? nullptr : windows_.front().get(); }
    const std::vector<std::shared_ptr<pf::Window>>& windows() const { return windows_; }
    // The frame of the screen the picture is shown on.
    pf::Rect showFrame() const { return showFrame_; }
    // How many pictures have arrived (decoded) since the start.
    std::size_t shownCount() const { return shownCount_; }

    // The view's keys.
    void keyDown(int keyCode);

private:
    void showIndex(std::size_t index);
    void scheduleAdvance();
    void soundAdvance();
    std::vector<std::string> paths_;
    bool editArea_ = false;
    bool multiMonitor_ = false;
    long screenIndex_ = 0;
    double interval_ = 3.0;
    bool loops_ = true;
    bool running_ = false, paused_ = false;
    std::size_t index_ = 0;
    std::size_t shownCount_ = 0;
    pf::ImageRef image_;
    pf::Rect showFrame_;
    std::vector<std::string> sounds_;
    std::shared_ptr<KVSlideshowEffect> effect_;
    std::shared_ptr<ZRScreenImageLoader> loader_;
    std::vector<std::shared_ptr<pf::Window>> windows_;
    std::shared_ptr<KVSlideshowView> view_;
    std::shared_ptr<pf::Timer> advanceTimer_, soundTimer_;
    std::shared_ptr<pf::SoundPlayer> player_;
};
