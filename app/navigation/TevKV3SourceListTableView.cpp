/*
 * Keeps one selection across a group of related tables and fits each table's height to its rows. A
 * selection goes through the base class first and then through clearRelated, which empties the
 * tables in related_. Reloading refits the table and its scroll view and has a surrounding
 * TevKV3View lay itself out again. Related tables are held as raw pointers, so a table takes
 * itself out of the others when it is destroyed.
 */
#include "app/navigation/TevKV3SourceListTableView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"
#include "sdk/ui/TevKV3View.h"

#include <algorithm>

namespace {
constexpr double kRowHeight = 18;
constexpr double kScrollRowHeight = 20;
} // namespace

TevKV3SourceListTableView::TevKV3SourceListTableView(const pf::Rect& frame) : ZRTableView(frame) {
    if (auto* icon = tableColumnWithIdentifier("icon")) icon->setDataCell(std::make_shared<pf::ImageCell>());
    setRowHeight(kRowHeight);
    setColumnAutoresizingStyle(pf::TableViewColumnAutoresizingStyle::ReverseSequential);
    normal_ = TevLCRImageComposer::composerWithSkinKeys("TEV_IDC_SAUCE_LIST_BTN_LEFT_OFF_NORMAL", "TEV_IDC_SAUCE_LIST_BTN_CENTER_OFF_NORMAL",
                                                        "TEV_IDC_SAUCE_LIST_BTN_RIGHT_OFF_NORMAL");
    hilite_ = TevLCRImageComposer::composerWithSkinKeys("TEV_IDC_SAUCE_LIST_BTN_LEFT_ON_PUSHED", "TEV_IDC_SAUCE_LIST_BTN_CENTER_ON_PUSHED",
                                                        "TEV_IDC_SAUCE_LIST_BTN_RIGHT_ON_PUSHED");
    normal_->setSkinEnabled(true);
    hilite_->setSkinEnabled(true);
    normal_->update();
    hilite_->update();
}

TevKV3SourceListTableView::~TevKV3SourceListTableView() {
    // This reaches just the tables listed here, so a relation has to be entered on both sides, as
    // makeRelationBetweenViewsInArray does.
    for (auto* t : related_) t->removeSelectionRelatedView(this);
}

void TevKV3SourceListTableView::makeRelationBetweenViewsInArray(const std::vector<std::shared_ptr<TevKV3SourceListTableView>>& tables) {
    // Each ordered pair is entered: three tables give six entries, two in each table.
    for (auto& a : tables)
        for (auto& b : tables)
            if (a && b && a != b) a->addSelectionRelatedView(b.get());
}

void TevKV3SourceListTableView::addSelectionRelatedView(TevKV3SourceListTableView* t) {
    // Null, the table itself and duplicates are ignored, so relating the same tables twice changes
    // nothing.
    if (!t || t == this || std::find(related_.begin(), related_.end(), t) != related_.end()) return;
    related_.push_back(t);
}

void TevKV3SourceListTableView::removeSelectionRelatedView(TevKV3SourceListTableView* t) {
    related_.erase(std::remove(related_.begin(), related_.end(), t), related_.end());
}

void TevKV3SourceListTableView::clearRelated() {
    // The loop walks a copy, so a change to related_ while a table deselects does not upset the
    // iteration.
    auto related = related_;
    for (auto* t : related) {
        // The other table forbade an empty selection when a row or column was selected in it, so
        // that is lifted before deselecting.
        t->setAllowsEmptySelection(true);
        t->deselectAll();
    }
}

void TevKV3SourceListTableView::selectRowIndexes_byExtendingSelection(const std::set<long>& rows, bool extend) {
    setAllowsEmptySelection(false);
    ZRTableView::selectRowIndexes_byExtendingSelection(rows, extend);
    clearRelated();
}

void TevKV3SourceListTableView::selectColumnIndexes_byExtendingSelection(const std::set<long>& columns, bool extend) {
    setAllowsEmptySelection(false);
    ZRTableView::selectColumnIndexes_byExtendingSelection(columns, extend);
    clearRelated();
}

void TevKV3SourceListTableView::selectAll() {
    ZRTableView::selectAll();
    clearRelated();
}

void TevKV3SourceListTableView::reloadData() {
    ZRTableView::reloadData();
    fitHeightWithContents();
}

void TevKV3SourceListTableView::fitHeightWithContents() {
    // Five rows give a table 90 high in a scroll view 100 high; no data source counts as no rows
    // and gives height 0.
    long n = dataSource() ? dataSource()->numberOfRowsInTableView(*this) : 0;
    setRowHeight(kRowHeight);
    setFrameSize(pf::Size{frame().width(), kRowHeight * double(n)});
    pf::View* container = this;
    if (auto* scroll = enclosingScrollView()) {
        scroll->setFrameSize(pf::Size{scroll->frame().width(), kScrollRowHeight * double(n)});
        container = scroll;
    }
    // The view to lay out again is the parent of the outermost view resized here, the scroll view
    // if there is one.
    if (auto* kv = dynamic_cast<TevKV3View*>(container->superview())) kv->layoutSubviewsWithLayoutManager();
}

void TevKV3SourceListTableView::highlightSelectionInClipRect(const pf::Rect&) {
    long row = selectedRow();
    if (row < 0 || numberOfColumns() == 0 || !hilite_) return;
    pf::Rect r = rectOfRow(row);
    if (auto img = hilite_->imageWithSize(r.size)) {
        if (auto* g = pf::GraphicsContext::current()) g->drawImage(*img, r, pf::Rect(), pf::CompositingOperation::SourceOver, 1.0);
    }
}

void TevKV3SourceListTableView::handleSkinChanged(const pf::Notification& n) {
    if (normal_) normal_->update();
    if (hilite_) hilite_->update();
    ZRTableView::handleSkinChanged(n);
}
