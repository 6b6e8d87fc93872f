// ZRDrawView: a white band with a rule of the maker's orange along its top edge
// (the start menu's header rule).
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

class ZRDrawView : public pf::View {
public:
    explicit ZRDrawView(const pf::Rect& frame = pf::Rect()) : View(frame) {}
    std::string className() const override { return "ZRDrawView"; }
    void draw(const pf::Rect& dirtyRect) override;
    // The rule's colour.
    static pf::Color ruleColor() { return pf::Color::colorWithCalibratedRed(0.988, 0.667, 0.431, 1.0); }
};
