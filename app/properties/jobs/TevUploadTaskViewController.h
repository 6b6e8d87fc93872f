// TevUploadTaskViewController: one row of the upload task list: the service's
// image and name, a bar and a count text of its upload operation, and one button
// that cancels the upload while it waits or sends, and opens the finished upload's
// page in the web browser afterwards. A 0.01 s timer in the common modes follows
// the operation until it reaches a final state.
#pragma once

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
class TevKV3View;
class TevSkinProgressIndicator;
class TevUploadOperation;
class ZRBrowsWindowController;

class TevUploadTaskViewController : public pf::Object, public pf::MenuDelegate {
public:
    static constexpr double kRowHeight = 56;
    TevUploadTaskViewController();
    ~TevUploadTaskViewController() override;
    std::string className() const override { return "TevUploadTaskViewController"; }

    // Set before the view is loaded.
    void setUploadOperation(std::shared_ptr<TevUploadOperation> operation) { operation_ = std::move(operation); }
    const std::shared_ptr<TevUploadOperation>& uploadOperation() const { return operation_; }
    // Not retained: the window whose current browse view cancelAllTasks asks.
    void setBrowse(ZRBrowsWindowController* browse) { browse_ = browse; }

    // The "UploadTaskView" interface; the row starts here.
    void UploadTaskView();
    std::shared_ptr<pf::View> view();

    void updateProgress(pf::Timer* timer);
    void cancel(pf::Object* sender);
    void openWithBrowser(pf::Object* sender);
    void cancelAllTasks(pf::Object* sender);
    bool validateMenuItem(pf::MenuItem& item);
    void menuNeedsUpdate(pf::Menu& menu) override;

    // c * 100 / t + p / t on integers; 0 without a total.
    static std::int64_t percentage(std::int64_t current, std::int64_t total, std::int64_t progress);

    const std::shared_ptr<pf::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<pf::TextField>& serviceNameField() const { return serviceNameField_; }
    const std::shared_ptr<pf::TextField>& progressValueField() const { return progressValueField_; }
    const std::shared_ptr<TevSkinProgressIndicator>& progressIndicator() const { return progressIndicator_; }
    const std::shared_ptr<pf::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<pf::Menu>& contextMenu() const { return contextMenu_; }
    const std::shared_ptr<pf::Timer>& progressTimer() const { return progressTimer_; }
    // "cancel:" or "openWithBrowser:".
    const std::string& cancelButtonAction() const { return action_; }

private:
    void forgetTimer(pf::Timer* fired);
    std::shared_ptr<TevUploadOperation> operation_;
    ZRBrowsWindowController* browse_ = nullptr;
    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<pf::ImageView> imageView_;
    std::shared_ptr<pf::TextField> serviceNameField_, progressValueField_;
    std::shared_ptr<TevSkinProgressIndicator> progressIndicator_;
    std::shared_ptr<pf::Button> cancelButton_;
    std::shared_ptr<pf::Menu> contextMenu_;
    std::shared_ptr<pf::Timer> progressTimer_;
    std::string action_ = "cancel:";
};
