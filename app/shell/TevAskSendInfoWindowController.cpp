/*
 * Builds and runs the window that asks the user to agree to sending usage information. loadWindow
 * lays out the views and gives the titled ones their text keys; windowDidLoad then turns the keys
 * into text and fills in the messages, link, picture and check box. After that, control comes back
 * through two handlers: the OK button ends the modal run, and the link opens the privacy policy.
 */
#include "app/shell/TevAskSendInfoWindowController.h"

#include "platform/ui/Application.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"

namespace {

std::string localized(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// The policy link: a click shows the privacy policy over the window.
class PolicyLinkView : public ZRLinkView {
public:
    using ZRLinkView::ZRLinkView;
    std::function<void()> action;
    void mouseUp(pf::Event&) override
    {
        if (action)
            action();
    }
};

constexpr double kWidth = 580, kHeight = 470;

} // namespace

TevAskSendInfoWindowController::TevAskSendInfoWindowController() : WindowController(std::string("AskSendInfoWindow")) {}

pf::WindowRef TevAskSendInfoWindowController::loadWindow()
{
    // The views keep a margin of 20: the picture and the headline both end at 450 of 470 in
    // height, and the text column ends at 156 + 404 = 560 of 580 in width, as does the OK button.
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, kWidth, kHeight), pf::TitledWindowMask | pf::ClosableWindowMask);
    w->setIdentifier("AskSendInfoWindow");
    w->setTitle("IDGZ_KL3_SEND_USAGE_TITLE");
    illustView_ = std::make_shared<TevKV3View>(pf::Rect(20, 320, 120, 130));
    w->contentView()->addSubview(illustView_);
    messageField1_ = std::make_shared<ZRShellTextView>(pf::Rect(156, 400, 404, 50));
    messageField1_->setFont(pf::Font::boldSystemFontOfSize(15));
    w->contentView()->addSubview(messageField1_);
    messageField2_ = std::make_shared<ZRShellTextView>(pf::Rect(156, 116, 404, 276));
    w->contentView()->addSubview(messageField2_);
    auto link = std::make_shared<PolicyLinkView>(pf::Rect(156, 86, 404, 20));
    // The action is set through the local pointer because PolicyLinkView is known only in this
    // source file. It holds a bare this, so the controller must outlive the view.
    link->action = [this] { doPrivacyPolicy(nullptr); };
    linkToPolicyView_ = link;
    w->contentView()->addSubview(linkToPolicyView_);
    agreeCheck_ = std::make_shared<pf::Button>(pf::Rect(156, 54, 404, 24), pf::ButtonType::Switch);
    agreeCheck_->setTitle("IDGZ_KL3_SEND_USAGE_AGREE");
    w->contentView()->addSubview(agreeCheck_);
    okButton_ = std::make_shared<pf::Button>(pf::Rect(kWidth - 120, 14, 100, 28));
    okButton_->setTitle("IDGZ_OK");
    okButton_->setHandler([this](pf::Control&) { ok(okButton_.get()); });
    w->contentView()->addSubview(okButton_);
    w->setDefaultButtonCell(okButton_.get());
    return w;
}

void TevAskSendInfoWindowController::windowDidLoad()
{
    pf::Window* w = window();
    w->center();
    // Runs after loadWindow has set keys as titles; the texts below are already localised when
    // they are set.
    ZRLocalize::getLocalizeObject()->localizeObjectsRelativeTo(w);
    messageField1_->setStringValue(localized("IDGZ_KL3_SEND_USAGE_HEADLINE"));
    messageField2_->setStringValue(ZRFormatString("%s\n\n%s\n%s\n\n%s",
                                                  {localized("IDGZ_KL3_SEND_USAGE_1"), localized("IDGZ_KL3_SEND_USAGE_2"),
                                                   localized("IDGZ_KL3_SEND_USAGE_3"), localized("IDGZ_KL3_SEND_USAGE_4")}));
    linkToPolicyView_->setLinkString_urlString(localized("IDGZ_KV2_TEVARNE_ATREL_PRIVACY_POLICY"), "");
    agreeCheck_->setState(1);
    illustView_->setImageComposer(TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDC_MARKETING_AGREEMENT_ILLUST"));
    illustView_->setNeedsDisplay();
}

// The code is 1 whatever the check box says; the user's choice stays in agreeCheck_.
void TevAskSendInfoWindowController::ok(pf::Object*) { pf::Application::sharedApplication().stopModalWithCode(1); }

void TevAskSendInfoWindowController::doPrivacyPolicy(pf::Object*)
{
    // Counts each request for the policy, before the alert is shown.
    ++privacyShown_;
    ZRAlertDialogController::showPrivacyPolicy(window());
}
