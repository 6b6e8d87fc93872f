// The folder tree's check boxes (check-box mode).
#include "sdk/folderview/FolderView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace {
// Keeps the set of ticked folders and draws a box for each row from it. Only the ticked paths
// themselves are stored; the inherited tick and the dash are worked out from path prefixes
// whenever they are asked for, so they need no updating when folders are listed or removed.
// setChecked keeps the stored paths from nesting, and the drawing code relies on the same queries
// it uses.
constexpr double kBoxArea = 18, kBoxSize = 12;
} // namespace

void FolderView::setCheckBoxMode(bool on) {
    if (on == checkBoxMode_) return;
    checkBoxMode_ = on;
    checked_.clear();
    setNeedsDisplay();
}

// True for the folder itself too, so callers that must tell an own tick from an inherited one also
// search checked_ for the exact path.
bool FolderView::isChecked(const std::string& path) const {
    return std::any_of(checked_.begin(), checked_.end(), [&](const std::string& c) { return FolderNode::isPathSameOrBelow(path, c); });
}

bool FolderView::isPartlyChecked(const std::string& path) const {
    // The arguments are swapped compared with isChecked: here the ticked path must lie below the
    // asked one.
    return !isChecked(path) &&
           std::any_of(checked_.begin(), checked_.end(), [&](const std::string& c) { return FolderNode::isPathSameOrBelow(c, path); });
}

bool FolderView::setChecked(const std::string& path, bool on) {
    if (!checkBoxMode_ || path.empty()) return false;
    const bool itself = std::find(checked_.begin(), checked_.end(), path) != checked_.end();
    // A folder below a ticked one goes with it.
    if (isChecked(path) && !itself) return false;
    // Asking for the state the folder already has succeeds without a redraw or a handler call.
    if (on == itself) return true;
    if (on) {
        // With /a/b and /c ticked, ticking /a leaves /c, /a. Unticking /a later does not bring
        // /a/b back.
        checked_.erase(std::remove_if(checked_.begin(), checked_.end(), [&](const std::string& c) { return FolderNode::isPathSameOrBelow(c, path); }),
                       checked_.end());
        checked_.push_back(path);
    } else {
        checked_.erase(std::remove(checked_.begin(), checked_.end(), path), checked_.end());
    }
    setNeedsDisplay();
    // Called last, so the handler sees the finished list.
    if (checkedHandler_) checkedHandler_(checked_);
    return true;
}

double FolderView::leadingWidthOfRow(long) const { return checkBoxMode_ ? kBoxArea : 0; }

pf::Rect FolderView::checkBoxRectOfRow(long row) const {
    if (!checkBoxMode_ || row < 0 || row >= numberOfRows()) return pf::Rect();
    const pf::Rect f = frameOfCellAtColumn_row(0, row);
    const double x = f.minX() + levelForRow(row) * indentationPerLevel() + 16;
    // Centres the box in its area: (18 - 12) / 2 leaves 3 on either side.
    return pf::Rect(x + (kBoxArea - kBoxSize) / 2, f.midY() - kBoxSize / 2, kBoxSize, kBoxSize);
}

void FolderView::drawLeadingOfRow_inRect(long row, const pf::Rect&) {
    auto* c = pf::GraphicsContext::current();
    auto node = nodeAtRow(row);
    if (!c || !node) return;
    const pf::Rect box = checkBoxRectOfRow(row);
    const bool ticked = isChecked(node->getPath());
    const bool own = std::find(checked_.begin(), checked_.end(), node->getPath()) != checked_.end();
    c->setFillColor(pf::Color::whiteColor());
    c->fillRect(box);
    c->setStrokeColor(pf::Color::darkGrayColor());
    c->strokeRect(box, 1);
    if (ticked) {
        // A tick; grey where it comes from a folder above.
        pf::BezierPath tick;
        // Offsets run from the visual top edge, so the tick stays upright whether y grows
        // downwards or upwards.
        const double top = isFlipped() ? box.minY() : box.maxY(), down = isFlipped() ? 1 : -1;
        tick.moveToPoint(pf::Point{box.minX() + 2.5, top + down * 6.5});
        tick.lineToPoint(pf::Point{box.minX() + 5, top + down * 9.5});
        tick.lineToPoint(pf::Point{box.minX() + 9.5, top + down * 2.5});
        tick.setLineWidth(2);
        c->setStrokeColor(own ? pf::Color::blackColor() : pf::Color::grayColor());
        c->strokePath(tick);
    } else if (isPartlyChecked(node->getPath())) {
        c->setFillColor(pf::Color::darkGrayColor());
        c->fillRect(pf::Rect(box.minX() + 3, box.midY() - 1, kBoxSize - 6, 2));
    }
}
