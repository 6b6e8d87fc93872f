// TevBrowseExtensionImporting: the page of the importing row (tag 2) while an import
// runs: the overall progress (a bar and "done of total"), the folder being read with
// the progress within it, a cancel button and a back button. A repeating 0.1 s timer
// follows the shared queue's import; the page shows the import's errors as they are
// announced ("TevKV3ImportOperationErrorOccurred") and lets the user cancel it.
// TevBrowseExtensionImportingViewController owns the page ("BEImporting").
#pragma once

#include "app/navigation/TevLibraryBrowseView.h"

#include "platform/NotificationCenter.h"
#include "platform/Timer.h"

#include <memory>

namespace pf {
// Forward declarations are enough here because the members and accessors only hold shared pointers
// or references to these types.
class Button;
class ProgressIndicator;
class TextField;
class View;
} // namespace pf
class TevKV3View;
class TevBrowseExtensionImportingViewController;

// Receives the page's button presses. The calls are made directly from the controller's cancel()
// and goBack(), so the controller is still in use when they run.
class TevBrowseExtensionImportingViewControllerDelegate {
public:
    virtual ~TevBrowseExtensionImportingViewControllerDelegate() = default;
    virtual void viewControllerDidCanceled(TevBrowseExtensionImportingViewController& controller) = 0;
    virtual void viewControllerGoBack(TevBrowseExtensionImportingViewController& controller) = 0;
};

// Builds and holds the views but knows nothing of the import; its delegate decides what the
// buttons do. It must be owned by a shared_ptr, because loading and both actions ask for shared or
// weak pointers to it.
class TevBrowseExtensionImportingViewController : public pf::Object {
public:
    std::string className() const override { return "TevBrowseExtensionImportingViewController"; }
    // The delegate is not owned. It has to set null here before it goes away; with null the
    // buttons do nothing.
    void setDelegate(TevBrowseExtensionImportingViewControllerDelegate* d) { delegate_ = d; }

    const std::shared_ptr<pf::View>& view();
    void addIntoDocumentView(pf::View& documentView);
    void updateProgressIndicatorWithValue(double value);
    // Affects the cancel button alone, so the user can still go back when the import is over.
    void setEnabledOfProgressItems(bool on);
    void cancel(pf::Object* sender);
    void goBack(pf::Object* sender);

    // These accessors do not load the page: they return null pointers until view() or a method
    // that calls it has run.
    const std::shared_ptr<pf::ProgressIndicator>& progressIndicator() const { return progressIndicator_; }
    const std::shared_ptr<pf::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<pf::TextField>& progressTextField() const { return progressTextField_; }
    const std::shared_ptr<pf::TextField>& folderNameField() const { return folderNameField_; }
    const std::shared_ptr<pf::TextField>& folderPathField() const { return folderPathField_; }
    const std::shared_ptr<pf::TextField>& curFolderProgressField() const { return curFolderProgressField_; }
    const std::shared_ptr<pf::ProgressIndicator>& curFolderProgressIndicator() const { return curFolderProgressIndicator_; }
    // Unlike the accessors above, this one loads the page first.
    const std::shared_ptr<TevKV3View>& toolbar();

private:
    // BEImporting
    void loadBEImporting();

    TevBrowseExtensionImportingViewControllerDelegate* delegate_ = nullptr;
    // Non-null marks the page as loaded.
    std::shared_ptr<pf::View> view_;
    std::shared_ptr<TevKV3View> navigationBarView_, toolbar_;
    std::shared_ptr<pf::ProgressIndicator> progressIndicator_, curFolderProgressIndicator_;
    std::shared_ptr<pf::Button> cancelButton_, backButton_;
    std::shared_ptr<pf::TextField> progressTextField_, folderNameField_, folderPathField_, curFolderProgressField_;
};

// Joins the controller's page to the host and the operation queue. It must be held by a
// shared_ptr, since its timers and cancel handling take weak or shared pointers to it.
class TevBrowseExtensionImporting : public TevLibraryBrowseView, public TevBrowseExtensionImportingViewControllerDelegate {
public:
    // Has to match the name under which imports post their errors, character for character.
    static constexpr const char* kImportErrorOccurredNotification = "TevKV3ImportOperationErrorOccurred";

    explicit TevBrowseExtensionImporting(std::weak_ptr<TevBrowseViewHost> host);
    ~TevBrowseExtensionImporting() override;
    std::string className() const override { return "TevBrowseExtensionImporting"; }

    bool show() override;
    bool hide() override;
    std::optional<std::shared_ptr<pf::View>> browseExtensionToolbarView() override;
    std::optional<bool> browseExtensionSupportProperty() override { return false; }
    std::optional<bool> browseExtensionSelectionBox() override { return false; }

    // One tick of the progress timer.
    void progress(pf::Timer* timer);
    void viewControllerDidCanceled(TevBrowseExtensionImportingViewController& controller) override;
    void viewControllerGoBack(TevBrowseExtensionImportingViewController& controller) override;
    void importErrorOccurred(const pf::Notification& n);
    void showAsyncImportError();

    TevBrowseExtensionImportingViewController& viewController() { return *viewController_; }
    // True from the install until the timer is invalidated, which happens on hide, on cancel and
    // when the work is done.
    bool isProgressTimerRunning() const { return bool(progressTimer_); }

private:
    void installProgressTimer();
    void invalidateProgressTimer();
    void startSpinnerWhileImporting();

    // Made in the constructor and kept for life, so viewController() can dereference it without a
    // test.
    std::shared_ptr<TevBrowseExtensionImportingViewController> viewController_;
    // Null whenever no timer is installed.
    std::shared_ptr<pf::Timer> progressTimer_;
};
