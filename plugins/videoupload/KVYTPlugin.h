// KVYTPlugin: the video upload function (type 38, the whole display area). A header
// with the function's name and a back button; the browse strip with the host's movies;
// the upload list of the movies the next upload sends, with Add, Delete, Preview and
// the thumbnail size; the settings pane of the selected movies at the right.
#pragma once

#include "plugins/videoupload/KVYTSettingAreaController.h"

#include "sdk/plugin/ZRFunctionFrame.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Button;
class Slider;
class TextField;
} // namespace pf
class ZRHorizontalSplitView;
class KVYTWebController;

inline constexpr std::int64_t kKVYTMaxMovieBytes = 0x80000000LL;
// The function's own command: the user's videos.
inline constexpr long kKVYTMyVideosTag = 13510;

class KVYTPlugin : public ZRPlugin, public KVYTSettingAreaControllerDelegate, public TevKV3ThumbnailViewDelegate {
public:
    KVYTPlugin();
    ~KVYTPlugin() override;
    std::string className() const override { return "KVYTPlugin"; }

    static ZRPluginInfo getPluginInfo() { return {ZRPluginTypeVideoUpload, ZRPluginFormWholeDisplay, 0, 0}; }
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views);

    // --- ZRPlugin ---
    bool init() override;
    std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                    const std::optional<ZRPathArray>& paths,
                                                                    ZRPluginHost* parent) override;
    std::optional<std::shared_ptr<pf::Menu>> getPluginMenu() override { return pluginMenu_; }
    void pluginViewDidAdd() override;
    void addObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                             pf::Object* sender) override;
    void setObjectPath_sender(const ZRPathArray& paths, pf::Object* sender) override;
    std::shared_ptr<TevKV3ThumbnailView> pluginThumbnailView() override { return thumbnailView_; }
    void setupThumbnailView() override;
    void doPluginToolButton(pf::Object* sender) override;
    std::optional<bool> validatePluginMenuItem(pf::MenuItem& item) override;
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override;
    std::optional<bool> pluginWillFileDelete(const ZRPathArray&) override { return true; }
    std::optional<std::vector<std::string>> pluginStatusBarStrings() override;
    std::optional<bool> canSelectAnotherThumbnail() override { return true; }
    std::optional<bool> pluginWillFinish() override;

    // --- The upload list ---
    void addThumbnailWithPathArray(const std::vector<std::string>& paths);
    void doThumbAdd(pf::Object* sender);
    void doThumbRemove(pf::Object* sender);
    void previewSelectedThumbnail(pf::Object* sender);
    void adjustEnableOfControlArea();
    void changeThumbSize(pf::Object* sender);
    void makeThumbSizeToSmaller(pf::Object* sender);
    void makeThumbSizeToBigger(pf::Object* sender);
    bool isTooLongFileDurationAndSize(const std::string& path) const;
    void showStartupWarning();

    // --- The remembered sign-in (the key store, between runs) ---
    // The key store's service and account of the remembered sign-in.
    static std::string keyChainServiceName();
    static std::string keyChainAccountName();
    // Moves the older product's remembered sign-in into the key store, once.
    void migrateFromKV23();
    const std::optional<std::string>& getUserName() const { return userName_; }
    void setUserName(std::optional<std::string> name) { userName_ = std::move(name); }
    const std::optional<std::string>& getPassword() const { return password_; }
    void setPassword(std::optional<std::string> password) { password_ = std::move(password); }
    bool rememberUserNameAndPassword() const { return rememberUserNameAndPassword_; }
    void setRememberUserNameAndPassword(bool remember) { rememberUserNameAndPassword_ = remember; }
    // The key store's value for a sign-in: "name<TAB>password", empty when both are.
    static std::string storedSignInValue(const std::optional<std::string>& name, const std::optional<std::string>& password);
    // Why the key store refused the last read or write; empty when it did not.
    const std::string& keyStoreError() const { return keyStoreError_; }

    // --- KVYTSettingAreaControllerDelegate ---
    std::optional<std::vector<std::string>> checkedPathArray() override;
    std::optional<std::vector<std::string>> getSelectedThumbnailFullPathArray() override;
    pf::Window* settingAreaWindow() override;
    void settingAreaControllerAddedUploadTask(KVYTSettingAreaController& pane) override;
    // The menu's sign-in command.
    void showUploadSetting(pf::Object* sender);
    // Shows the user's videos in place of the strip and list, or back.
    void showMyVideos(pf::Object* sender);
    const std::shared_ptr<KVYTWebController>& webController() const { return web_; }
    bool isShowingMyVideos() const;

    // --- TevKV3ThumbnailViewDelegate ---
    void selectedThumbnailsChangedInView(TevKV3ThumbnailView* view) override;
    void thumbnailViewDidPrepareDataSource(TevKV3ThumbnailView* view) override;
    std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                           const pf::Event& event) override;
    std::optional<bool> thumbnailView_performDragOperation(TevKV3ThumbnailView* view, pf::DraggingInfo& info) override;
    std::optional<std::uint64_t> thumbnailView_draggingUpdated(TevKV3ThumbnailView* view, pf::DraggingInfo& info) override;

    // --- Parts, for the window and its tests ---
    const std::shared_ptr<TevKV3ThumbnailView>& thumbnailView() const { return thumbnailView_; }
    const std::shared_ptr<TevKV3ThumbnailView>& uploadThumbnailView() const { return uploadThumbnailView_; }
    const std::shared_ptr<KVYTSettingAreaController>& settingAreaController() const { return pane_; }
    const std::shared_ptr<pf::Button>& addButton() const { return addButton_; }
    const std::shared_ptr<pf::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<pf::Button>& previewButton() const { return previewButton_; }
    const std::shared_ptr<pf::Button>& goBackButton() const { return goBackButton_; }
    const std::shared_ptr<pf::Button>& uploadButton() const { return uploadButton_; }
    const std::shared_ptr<pf::Slider>& thumbSizeSlider() const { return thumbSizeSlider_; }
    const std::shared_ptr<pf::TextField>& funcNameHeaderField() const { return titleField_; }
    // The context menu for a view and its number of selected thumbnails (0, 1, more).
    std::shared_ptr<pf::Menu> contextMenuFor(TevKV3ThumbnailView* view) const;
    bool isIgnoreChangedMessage() const { return ignoreChangedMessage_; }

