/*
 * Drives tables, an outline and pasteboards with small in-memory data sources, and checks rows,
 * selection, column widths, drops and clipboard forms. `Names` is both data source and delegate:
 * the table asks it for values, hands back edited ones, and lets it write dragged rows to a
 * pasteboard and read them again at the drop. Mouse clicks and some drags go in as Qt events sent
 * to a view's widget, other drops through performDrop. Tables are given plain pointers to these
 * objects, so each `Names` or `Tree` is declared before its table and outlives it.
 */
#include "platform/ui/OutlineView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace pf;

namespace {

// Names the pasteboard entry that holds the dragged row numbers. Writing, validating and accepting
// have to agree on it, or a drop finds nothing.
const std::string kRowType = "TevTestRowPboardType";

// Rows of names with a check box each; reorders rows dropped between rows.
class Names : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::string> names{"alpha", "beta", "gamma", "delta"};
    // Indexed by the same row as `names`, so a test that adds a name has to add an entry here as
    // well.
    std::vector<int> checked{0, 0, 0, 0};
    int selectionChanges = 0;
    // No row has the number -1, so every row may be selected until a test sets this.
    long forbidden = -1;
    long numberOfRowsInTableView(TableView&) override { return long(names.size()); }
    Value tableView_objectValueForTableColumn_row(TableView&, TableColumn* c, long row) override {
        if (c->identifier() == "check") return Value(checked[size_t(row)]);
        return Value(names[size_t(row)]);
    }
    void tableView_setObjectValue_forTableColumn_row(TableView&, const Value& v, TableColumn* c, long row) override {
        if (c->identifier() == "check") checked[size_t(row)] = int(v.integerValue());
        else names[size_t(row)] = v.stringValue();
    }
    // A std::set is walked in ascending order, so the row numbers are written sorted.
    // tableView_acceptDrop_row_dropOperation relies on that when it erases.
    bool tableView_writeRowsWithIndexes_toPasteboard(TableView&, const std::set<long>& rows, Pasteboard& pb) override {
        Array a;
        for (long r : rows) a.push_back(Value(r));
        return pb.setPropertyList_forType(Value(a), kRowType);
    }
    // Agrees only to a move, and only between rows, and leaves the proposed row as it is. Data
    // without the row type is turned down first.
    unsigned tableView_validateDrop_proposedRow_proposedDropOperation(TableView&, const DraggingInfo& info, long&,
                                                                      TableViewDropOperation& op) override {
        if (!info.pasteboard->propertyListForType(kRowType)) return DragOperationNone;
        return op == TableViewDropOperation::Above ? DragOperationMove : DragOperationNone;
    }
    // `row` is a gap in the list as it was before anything is taken out, so each moved row that
    // lay above the gap shifts the insertion point up by one. Rows 0 and 1 dropped at 3 give 3 - 2
    // = 1: once alpha and beta are out, gamma and delta remain, and inserting at 1 yields gamma,
    // alpha, beta, delta.
    bool tableView_acceptDrop_row_dropOperation(TableView& t, const DraggingInfo& info, long row, TableViewDropOperation) override {
        auto rows = info.pasteboard->propertyListForType(kRowType);
        if (!rows) return false;
        std::vector<std::string> moving;
        long before = row;
        for (auto& v : rows->arrayValue()) {
            moving.push_back(names[size_t(v.integerValue())]);
            if (v.integerValue() < row) --before;
        }
        // Erased from the highest row down, because each erase moves the names behind it and would
        // make the larger numbers wrong.
        for (auto it = rows->arrayValue().rbegin(); it != rows->arrayValue().rend(); ++it)
            names.erase(names.begin() + it->integerValue());
        // `before` is right only for the shortened list, so the insertion has to follow the
        // erasing.
        names.insert(names.begin() + before, moving.begin(), moving.end());
        t.reloadData();
        return true;
    }
    std::optional<bool> tableView_shouldSelectRow(TableView&, long row) override { return row != forbidden; }
    void tableViewSelectionDidChange(TableView&) override { ++selectionChanges; }
};

