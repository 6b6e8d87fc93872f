// The time line beside the thumbnail views: the month of the selection marked, the
// dates on screen, and the sections a drop emptied.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/ui/TevSectionHeaderView.h"

#include <algorithm>

namespace {

// The local day of a thumbnail's shooting date; none without a date.
std::optional<TevKV3DateComponents> shootingDayOf(const TevKV3Thumbnail* t) {
    // A zero shooting time counts as no date, so it never turns into a day of its own.
    if (!t || t->shootingDateTime() == 0) return std::nullopt;
    auto c = TevKV3Date::dateComponentsWithUllValue_timeZone(t->shootingDateTime(), TevKV3TimeZone::localTimeZone());
    if (!c) return std::nullopt;
    // Only year, month and day are carried over, so two shots taken at 09:00 and 17:00 on one day
    // give equal values when the drawn range is compared.
    TevKV3DateComponents day;
    day.year = c->year;
    day.month = c->month;
    day.day = c->day;
    return day;
}

} // namespace

void ZRBrowsWindowController::markTimeLineWithSelection() {
    auto line = timeLineView();
    if (!line || !line->window()) return;
    // The old mark goes first, so an empty selection or a month without an item leaves the line
    // with nothing marked.
    line->deselectAll();
    auto active = activeThumbnailView();
    const auto selected = active ? active->selectedThumbnailsSetIgnoreFilter(true) : ThumbList();
    if (selected.empty()) {
        line->setNeedsDisplay();
        return;
    }
    // The first thumbnail of the list alone decides the month: a selection that starts in March
    // and runs into May marks March.
    const auto day = shootingDayOf(selected.front().get());
    auto item = day ? line->timeLineItemWithYear_month(day->year, day->month) : nullptr;
    if (item) item->setState(2);
    line->setNeedsDisplay();
    if (!item) return;
    if (auto* scroll = line->enclosingScrollView()) {
        // The item's rectangle is in the line's own coordinates and must be converted to those of
        // the content view before scrolling.
        const pf::Rect r = line->calcTimeLineItemRect(item);
        scroll->scrollRectToVisible(line->convertRect_toView(r, scroll->contentView().get()));
    }
}

void ZRBrowsWindowController::thumbnailView_drawThumb_toThumb(TevKV3ThumbnailView*, const TevKV3ThumbnailRef& first,
                                                              const TevKV3ThumbnailRef& last) {
    auto line = timeLineView();
    if (!line || !line->window()) return;
    const auto from = shootingDayOf(first.get()), to = shootingDayOf(last.get());
    bool changed = false;
    // Days are compared, not thumbnails, so scrolling within one day causes no redraw. An end
    // without a date is stored as empty and replaces the earlier day.
    if (line->firstDrawThumbDateComponents() != from) {
        line->setFirstDrawThumbDateComponents(from);
        changed = true;
    }
    if (line->lastDrawThumbDateComponents() != to) {
        line->setLastDrawThumbDateComponents(to);
        changed = true;
    }
    if (changed) line->setNeedsDisplay();
}

void ZRBrowsWindowController::thumbnailView_didPerformDragOperation(TevKV3ThumbnailView*, pf::DraggingInfo& info) {
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    if (!source) return;
    // The drag may have started in a view that this window does not hold; such a source is left
    // alone.
    const bool ours = std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(),
                                  [source](const ThumbViewRef& v) { return v.get() == source; });
    // The count ignores the filter, so a section whose thumbnails are merely filtered out stays
    // visible.
    if (!ours || source->numberOfThumbnailsIgnoreFilter(true) != 0) return;
    source->setHidden(true);
    const auto headers = sectionHeaderViewArray();
    // The section number serves as index into the headers, and the bound check covers a section
    // that has none. View and header are both hidden before the layout below runs.
    if (source->section() < headers.size()) headers[source->section()]->setHidden(true);
    if (auto dv = documentView()) dv->layoutSubviewsWithLayoutManager();
}
