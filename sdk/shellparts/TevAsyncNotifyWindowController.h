// TevAsyncNotifyWindowController: a small banner that tells of work that ended in
// the background (an export done, an upload failed).
//
// showMessage puts the text in a borderless floating panel at the top right of
// the main screen's visible frame; the banner closes by itself after
// displaySeconds (0: stays until closed) or with close(). A banner requested with
// an action runs it when clicked, then closes; a new banner of the same group
// replaces the one shown. A TevAsyncNotify request also shows a skin icon.
#pragma once

#include "platform/Timer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowController.h"

#include <functional>
#include <memory>
#include <string>

class TevSkinImageView;

// One banner request: message, skin icon key ("" none), seconds shown, click action.
struct TevAsyncNotify {
    std::string message;
    std::string iconName;
    double displaySeconds = 5.0;
    std::function<void()> action;
};

class TevAsyncNotifyWindowController : public pf::WindowController {
public:
    TevAsyncNotifyWindowController();
    ~TevAsyncNotifyWindowController() override;
    std::string className() const override { return "TevAsyncNotifyWindowController"; }

    // The one banner the browse window shows its export notices in.
    static const std::shared_ptr<TevAsyncNotifyWindowController>& sharedController();

    void showMessage(const std::string& message);
    // A banner of a group (0: none) shown for seconds; onClick runs when the user clicks it.
    void requestNotify(const std::string& message, double seconds, long groupTag, std::function<void()> onClick = {});
    void requestNotify(TevAsyncNotify request);
    long groupTag() const { return groupTag_; }
    bool hasClickAction() const { return bool(onClick_); }
    // What a click on the banner does: its action (when it has one), then the banner closes.
    void bannerClicked();
    std::string message() const;
    const std::string& iconName() const { return iconName_; }
    void setDisplaySeconds(double seconds) { displaySeconds_ = seconds; }
    double displaySeconds() const { return displaySeconds_; }
    void closeBanner();

protected:
    pf::WindowRef loadWindow() override;

private:
    void notify(const std::string& message, double seconds, long groupTag, std::function<void()> onClick);
    void present(const std::string& message);
    std::shared_ptr<pf::TextField> label_;
    std::shared_ptr<TevSkinImageView> icon_;
    std::string iconName_;
    pf::TimerRef closeTimer_;
    double displaySeconds_ = 5.0;
    long groupTag_ = 0;
    std::function<void()> onClick_;
};
