// KVNavigator: the shared navigator palette. Its image view shows the target
// view's picture fitted, with the part the target shows framed in red; a click or a
// drag in it centres the target on that point. The target (not retained) tells the
// navigator when its picture, magnification or scroll changed (noteTargetChanged)
// and that it goes away (targetWillGo), which clears it.
//
// The image view draws the target's screen image while useTargetViewImage is set,
// else the picture given to it (setTevImage).
//
// Window state: with setStateKeys the navigator restores its frame (a rectangle
// string, screen coordinates) and visibility from the user defaults
// (restoreWindowState answers NO when no frame was stored), and after
// startSavingState stores them whenever the window moves, resizes, shows or hides.
#pragma once

#include "platform/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/ZRBitmap.h"

#include <memory>
#include <string>

namespace pf {
class Image;
}

class KVNavigatorTarget {
public:
    virtual ~KVNavigatorTarget() = default;
    // The picture as the target turns it, in its image points; zero without one.
    virtual pf::Size navigatorImageSize() const = 0;
    // The part of the picture the target shows, in the same points.
    virtual pf::Rect navigatorVisibleImageRect() const = 0;
    virtual void navigatorCenterOnImagePoint(const pf::Point& p) = 0;
    virtual std::shared_ptr<pf::Image> navigatorScreenImage() const = 0;
};

class KVNavigatorImageView : public pf::View {
public:
    explicit KVNavigatorImageView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "KVNavigatorImageView"; }
    bool isFlipped() const override { return true; }

    void setTarget(KVNavigatorTarget* t) { target_ = t; setNeedsDisplay(); }
    KVNavigatorTarget* target() const { return target_; }
    bool useTargetViewImage() const { return useTarget_; }
    void setUseTargetViewImage(bool on) { useTarget_ = on; setNeedsDisplay(); }
    void setTevImage(const ZRBitmapRef& image);
    const std::shared_ptr<pf::Image>& image() const { return image_; }

    // The rectangle the picture takes in the view, and the shown part's frame.
    pf::Rect pictureRect() const;
    pf::Rect visibleFrameRect() const;

    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override { mouseDown(e); }

private:
    std::shared_ptr<pf::Image> shownImage() const;

    KVNavigatorTarget* target_ = nullptr;
    bool useTarget_ = true;
    std::shared_ptr<pf::Image> image_;
};

class KVNavigator : public pf::WindowDelegate {
public:
    static KVNavigator* sharedNavigator();
    // The target changed or leaves; nothing happens before the navigator exists.
    static void noteTargetChanged(const KVNavigatorTarget* target);
    static void targetWillGo(const KVNavigatorTarget* target);

    const std::shared_ptr<pf::Window>& window() const { return window_; }
    const std::shared_ptr<KVNavigatorImageView>& imageView() const { return imageView_; }
    void setTargetView(KVNavigatorTarget* target);
    KVNavigatorTarget* targetView() const { return imageView_->target(); }

    void showWindow();
    // Closes the window without telling anyone.
    void hideWindow();
    bool isWindowVisible() const;

    void setStateKeys(const std::string& visibleKey, const std::string& frameKey);
    bool restoreWindowState();
    void startSavingState() { saving_ = true; }
    void stopSavingState() { saving_ = false; }
    void saveWindowState() const;

    void windowDidMove(pf::Window&) override;
    void windowDidResize(pf::Window&) override;
    void windowWillClose(pf::Window&) override;

private:
    KVNavigator();
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<KVNavigatorImageView> imageView_;
    std::string visibleKey_, frameKey_;
    bool saving_ = false;
};
