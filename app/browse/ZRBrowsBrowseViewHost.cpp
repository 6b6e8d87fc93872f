/*
 * Adapts a browse window to the interface its browse extensions work through. Most calls go
 * straight to the window controller; the logic of its own is the time line, which it builds, puts
 * into the navigation area and listens to as delegate. A picked month becomes a thumbnail
 * selection, at once or saved in the view state stack for when the list has loaded, and a picked
 * range becomes two dates for the current extension. The window makes its host on first request
 * and keeps it, and the host refers back to the window without owning it.
 */
#include "app/browse/ZRBrowsBrowseViewHost.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevTimeLineViewController.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/thumbnails/TevThumbPermanentLink.h"
#include "sdk/ui/ZRSkinScrollView.h"

namespace {

TevKV3ThumbnailRef ZRBrowsFirstThumbnailWithShootingYear_month(const ZRBrowsWindowController& w, int year, int month);

class Host final : public TevBrowseViewHost, public TevKV3TimeLineViewDelegate {
public:
    explicit Host(ZRBrowsWindowController& w) : w_(w) {}

    bool isReady() override { return w_.isReady(); }
    pf::UserDefaults& userDefaults() override { return w_.userDefaults(); }
    TevSourceList* sourceList() override { return w_.sourceListController(); }
    long sourceListSelectedTab() override { return w_.sourceListSelectedTab(); }
    std::int32_t getCurrentPluginType() override { return w_.curPluginInfo().pluginType; }
    int getBrowsMode() override { return w_.getBrowsMode(); }
    std::shared_ptr<TevBrowseExtension> browseExtension() override { return w_.currentBrowseExtension(); }

    void setNavigationAreaView(const std::shared_ptr<pf::View>& view) override { w_.setNavigationAreaView(view); }
    void showNavigationAreaStandardControls() override { w_.showNavigationAreaStandardControls(); }
    void setControlAreaWithView(const std::shared_ptr<pf::View>& view) override { w_.setControlAreaWithView(view); }
    void setControlAreaToStadard() override { w_.setControlAreaToStadard(); }
    std::shared_ptr<TevKV3DocumentView> documentView() override { return w_.documentView(); }
    void showThumbnailView() override { w_.showThumbnailView(); }
    void setSortPopUpHidden(bool hidden) override {
        if (pf::PopUpButton* sort = w_.sortPopUpButton()) sort->setHidden(hidden);
    }
    long currentThumbSortType() override { return w_.currentThumbSortType(); }
    void setThumbnailSizeSliderMin_max(double min, double max) override {
        if (pf::Slider* slider = w_.thumbnailSizeSlider()) {
            slider->setMinValue(min);
            slider->setMaxValue(max);
        }
    }
    void showBrowseExtensionToolView(const std::shared_ptr<pf::View>& tool) override { w_.showBrowseExtensionToolView(tool); }
    void makeFirstResponder(pf::View* view) override {
        if (pf::Window* window = w_.window()) window->makeFirstResponder(view);
    }

    ThumbViewRef firstThumbnailView() override { return w_.firstThumbnailView(); }
    std::vector<ThumbViewRef> thumbsViewArray() override { return w_.thumbsViewArray(); }
    std::vector<DataSourceRef> thumbsDataSourceArray() override { return w_.thumbsDataSourceArray(); }
    void popAllThumbnailDataSource() override { w_.popAllThumbnailDataSource(); }
    void pushThumbnailDataSource(const DataSourceRef& source) override { w_.pushThumbnailDataSource(source); }
    std::vector<TevSectionHeaderView*> sectionHeaderViewArray() override { return w_.sectionHeaderViewArray(); }
    void saveDocumentViewState() override { w_.saveDocumentViewState(); }
    std::vector<std::shared_ptr<TevDocumentViewState>> documentViewStates() override {
        // The array is copied, the states in it are shared: adding or removing entries needs
        // setDocumentViewStates, while editing a state takes effect at once.
        return w_.docViewStateStack().stateArray();
    }
    void setDocumentViewStates(std::vector<std::shared_ptr<TevDocumentViewState>> states) override {
        // setStateArray does not look at the lock, so this replaces the stack even while the lock
        // holds off push and replace.
        w_.docViewStateStack().setStateArray(std::move(states));
    }
    void loadRootDataSourceSelectedThumbsWithKey(const std::string& key) override { w_.loadRootDataSourceSelectedThumbsWithKey(key); }
    void saveRootDataSourceSelectedThumbsWithKey(const std::string& key) override { w_.saveRootDataSourceSelectedThumbsWithKey(key); }