// Builds the table that most of these tests share: a check-box column 20 wide, a label column 150
// wide and rows 18 high. It keeps only the address of `names`, which therefore has to live as long
// as the table is used.
std::shared_ptr<TableView> makeTable(Names& names) {
    auto t = std::make_shared<TableView>(Rect(0, 0, 200, 100));
    auto check = std::make_shared<TableColumn>("check");
    check->setWidth(20);
    check->setDataCell(std::make_shared<ButtonCell>());
    auto label = std::make_shared<TableColumn>("label");
    label->setWidth(150);
    t->addTableColumn(check);
    t->addTableColumn(label);
    t->setRowHeight(18);
    t->setDelegate(&names);
    t->setDataSource(&names);
    return t;
}

// Sends a full left click at a point given in the view's own coordinates. Qt counts y from the
// top, so for a view that isn't flipped the value is turned over: y = 5 in a view 100 high becomes
// 95.
void click(View& v, const Point& inView, Qt::KeyboardModifiers mods = {}) {
    QWidget* w = ui::widgetOf(&v);
    QPointF q(inView.x, v.isFlipped() ? inView.y : v.frame().height() - inView.y);
    QMouseEvent press(QEvent::MouseButtonPress, q, w->mapToGlobal(q), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &press);
    // The fifth argument names the button that changed, the sixth those still held down, so the
    // release passes NoButton there.
    QMouseEvent release(QEvent::MouseButtonRelease, q, w->mapToGlobal(q), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
}

} // namespace

TEST(Tables, DataSourceFillsRowsAndGeometry) {
    Names names;
    auto t = makeTable(names);
    // No reload has been asked for: setting the data source in makeTable is enough to load the
    // rows.
    EXPECT_EQ(t->numberOfRows(), 4);
    EXPECT_EQ(t->rectOfRow(1), Rect(0, 20, 200, 20)); // 18 + 2 spacing
    // 45 / 20 falls in row 2, while 95 lies beyond the four rows, which end at 80.
    EXPECT_EQ(t->rowAtPoint(Point{5, 45}), 2);
    EXPECT_EQ(t->rowAtPoint(Point{5, 95}), -1);
    EXPECT_EQ(t->columnAtPoint(Point{30, 5}), 1);
    // The column comes first and the row second.
    EXPECT_EQ(t->objectValueAt(1, 2), Value("gamma"));
    // The table was created 100 high; it has taken the height of its rows, 4 * 20.
    EXPECT_EQ(t->frame().height(), 80);
    EXPECT_EQ(t->preparedCellAtColumn_row(1, 3)->stringValue(), "delta");
    names.names.push_back("epsilon");
    names.checked.push_back(0);
    // The table can't see a change in the vectors, so it has to be told to count again.
    t->reloadData();
    EXPECT_EQ(t->numberOfRows(), 5);

    // In a scroll view the table is at least as tall as the visible area.
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 200, 300));
    scroll->setDocumentView(t);
    t->reloadData();
    // Five rows need only 5 * 20 = 100, so the visible height of 300 wins.
    EXPECT_EQ(t->frame().height(), 300);
    EXPECT_EQ(t->enclosingScrollView(), scroll.get());
}

TEST(Tables, ClicksSelectAndToggleCheckBoxes) {
    Names names;
    auto win = Window::windowWithContentRect(Rect(0, 0, 200, 100), TitledWindowMask);
    auto t = makeTable(names);
    win->contentView()->addSubview(t);
    t->setAllowsMultipleSelection(true);
    // Rows are 20 high, so y = 5, 25, 45 and 65 hit rows 0 to 3. An x of 50 falls in the label
    // column, an x of 8 in the check boxes.
    click(*t, Point{50, 5});
    EXPECT_EQ(t->selectedRowIndexes(), (std::set<long>{0}));
    // Shift extends the selection from row 0 through row 2, taking in the row between.
    click(*t, Point{50, 45}, Qt::ShiftModifier);
    EXPECT_EQ(t->selectedRowIndexes(), (std::set<long>{0, 1, 2}));
    click(*t, Point{50, 25}, Qt::ControlModifier); // Ctrl-click toggles one row
    EXPECT_EQ(t->selectedRowIndexes(), (std::set<long>{0, 2}));
    names.forbidden = 3;
    click(*t, Point{50, 65});
    // A plain click normally replaces the selection; on a row that the delegate refuses, the old
    // selection stays and isn't cleared.
    EXPECT_EQ(t->selectedRowIndexes(), (std::set<long>{0, 2}));
    // Three clicks changed the selection; the refused one sent no notice.
    EXPECT_EQ(names.selectionChanges, 3);
    // The check-box cell hands its new state to the data source.
    click(*t, Point{8, 25});
    EXPECT_EQ(names.checked[1], 1);
    click(*t, Point{8, 25});
    EXPECT_EQ(names.checked[1], 0);
    // A table that must keep a selection ignores clicks below the rows.
    t->setAllowsEmptySelection(false);
    t->deselectAll();
    EXPECT_FALSE(t->selectedRowIndexes().empty());
    t->setAllowsEmptySelection(true);
    t->deselectAll();
    EXPECT_TRUE(t->selectedRowIndexes().empty());
}

