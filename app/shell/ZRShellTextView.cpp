/*
 * The setters store a value and ask for a redraw; draw() later lays the stored text out inside the
 * view's bounds and paints nothing when the text is empty or no graphics context is current.
 */
#include "app/shell/ZRShellTextView.h"

void ZRShellTextView::setStringValue(const std::string& s)
{
    text_ = s;
    setNeedsDisplay();
}

void ZRShellTextView::setFont(const pf::Font& f)
{
    attrs_.font = f;
    setNeedsDisplay();
}

void ZRShellTextView::setAlignment(pf::TextAlignment a)
{
    attrs_.alignment = a;
    setNeedsDisplay();
}

void ZRShellTextView::draw(const pf::Rect&)
{
    if (auto* gc = pf::GraphicsContext::current(); gc && !text_.empty())
        gc->drawStringInRect(text_, bounds(), attrs_);
}
