// TevNavigationBarView: the bar above a browse view: back and forward buttons and
// a title field, each shown by a bit of visibleItems (1 back, 2 forward, 4 close,
// 8 title). Clicks and title edits go to the delegate (not retained).
#pragma once

#include "platform/ui/TextField.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRButton.h"

class TevNavigationBarView;

class TevNavigationBarViewDelegate {
public:
    virtual ~TevNavigationBarViewDelegate() = default;
    virtual void navigationBarView_didClickItem(TevNavigationBarView&, unsigned /*item*/) {}
    virtual void navigationBarView_didEditTitle(TevNavigationBarView&, const std::string&) {}
};

class TevNavigationBarView : public TevKV3View, public pf::TextFieldDelegate {
public:
    enum Item : unsigned { BackItem = 1, ForwardItem = 2, CloseItem = 4, TitleItem = 8 };
    explicit TevNavigationBarView(const pf::Rect& frame = pf::Rect(0, 0, 400, 26));
    std::string className() const override { return "TevNavigationBarView"; }

    unsigned visibleItems() const { return visible_; }
    void setVisibleItems(unsigned mask);
    void setEnableEditTitle(bool on) { title_->setEditable(on); }
    const std::shared_ptr<pf::TextField>& titleTextField() const { return title_; }
    const std::shared_ptr<ZRButton>& buttonForItem(unsigned item) const;
    TevNavigationBarViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TevNavigationBarViewDelegate* d) { delegate_ = d; }
    void controlTextDidEndEditing(pf::TextField&, int movement) override;

private:
    void tile();
    unsigned visible_ = TitleItem;
    std::shared_ptr<ZRButton> back_, forward_, close_;
    std::shared_ptr<pf::TextField> title_;
    TevNavigationBarViewDelegate* delegate_ = nullptr;
};
