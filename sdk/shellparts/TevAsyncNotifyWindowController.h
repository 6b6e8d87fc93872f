// TevAsyncNotifyWindowController: a small banner that tells of work that ended in
// the background (an export done, an upload failed).
//
// showMessage puts the text in a borderless floating panel at the top right of
// the main screen's visible frame; the banner closes by itself after
// displaySeconds (0: stays until closed) or with close().
#pragma once

#include "platform/Timer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <string>

class TevAsyncNotifyWindowController : public pf::WindowController {
public:
    TevAsyncNotifyWindowController();
    ~TevAsyncNotifyWindowController() override;
    std::string className() const override { return "TevAsyncNotifyWindowController"; }

    void showMessage(const std::string& message);
    std::string message() const;
    void setDisplaySeconds(double seconds) { displaySeconds_ = seconds; }
    double displaySeconds() const { return displaySeconds_; }
    void closeBanner();

protected:
    pf::WindowRef loadWindow() override;

private:
    std::shared_ptr<pf::TextField> label_;
    pf::TimerRef closeTimer_;
    double displaySeconds_ = 5.0;
};
