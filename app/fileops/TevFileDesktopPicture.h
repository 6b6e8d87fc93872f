// TevFileDesktopPicture: the file the desktop shows, written from a picture.
//
// The picture is read upright, made smaller when it is larger than the screen both
// ways (never larger), and written as a JPEG at 0.99 with its metadata under a new
// name "WallPaper.jpg", "WallPaper1.jpg"... of the application's desktop-picture
// folder: a desktop that caches its picture by file name shows the new one. The
// earlier pictures go only once the new one is set.
#pragma once

#include "platform/Geometry.h"
#include "platform/Result.h"

#include <string>

class TevFileDesktopPicture {
public:
    // "<Library>/backgrounds/TEVARNE Lumio 3".
    static std::string folder();
    // The size a picture of imageSize is written at for a screen of targetSize.
    static pf::Size sizeForImage_targetSize(const pf::Size& imageSize, const pf::Size& targetSize);
    // Whether the file's kind can be a desktop picture (LZW-compressed TIFF files cannot).
    static bool canBeDesktopPicture(const std::string& path);
    // Writes the picture of source fitted to target into folder; answers the file written.
    // A failure leaves no file behind.
    static pf::Result<std::string> write(const std::string& source, const pf::Size& target, const std::string& folder);
    // The pictures written before kept (and the application's older single file) go.
    static void removeEarlier(const std::string& kept, const std::string& folder);
};
