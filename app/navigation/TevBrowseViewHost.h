// TevBrowseViewHost: what the library's browse views (favourites, upload flag,
// selection boxes, photos, albums, last import, guide) ask of the browse window
// that shows them.
//
// The browse window sits above this module, so it hands the views an object of
// this interface (app/browse implements it over ZRBrowsWindowController). Every
// operation forwards to the window operation of the same name.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class UserDefaults;
class View;
} // namespace pf

class TevBrowseExtension;
class TevDocumentViewState;
class TevKV3ThumbnailDataSource;
class TevKV3ThumbnailView;
class TevSectionHeaderView;
class TevSourceList;
class TevTimeLineViewController;
class TevKV3DocumentView;

class TevBrowseViewHost {
public:
    using ThumbViewRef = std::shared_ptr<TevKV3ThumbnailView>;
    using DataSourceRef = std::shared_ptr<TevKV3ThumbnailDataSource>;
    virtual ~TevBrowseViewHost() = default;

    virtual bool isReady() = 0;
    virtual pf::UserDefaults& userDefaults() = 0;
    virtual TevSourceList* sourceList() = 0;
    // 1 "folder", 2 "album", 0 neither.
    virtual long sourceListSelectedTab() = 0;
    virtual std::int32_t getCurrentPluginType() = 0;
    virtual int getBrowsMode() = 0;
    virtual std::shared_ptr<TevBrowseExtension> browseExtension() = 0;

    // Areas of the window.
    virtual void setNavigationAreaView(const std::shared_ptr<pf::View>& view) = 0;
    virtual void showNavigationAreaStandardControls() = 0;
    virtual void setControlAreaWithView(const std::shared_ptr<pf::View>& view) = 0;
    virtual void setControlAreaToStadard() = 0;
    virtual std::shared_ptr<TevKV3DocumentView> documentView() = 0;
    virtual void showThumbnailView() = 0;
    virtual void setSortPopUpHidden(bool hidden) = 0;
    virtual long currentThumbSortType() = 0;
    virtual void setThumbnailSizeSliderMin_max(double min, double max) = 0;
    virtual void showBrowseExtensionToolView(const std::shared_ptr<pf::View>& tool) = 0;
    virtual void makeFirstResponder(pf::View* view) = 0;

    // Thumbnail views and the data-source stack.
    virtual ThumbViewRef firstThumbnailView() = 0;
    virtual std::vector<ThumbViewRef> thumbsViewArray() = 0;
    virtual std::vector<DataSourceRef> thumbsDataSourceArray() = 0;
    virtual void popAllThumbnailDataSource() = 0;
    virtual void pushThumbnailDataSource(const DataSourceRef& source) = 0;
    virtual std::vector<TevSectionHeaderView*> sectionHeaderViewArray() = 0;
    virtual void saveDocumentViewState() = 0;
    virtual std::vector<std::shared_ptr<TevDocumentViewState>> documentViewStates() = 0;
    virtual void setDocumentViewStates(std::vector<std::shared_ptr<TevDocumentViewState>> states) = 0;
    virtual void loadRootDataSourceSelectedThumbsWithKey(const std::string& key) = 0;
    virtual void saveRootDataSourceSelectedThumbsWithKey(const std::string& key) = 0;

    // Refreshes.
    virtual void doRefresh() = 0;
    virtual void doRefreshThumbnailView_propertyView_treeView_withSender_skipEmptyItem_performSync(
        bool thumbnails, bool property, bool tree, pf::Object* sender, bool skipEmptyItem, bool performSync) = 0;
    // The current function object's doReload (the image view of the browse function).
    virtual void reloadCurrentPlugin() = 0;

    // The time line (the photos view's navigation area): made, shown and hidden by
    // the host, which is the month strip's delegate.
    virtual void showTimeLine() = 0;
    virtual void hideTimeLine() = 0;
    virtual TevTimeLineViewController* timeLineViewController() = 0;

    // Commands.
    virtual void doPluginToolButton_tag(pf::Object* sender, long tag) = 0;
};
