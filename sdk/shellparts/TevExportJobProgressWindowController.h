// TevExportJobProgressWindowController: the window that lists the export jobs of
// the background queue, one line each with its state and failed items.
//
// One shared controller per process (sharedController makes it,
// releaseSharedController closes its window and drops it). reloadJobs reads
// the job manager again; the lines are also what jobLines() answers.
#pragma once

#include "sdk/operations/TevOperationQueue.h"

#include "platform/ui/TextField.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TevExportJobProgressWindowController : public pf::WindowController {
public:
    static std::shared_ptr<TevExportJobProgressWindowController> sharedController();
    static bool hasSharedController();
    static void releaseSharedController();
    std::string className() const override { return "TevExportJobProgressWindowController"; }

    // Not retained; the queue's manager outlives the window.
    void setJobManager(TevExportJobManager* manager);
    void reloadJobs();
    // Where the window's bottom-right corner goes (screen coordinates) when it shows.
    void setBottomRightLocation(const pf::Point& p);
    const std::optional<pf::Point>& bottomRightLocation() const { return bottomRight_; }
    const std::vector<std::string>& jobLines() const { return lines_; }

protected:
    pf::WindowRef loadWindow() override;

private:
    void placeAtBottomRight();
    TevExportJobManager* manager_ = nullptr;
    std::optional<pf::Point> bottomRight_;
    std::shared_ptr<pf::TextField> list_;
    std::vector<std::string> lines_;
};
