// TevBrowseExtensionExportJob: the browse view of the export jobs row. It lists
// every job of the shared queue's job manager, newest first, one row each, with a
// pause button and the pop-up message check box in the control area and a back
// button in the tool area. Showing or hiding the list marks the jobs that are no
// longer waiting or running as seen.
// Every job has its row controller, kept across reloads; a row's view is made and
// placed only while it is in or near the scrolled-to part of the list.
#pragma once

#include "app/navigation/TevBrowseExtension.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <vector>

namespace pf {
class Button;
class UserDefaults;
class View;
} // namespace pf
class TevExportJobProgressViewController;

class TevBrowseExtensionExportJob : public TevBrowseExtension {
public:
    static constexpr const char* kNotifyDefaultsKey = "TevUDExportNotifyWithPopupMessage";
    static void registerMaker();

    TevBrowseExtensionExportJob();
    ~TevBrowseExtensionExportJob() override;
    std::string className() const override { return "TevBrowseExtensionExportJob"; }

    // The "BrowseExtExportJob" interface.
    void BrowseExtExportJob();

    bool show() override;
    bool hide() override;
    std::optional<std::shared_ptr<pf::View>> browseExtensionToolbarView() override;
    std::optional<bool> browseExtensionSupportProperty() override { return false; }
    std::optional<bool> browseExtensionSelectionBox() override { return false; }

    void reloadJobViewControllers();
    // Places the views of the rows in or near the visible part; the others leave the list.
    void updateVisibleRows();
    void clipViewBoundsDidChange(const pf::Notification& n);
    void updatePauseButton();
    void exportJobSuspendStatusChanged(const pf::Notification& n);
    void exportJobReloadStatus(const pf::Notification& n);
    void userDefaultsDidChangeNotification(const pf::Notification& n);
    void pause(pf::Object* sender);
    void changeNotifyPopup(pf::Object* sender);
    void goBack(pf::Object* sender);

    const std::vector<std::shared_ptr<TevExportJobProgressViewController>>& jobViewControllers() const { return rows_; }
    // The view in the document view that holds the rows, as high as all of them.
    const std::shared_ptr<pf::View>& listView() const { return listView_; }
    const std::shared_ptr<pf::View>& controlAreaView() const { return controlAreaView_; }
    const std::shared_ptr<pf::View>& toolbar() const { return toolbar_; }
    const std::shared_ptr<pf::Button>& pauseButton() const { return pauseButton_; }
    const std::shared_ptr<pf::Button>& notifyCheck() const { return notifyCheck_; }
    const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }

private:
    void registerObservers();
    void observeClipView();
    void markSeenJobs();
    pf::UserDefaults& defaults() const;
    std::vector<std::shared_ptr<TevExportJobProgressViewController>> rows_, shownRows_;
    std::shared_ptr<pf::View> listView_;
    pf::Object* observedClip_ = nullptr;
    std::shared_ptr<pf::View> controlAreaView_, toolbar_;
    std::shared_ptr<pf::Button> pauseButton_, notifyCheck_, backButton_;
};

// The back rule of the job and upload lists: with two entries or more in the
// source list's history, the one before decides (12: back to folder browsing).
void TevBrowseExtensionGoBack(ZRBrowsWindowController* browse);
