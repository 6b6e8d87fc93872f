// Movie probes: forwards to the movie support, loaded on first use. Without it
// every probe answers "no".
#include "sdk/imaging/ZRMovieInfo.h"

#include "sdk/imaging/ZRMovieSupport.h"

bool isHaveVideoTrack(const std::string& path)
{
    // The result is tested before it is dereferenced, because a failed load holds an error and no
    // support object.
    auto movies = ZRMovieSupport::shared();
    return movies && (*movies)->hasVideoTrack(path);
}

bool isHaveVideoTrack2(const std::string& path)
{
    // Decodes the first frame at no more than 16 pixels a side, so success proves a working
    // decoder.
    return ZRUtilsMovieFrameImage(path, 0, 16) != nullptr;
}

ZRTimeValue ZRUtilsGetMovieDurationTimeValue(const std::string& path)
{
    auto movies = ZRMovieSupport::shared();
    // The default value has timeScale 0, so isValid() is false and seconds() gives 0.
    return movies ? (*movies)->duration(path) : ZRTimeValue{};
}

std::optional<int64_t> ZRUtilsGetMovieCreationDate(const std::string& path)
{
    auto movies = ZRMovieSupport::shared();
    return movies ? (*movies)->creationDate(path) : std::nullopt;
}

ZRBitmapRef ZRUtilsMovieFrameImage(const std::string& path, double atSeconds, int maxSide)
{
    auto movies = ZRMovieSupport::shared();
    return movies ? (*movies)->frameImage(path, atSeconds, maxSide) : nullptr;
}
