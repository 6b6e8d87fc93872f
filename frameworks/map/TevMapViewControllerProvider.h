// TevMapViewControllerProvider: what the application's delegate answers for the
// one map of the process (TevMapViewController::sharedController asks it).
#pragma once

#include <memory>

class TevMapViewController;

class TevMapViewControllerProvider {
public:
    virtual ~TevMapViewControllerProvider() = default;
    virtual std::shared_ptr<TevMapViewController> sharedMapViewController() = 0;
};
