// ZRSelectionBoxController: the two selection boxes A (1) and B (2) of the browse
// window, a pane beside the thumbnails with a thumbnail view, a count-and-size
// label and Move, Copy and Erase buttons for each box.
//
// Membership lives in the catalogue's virtual folders selection A and B; the box
// views show the same files. Adding skips paths already in the box and existing
// folders; every change posts "zrSelectionBoxAddNotification" or
// "zrSelectionBoxRemoveNotification" ("which", "paths") and the show/hide
// notifications of the virtual-folder list. Move and Copy send a box's files into
// a folder the user picks: a name already taken gets a free name, and a moved file
// leaves its old place only once its copy is complete and checked. Main thread only.
#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/ui/SplitView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TevKV3View;
class TevKV3ThumbnailView;
class TevKV3Thumbnail;
class ZRDBVirtualFolder;
class ZRProgress2DlgController;
class ZRBrowsWindowController;
namespace pf {
class Timer;
class View;
class Button;
class TextField;
class ScrollView;
class ModalSession;
struct DraggingInfo;
struct Event;
class Menu;
class MenuItem;
} // namespace pf

class ZRSelectionBoxPlaceHolderView;

class ZRSelectionBoxController : public pf::Object, public TevKV3ThumbnailViewDelegate, public pf::SplitViewDelegate {
public:
    using ThumbRef = std::shared_ptr<TevKV3Thumbnail>;
    // A new controller for a browse window (not retained: the window owns the controller).
    static std::shared_ptr<ZRSelectionBoxController> selectionBoxController(pf::Object* owner);
    ZRSelectionBoxController();
    ~ZRSelectionBoxController() override;
    std::string className() const override { return "ZRSelectionBoxController"; }

    pf::View* getSelectionBoxPaneView() const;
    const std::shared_ptr<TevKV3ThumbnailView>& getSelectionBoxThumbnailViewA() const { return viewA_; }
    const std::shared_ptr<TevKV3ThumbnailView>& getSelectionBoxThumbnailViewB() const { return viewB_; }
    void setRawJpegUseJpegAsMain(bool on);
    bool rawJpegUseJpegAsMain() const { return jpegAsMain_; }
    void setCreateRawJpegGroups(bool on);
    bool createRawJpegGroups() const { return rawJpegGroups_; }
    // Every picture, sound and movie of paths is in box 1 (A) or 2 (B); folders and other files do not count.
    static bool boxHoldsEveryFile(int which, const std::vector<std::string>& paths);
    // The paths box 1 (A) or 2 (B) shows.
    std::vector<std::string> pathsOfBox(int which) const;

