// TevMapViewController: the one map view of the process. The application delegate
// makes it on the first request (ZRAppController::sharedMapViewController) and keeps
// it for its own life; the property panel's map pane and the map function take turns
// showing its view. The map page inside the view comes with the map's own work; until
// then the view is an empty pane that fills whatever holds it.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <string>

namespace pf {
class View;
}

class TevMapViewController : public pf::Object {
public:
    TevMapViewController();
    ~TevMapViewController() override;
    std::string className() const override { return "TevMapViewController"; }

    // The controller's view; never null.
    const std::shared_ptr<pf::View>& view() const { return view_; }

private:
    std::shared_ptr<pf::View> view_;
};
