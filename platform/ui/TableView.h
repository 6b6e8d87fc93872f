// TableView: rows of cells in columns, filled by a data source; OutlineView
// (OutlineView.h) adds a tree of items.
//
// The data source and delegate are not retained. The table is flipped: row 0 is
// at the top; each row is rowHeight + intercellSpacing.height high. reloadData
// asks the data source for the row count again and sizes the table to its rows
// (at least the visible height of its scroll view). Clicking selects (Shift
// extends a range, Option/Command toggle one row), honouring shouldSelectRow and
// allowsEmptySelection; a click on a check-box cell hands its new value to
// setObjectValue. Dragging rows writes them to a drag pasteboard through the data
// source; dropping asks validateDrop then acceptDrop with the row and operation
// (above a row or on it), so rows are reordered by the data source.
#pragma once

#include "platform/ui/Cell.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pf {

class TableView;

class TableColumn : public Object {
public:
    explicit TableColumn(std::string identifier) : identifier_(std::move(identifier)), cell_(std::make_shared<TextCell>()) {}
    std::string className() const override { return "TableColumn"; }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(const std::string& id) { identifier_ = id; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    double width() const { return width_; }
    void setWidth(double w);
    double minWidth() const { return minWidth_; }
    void setMinWidth(double w) { minWidth_ = w; setWidth(width_); }
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double w) { maxWidth_ = w; setWidth(width_); }
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool on);
    const CellRef& dataCell() const { return cell_; }
    void setDataCell(CellRef c) { cell_ = c ? std::move(c) : std::make_shared<TextCell>(); }
    TableView* tableView() const { return table_; }

private:
    friend class TableView;
    std::string identifier_, title_;
    double width_ = 100, minWidth_ = 10, maxWidth_ = 1e6;
    bool editable_ = true, hidden_ = false;
    CellRef cell_;
    TableView* table_ = nullptr;
};

using TableColumnRef = std::shared_ptr<TableColumn>;

enum class TableViewDropOperation { On = 0, Above = 1 };

// How columns follow a change of the table's width: not at all, or fitted to the
// new width by the last column, then the one before it, each within its limits.
enum class TableViewColumnAutoresizingStyle { None = 0, ReverseSequential = 3 };


class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfRowsInTableView(TableView&) = 0;
    virtual Value tableView_objectValueForTableColumn_row(TableView&, TableColumn*, long) { return Value(); }
    virtual void tableView_setObjectValue_forTableColumn_row(TableView&, const Value&, TableColumn*, long) {}
    // Drags: answer true after writing the rows to the pasteboard.
    virtual bool tableView_writeRowsWithIndexes_toPasteboard(TableView&, const std::set<long>&, Pasteboard&) { return false; }
    virtual unsigned tableView_validateDrop_proposedRow_proposedDropOperation(TableView&, const DraggingInfo&, long&, TableViewDropOperation&) {
        return DragOperationNone;
    }
    virtual bool tableView_acceptDrop_row_dropOperation(TableView&, const DraggingInfo&, long, TableViewDropOperation) { return false; }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual std::optional<bool> tableView_shouldSelectRow(TableView&, long) { return std::nullopt; }
    virtual std::optional<bool> tableView_shouldEditTableColumn_row(TableView&, TableColumn*, long) { return std::nullopt; }
    virtual void tableView_willDisplayCell_forTableColumn_row(TableView&, Cell&, TableColumn*, long) {}
    // A cell of its own for one row (nullptr: the column's cell).
    virtual CellRef tableView_dataCellForTableColumn_row(TableView&, TableColumn*, long) { return nullptr; }
    virtual std::optional<double> tableView_heightOfRow(TableView&, long) { return std::nullopt; }
    virtual void tableViewSelectionIsChanging(TableView&) {}
    virtual void tableViewSelectionDidChange(TableView&) {}
    virtual void tableViewColumnDidResize(TableView&, TableColumn*) {}
};

