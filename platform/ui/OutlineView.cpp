/*
 * Shows a tree as table rows by flattening it, parents before children, into one row list that
 * holds the visible items with their parent and level. The table base class asks its questions by
 * row number; an adapter turns each row into an item and passes the question to the outline's data
 * source or delegate. Expanding, collapsing and reloading change the set of open items or the
 * source, then rebuild the whole list, so row numbers hold only until the next rebuild. Drawing
 * and mouse handling work out the triangle's place separately from the same level and indent, and
 * must agree.
 */
#include "platform/ui/OutlineView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace pf {

// Answers the table's questions from the tree.
class OutlineView::Adapter : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Adapter(OutlineView* o) : o(o) {}
    OutlineView* o;
    long numberOfRowsInTableView(TableView&) override { return long(o->rowsList_.size()); }
    Value tableView_objectValueForTableColumn_row(TableView&, TableColumn* c, long row) override {
        return o->source_ ? o->source_->outlineView_objectValueForTableColumn_byItem(*o, c, o->itemAtRow(row)) : Value();
    }
    void tableView_setObjectValue_forTableColumn_row(TableView&, const Value& v, TableColumn* c, long row) override {
        if (o->source_) o->source_->outlineView_setObjectValue_forTableColumn_byItem(*o, v, c, o->itemAtRow(row));
    }
    bool tableView_writeRowsWithIndexes_toPasteboard(TableView&, const std::set<long>& rows, Pasteboard& pb) override {
        std::vector<ObjectRef> items;
        for (long r : rows) items.push_back(o->itemAtRow(r));
        return o->source_ && o->source_->outlineView_writeItems_toPasteboard(*o, items, pb);
    }
    // The row and operation arrive by reference but are left as proposed; only the translated item
    // and child index reach the source.
    unsigned tableView_validateDrop_proposedRow_proposedDropOperation(TableView&, const DraggingInfo& info, long& row,
                                                                      TableViewDropOperation& op) override {
        if (!o->source_) return DragOperationNone;
        auto [item, index] = o->dropTargetForRow_operation(row, op);
        return o->source_->outlineView_validateDrop_proposedItem_proposedChildIndex(*o, info, item, index);
    }
    bool tableView_acceptDrop_row_dropOperation(TableView&, const DraggingInfo& info, long row, TableViewDropOperation op) override {
        if (!o->source_) return false;
        auto [item, index] = o->dropTargetForRow_operation(row, op);
        return o->source_->outlineView_acceptDrop_item_childIndex(*o, info, item, index);
    }
    std::optional<bool> tableView_shouldSelectRow(TableView&, long row) override {
        return o->odelegate_ ? o->odelegate_->outlineView_shouldSelectItem(*o, o->itemAtRow(row)) : std::nullopt;
    }
    std::optional<bool> tableView_shouldEditTableColumn_row(TableView&, TableColumn* c, long row) override {
        return o->odelegate_ ? o->odelegate_->outlineView_shouldEditTableColumn_item(*o, c, o->itemAtRow(row)) : std::nullopt;
    }
    void tableView_willDisplayCell_forTableColumn_row(TableView&, Cell& cell, TableColumn* c, long row) override {
        if (o->odelegate_) o->odelegate_->outlineView_willDisplayCell_forTableColumn_item(*o, cell, c, o->itemAtRow(row));
    }
};

// The calls are qualified because this class's own setDelegate and setDataSource take the outline
// types and hide the table's versions.
OutlineView::OutlineView(const Rect& frame) : TableView(frame), adapter_(std::make_unique<Adapter>(this)) {
    TableView::setDelegate(adapter_.get());
    TableView::setDataSource(adapter_.get());
}

// Defined here because destroying the adapter needs its complete type, which the header only
// declares.
OutlineView::~OutlineView() = default;

// Maps a table drop to a place in the tree. With rows A, A1, A2, B, where A1 and A2 are children
// of A, a drop on row 2 gives (A2, -1), and a drop between rows at row 2 gives (A, 1).
std::pair<ObjectRef, long> OutlineView::dropTargetForRow_operation(long row, TableViewDropOperation op) const {
    const long n = long(rowsList_.size());
    if (op == TableViewDropOperation::On && row >= 0 && row < n) return {rowsList_[size_t(row)].item, -1};
    // A row outside the list means the end of the root's children: in the same example row 4 gives
    // (null, 2), since A and B are at level 0.
    if (row < 0 || row >= n) {
        long top = 0;
        for (const Row& r : rowsList_)
            if (r.level == 0) ++top;
        return {nullptr, top};
    }
    const ObjectRef parent = rowsList_[size_t(row)].parent;
    // The child index is the number of earlier rows with the same parent; deeper rows in between
    // have other parents and are not counted.
    long index = 0;
    for (long r = 0; r < row; ++r)
        if (rowsList_[size_t(r)].parent == parent) ++index;
    return {parent, index};
}

