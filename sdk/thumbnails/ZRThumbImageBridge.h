// The bridge between the imaging library's bitmaps and the UI layer's images.
// Both directions copy the pixels (8 or 16 bits, grey, RGB or RGBA; 16-bit samples
// are reduced to 8). Safe on any thread.
#pragma once

#include "sdk/imaging/ZRBitmap.h"

#include "platform/ui/Image.h"

// An image of the bitmap's pixel size (one point per pixel); nullptr for no bitmap.
pf::ImageRef ZRImageFromBitmap(const ZRBitmap* bitmap);
inline pf::ImageRef ZRImageFromBitmap(const ZRBitmapRef& bitmap) { return ZRImageFromBitmap(bitmap.get()); }
// An RGBA bitmap (8 bits) of the image's pixels; nullptr for an invalid image.
ZRBitmapRef ZRBitmapFromImage(const pf::Image* image);
inline ZRBitmapRef ZRBitmapFromImage(const pf::ImageRef& image) { return ZRBitmapFromImage(image.get()); }