TEST(Tables, ColumnSelectionAndRowSelectionExcludeEachOther) {
    Names names;
    auto t = makeTable(names);
    t->selectRowIndexes_byExtendingSelection({1}, false);
    int changes = names.selectionChanges;
    // Column 7 doesn't exist; the valid index given along with it must still be used.
    t->selectColumnIndexes_byExtendingSelection({1, 7}, false);
    EXPECT_EQ(t->selectedColumnIndexes(), (std::set<long>{1})) << "a column beyond the table is ignored";
    EXPECT_TRUE(t->selectedRowIndexes().empty());
    // Dropping the row and selecting the column count as one change, so the delegate hears of it
    // once.
    EXPECT_EQ(names.selectionChanges, changes + 1);
    // One at a time unless the table allows several.
    t->selectColumnIndexes_byExtendingSelection({0}, true);
    // Extending was asked for, but with multiple selection off the new column replaces the old
    // one.
    EXPECT_EQ(t->selectedColumnIndexes(), (std::set<long>{0}));
    t->setAllowsMultipleSelection(true);
    t->selectColumnIndexes_byExtendingSelection({1}, true);
    EXPECT_EQ(t->selectedColumnIndexes(), (std::set<long>{0, 1}));
    t->selectRowIndexes_byExtendingSelection({2}, false);
    EXPECT_TRUE(t->selectedColumnIndexes().empty());
    EXPECT_TRUE(t->isRowSelected(2));
    t->selectColumnIndexes_byExtendingSelection({0}, false);
    t->deselectAll();
    EXPECT_TRUE(t->selectedColumnIndexes().empty());
    // A table that forbids an empty selection keeps its columns.
    t->selectColumnIndexes_byExtendingSelection({1}, false);
    t->setAllowsEmptySelection(false);
    t->selectColumnIndexes_byExtendingSelection({}, false);
    // The request for no columns at all is ignored, and the former selection stands.
    EXPECT_EQ(t->selectedColumnIndexes(), (std::set<long>{1}));
}

