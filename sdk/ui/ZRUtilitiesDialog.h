// ZRUtilitiesDialog: the utility dialogs by type. Type 11 is the message alert
// and its variants (the same alerts as ZRAlertDialogController). loadDialogType
// answers false for a type this build has no dialog for; the alert calls then
// show nothing and answer NO.
#pragma once

#include "sdk/ui/ZRAlertDialogController.h"

class ZRUtilitiesDialog : public pf::Object {
public:
    static constexpr int kMessageAlertType = 11;
    std::string className() const override { return "ZRUtilitiesDialog"; }

    bool loadDialogType(int type);
    int dialogType() const { return type_; }

    void setAlertStyle(pf::AlertStyle s) { alert_.setAlertStyle(s); }
    void setOKButtonTitle(const std::string& s) { alert_.setOKButtonTitle(s); }
    void setCancelButtonTitle(const std::string& s) { alert_.setCancelButtonTitle(s); }
    void setRightButtonTitle(const std::string& s) { alert_.setRightButtonTitle(s); }
    void setCenterButtonTitle(const std::string& s) { alert_.setCenterButtonTitle(s); }
    void setLeftButtonTitle(const std::string& s) { alert_.setLeftButtonTitle(s); }
    void setCheckBoxTitle(const std::string& s) { alert_.setCheckBoxTitle(s); }
    void setFromWindow(pf::Window* w) { alert_.setFromWindow(w); }
    void setWindowWidth(double w) { alert_.setWindowWidth(w); }
    void setWindowHeight(double h) { alert_.setWindowHeight(h); }
    void setLinkViewWithString_urlString(const std::string& text, const std::string& url) {
        alert_.setLinkViewWithString_urlString(text, url);
    }

    void doAlert(const std::string& message);
    bool doAlertWithCancel(const std::string& message);
    bool doAlertWithYESorNO(const std::string& message);
    void doAlertWithCheck_isCheckResult(const std::string& message, bool* checked);
    bool doAlertWithCancelAndCheck_isCheckResult(const std::string& message, bool* checked);
    int doAlertThreeButton(const std::string& message);
    std::optional<std::string> doAlertWithInputText_defaultText(const std::string& message, const std::string& defaultText = {});

private:
    bool isAlert() const { return type_ == kMessageAlertType; }
    int type_ = 0;
    ZRAlertDialogController alert_;
};
