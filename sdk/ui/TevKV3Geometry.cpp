/*
 * Does stateless arithmetic: one function shrinks a size to fit, the other moves a rectangle along
 * with its turned picture.
 */
#include "sdk/ui/TevKV3Geometry.h"

#include <algorithm>

pf::Size TevKV3Geometry::changeSizeWithKeepingAspectRatio_containerSize(pf::Size size, pf::Size container)
{
    if (size.width <= 0 || size.height <= 0 || container.width <= 0 || container.height <= 0)
        return pf::Size(0, 0);
    if (size.width <= container.width && size.height <= container.height)
        return size;
    // The tighter axis decides: 400 x 200 in 100 x 100 gives min(0.25, 0.5), so 100 x 50.
    const double k = std::min(container.width / size.width, container.height / size.height);
    return pf::Size(size.width * k, size.height * k);
}

pf::Rect TevKV3Geometry::rotateRect_angle_containerSize(const pf::Rect& r, int angle, pf::Size c)
{
    // Brings negative angles into 0 to 359, so -90 takes the 270 case.
    switch (((angle % 360) + 360) % 360) {
    // The container size is the one before the turn: in 100 x 50, (10, 5, 20, 10) becomes (35, 10,
    // 10, 20).
    case 90: return pf::Rect(c.height - r.minY() - r.height(), r.minX(), r.height(), r.width());
    case 180: return pf::Rect(c.width - r.minX() - r.width(), c.height - r.minY() - r.height(), r.width(), r.height());
    case 270: return pf::Rect(r.minY(), c.width - r.minX() - r.width(), r.height(), r.width());
    default: return r;
    }
}
