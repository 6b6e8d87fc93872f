// TevPropertyViewController: the property panel beside the thumbnails. It describes
// one thumbnail (a file, a folder, an album, a group or a person) with a stack of
// panes chosen by the thumbnail's kind, made anew at every refresh. At most one pane
// is expanded; the fit-to-remain manager gives it the height the others leave. The
// window names the defaults key under which the detail area keeps its scroll
// position (one per function) and says whether the people pane is shown.
#pragma once

#include "app/properties/TevPropSubViewController.h"
#include "frameworks/map/TevMapViewControllerDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"
#include "platform/UserDefaults.h"

#include <memory>
#include <string>
#include <vector>

class TevKV3View;
class TevKV3Thumbnail;
class TevLayoutManagerFitToRemain;
class TevMapViewController;
class ZRBrowsWindowController;

inline const char* const kTevUDDisplayMapInProperty = "TevUDDisplayMapInProperty";
inline const char* const kTevUDPropPeopleState = "TevUDPropPeopleState";
inline const char* const kTevUDEnabledOfAddPeopleButtonInProp = "TevUDEnabledOfAddPeopleButtonInProp";

// What the panes ask of the window that shows the panel (the browse window).
class TevPropertyPanelHost {
public:
    virtual ~TevPropertyPanelHost() = default;
    // Runs a command of the window as its tool buttons do (61 rename, 140/141 shooting
    // dates, 2211/2212 reveal).
    virtual void doPluginToolButton_tag(pf::Object* sender, long tag) = 0;
    virtual bool validateCommandTag(long tag) = 0;
    // Redraws every thumbnail view of the window.
    virtual void redrawThumbnailViews() = 0;
    // Shows the movies of the selected group in the group-movie preview window.
    virtual void showGroupMovie(pf::Object* sender) = 0;
};

class TevPropertyViewController : public pf::Object, public TevMapViewControllerDelegate {
public:
    explicit TevPropertyViewController(pf::UserDefaults& defaults);
    ~TevPropertyViewController() override;
    std::string className() const override { return "TevPropertyViewController"; }

    // The "PropertyView" interface: the panel's view with its layout managers.
    void PropertyView();
    const std::shared_ptr<TevKV3View>& view();

    const std::shared_ptr<pf::Object>& thumbnail() const { return thumbnail_; }
    // A different thumbnail (or nil after nil) refreshes; the same one does nothing.
    void setThumbnail(std::shared_ptr<pf::Object> t);
    // Rebuilds the panes; nothing while the view is not in a window.
    void refresh();

    void setVisibleRectUserDefaultsKey(const std::string& key);
    const std::string& visibleRectUserDefaultsKey() const { return visibleRectKey_; }
    bool visibleIndividualProperty() const { return visibleIndividualProperty_; }
    void setVisibleIndividualProperty(bool on) { visibleIndividualProperty_ = on; }
    // The panes keep their own states.
    void setDataToUserDefaults() {}
    // Opens the thumbnail pane's comment dialog; canEditComment says whether it may.
    void editComment(pf::Object* sender);
    bool canEditComment() const;
    bool isPeopleHeaderExpanded() const;
    void setEnabledOfAddIndividualButton(bool on);

    TevPropertyPanelHost* host() const { return host_; }
    void setHost(TevPropertyPanelHost* h) { host_ = h; }
    pf::Object* delegate() const { return delegate_; }
    void setDelegate(pf::Object* d) { delegate_ = d; }
    pf::UserDefaults& defaults() const { return defaults_; }

    const std::vector<std::shared_ptr<TevPropSubViewController>>& subViewControllers() const { return panes_; }
    void setSubViewControllers(std::vector<std::shared_ptr<TevPropSubViewController>> panes);
    const std::shared_ptr<TevLayoutManagerFitToRemain>& fitToRemainLayoutManager() const { return fit_; }
    // The first pane of a class, or null.
    template <class T> std::shared_ptr<T> paneOfClass() const {
        for (const auto& p : panes_)
            if (auto t = std::dynamic_pointer_cast<T>(p)) return t;
        return nullptr;
    }
    int refreshCount() const { return refreshCount_; }

    // The process's map, taken at the first map request of a map pane and kept.
    const std::shared_ptr<TevMapViewController>& mapViewController() const { return mapViewController_; }
    void setMapViewController(std::shared_ptr<TevMapViewController> map) { mapViewController_ = std::move(map); }
    void requestLoadMapViewController(const pf::Notification& n);
    void mapViewControllerInitialized(TevMapViewController* map) override;

    // Compositions by the thumbnail.
    void refreshWithAlbumThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t);
    void refreshWithIndividualThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t);
    // The people pane of a file or album while the panel shows people (nullptr otherwise).
    std::shared_ptr<TevPropSubViewController> makePeoplePane(const std::shared_ptr<TevKV3Thumbnail>& t);
    void refreshWithGroupThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t);
    void refreshWithFileThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t);

    void sectionHeaderStateOfSubviewsChanged(const pf::Notification& n);
    void handleSkinChanged(const pf::Notification& n);

private:
    void initLayoutManager();
    bool isOwnPane(const pf::Object* o) const;
    void layoutPanes();
    std::shared_ptr<TevPropSubViewController> makeThumbPane(const std::shared_ptr<TevKV3Thumbnail>& t);
    // The map pane when "TevUDDisplayMapInProperty" is on, else null.
    std::shared_ptr<TevPropSubViewController> makeMapPane(const std::shared_ptr<TevKV3Thumbnail>& t);

    pf::UserDefaults& defaults_;
    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<pf::Object> thumbnail_;
    std::vector<std::shared_ptr<TevPropSubViewController>> panes_;
    std::shared_ptr<TevLayoutManagerFitToRemain> fit_;
    std::shared_ptr<TevMapViewController> mapViewController_;
    std::string visibleRectKey_;
    TevPropertyPanelHost* host_ = nullptr;
    pf::Object* delegate_ = nullptr;
    bool visibleIndividualProperty_ = false;
    int refreshCount_ = 0;
};
