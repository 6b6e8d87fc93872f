// ZRAppController: the application delegate, hub of the process-wide services.
//
// So far it owns the application's settings: the factory values registered in
// two steps at start-up and the per-run states reset at every launch. The first
// step runs before any window exists, the second after the catalogue is open;
// registration never overwrites a value the user stored, the resets do. The
// registration domain lives in memory only and is rebuilt at every launch.
#pragma once

#include "platform/Object.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <string>

class ZRPluginModel;

class ZRAppController : public pf::Responder, public pf::ApplicationDelegate {
public:
    // Works on the application's standard defaults.
    ZRAppController();
    // Works on the given defaults (kept by reference; they must outlive this object).
    explicit ZRAppController(pf::UserDefaults& defaults);

    std::string className() const override { return "ZRAppController"; }

    // The factory catalogue folder, with its leading tilde kept: the application
    // support folder, "TEVARNE", the application name.
    static std::string defaultDBDirectory();

    // Stage 1: the first registration and the first per-run writes; no synchronise.
    void registerUserDefaultsFirst();
    // Stage 2: the second registration, the one-time switch-on of automatic
    // updates and the second per-run writes; ends with a synchronise.
    void registerUserDefaults();

    pf::UserDefaults& userDefaults() const { return defaults_; }

    // ---- Launch (ZRAppControllerLaunch.cpp)
    // The main interface file is loaded: localisation table and the delegate's first state.
    void awakeFromNib();
    // Stage 1.
    void applicationDidFinishLaunching(const pf::Notification& n) override;

    // ---- Quit (ZRAppControllerQuit.cpp)
    pf::TerminateReply applicationShouldTerminate(pf::Application& app) override;
    std::optional<bool> applicationShouldTerminateAfterLastWindowClosed(pf::Application& app) override;

    // The registry of function plug-ins; nil until start-up's second stage made it.
    std::shared_ptr<ZRPluginModel> getZRPluginModel() const { return pluginModel_; }
    void setZRPluginModel(std::shared_ptr<ZRPluginModel> model) { pluginModel_ = std::move(model); }

private:
    pf::UserDefaults& defaults_;
    std::shared_ptr<ZRPluginModel> pluginModel_;
};
