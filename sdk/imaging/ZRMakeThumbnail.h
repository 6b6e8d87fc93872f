// ZRMakeThumbnail: a small picture of a file (JPEG, TIFF, RAW, movie) that fits a
// size, made as cheaply as the format allows: JPEG through DCT-scaled decoding, RAW
// through the embedded preview (a half-size development when there is none), movies
// through their first frame.
//
// makeThumbnailFromImagePath_thumbSize keeps the stored orientation (as the fast
// JPEG reader does); the Rotate variant turns the picture upright by its Exif
// orientation. With checkFileContents the file's content must be of the kind its
// extension names. nullptr when no picture can be made.
//
// makeViewableBitmapFromImagePath_thumbSize is the picture to look at: upright, and a
// damaged JPEG (cut short, say) gives the part that decodes, marked damaged
// (ZRBitmap::isDamaged), where the others answer nullptr.
#pragma once

#include <string>

#include "platform/Geometry.h"
#include "sdk/imaging/ZRBitmap.h"

class ZRMakeThumbnail {
public:
    static ZRBitmapRef makeThumbnailFromImagePath_thumbSize(const std::string& path, pf::Size thumbSize);
    static ZRBitmapRef makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(const std::string& path,
        pf::Size thumbSize, bool checkFileContents);
    static ZRBitmapRef makeViewableBitmapFromImagePath_thumbSize(const std::string& path, pf::Size thumbSize);
};
