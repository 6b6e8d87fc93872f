// Test pictures and helpers for the imaging tests: files are made on the fly in a
// temporary folder that is removed with the fixture.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sdk/imaging/ZRBitmap.h"

namespace fixtures {

// A folder of its own under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// Four quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
ZRBitmapRef quadrants(int width, int height, int bitsPerSample = 8);
// A smooth gradient (8 bits, RGB).
ZRBitmapRef gradient(int width, int height);

// TurboJPEG sampling: 0 4:4:4, 2 4:2:0 (TurboJPEG's codes).
void writeJPEG(const std::string& path, const ZRBitmap& bmp, int subsampling = 2, int quality = 90);
// TIFF with LZW compression (8 or 16 bits as the bitmap has them).
void writeTIFF(const std::string& path, const ZRBitmap& bmp, bool lzw);
// A small CFA DNG (RGGB, 16 bits); with an embedded RGB preview when withPreview.
void writeDNG(const std::string& path, int width, int height, bool withPreview);
// A movie made by ffmpeg from its test source; false when ffmpeg fails.
bool writeMovie(const std::string& path, double seconds, bool withVideo, const std::string& creationTime = "");

std::vector<uint8_t> readAll(const std::string& path);
void writeAll(const std::string& path, const std::vector<uint8_t>& bytes);

struct ProcessResult {
    int exitCode = -1;
    std::string out;
};
// Runs a program with an argument vector (no shell) and collects its standard output.
ProcessResult run(const std::vector<std::string>& argv);
// One tag as exiftool prints it with -s3 (value only); "" when absent.
std::string exiftoolTag(const std::string& path, const std::string& tag, bool numeric = true);
// Writes tags with exiftool (each "-TAG=VALUE"); true on success.
bool exiftoolWrite(const std::string& path, const std::vector<std::string>& assignments);
// The same with our XMP namespace known to exiftool as the group XMP-tevLumio
// (PanoramaMode, PanoramaNumber, DriveMode, DriveNumber, MultiAspectTrimmingRect);
// values are written as given (-n). The definition is written into configDir.
bool exiftoolWriteLumioXmp(const std::string& configDir, const std::string& path,
    const std::vector<std::string>& assignments);

} // namespace fixtures
