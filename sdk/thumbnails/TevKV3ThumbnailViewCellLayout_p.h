// Internal: where the parts of one thumbnail cell sit (flipped view coordinates),
// shared by drawing and hit testing.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <string>

struct TevThumbCellLayout {
    pf::Rect cell, image, caption;
    pf::Rect favorite, upload, linkSound, kindIcon, groupButton, checkBox, edit, remove, pullDown;
    pf::Rect mark[3], rotateLeft, rotateRight;
    pf::Rect selectionA, selectionB; // selection-box buttons; empty when not shown
    bool hasButtonRow = false;
};

// "YYYY/MM/DD hh:mm" in local time of a catalogue date value; "-" when unknown.
std::string TevThumbDateCaption(std::uint64_t value);
