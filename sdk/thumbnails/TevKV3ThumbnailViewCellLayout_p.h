// Internal: where the parts of one thumbnail cell sit (flipped view coordinates),
// shared by drawing and hit testing.
#pragma once

#include "platform/Geometry.h"

struct TevThumbCellLayout {
    pf::Rect cell, image, caption;
    pf::Rect favorite, upload, linkSound, kindIcon, groupButton, checkBox, edit, remove, pullDown;
    pf::Rect mark[3], rotateLeft, rotateRight;
    bool hasButtonRow = false;
};
