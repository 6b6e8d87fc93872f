// TevAskSendInfoWindowController: asks whether anonymous usage information may
// be sent ("AskSendInfoWindow"). The agreement box is on when the window opens;
// OK ends the modal run with 1. The window stores nothing itself: its caller
// reads isAgreed() afterwards.
#pragma once

#include "platform/ui/Button.h"
#include "app/shell/ZRShellTextView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowController.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRLinkView.h"

#include <memory>
#include <string>

class TevAskSendInfoWindowController : public pf::WindowController {
public:
    TevAskSendInfoWindowController();
    std::string className() const override { return "TevAskSendInfoWindowController"; }
    void windowDidLoad() override;
    void ok(pf::Object* sender);
    void doPrivacyPolicy(pf::Object* sender);
    bool isAgreed() const { return agreeCheck_ && agreeCheck_->state() == 1; }
    // The number of times the privacy policy was shown (the link works).
    int privacyPolicyShownCount() const { return privacyShown_; }

    const std::shared_ptr<ZRShellTextView>& messageField1() const { return messageField1_; }
    const std::shared_ptr<ZRShellTextView>& messageField2() const { return messageField2_; }
    const std::shared_ptr<pf::Button>& agreeCheck() const { return agreeCheck_; }
    const std::shared_ptr<ZRLinkView>& linkToPolicyView() const { return linkToPolicyView_; }
    const std::shared_ptr<TevKV3View>& illustView() const { return illustView_; }
    const std::shared_ptr<pf::Button>& okButton() const { return okButton_; }

protected:
    pf::WindowRef loadWindow() override;

private:
    std::shared_ptr<ZRShellTextView> messageField1_, messageField2_;
    std::shared_ptr<pf::Button> agreeCheck_, okButton_;
    std::shared_ptr<ZRLinkView> linkToPolicyView_;
    std::shared_ptr<TevKV3View> illustView_;
    int privacyShown_ = 0;
};
