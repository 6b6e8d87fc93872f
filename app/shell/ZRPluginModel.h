// ZRPluginModel: the function plug-ins the application can switch to.
//
// Made once at start-up; it lists the application's built-in plug-ins folder
// (never again afterwards), opens every "<Name>.plugin" bundle there, loads it,
// asks its principal class for its ZRPluginInfo and keeps bundle and the 16 bytes
// of that record side by side, in the folder's listing order. A bundle whose code
// cannot be loaded (or has no principal class) stays with a record of zeroes, so
// no look-up of a real type finds it. No bundle declares the host's own types
// (1 import, 3 browse): their look-ups answer nil.
#pragma once

#include "platform/Bundle.h"
#include "platform/Object.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRPluginInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZRPluginModel : public pf::Object {
public:
    struct Entry {
        std::shared_ptr<pf::Bundle> bundle;
        ZRPluginInfoBytes info{}; // the record exactly as the class answered it
    };

    // Scans the main bundle's built-in plug-ins folder.
    ZRPluginModel();
    // Scans the given folder (a second installation, tests).
    explicit ZRPluginModel(std::string pluginsFolder);
    std::string className() const override { return "ZRPluginModel"; }

    // The bundle of the first entry whose stored type is `type`; nil when none.
    std::shared_ptr<pf::Bundle> getPluginBundleByType(std::int32_t type) const;
    // The principal classes of all entries in list order, without bundles that have none.
    std::vector<ZRPluginClass*> principalClassArray() const;
    const std::vector<Entry>& pluginArray() const { return pluginArray_; }
    const std::string& pluginsFolder() const { return folder_; }

    // The principal class of a bundle as a plug-in class (nil when it is none).
    static ZRPluginClass* pluginClassOfBundle(pf::Bundle& bundle);

private:
    void searchPlugins();
    std::string folder_;
    std::vector<Entry> pluginArray_;
};
