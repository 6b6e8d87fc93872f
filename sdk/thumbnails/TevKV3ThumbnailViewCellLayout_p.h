// Internal: where the parts of one thumbnail cell sit (flipped view coordinates),
// shared by drawing and hit testing.
#pragma once

#include "platform/Geometry.h"
#include "platform/ui/Font.h"

#include <cstdint>
#include <string>

struct TevThumbCellLayout {
    pf::Rect cell, image, caption;
    pf::Rect favorite, upload, linkSound, kindIcon, groupButton, checkBox, edit, remove, pullDown;
    pf::Rect mark[3], rotateLeft, rotateRight;
    pf::Rect selectionA, selectionB; // selection-box buttons; empty when not shown
    pf::Rect optional[2];            // the optional lines; empty when not shown
    bool hasButtonRow = false;
};

// The row of colour-mark and rotate buttons below the captions.
constexpr double kTevThumbButtonRowHeight = 20;

class TevKV3Thumbnail;
// The name line of a thumbnail: its title or file name, with the item count of albums,
// people and groups.
std::string TevThumbCaptionName(const TevKV3Thumbnail& t);

// The captions' font and the distance of their lines (the font's line height, so
// that descenders and underscores of one line stay clear of the next).
pf::Font TevThumbCaptionFont();
double TevThumbCaptionLineHeight();

// A file name shortened to fit a width: the middle of its stem gives way, its
// extension and the end of its stem (where numbered names differ) stay.
std::string TevThumbElidedName(const std::string& name, const pf::Font& font, double width);

// "YYYY/MM/DD hh:mm" in local time of a catalogue date value; "-" when unknown.
std::string TevThumbDateCaption(std::uint64_t value);
