// ZRLightBoxImageView: the picture of one light-box pane, on the development view.
//
// Adds the light-box look (the background of the thumbnail colour choice, the pane
// number drawn in the middle third while there is no picture), zoom by steps of
// the magnification array, a development started 0.5 s after the last zoom step
// (a further step postpones it), and the pane's key and mouse rules: only "a",
// "b", "A" and "B" are handled here, other keys go on to the next responder; a
// right click (or Control-click) pops the pane menu up, and only over a picture.
#pragma once

#include "platform/Timer.h"
#include "sdk/rawdevcontrol/KVRawDevView.h"

#include <memory>
#include <string>

class ZRLightBoxDividedView;

inline const char* const kZRLightBoxFocusChangeNotification = "zrLightBoxFocusChangeNotification";
inline const char* const kZRLightBoxActiveChangeNotification = "zrLightBoxActiveChangeNotification";

class ZRLightBoxImageView : public KVRawDevView {
public:
    static constexpr double kDevelopmentDelay = 0.5;
    static constexpr const char* kBackColorIndexKey = "zrUDOptionThumbViewBackColorIndexKey";

    explicit ZRLightBoxImageView(const pf::Rect& frame = pf::Rect());
    ~ZRLightBoxImageView() override;
    std::string className() const override { return "ZRLightBoxImageView"; }

    void setPane(ZRLightBoxDividedView* pane) { pane_ = pane; }
    ZRLightBoxDividedView* pane() const { return pane_; }

    // Colours from the preferences; active and inactive panes look the same.
    void setViewColor();
    void setActiveBackColor() { setBackColor(bkColor_); }
    void setDeactiveBackColor() { setBackColor(bkColor_); }
    const pf::Color& textColor() const { return textColor_; }
    void setNumberString(const std::string& s) { numberString_ = s; setNeedsDisplay(); }
    const std::string& numberString() const { return numberString_; }
    void setFullScreenMode(bool on) { fullScreenMode_ = on; }
    // The shown picture's size; zero without one.
    pf::Size imageSize() const;
    bool hasImage() const { return screenImage() != nullptr; }

    // -1 without steps; zoom in: the first step not below g (else the last); zoom
    // out: the last step not above g (else the first).
    int indexOfMagArrayWithMag_forZoomIn(double g, bool zoomIn) const;
    // Moves s steps from the current one (clamped), in free magnification, and
    // develops after the delay.
    void setMagnificationByIncrementingIndex(int s);
    // Always 0.5 s, whatever is asked; a pending start is replaced.
    void runDevelopmentThreadAfterDelay(double seconds);
    void cancelDelayedRunDevelopmentThread();
    bool isDevelopmentPending() const { return delayed_ != nullptr; }
    // Starts a development when none runs and there is a RAW decoder.
    void callRunDevelopmentThread();
    // The mode; a repeated fit re-fits while the screen link is on.
    void setViewMode(int mode);
    // The picture at half opacity, 100 points on its long side.
    std::shared_ptr<pf::Image> draggingImage() const;

    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(pf::Event& e) override;
    void mouseDown(pf::Event& e) override;
    void rightMouseDown(pf::Event& e) override { mouseDown(e); }
    void mouseDragged(pf::Event& e) override;
    void mouseUp(pf::Event& e) override;
    void keyUp(pf::Event& e) override;
    void draw(const pf::Rect& dirty) override;

private:
    void setBackColor(const pf::Color& c);

    ZRLightBoxDividedView* pane_ = nullptr;
    std::string numberString_ = "1";
    bool fullScreenMode_ = false;
    pf::Color bkColor_ = pf::Color::colorWithCalibratedWhite(0.25);
    pf::Color textColor_ = pf::Color::colorWithCalibratedWhite(0.85);
    pf::TimerRef delayed_;
    pf::ObserverToken colorToken_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
using ZRLightBoxImageViewRef = std::shared_ptr<ZRLightBoxImageView>;
