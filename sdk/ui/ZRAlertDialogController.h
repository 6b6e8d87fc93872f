// ZRAlertDialogController: the message alerts of the application, each a modal
// run of a pf::Alert (so a test script answers it, naming it "alert:<message>").
//
// doAlert shows OK; doAlertWithYESorNO and doAlertWithCancel answer YES for the
// confirming button; the check variants report the check box through
// isCheckResult; doAlertThreeButton answers 1 for the right (default) button, 0
// for the centre one and 2 for the left one; doAlertWithInputText_defaultText answers
// the typed text, or nothing when cancelled; doAlert_isCancelHide shows OK alone
// (hidden cancel) or OK and Cancel and answers YES for OK. Button titles are
// localisation IDs or texts; IDs of the table are replaced by their texts. The
// window set with setFromWindow (not retained) is the one the alert is centred on;
// a link set with setLinkViewWithString_urlString is shown under the message.
#pragma once

#include "platform/ModalSession.h"
#include "platform/Object.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"

#include <optional>
#include <string>

class ZRAlertDialogController : public pf::Object {
public:
    std::string className() const override { return "ZRAlertDialogController"; }

    void setAlertStyle(pf::AlertStyle s) { style_ = s; }
    // The window's title (an ID of the table or a text); none gives the application's name.
    void setTitle(const std::string& s) { title_ = s; }
    void setInformativeText(const std::string& s) { informative_ = s; }
    void setOKButtonTitle(const std::string& s) { ok_ = s; }
    void setCancelButtonTitle(const std::string& s) { cancel_ = s; }
    void setRightButtonTitle(const std::string& s) { right_ = s; }
    void setCenterButtonTitle(const std::string& s) { center_ = s; }
    void setLeftButtonTitle(const std::string& s) { left_ = s; }
    void setCheckBoxTitle(const std::string& s) { check_ = s; }
    void setFromWindow(pf::Window* w) { from_ = w ? w->weak_from_this() : std::weak_ptr<pf::Object>(); }
    void setWindowWidth(double w) { minSize_.width = w; }
    void setWindowHeight(double h) { minSize_.height = h; }
    void setLinkViewWithString_urlString(const std::string& text, const std::string& url);
    // The privacy policy of the usage information, over a window.
    static void showPrivacyPolicy(pf::Window* from);

    void doAlert(const std::string& message);
    bool doAlert_isCancelHide(const std::string& message, bool hideCancel);
    bool doAlertWithYESorNO(const std::string& message);
    bool doAlertWithCancel(const std::string& message);
    void doAlertWithCheck_isCheckResult(const std::string& message, bool* checked);
    bool doAlertWithCancelAndCheck_isCheckResult(const std::string& message, bool* checked);
    int doAlertThreeButton(const std::string& message);
    std::optional<std::string> doAlertWithInputText_defaultText(const std::string& message, const std::string& defaultText = {});

    // The text of a title: its localisation when it is an ID of the table, else itself.
    static std::string localized(const std::string& idOrText);

private:
    pf::ModalResponse run(const std::string& message, const std::vector<std::string>& buttons, bool check, bool* checked,
                          std::shared_ptr<pf::View> accessory = nullptr);
    pf::AlertStyle style_ = pf::AlertStyle::Warning;
    std::string title_, informative_, ok_, cancel_, right_, center_, left_, check_;
    std::string linkText_, linkURL_;
    std::weak_ptr<pf::Object> from_;
    pf::Size minSize_;
};
