// ZRMovieSupport: the work on movies that needs FFmpeg (probes, frames, time-lapse
// writing). It lives in a library of its own, Frameworks/libZRMovie.so, loaded the
// first time a movie is looked at, so that a process that never touches a movie
// never maps FFmpeg and its codecs.
//
// shared() answers the loaded support, or the reason it cannot be had: a missing
// library (or a missing FFmpeg below it) is the error "the movie support is not
// installed" with dlopen's reason after it, asked once per process. Callers turn
// that into "no" for the file at hand; nothing else stops working.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "sdk/imaging/ZRBitmap.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A duration as value / timeScale seconds.
struct ZRTimeValue {
    int64_t value = 0;
    int32_t timeScale = 0; // 0 marks an unknown duration
    bool isValid() const { return timeScale > 0; }
    double seconds() const { return isValid() ? double(value) / timeScale : 0.0; }
};

struct TevTimeLapseMovieSettings {
    int width = 1920;  // even, at least 16
    int height = 1080; // even, at least 16
    int framesPerSecond = 10; // 1..60
    int quality = 23;  // x264's constant rate factor (0 best .. 51 worst)
};

// Reads a movie's frames in playing order, each scaled to fit a square of maxSide.
class ZRMovieFrameReader {
public:
    struct Frame {
        ZRBitmapRef image;
        double seconds = 0; // from the movie's start
    };
    virtual ~ZRMovieFrameReader() = default;
    // The next frame; none at the end of the movie or where its stream is damaged.
    virtual std::optional<Frame> nextFrame() = 0;
};

class ZRMovieSupport : public pf::Object {
public:
    std::string className() const override { return "ZRMovieSupport"; }
    ~ZRMovieSupport() override;

    // The text of the error when the library cannot be loaded.
    static constexpr const char* kNotInstalledMessage = "the movie support is not installed";
    // The name of the library in Frameworks/ (lib<name>.so) and of its principal class.
    static constexpr const char* kLibraryName = "ZRMovie";

    // Loads the library on the first call (thread-safe); later calls answer the same.
    static pf::Result<ZRMovieSupport*> shared();

    virtual bool hasVideoTrack(const std::string& path) = 0;
    virtual ZRTimeValue duration(const std::string& path) = 0;
    virtual std::optional<int64_t> creationDate(const std::string& path) = 0;
    virtual ZRBitmapRef frameImage(const std::string& path, double atSeconds, int maxSide) = 0;
    // A reader of the movie's video frames from its start; null without a video track.
    virtual std::unique_ptr<ZRMovieFrameReader> openFrameReader(const std::string& path, int maxSide) = 0;

    // Called after each frame with the frames done and the total; may come from a worker thread.
    using Progress = std::function<void(std::size_t done, std::size_t total)>;
    // An H.264 MP4 of the pictures (checked settings, a destination that does not exist).
    virtual pf::Status writeTimeLapseMovie(const std::vector<std::string>& picturePaths, const std::string& destination,
                                           const TevTimeLapseMovieSettings& settings, const Progress& progress,
                                           const std::atomic<bool>* cancel) = 0;
};
