// TurnGeometry: where a rectangle measured on a picture lies once the picture is turned.
// Coordinates have their origin at the top left; angles are clockwise degrees,
// multiples of 90 (others leave the rectangle as it is).
#pragma once

#include "platform/Geometry.h"

#include <cstdint>

namespace pf {

inline int normalizedRightAngle(std::int64_t angle) {
    const int turn = int(((angle % 360) + 360) % 360);
    return turn % 90 ? -1 : turn;
}

// `r` on a picture of `size` (before the turn), on the picture turned by `angle`.
inline Rect rectTurnedWithPicture(const Rect& r, const Size& size, std::int64_t angle) {
    const double W = size.width, H = size.height, x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    switch (normalizedRightAngle(angle)) {
    case 90: return Rect(H - (y + h), x, h, w);
    case 180: return Rect(W - (x + w), H - (y + h), w, h);
    case 270: return Rect(y, W - (x + w), h, w);
    default: return r;
    }
}

inline Size sizeTurned(const Size& size, std::int64_t angle) {
    const int turn = normalizedRightAngle(angle);
    return turn == 90 || turn == 270 ? Size(size.height, size.width) : size;
}

} // namespace pf
