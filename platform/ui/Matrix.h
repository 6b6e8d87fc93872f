// Matrix: a grid of buttons, most often radio buttons of which exactly one is on.
//
// In radio mode clicking a cell turns it on and the others off, then sends the
// matrix's action; selectedRow/selectedColumn/selectedTag tell which one.
#pragma once

#include "platform/ui/Button.h"

#include <vector>

namespace pf {

enum class MatrixMode { Radio = 0, Highlight = 1, List = 2, Track = 3 };

class Matrix : public Control {
public:
    Matrix(const Rect& frame, MatrixMode mode, ButtonType cellType, long rows, long columns);
    std::string className() const override { return "Matrix"; }

    MatrixMode mode() const { return mode_; }
    long numberOfRows() const { return rows_; }
    long numberOfColumns() const { return columns_; }
    std::shared_ptr<Button> cellAtRow_column(long row, long column) const;
    std::shared_ptr<Button> cellWithTag(long tag) const;
    const std::vector<std::shared_ptr<Button>>& cells() const { return cells_; }
    Size cellSize() const { return cellSize_; }
    void setCellSize(const Size& s) { cellSize_ = s; tile(); }
    Size intercellSpacing() const { return spacing_; }
    void setIntercellSpacing(const Size& s) { spacing_ = s; tile(); }

    std::shared_ptr<Button> selectedCell() const { return cellAtRow_column(selRow_, selCol_); }
    long selectedRow() const { return selRow_; }
    long selectedColumn() const { return selCol_; }
    long selectedTag() const;
    void selectCellAtRow_column(long row, long column);
    bool selectCellWithTag(long tag);
    void setAllowsEmptySelection(bool on) { allowsEmpty_ = on; }
    int intValue() const override { return int(selectedTag()); }
    Value objectValue() const override { return Value(selectedTag()); }
    void setEnabled(bool on) override;

    void tile();
    void frameSizeDidChange(const Size&) override { tile(); }

private:
    void cellClicked(long index);
    MatrixMode mode_;
    long rows_, columns_;
    std::vector<std::shared_ptr<Button>> cells_;
    Size cellSize_;
    Size spacing_{1, 1};
    long selRow_ = -1, selCol_ = -1;
    bool allowsEmpty_ = false;
};

} // namespace pf
