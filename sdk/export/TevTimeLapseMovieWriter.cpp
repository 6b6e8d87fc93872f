/*
 * Checks a movie request and passes it to the shared movie support, returning the first error met.
 */
#include "sdk/export/TevTimeLapseMovieWriter.h"

#include <cerrno>
#include <unistd.h>

pf::Status TevTimeLapseMovieWriter::writeMovie(const std::vector<std::string>& pictures, const std::string& destination,
                                              const TevTimeLapseMovieSettings& settings, const Progress& progress,
                                              const std::atomic<bool>* cancel)
{
    if (pictures.empty())
        return pf::Error{EINVAL, "a movie needs at least one picture"};
    // Both sides must pass: 1920 x 1080 does, 1921 x 1080 fails as odd.
    if (settings.width < 16 || settings.height < 16 || settings.width % 2 || settings.height % 2 ||
        settings.width > 8192 || settings.height > 8192)
        return pf::Error{EINVAL, "the movie's size must be even and between 16 and 8192 pixels"};
    if (settings.framesPerSecond < 1 || settings.framesPerSecond > 60)
        return pf::Error{EINVAL, "the frame rate must be between 1 and 60"};
    // Refuses a taken name before any picture is decoded.
    if (::access(destination.c_str(), F_OK) == 0)
        return pf::Error{EEXIST, destination + " exists already"};
    // Loaded after the argument checks, so bad input gets its own error even where movie support
    // is unavailable.
    auto movies = ZRMovieSupport::shared();
    if (!movies)
        return movies.error();
    return (*movies)->writeTimeLapseMovie(pictures, destination, settings, progress, cancel);
}
