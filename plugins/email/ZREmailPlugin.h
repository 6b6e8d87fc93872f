// ZREmailPlugin: the e-mail function (type 10, the whole display area).
//
// The upper area shows the browse page the function was opened from; the user
// collects pictures in the attachment list below it (add, drop, remove, rotate),
// picks a size bound, whether RAW files go unchanged and whether location data is
// removed, and either hands the copies to the desktop's mail composer (through the
// mail helper Helpers/KVScript.app) or saves them into a folder. Every export goes
// into a new "KL3 mail files" folder; no file there is ever replaced.
//
// Each entry keeps its own record: the user's rotation (the sum of the steps,
// clockwise positive, not reduced), a crop area, the size of the file that would
// be sent and a file to send instead. Where the sent file differs from the picture,
// the list shows a preview of it, written with the size on the function's own
// serial queue into its private temporary folder.
#pragma once

#include "platform/Geometry.h"
#include "platform/OperationQueue.h"
#include "platform/Result.h"
#include "platform/Task.h"
#include "platform/Timer.h"
#include "platform/ui/SplitView.h"
#include "plugins/email/ZREmailController.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pf {
class Button;
class Menu;
class MenuItem;
class Notification;
class PopUpButton;
class ScrollView;
class Slider;
class TextField;
class View;
} // namespace pf
class TevImageEditWindowController;
class TevKV3Thumbnail;
class TevKV3View;
class TevEMailCustomThumbOperation;
class ZRHorizontalSplitView;
class TevGeneralProgressUserInfo;
class TevTemporaryFileManager;

// What the export does with one entry.
struct ZREmailExportOptions {
    int resizeTag = 0;             // 0: no bound; 1..6: the bound of maxImageSize's table
    bool sendRawUnchanged = false; // RAW files are copied as they are
    bool removeLocation = false;
    bool convertToSRGB = false;
    bool autoImageCorrection = false; // from the original, corrected; never a plain copy of a JPEG
};

// The per-entry record.
struct ZREmailEntry {
    std::optional<int> rotateAngle;
    std::optional<pf::Rect> cropArea; // pixels of the upright picture, before the user's rotation
    std::optional<std::int64_t> fileSize;
    std::string tempFilePath;
};

