// Movie probes: whether a movie has a picture, how long it runs, when it was
// recorded, and one of its frames as a picture.
//
// Files that cannot be opened or parsed answer "no": false, an invalid time value,
// nullopt or nullptr; a damaged file never brings the caller down. The work is done
// by ZRMovieSupport, loaded on the first call; without it every answer is "no".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRMovieSupport.h"

bool isHaveVideoTrack(const std::string& path);
// Whether the movie has a video track that can be played: a decoder exists for it
// and a frame of it decodes.
bool isHaveVideoTrack2(const std::string& path);
ZRTimeValue ZRUtilsGetMovieDurationTimeValue(const std::string& path);
// The recording time in seconds since 1970 (UTC), from the container's creation time.
std::optional<int64_t> ZRUtilsGetMovieCreationDate(const std::string& path);
// The frame at atSeconds (or the first frame after it), fitted into maxSide pixels
// on its long side (0 keeps the frame's size), as 8-bit RGB.
ZRBitmapRef ZRUtilsMovieFrameImage(const std::string& path, double atSeconds, int maxSide);
