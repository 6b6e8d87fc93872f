/*
 * Swaps the current function in and out, and copes with a missing bundle provider or an empty
 * history.
 */
#include "app/browse/ZRBrowsFunctionHost.h"

#include "platform/Bundle.h"
#include "sdk/plugin/ZRPlugin.h"

void ZRBrowsFunctionHost::becomeCurrent(std::shared_ptr<ZRPlugin> plugin, const ZRPluginInfo& info, ZRPluginClass* cls) {
    plugin_ = std::move(plugin);
    info_ = info;
    class_ = cls;
}

void ZRBrowsFunctionHost::releasePlugin() {
    plugin_.reset();
    class_ = nullptr;
}

std::shared_ptr<pf::Bundle> ZRBrowsFunctionHost::bundleOfType(std::int32_t type) const {
    return bundleProvider_ ? bundleProvider_(type) : nullptr;
}

// pop_back on an empty vector is undefined, so an empty history stays as it is.
void ZRBrowsFunctionHost::removeLastHistory() {
    if (!history_.empty()) history_.pop_back();
}
