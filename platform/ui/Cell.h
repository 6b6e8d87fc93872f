// Cell: what draws one value of a table column, and reacts to a click on it.
//
// Kinds: TextCell (a string), ImageCell (an image), ButtonCell (a check box or
// push button with a state). A cell is shared by every row of its column; the
// table sets its value before drawing each row (the delegate's willDisplayCell
// comes after). Subclasses draw other kinds by overriding drawWithFrame_inView.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {

class Cell : public Object {
public:
    std::string className() const override { return "Cell"; }
    virtual const Value& objectValue() const { return value_; }
    virtual void setObjectValue(const Value& v) { value_ = v; }
    std::string stringValue() const;
    void setStringValue(const std::string& s) { setObjectValue(Value(s)); }
    int intValue() const { return int(value_.integerValue()); }
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f; }
    // The palette's control text colour unless the cell was given one (it follows a palette change).
    Color textColor() const { return textColor_.value_or(Color::controlTextColor()); }
    void setTextColor(const Color& c) { textColor_ = c; }
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a) { alignment_ = a; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; }
    ImageRef image() const { return image_; }
    virtual void setImage(ImageRef img) { image_ = std::move(img); }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    const Value& representedObject() const { return represented_; }
    void setRepresentedObject(Value v) { represented_ = std::move(v); }

    virtual void drawWithFrame_inView(const Rect& frame, View& view);
    // A click in the cell's frame: answers true when the cell changed its value
    // (a check box toggles); the table then hands the value to the data source.
    virtual bool trackClick(const Point& /*pointInFrame*/, const Rect& /*frame*/) { return false; }
    virtual Size cellSize() const;

protected:
    Value value_;
    Font font_ = Font::systemFontOfSize(0);
    std::optional<Color> textColor_;
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    ImageRef image_;
    Value represented_;
    long tag_ = 0;
    bool enabled_ = true, editable_ = false, highlighted_ = false;
};

class TextCell : public Cell {
public:
    std::string className() const override { return "TextCell"; }
};

class ImageCell : public Cell {
public:
    std::string className() const override { return "ImageCell"; }
    // An image value is shown; otherwise the cell's own image.
    void drawWithFrame_inView(const Rect& frame, View& view) override;
};

class ButtonCell : public Cell {
public:
    enum class Kind { CheckBox, PushButton };
    explicit ButtonCell(Kind kind = Kind::CheckBox) : kind_(kind) { editable_ = true; }
    std::string className() const override { return "ButtonCell"; }
    Kind kind() const { return kind_; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    int state() const { return int(value_.integerValue()); }
    void setState(int s) { value_ = Value(s); }
    void drawWithFrame_inView(const Rect& frame, View& view) override;
    bool trackClick(const Point& p, const Rect& frame) override;
    // Push-button cells run this when clicked.
    void setHandler(std::function<void(ButtonCell&)> h) { handler_ = std::move(h); }

private:
    Kind kind_;
    std::string title_;
    std::function<void(ButtonCell&)> handler_;
};

using CellRef = std::shared_ptr<Cell>;

} // namespace pf