TEST(Tables, ReverseSequentialColumnsTakeAWidthChangeFromTheLast) {
    Names names;
    auto t = makeTable(names); // check 20, label 150 in a table 200 wide
    auto extra = std::make_shared<TableColumn>("extra");
    extra->setWidth(20);
    extra->setMinWidth(12);
    t->addTableColumn(extra);
    // Takes the place of `names` as delegate and logs each column reported as resized; `names`
    // stays the data source.
    struct ResizeLog : TableViewDelegate {
        std::vector<std::string> resized;
        void tableViewColumnDidResize(TableView&, TableColumn* c) override { resized.push_back(c->identifier()); }
    } log;
    t->setDelegate(&log);

    // No style: columns stay as they are.
    t->setFrameSize(Size{190, t->frame().height()});
    EXPECT_EQ(t->tableColumnWithIdentifier("extra")->width(), 20);
    EXPECT_TRUE(log.resized.empty());

    t->setColumnAutoresizingStyle(TableViewColumnAutoresizingStyle::ReverseSequential);
    struct Step {
        double width;       // the table's new width
        double check, label, extra;
    };
    // The columns (3 points of spacing each) are fitted to each new width: 160 takes
    // 8 from "extra" (down to its minimum) and the rest from "label"; 200 gives the
    // last column all it gains.
    for (const Step& s : {Step{160, 20, 119, 12}, Step{200, 20, 119, 52}}) {
        // Three columns use 3 * 3 = 9 points of spacing. At 160 that leaves 151 for widths that
        // add up to 190, so 39 must go: 8 from "extra" and 31 from "label", 150 - 31 = 119. At 200
        // there are 191 to fill, 40 more than 151, and "extra" grows from 12 to 52.
        t->setFrameSize(Size{s.width, t->frame().height()});
        EXPECT_DOUBLE_EQ(t->tableColumnWithIdentifier("check")->width(), s.check) << s.width;
        EXPECT_DOUBLE_EQ(t->tableColumnWithIdentifier("label")->width(), s.label) << s.width;
        EXPECT_DOUBLE_EQ(t->tableColumnWithIdentifier("extra")->width(), s.extra) << s.width;
    }
    // The log follows the order in which columns give way, last one first. "check" never changes
    // and so never appears.
    EXPECT_EQ(log.resized, (std::vector<std::string>{"extra", "label", "extra"}));
    // A hidden column takes nothing.
    t->tableColumnWithIdentifier("extra")->setHidden(true);
    t->setFrameSize(Size{190, t->frame().height()});
    EXPECT_DOUBLE_EQ(t->tableColumnWithIdentifier("extra")->width(), 52);
    // The hidden column gives up its spacing too, so two gaps of 3 are taken off and "label" gets
    // 164.
    EXPECT_DOUBLE_EQ(t->tableColumnWithIdentifier("label")->width(), 190 - 20 - 6);
    // A shrink below every minimum and back is not lost: the columns fit again.
    t->tableColumnWithIdentifier("extra")->setHidden(false);
    t->setFrameSize(Size{0, t->frame().height()});
    t->setFrameSize(Size{200, t->frame().height()});
    double total = 0;
    for (const auto& c : t->tableColumns()) total += c->width() + 3;
    EXPECT_DOUBLE_EQ(total, 200);
    // `log` was declared after `t` and is destroyed before it, so the table must not keep its
    // address.
    t->setDelegate(nullptr);
}

TEST(Tables, DraggingRowsReordersThroughTheDataSource) {
    // `dropY` picks the gap by its nearness to a row's edge: with rows 20 high, 79 is just above
    // the end of row 3 and means gap 4, 1 means gap 0, and 61 means gap 3.
    struct Case { std::set<long> rows; double dropY; std::vector<std::string> after; };
    const Case cases[] = {
        {{0}, 79, {"beta", "gamma", "delta", "alpha"}},        // below the last row
        {{3}, 1, {"delta", "alpha", "beta", "gamma"}},         // above the first row
        {{0, 1}, 61, {"gamma", "alpha", "beta", "delta"}},     // between gamma and delta
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh list, since a drop changes the order.
        Names names;
        auto t = makeTable(names);
        auto pb = Pasteboard::pasteboardWithUniqueName();
        // The rows are written by the data source, in the same form that it expects at the drop.
        // Without them nothing below makes sense, hence the fatal assertion.
        ASSERT_TRUE(t->writeRowsToPasteboard(c.rows, *pb));
        DraggingInfo info;
        info.pasteboard = pb;
        info.draggingSource = t.get();
        info.sourceOperationMask = DragOperationMove | DragOperationCopy;
        EXPECT_TRUE(t->performDrop(info, Point{50, c.dropY}));
        EXPECT_EQ(names.names, c.after);
    }
    // A drop on a row (not between rows) is refused by this data source; so is a
    // source that allows only copying.
    Names names;
    auto t = makeTable(names);
    auto pb = Pasteboard::pasteboardWithUniqueName();
    t->writeRowsToPasteboard({0}, *pb);
    DraggingInfo info{pb, t.get(), DragOperationEvery, {}, 0};
    // y = 30 is the middle of row 1, which spans 20 to 40, so the drop falls on a row and not in a
    // gap.
    EXPECT_FALSE(t->performDrop(info, Point{50, 30}));
    info.sourceOperationMask = DragOperationCopy;
    // The same point was accepted in the first case above; only the mask differs, and the move
    // that the data source answers with isn't in it.
    EXPECT_FALSE(t->performDrop(info, Point{50, 79}));
    EXPECT_EQ(names.names, (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}));
}

