// ZRIconedCell: a table cell showing an icon at its left and a text beside it.
// The icon is the cell's image (or an image value); the text is its string value.
#pragma once

#include "platform/ui/Cell.h"

class ZRIconedCell : public pf::Cell {
public:
    std::string className() const override { return "ZRIconedCell"; }
    void setIconSize(const pf::Size& s) { iconSize_ = s; }
    void setOwnTextColor(const pf::Color& c) { setTextColor(c); ownColor_ = true; }
    pf::Size iconSize() const { return iconSize_; }
    void drawWithFrame_inView(const pf::Rect& frame, pf::View& view) override;
    // Where the icon and the text go in a cell frame.
    pf::Rect iconRectForBounds(const pf::Rect& frame) const;
    pf::Rect titleRectForBounds(const pf::Rect& frame) const;

private:
    pf::Size iconSize_{16, 16};
    bool ownColor_ = false;
};
