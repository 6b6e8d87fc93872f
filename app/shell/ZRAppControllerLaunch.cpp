// Start-up of the application delegate.
#include "app/shell/ZRAppController.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/ui/Application.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"

#include <cstdio>
#include <cstdlib>

void ZRAppController::awakeFromNib()
{
    auto bundle = pf::Bundle::mainBundle();
    const std::string table = bundle ? bundle->pathForResource_ofType("localizeStrings", "tlc") : std::string();
    if (table.empty())
        std::fprintf(stderr, "%s: the localisation table localizeStrings.tlc is missing\n", TevApplicationName);
    else if (auto st = ZRLocalize::localizeObject(table); !st)
        std::fprintf(stderr, "%s: %s\n", TevApplicationName, st.errorMessage().c_str());
}

void ZRAppController::applicationDidFinishLaunching(const pf::Notification&)
{
    registerUserDefaultsFirst();
    (void)userDefaults().synchronize();
    ZRInformation::createInformationObject();
    pf::mainQueue().async([this] {
        registerUserDefaults();
        // Test hook: quit as soon as the launch has run.
        if (std::getenv("LUMIO_QUIT_AFTER_LAUNCH"))
            pf::Application::sharedApplication().terminate(nullptr);
    });
}
