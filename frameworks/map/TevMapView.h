// TevMapView: the web view of the map page; it also takes photos dragged from
// thumbnail views.
//
// A drag is offered a copy only while the delegate allows drops (enableDropThumb),
// it comes from a thumbnail view of this process with "TevThumbnailPboardType",
// and every dragged thumbnail is an image or a movie file; anything else, a mix
// included, is refused as a whole. A drop goes to the delegate. The delegate is
// not retained; its owner clears it.
#pragma once

#include "frameworks/map/TevMapViewDelegate.h"

#include "platform/web/WebView.h"

class TevMapView : public pf::WebView {
public:
    explicit TevMapView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "TevMapView"; }

    TevMapViewDelegate* mapViewDelegate() const { return mapViewDelegate_; }
    void setMapViewDelegate(TevMapViewDelegate* delegate) { mapViewDelegate_ = delegate; }
    bool enableDropThumb();

    unsigned draggingUpdated(pf::DraggingInfo& info) override;
    bool performDragOperation(pf::DraggingInfo& info) override;

private:
    TevMapViewDelegate* mapViewDelegate_ = nullptr;
};
