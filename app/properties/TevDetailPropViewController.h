// TevDetailPropViewController: the content of the shooting pane's details section: a
// histogram of the thumbnail's picture under a collapsible header with a channel
// pop-up, and below it an outline of every property of the file in expandable
// sections. It keeps which sections are open, the histogram's state and channel,
// and the outline's scroll position per key of the panel's place.
#pragma once

#include "app/properties/TevPropSubViewController.h"
#include "platform/NotificationCenter.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSectionHeaderView.h"

#include <memory>
#include <string>
#include <vector>

class ZRHistogramView;
class ZRSkinHistgramPopButton;
class ZRPropertyViewController;
class ZRExtendedOutlineView;
namespace pf {
class ScrollView;
class UserDefaults;
} // namespace pf

// Keys shared by all instances of the panel. The keys for single sections are not among them;
// refresh() picks those by file kind.
inline const char* const kTevUDPropHistogramState = "TevUDPropHistogramState";
inline const char* const kTevUDPropHistogramChannel = "TevUDPropHistogramChannel";
inline const char* const kTevUDPropDetailColWidth = "TevUDPropDetailColWidth";

// Being both controller and header delegate, it has to stay alive while its observers are
// registered; the destructor undoes both links.
class TevDetailPropViewController : public TevPropSubViewController, public TevSectionHeaderViewDelegate {
public:
    explicit TevDetailPropViewController(pf::UserDefaults& defaults);
    ~TevDetailPropViewController() override;
    std::string className() const override { return "TevDetailPropViewController"; }

    // Builds unconditionally. Go through view(), which calls it once: a second direct call would
    // replace the widgets and register the channel observer again.
    void DetailPropView();
    std::shared_ptr<pf::View> view() override;
    const std::shared_ptr<TevKV3Thumbnail>& thumbnail() const override { return thumbnail_; }
    void setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) override;
    void refresh();
    // Has to be called while the old outline is still in place, since refresh() throws it away
    // together with its scroll position.
    void willRefresh() override { saveDetailPropVisibleRect(); }

    // An empty key turns both saving and restoring of the scroll position off. Set it before the
    // refresh that should restore.
    void setVisibleRectUserDefaultsKey(const std::string& key) { visibleRectKey_ = key; }
    const std::string& visibleRectUserDefaultsKey() const { return visibleRectKey_; }
    void saveUserDefaults();
    void loadUserDefaults();
    void saveDetailPropVisibleRect();
    void restoreDetailPropVisibleRect();
    void sectionHeaderExpandedChanged(TevSectionHeaderView& header) override;
    void visibleChannelDidChange(const pf::Notification& n);

    const std::shared_ptr<TevSectionHeaderView>& histogramHeader() const { return histogramHeader_; }
    const std::shared_ptr<ZRHistogramView>& histogramView() const { return histogramView_; }
    const std::shared_ptr<TevKV3View>& histogramContainer() const { return histogramContainer_; }
    const std::shared_ptr<pf::ScrollView>& detailScrollView() const { return detailScrollView_; }
    ZRSkinHistgramPopButton* channelPopup() const { return channelPopup_; }
    const std::shared_ptr<ZRPropertyViewController>& propertyViewController() const { return properties_; }
    const std::shared_ptr<ZRExtendedOutlineView>& outlineView() const { return outline_; }
    const std::vector<std::string>& stateUDKeys() const { return stateKeys_; }

private:
    void initChannelPopup();
    void initLayoutManager();

    // Held by reference, so the defaults must outlive the controller.
    pf::UserDefaults& defaults_;
    std::shared_ptr<TevKV3View> view_, histogramContainer_;
    std::shared_ptr<TevSectionHeaderView> histogramHeader_;
    std::shared_ptr<ZRHistogramView> histogramView_;
    std::shared_ptr<pf::ScrollView> detailScrollView_;
    ZRSkinHistgramPopButton* channelPopup_ = nullptr;
    std::shared_ptr<ZRPropertyViewController> properties_;
    // Replaced at each refresh, and null before the first one or for a kind without sections.
    // Callers should not hold on to it across refreshes.
    std::shared_ptr<ZRExtendedOutlineView> outline_;
    std::shared_ptr<TevKV3Thumbnail> thumbnail_;
    // Entry i belongs to expandable header i of outline_.
    std::vector<std::string> stateKeys_;
    std::string visibleRectKey_;
    // dontSaveState_ is true only while loadUserDefaults() is applying states. refreshed_ becomes
    // true at the first refresh and stays so.
    bool dontSaveState_ = false, refreshed_ = false;
};