class ZREmailPlugin : public ZRPlugin,
                      public TevKV3ThumbnailViewDelegate,
                      public pf::SplitViewDelegate,
                      private ZREmailControllerListView {
public:
    ZREmailPlugin();
    ~ZREmailPlugin() override;
    std::string className() const override { return "ZREmailPlugin"; }

    static ZRPluginInfo getPluginInfo() { return {ZRPluginTypeMail, ZRPluginFormWholeDisplay, 0, 0}; }
    // A still picture, a group holding one, or a member of such a group.
    static bool isUsableThumbnail(const TevKV3Thumbnail& t);
    // YES at the first usable thumbnail among the views' shown ones.
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views);

    static constexpr const char* kShowFileNameKey = "TevUDMailThumbShowFileName";
    static constexpr const char* kThumbAreaHeightKey = "TevUDMailThumbAreaHeight";
    static constexpr const char* kLastExportDirectoryKey = "TevUDEMailLastExportDirectory";
    static constexpr const char* kConvertToSRGBKey = "TevUDConvertToSRGBEMail";
    static constexpr const char* kCropMultiAspectKey = "TevUDCropMultiAspectFile";
    static constexpr const char* kFolderName = "KL3 mail files";
    // The quality of every JPEG written anew.
    static constexpr float kJPEGQuality = 0.99f;

    // --- The contract ---
    bool init() override;
    std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                    const std::optional<ZRPathArray>& paths,
                                                                    ZRPluginHost* parent) override;
    std::optional<std::shared_ptr<pf::Menu>> getPluginMenu() override;
    void pluginViewDidAdd() override;
    std::shared_ptr<TevKV3ThumbnailView> pluginThumbnailView() override { return thumbnailView_; }
    void setupThumbnailView() override;
    void addObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                             pf::Object* sender) override;
    void setObjectPath_sender(const ZRPathArray&, pf::Object*) override {}
    void doPluginMenuSelect(pf::Object*) override {}
    std::optional<bool> validatePluginMenuItem(pf::MenuItem& item) override;
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override;
    // The older controller's: exactly one selected JPEG or TIFF.
    std::optional<bool> validateEditMenu() override;
    std::optional<bool> validateRotateMenu() override;
    // The host's rotate commands turn the selected entries' rotation setting.
    void rotateImageOccur(int angle) override;
    // The host's Edit opens the one selected entry's picture in the image view.
    std::optional<std::string> getSelectedPath() override;
    std::optional<std::string> getSelectedOriginalPath() override;
    std::optional<bool> pluginWillFileDelete(const ZRPathArray&) override { return true; }
    std::optional<std::vector<std::string>> pluginStatusBarStrings() override;
    std::optional<bool> pluginWillFinish() override;

    // --- The attachment list ---
    void doThumbAdd(pf::Object* sender);
    void removeSelectedThumbnails(pf::Object* sender);
    void rotateCW(pf::Object* sender);
    void rotateCCW(pf::Object* sender);
    void rotate180(pf::Object* sender);
    void rotateThumbnailsInSet_byAngle(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs, int angle);
    // The crop editor of one entry: its edit button, a double click, or 130 with one selected.
    void editThumbnail(const std::shared_ptr<TevKV3Thumbnail>& entry);
    void editSelectedThumb(pf::Object* sender);
    // The picture the crop editor shows: the Exif orientation and the user's turns applied,
    // corrected when asked.
    static TevImageRef prepareImageForEditWithFilePath_autoImageCorrection_rotateAngle(const std::string& path,
                                                                                     bool autoImageCorrection, int angle);
    // Default crop areas: the multi-aspect frame of pictures that are not edited.
    void setMultiAspectCropInfoToThumbs(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs);
    void makeThumbSizeToSmaller(pf::Object* sender);
    void makeThumbSizeToBigger(pf::Object* sender);
    void changeThumbSize(pf::Object* sender);
    void showHideFileNameInThumbView(pf::Object* sender);
    void selectSameGroupMemberThumbnails(pf::Object* sender);

    // --- Export and hand-over ---
    void openMailer(pf::Object* sender);
    void exportToDirectory(pf::Object* sender);
    // Writes every entry into folder; YES when none failed. written: the files in entry order.
    bool exportThumbnails_intoDirectory_progressInfo_dstFiles(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& entries,
                                                              const std::string& folder,
                                                              TevGeneralProgressUserInfo* progress,
                                                              std::vector<std::string>* written);
    // Writes one entry into folder under a free name; the path written.
    // source: the file to send (the edited copy, or the original); fullPath: the catalogue's
    // file. Answers the path written, empty for a file that is not a picture (left out).
    static pf::Result<std::string> exportEntry(const std::string& source, const std::string& fullPath,
                                               const ZREmailEntry& entry, const ZREmailExportOptions& options,
                                               const std::string& folder);
    // The bound of a resize tag (both sides), zero for none.
    static pf::Size maxImageSize(int resizeTag);
    // A file of this type is sent as it is (else written anew as a JPEG); changed: its
    // pixels change (crop, turn, resize, colour conversion or correction).
    static bool sendsFileUnchanged(int fileType, bool changed, bool sendRawUnchanged);
    ZREmailExportOptions exportOptions() const;
    // Previews and sizes: a run for the entries on the function's queue, the list redrawn
    // every 0.01 s meanwhile; the size field shows the total once no run is executing.
    void updateImageOfThumbnailsArray(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs);
    void updateImageOfThumbnail(const std::shared_ptr<TevKV3Thumbnail>& thumb);
    // The options that change the sent files: the runs are cancelled and made again for every entry.
    void changeAutoImageCorrection(pf::Object* sender);
    void changeResizeOption(pf::Object* sender);
    void changeRawResizeOption(pf::Object* sender);
    void restartPreviews();
    void redraw(pf::Timer* timer);
    // A run's end (nullptr: entries were removed): its sizes taken and the total shown.
    void customThumbOperationDidEnd(const pf::Notification* notification);
    // Bytes of the files the entries would send (an entry not measured counts 0).
    std::int64_t totalFileSize() const;

    // --- Thumbnail-view delegate ---
    void selectedThumbnailsChangedInView(TevKV3ThumbnailView* view) override;
    std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                            const pf::Event& e) override;
    std::optional<std::uint64_t> thumbnailView_draggingUpdated(TevKV3ThumbnailView* view, pf::DraggingInfo& info) override;
    std::optional<bool> thumbnailView_performDragOperation(TevKV3ThumbnailView* view, pf::DraggingInfo& info) override;
    void thumbnailView_clickedEditButtonOfThumbnail(TevKV3ThumbnailView* view, const std::shared_ptr<TevKV3Thumbnail>& thumb) override;
    std::optional<double> splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView&, double proposed, long index) override;
    std::optional<double> splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView&, double proposed, long index) override;
    // The upper area's thumbnails take the size its new height fits.
    void splitViewDidResizeSubviews(pf::SplitView&) override;

    // --- For the window's tests ---
    const std::shared_ptr<TevKV3ThumbnailView>& workingThumbnailView() const { return workingThumbnailView_; }
    const std::shared_ptr<pf::PopUpButton>& resizePopup() const { return resizePopup_; }
    const std::shared_ptr<pf::Button>& exportTVFCheck() const { return exportTVFCheck_; }
    const std::shared_ptr<pf::Button>& removeLocationInfoCheck() const { return removeLocationInfoCheck_; }
    const std::shared_ptr<pf::Button>& autoImageCorrectionCheck() const { return autoImageCorrectionCheck_; }
    const std::shared_ptr<pf::Button>& openMailerButton() const { return openMailerButton_; }
    const std::shared_ptr<pf::Button>& saveFilesButton() const { return saveFilesButton_; }
    const std::shared_ptr<pf::Button>& addButton() const { return addButton_; }
    const std::shared_ptr<pf::Button>& removeButton() const { return removeButton_; }
    const std::shared_ptr<pf::TextField>& fileSizeField() const { return fileSizeField_; }
    const std::shared_ptr<pf::View>& pluginView() const { return pluginView_; }
    const std::shared_ptr<pf::Menu>& pluginMenu() const { return pluginMenu_; }
    const std::shared_ptr<ZREmailController>& emailObjController() const { return emailObjController_; }
    const std::shared_ptr<ZREmailOptionCtrl>& emailOptionObj() const { return emailOptionObj_; }
    bool isChanged() const { return changed_; }
    // The crop editor while it runs.
    TevImageEditWindowController* editWindow() const { return editWindow_.get(); }
    const ZREmailEntry* entryForPath(const std::string& fullPath) const;
    // The last export folder and the mail helper's end (exit code), once known.
    const std::string& lastExportFolder() const { return lastExportFolder_; }
    std::optional<int> lastHelperExit() const { return lastHelperExit_; }
    // Waits (running the main loop) until every run has ended and its end is taken.
    bool waitForPreviews(double seconds);
    // The previews' queue, folder and redraw timer.
    const std::shared_ptr<pf::OperationQueue>& customThumbQueue() const { return queue_; }
    const std::string& thumbTempDir() const { return thumbTempDir_; }
    const pf::TimerRef& drawTimer() const { return drawTimer_; }

