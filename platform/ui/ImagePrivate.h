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
} // namespace pf
