// Maker notes for test pictures: exiftool edits a maker note but cannot start one,
// so these are written with Exiv2 (the reader under test is the same library; the
// tests read them back with exiftool too).
#pragma once

#include <string>

namespace fixtures {
// Gives a JPEG or TIFF an OM Digital maker note with the camera settings' art filter
// and magic filter codes (the first of each tag's four values); -1 leaves a tag out.
bool writeOlympusFilters(const std::string& path, int artFilter, int magicFilter);
} // namespace fixtures
