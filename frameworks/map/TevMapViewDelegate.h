// TevMapViewDelegate: what the map's web view asks its controller about drops.
// Both queries are optional: std::nullopt means "does not respond", which refuses.
#pragma once

#include <optional>

namespace pf {
struct DraggingInfo;
}

class TevMapView;

class TevMapViewDelegate {
public:
    virtual ~TevMapViewDelegate() = default;
    virtual std::optional<bool> mapView_performDragOperation(TevMapView*, pf::DraggingInfo&) { return std::nullopt; }
    virtual std::optional<bool> mapViewCanDropThumbnail(TevMapView*) { return std::nullopt; }
};
