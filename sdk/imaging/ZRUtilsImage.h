// ZRUtilsImageFromDataWithoutCache / ZRUtilsReadImageWithoutCache: a whole picture
// (JPEG, TIFF, PNG) decoded from its bytes or its file, at full size and as stored
// (no orientation applied), 8 bits per sample, with its embedded ICC profile.
//
// Nothing is kept between calls. The second argument is accepted for the callers'
// sake and does not change the result. nullptr for bytes that are not such a
// picture or do not decode completely.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/imaging/ZRBitmap.h"

ZRBitmapRef ZRUtilsImageFromDataWithoutCache(const std::vector<uint8_t>& data, int32_t option);
ZRBitmapRef ZRUtilsReadImageWithoutCache(const std::string& path, int32_t option);
