/*
 * Shows rows and columns whose values stay in a data source; the table itself keeps only the row
 * count, the columns, the selection and the editing and drag state. reloadData refreshes the
 * count, and tile then sizes the view from it. Drawing fetches each value through
 * preparedCellAtColumn_row, and the same row and column geometry serves drawing, hit testing and
 * drops. Mouse and keyboard input change the selection through select and deselectRow, which tell
 * the delegate. A text edit puts a field over the cell, and endEditing hands its text to the data
 * source.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {
// Pasteboard type under which writeRowsToPasteboard stores the dragged row numbers.
const char* kRowsType = "TevTableViewRowsPboardType";
}

void TableColumn::setWidth(double w) {
    // If the maximum is below the minimum, the minimum serves as both bounds, since std::clamp
    // needs them in order.
    width_ = std::clamp(w, minWidth_, std::max(minWidth_, maxWidth_));
    if (table_) {
        table_->tile();
        table_->setNeedsDisplay();
        if (table_->delegate()) table_->delegate()->tableViewColumnDidResize(*table_, this);
    }
}

void TableColumn::setHidden(bool on) {
    hidden_ = on;
    if (table_) table_->tile();
}

TableView::TableView(const Rect& frame) : View(frame) {
    // Click focus lets the widget take the keyboard when it is clicked, which the arrow keys in
    // keyDown rely on.
    if (auto* w = ui::widgetOf(this)) w->setFocusPolicy(Qt::ClickFocus);
}

TableView::~TableView() { editor_.reset(); }

void TableView::addTableColumn(const TableColumnRef& c) {
    if (!c) return;
    // The back pointer lets a later setWidth or setHidden on the column lay out this table again.
    c->table_ = this;
    columns_.push_back(c);
    tile();
}

void TableView::removeTableColumn(const TableColumn* c) {
    columns_.erase(std::remove_if(columns_.begin(), columns_.end(), [&](const TableColumnRef& x) { return x.get() == c; }), columns_.end());
    tile();
}

TableColumn* TableView::tableColumnWithIdentifier(const std::string& id) const {
    for (auto& c : columns_)
        if (c->identifier() == id) return c.get();
    return nullptr;
}

long TableView::columnWithIdentifier(const std::string& id) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->identifier() == id) return long(i);
    return -1;
}

void TableView::reloadData() {
    // Open edits are dropped, not committed, because the row they belong to may no longer be the
    // same one.
    endEditing(false);
    // The count is kept until the next reload, and a negative answer counts as 0. With rows 1 and
    // 4 selected and a new count of 3, only row 1 stays selected and the delegate is told.
    rows_ = dataSource_ ? std::max(0L, dataSource_->numberOfRowsInTableView(*this)) : 0;
    // Rows that went away leave the selection.
    std::set<long> keep;
    for (long r : selected_)
        if (r < rows_) keep.insert(r);
    bool changed = keep != selected_;
    selected_ = keep;
    tile();
    setNeedsDisplay();
    if (changed) selectionDidChange();
}

// This is a full reload, so it also discards an open edit.
void TableView::noteNumberOfRowsChanged() { reloadData(); }

void TableView::setRowHeight(double h) {
    // At least 1, so that with spacing that is not negative the row pitch, by which rowAtPoint
    // divides, stays above zero.
    rowHeight_ = std::max(1.0, h);
    tile();
}

// Each shown column counts with its spacing, the last one too, which matches the x positions in
// rectOfColumn.
double TableView::totalColumnWidth() const {
    double w = 0;
    for (auto& c : columns_)
        if (!c->isHidden()) w += c->width() + spacing_.width;
    return w;
}

// Sizes the table to its content. Ten rows of height 17 with spacing 2 need 190; as the document
// of a scroll view showing 300, the table is made 300 high so that it fills the visible area.
// Outside a scroll view the width can grow here but not shrink.
void TableView::tile() {
    double h = rows_ * (rowHeight_ + spacing_.height);
    double w = std::max(frame().width(), totalColumnWidth());
    if (auto* sv = enclosingScrollView(); sv && sv->documentView().get() == this) {
        h = std::max(h, sv->contentSize().height);
        // Columns that follow the width fit the visible width instead of widening the table.
        w = columnResizing_ != TableViewColumnAutoresizingStyle::None ? sv->contentSize().width
                                                                       : std::max(totalColumnWidth(), sv->contentSize().width);
    }
    // An unchanged size is not set again, so repeated calls do not set off resize handling for
    // nothing.
    if (!(frame().size == Size{w, h})) setFrameSize(Size{w, h});
    setNeedsDisplay();
}

// The size depends on the enclosing scroll view, so it is worked out again once the table's place
// in a window changes.
void TableView::viewDidMoveToWindow() { tile(); }

void TableView::frameSizeDidChange(const Size& oldSize) {
    if (columnResizing_ != TableViewColumnAutoresizingStyle::ReverseSequential || frame().width() == oldSize.width || resizingColumns_)
        return;
    // The columns are fitted to the new width (so that a change no column could take is not lost).
    double delta = frame().width() - totalColumnWidth();
    resizingColumns_ = true;
    std::vector<TableColumn*> changed;
    for (auto it = columns_.rbegin(); it != columns_.rend() && delta != 0; ++it) {
        TableColumn& c = **it;
        if (c.isHidden()) continue;
        double w = std::clamp(c.width_ + delta, c.minWidth_, std::max(c.minWidth_, c.maxWidth_));
        if (w == c.width_) continue;
        delta -= w - c.width_;
        // Written directly, because setWidth would lay out the table and call the delegate for
        // each column while the others are still unfitted.
        c.width_ = w;
        changed.push_back(&c);
    }
    resizingColumns_ = false;
    if (changed.empty()) return;
    setNeedsDisplay();
    // The delegate is told only after all columns have their new widths, so it does not see a
    // half-finished layout.
    if (delegate_)
        for (auto* c : changed) delegate_->tableViewColumnDidResize(*this, c);
}

void TableView::selectColumnIndexes_byExtendingSelection(const std::set<long>& columns, bool extend) {
    select(selectedColumns_, selected_, columns, long(columns_.size()), extend);
}

// Selects among rows or columns (`chosen`, `count` of them); a selection of one
// kind clears the other (`other`).
void TableView::select(std::set<long>& chosen, std::set<long>& other, const std::set<long>& requested, long count, bool extend) {
    std::set<long> next = extend ? chosen : std::set<long>{};
    for (long i : requested)
        if (i >= 0 && i < count) next.insert(i);
    if (!allowsMultiple_ && next.size() > 1) next = {requested.empty() ? *next.rbegin() : *requested.rbegin()};
    // With empty selections disallowed, a request that would clear an existing selection is
    // ignored; a selection that is already empty may stay so.
    if (next.empty() && !allowsEmpty_ && !chosen.empty()) return;
    // Only a result that is not empty clears the other kind, so an empty row request leaves
    // selected columns alone.
    const bool otherCleared = !next.empty() && !other.empty();
    // The delegate hears of real changes only; asking for the current selection again neither
    // redraws nor notifies.
    if (next == chosen && !otherCleared) return;
    if (otherCleared) other.clear();
    chosen = next;
    setNeedsDisplay();
    selectionDidChange();
}

Rect TableView::rectOfRow(long row) const {
    if (row < 0 || row >= rows_) return Rect();
    double pitch = rowHeight_ + spacing_.height;
    // The rectangle includes the row's spacing, so neighbouring rows touch and no point between
    // them is missed.
    return Rect(0, row * pitch, frame().width(), pitch);
}

Rect TableView::rectOfColumn(long column) const {
    if (column < 0 || column >= long(columns_.size())) return Rect();
    double x = 0;
    for (long i = 0; i < column; ++i)
        if (!columns_[size_t(i)]->isHidden()) x += columns_[size_t(i)]->width() + spacing_.width;
    // A hidden column gets zero width, so columnAtPoint cannot hit it and its cells have empty
    // frames.
    double w = columns_[size_t(column)]->isHidden() ? 0 : columns_[size_t(column)]->width() + spacing_.width;
    return Rect(x, 0, w, frame().height());
}

Rect TableView::frameOfCellAtColumn_row(long column, long row) const {
    Rect r = rectOfRow(row), c = rectOfColumn(column);
    if (r.isEmpty() || c.isEmpty()) return Rect();
    // Half of the spacing goes on each side of the cell. With spacing 3 by 2, row height 17 and a
    // first column of width 100, the cell in row 2 starts at 1.5, 39 and measures 100 by 17.
    return Rect(c.minX() + spacing_.width / 2, r.minY() + spacing_.height / 2, c.width() - spacing_.width, rowHeight_);
}

long TableView::rowAtPoint(const Point& p) const {
    if (p.y < 0) return -1;
    // Row r covers y from r * pitch up to, but not including, the next multiple: at pitch 19, a y
    // of 40 is row 2. Points below the last row give -1, and x is not looked at.
    long r = long(std::floor(p.y / (rowHeight_ + spacing_.height)));
    return r < rows_ ? r : -1;
}

long TableView::columnAtPoint(const Point& p) const {
    for (long i = 0; i < long(columns_.size()); ++i) {
        Rect c = rectOfColumn(i);
        if (p.x >= c.minX() && p.x < c.maxX()) return i;
    }
    return -1;
}

void TableView::scrollRowToVisible(long row) {
    if (auto* sv = enclosingScrollView()) sv->scrollRectToVisible(rectOfRow(row));
}

// The set is ordered, so this is the highest selected row, not the latest one clicked; keyDown
// steps from it.
long TableView::selectedRow() const { return selected_.empty() ? -1 : *selected_.rbegin(); }

void TableView::selectRowIndexes_byExtendingSelection(const std::set<long>& rows, bool extend) {
    select(selected_, selectedColumns_, rows, rows_, extend);
}

void TableView::selectAll() {
    // With single selection this does nothing, rather than picking one row.
    if (!allowsMultiple_) return;
    std::set<long> all;
    for (long r = 0; r < rows_; ++r) all.insert(r);
    selectRowIndexes_byExtendingSelection(all, false);
}

void TableView::deselectRow(long row) {
    if (!selected_.count(row)) return;
    // The last selected row stays when an empty selection is not allowed.
    if (selected_.size() == 1 && !allowsEmpty_) return;
    selected_.erase(row);
    setNeedsDisplay();
    selectionDidChange();
}

void TableView::deselectAll() {
    // Clears rows and columns alike, with one notification for both.
    if ((selected_.empty() && selectedColumns_.empty()) || !allowsEmpty_) return;
    selected_.clear();
    selectedColumns_.clear();
    setNeedsDisplay();
    selectionDidChange();
}

void TableView::selectionDidChange() {
    if (delegate_) delegate_->tableViewSelectionDidChange(*this);
}

Value TableView::objectValueAt(long column, long row) const {
    if (!dataSource_ || column < 0 || column >= long(columns_.size()) || row < 0 || row >= rows_) return Value();
    // The data source takes a mutable table, hence the cast in this const method. Positions
    // outside the columns or the last counted rows give an empty Value without asking it.
    return dataSource_->tableView_objectValueForTableColumn_row(*const_cast<TableView*>(this), columns_[size_t(column)].get(), row);
}

void TableView::setObjectValueAt(const Value& v, long column, long row) {
    if (!dataSource_ || column < 0 || column >= long(columns_.size()) || row < 0 || row >= rows_) return;
    dataSource_->tableView_setObjectValue_forTableColumn_row(*this, v, columns_[size_t(column)].get(), row);
    // The table stores no values, so redrawing the row is enough to fetch the new one.
    setNeedsDisplayInRect(rectOfRow(row));
}

// The column's data cell is reused for row after row, so its content is valid only until the next
// call for that column. A delegate may supply another cell instead; only a column out of range
// gives null.
CellRef TableView::preparedCellAtColumn_row(long column, long row) {
    if (column < 0 || column >= long(columns_.size())) return nullptr;
    TableColumn* col = columns_[size_t(column)].get();
    CellRef cell = delegate_ ? delegate_->tableView_dataCellForTableColumn_row(*this, col, row) : nullptr;
    if (!cell) cell = col->dataCell();
    cell->setObjectValue(objectValueAt(column, row));
    cell->setHighlighted(isRowSelected(row));
    // Called last, so the delegate can override the value and highlight set above.
    if (delegate_) delegate_->tableView_willDisplayCell_forTableColumn_row(*this, *cell, col, row);
    return cell;
}

void TableView::draw(const Rect& dirty) {
    drawBackgroundInClipRect(dirty);
    highlightSelectionInClipRect(dirty);
    long first = std::max(0L, rowAtPoint(Point{0, dirty.minY()}));
    // The small step back keeps a dirty area that ends exactly on a row boundary from including
    // the next row: at pitch 19, an end at 38 gives row 1, not row 2.
    long last = rowAtPoint(Point{0, dirty.maxY() - 0.01});
    // No row at the lower edge means that the area reaches past the last row, so drawing runs to
    // the end.
    if (last < 0) last = rows_ - 1;
    for (long r = first; r <= last && r < rows_; ++r) drawRow_clipRect(r, dirty);
}

void TableView::drawBackgroundInClipRect(const Rect& clip) {
    auto* c = GraphicsContext::current();
    if (!c) return;
    c->setFillColor(background_.value_or(Color::textBackgroundColor()));
    c->fillRect(clip);
    if (alternating_) {
        c->setFillColor(Color::colorWithCalibratedWhite(0.95));
        for (long r = 1; r < rows_; r += 2) c->fillRect(rectOfRow(r).intersection(clip));
    }
}

void TableView::highlightSelectionInClipRect(const Rect& clip) {
    auto* c = GraphicsContext::current();
    if (!c) return;
    c->setFillColor(Color::selectedControlColor());
    for (long r : selected_) c->fillRect(rectOfRow(r).intersection(clip));
}

void TableView::drawRow_clipRect(long row, const Rect&) {
    for (long col = 0; col < long(columns_.size()); ++col) {
        // The cell being edited is left out because the editor field lies over it.
        if (columns_[size_t(col)]->isHidden() || (row == editRow_ && col == editColumn_)) continue;
        if (auto cell = preparedCellAtColumn_row(col, row)) cell->drawWithFrame_inView(frameOfCellAtColumn_row(col, row), *this);
    }
}

void TableView::mouseDown(Event& e) {
    // Commits an open edit before anything else, so the selection, the actions and the cell
    // handling below work with the new value.
    endEditing(true);
    Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    mouseDownPoint_ = p;
    dragStarted_ = false;
    long row = rowAtPoint(p), col = columnAtPoint(p);
    clickedRow_ = row;
    clickedColumn_ = col;
    if (row < 0) {
        deselectAll();
        return;
    }
    // A refused row ends the whole click: no selection change, no cell tracking and no action.
    if (delegate_ && !delegate_->tableView_shouldSelectRow(*this, row).value_or(true)) return;
    if ((e.modifierFlags & ShiftKeyMask) && allowsMultiple_ && anchor_ >= 0) {
        std::set<long> range;
        // The anchor is not moved, so further shift clicks pivot around it: with the anchor at 3,
        // a click on 6 selects 3 to 6, and then one on 1 selects 1 to 3.
        for (long r = std::min(anchor_, row); r <= std::max(anchor_, row); ++r) range.insert(r);
        selectRowIndexes_byExtendingSelection(range, false);
    } else if ((e.modifierFlags & CommandKeyMask) && allowsMultiple_) {
        if (isRowSelected(row)) deselectRow(row);
        else selectRowIndexes_byExtendingSelection({row}, true);
        anchor_ = row;
    } else {
        // A single click on a row that is already selected keeps the whole selection, so that
        // several rows can be dragged together; a double click reduces it to the one row.
        if (!isRowSelected(row) || e.clickCount > 1) selectRowIndexes_byExtendingSelection({row}, false);
        anchor_ = row;
    }
    if (col >= 0 && e.clickCount == 1) {
        // The shared cell may still hold another row's value, so it is prepared again before it
        // tracks the click. The point is given relative to the cell's frame, and the value is
        // written back only if the cell reports a change through trackClick.
        auto cell = preparedCellAtColumn_row(col, row);
        Rect f = frameOfCellAtColumn_row(col, row);
        bool editable = columns_[size_t(col)]->isEditable() &&
                        (!delegate_ || delegate_->tableView_shouldEditTableColumn_row(*this, columns_[size_t(col)].get(), row).value_or(true));
        if (cell && editable && cell->trackClick(Point{p.x - f.minX(), p.y - f.minY()}, f)) setObjectValueAt(cell->objectValue(), col, row);
    }
    if (e.clickCount == 1 && action_) action_(*this);
    if (e.clickCount == 2) {
        // A double action takes the place of editing. Without one, editing needs an editable
        // column whose own data cell is a TextCell, and no refusal from the delegate.
        if (doubleAction_) doubleAction_(*this);
        else if (col >= 0 && columns_[size_t(col)]->isEditable() && dynamic_cast<TextCell*>(columns_[size_t(col)]->dataCell().get()) &&
                 (!delegate_ || delegate_->tableView_shouldEditTableColumn_row(*this, columns_[size_t(col)].get(), row).value_or(true)))
            editColumn_row(col, row);
    }
}

void TableView::mouseDragged(Event& e) {
    if (dragStarted_ || selected_.empty() || clickedRow_ < 0 || !dataSource_) return;
    Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    // Movement under 4 units still counts as a click: an offset of 3, 2 is about 3.6 and does
    // nothing, while 3, 3 is about 4.2 and starts the drag.
    if (std::hypot(p.x - mouseDownPoint_.x, p.y - mouseDownPoint_.y) < 4) return;
    // Set before the data source is asked, so that a refusal is not asked for again with each
    // further move of the same press.
    dragStarted_ = true;
    auto pb = Pasteboard::pasteboardWithUniqueName();
    if (!writeRowsToPasteboard(selected_, *pb)) return;
    dragPasteboard(pb, nullptr, dragMask_);
}

void TableView::mouseUp(Event&) { dragStarted_ = false; }

void TableView::keyDown(Event& e) {
    long row = selectedRow();
    if (e.keyCode == KeyCode::UpArrow || e.keyCode == KeyCode::DownArrow) {
        long next = e.keyCode == KeyCode::UpArrow ? std::max(0L, row - 1) : std::min(rows_ - 1, row + 1);
        // With nothing selected, either arrow goes to row 0. In an empty table the range check
        // below then fails, and the key is still consumed.
        if (row < 0) next = 0;
        if (next >= 0 && next < rows_ && (!delegate_ || delegate_->tableView_shouldSelectRow(*this, next).value_or(true))) {
            selectRowIndexes_byExtendingSelection({next}, (e.modifierFlags & ShiftKeyMask) && allowsMultiple_);
            scrollRowToVisible(next);
        }
        return;
    }
    View::keyDown(e);
}

bool TableView::writeRowsToPasteboard(const std::set<long>& rows, Pasteboard& pb) {
    if (!dataSource_ || rows.empty()) return false;
    // The data source can refuse the drag; the row list is added only after it has agreed.
    if (!dataSource_->tableView_writeRowsWithIndexes_toPasteboard(*this, rows, pb)) return false;
    // The rows travel too, for drops back into the same table.
    Array list;
    for (long r : rows) list.push_back(Value(r));
    pb.setPropertyList_forType(Value(list), kRowsType);
    return true;
}

// Splits each row into bands. At pitch 20, y 64 is 4 into row 3 and means above row 3, y 70 means
// on row 3, and y 78 means above row 4. Above with the row equal to rows_ means after the last
// row, which is also the answer for an empty table.
std::pair<long, TableViewDropOperation> TableView::proposedDropAt(const Point& p) const {
    double pitch = rowHeight_ + spacing_.height;
    if (rows_ == 0 || p.y >= rows_ * pitch) return {rows_, TableViewDropOperation::Above};
    if (p.y < 0) return {0, TableViewDropOperation::Above};
    long row = long(std::floor(p.y / pitch));
    double within = p.y - row * pitch;
    // The top and bottom quarters mean between rows.
    if (within < pitch * 0.25) return {row, TableViewDropOperation::Above};
    if (within > pitch * 0.75) return {row + 1, TableViewDropOperation::Above};
    return {row, TableViewDropOperation::On};
}

unsigned TableView::validateDrop(DraggingInfo& info, long& row, TableViewDropOperation& op) {
    if (!dataSource_) return DragOperationNone;
    unsigned r = dataSource_->tableView_validateDrop_proposedRow_proposedDropOperation(*this, info, row, op);
    // -1 and rows_ are both allowed, the latter being the place after the last row.
    row = std::clamp(row, -1L, rows_);
    // Operations that the drag's source does not offer are masked out, so the result can become
    // none even if the data source agreed.
    return r & info.sourceOperationMask;
}

bool TableView::performDrop(DraggingInfo info, const Point& p) {
    auto [row, op] = proposedDropAt(p);
    // The drop is validated again at its final point. Without a data source this returns none, so
    // the call below has one to use.
    if (validateDrop(info, row, op) == DragOperationNone) return false;
    bool ok = dataSource_->tableView_acceptDrop_row_dropOperation(*this, info, row, op);
    setNeedsDisplay();
    return ok;
}

unsigned TableView::draggingEntered(DraggingInfo& info) { return draggingUpdated(info); }

unsigned TableView::draggingUpdated(DraggingInfo& info) {
    auto [row, op] = proposedDropAt(convertPoint_fromView(info.draggingLocation, nullptr));
    unsigned r = validateDrop(info, row, op);
    // -1 means no drop target is marked; a refused position clears the earlier mark.
    dropRow_ = r ? row : -1;
    dropOp_ = op;
    setNeedsDisplay();
    return r;
}

void TableView::draggingExited() {
    dropRow_ = -1;
    setNeedsDisplay();
}

bool TableView::performDragOperation(DraggingInfo& info) {
    dropRow_ = -1;
    return performDrop(info, convertPoint_fromView(info.draggingLocation, nullptr));
}

namespace {
// A text field that acts as its own delegate and reports the end of editing through done, with
// true for commit and false for cancel.
class CellEditor : public TextField, public TextFieldDelegate {
public:
    CellEditor(const Rect& f, TableView* t) : TextField(f), table(t) { setDelegate(this); }
    TableView* table;
    std::function<void(bool)> done;
    void controlTextDidEndEditing(TextField&, int movement) override {
        if (done) {
            // The callback is moved to a local copy and cleared before it runs: it can then fire
            // only once, and the running function survives when endEditing clears done itself.
            auto d = done;
            done = nullptr;
            d(movement != CancelTextMovement);
        }
    }
};
} // namespace

void TableView::editColumn_row(long column, long row) {
    // Only one editor exists at a time, so an earlier edit is committed first.
    endEditing(true);
    Rect f = frameOfCellAtColumn_row(column, row);
    // Hidden columns and positions out of range have an empty frame; leaving here also ensures
    // that the prepared cell below is not null.
    if (f.isEmpty()) return;
    auto ed = std::make_shared<CellEditor>(f, this);
    ed->setStringValue(preparedCellAtColumn_row(column, row)->stringValue());
    editRow_ = row;
    editColumn_ = column;
    ed->done = [this](bool commit) { endEditing(commit); };
    editor_ = ed;
    addSubview(ed);
    // The field must be in the table's view tree before it can take the keyboard, so it is added
    // first, and its text is selected last.
    if (Window* w = window()) w->makeFirstResponder(ed.get());
    ed->selectText();
}

// Closes the editor, if there is one, and writes its text back only on commit. The order keeps it
// from running twice for one edit.
void TableView::endEditing(bool commit) {
    if (!editor_) return;
    auto ed = std::static_pointer_cast<CellEditor>(editor_);
    // The member is cleared first and the callback next, so a nested call made while the field is
    // removed finds no editor. The local reference keeps the field alive until its text has been
    // read and it has left the view.
    editor_.reset();
    ed->done = nullptr;
    long row = editRow_, col = editColumn_;
    editRow_ = editColumn_ = -1;
    std::string value = ed->stringValue();
    ed->setDelegate(nullptr);
    ed->removeFromSuperview();
    // Comes after the editing state is cleared, so a data source that reloads the table in
    // response does not meet a half-closed editor.
    if (commit) setObjectValueAt(Value(value), col, row);
    setNeedsDisplay();
}

} // namespace pf
