// The thumbnail sizes the size buttons step through, from 60 to 640 pixels.
#pragma once

#include <iterator>

namespace TevKV3ThumbSizeSteps {

inline constexpr double kSteps[] = {60, 80, 100, 120, 160, 200, 240, 320, 400, 480, 640};

// The next step below size, or the smallest.
inline double smallerThumbSizeThan(double size)
{
    double next = kSteps[0];
    for (double s : kSteps)
        if (s < size - 0.5)
            next = s;
    return next;
}

// The next step above size, or the largest.
inline double biggerThumbSizeThan(double size)
{
    double next = kSteps[std::size(kSteps) - 1];
    for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
        if (*it > size + 0.5)
            next = *it;
    return next;
}

} // namespace TevKV3ThumbSizeSteps
