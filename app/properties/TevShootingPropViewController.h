// TevShootingPropViewController: the shooting pane: how a still image was taken
// (mode, aperture, shutter speed, white balance, focus distance, exposure
// correction, ISO, picture effect) in a grid of three rows, and under it the
// collapsible details section holding the detail pane. Its details header takes
// part in the panel's accordion; its state is kept in "TevUDPropDetailState".
#pragma once

#include "app/properties/TevPropSubViewController.h"
#include "sdk/ui/TevKV3LayoutManager.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSectionHeaderView.h"

#include <memory>
#include <string>

class TevDetailPropViewController;
class ZRSkinStaticTextField;
namespace pf {
class UserDefaults;
}

inline const char* const kTevUDPropDetailState = "TevUDPropDetailState";

// The grid of the shooting values: three rows of floor(H / 3), lines between the cells.
class TevShootingPropView : public TevKV3View {
public:
    explicit TevShootingPropView(const pf::Rect& frame = pf::Rect()) : TevKV3View(frame) {}
    std::string className() const override { return "TevShootingPropView"; }
    void draw(const pf::Rect& dirty) override;
    void setFrameLineComposer(std::shared_ptr<TevSkinColorComposer> c, double width, unsigned mask) {
        lineComposer_ = c;
        lineWidth_ = width;
        setFrameLine(std::move(c), width, mask);
    }

private:
    std::shared_ptr<TevSkinColorComposer> lineComposer_;
    double lineWidth_ = 0;
};

// Places the eight fields in the cells of the grid, each centred in its row.
class TevShootingPropViewLayoutManager : public TevKV3LayoutManager {
public:
    std::string className() const override { return "TevShootingPropViewLayoutManager"; }
    std::shared_ptr<pf::View> shootingModeField, apertureField, shutterSpeedField, wbField, focusDistanceField, expField,
        isoField, effectField;
    void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& views, pf::View& superview) override;
};

class TevShootingPropViewController : public TevPropSubViewController, public TevSectionHeaderViewDelegate {
public:
    explicit TevShootingPropViewController(pf::UserDefaults& defaults);
    ~TevShootingPropViewController() override;
    std::string className() const override { return "TevShootingPropViewController"; }

    void ShootingPropView();
    std::shared_ptr<pf::View> view() override;
    const std::shared_ptr<TevKV3Thumbnail>& thumbnail() const override { return thumbnail_; }
    void setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) override;
    void refresh();
    bool expanded() const override;
    void setExpanded(bool on) override;
    void willRefresh() override;

    void setVisibleRectUserDefaultsKey(const std::string& key);
    const std::string& visibleRectUserDefaultsKey() const { return visibleRectKey_; }
    void initDetailView();
    void sectionHeaderExpandedChanged(TevSectionHeaderView& header) override;

    const std::shared_ptr<TevShootingPropView>& shootingPropView() const { return shootingPropView_; }
    const std::shared_ptr<TevSectionHeaderView>& detailHeaderView() const { return detailHeaderView_; }
    const std::shared_ptr<TevDetailPropViewController>& detailPropViewController() const { return detail_; }
    std::shared_ptr<ZRSkinStaticTextField> shootingModeField, apertureField, shutterSpeedField, wbField, focusDistanceField,
        expField, isoField, effectField;

private:
    void relayout(bool keepDetailSize);

    pf::UserDefaults& defaults_;
    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<TevShootingPropView> shootingPropView_;
    std::shared_ptr<TevSectionHeaderView> detailHeaderView_;
    std::shared_ptr<TevDetailPropViewController> detail_;
    std::shared_ptr<TevKV3Thumbnail> thumbnail_;
    std::string visibleRectKey_;
    bool refreshed_ = false;
};
