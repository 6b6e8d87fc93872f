// TevStatusBarExternalProcessViewController: the status-bar indicator of the export
// jobs on the shared queue: a message with the number of remaining jobs (the stop
// text and icon while the jobs are paused), a thin bar of the current job's
// progress, and a click anywhere on it toggles the export job progress window at
// its corner. A 0.1 s timer in the common modes follows the jobs from the first
// added job until all have finished.
#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Object.h"
#include "platform/ui/Color.h"

#include <memory>
#include <string>

namespace pf {
class TextField;
class Timer;
class View;
} // namespace pf
class TevExportJobManager;
class TevKV3View;
class TevSkinProgressIndicator;

class TevStatusBarExternalProcessViewController : public pf::Object {
public:
    TevStatusBarExternalProcessViewController();
    ~TevStatusBarExternalProcessViewController() override;
    std::string className() const override { return "TevStatusBarExternalProcessViewController"; }

    // The "StatusBarExternalProcessView" interface.
    void StatusBarExternalProcessView();
    pf::View* view();
    std::shared_ptr<pf::View> viewRef();
    // Not retained; by default the shared queue's manager.
    void setJobManager(TevExportJobManager* manager) { manager_ = manager; }

    void showProgressWindow(pf::Object* sender);
    void addedJobNotification(const pf::Notification& n);
    void allJobsFinishedNotification(const pf::Notification& n);
    void progressTimerProc(pf::Timer* timer);
    void updateFrames();

    const std::shared_ptr<pf::TextField>& messageLabel() const { return messageLabel_; }
    const std::shared_ptr<TevSkinProgressIndicator>& progressIndicator() const { return progressIndicator_; }
    const std::shared_ptr<TevKV3View>& stopIconView() const { return stopIconView_; }
    const std::shared_ptr<pf::Timer>& progressTimer() const { return progressTimer_; }
    // The colour the message is drawn in.
    const pf::Color& messageColor() const { return messageColor_; }
    const std::string& processingString() const { return processingString_; }
    const std::string& stopString() const { return stopString_; }

    static bool isProgressWindowVisible();
    static void closeProgressWindow();

private:
    void registerObservers();
    TevExportJobManager* manager() const;

    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<pf::TextField> messageLabel_;
    std::shared_ptr<TevSkinProgressIndicator> progressIndicator_;
    std::shared_ptr<TevKV3View> stopIconView_;
    std::shared_ptr<pf::Timer> progressTimer_;
    std::string processingString_, stopString_;
    pf::Color messageColor_;
    TevExportJobManager* manager_ = nullptr;
    bool observing_ = false;
};
