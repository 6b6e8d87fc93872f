// TevExportJobProgressViewLayoutManager: the layout of one job or upload row. From
// 500 points of row width on, the button container shows at the right and the
// progress container takes the rest; below that the buttons hide and the progress
// container takes the whole width.
#pragma once

#include "sdk/ui/TevKV3LayoutManager.h"

#include <memory>

class TevExportJobProgressViewLayoutManager : public TevKV3LayoutManager {
public:
    static constexpr double kButtonsMinimumWidth = 500;
    std::string className() const override { return "TevExportJobProgressViewLayoutManager"; }

    const std::shared_ptr<pf::View>& progressContainerView() const { return progress_; }
    void setProgressContainerView(std::shared_ptr<pf::View> v) { progress_ = std::move(v); }
    const std::shared_ptr<pf::View>& buttonContainerView() const { return buttons_; }
    void setButtonContainerView(std::shared_ptr<pf::View> v) { buttons_ = std::move(v); }

    void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& views, pf::View& superview) override;
    // Without a row view: the buttons hide and the progress container gets no width.
    void layoutWithoutView();
    void layoutSubviewsInArray_withSuperview_tabViewItem_tabView(const std::vector<pf::View*>&, pf::View&,
                                                               pf::TabViewItem&, pf::TabView&) override
    {
    }

private:
    std::shared_ptr<pf::View> progress_, buttons_;
};
