// ZRCommentDialogController: the modal dialog that edits a picture's comment: a
// text area (several lines), OK, Cancel and, when shown, a help button whose
// action the caller gives. showDialog answers YES for OK; comment() is then the
// text typed. The window's identifier is "ZRCommentDialog" (for test scripts).
#pragma once

#include "platform/Object.h"

#include <functional>
#include <memory>
#include <string>

namespace pf {
class Window;
class TextView;
} // namespace pf

class ZRCommentDialogController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "ZRCommentDialog";
    ZRCommentDialogController();
    ~ZRCommentDialogController() override;
    std::string className() const override { return "ZRCommentDialogController"; }

    void setComment(const std::string& c);
    std::string comment() const;
    void setShowHelpButton(bool on) { showHelp_ = on; }
    bool showHelpButton() const { return showHelp_; }
    void setHelpHandler(std::function<void()> h) { help_ = std::move(h); }
    // Runs the dialog modally; YES for OK.
    bool showDialog();
    pf::Window* window() const { return window_.get(); }
    pf::TextView* textView() const { return text_.get(); }

private:
    void build();
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextView> text_;
    std::function<void()> help_;
    bool showHelp_ = false;
};
