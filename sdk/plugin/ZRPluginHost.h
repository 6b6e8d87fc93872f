// ZRPluginHost: what a plug-in may ask of the window that hosts it.
//
// The browse window controller implements it and hands itself to a plug-in as
// the parent object of initPluginWithFrame_andPath_parentObj; the base class keeps
// it in _browsWindowControler. The host outlives every plug-in it makes current.
// Every operation has a neutral answer (no function, no views, nothing done), so a
// host overrides what it has; the browse window controller overrides them all.
#pragma once

#include "platform/Object.h"
#include "sdk/plugin/ZRPluginInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class MenuItem;
class Object;
class View;
class Window;
class SplitView;
} // namespace pf

class TevKV3ThumbnailView;
class TevKV3Thumbnail;
class ZRPlugin;

class ZRPluginHost {
public:
    virtual ~ZRPluginHost() = default;

    // The active function's record: type, form, trigger tag and option.
    virtual ZRPluginInfo currentPluginInfo() const { return {}; }
    virtual std::int32_t getCurrentPluginType() const { return currentPluginInfo().pluginType; }
    virtual std::shared_ptr<ZRPlugin> currentPlugin() const { return nullptr; }
    // 2 whenever the current function is not browse, else 1 thumbnails or 2 image view.
    virtual int getBrowsMode() const { return 2; }

    // Command dispatch; a nil sender takes the tag (310 goes back to the previous function).
    virtual void doPluginToolButton_tag(pf::Object* /*sender*/, int /*tag*/) {}
    // The function's state changed: its menu items and tool-view buttons are validated again.
    virtual void validatePluginToolbarItems() {}

    // The top of the function history (3 when it is empty) and its removal.
    virtual std::int32_t lastPluginHistoryItem() const { return ZRPluginTypeBrowse; }
    virtual void removeLastPluginHistory() {}

    // Browse thumbnail views: the one with the selection, and the first.
    virtual std::shared_ptr<TevKV3ThumbnailView> activeThumbnailView() const { return nullptr; }
    virtual std::shared_ptr<TevKV3ThumbnailView> firstThumbnailView() const { return nullptr; }
    virtual std::shared_ptr<TevKV3ThumbnailView> getSummaryThumbViewObject() const { return activeThumbnailView(); }
    // Selected thumbnails of the active browse view; ignoreFilter includes hidden ones.
    virtual std::vector<std::shared_ptr<TevKV3Thumbnail>> selectedThumbnailsSetIgnoreFilter(bool /*ignoreFilter*/) const
    {
        return {};
    }

    // Puts the standard control bar back above the browse thumbnails (arguments ignored).
    virtual void setThumbnailToolViewType_withParentView_andSubview(int /*type*/, pf::View* /*parent*/,
                                                                     pf::View* /*subview*/)
    {
    }
    // YES when the movie is at most 2147483648 bytes and 900 seconds long.
    virtual bool isPermitedMovieForYT(const std::string& /*path*/) const { return false; }
    // The current browse view (page) object, or nil.
    virtual pf::ObjectRef browseExtension() const { return nullptr; }
    // Opens the first path in the separate editor window.
    virtual void doEditWithPathArray(const std::vector<std::string>& /*paths*/) {}
    // The source-list controller, or nil.
    virtual pf::ObjectRef sourceList() const { return nullptr; }

    // Status bar.
    virtual void updateStatusBar() {}
    virtual std::vector<std::string> statusBarItemsWithFileInfoOfThumb(const TevKV3Thumbnail* /*thumb*/) const
    {
        return {};
    }
    virtual void setStatusBarItemWithString_atIndex(const std::string& /*text*/, int /*index*/) {}
    virtual int statusBarItemCount() const { return 0; }
    // The property panel's histogram view whose channel the light box's warnings follow;
    // this window's panel has none, so a follower hears every histogram view.
    virtual pf::Object* getPropertyHistogramView() const { return nullptr; }
    virtual void clearStatusBarInfo() {}

    // Pane states and the window.
    virtual bool isTreeShow() const { return false; }
    virtual bool isStatusBarShow() const { return false; }
    virtual std::shared_ptr<pf::SplitView> getSplitView() const { return nullptr; }
    virtual pf::Window* getWindow() const { return nullptr; }

    // The host's validation of a command item (plug-ins forward the host's tags to it).
    virtual std::optional<bool> validateMenuItem(pf::MenuItem& /*item*/) { return std::nullopt; }
    // The display name of colour mark 1 to 3, empty when the host has none.
    virtual std::string markName(int /*which*/) const { return {}; }
    // Turns the files (angle 90, -90 or 180) with their catalogue thumbnails; YES when it did.
    virtual bool rotateThumbAngle_withPathArray(std::uint32_t /*angle*/, const std::vector<std::string>& /*paths*/)
    {
        return false;
    }
    // The delete command on the current selection, asking the function first.
    virtual void doFileDelete(pf::Object* /*sender*/) {}
    // Selection box 1 (A) or 2 (B): the view's selected files are added, or taken out
    // when the box holds them all; YES when they were added.
    virtual bool toggleSelectionBox(int /*which*/, TevKV3ThumbnailView* /*view*/) { return false; }
    // Selection box 1 (A) or 2 (B): the paths join it (answers those added) or leave it.
    virtual std::vector<std::string> doAddFilesToSelectionBox_to(const std::vector<std::string>& /*paths*/, int /*which*/)
    {
        return {};
    }
    virtual void doUnregistFilesFromSelectionBox_from(const std::vector<std::string>& /*paths*/, int /*which*/) {}
    // The thumbnail view of selection box 1 (A) or 2 (B), or nil.
    virtual std::shared_ptr<TevKV3ThumbnailView> selectionBoxThumbnailView(int /*which*/) const { return nullptr; }
    // A written file's thumbnails in the selection boxes are read again.
    virtual void updateSelectionBoxThumbnail(const std::string& /*path*/) {}

    // The light box's panes in its split view: property panel and selection boxes.
    virtual void doPropertyShowHide(pf::Object* /*sender*/) {}
    virtual void doSelectionBoxShowHide(pf::Object* /*sender*/) {}
    virtual bool getPropertyShowHideAtXLB() const { return false; }
    virtual bool getSelectionBoxShowAtXLB() const { return false; }
    // The property panel shows the thumbnail (nil: none) and is refreshed.
    virtual void setPropertyThumbnail(const std::shared_ptr<TevKV3Thumbnail>& /*thumb*/) {}
    // The checked deletion: asks, deletes and reports; YES when it went ahead.
    virtual bool doFileDeleteWithCheckPluginType_filePathArray_thumbnailsArray_thumbnailsForPaired(
        bool /*checkPlugin*/, const std::vector<std::string>* /*paths*/,
        const std::vector<std::shared_ptr<TevKV3Thumbnail>>* /*thumbnails*/,
        const std::vector<std::shared_ptr<TevKV3Thumbnail>>* /*thumbnailsForPaired*/)
    {
        return false;
    }
    // Opens the thumbnails' files in the external application (withUI: its dialog first).
    virtual void exportThumbToExtenalApp_withUI(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& /*thumbs*/,
                                                bool /*withUI*/)
    {
    }
    virtual void doSlideshow(pf::Object* /*sender*/) {}
    virtual void adjustVisibleOnlySNSUploadFlaggedFilesButton() {}

    // The browse function's image view: toggles between browse mode 1 and 2.
    virtual void doBrowsChangeModeWithSelectedPath_originalPath(const std::string* /*path*/,
                                                                const std::string* /*originalPath*/)
    {
    }
};