TEST(Pasteboards, TypesMapToMimeTypesAndObjectsStayInProcess) {
    EXPECT_EQ(Pasteboard::mimeTypeForType(kPasteboardTypeFilenames), "text/uri-list");
    // A type without a common MIME name is carried behind a fixed prefix, which the next check
    // strips off again.
    EXPECT_EQ(Pasteboard::mimeTypeForType("ZRThumbnailPboardType"), "application/x-lumio-ZRThumbnailPboardType");
    EXPECT_EQ(Pasteboard::typeForMimeType("application/x-lumio-ZRThumbnailPboardType"), "ZRThumbnailPboardType");

    auto pb = Pasteboard::pasteboardWithUniqueName();
    auto obj = std::make_shared<Pasteboard>(); // any object
    pb->setObjects_forType({Value(ObjectRef(obj))}, "ZRThumbnailPboardType");
    // Each setter adds its own type and leaves the others in place; all three are read back below.
    pb->setFilenames({"/tmp/a b.jpg", "/tmp/c.jpg"});
    pb->setString_forType("hello", kPasteboardTypeString);
    auto objs = pb->objectsForType("ZRThumbnailPboardType");
    ASSERT_TRUE(objs.has_value());
    // The very same object comes back, not a copy of it.
    EXPECT_EQ(objs->front().objectValue(), obj);
    EXPECT_EQ(pb->filenames(), (std::vector<std::string>{"/tmp/a b.jpg", "/tmp/c.jpg"}));
    EXPECT_EQ(pb->stringForType(kPasteboardTypeString), std::optional<std::string>("hello"));
    auto types = pb->types();
    EXPECT_NE(std::find(types.begin(), types.end(), "ZRThumbnailPboardType"), types.end());
    // The list is searched in the order given, and a type that isn't on the pasteboard is passed
    // over.
    EXPECT_EQ(pb->availableTypeFromArray({"Nope", kPasteboardTypeFilenames}), std::optional<std::string>(kPasteboardTypeFilenames));

    // A token from another process names nothing here.
    auto forged = Pasteboard::pasteboardWithUniqueName();
    // The bytes are put in by hand, with no setObjects_forType call behind them, so there is no
    // object for them to lead to.
    forged->setData_forType(Data{'1', ':', '1'}, "objects-ZRThumbnailPboardType");
    EXPECT_FALSE(forged->objectsForType("ZRThumbnailPboardType").has_value());

    // Cut files in the freedesktop form.
    auto files = Pasteboard::pasteboardWithUniqueName();
    // The second argument says that the files were cut and not copied, and it comes back as the
    // second half of the pair.
    files->setFilesForFileManager({"/tmp/x.jpg"}, true);
    auto got = files->filesForFileManager();
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->second);
    EXPECT_EQ(got->first, std::vector<std::string>{"/tmp/x.jpg"});
    auto raw = files->dataForType("x-special/gnome-copied-files");
    EXPECT_FALSE(raw.has_value()); // not a platform type name
    // The general pasteboard is the system clipboard.
    auto general = Pasteboard::generalPasteboard();
    // This replaces whatever the clipboard of the running session held.
    general->clearContents();
    general->setString_forType("clip", kPasteboardTypeString);
    EXPECT_EQ(general->stringForType(kPasteboardTypeString), std::optional<std::string>("clip"));
}

namespace {
struct Node : Object {
    std::string name;
    std::vector<std::shared_ptr<Node>> kids;
    Node(std::string n, std::vector<std::shared_ptr<Node>> k = {}) : name(std::move(n)), kids(std::move(k)) {}
};
// Serves a fixed tree of two top-level items, the first with two children. A null item stands for
// `root`, which is never shown as a row itself.
class Tree : public OutlineViewDataSource {
public:
    std::shared_ptr<Node> root = std::make_shared<Node>("", std::vector<std::shared_ptr<Node>>{
        std::make_shared<Node>("Pictures", std::vector<std::shared_ptr<Node>>{std::make_shared<Node>("2024"), std::make_shared<Node>("2025")}),
        std::make_shared<Node>("Movies")});
    // The cast holds because the only items the outline can pass back are the nodes it got from
    // outlineView_child_ofItem.
    Node& of(const ObjectRef& item) { return item ? static_cast<Node&>(*item) : *root; }
    long outlineView_numberOfChildrenOfItem(OutlineView&, const ObjectRef& item) override { return long(of(item).kids.size()); }
    ObjectRef outlineView_child_ofItem(OutlineView&, long i, const ObjectRef& item) override { return of(item).kids[size_t(i)]; }
    bool outlineView_isItemExpandable(OutlineView&, const ObjectRef& item) override { return !of(item).kids.empty(); }
    Value outlineView_objectValueForTableColumn_byItem(OutlineView&, TableColumn*, const ObjectRef& item) override {
        return Value(of(item).name);
    }
};
} // namespace

