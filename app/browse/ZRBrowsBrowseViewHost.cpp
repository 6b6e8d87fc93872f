#include "app/browse/ZRBrowsBrowseViewHost.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevSourceList.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"

namespace {

class Host final : public TevBrowseViewHost {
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
        return w_.docViewStateStack().stateArray();
    }
    void setDocumentViewStates(std::vector<std::shared_ptr<TevDocumentViewState>> states) override {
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

    void doPluginToolButton_tag(pf::Object* sender, long tag) override {
        w_.doPluginToolButton_tag(sender, ZRBrowseCommandTag(tag));
    }

private:
    ZRBrowsWindowController& w_;
};

} // namespace

std::shared_ptr<TevBrowseViewHost> ZRBrowsMakeBrowseViewHost(ZRBrowsWindowController& window) {
    return std::make_shared<Host>(window);
}
