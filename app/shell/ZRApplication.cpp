/*
 * Registers the owned delegate with the shared platform application when run() starts and
 * withdraws it in the destructor, because the platform is given a raw pointer that must not
 * outlast its owner.
 */
#include "app/shell/ZRApplication.h"

#include "app/shell/ZRAppController.h"
#include "platform/ui/Application.h"

ZRApplication::ZRApplication() : ZRApplication(std::make_shared<ZRAppController>()) {}

ZRApplication::ZRApplication(std::shared_ptr<ZRAppController> appController)
    : appController_(std::move(appController))
{
}

ZRApplication::~ZRApplication()
{
    auto& app = pf::Application::sharedApplication();
    // A delegate set by someone else in the meantime is left in place.
    if (app.applicationDelegate() == appController_.get())
        app.setApplicationDelegate(nullptr);
    if (app.delegate() == appController_.get())
        app.setDelegate(nullptr);
}

int ZRApplication::run()
{
    auto& app = pf::Application::sharedApplication();
    app.setApplicationDelegate(appController_.get());
    app.setDelegate(appController_.get());
    if (appController_)
        appController_->awakeFromNib();
    return app.run();
}
