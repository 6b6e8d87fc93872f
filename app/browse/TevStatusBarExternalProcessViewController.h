// TevStatusBarExternalProcessViewController: the status-bar indicator of the export
// jobs on the shared queue. Its view is a button that names how many jobs are
// still running; a click (showProgressWindow) opens the export-job window.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <string>

namespace pf {
class Button;
class View;
}
class TevExportJobManager;

class TevStatusBarExternalProcessViewController : public pf::Object {
public:
    TevStatusBarExternalProcessViewController();
    std::string className() const override { return "TevStatusBarExternalProcessViewController"; }

    pf::View* view() const;
    std::shared_ptr<pf::View> viewRef() const;
    // Not retained; the shared queue's manager outlives the indicator.
    void setJobManager(TevExportJobManager* manager) { manager_ = manager; }
    // The button's title from the jobs that are still running.
    void updateJobCount();
    std::string title() const;
    void showProgressWindow(pf::Object* sender);
    static bool isProgressWindowVisible();
    static void closeProgressWindow();

private:
    std::shared_ptr<pf::Button> button_;
    TevExportJobManager* manager_ = nullptr;
};
