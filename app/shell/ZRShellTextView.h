// ZRShellTextView: a label of several lines, wrapped at word ends to its width.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

#include <string>

// Keeps the string apart from its drawing attributes, so a new font or alignment leaves the text
// as it was.
class ZRShellTextView : public pf::View {
public:
    explicit ZRShellTextView(const pf::Rect& frame = pf::Rect()) : View(frame) {}
    std::string className() const override { return "ZRShellTextView"; }
    // Flipped: y grows downwards from the top edge.
    bool isFlipped() const override { return true; }
    // The reference is to the view's own string, so a later setStringValue() changes what the
    // caller sees.
    const std::string& stringValue() const { return text_; }
    void setStringValue(const std::string& s);
    void setFont(const pf::Font& f);
    void setAlignment(pf::TextAlignment a);
    void draw(const pf::Rect& dirty) override;

private:
    std::string text_;
    pf::TextAttributes attrs_;
};
