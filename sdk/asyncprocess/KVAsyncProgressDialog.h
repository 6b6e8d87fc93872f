// KVAsyncProgressDialog: the shared progress dialog shown over a view while work
// for it runs in the background: a small floating panel centred on the view, with
// a spinning indicator and a message. closeWindow may be called from any thread.
#pragma once

#include <memory>
#include <string>

namespace pf {
class View;
class Window;
class ProgressIndicator;
class TextField;
} // namespace pf

class KVAsyncProgressDialog {
public:
    static KVAsyncProgressDialog* sharedDialog();

    void showWindowForView(pf::View* view);
    void closeWindow();
    const std::shared_ptr<pf::Window>& window() const { return window_; }

    // Test accessors: called only by tests.
    bool isVisible() const;
    std::string message() const;

private:
    KVAsyncProgressDialog();
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::ProgressIndicator> spinner_;
    std::shared_ptr<pf::TextField> text_;
};
