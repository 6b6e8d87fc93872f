// TevTimeLapseMovieWriter: an H.264 movie in an MP4 file made from still pictures,
// one picture a frame, in the order given.
//
// Each picture is decoded upright (its Exif orientation applied) at the movie's
// size and centred on black, keeping its proportions. The movie is written to a
// new file in the destination's folder and renamed into place only when it is
// complete, so a failure (an unreadable picture, a full disk, a cancel) leaves
// no partial movie and never touches an existing file of that name.
#pragma once

#include "platform/Result.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct TevTimeLapseMovieSettings {
    int width = 1920;  // even, at least 16
    int height = 1080; // even, at least 16
    int framesPerSecond = 10; // 1..60
    int quality = 23;  // x264's constant rate factor (0 best .. 51 worst)
};

class TevTimeLapseMovieWriter {
public:
    // Called after each frame with the frames done and the total; may come from a worker thread.
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    // Writes the movie; a set cancel flag stops it between frames (an ECANCELED error).
    // The destination must not exist yet.
    static pf::Status writeMovie(const std::vector<std::string>& picturePaths, const std::string& destination,
                                 const TevTimeLapseMovieSettings& settings, const Progress& progress = {},
                                 const std::atomic<bool>* cancel = nullptr);
};
