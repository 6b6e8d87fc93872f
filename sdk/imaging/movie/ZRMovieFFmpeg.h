// ZRMovieFFmpeg: ZRMovieSupport on FFmpeg, the principal class of libZRMovie.so.
#pragma once

#include "sdk/imaging/ZRMovieSupport.h"

// Declares no fields: the probes and frameImage open the movie at the given path anew and close it
// before returning. A reader from openFrameReader is different, as it owns a decoder and keeps its
// movie open until it is destroyed.
class ZRMovieFFmpeg final : public ZRMovieSupport {
public:
    std::string className() const override { return "ZRMovieFFmpeg"; }

    bool hasVideoTrack(const std::string& path) override;
    ZRTimeValue duration(const std::string& path) override;
    std::optional<int64_t> creationDate(const std::string& path) override;
    ZRBitmapRef frameImage(const std::string& path, double atSeconds, int maxSide) override;
    std::unique_ptr<ZRMovieFrameReader> openFrameReader(const std::string& path, int maxSide) override;
    pf::Status writeTimeLapseMovie(const std::vector<std::string>& picturePaths, const std::string& destination,
                                   const TevTimeLapseMovieSettings& settings, const Progress& progress,
                                   const std::atomic<bool>* cancel) override;
};
