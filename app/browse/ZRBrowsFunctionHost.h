// ZRBrowsFunctionHost: the function the browse window shows, and where it came from.
//
// It keeps the current function (its record, object and class, the view, tool view
// and menu it put into the window), the registry the window asks for a type's
// bundle, the class the browse function is made from, the history of functions left
// (what the back command returns to) and the separate editor window's function.
// The window does the switching; this part answers what is current and what came
// before.
#pragma once

#include "sdk/plugin/ZRPluginInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pf {
class Bundle;
class Menu;
class View;
} // namespace pf
class ZRPlugin;
class ZRPluginClass;

class ZRBrowsFunctionHost {
public:
    using ViewRef = std::shared_ptr<pf::View>;
    using MenuRef = std::shared_ptr<pf::Menu>;
    using BundleProvider = std::function<std::shared_ptr<pf::Bundle>(std::int32_t)>;

    // The current function: its record, its object (null for the window's own browsing) and class.
    const ZRPluginInfo& info() const { return info_; }
    const std::shared_ptr<ZRPlugin>& plugin() const { return plugin_; }
    ZRPluginClass* pluginClass() const { return class_; }
    void becomeCurrent(std::shared_ptr<ZRPlugin> plugin, const ZRPluginInfo& info, ZRPluginClass* cls);
    void setInfo(const ZRPluginInfo& info) { info_ = info; }
    // The object and its class go; the record stays until the next function.
    void releasePlugin();

    // What the current function put into the window.
    ViewRef& view() { return view_; }
    ViewRef& toolView() { return toolView_; }
    MenuRef& menu() { return menu_; }

    // The registry's bundle of a type (null: none installed, or no registry).
    void setBundleProvider(BundleProvider provider) { bundleProvider_ = std::move(provider); }
    std::shared_ptr<pf::Bundle> bundleOfType(std::int32_t type) const;
    ZRPluginClass* browseFunctionClass() const { return browseClass_; }
    void setBrowseFunctionClass(ZRPluginClass* cls) { browseClass_ = cls; }

    // The functions left, most recent last.
    const std::vector<std::int32_t>& history() const { return history_; }
    void pushHistory(std::int32_t type) { history_.push_back(type); }
    // The type the back command returns to (the browse function, 3, when none).
    std::int32_t lastHistoryItem() const { return history_.empty() ? 3 : history_.back(); }
    void removeLastHistory();
    void clearHistory() { history_.clear(); }
    bool isBackToBrows() const { return history_.empty() || history_.back() == 3; }
    bool isBackToEdit() const { return !history_.empty() && history_.back() == 50; }

    // The function of the separate editor window and the menu it replaced.
    std::shared_ptr<ZRPlugin>& editor() { return editor_; }
    MenuRef& editorSavedMenu() { return editorSavedMenu_; }

private:
    ZRPluginInfo info_;
    std::shared_ptr<ZRPlugin> plugin_;
    ZRPluginClass* class_ = nullptr;
    ViewRef view_, toolView_;
    MenuRef menu_;
    BundleProvider bundleProvider_;
    ZRPluginClass* browseClass_ = nullptr;
    std::vector<std::int32_t> history_;
    std::shared_ptr<ZRPlugin> editor_;
    MenuRef editorSavedMenu_;
};