// Adds the children depth first, going below a child only if it is open. A null child gets a row
// but no descent, because null as a parent means the root. The open items must not form a cycle,
// or the recursion would not end.
void OutlineView::appendChildren(const ObjectRef& parent, long level) {
    if (!source_) return;
    long n = source_->outlineView_numberOfChildrenOfItem(*this, parent);
    for (long i = 0; i < n; ++i) {
        ObjectRef child = source_->outlineView_child_ofItem(*this, i, parent);
        rowsList_.push_back(Row{child, parent, level});
        if (child && isItemExpanded(child)) appendChildren(child, level + 1);
    }
}

void OutlineView::rebuild() {
    // Selection follows the items, not the row numbers.
    std::vector<ObjectRef> sel;
    // The items must be collected before the list is cleared, as row numbers can be turned into
    // items only through the old list.
    for (long r : selectedRowIndexes()) sel.push_back(itemAtRow(r));
    rowsList_.clear();
    appendChildren(nullptr, 0);
    // The list has to be complete by now, since the adapter answers the table's row count from it.
    TableView::reloadData();
    std::set<long> rows;
    // With A and B shown and B selected at row 1, opening A with two children moves the selection
    // to row 3. Items no longer shown drop out.
    for (auto& it : sel)
        if (long r = rowForItem(it); r >= 0) rows.insert(r);
    if (rows != selectedRowIndexes()) TableView::selectRowIndexes_byExtendingSelection(rows, false);
}

// The open items are not cleared, so an item stays open if the source returns the same object
// again.
void OutlineView::reloadData() {
    if (!adapter_) return TableView::reloadData();
    rebuild();
}

void OutlineView::reloadItem_reloadChildren(const ObjectRef&, bool) { rebuild(); }

bool OutlineView::isItemExpanded(const ObjectRef& item) const {
    return item && std::find(expanded_.begin(), expanded_.end(), item.get()) != expanded_.end();
}

bool OutlineView::isExpandable(const ObjectRef& item) { return source_ && source_->outlineView_isItemExpandable(*this, item); }

void OutlineView::expandItem(const ObjectRef& item, bool children) {
    if (!item || !isExpandable(item)) return;
    if (!isItemExpanded(item)) {
        // Lookups compare raw addresses; the second list holds a reference so that an open item's
        // address cannot be reused by another object. Both lists must change together.
        expanded_.push_back(item.get());
        expandedHold_.push_back(item);
        rebuild();
        // Called after the rebuild, so the delegate already sees the new rows.
        if (odelegate_) odelegate_->outlineViewItemDidExpand(*this, item);
    }
    // Also runs when the item was open already, so its closed descendants still get opened.
    if (children && source_) {
        long n = source_->outlineView_numberOfChildrenOfItem(*this, item);
        for (long i = 0; i < n; ++i) expandItem(source_->outlineView_child_ofItem(*this, i, item), true);
    }
}

// Without the children flag, open descendants stay marked open and reappear that way when the item
// is next expanded. With it, the descent goes before the item itself is closed and stops at
// children that are already closed.
void OutlineView::collapseItem(const ObjectRef& item, bool children) {
    if (!item || !isItemExpanded(item)) return;
    if (children && source_) {
        long n = source_->outlineView_numberOfChildrenOfItem(*this, item);
        for (long i = 0; i < n; ++i) collapseItem(source_->outlineView_child_ofItem(*this, i, item), true);
    }
    expanded_.erase(std::remove(expanded_.begin(), expanded_.end(), item.get()), expanded_.end());
    expandedHold_.erase(std::remove(expandedHold_.begin(), expandedHold_.end(), item), expandedHold_.end());
    rebuild();
    if (odelegate_) odelegate_->outlineViewItemDidCollapse(*this, item);
}