private:
    ZRPluginHost* host() const { return browsWindowControler(); }
    void buildView(const pf::Rect& frame);
    void buildMenus();
    std::shared_ptr<pf::MenuItem> item(const std::string& title, int tag, void (ZREmailPlugin::*action)(pf::Object*));
    std::shared_ptr<pf::MenuItem> hostItem(const std::string& title, int tag);
    std::shared_ptr<pf::Menu> colorMarkFilterMenu();
    void adjustEnableOfControls();
    void adjustEnableOfExportControls();
    void updateFileSizeField();
    std::vector<std::shared_ptr<TevKV3Thumbnail>> entries() const;
    std::vector<std::shared_ptr<TevKV3Thumbnail>> selectedEntries() const;
    // The export into a new "KL3 mail files" folder inside parent; the files written, or nullopt after a failure alert.
    std::optional<std::vector<std::string>> exportIntoNewFolder(const std::string& parent, std::string* folder);
    void handOverToMailHelper(const std::vector<std::string>& files, const std::string& folder);
    void mailHelperEnded(int status, const std::string& folder);
    void countUsage(std::int64_t files);
    void alert(const std::string& id);
    void releaseResources();
    void removeEntries(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs);
    // The older controller's list view.
    std::vector<std::string> emailListSelectedPaths() const override;
    std::vector<std::string> emailListAllPaths() const override;
    void emailListRotateSelected(int angle) override;
    void emailListRemovePaths(const std::vector<std::string>& paths) override;
    void emailListOpenMailer() override;

    std::shared_ptr<std::atomic<bool>> alive_;
    bool changed_ = false;
    std::set<std::string> registeredFilesSet_; // canonical original paths
    std::map<std::string, ZREmailEntry> records_; // by full path
    std::unique_ptr<TevTemporaryFileManager> tempFileManager_;
    std::string thumbTempDir_;
    std::shared_ptr<pf::OperationQueue> queue_;
    // Runs whose end is not taken yet.
    std::vector<std::shared_ptr<TevEMailCustomThumbOperation>> runs_;
    pf::TimerRef drawTimer_;
    // Entries whose picture a run changed, and the count the list was last drawn at.
    std::shared_ptr<std::atomic<std::uint64_t>> previewChanges_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t drawnChanges_ = 0;
    pf::Size fittedUpperArea_;
    std::shared_ptr<TevImageEditWindowController> editWindow_;
    std::string lastExportFolder_;
    std::optional<int> lastHelperExit_;

    std::shared_ptr<ZREmailController> emailObjController_;
    std::shared_ptr<ZREmailOptionCtrl> emailOptionObj_;
    std::shared_ptr<pf::View> pluginView_;
    std::shared_ptr<TevKV3View> funcNameHeader_, paramBackView_, execBackView_;
    std::shared_ptr<ZRHorizontalSplitView> thumbAreaSplitView_;
    std::shared_ptr<pf::ScrollView> thumbScrollView_, workingScrollView_;
    std::shared_ptr<TevKV3ThumbnailView> thumbnailView_, workingThumbnailView_;
    std::shared_ptr<pf::Button> goBackButton_, addButton_, removeButton_, rotateCCWButton_, rotateCWButton_;
    std::shared_ptr<pf::Button> thumbSizeSmallerButton_, thumbSizeBiggerButton_;
    std::shared_ptr<pf::Slider> thumbSizeSlider_;
    std::shared_ptr<pf::PopUpButton> resizePopup_;
    std::shared_ptr<pf::Button> exportTVFCheck_, removeLocationInfoCheck_, autoImageCorrectionCheck_;
    std::shared_ptr<pf::TextField> removeLocationInfoCheckField_, fileSizeField_;
    std::shared_ptr<pf::Button> openMailerButton_, saveFilesButton_;
    std::shared_ptr<pf::Menu> pluginMenu_;
    std::shared_ptr<pf::Menu> contextMenuThumbNone_, contextMenuThumbOne_, contextMenuThumbMulti_;
    std::shared_ptr<pf::Menu> contextMenuWorkingThumbNone_, contextMenuWorkingThumbOne_, contextMenuWorkingThumbMulti_;
};
