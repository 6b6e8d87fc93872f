// ZRUtilsGetFileType / ZRUtilsGetFileKind: what kind of file a path holds.
//
// The type is found from the file's first bytes when the file can be read and its
// content is recognised, otherwise from its extension (compared without case).
// A TIFF-structured file is RAW (8) when it carries a DNG version tag or has a RAW
// extension. Unknown files answer kZRFileTypeUnknown (10000).
#pragma once

#include <cstdint>
#include <string>

enum ZRFileTypeCode : int32_t {
    kZRFileTypeJPEG = 1,
    kZRFileTypeTIFF = 2,
    kZRFileTypeMOV = 3,      // QuickTime movie
    kZRFileTypeWAV = 4,      // PCM sound (WAV, AIFF)
    kZRFileTypeDSS = 5,      // voice recorder files (DSS, DS2)
    kZRFileTypeBMP = 6,
    kZRFileTypeRAW = 8,      // camera RAW files
    kZRFileTypeMP3 = 16,
    kZRFileTypeAAC = 17,     // AAC / M4A sound
    kZRFileTypeAVI = 18,
    kZRFileTypeMPEG = 19,    // MPEG program and transport streams
    kZRFileTypeMP4 = 20,
    kZRFileTypePNG = 21,
    kZRFileTypeMPO = 27,     // JPEG with a multi-picture index
    kZRFileTypeGPSLog = 5006, // GPS logs (NMEA 0183, GPX): .LOG, .NMEA, .NMA, .GPX
    kZRFileTypeSNSLog = 5012, // a camera's sensor logs: .SNS
    kZRFileTypeUnknown = 10000,
};

enum ZRFileKindCode : int32_t {
    kZRFileKindOther = 0,
    kZRFileKindImage = 1,
    kZRFileKindSound = 2,
    kZRFileKindMovie = 3,
};

int32_t ZRUtilsGetFileType(const std::string& path);
// The type from the extension alone (lower or upper case alike).
int32_t ZRUtilsGetFileTypeByExtension(const std::string& path);
int32_t ZRUtilsGetFileKind(const std::string& path);
int32_t ZRUtilsGetFileKindWithType(int32_t fileType);
