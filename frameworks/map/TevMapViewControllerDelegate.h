// TevMapViewControllerDelegate: what the user of the map (the property panel's map
// pane or the map function) hears from the map page.
//
// Every operation is optional; the empty defaults stand for a delegate that does
// not implement it. The catch-all receiveNotifyWithMessage comes first for each of
// the page's events, then the event's own operation. The message is the event's
// address, e.g. "markerremoved:%2Fhome%2Fa.JPG"; the controller's parse operations
// read it. The controller's own handling of an event has run before the delegate
// hears it. Calls come on the main thread.
#pragma once

#include <optional>
#include <string>

namespace pf {
struct DraggingInfo;
}

class TevMapViewController;

class TevMapViewControllerDelegate {
public:
    virtual ~TevMapViewControllerDelegate() = default;
    virtual void mapViewControllerInitialized(TevMapViewController*) {}
    virtual void mapViewControllerTilesLoaded(TevMapViewController*) {}
    virtual void mapViewController_changedZoomLevel(TevMapViewController*, const std::string& /*message*/) {}
    virtual void mapViewController_markerPositionChanged(TevMapViewController*, const std::string& /*message*/) {}
    virtual void mapViewController_markerRemoved(TevMapViewController*, const std::string& /*message*/) {}
    virtual void mapViewController_markerRightClicked(TevMapViewController*, const std::string& /*message*/) {}
    virtual void mapViewController_showPreviewDialog(TevMapViewController*, const std::string& /*message*/) {}
    virtual void mapViewController_searchFailed(TevMapViewController*, const std::string& /*message*/) {}
    virtual void mapViewController_receiveNotifyWithMessage(TevMapViewController*, const std::string& /*message*/) {}
    // A drop on the map: true when it was taken; std::nullopt: does not respond (refused).
    virtual std::optional<bool> mapViewController_performDragOperation(TevMapViewController*, pf::DraggingInfo&)
    {
        return std::nullopt;
    }
    virtual void mapViewControllerOpenedBalloon(TevMapViewController*) {}
    virtual void mapViewControllerClosedBalloon(TevMapViewController*) {}
    virtual void mapViewController_trackRightClicked(TevMapViewController*, const std::string& /*message*/) {}
    virtual void mapViewController_trackSelected(TevMapViewController*, const std::string& /*message*/) {}
};
