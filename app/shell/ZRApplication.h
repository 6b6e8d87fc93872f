// ZRApplication: the program's application object.
//
// It owns the application delegate (the outlet appController), makes it the
// platform application's delegate, loads it (awakeFromNib) and runs the
// application until it ends. The delegate is released with this object.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <string>

class ZRAppController;

class ZRApplication : public pf::Object {
public:
    ZRApplication();
    explicit ZRApplication(std::shared_ptr<ZRAppController> appController);
    ~ZRApplication() override;
    std::string className() const override { return "ZRApplication"; }

    const std::shared_ptr<ZRAppController>& appController() const { return appController_; }

    // Runs the application; answers its exit code.
    int run();

private:
    std::shared_ptr<ZRAppController> appController_;
};