TEST(Tables, OutlineRowsFollowExpansion) {
    Tree tree;
    auto o = std::make_shared<OutlineView>(Rect(0, 0, 200, 100));
    o->addTableColumn(std::make_shared<TableColumn>("name"));
    o->setDataSource(&tree);
    // Nothing is expanded yet, so only the two top-level items count as rows.
    EXPECT_EQ(o->numberOfRows(), 2);
    ObjectRef pictures = tree.root->kids[0];
    o->selectRowIndexes_byExtendingSelection({1}, false); // Movies
    o->expandItem(pictures);
    // The rows are now Pictures, 2024, 2025 and Movies; row 2 is therefore a child, at level 1
    // where top-level items have level 0.
    EXPECT_EQ(o->numberOfRows(), 4);
    EXPECT_EQ(o->objectValueAt(0, 2), Value("2025"));
    EXPECT_EQ(o->levelForRow(2), 1);
    EXPECT_EQ(o->parentForItem(o->itemAtRow(2)), pictures);
    EXPECT_EQ(o->selectedRow(), 3); // the selection followed Movies
    o->collapseItem(pictures);
    EXPECT_EQ(o->numberOfRows(), 2);
    // The selection belongs to the item and not to the row number, so it moves back with Movies.
    EXPECT_EQ(o->selectedRow(), 1);
    EXPECT_FALSE(o->isItemExpanded(pictures));
    o->expandItem(tree.root->kids[1]); // not expandable
    EXPECT_EQ(o->numberOfRows(), 2);
}

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {
// Accepts a drag with `answer` when it carries file names and refuses it otherwise. It keeps the
// modifier flags seen on entering and the paths that were dropped.
class DropTarget : public View {
public:
    using View::View;
    unsigned answer = DragOperationCopy;
    std::vector<std::string> dropped;
    std::uint64_t flags = 0;
    unsigned draggingEntered(DraggingInfo& info) override {
        flags = info.modifierFlags;
        return info.pasteboard->filenames().empty() ? DragOperationNone : answer;
    }
    bool performDragOperation(DraggingInfo& info) override {
        dropped = info.pasteboard->filenames();
        return true;
    }
};
} // namespace

TEST(Pasteboards, QtDropsReachRegisteredViewsWithTheirOperations) {
    auto win = Window::windowWithContentRect(Rect(0, 0, 200, 100), TitledWindowMask);
    auto v = std::make_shared<DropTarget>(Rect(0, 0, 200, 100));
    win->contentView()->addSubview(v);
    QWidget* w = ui::widgetOf(v.get());
    // Qt's drag events keep only a pointer to this data, so it must outlive the events built on
    // it.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.jpg")});
    // Not registered: the drag is refused.
    QDragEnterEvent e1(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(w, &e1);
    EXPECT_FALSE(e1.isAccepted());
    v->registerForDraggedTypes({kPasteboardTypeFilenames});
    // A fresh event is needed for each attempt, because acceptance and the chosen action are
    // stored in the event itself.
    QDragEnterEvent e2(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(w, &e2);
    EXPECT_TRUE(e2.isAccepted());
    EXPECT_EQ(e2.dropAction(), Qt::CopyAction);
    EXPECT_EQ(v->flags & AlternateKeyMask, AlternateKeyMask); // a Ctrl-drag copies: Option
    // An operation the source does not allow is refused.
    v->answer = DragOperationLink;
    QDragEnterEvent e3(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(w, &e3);
    EXPECT_FALSE(e3.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(w, &drop);
    EXPECT_EQ(v->dropped, std::vector<std::string>{"/tmp/a.jpg"});
    // Other types pass by.
    QMimeData text;
    text.setText("hello");
    // The view is registered for file names alone, and plain text carries none.
    QDragEnterEvent e4(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(w, &e4);
    EXPECT_FALSE(e4.isAccepted());
}
