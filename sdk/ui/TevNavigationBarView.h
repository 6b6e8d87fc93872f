// TevNavigationBarView: the bar above a deeper level of thumbnails (an album, a
// person): a back button, buttons to the previous and next sibling item, and a
// title field, each shown by a bit of visibleItems (1 back, 2 previous, 4 next,
// 8 title). Clicks and title edits go to the delegate (not retained).
#pragma once

#include "platform/ui/TextField.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRButton.h"

class TevNavigationBarView;

class TevNavigationBarViewDelegate {
public:
    virtual ~TevNavigationBarViewDelegate() = default;
    virtual void navigationBarGoBack(TevNavigationBarView&) {}
    virtual void navigationBarGoPrev(TevNavigationBarView&) {}
    virtual void navigationBarGoNext(TevNavigationBarView&) {}
    virtual void navigationBarEditedTitle(TevNavigationBarView&) {}
};

class TevNavigationBarView : public TevKV3View, public pf::TextFieldDelegate {
public:
    enum Item : unsigned { BackItem = 1, PrevItem = 2, NextItem = 4, TitleItem = 8 };
    explicit TevNavigationBarView(const pf::Rect& frame = pf::Rect(0, 0, 400, 26));
    std::string className() const override { return "TevNavigationBarView"; }

    unsigned visibleItems() const { return visible_; }
    void setVisibleItems(unsigned mask);
    void setEnableEditTitle(bool on) { title_->setEditable(on); }
    const std::shared_ptr<pf::TextField>& titleTextField() const { return title_; }
    void handleSkinChanged(const pf::Notification& n) override;
    const std::shared_ptr<ZRButton>& backButton() const { return back_; }
    const std::shared_ptr<ZRButton>& prevItemButton() const { return prev_; }
    const std::shared_ptr<ZRButton>& nextItemButton() const { return next_; }
    TevNavigationBarViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TevNavigationBarViewDelegate* d) { delegate_ = d; }
    void controlTextDidEndEditing(pf::TextField&, int movement) override;
    void frameSizeDidChange(const pf::Size& old) override;

private:
    void tile();
    unsigned visible_ = TitleItem;
    std::shared_ptr<ZRButton> back_, prev_, next_;
    std::shared_ptr<pf::TextField> title_;
    TevNavigationBarViewDelegate* delegate_ = nullptr;
};
