/*
 * Sizes the document inside its scroll view and passes scrolling, size changes and menu requests
 * on to the scroll view or the delegate. Without an enclosing scroll view, the visible rectangle
 * is the view's own bounds and the scroll calls do nothing. The delegate is a plain pointer that
 * may be null.
 */
#include "sdk/thumbnails/TevKV3DocumentView.h"

#include "platform/ui/ScrollView.h"

#include <algorithm>

TevKV3DocumentView::TevKV3DocumentView(const pf::Rect& frame) : TevKV3View(frame) { setFlippedView(true); }

pf::Rect TevKV3DocumentView::visibleRect() const
{
    if (auto* scroll = enclosingScrollView())
        return scroll->documentVisibleRect();
    return bounds();
}

void TevKV3DocumentView::expandToVisibleAllSubviews()
{
    // Starting from 0 rather than the present height lets the view shrink as well. Subviews
    // reaching 900 in a 600 high scroll view give 900; if they reach only 300, the height is 600.
    double bottom = 0;
    for (const auto& v : subviews())
        if (!v->isHidden()) {
            const pf::Rect f = v->frame();
            bottom = std::max(bottom, f.origin.y + f.size.height);
        }
    pf::Size size = frame().size;
    if (auto* scroll = enclosingScrollView()) {
        const pf::Size content = scroll->contentSize();
        size.width = content.width;
        bottom = std::max(bottom, content.height);
    }
    if (size.width != frame().size.width || bottom != size.height) {
        setFrameSize(pf::Size{size.width, bottom});
        if (delegate_)
            delegate_->documentViewDidExpand(this);
    }
}

void TevKV3DocumentView::scrollPoint(const pf::Point& p)
{
    if (auto* scroll = enclosingScrollView())
        scroll->scrollToPoint(p);
}

void TevKV3DocumentView::scrollRectToVisible(const pf::Rect& r)
{
    if (auto* scroll = enclosingScrollView())
        scroll->scrollRectToVisible(r);
}

void TevKV3DocumentView::frameSizeDidChange(const pf::Size& old)
{
    TevKV3View::frameSizeDidChange(old);
    if (delegate_)
        delegate_->documentViewFrameDidChange(this);
}

std::shared_ptr<pf::Menu> TevKV3DocumentView::menuForEvent(const pf::Event& e)
{
    // A null menu from the delegate falls through to the base class.
    if (delegate_)
        if (auto menu = delegate_->documentView_needMenuForEvent(this, e))
            return menu;
    return TevKV3View::menuForEvent(e);
}
