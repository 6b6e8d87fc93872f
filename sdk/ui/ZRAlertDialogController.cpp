/*
 * Turns each kind of alert into one call of run, which builds a pf::Alert from the stored
 * settings, shows it modally and returns the response. The public methods differ in the button
 * titles, check box and accessory they pass, and in how they map the response. Settings stay in
 * the object between alerts, so they are set before the call that shows the alert and hold for
 * later ones too.
 */
#include "sdk/ui/ZRAlertDialogController.h"

#include "platform/ui/TextField.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRLinkView.h"

std::string ZRAlertDialogController::localized(const std::string& s) {
    // An ID the table lacks comes back unchanged, as does everything when there is no table, which
    // is what lets callers pass plain text.
    if (auto* l = ZRLocalize::getLocalizeObject(); l && l->hasLocalizedString(s)) return l->getLocalizedStringWithReplaceEscape(s);
    return s;
}

namespace {
std::string messageText(const std::string& s) {
    // "\r\n" of the tables are line breaks.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            // A pair counts as one break: "a\r\nb" becomes "a\nb", and a lone \r also becomes \n.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}
// An unset title falls back to the default ID, and either one goes through localized.
std::string orDefault(const std::string& given, const char* id) { return ZRAlertDialogController::localized(given.empty() ? id : given); }
} // namespace

pf::ModalResponse ZRAlertDialogController::run(const std::string& message, const std::vector<std::string>& buttons, bool check,
                                               bool* checked, std::shared_ptr<pf::View> accessory) {
    auto alert = std::make_shared<pf::Alert>();
    if (!title_.empty()) alert->setTitle(localized(title_));
    alert->setMessageText(messageText(localized(message)));
    if (!informative_.empty()) alert->setInformativeText(messageText(localized(informative_)));
    alert->setAlertStyle(style_);
    for (auto& b : buttons) alert->addButtonWithTitle(b);
    // Escape goes to the last button added, so callers with several buttons must pass the
    // cancelling one last.
    if (buttons.size() > 1) alert->buttons().back()->setKeyEquivalent("\x1b");
    if (check) {
        alert->setShowsSuppressionButton(true);
        alert->suppressionButton()->setTitle(orDefault(check_, "IDGZ_DO_NOT_SHOW_AGAIN"));
        // The caller's value presets the box. With a null pointer the box is still shown, but its
        // state is neither preset nor reported.
        if (checked) alert->suppressionButton()->setState(*checked ? pf::OnState : pf::OffState);
    }
    if (!linkText_.empty()) {
        auto link = std::make_shared<ZRLinkView>(pf::Rect(0, 0, 0, 20));
        link->setLinkString_urlString(localized(linkText_), linkURL_);
        if (accessory) {
            // The link above the other accessory, in one view.
            double w = std::max(link->frame().width(), accessory->frame().width()), h = accessory->frame().height();
            // With the 300 by 22 input field and a link 20 high, the link sits at y 28 in a view
            // 48 high.
            auto both = std::make_shared<pf::View>(pf::Rect(0, 0, w, h + 6 + link->frame().height()));
            accessory->setFrameOrigin(pf::Point{0, 0});
            link->setFrameOrigin(pf::Point{0, h + 6});
            both->addSubview(link);
            both->addSubview(accessory);
            accessory = both;
        } else {
            accessory = link;
        }
    }
    if (accessory) alert->setAccessoryView(accessory);
    // The window is held weakly: once it is gone lock gives null, and so does the cast.
    alert->setParentWindow(dynamic_cast<pf::Window*>(from_.lock().get()));
    alert->setMinimumSize(minSize_);
    pf::ModalResponse r = alert->runModal();
    // Written back whichever button ended the alert, so a cancelled one can change the caller's
    // value too.
    if (check && checked) *checked = alert->suppressionButton()->state() == pf::OnState;
    return r;
}

void ZRAlertDialogController::setLinkViewWithString_urlString(const std::string& text, const std::string& url) {
    linkText_ = text;
    linkURL_ = url;
}

void ZRAlertDialogController::showPrivacyPolicy(pf::Window* from) {
    ZRAlertDialogController policy;
    policy.setFromWindow(from);
    policy.setTitle("IDGZ_KV2_TEVARNE_ATREL_PRIVACY_POLICY");
    policy.setAlertStyle(pf::AlertStyle::Informational);
    policy.doAlert("IDGM_KL3_PRIVACY_POLICY");
}

void ZRAlertDialogController::doAlert(const std::string& m) { run(m, {orDefault(ok_, "IDGZ_OK")}, false, nullptr); }

bool ZRAlertDialogController::doAlert_isCancelHide(const std::string& m, bool hideCancel) {
    if (hideCancel) return run(m, {orDefault(ok_, "IDGZ_OK")}, false, nullptr) == pf::AlertFirstButtonReturn;
    return doAlertWithCancel(m);
}

bool ZRAlertDialogController::doAlertWithYESorNO(const std::string& m) {
    return run(m, {orDefault(ok_, "IDGZ_YES"), orDefault(cancel_, "IDGZ_NO")}, false, nullptr) == pf::AlertFirstButtonReturn;
}

bool ZRAlertDialogController::doAlertWithCancel(const std::string& m) {
    return run(m, {orDefault(ok_, "IDGZ_OK"), orDefault(cancel_, "IDGZ_CANCEL")}, false, nullptr) == pf::AlertFirstButtonReturn;
}

void ZRAlertDialogController::doAlertWithCheck_isCheckResult(const std::string& m, bool* checked) {
    run(m, {orDefault(ok_, "IDGZ_OK")}, true, checked);
}

bool ZRAlertDialogController::doAlertWithCancelAndCheck_isCheckResult(const std::string& m, bool* checked) {
    return run(m, {orDefault(ok_, "IDGZ_OK"), orDefault(cancel_, "IDGZ_CANCEL")}, true, checked) == pf::AlertFirstButtonReturn;
}

int ZRAlertDialogController::doAlertThreeButton(const std::string& m) {
    // Buttons are added from the right: right (default), centre, left.
    auto r = run(m, {orDefault(right_, "IDGZ_OK"), orDefault(center_, "IDGZ_NO"), orDefault(left_, "IDGZ_CANCEL")}, false, nullptr);
    if (r == pf::AlertFirstButtonReturn) return 1;
    if (r == pf::AlertSecondButtonReturn) return 0;
    // Covers the left button and any other response. Escape ends here as well, since the left
    // title is passed last.
    return 2;
}

std::optional<std::string> ZRAlertDialogController::doAlertWithInputText_defaultText(const std::string& m, const std::string& defaultText) {
    auto field = std::make_shared<pf::TextField>(pf::Rect(0, 0, 300, 22));
    field->setStringValue(defaultText);
    auto r = run(m, {orDefault(ok_, "IDGZ_OK"), orDefault(cancel_, "IDGZ_CANCEL")}, false, nullptr, field);
    // Cancelling is told apart from an empty text, which is returned as an empty string.
    if (r != pf::AlertFirstButtonReturn) return std::nullopt;
    return field->stringValue();
}
