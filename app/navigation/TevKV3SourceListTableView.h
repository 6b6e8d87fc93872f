// TevKV3SourceListTableView: a table of the source list. A selection in one table
// clears the selection of its related tables, its height follows its number of
// rows (18 points a row; its scroll view 20), and the selected row is drawn with
// the skin's source-list button images.
#pragma once

#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/ZRTableView.h"

#include <memory>
#include <vector>

class TevKV3SourceListTableView : public ZRTableView {
public:
    explicit TevKV3SourceListTableView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "TevKV3SourceListTableView"; }

    // Every table of the list clears the selection of every other one.
    static void makeRelationBetweenViewsInArray(const std::vector<std::shared_ptr<TevKV3SourceListTableView>>& tables);
    void addSelectionRelatedView(TevKV3SourceListTableView* table);
    void removeSelectionRelatedView(TevKV3SourceListTableView* table);
    const std::vector<TevKV3SourceListTableView*>& selectionRelatedViewArray() const { return related_; }

    void selectRowIndexes_byExtendingSelection(const std::set<long>& rows, bool extend) override;
    void selectColumnIndexes_byExtendingSelection(const std::set<long>& columns, bool extend) override;
    void selectAll() override;
    void reloadData() override;
    void fitHeight() override {}
    void fitHeightWithContents();

    const std::shared_ptr<TevLCRImageComposer>& backImageHilite() const { return hilite_; }
    const std::shared_ptr<TevLCRImageComposer>& backImageNormal() const { return normal_; }
    void highlightSelectionInClipRect(const pf::Rect& clip) override;
    void handleSkinChanged(const pf::Notification& n) override;

    ~TevKV3SourceListTableView() override;

private:
    void clearRelated();
    std::vector<TevKV3SourceListTableView*> related_;
    std::shared_ptr<TevLCRImageComposer> hilite_, normal_;
};