ObjectRef OutlineView::itemAtRow(long row) const {
    return row >= 0 && row < long(rowsList_.size()) ? rowsList_[size_t(row)].item : nullptr;
}

// Compares by identity and gives the first match, or -1 for an item not shown, such as one under a
// closed parent.
long OutlineView::rowForItem(const ObjectRef& item) const {
    for (size_t i = 0; i < rowsList_.size(); ++i)
        if (rowsList_[i].item == item) return long(i);
    return -1;
}

long OutlineView::levelForRow(long row) const {
    return row >= 0 && row < long(rowsList_.size()) ? rowsList_[size_t(row)].level : -1;
}

// Null stands both for a top-level item and for one that has no row.
ObjectRef OutlineView::parentForItem(const ObjectRef& item) const {
    long r = rowForItem(item);
    return r >= 0 ? rowsList_[size_t(r)].parent : nullptr;
}

void OutlineView::selectionDidChange() {
    TableView::selectionDidChange();
    if (odelegate_) odelegate_->outlineViewSelectionDidChange(*this);
}

void OutlineView::drawRow_clipRect(long row, const Rect&) {
    long oc = outlineColumn_ ? columnWithIdentifier(outlineColumn_->identifier()) : 0;
    for (long col = 0; col < numberOfColumns(); ++col) {
        Rect f = frameOfCellAtColumn_row(col, row);
        if (f.isEmpty()) continue;
        if (col == oc) {
            // At level 2 with an indent of 16, x is 32: the triangle is centred 39 from the cell's
            // left edge and the text starts at 48, plus any leading width.
            double x = levelForRow(row) * indent_;
            ObjectRef item = itemAtRow(row);
            if (auto* c = GraphicsContext::current(); c && isExpandable(item)) {
                BezierPath t;
                double s = 8, cx = f.minX() + x + 7, cy = f.midY();
                if (isItemExpanded(item)) {
                    t.moveToPoint(Point{cx - s / 2, cy - s / 4});
                    t.lineToPoint(Point{cx + s / 2, cy - s / 4});
                    t.lineToPoint(Point{cx, cy + s / 3});
                } else {
                    t.moveToPoint(Point{cx - s / 4, cy - s / 2});
                    t.lineToPoint(Point{cx + s / 3, cy});
                    t.lineToPoint(Point{cx - s / 4, cy + s / 2});
                }
                t.closePath();
                c->setFillColor(Color::darkGrayColor());
                c->fillPath(t);
            }
            const double lead = leadingWidthOfRow(row);
            if (lead > 0) drawLeadingOfRow_inRect(row, Rect(f.minX() + x + 16, f.minY(), lead, f.height()));
            // The width is clamped at zero because a deep level can use up more than a narrow
            // column has.
            f = Rect(f.minX() + x + 16 + lead, f.minY(), std::max(0.0, f.width() - x - 16 - lead), f.height());
        }
        if (auto cell = preparedCellAtColumn_row(col, row)) cell->drawWithFrame_inView(f, *this);
    }
}

void OutlineView::mouseDown(Event& e) {
    Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    long row = rowAtPoint(p);
    long oc = outlineColumn_ ? columnWithIdentifier(outlineColumn_->identifier()) : 0;
    if (row >= 0 && columnAtPoint(p) == oc) {
        Rect f = frameOfCellAtColumn_row(oc, row);
        double x = f.minX() + levelForRow(row) * indent_;
        ObjectRef item = itemAtRow(row);
        // The clickable band is the 16 units that drawing reserves for the triangle. A hit toggles
        // the item, with its whole subtree if the alternate key is down, and returns before the
        // table can treat it as a row click.
        if (p.x >= x && p.x < x + 16 && isExpandable(item)) {
            if (isItemExpanded(item)) collapseItem(item, (e.modifierFlags & AlternateKeyMask) != 0);
            else expandItem(item, (e.modifierFlags & AlternateKeyMask) != 0);
            return;
        }
    }
    TableView::mouseDown(e);
}

// Left and right arrows are consumed whenever the selected row has an item, even if it cannot be
// opened or is already closed; the table gets them only when there is no such item.
void OutlineView::keyDown(Event& e) {
    ObjectRef item = itemAtRow(selectedRow());
    if (item && e.keyCode == KeyCode::RightArrow) return expandItem(item);
    if (item && e.keyCode == KeyCode::LeftArrow) return collapseItem(item);
    TableView::keyDown(e);
}

} // namespace pf
