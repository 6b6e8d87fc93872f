// Alert: a modal message with up to three buttons, an optional suppression check
// box and an optional accessory view (a text input, say).
//
// runModal shows the alert as a modal window through the run loop's modal
// machinery and answers the button pressed: the first added button answers
// AlertFirstButtonReturn (1000), the second 1001, the third 1002. The first button
// is the default (Return); a button titled with the Escape key equivalent, or the
// second one of a two-button alert, answers Escape. A test script names the alert
// "alert:<message text>" and may press buttons or set the check box through
// Alert::forWindow.
#pragma once

#include "platform/ModalSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {

class Window;

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

inline constexpr ModalResponse AlertFirstButtonReturn = 1000;
inline constexpr ModalResponse AlertSecondButtonReturn = 1001;
inline constexpr ModalResponse AlertThirdButtonReturn = 1002;

class Alert : public Object {
public:
    Alert();
    ~Alert() override;
    std::string className() const override { return "Alert"; }

    // The window's title; empty gives the application's name. The message and the
    // informative text wrap inside the window.
    const std::string& title() const { return title_; }
    void setTitle(const std::string& s) { title_ = s; }
    const std::string& messageText() const { return message_; }
    void setMessageText(const std::string& s) { message_ = s; }
    const std::string& informativeText() const { return informative_; }
    void setInformativeText(const std::string& s) { informative_ = s; }
    AlertStyle alertStyle() const { return style_; }
    void setAlertStyle(AlertStyle s) { style_ = s; }
    void setIcon(ImageRef icon) { icon_ = std::move(icon); }

    // Buttons, in the order added (shown from the right).
    std::shared_ptr<Button> addButtonWithTitle(const std::string& title);
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    bool showsSuppressionButton() const { return showsSuppression_; }
    void setShowsSuppressionButton(bool on) { showsSuppression_ = on; }
    // The check box; its state after the run tells whether to suppress.
    const std::shared_ptr<Button>& suppressionButton();
    const ViewRef& accessoryView() const { return accessory_; }
    void setAccessoryView(ViewRef v) { accessory_ = std::move(v); }

    // The window the alert is about: the alert is centred on it rather than on the
    // main screen. Not retained.
    void setParentWindow(Window* w);
    // The alert's window is made at least this large (each side that is not 0).
    void setMinimumSize(const Size& s) { minimumSize_ = s; }

    ModalResponse runModal();
    // The alert's window while it runs (null otherwise).
    Window* window() const;
    // The alert whose window a modal script is answering, or null.
    static Alert* forWindow(ModalWindow& w);
    // Presses button n (0-based) as a click does: stops the modal run with its code.
    void pressButtonAtIndex(size_t index);

private:
    void build();
    std::string title_, message_, informative_;
    AlertStyle style_ = AlertStyle::Warning;
    ImageRef icon_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Button> suppression_;
    ViewRef accessory_;
    bool showsSuppression_ = false;
    std::weak_ptr<Object> parent_;
    Size minimumSize_;
    std::shared_ptr<Window> window_;
};

} // namespace pf
