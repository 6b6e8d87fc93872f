// SoundPlayer: plays a list of sound files one after another on the default audio
// output, on the main thread.
//
// Where the machine has no audio output (or no media backend) nothing is heard:
// play() keeps the list and advance() moves the position, so a caller that times the
// files by their durations keeps the same order. The list loops when setLoops(true);
// the finished handler runs after the last file when it does not.
#pragma once

#include "platform/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class SoundPlayer : public Object {
public:
    SoundPlayer();
    ~SoundPlayer() override;
    std::string className() const override { return "SoundPlayer"; }

    // Whether an audio output exists to play on.
    static bool isAudioOutputAvailable();

    void setLoops(bool loops) { loops_ = loops; }
    // Starts the list from its first file.
    void play(const std::vector<std::string>& paths);
    void pause();
    void resume();
    void stop();
    bool isPlaying() const { return playing_; }
    bool isPaused() const { return paused_; }
    // The index of the file playing (or due) now; -1 when stopped.
    int currentIndex() const { return index_; }
    const std::vector<std::string>& paths() const { return paths_; }
    void setFinishedHandler(std::function<void()> h) { finished_ = std::move(h); }
    // Moves to the next file (also called when a file ends).
    void advance();

    class Impl;

private:
    void startCurrent();
    std::unique_ptr<Impl> impl_;
    std::vector<std::string> paths_;
    int index_ = -1;
    bool loops_ = false, playing_ = false, paused_ = false;
    std::function<void()> finished_;
};

} // namespace pf