    void doRefresh() override { w_.doRefresh(nullptr); }
    void doRefreshThumbnailView_propertyView_treeView_withSender_skipEmptyItem_performSync(
        bool thumbnails, bool property, bool tree, pf::Object* sender, bool skipEmptyItem, bool performSync) override {
        w_.doRefreshThumbnailView_propertyView_treeView_withSender_skipEmptyItem_performSync(thumbnails, property, tree, sender,
                                                                                            skipEmptyItem, performSync);
    }
    void reloadCurrentPlugin() override {
        if (auto plugin = w_.currentPlugin()) plugin->doReload(nullptr);
    }

    void showTimeLine() override;
    void hideTimeLine() override;
    TevTimeLineViewController* timeLineViewController() override {
        return dynamic_cast<TevTimeLineViewController*>(w_.navigationAreaViewController().get());
    }
    void timeLineViewDidSelectItem(TevKV3TimeLineView* view) override;
    void timeLineViewDidSelectActiveRange(TevKV3TimeLineView* view) override;

    void doPluginToolButton_tag(pf::Object* sender, long tag) override {
        w_.doPluginToolButton_tag(sender, ZRBrowseCommandTag(tag));
    }

private:
    // A plain reference: a copy of the host's shared_ptr must not be used after the window
    // controller is gone.
    ZRBrowsWindowController& w_;
};


void Host::showTimeLine() {
    // A line that sits in a window is on show already; one without a window is replaced by a new
    // one.
    if (auto line = w_.timeLineView(); line && line->window()) return;
    auto controller = std::make_shared<TevTimeLineViewController>();
    auto document = w_.documentView();
    const double width = document ? document->bounds().width() : controller->view()->frame().width();
    controller->view()->setFrame(pf::Rect(0, 0, width, controller->view()->frame().height()));
    pf::View* holder = controller->timeLineScrollViewSuper();
    auto scroll = std::make_shared<ZRSkinScrollView>(holder->bounds());
    scroll->setHasHorizontalScroller(false);
    scroll->setHasVerticalScroller(false);
    scroll->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
    controller->setTimeLineScrollView(scroll);
    const pf::Rect h = holder->frame();
    // Inset by 30 on both sides: a holder 800 wide at x 0 gives a line at 30 that is 740 wide.
    auto line = std::make_shared<TevKV3TimeLineView>(pf::Rect(h.origin.x + 30, h.origin.y, h.width() - 60, 54));
    scroll->setDocumentView(line);
    line->setDelegate(this);
    // The window has to know the line, since timeLineViewDidSelectActiveRange ignores a view that
    // is not the window's current one.
    w_.setTimeLineView(line);
    line->reloadData();
    line->adjustViewFrame();
    line->setMenu(controller->timeLineContextMenu());
    // The controller is handed over with its view because timeLineViewController() and the range
    // handler look for it through the window's navigation area.
    w_.setNavigationAreaView_withController(controller->view(), controller);
    controller->updateRangeField();
}

void Host::hideTimeLine() {
    auto line = w_.timeLineView();
    if (!line || !line->window()) return;
    // The line may live on in other hands and was given a pointer to this host, so the delegate is
    // cleared first. The navigation area's view and controller are not replaced here.
    line->setDelegate(nullptr);
    line->removeFromSuperview();
    w_.setTimeLineView(nullptr);
}

TevKV3ThumbnailRef ZRBrowsFirstThumbnailWithShootingYear_month(const ZRBrowsWindowController& w, int year, int month) {
    auto first = w.firstThumbnailView();
    if (!first) return nullptr;
    // Takes the first match in the order of the view's list, which need not be the earliest shot;
    // a shooting time of 0 means there is no date to compare.
    for (const auto& t : first->thumbnailsIgnoreFilter(false)) {
        if (!t || t->shootingDateTime() == 0) continue;
        auto c = TevKV3Date::dateComponentsWithUllValue(t->shootingDateTime());
        if (c && c->year == year && c->month == month) return t;
    }
    return nullptr;
}

void Host::timeLineViewDidSelectItem(TevKV3TimeLineView* view) {
    if (!view || !view->selectedItem()) return;
    const TevKV3DateComponents& month = view->selectedItem()->dateComponents();
    if (auto t = ZRBrowsFirstThumbnailWithShootingYear_month(w_, month.year, month.month)) {
        auto first = w_.firstThumbnailView();
        first->scrollToThumbnail(t);
        first->selectThumbnail_expandSelection_postNotification(t, false, true);
        return;
    }
    // Not loaded: the month's first file is selected when the list has loaded.
    const std::uint64_t fileID = TevDatabase::firstFileIDWithShootingYear_month_fileDBMgr(month.year, month.month, nullptr);
    // 0 means no file was found for the month, so the saved states stay untouched.
    if (fileID == 0) return;
    auto link = std::make_shared<TevThumbPermanentLink>();
    link->setFileID(fileID);
    link->setValidField(TevThumbPermanentLink::kValidFileID);
    auto state = std::make_shared<TevDocumentViewState>();
    state->setSelectedThumbPermLinks(pf::Value(pf::Array{pf::Value(link)}));
    state->setSplitType(-1);
    auto& states = w_.docViewStateStack();
    // The stack is meant to hold one state per data source level. With 2 sources and 1 state the
    // current level has none yet, so it is pushed; with 2 and 2 the top one is replaced. With no
    // sources nothing is stored, and a locked stack ignores both calls.
    const auto sources = w_.thumbsDataSourceArray().size();
    if (states.count() < sources) states.pushState(state);
    else if (sources > 0) states.replaceLastState(state);
}

void Host::timeLineViewDidSelectActiveRange(TevKV3TimeLineView* view) {
    auto line = w_.timeLineView();
    if (!view || view != line.get() || !view->window()) return;
    if (view->leftIndicatorState() == 2 || view->rightIndicatorState() == 2) return;
    const TevKV3TimeZone zone = TevKV3TimeZone::localTimeZone();
    std::optional<pf::Date> start, end;
    if (const auto& s = view->activeRangeStart()) {
        TevKV3DateComponents c;
        c.year = s->year, c.month = s->month, c.day = 1;
        start = TevKV3Date::dateWithDateComponents_timeZone(c, zone);
    }
    if (const auto& l = view->activeRangeLast()) {
        TevKV3DateComponents c;
        // Day 0 of the following month stands for the last day of this one: February 2024 gives
        // month 3, day 0, that is 29 February. December gives month 13, so the conversion has to
        // carry out-of-range fields over.
        c.year = l->year, c.month = l->month + 1, c.day = 0;
        end = TevKV3Date::dateWithDateComponents_timeZone(c, zone);
    }
    if (auto page = w_.currentBrowseExtension()) page->showThumbnailsWithDate_andDate(start, end);
    // The navigation area may hold another controller; then only the extension hears of the range.
    if (auto controller = std::dynamic_pointer_cast<TevTimeLineViewController>(w_.navigationAreaViewController())) {
        controller->updateRangeField();
        controller->selectedRange(nullptr);
    }
}

} // namespace

const std::shared_ptr<TevBrowseViewHost>& ZRBrowsWindowController::browseViewHost() {
    // Made once per window controller, so callers share one host and the time line's delegate
    // stays the same object.
    if (!browseViewHost_) browseViewHost_ = std::make_shared<Host>(*this);
    return browseViewHost_;
}
