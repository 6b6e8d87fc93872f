// Box: a titled, bordered group with a content view inset by the content margins.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace pf {

// Only Separator is treated differently, as a single line along the longer side; Custom is laid
// out and drawn as Primary is.
enum class BoxType { Primary = 0, Separator = 2, Custom = 4 };
enum class TitlePosition { NoTitle = 0, AboveTop = 1, AtTop = 2 };

// The box holds a reference to its content view and also has it as a subview; setContentView keeps
// the two in step.
class Box : public View {
public:
    explicit Box(const Rect& frame = Rect());
    std::string className() const override { return "Box"; }

    std::string title() const override { return title_; }
    void setTitle(const std::string& t) override { title_ = t; tile(); }
    bool hasTitle() const override { return true; }
    TitlePosition titlePosition() const { return titlePosition_; }
    void setTitlePosition(TitlePosition p) { titlePosition_ = p; tile(); }
    BoxType boxType() const { return type_; }
    void setBoxType(BoxType t) { type_ = t; setNeedsDisplay(); }
    bool isTransparent() const { return transparent_; }
    void setTransparent(bool on) { transparent_ = on; setNeedsDisplay(); }
    void setBorderColor(const Color& c) { border_ = c; setNeedsDisplay(); }
    // hasFill_ records that a fill was chosen. Until then draw paints no background, and no setter
    // turns it off again.
    void setFillColor(const Color& c) { fill_ = c; hasFill_ = true; setNeedsDisplay(); }
    Size contentViewMargins() const { return margins_; }
    void setContentViewMargins(const Size& m) { margins_ = m; tile(); }
    const ViewRef& contentView() const { return content_; }
    void setContentView(const ViewRef& v);
    void draw(const Rect& dirty) override;
    void frameSizeDidChange(const Size&) override { tile(); }

private:
    void tile();
    double titleHeight() const;
    // A new box shows this text until it is replaced; an empty title removes the strip.
    std::string title_ = "Title";
    TitlePosition titlePosition_ = TitlePosition::AtTop;
    BoxType type_ = BoxType::Primary;
    bool transparent_ = false, hasFill_ = false;
    Color border_ = Color::grayColor(), fill_ = Color::clearColor();
    // Space on each side: width applies left and right, height at top and bottom. The border adds
    // 1 to each.
    Size margins_{5, 5};
    ViewRef content_;
};

} // namespace pf
