/*
 * Builds a fixed grid of buttons and tracks which one is selected. The buttons lie row by row in
 * one vector, so row * columns + column ties together positions, initial tags and click handlers.
 * A click updates the selection before the matrix's own action is sent, while selecting from code
 * sends none.
 */
#include "platform/ui/Matrix.h"

namespace pf {

Matrix::Matrix(const Rect& frame, MatrixMode mode, ButtonType type, long rows, long columns)
    : Control(frame), mode_(mode), rows_(std::max(0L, rows)), columns_(std::max(0L, columns)) {
    cellSize_ = Size{columns_ ? frame.width() / columns_ : 0, rows_ ? frame.height() / rows_ : 0};
    for (long i = 0; i < rows_ * columns_; ++i) {
        auto b = std::make_shared<Button>(Rect(), type);
        b->setTag(i);
        // The handler captures the index rather than the tag, so changing a button's tag later
        // does not upset clicks.
        b->setHandler([this, i](Control&) { cellClicked(i); });
        cells_.push_back(b);
        addSubview(b);
    }
    if (mode_ == MatrixMode::Radio && !cells_.empty()) selectCellAtRow_column(0, 0);
    tile();
}

std::shared_ptr<Button> Matrix::cellAtRow_column(long row, long column) const {
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
    return cells_[size_t(row * columns_ + column)];
}

std::shared_ptr<Button> Matrix::cellWithTag(long tag) const {
    for (auto& c : cells_)
        if (c->tag() == tag) return c;
    return nullptr;
}

long Matrix::selectedTag() const {
    auto c = selectedCell();
    return c ? c->tag() : -1;
}

void Matrix::selectCellAtRow_column(long row, long column) {
    auto cell = cellAtRow_column(row, column);
    // In radio mode a position outside the grid keeps the current selection, unless an empty one
    // is allowed.
    if (!cell && !allowsEmpty_ && mode_ == MatrixMode::Radio) return;
    selRow_ = cell ? row : -1;
    selCol_ = cell ? column : -1;
    // With no cell, nothing compares equal and all buttons go off.
    if (mode_ == MatrixMode::Radio)
        for (auto& c : cells_) c->setState(c == cell ? OnState : OffState);
}

bool Matrix::selectCellWithTag(long tag) {
    for (long i = 0; i < long(cells_.size()); ++i)
        if (cells_[size_t(i)]->tag() == tag) {
            // Index 5 in a grid of 3 columns is row 1, column 2. A cell exists here, so columns_
            // is not zero.
            selectCellAtRow_column(i / columns_, i % columns_);
            return true;
        }
    return false;
}

void Matrix::setEnabled(bool on) {
    Control::setEnabled(on);
    for (auto& c : cells_) c->setEnabled(on);
}

void Matrix::cellClicked(long i) {
    selectCellAtRow_column(i / columns_, i % columns_);
    sendAction();
}

void Matrix::tile() {
    // Row 0 is the top row.
    for (long r = 0; r < rows_; ++r)
        for (long c = 0; c < columns_; ++c) {
            double x = c * (cellSize_.width + spacing_.width);
            double yTop = r * (cellSize_.height + spacing_.height);
            // Turns the distance from the top into a bottom-left origin: in a frame 100 high with
            // cells of 20 and spacing 1, row 1 starts 21 down and gets y 59.
            cells_[size_t(r * columns_ + c)]->setFrame(Rect(x, frame().height() - yTop - cellSize_.height, cellSize_.width, cellSize_.height));
        }
}

} // namespace pf
