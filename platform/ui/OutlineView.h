// OutlineView: a table whose rows are a tree of items from a data source.
//
// Items are objects (identity matters; nullptr is the root). Expanded items show
// their children on the rows below them, indented by level. Rows follow the
// expansion; reloadItem asks again for one item's children.
#pragma once

#include "platform/ui/TableView.h"

#include <map>

namespace pf {

class OutlineView;

class OutlineViewDataSource {
public:
    virtual ~OutlineViewDataSource() = default;
    virtual long outlineView_numberOfChildrenOfItem(OutlineView&, const ObjectRef& item) = 0;
    virtual ObjectRef outlineView_child_ofItem(OutlineView&, long index, const ObjectRef& item) = 0;
    virtual bool outlineView_isItemExpandable(OutlineView&, const ObjectRef& item) = 0;
    virtual Value outlineView_objectValueForTableColumn_byItem(OutlineView&, TableColumn*, const ObjectRef&) { return Value(); }
    virtual void outlineView_setObjectValue_forTableColumn_byItem(OutlineView&, const Value&, TableColumn*, const ObjectRef&) {}
    virtual bool outlineView_writeItems_toPasteboard(OutlineView&, const std::vector<ObjectRef>&, Pasteboard&) { return false; }
    // Drops: onto an item (child index -1) or between rows (the parent and the index among its children).
    virtual unsigned outlineView_validateDrop_proposedItem_proposedChildIndex(OutlineView&, const DraggingInfo&, const ObjectRef&, long) {
        return DragOperationNone;
    }
    virtual bool outlineView_acceptDrop_item_childIndex(OutlineView&, const DraggingInfo&, const ObjectRef&, long) { return false; }
};

class OutlineViewDelegate {
public:
    virtual ~OutlineViewDelegate() = default;
    virtual std::optional<bool> outlineView_shouldEditTableColumn_item(OutlineView&, TableColumn*, const ObjectRef&) { return std::nullopt; }
    virtual std::optional<bool> outlineView_shouldSelectItem(OutlineView&, const ObjectRef&) { return std::nullopt; }
    virtual void outlineView_willDisplayCell_forTableColumn_item(OutlineView&, Cell&, TableColumn*, const ObjectRef&) {}
    virtual void outlineViewSelectionDidChange(OutlineView&) {}
    virtual void outlineViewItemDidExpand(OutlineView&, const ObjectRef&) {}
    virtual void outlineViewItemDidCollapse(OutlineView&, const ObjectRef&) {}
};

class OutlineView : public TableView {
public:
    explicit OutlineView(const Rect& frame = Rect());
    ~OutlineView() override;
    std::string className() const override { return "OutlineView"; }

    OutlineViewDataSource* outlineDataSource() const { return source_; }
    void setDataSource(OutlineViewDataSource* ds) { source_ = ds; reloadData(); }
    OutlineViewDelegate* outlineDelegate() const { return odelegate_; }
    void setDelegate(OutlineViewDelegate* d) { odelegate_ = d; }

    void reloadData() override;
    void reloadItem_reloadChildren(const ObjectRef& item, bool children);
    void expandItem(const ObjectRef& item, bool expandChildren = false);
    void collapseItem(const ObjectRef& item, bool collapseChildren = false);
    bool isItemExpanded(const ObjectRef& item) const;
    bool isExpandable(const ObjectRef& item);
    ObjectRef itemAtRow(long row) const;
    long rowForItem(const ObjectRef& item) const;
    long levelForRow(long row) const;
    long levelForItem(const ObjectRef& item) const { return levelForRow(rowForItem(item)); }
    ObjectRef parentForItem(const ObjectRef& item) const;
    // The item and child index a drop at the table's row and operation means.
    std::pair<ObjectRef, long> dropTargetForRow_operation(long row, TableViewDropOperation op) const;
    double indentationPerLevel() const { return indent_; }
    void setIndentationPerLevel(double v) { indent_ = v; setNeedsDisplay(); }
    // The column whose cells are indented and show disclosure triangles (0 by default).
    void setOutlineTableColumn(TableColumn* c) { outlineColumn_ = c; }

    void drawRow_clipRect(long row, const Rect& clip) override;
    void mouseDown(Event& e) override;
    void keyDown(Event& e) override;

protected:
    void selectionDidChange() override;
    // Room a subclass draws in before a row's text (after the disclosure triangle).
    virtual double leadingWidthOfRow(long /*row*/) const { return 0; }
    virtual void drawLeadingOfRow_inRect(long /*row*/, const Rect& /*rect*/) {}

private:
    struct Row {
        ObjectRef item;
        ObjectRef parent;
        long level;
    };
    void rebuild();
    void appendChildren(const ObjectRef& parent, long level);
    class Adapter;
    std::unique_ptr<Adapter> adapter_;
    OutlineViewDataSource* source_ = nullptr;
    OutlineViewDelegate* odelegate_ = nullptr;
    std::vector<Row> rowsList_;
    std::vector<Object*> expanded_;
    std::vector<ObjectRef> expandedHold_;
    TableColumn* outlineColumn_ = nullptr;
    double indent_ = 16;
};

} // namespace pf
