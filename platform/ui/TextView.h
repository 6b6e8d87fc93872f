// TextView: multi-line text, editable or read-only, inside a scroll view of its own.
// The delegate (not retained) hears every change and the end of editing.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace pf {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual void textDidChange(TextView&) {}
    virtual void textDidEndEditing(TextView&) {}
};

class TextView : public View {
public:
    explicit TextView(const Rect& frame = Rect());
    std::string className() const override { return "TextView"; }

    std::string string() const;
    void setString(const std::string& s);
    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on);
    void setFont(const Font& f);
    void setTextColor(const Color& c);
    void setBackgroundColor(const Color& c);
    void setDrawsBackground(bool on);
    TextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TextViewDelegate* d) { delegate_ = d; }
    void insertText(const std::string& s);
    void scrollToEnd();
    // Scroll bars when the text needs them (the default), or never.
    void setHasVerticalScroller(bool on);
    void setHasHorizontalScroller(bool on);
    bool acceptsFirstResponder() const override { return editable_ || selectable_; }
    bool respondsToAction(const std::string& a) const override;
    bool performAction(const std::string& a, Object* sender) override;

    // Used by the widget.
    void widgetChanged();
    void widgetFocusLost();

private:
    TextViewDelegate* delegate_ = nullptr;
    bool editable_ = true, selectable_ = true, edited_ = false, settingText_ = false;
};

} // namespace pf
