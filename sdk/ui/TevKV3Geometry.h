// TevKV3Geometry: size arithmetic of the thumbnail and layout views.
#pragma once

#include "platform/Geometry.h"

class TevKV3Geometry {
public:
    // The largest size of the same aspect ratio that fits the container; a size
    // that already fits is kept. An empty size or container answers zero.
    static pf::Size changeSizeWithKeepingAspectRatio_containerSize(pf::Size size, pf::Size container);
    // A rectangle of a picture of the given size (origin top left), turned with the
    // picture clockwise by a multiple of 90 degrees; other angles keep it.
    static pf::Rect rotateRect_angle_containerSize(const pf::Rect& r, int angle, pf::Size container);
};
