#include "sdk/ui/ZRShortcutView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

ZRShortcutView::ZRShortcutView(const pf::Rect& frame) : TevKV3View(frame) {}

bool ZRShortcutView::addShortcut(const std::string& path) {
    if (path.empty() || std::find(paths_.begin(), paths_.end(), path) != paths_.end()) return false;
    paths_.push_back(path);
    setNeedsDisplay();
    return true;
}

void ZRShortcutView::action(pf::Object*) {
    if (delegate_) addShortcut(delegate_->shortcutViewCurrentFolder(*this));
}

void ZRShortcutView::selectRow(long row) {
    selected_ = (row >= 0 && row < long(paths_.size())) ? row : -1;
    setNeedsDisplay();
    if (selected_ >= 0 && delegate_) delegate_->shortcutView_didSelectPath(*this, paths_[std::size_t(selected_)]);
}

void ZRShortcutView::deleteSelectedItem(pf::Object*) {
    if (selected_ < 0) return;
    paths_.erase(paths_.begin() + selected_);
    selected_ = -1;
    setNeedsDisplay();
}

void ZRShortcutView::mouseDown(pf::Event& e) {
    pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    selectRow(long(p.y / kRowHeight));
}

void ZRShortcutView::draw(const pf::Rect& dirty) {
    TevKV3View::draw(dirty);
    auto* g = pf::GraphicsContext::current();
    if (!g) return;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        pf::Rect row(0, double(i) * kRowHeight, bounds().width(), kRowHeight);
        if (long(i) == selected_) {
            g->setFillColor(pf::Color::selectedControlColor());
            g->fillRect(row);
        }
        std::string name = paths_[i];
        if (auto slash = name.find_last_of('/'); slash != std::string::npos && slash + 1 < name.size())
            name = name.substr(slash + 1);
        pf::TextAttributes attrs;
        attrs.font = pf::Font::systemFontOfSize(12);
        attrs.color = pf::Color::controlTextColor();
        attrs.lineBreak = pf::LineBreakMode::TruncateMiddle;
        g->drawStringInRect(name, row.inset(6, 2), attrs);
    }
}
