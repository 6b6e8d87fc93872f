// A function that answers no optional operation: only the base's required ones.
#include "sdk/plugin/ZRPlugin.h"

class ZRTestSilentPlugin : public ZRPlugin {
public:
    static ZRPluginInfo getPluginInfo() { return {10, 3, 0, 0}; }
    std::string className() const override { return "ZRTestSilentPlugin"; }
};

ZR_PLUGIN_PRINCIPAL_CLASS(ZRTestSilentPlugin)
