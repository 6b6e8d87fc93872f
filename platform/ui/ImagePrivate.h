// Internal to the UI layer: the bitmap behind an image.
#pragma once

#include "platform/ui/Image.h"

#include <QImage>

#include <memory>

namespace pf {
class GraphicsContext;

struct Image::Impl {
    QImage image;          // ARGB32 premultiplied once drawn into
    Size size;             // points
    std::unique_ptr<GraphicsContext> focus;
};

ImageRef imageFromQImage(const QImage& img, double scale = 1.0);
// The picture of a file, turned as its tags say; null when it cannot be read. A file
// whose name says a format the toolkit reads itself (PNG, BMP and the like) is read
// as that, without probing every image plug-in; any other, or one that is not what
// its name says, is probed.
QImage readImageFile(const QString& path);
} // namespace pf
