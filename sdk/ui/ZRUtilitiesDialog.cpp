/*
 * Shows either the built-in message alert or content made by a factory registered for a type
 * number. The registry is shared by all dialogs and guarded by one mutex. A dialog first loads its
 * type; the alert methods then pass on to the alert, or give a fixed answer when the dialog isn't
 * one.
 */
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <map>
#include <mutex>

namespace {
// A static inside a function is built on first use, so types can be registered during static
// initialization, whatever the order.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<int, ZRUtilitiesDialog::ContentFactory>& registry() {
    static std::map<int, ZRUtilitiesDialog::ContentFactory> r;
    return r;
}
} // namespace

void ZRUtilitiesDialog::registerDialogType(int type, ContentFactory factory) {
    std::lock_guard<std::mutex> g(registryMutex());
    // Registering a type again replaces its factory; dialogs already loaded keep their content.
    registry()[type] = std::move(factory);
}

bool ZRUtilitiesDialog::isDialogTypeRegistered(int type) {
    std::lock_guard<std::mutex> g(registryMutex());
    return registry().count(type) != 0;
}

bool ZRUtilitiesDialog::loadDialogType(int type) {
    // The message alert needs no factory, so this branch can't fail, and it drops content loaded
    // earlier.
    if (type == kMessageAlertType) {
        content_.reset();
        type_ = type;
        return true;
    }
    ContentFactory factory;
    {
        std::lock_guard<std::mutex> g(registryMutex());
        auto it = registry().find(type);
        if (it == registry().end()) return false;
        // Copied under the lock and called after it is released, so a factory may use the registry
        // itself without a deadlock.
        factory = it->second;
    }
    auto made = factory ? factory() : nullptr;
    // An empty factory or one that makes nothing counts as a failure and leaves the earlier
    // content and type in place.
    if (!made) return false;
    content_ = std::move(made);
    type_ = type;
    return true;
}

void ZRUtilitiesDialog::showMessage(const std::string& message, pf::Window* from) {
    ZRUtilitiesDialog dialog;
    // Must come before the alert call, which does nothing in a dialog that isn't an alert.
    dialog.loadDialogType(kMessageAlertType);
    dialog.setFromWindow(from);
    dialog.doAlert(message);
}

bool ZRUtilitiesDialog::askOKOrCancel(const std::string& message, pf::Window* from) {
    ZRUtilitiesDialog dialog;
    dialog.loadDialogType(kMessageAlertType);
    dialog.setFromWindow(from);
    return dialog.doAlertWithCancel(message);
}

void ZRUtilitiesDialog::doAlert(const std::string& m) {
    if (isAlert()) alert_.doAlert(m);
}
// A dialog that isn't an alert answers false, the same as a refusal, without showing anything.
bool ZRUtilitiesDialog::doAlertWithCancel(const std::string& m) { return isAlert() && alert_.doAlertWithCancel(m); }
bool ZRUtilitiesDialog::doAlertWithYESorNO(const std::string& m) { return isAlert() && alert_.doAlertWithYESorNO(m); }
void ZRUtilitiesDialog::doAlertWithCheck_isCheckResult(const std::string& m, bool* checked) {
    // When the dialog isn't an alert, the caller's checked value is left as it was.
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
