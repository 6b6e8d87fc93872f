// TevMapPropViewController: the map pane: where the selected file, or the files of
// the selected album, were taken, as pins on the process's one map. The location
// data is read only while the pane is expanded, by a TevThumbLoadLocationDataOperation
// on the shared queue; the map is asked of the panel ("kTevPropViewContorllerRequestLoadMap")
// once a target is located and the pane has none. Its header takes part in the
// panel's accordion; its state is kept in "TevUDPropMapState".
#pragma once

#include "app/properties/TevPropSubViewController.h"
#include "platform/NotificationCenter.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSectionHeaderView.h"

#include <memory>
#include <vector>

class TevMapViewController;
class TevThumbLoadLocationDataOperation;
class ZRButton;
namespace pf {
class UserDefaults;
}

inline const char* const kTevUDPropMapState = "TevUDPropMapState";

class TevMapPropViewController : public TevPropSubViewController, public TevSectionHeaderViewDelegate {
public:
    explicit TevMapPropViewController(pf::UserDefaults& defaults);
    ~TevMapPropViewController() override;
    std::string className() const override { return "TevMapPropViewController"; }

    // The "MapPropView" interface.
    void MapPropView();
    std::shared_ptr<pf::View> view() override;
    const std::shared_ptr<TevKV3Thumbnail>& thumbnail() const override { return thumbnail_; }
    // A different thumbnail forgets the loaded data and refreshes; the same one does nothing.
    void setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) override;
    // Starts the load when the pane is expanded and the data is not loaded.
    void refresh();
    bool expanded() const override;
    void setExpanded(bool on) override;

    const std::shared_ptr<TevMapViewController>& mapViewController() const { return mapViewController_; }
    void setMapViewController(const std::shared_ptr<TevMapViewController>& map);
    void mapDidLoad() override;

    void loadLocationData();
    // Called on the load's notice (operation: the finished one) or directly (null).
    void locationDataDidLoad(const TevThumbLoadLocationDataOperation* operation);
    // The targets that have a position.
    std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbsHaveLocationData() const;
    void showMapView();
    void adjustEnableOfControls();
    void initHeaderView();

    void zoomIn(pf::Object* sender);
    void zoomOut(pf::Object* sender);

    void sectionHeaderExpandedChanged(TevSectionHeaderView& header) override;

    bool locationDataLoaded() const { return locationDataLoaded_; }
    const std::shared_ptr<TevThumbLoadLocationDataOperation>& loadDataOperation() const { return loadDataOperation_; }
    const std::vector<std::shared_ptr<TevKV3Thumbnail>>& targetThumbArray() const { return targetThumbArray_; }
    const std::shared_ptr<TevSectionHeaderView>& headerView() const { return headerView_; }
    const std::shared_ptr<TevKV3View>& propView() const { return propView_; }
    const std::shared_ptr<pf::View>& mapPlaceholderView() const { return mapPlaceholderView_; }
    const std::shared_ptr<ZRButton>& zoomInButton() const { return zoomInButton_; }
    const std::shared_ptr<ZRButton>& zoomOutButton() const { return zoomOutButton_; }

private:
    void handleLocationDataFinished(const pf::Notification& n);
    void showPins(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& located);
    void hideMapView();
    void relayout(bool keepContentSize, const pf::Size& contentSize);

    pf::UserDefaults& defaults_;
    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<TevSectionHeaderView> headerView_;
    std::shared_ptr<TevKV3View> propView_;
    std::shared_ptr<pf::View> mapPlaceholderView_;
    std::shared_ptr<TevKV3View> controlAreaView_;
    std::shared_ptr<ZRButton> zoomInButton_, zoomOutButton_;
    std::shared_ptr<TevKV3Thumbnail> thumbnail_;
    std::shared_ptr<TevMapViewController> mapViewController_;
    bool locationDataLoaded_ = false;
    std::shared_ptr<TevThumbLoadLocationDataOperation> loadDataOperation_;
    std::vector<std::shared_ptr<TevKV3Thumbnail>> targetThumbArray_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
