// TevKV3DocumentView: the flipped document view of the thumbnail scroll view. It
// stacks the thumbnail views and section headers from the top down with its layout
// managers, and grows to show every subview (expandToVisibleAllSubviews).
#pragma once

#include "sdk/ui/TevKV3View.h"

class TevKV3DocumentView;

class TevKV3DocumentViewDelegate {
public:
    virtual ~TevKV3DocumentViewDelegate() = default;
    virtual void documentViewDidExpand(TevKV3DocumentView*) {}
    virtual void documentViewFrameDidChange(TevKV3DocumentView*) {}
    // The context menu of a right click on the document's background; null for none.
    virtual std::shared_ptr<pf::Menu> documentView_needMenuForEvent(TevKV3DocumentView*, const pf::Event&) { return nullptr; }
};

class TevKV3DocumentView : public TevKV3View {
public:
    explicit TevKV3DocumentView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "TevKV3DocumentView"; }

    TevKV3DocumentViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TevKV3DocumentViewDelegate* d) { delegate_ = d; }
    // Makes the view as high as its visible subviews reach (at least the visible
    // height of its scroll view) and as wide as the scroll view's content.
    void expandToVisibleAllSubviews() override;
    // The visible rectangle in the scroll view, in this view's coordinates.
    pf::Rect visibleRect() const;
    void scrollPoint(const pf::Point& p);
    void scrollRectToVisible(const pf::Rect& r);
    void frameSizeDidChange(const pf::Size& old) override;
    std::shared_ptr<pf::Menu> menuForEvent(const pf::Event& e) override;

private:
    TevKV3DocumentViewDelegate* delegate_ = nullptr;
};