private:
    void loadInterface(const pf::Rect& frame);
    void buildContextMenus();
    void alert(const std::string& id);
    std::vector<std::string> selectedPathsOf(const TevKV3ThumbnailView* view) const;
    void readStoredSignIn();
    void storeSignIn();

    std::shared_ptr<std::atomic<bool>> alive_;
    ZRFunctionFrame frame_;
    std::shared_ptr<pf::View> pluginView_;
    std::shared_ptr<pf::Menu> pluginMenu_;
    std::shared_ptr<pf::View> funcNameHeader_, settingAreaView_, execBackView_, controlArea_;
    std::shared_ptr<pf::TextField> titleField_;
    std::shared_ptr<pf::Button> goBackButton_, uploadButton_, addButton_, deleteButton_, previewButton_, smallerButton_, biggerButton_;
    std::shared_ptr<pf::Slider> thumbSizeSlider_;
    std::shared_ptr<ZRHorizontalSplitView> splitView_;
    std::shared_ptr<pf::ScrollView> browseScrollView_, uploadScrollView_;
    std::shared_ptr<TevKV3ThumbnailView> thumbnailView_, uploadThumbnailView_;
    std::shared_ptr<KVYTSettingAreaController> pane_;
    std::shared_ptr<KVYTWebController> web_;
    std::vector<std::string> shouldBeCheckedPaths_;
    bool ignoreChangedMessage_ = false;
    std::optional<std::string> userName_, password_;
    bool rememberUserNameAndPassword_ = false, rememberedAtStart_ = false;
    std::string keyStoreError_;
    std::shared_ptr<pf::Menu> contextMenuThumbNone_, contextMenuThumbOne_, contextMenuThumbMulti_,
        contextMenuWorkingThumbNone_, contextMenuWorkingThumbOne_, contextMenuWorkingThumbMulti_;
};
