#include "sdk/ui/ZRUtilitiesDialog.h"

bool ZRUtilitiesDialog::loadDialogType(int type) {
    if (type != kMessageAlertType) return false;
    type_ = type;
    return true;
}

void ZRUtilitiesDialog::doAlert(const std::string& m) {
    if (isAlert()) alert_.doAlert(m);
}
bool ZRUtilitiesDialog::doAlertWithCancel(const std::string& m) { return isAlert() && alert_.doAlertWithCancel(m); }
bool ZRUtilitiesDialog::doAlertWithYESorNO(const std::string& m) { return isAlert() && alert_.doAlertWithYESorNO(m); }
void ZRUtilitiesDialog::doAlertWithCheck_isCheckResult(const std::string& m, bool* checked) {
    if (isAlert()) alert_.doAlertWithCheck_isCheckResult(m, checked);
}
bool ZRUtilitiesDialog::doAlertWithCancelAndCheck_isCheckResult(const std::string& m, bool* checked) {
    return isAlert() && alert_.doAlertWithCancelAndCheck_isCheckResult(m, checked);
}
int ZRUtilitiesDialog::doAlertThreeButton(const std::string& m) { return isAlert() ? alert_.doAlertThreeButton(m) : 2; }
std::optional<std::string> ZRUtilitiesDialog::doAlertWithInputText_defaultText(const std::string& m, const std::string& d) {
    if (!isAlert()) return std::nullopt;
    return alert_.doAlertWithInputText_defaultText(m, d);
}
