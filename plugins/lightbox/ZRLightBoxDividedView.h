// ZRLightBoxDividedView: one pane of the light box. It shows at most one file in
// its image view above its tool bar, marks the file's thumbnail in the strip with
// its number, can be locked (placing passes it by; only a file can be locked),
// switches between fit and actual size (all panes while the screen link is on),
// rotates its file through the browse window and empties itself when its file
// disappears, locked or not.
#pragma once

#include "platform/Timer.h"
#include "platform/Value.h"
#include "platform/ui/View.h"
#include "plugins/lightbox/ZRLightBoxImageView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZRLightBoxContainerView;
class ZRLightBoxPlugin;
class ZRLightBoxToolView;
class ZRExifInfo;
class TevKV3Thumbnail;
namespace pf {
class Menu;
class MenuItem;
class Pasteboard;
struct DraggingInfo;
}

inline const char* const kZRLightBoxImageAddedNotification = "zrLightBoxImageAddedNotification";
inline const char* const kZRLightBoxImageViewPboardType = "zrLightBoxImageViewPboardType";
inline const char* const kZRLightBoxImageViewAddressKey = "zrLightBoxImageViewAddressKey";
inline const char* const kZRLightBoxImageViewPathKey = "zrLightBoxImageViewPathKey";

class ZRLightBoxDividedView : public pf::View, public KVRawDevViewDelegate {
public:
    static constexpr double kInset = 4;
    static constexpr double kRetryInterval = 0.05;

    ZRLightBoxDividedView(const pf::Rect& frame, ZRLightBoxPlugin* plugin);
    ~ZRLightBoxDividedView() override;
    std::string className() const override { return "ZRLightBoxDividedView"; }

    void setContainer(ZRLightBoxContainerView* c) { container_ = c; }
    ZRLightBoxContainerView* container() const { return container_; }
    ZRLightBoxPlugin* plugin() const { return plugin_; }
    const std::shared_ptr<ZRLightBoxImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ZRLightBoxToolView>& toolView() const { return toolView_; }
    void setPaneMenu(const std::shared_ptr<pf::Menu>& m) { menu_ = m; }
    const std::shared_ptr<pf::Menu>& paneMenu() const { return menu_; }

    const std::optional<std::string>& imagePath() const { return imagePath_; }
    // The pane of this light box a pane drag names, or null.
    ZRLightBoxDividedView* paneOfDrag(const pf::DraggingInfo& info) const;
    // Shows a file that is not RAW (decoded here), or empties the pane (nullopt).
    void setImagePath(const std::optional<std::string>& path);
    void setLightBoxNumToThumbAndToggleButtonStateForPath(const std::optional<std::string>& path);
    void setImageProperty(const pf::Dictionary& p) { imageProperty_ = p; }
    const pf::Dictionary& getImageProperty() const { return imageProperty_; }

    void setNumber(int n);
    int getNumber() const { return number_; }
    int lightBoxNumber() const { return number_; }
    bool isFocus() const { return focus_; }
    void setFocus(bool on);
    // The window's first responder is the pane, its image view or its tool bar.
    bool isActive() const;

    bool isLockedImage() const;
    void setLockedImage(bool on);
    void toggleLockedImage() { setLockedImage(!isLockedImage()); }
    // The lock toggle's action (the toggle already shows the new state).
    void doLockedImage(pf::Object* sender);
    void doNumButton(pf::Object* sender);
    void doRemoveImage(pf::Object* sender);
    // NO for a locked pane; else empties it.
    bool removeImage();
    void clearImagePathForcibly();
    // The 1-second check: a file that is gone empties the pane.
    void checkFileExistAndClear();

    int imageViewMode() const { return imageView_->viewMode(); }
    void setViewModeToFit(pf::Object* sender);
    void setViewModeToFitFromFitEvent(pf::Object* sender);
    void setViewModeToActualSize(pf::Object* sender);
    void setViewModeToActualSizeWithRestrainScrollSync(pf::Object* sender) { setViewModeToActualSize(sender); }
    bool setViewModeToFitWithViewArray(const std::vector<ZRLightBoxDividedView*>& panes);
    bool setViewModeToActualSizeWithViewArray(const std::vector<ZRLightBoxDividedView*>& panes);
    // Fit or actual size for the panes once their development threads stopped; NO while one runs on.
    bool changeViewModeOfPanes(const std::vector<ZRLightBoxDividedView*>& panes, bool fit);
    // The shown part of the picture, in its pixels.
    pf::Rect imageViewVisibleRect() const { return imageView_->navigatorVisibleImageRect(); }
    void setImageViewVisibleRect(const pf::Rect& r) { imageView_->scrollRectToCenter(r); }
    void onZoomIn(pf::Object* sender);
    void onZoomOut(pf::Object* sender);
    // The tool bar's zoom buttons (tags 100 x pane number).
    void doZoomButton(pf::Object* sender, bool in);
    // 0 zoom in, 1 zoom out, 2 hand: the image view's mouse tools.
    int setToolWithMatrixTag(int tag);