    // The paths actually added (none for a box number other than 1 and 2).
    std::vector<std::string> addFiles_from_to(const std::vector<std::string>& paths, pf::Object* source, int which);
    void unregistFilesByPath_fromWhich(const std::vector<std::string>& paths, int which);
    // Takes the thumbnails of the paths out of both views only.
    void unregistFilesFromBothSelectionBoxByPath(const std::vector<std::string>& paths);
    // YES when either box shows a file; posts the show or hide notification.
    bool checkAreFilesInSelectionBoxes();
    void calcAndSetThumbCountAndSizeTo(int which);
    // Recounts both boxes 0.5 s from now (a pending recount moves to then).
    void installRecalcTimer();
    bool hasPendingRecount() const { return recalcTimer_ != nullptr; }
    // The titled frame of box 1 or 2 with its triangle; a click on a triangle opens
    // that box, or closes it while the other box is open. Box A's share of the
    // height is kept while one box is closed.
    ZRSelectionBoxPlaceHolderView* placeHolder(int which) const;
    pf::SplitView* selectionBoxSplitView() const { return split_.get(); }
    float aRatio() const { return aRatio_; }
    bool splitView_resizeSubviewsWithOldSize(pf::SplitView& split, const pf::Size& oldSize) override;
    std::optional<double> splitView_constrainSplitPosition_ofSubviewAt(pf::SplitView& split, double proposed, long index) override;
    std::optional<double> splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView& split, double proposed, long index) override;
    std::optional<double> splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView& split, double proposed, long index) override;
    // The box's files into a chosen folder (sender tag 1: box A, else B).
    void doMove(pf::Object* sender);
    void doCopy(pf::Object* sender);
    // Deletes a box's files (sender tag 1 or 2) through the window's delete.
    void doEraseFiles(pf::Object* sender);
    // Tool-bar commands of a function: 11000 copy, 11001 move, 11002 erase, on box A
    // when its view has the focus, else on box B.
    void doPluginToolButton(pf::Object* sender);
    // The folder the user picks for a transfer (empty when cancelled).
    std::string selectDirectory(const std::string& titleID);

    // One transfer pass. Copies take the edited version; moves go through the
    // catalogue when the folder is on the same file system, else as a checked copy.
    void copyThumbnails_to_isMove_modalSession_progressDialog(
        const std::vector<ThumbRef>& thumbs, const std::string& folder, bool isMove,
        const std::shared_ptr<pf::ModalSession>& session, ZRProgress2DlgController* progress,
        std::vector<ThumbRef>* moved, std::vector<std::string>* movedNewPaths, std::vector<ThumbRef>* copied,
        std::vector<std::string>* copiedNewPaths);
    // A free path for a file named like `path` (the path itself when free): "name 2.ext", "name 3.ext"...
    static std::string makeUniquePath(const std::string& path);

    // The window that asks for a refresh after a move (not retained).
    void setRefreshHandler(std::function<void()> h) { refresh_ = std::move(h); }
    // The window's delete, which Erase hands the box's files to: the paths, and the
    // thumbnails whose RAW+JPEG partners follow them.
    using EraseHandler = std::function<void(const std::vector<std::string>&, const std::vector<ThumbRef>&)>;
    void setEraseHandler(EraseHandler h) { erase_ = std::move(h); }
    // Told the paths of every add and removal, so that thumbnails elsewhere show their membership.
    void setMembershipHandler(std::function<void(const std::vector<std::string>&)> h) { membership_ = std::move(h); }
    pf::Button* moveButton(int which) const;
    pf::Button* copyButton(int which) const;
    void thumbnailViewDidAdjustFrameSize(TevKV3ThumbnailView* view) override;
    // A focused box view's last clicked file (when selected) goes to the property panel.
    void selectedThumbnailsChangedInView(TevKV3ThumbnailView* view) override;
    // Drops on a box view: thumbnails of another view are added (a drag from the
    // other box moves them when the drag allows it); files of other programs are added.
    std::optional<std::uint64_t> thumbnailView_draggingUpdated(TevKV3ThumbnailView* view, pf::DraggingInfo& info) override;
    std::optional<bool> thumbnailView_performDragOperation(TevKV3ThumbnailView* view, pf::DraggingInfo& info) override;
    // Paths dropped on a box view: added; taken from the other box unless Ctrl (copy) is held.
    void thumbnailDropPathArray_from_info(const std::vector<std::string>& paths, TevKV3ThumbnailView* view,
                                          const pf::DraggingInfo& info);
    // The box views' context menu; its item takes the selected files out of that box.
    std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                            const pf::Event& e) override;
    // Takes the selected files (filter ignored) out of the focused box, or the box of the last menu.
    void doUnregistFiles(pf::Object* sender);
    // The box menu's commands on the selected files of the focused box (or the box of the
    // last menu): reveal the original or the edited version, save as, export; the
    // time-lapse movie is the window's own command.
    void doOpenOriginalFileDestination(pf::Object* sender);
    void doOpenEditCacheFileDestination(pf::Object* sender);
    void saveFileAs(pf::Object* sender);
    void exportFileAs(pf::Object* sender);
    void exportTimeLapseMovie(pf::Object* sender);
    bool validateMenuItem(pf::MenuItem& item);
    pf::Menu* contextMenu() const { return contextMenu_.get(); }
    // Renamed files (old path to new path): the box thumbnails take the new names.
    void thumbInfoChanged(const pf::Dictionary& oldToNew);
    // Files deleted from disk leave both boxes.
    void filesHadBeenRemovedFromHD(const std::vector<std::string>& paths);

private:
    void build();
    void loadFromVirtualFolders();
    TevKV3ThumbnailView* viewOf(int which) const;
    static std::shared_ptr<ZRDBVirtualFolder> folderOf(int which);
    int progressStep_ = 0;
    void post(const char* name, int which, const std::vector<std::string>* paths);
    std::shared_ptr<TevKV3View> pane_;
    std::shared_ptr<TevKV3ThumbnailView> viewA_, viewB_;
    std::shared_ptr<pf::Button> buttons_[2][3];
    void layoutButtons(int which);
    std::shared_ptr<pf::SplitView> split_;
    std::shared_ptr<ZRSelectionBoxPlaceHolderView> holders_[2];
    float aRatio_ = 0.5f;
    std::shared_ptr<pf::Timer> recalcTimer_;
    void placeholderTriangleClicked(ZRSelectionBoxPlaceHolderView* holder);
    double usableBoxHeight() const;
    void placeBoxes(double heightOfA);
    void layoutBoxes();
    std::shared_ptr<pf::ScrollView> scrolls_[2];
    // The box view at least as high as its scroll view shows.
    void fitBoxView(int which);
    bool fitting_ = false;
    std::vector<pf::ObserverToken> observers_;
    int boxOfView(const TevKV3ThumbnailView* view) const;
    TevKV3ThumbnailView* focusedBoxView() const;
    ZRBrowsWindowController* browseWindow() const;
    ZRBrowsWindowController* window_ = nullptr;
    std::vector<ThumbRef> selectedInFocusedBox() const;
    int menuBox_ = 0;
    std::shared_ptr<pf::Menu> contextMenu_;
    std::function<void()> refresh_;
    EraseHandler erase_;
    std::function<void(const std::vector<std::string>&)> membership_;
    bool jpegAsMain_ = false, rawJpegGroups_ = false;

public:
    // Test accessors: called only by tests.
    pf::Button* eraseButton(int which) const;
    std::string countLabelOfBox(int which) const;
    pf::TextField* countLabel(int which) const;
};
