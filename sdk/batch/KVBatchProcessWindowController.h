// KVBatchProcessWindowController: the shared batch window.
//
// The browse window hands it a folder, an output folder and the selected files, picks
// a tab ("selection": the handed files, "folder": the pictures of a folder, optionally
// with its subfolders, "album": the pictures of the album folder) and runs it. Start
// writes the pictures of the chosen tab as JPEG or TIFF at the chosen size into the
// output folder, as one job on the shared operation queue; the window shows the
// progress and, at the end, the files that failed with their reasons. Originals are
// only read.
#pragma once

#include "sdk/batch/KVBatchProcessJob.h"

#include "platform/ui/TabView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class PopUpButton;
class ProgressIndicator;
class TextField;
class Timer;
} // namespace pf

class KVBatchProcessWindowController : public pf::WindowController, public pf::TableViewDataSource {
public:
    static constexpr const char* kDidFinishNotification = "KVBatchProcessDidFinishNotification";
    // Long-side choices of the size pop-up (0: full size).
    static const std::vector<int>& sizeChoices();

    static std::shared_ptr<KVBatchProcessWindowController> sharedController();
    KVBatchProcessWindowController();
    ~KVBatchProcessWindowController() override;
    std::string className() const override { return "KVBatchProcessWindowController"; }

    // Hand-off from the browse window.
    void selectTabViewItemWithIdentifier(const std::string& identifier);
    std::string selectedTabIdentifier() const;
    void setSelectedFolder(const std::string& folder);
    const std::string& selectedFolder() const { return folder_; }
    void setDefaultOutputFolder(const std::string& folder);
    std::string outputFolder() const;
    void setSelectedPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& selectedPaths() const { return selected_; }
    // Shows the window beside its owner (not modal).
    void runWithOwner(pf::Object* owner);
    pf::Object* owner() const { return owner_; }

    // Settings of the window.
    KVBatchProcessJob::Format format() const;
    int longSide() const;

    // The pictures the current tab would process.
    std::vector<std::string> inputPaths() const;
    // Starts the job; false when one runs or there is nothing to do.
    bool start();
    void cancel();
    // From start until the window has shown the job's result.
    bool isRunning() const;
    const std::shared_ptr<KVBatchProcessJob>& currentJob() const { return job_; }
    // The failure rows as shown.
    const std::vector<KVBatchProcessJob::Failure>& shownFailures() const { return failures_; }

    long numberOfRowsInTableView(pf::TableView& table) override;
    pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn* column, long row) override;

    // Test accessors: called only by tests.
    void setFormat(KVBatchProcessJob::Format f);
    void setLongSide(int pixels); // one of sizeChoices()
    void setIncludeSubfolders(bool on);
    // The text of the status line.
    std::string statusText() const;

private:
    pf::WindowRef KVBatchProcessWindow();
    void chooseFolder(bool output);
    void poll();
    void showProgress();
    void finish();
    std::string folder_;
    std::vector<std::string> selected_;
    pf::Object* owner_ = nullptr;
    std::shared_ptr<KVBatchProcessJob> job_;
    std::vector<KVBatchProcessJob::Failure> failures_;
    std::shared_ptr<pf::Timer> pollTimer_;
    std::shared_ptr<pf::TabView> tabs_;
    std::shared_ptr<pf::TableView> selectionTable_, failureTable_;
    std::shared_ptr<pf::TextField> folderField_, albumField_, outputField_, statusField_;
    std::shared_ptr<pf::Button> subfolderCheck_, startButton_, cancelButton_, closeButton_;
    std::shared_ptr<pf::PopUpButton> formatPopUp_, sizePopUp_;
    std::shared_ptr<pf::ProgressIndicator> progress_;
};
