// TevSNSPlugin: the photo sharing function (type 41, the whole display area). One class
// serves the services; the trigger tag of the command that opened it picks the service
// (its option pane and manager). The function shows a header with its name, the browse
// pane (the host's files, from which the user adds pictures), the work pane (the upload
// list), the service's option pane and a control area to remove, rotate and add
// pictures, upload and go back. Signing in runs when the view is shown; an upload is
// prepared in place and sent as an upload task on the application's shared queue.
#pragma once

#include "plugins/sharing/TevSNSMgr.h"
#include "plugins/sharing/TevSNSSettingArea.h"
#include "plugins/sharing/TevSNSUploadListController.h"

#include "platform/OperationQueue.h"
#include "platform/Timer.h"
#include "platform/ui/SplitView.h"
#include "sdk/plugin/ZRFunctionFrame.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Button;
class Slider;
class TextField;
} // namespace pf
class ZRHorizontalSplitView;
class TevTemporaryFileManager;

inline constexpr const char* kTevSNSMgrWillBeginCollectInfoNotification = "TevSNSMgrWillBeginCollectInfoNotification";

class TevSNSPlugin : public ZRPlugin,
                     public pf::SplitViewDelegate,
                     public TevSNSMgrDelegate,
                     public TevSNSUploadListControllerDelegate,
                     public TevKV3ThumbnailViewDelegate {
public:
    TevSNSPlugin();
    ~TevSNSPlugin() override;
    std::string className() const override { return "TevSNSPlugin"; }

    static ZRPluginInfo getPluginInfo() { return {ZRPluginTypePhotoSharing, ZRPluginFormWholeDisplay, 0, 0}; }
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views);

    // A service: its option pane, its manager and its name ID, by trigger tag.
    struct Service {
        std::shared_ptr<TevSNSSettingArea> pane;
        std::shared_ptr<TevSNSMgr> manager;
        std::string nameID, thumbAreaHeightKey, thumbShowFileNameKey;
        // Usage counts: uploads started and files sent; 0: not counted.
        std::uint32_t execLogType = 0, fileLogType = 0;
        // What the edit dialog offers besides the crop: a title (UTF-8 bytes), a description (characters).
        std::size_t titleLimit = 0, descriptionLimit = 0;
    };
    static Service serviceForTriggerTag(std::int32_t tag);

    // --- ZRPlugin ---
    bool init() override;
    std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                    const std::optional<ZRPathArray>& paths,
                                                                    ZRPluginHost* parent) override;
    std::optional<std::shared_ptr<pf::Menu>> getPluginMenu() override { return pluginMenu_; }
    void pluginViewDidAdd() override;
    void addObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                             pf::Object* sender) override;
    std::shared_ptr<TevKV3ThumbnailView> pluginThumbnailView() override { return thumbnailView_; }
    void setupThumbnailView() override;
    void thumbnailViewReloaded(TevKV3ThumbnailView* view) override;
    void doPluginToolButton(pf::Object* sender) override;
    void doPluginMenuSelect(pf::Object* sender) override;
    std::optional<bool> validatePluginMenuItem(pf::MenuItem& item) override;
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override;
    std::optional<bool> pluginWillFileDelete(const ZRPathArray&) override { return true; }
    void pluginDidFileDelete_errorFiles_userCancel(const ZRPathArray& deleted, const ZRPathArray& failed,
                                                   bool deletedAny) override;
    std::optional<bool> pluginWillFinish() override;

    // --- Actions ---
    void upload(pf::Object* sender);
    void logout(pf::Object* sender);
    void addFileToUploadList(pf::Object* sender);
    void addAllFileToUploadList(pf::Object* sender);
    void removeFileFromUploadList(pf::Object* sender);
    // The edit dialog of the work pane's one selected thumbnail.
    void editSelectedThumb(pf::Object* sender);
    void removeAllFileFromUploadList(pf::Object* sender);
    void rotateClockwise(pf::Object* sender);
    void rotateCounterClockwise(pf::Object* sender);
    void rotate180(pf::Object* sender);
    void exitFunction(pf::Object* sender);
    // The work pane's thumbnail size: the slider, and its next step down or up.
    void changeThumbSize(pf::Object* sender);
    void smallerThumbSize(pf::Object* sender);
    void biggerThumbSize(pf::Object* sender);
    // File names under the browse pane's thumbnails, kept per service.
    void showHideFileNameInThumbView(pf::Object* sender);
    // The option pane's correction box: the work pane's previews are made again for every
    // picture (pending work for the old state cancelled), redrawn every 0.1 s meanwhile.
    void changeAutoImageCorrection(pf::Object* sender);
    // The redraw timer: the work pane redraws; the timer stops once the previews are done.
    void redraw(pf::Timer* timer);
    // Command 2210: the print service's page, signed in with the photo storage's sign-in
    // (this function's own, else the application's of today while automatic sign-in is on).
    bool respondsToOnlinePrint() const override { return true; }
    void onlinePrint(pf::Object* sender) override;
    std::string onlinePrintURL() const;
    // The base's aspect check box (the photo storage has no aspect choice).
    void setHiddenAspectCheck(bool hidden);
    // Enables the upload button when the list holds files and the pane allows it; answers that.
    bool adjustEnableOfUploadControl();
    void adjustEnableOfControls();
    bool isChanged() const;
    void setChanged(bool changed);

    // --- Delegates ---
    void snsMgrDidLogin(TevSNSMgr& manager) override;
    void snsMgrFailedLogin(TevSNSMgr& manager) override;
    void snsMgrDidCollectInformation(TevSNSMgr& manager) override;
    void snsMgr_didChangeSNSUploadFlagOfFilesInArray(TevSNSMgr&, const std::vector<std::string>& paths) override;
    void uploadListController_didAddFiles(TevSNSUploadListController&, const std::vector<std::string>&) override;
    void uploadListController_didRemoveFiles(TevSNSUploadListController&, const std::vector<std::string>&) override;
    void uploadListController_wasTriedToAddSameFiles(TevSNSUploadListController&,
                                                     const std::vector<std::string>&) override;
    void uploadListController_preventFileInArray(TevSNSUploadListController&, const std::vector<std::string>&) override;
    void uploadListControllerPreventOverCountFiles(TevSNSUploadListController& list) override;
    void uploadListControllerPreventMissLinkFile(TevSNSUploadListController&) override;
    void uploadListController_canCropImage_canEditTitle_canEditDescription(TevSNSUploadListController&, bool* crop,
                                                                          bool* title, bool* description) override;
    void uploadListController_maxTitleCharCount_treatInUTF8(TevSNSUploadListController&, std::size_t* count,
                                                           bool* utf8) override;
    std::size_t uploadListController_maxDescCharCount(TevSNSUploadListController&) override;
    bool uploadListcontrollerApplyAutoImageCorrection(TevSNSUploadListController&) override;
    void uploadListController_editThumb(TevSNSUploadListController&, const TevKV3ThumbnailRef&) override;
    std::optional<std::shared_ptr<pf::Menu>> uploadListController_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                                   const pf::Event& event) override;
    std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                           const pf::Event& event) override;
    void selectedThumbnailsChangedInView(TevKV3ThumbnailView*) override { adjustEnableOfControls(); }
    // The divider between the browse pane and the rest: the browse pane holds a row of
    // 60-pixel thumbnails at least, 640-pixel ones at most, leaving mainAreaMinHeight below.
    std::optional<double> splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView& split, double proposed,
                                                                      long index) override;
    std::optional<double> splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView& split, double proposed,
                                                                      long index) override;

    // --- Parts, for the window and its tests ---
    const std::shared_ptr<TevSNSUploadListController>& uploadListController() const { return list_; }
    const std::shared_ptr<TevSNSSettingArea>& settingArea() const { return pane_; }
    const std::shared_ptr<TevSNSMgr>& snsMgr() const { return manager_; }
    const std::shared_ptr<TevKV3ThumbnailView>& thumbnailView() const { return thumbnailView_; }
    const std::shared_ptr<pf::Button>& uploadButton() const { return uploadButton_; }
    const std::shared_ptr<pf::Button>& addFileButton() const { return addButton_; }
    const std::shared_ptr<pf::Button>& controlAreaTrashButton() const { return trashButton_; }
    const std::shared_ptr<pf::Button>& goBackButton() const { return goBackButton_; }
    const std::shared_ptr<pf::TextField>& funcNameHeaderField() const { return titleField_; }
    const std::shared_ptr<pf::Slider>& thumbSizeSlider() const { return thumbSizeSlider_; }
    const std::shared_ptr<ZRHorizontalSplitView>& thumbAreaSplitView() const { return splitView_; }
    const Service& service() const { return service_; }
    bool waitInformation() const { return waitInformation_; }
    // The previews' queue (one at a time), folder and redraw timer.
    const std::shared_ptr<pf::OperationQueue>& customThumbQueue() const { return queue_; }
    const std::string& thumbTempDir() const { return thumbTempDir_; }
    const pf::TimerRef& drawTimer() const { return drawTimer_; }
    // The upload-flagged files of the browse pane (the function opened for them).
    void addUploadFlaggedFiles();
    // Which menu the pane shows for its number of selected thumbnails (0, 1, more).
    std::shared_ptr<pf::Menu> contextMenuFor(TevKV3ThumbnailView* view) const;

    // Test accessors: called only by tests.
    bool isHiddenAspectCheck() const;

