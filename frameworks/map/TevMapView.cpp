/*
 * Decides whether a drag over the map is accepted and hands the drop on; both answers start from
 * the delegate, and without one everything is refused.
 */
#include "frameworks/map/TevMapView.h"

#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include "platform/ui/Pasteboard.h"

TevMapView::TevMapView(const pf::Rect& frame) : pf::WebView(frame) {}

bool TevMapView::enableDropThumb()
{
    if (!mapViewDelegate_)
        return false;
    // A delegate that leaves the question unanswered counts as refusing.
    return mapViewDelegate_->mapViewCanDropThumbnail(this).value_or(false);
}

unsigned TevMapView::draggingUpdated(pf::DraggingInfo& info)
{
    // Asked again on each update, so a delegate that stops allowing drops takes effect during the
    // drag.
    if (!enableDropThumb())
        return pf::DragOperationNone;
    if (!info.pasteboard || !info.pasteboard->availableTypeFromArray({kTevThumbnailPboardType}))
        return pf::DragOperationNone;
    const auto thumbs = TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info);
    if (thumbs.empty())
        return pf::DragOperationNone;
    for (const auto& t : thumbs)
        if (!t || (t->kind() != kTevThumbKindImage && t->kind() != kTevThumbKindMovie))
            return pf::DragOperationNone;
    return pf::DragOperationCopy;
}

bool TevMapView::performDragOperation(pf::DraggingInfo& info)
{
    if (!mapViewDelegate_)
        return false;
    return mapViewDelegate_->mapView_performDragOperation(this, info).value_or(false);
}