    std::optional<bool> validateMenuItem(pf::MenuItem& item) override;
    void doMenuItem(pf::MenuItem& item);

    // Colour mark 1 to 3 (0 none) for the file and its pair; the file's own mark again clears it.
    void doAddColorMark(int mark);
    // Box 1 (A) or 2 (B): a file not yet in the box goes in and leaves the pane
    // (unless locked); a file in the box comes out.
    void switchRegisterSelection(int which);
    // The same, from the file's flag: in when it is not flagged, else out.
    void toggleRegisterSelection(int which);
    // The A or B toggle's action: turned on, as switchRegisterSelection; turned off, the file leaves the box.
    void doAddSelection(int which, pf::Object* toggle);
    // The toggles show the file's boxes and its colour mark.
    void updateSelectionButtonsState();
    void updateColorMarkToggle();

    // Rotation: the file through the browse window, then the shown picture.
    void onRotateClockwise(pf::Object*) { rotate(90); }
    void onRotateCounterClockwise(pf::Object*) { rotate(-90); }
    void onRotate180(pf::Object*) { rotate(180); }
    bool rotateImageFileAngle(int angle);
    void rotateImageAngle_refresh(int angle, bool refresh);

    // A folder moved: paths below it ("/" after the folder) follow.
    void replaceDirPathFrom_to(const std::string& from, const std::string& to);
    void removeLightBoxNumFromThumb();
    void thumbnailViewDidPrepareDataSource();
    // Focus frames of the file, clipped to the picture; more than 64 are ignored.
    void setFocusFrameInfoWithExifInfo(const ZRExifInfo* exif);
    void updateStatusAndProperty();
    void toolViewFrameIsChanged();
    void relocationViews();

    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void setFrame(const pf::Rect& frame) override;
    void draw(const pf::Rect& dirty) override;

    // Drops: thumbnails of this process's strip are placed from this pane on; a
    // pane dragged onto another swaps the two files. A pane drag names its pane by a
    // random token of this run, never by an address; locked panes refuse.
    unsigned draggingEntered(pf::DraggingInfo& info) override;
    bool performDragOperation(pf::DraggingInfo& info) override;
    std::uint64_t dragToken() const { return dragToken_; }
    // The pane drag's data: the strip's thumbnail of the file and the pane's token.
    bool writePaneDragToPasteboard(const std::shared_ptr<pf::Pasteboard>& pb) const;

    // KVRawDevViewDelegate.
    bool editView_willKeyDown(KVRawDevView&, const pf::Event& e) override;
    void editView_clickedFocusFrameWithEvent(KVRawDevView&, const pf::Event& e) override;
    std::optional<std::string> tool_ofEditViewNeedFilePath(KVRawDevView&) override { return imagePath_; }

private:
    void unregisterSelection(int which, const TevKV3Thumbnail& t);
    void rotate(int angle);
    std::shared_ptr<TevKV3Thumbnail> thumbnailForPath(const std::string& path) const;
    void notify(const pf::Notification& n);

    ZRLightBoxPlugin* plugin_;
    ZRLightBoxContainerView* container_ = nullptr;
    std::shared_ptr<ZRLightBoxImageView> imageView_;
    std::shared_ptr<ZRLightBoxToolView> toolView_;
    std::shared_ptr<pf::Menu> menu_;
    std::optional<std::string> imagePath_;
    pf::Dictionary imageProperty_;
    bool focus_ = false;
    int number_ = 0;
    std::uint64_t dragToken_ = 0;
    int turns_ = 0;
    void setViewModeOfPanes(bool fit);
    pf::TimerRef retry_;
    std::vector<pf::ObserverToken> tokens_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
