// ZRBrowseFunctionPlugin: the browse function (plug-in type 3), the function the
// browse window always starts with and comes back to. It is made from this library,
// not from a bundle (ZRBrowseFunctionPluginClass answers its class object).
//
// In browse mode 1 the window shows its own thumbnail views and this function only
// supplies the tool bar; in browse mode 2 (the image view) its view takes the display
// area: the picture large (ZRBrowseImageView) above its own thumbnail strip of the
// files it walks: the files handed over or, when one file is handed over, every
// picture the browse thumbnails show, in their order. Editing belongs to RAW
// development: changeToEditMode answers NO and its command stays disabled until
// that function exists.
#pragma once

#include "sdk/plugin/ZRPlugin.h"

#include <memory>
#include <string>
#include <vector>

class ZRBrowseImageView;
class ZRToolbarPlaceholderView;
class ZRBrowseStripDataSource;

// Command tags of the image view's own menu and tool bar.
enum ZRBrowseFunctionTag : int {
    ZRBrowseFunctionTagFit = 3001,
    ZRBrowseFunctionTagActualSize = 3002,
    ZRBrowseFunctionTagPrevious = 3003,
    ZRBrowseFunctionTagNext = 3004,
    ZRBrowseFunctionTagEdit = 3005,
    ZRBrowseFunctionTagChangeMode = 130, // the host's image-view command
};

class ZRBrowseFunctionPlugin : public ZRPlugin {
public:
    static ZRPluginInfo getPluginInfo() { return {ZRPluginTypeBrowse, ZRPluginFormInBrowseLayout1, 0, 0}; }

    ZRBrowseFunctionPlugin();
    ~ZRBrowseFunctionPlugin() override;
    std::string className() const override { return "ZRBrowseFunctionPlugin"; }

    std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                    const std::optional<ZRPathArray>& paths,
                                                                    ZRPluginHost* parent) override;
    std::optional<std::shared_ptr<pf::View>> initPluginToolWithFrame_parentObj(const pf::Rect& frame,
                                                                               ZRPluginHost* parent) override;
    std::optional<std::shared_ptr<pf::View>> initPluginToolEditWithFrame_parentObj(const pf::Rect& frame,
                                                                                   ZRPluginHost* parent) override;
    std::optional<std::shared_ptr<pf::View>> getPluginToolView() override;
    std::optional<std::shared_ptr<pf::View>> getPluginToolEditView() override;
    std::optional<std::shared_ptr<pf::Menu>> getEditPluginMenu() override;
    std::shared_ptr<TevKV3ThumbnailView> pluginThumbnailView() override;

    void setObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                             pf::Object* sender) override;
    void setObjectPath_sender(const ZRPathArray& paths, pf::Object* sender) override;

    bool answersChangeBrowsMode() const override { return true; }
    void changeBrowsMode(int mode) override;
    void prepareChangeBrowsMode(int direction) override;
    void setMainSubviewsWidthToMainContainerWidth() override;
    void backFromOtherPlugin() override;
    std::optional<bool> changeToEditMode(pf::Object* sender) override;
    // NO: there is no edit mode to change to.
    std::optional<bool> validateEditMenu() override { return false; }
    std::optional<std::shared_ptr<pf::View>> editView() override;
    std::optional<std::string> imagePath() override;
    std::optional<std::string> imageOriginalPath() override;
    std::optional<std::shared_ptr<TevKV3Thumbnail>> currentThumbnail() override;
    std::optional<std::string> getSavePath() override { return std::nullopt; }
    std::optional<bool> canSelectAnotherThumbnail() override { return true; }
    std::optional<bool> mouseButtonUpWithCanSelectAnotherThumbnail() override { return false; }
    void doPropertyShowHideInEdit(pf::Object*) override {}
    std::optional<std::vector<std::string>> pluginStatusBarStrings() override;
    std::optional<bool> validatePluginMenuItem(pf::MenuItem& item) override;
    void doPluginMenuSelect(pf::Object* sender) override;
    // The strip's thumbnails and the shown picture are read from disk again.
    void doReload(pf::Object* sender) override;
    std::optional<bool> pluginWillFinish() override { return true; }

    int browsMode() const { return mode_; }
    ZRBrowseImageView* imageView() const { return imageView_.get(); }

private:
    void showIndex(std::size_t index);
    void stripSelectionChanged();
    // The strip's highlight on the picture shown, scrolled into view.
    void followShownPictureInStrip();
    // The pictures the browse thumbnails show, in their order; NO when there are none.
    bool folderPictures(ZRPathArray& paths, ZRPathArray& originals) const;
    std::shared_ptr<pf::View> root_;
    std::shared_ptr<ZRBrowseImageView> imageView_;
    std::shared_ptr<TevKV3ThumbnailView> strip_;
    std::shared_ptr<pf::View> stripScroll_;
    std::shared_ptr<ZRBrowseStripDataSource> stripSource_;
    std::shared_ptr<ZRToolbarPlaceholderView> tool_, editTool_;
    std::shared_ptr<pf::Menu> editMenu_;
    ZRPathArray paths_, originals_;
    int mode_ = 1;
    bool walksFolder_ = false, followingStrip_ = false;
    std::string folderFor_; // the chosen file the folder was listed for
    std::weak_ptr<TevKV3Thumbnail> scrollBackTo_;
    pf::ObserverToken stripObserver_;
};

// The browse function's class object.
ZRPluginClass* ZRBrowseFunctionPluginClass();