private:
    void loadInterface(const pf::Rect& frame);
    void buildContextMenus();
    void alert(const std::string& id);
    bool askYesNo(const std::string& id);
    void redrawWorkPane();
    void addPaths(const std::vector<std::string>& paths);
    std::vector<TevKV3ThumbnailRef> browseSelection() const;
    // Queues previews of the thumbnails (after cancelling the others when asked) and
    // redraws the work pane every interval until they are written.
    void queueCustomThumbnails(std::vector<TevKV3ThumbnailRef> thumbs, bool cancelOthers, double interval);
    void stopCustomThumbnails();

    std::shared_ptr<std::atomic<bool>> alive_;
    ZRFunctionFrame frame_;
    std::shared_ptr<pf::View> pluginView_;
    std::shared_ptr<pf::Menu> pluginMenu_;
    std::shared_ptr<pf::View> funcNameHeader_, paramBackView_, execBackView_, controlArea_;
    std::shared_ptr<pf::TextField> titleField_;
    std::shared_ptr<pf::Button> goBackButton_, trashButton_, rotateCCWButton_, rotateCWButton_, addButton_,
        uploadButton_, logoutButton_, uploadFlagFilterButton_, thumbSizeSmallerButton_, thumbSizeBiggerButton_;
    std::shared_ptr<pf::Slider> thumbSizeSlider_;
    std::shared_ptr<ZRHorizontalSplitView> splitView_;
    std::shared_ptr<pf::ScrollView> browseScrollView_, workPaneThumbScrollView_;
    std::shared_ptr<TevKV3ThumbnailView> thumbnailView_;
    std::shared_ptr<TevSNSUploadListController> list_;
    std::shared_ptr<TevSNSSettingArea> pane_;
    std::shared_ptr<TevSNSMgr> manager_;
    Service service_;
    bool waitInformation_ = false, ignoreChangedMessage_ = false, firstReloadedThumb_ = true, hiddenAspectCheck_ = false;
    std::function<void()> invocationAfterDidLogin_;
    std::shared_ptr<pf::OperationQueue> queue_;
    std::unique_ptr<TevTemporaryFileManager> tempFiles_;
    std::string thumbTempDir_;
    pf::TimerRef drawTimer_;
    std::shared_ptr<pf::Menu> contextMenuThumbNone_, contextMenuThumbOne_, contextMenuThumbMulti_,
        contextMenuWorkingThumbNone_, contextMenuWorkingThumbOne_, contextMenuWorkingThumbMulti_;
};
