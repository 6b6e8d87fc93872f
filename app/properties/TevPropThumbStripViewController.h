// TevPropThumbStripViewController: what the people pane and the person's album pane
// share: a disclosure header over a framed strip of small thumbnails. The header
// keeps its state under a defaults key, takes part in the panel's accordion, and
// the strip is shown while it is expanded. A subclass names the label, tag and key
// and fills the strip on refresh.
#pragma once

#include "app/properties/TevPropSubViewController.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSectionHeaderView.h"

#include <memory>
#include <string>

namespace pf {
class UserDefaults;
}
class TevKV3ThumbnailView;

class TevPropThumbStripViewController : public TevPropSubViewController, public TevSectionHeaderViewDelegate {
public:
    static constexpr double kWidth = 280;
    static constexpr double kHeaderHeight = 31;
    static constexpr double kStripHeight = 130;

    ~TevPropThumbStripViewController() override;

    std::shared_ptr<pf::View> view() override;
    const std::shared_ptr<TevKV3Thumbnail>& thumbnail() const override { return thumbnail_; }
    // A different thumbnail, or none after none, refreshes; the same one again does nothing.
    void setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& thumbnail) override;
    bool expanded() const override;
    void setExpanded(bool on) override;
    void sectionHeaderExpandedChanged(TevSectionHeaderView& header) override;
    virtual void refresh() = 0;

    const std::shared_ptr<TevSectionHeaderView>& headerView() const { return headerView_; }
    const std::shared_ptr<TevKV3View>& thumbContainerView() const { return thumbContainerView_; }
    const std::shared_ptr<TevKV3ThumbnailView>& thumbnailView() const { return thumbnailView_; }
    // How often the pane read the catalogue.
    int refreshCount() const { return refreshes_; }

protected:
    TevPropThumbStripViewController(pf::UserDefaults& defaults, const char* labelID, int tag, const char* stateKey,
                                    double thumbSide);
    // Builds the view: called by view() and by a subclass's own interface function.
    void buildStripView();
    pf::UserDefaults& defaults_;
    std::shared_ptr<pf::View> headerAccessory_; // placed at the header's right (may be null)
    int refreshes_ = 0;

private:
    void relayout(bool keepContentSize, const pf::Size& contentSize);
    const char* labelID_;
    int tag_;
    const char* stateKey_;
    double thumbSide_;
    std::shared_ptr<TevKV3Thumbnail> thumbnail_;
    bool refreshedOnce_ = false;
    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<TevSectionHeaderView> headerView_;
    std::shared_ptr<TevKV3View> thumbContainerView_;
    std::shared_ptr<TevKV3ThumbnailView> thumbnailView_;
};