class TableView : public View {
public:
    explicit TableView(const Rect& frame = Rect());
    ~TableView() override;
    std::string className() const override { return "TableView"; }
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }

    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* ds) { dataSource_ = ds; reloadData(); }
    TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TableViewDelegate* d) { delegate_ = d; }

    // Columns.
    const std::vector<TableColumnRef>& tableColumns() const { return columns_; }
    void addTableColumn(const TableColumnRef& c);
    void removeTableColumn(const TableColumn* c);
    TableColumn* tableColumnWithIdentifier(const std::string& id) const;
    long columnWithIdentifier(const std::string& id) const;
    long numberOfColumns() const { return long(columns_.size()); }
    TableViewColumnAutoresizingStyle columnAutoresizingStyle() const { return columnResizing_; }
    void setColumnAutoresizingStyle(TableViewColumnAutoresizingStyle s) { columnResizing_ = s; }

    // Rows and geometry.
    virtual void reloadData();
    void noteNumberOfRowsChanged();
    long numberOfRows() const { return rows_; }
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    Size intercellSpacing() const { return spacing_; }
    void setIntercellSpacing(const Size& s) { spacing_ = s; tile(); }
    Rect rectOfRow(long row) const;
    Rect rectOfColumn(long column) const;
    Rect frameOfCellAtColumn_row(long column, long row) const;
    long rowAtPoint(const Point& p) const;
    long columnAtPoint(const Point& p) const;
    // Fits the frame to the rows.
    void tile();
    void scrollRowToVisible(long row);

    // Selection.
    const std::set<long>& selectedRowIndexes() const { return selected_; }
    long selectedRow() const;
    long numberOfSelectedRows() const { return long(selected_.size()); }
    bool isRowSelected(long row) const { return selected_.count(row) > 0; }
    virtual void selectRowIndexes_byExtendingSelection(const std::set<long>& rows, bool extend);
    virtual void selectAll();
    void deselectRow(long row);
    virtual void deselectAll();
    bool allowsEmptySelection() const { return allowsEmpty_; }
    void setAllowsEmptySelection(bool on) { allowsEmpty_ = on; }
    bool allowsMultipleSelection() const { return allowsMultiple_; }
    void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }
    // Columns are selected apart from rows: selecting one kind clears the other.
    const std::set<long>& selectedColumnIndexes() const { return selectedColumns_; }
    bool isColumnSelected(long column) const { return selectedColumns_.count(column) > 0; }
    virtual void selectColumnIndexes_byExtendingSelection(const std::set<long>& columns, bool extend);
    long clickedRow() const { return clickedRow_; }
    long clickedColumn() const { return clickedColumn_; }

    // Double click runs this (the row is clickedRow()).
    void setDoubleAction(std::function<void(TableView&)> h) { doubleAction_ = std::move(h); }
    // A single click also sends this, after the selection changed.
    void setAction(std::function<void(TableView&)> h) { action_ = std::move(h); }

    // The value of a cell, as the data source answers it.
    Value objectValueAt(long column, long row) const;
    // Sets a cell's value as editing or a click does, through the data source.
    void setObjectValueAt(const Value& v, long column, long row);
    // The cell that draws (column,row), prepared with its value.
    CellRef preparedCellAtColumn_row(long column, long row);

    // Drags of rows: what a drag of these rows would put on a pasteboard (false: not draggable).
    bool writeRowsToPasteboard(const std::set<long>& rows, Pasteboard& pb);
    // A drop at a point of the table; answers whether it was accepted.
    bool performDrop(DraggingInfo info, const Point& pointInTable);
    // The drop row and operation a point proposes.
    std::pair<long, TableViewDropOperation> proposedDropAt(const Point& pointInTable) const;
    unsigned validateDrop(DraggingInfo& info, long& row, TableViewDropOperation& op);
    void setDraggingSourceOperationMask(unsigned mask) { dragMask_ = mask; }
    unsigned draggingEntered(DraggingInfo& info) override;
    unsigned draggingUpdated(DraggingInfo& info) override;
    void draggingExited() override;
    bool performDragOperation(DraggingInfo& info) override;

    // Drawing hooks.
    void draw(const Rect& dirty) override;
    virtual void drawBackgroundInClipRect(const Rect& clip);
    virtual void highlightSelectionInClipRect(const Rect& clip);
    virtual void drawRow_clipRect(long row, const Rect& clip);
    void setBackgroundColor(const Color& c) { background_ = c; setNeedsDisplay(); }
    void setUsesAlternatingRowBackgroundColors(bool on) { alternating_ = on; setNeedsDisplay(); }
    void setGridStyleMask(unsigned m) { grid_ = m; setNeedsDisplay(); }

    void mouseDown(Event& e) override;
    void mouseDragged(Event& e) override;
    void mouseUp(Event& e) override;
    void keyDown(Event& e) override;
    void viewDidMoveToWindow() override;
    void frameSizeDidChange(const Size& oldSize) override;


protected:
    virtual void selectionDidChange();
    void editColumn_row(long column, long row);
    long rows_ = 0;

private:
    double totalColumnWidth() const;
    void select(std::set<long>& chosen, std::set<long>& other, const std::set<long>& requested, long count, bool extend);
    void endEditing(bool commit);
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    std::vector<TableColumnRef> columns_;
    std::set<long> selected_, selectedColumns_;
    TableViewColumnAutoresizingStyle columnResizing_ = TableViewColumnAutoresizingStyle::None;
    bool resizingColumns_ = false;
    double rowHeight_ = 17;
    Size spacing_{3, 2};
    long clickedRow_ = -1, clickedColumn_ = -1, anchor_ = -1;
    bool allowsEmpty_ = true, allowsMultiple_ = false, alternating_ = false;
    unsigned grid_ = 0;
    std::optional<Color> background_; // the palette's text background when unset
    std::function<void(TableView&)> doubleAction_, action_;
    unsigned dragMask_ = DragOperationEvery;
    Point mouseDownPoint_;
    bool dragStarted_ = false;
    long dropRow_ = -1;
    TableViewDropOperation dropOp_ = TableViewDropOperation::Above;
    std::shared_ptr<View> editor_;
    long editRow_ = -1, editColumn_ = -1;
};

} // namespace pf
