// The one map view controller of the process, made on first request.
#include "app/shell/ZRAppController.h"

#include "frameworks/map/TevMapViewController.h"

std::shared_ptr<TevMapViewController> ZRAppController::sharedMapViewController()
{
    if (!mapViewController_)
        mapViewController_ = std::make_shared<TevMapViewController>();
    return mapViewController_;
}
