/*
 * Adds skin colours, a repeated selection message and a height fit to the platform's table. Both
 * drawing methods look the colour up on each pass and leave the work to the base class when the
 * skin has none.
 */
#include "sdk/ui/ZRTableView.h"

#include "platform/ui/GraphicsContext.h"

void ZRTableView::fitHeight() {
    // Every row brings its own spacing: 10 rows of height 17 with a spacing of 2 give 190.
    double h = numberOfRows() * (rowHeight() + intercellSpacing().height);
    setFrameSize(pf::Size{frame().width(), h});
}

void ZRTableView::mouseDown(pf::Event& e) {
    pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    long row = rowAtPoint(p);
    // Must be read before the base class handles the click, since that can change the selection.
    // Only a sole selected row counts, and a click outside the rows (a negative row) doesn't.
    bool wasSelected = row >= 0 && isRowSelected(row) && numberOfSelectedRows() == 1;
    TableView::mouseDown(e);
    if (notifySelected_ && wasSelected && isRowSelected(row) && delegate()) delegate()->tableViewSelectionDidChange(*this);
}

void ZRTableView::drawBackgroundInClipRect(const pf::Rect& clip) {
    auto skin = ZRSkin::currentSkin();
    auto c = skin ? skin->colorWithInfoID(0x10000070) : std::nullopt;
    if (!c) return TableView::drawBackgroundInClipRect(clip);
    if (auto* g = pf::GraphicsContext::current()) {
        g->setFillColor(*c);
        g->fillRect(clip);
    }
}

void ZRTableView::highlightSelectionInClipRect(const pf::Rect& clip) {
    auto skin = ZRSkin::currentSkin();
    auto c = skin ? skin->colorWithInfoID(0x10000005) : std::nullopt;
    if (!c) return TableView::highlightSelectionInClipRect(clip);
    auto* g = pf::GraphicsContext::current();
    if (!g) return;
    g->setFillColor(*c);
    for (long r : selectedRowIndexes()) g->fillRect(rectOfRow(r).intersection(clip));
}
