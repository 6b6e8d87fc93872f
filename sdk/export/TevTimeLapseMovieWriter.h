// TevTimeLapseMovieWriter: an H.264 movie in an MP4 file made from still pictures,
// one picture a frame, in the order given.
//
// Each picture is decoded upright (its Exif orientation applied) at the movie's
// size and centred on black, keeping its proportions. The movie is written to a
// new file in the destination's folder and renamed into place only when it is
// complete, so a failure (an unreadable picture, a full disk, a cancel) leaves
// no partial movie and never touches an existing file of that name. The encoding is
// done by the movie support (ZRMovieSupport), loaded on the first movie; without it
// the answer is its "not installed" error.
#pragma once

#include "platform/Result.h"
#include "sdk/imaging/ZRMovieSupport.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class TevTimeLapseMovieWriter {
public:
    // Called after each frame with the frames done and the total; may come from a worker thread.
    using Progress = ZRMovieSupport::Progress;

    // Writes the movie; a set cancel flag stops it between frames (an ECANCELED error).
    // The destination must not exist yet.
    static pf::Status writeMovie(const std::vector<std::string>& picturePaths, const std::string& destination,
                                 const TevTimeLapseMovieSettings& settings, const Progress& progress = {},
                                 const std::atomic<bool>* cancel = nullptr);
};
