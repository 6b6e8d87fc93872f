// TevExportJobProgressViewController: one row of the export job list. It shows the
// job's number, the thumbnail of the file in process, a status text, the elapsed
// time and the job's progress; its one action button cancels a waiting or running
// job, retries the failed files of a finished one, or opens the destination folder.
// While the job runs a 0.1 s timer in the common modes follows it; the job's item
// and finish notices, re-sent to the main thread, update the row at once.
#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Object.h"
#include "platform/ui/Menu.h"

#include <memory>
#include <string>

namespace pf {
class Button;
class ImageView;
class TextField;
class Timer;
class View;
} // namespace pf
class TevExportJobInfo;
class TevKV3View;
class TevSkinProgressIndicator;
class ZRBrowsWindowController;

class TevExportJobProgressViewController : public pf::Object, public pf::MenuDelegate {
public:
    static constexpr long kPauseMenuItemTag = 2274;
    static constexpr double kRowHeight = 72;

    TevExportJobProgressViewController();
    ~TevExportJobProgressViewController() override;
    std::string className() const override { return "TevExportJobProgressViewController"; }

    // Set before the view is loaded.
    void setJobInfo(std::shared_ptr<TevExportJobInfo> job) { jobInfo_ = std::move(job); }
    const std::shared_ptr<TevExportJobInfo>& jobInfo() const { return jobInfo_; }
    // Not retained: the window whose folder tree Open Folder uses.
    void setBrowse(ZRBrowsWindowController* browse) { browse_ = browse; }

    // The "ExportJobProgressView" interface; the row starts here.
    void ExportJobProgressView();
    std::shared_ptr<pf::View> view();
    bool isViewLoaded() const { return view_ != nullptr; }

    void updateItemInfoWithJobInfo(TevExportJobInfo* job);
    void updateStatusWithJobInfo(TevExportJobInfo* job);
    void updateElapsedTimeWithJobInfo(TevExportJobInfo* job);
    void progressTimerProc(pf::Timer* timer);
    void willProcessItemNotification(const pf::Notification& n);
    void jobFinishedNotification(const pf::Notification& n);

    void cancelJob(pf::Object* sender);
    void retry(pf::Object* sender);
    void revealInFinder(pf::Object* sender);
    void showDetail(pf::Object* sender);
    void pauseExportJob(pf::Object* sender);
    bool validateMenuItem(pf::MenuItem& item);
    void menuNeedsUpdate(pf::Menu& menu) override;

    // "Elapsed: 01:02:05" for the prefix and seconds.
    static std::string elapsedText(const std::string& prefix, double seconds);
    // The parent of the destination: the first remaining item's, else the first initial item's.
    static std::string destinationFolderOfJob(const TevExportJobInfo& job);

    const std::shared_ptr<pf::TextField>& jobIDField() const { return jobIDField_; }
    const std::shared_ptr<pf::TextField>& statusField() const { return statusField_; }
    const std::shared_ptr<pf::TextField>& pastTimeField() const { return pastTimeField_; }
    const std::shared_ptr<pf::ImageView>& thumbImageView() const { return thumbImageView_; }
    const std::shared_ptr<TevSkinProgressIndicator>& progressIndicator() const { return progressIndicator_; }
    const std::shared_ptr<pf::Button>& actionButton() const { return actionButton_; }
    const std::shared_ptr<pf::Button>& detailButton() const { return detailButton_; }
    const std::shared_ptr<pf::Menu>& contextMenu() const { return contextMenu_; }
    const std::shared_ptr<TevKV3View>& cautionIconView() const { return cautionIconView_; }
    const std::shared_ptr<pf::Timer>& progressTimer() const { return progressTimer_; }
    // The action the button sends now: "cancelJob:", "retry:" or "revealInFinder:".
    const std::string& actionButtonAction() const { return action_; }

private:
    void registerObservers();
    void startTimer();
    void stopTimer();
    void setAction(const std::string& action);
    void setBarSkinKey(const std::string& key);
    bool isOwnJob(const pf::Notification& n) const;

    std::shared_ptr<TevExportJobInfo> jobInfo_;
    ZRBrowsWindowController* browse_ = nullptr;
    std::string pastTimePrefix_, progressPrefix_, action_;
    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<pf::View> progressContainer_, buttonContainer_;
    std::shared_ptr<pf::TextField> jobIDField_, statusField_, pastTimeField_;
    std::shared_ptr<pf::ImageView> thumbImageView_;
    std::shared_ptr<TevSkinProgressIndicator> progressIndicator_;
    std::shared_ptr<pf::Button> actionButton_, detailButton_;
    std::shared_ptr<pf::Menu> contextMenu_;
    std::shared_ptr<TevKV3View> cautionIconView_;
    std::shared_ptr<pf::Timer> progressTimer_;
    bool observing_ = false;
};
