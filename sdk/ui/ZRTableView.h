// ZRTableView: the skinned table: background and selection in the skin's
// colours, redrawn on a skin change. With notifyMouseDownInSelectedCell on, a
// click on a row that is already selected tells the delegate
// tableViewSelectionDidChange again (a source list re-opens the row's place).
// fitHeight fits the frame to the rows; subclasses may do otherwise.
#pragma once

#include "platform/ui/TableView.h"
#include "sdk/ui/ZRSkin.h"

class ZRTableView : public pf::TableView, public ZRSkinnable {
public:
    explicit ZRTableView(const pf::Rect& frame = pf::Rect()) : TableView(frame) {}
    std::string className() const override { return "ZRTableView"; }

    void setNotifyMouseDownInSelectedCell(bool on) { notifySelected_ = on; }
    bool notifyMouseDownInSelectedCell() const { return notifySelected_; }
    virtual void fitHeight();
    void notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }
    void handleSkinChanged(const pf::Notification&) override { setNeedsDisplay(); }

    void mouseDown(pf::Event& e) override;
    void drawBackgroundInClipRect(const pf::Rect& clip) override;
    void highlightSelectionInClipRect(const pf::Rect& clip) override;

private:
    bool notifySelected_ = false;
};
