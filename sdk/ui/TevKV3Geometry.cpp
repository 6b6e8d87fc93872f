#include "sdk/ui/TevKV3Geometry.h"

#include <algorithm>

pf::Size TevKV3Geometry::changeSizeWithKeepingAspectRatio_containerSize(pf::Size size, pf::Size container)
{
    if (size.width <= 0 || size.height <= 0 || container.width <= 0 || container.height <= 0)
        return pf::Size(0, 0);
    if (size.width <= container.width && size.height <= container.height)
        return size;
    const double k = std::min(container.width / size.width, container.height / size.height);
    return pf::Size(size.width * k, size.height * k);
}
