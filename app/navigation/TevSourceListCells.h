// The status cells at the right of source-list rows: a spinning progress circle,
// and the done and warning marks (skin images; nil when the skin has none).
#pragma once

#include "platform/ui/Cell.h"
#include "platform/Timer.h"

#include <memory>

class TevSourceListProgressCell : public pf::Cell {
public:
    static std::shared_ptr<TevSourceListProgressCell> progressIndicatorCellType2();
    ~TevSourceListProgressCell() override;
    std::string className() const override { return "TevSourceListProgressCell"; }
    // Turns while it runs, redrawing the view it was started on.
    void startAnimationWithView(pf::View* view);
    void stopAnimation();
    bool isAnimating() const { return bool(timer_); }
    void drawWithFrame_inView(const pf::Rect& frame, pf::View& view) override;

private:
    std::shared_ptr<pf::Timer> timer_;
    std::weak_ptr<pf::Object> view_;
    int phase_ = 0;
};

// Image cells with the skin's done and warning marks.
pf::CellRef TevSourceListCompleteIconCell();
pf::CellRef TevSourceListWarningIconCell();
