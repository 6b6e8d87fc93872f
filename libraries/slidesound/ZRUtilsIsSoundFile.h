// ZRUtilsIsSoundFile: whether a path is a sound file (WAV/AIFF, MP3, AAC/M4A or a
// voice recorder's DSS file), found from its content or, failing that, its extension.
#pragma once

#include <string>

bool ZRUtilsIsSoundFile(const std::string& path);
// Voice recorder files (DSS, DS2).
bool ZRUtilsIsDSSFile(const std::string& path);
