/*
 * Keeps the rows as two parallel lists, paths_ and titles_, which have to change together because
 * one index serves both; selected_ holds a row number, or -1 for none. addShortcut,
 * deleteSelectedItem and renameSelectedItem end in shortcutViewDidChange, while
 * setShortcuts_titles and setTitle_ofRow change rows without it, so a delegate can fill the view
 * from its store without being told of a change. Drawing and clicks share kRowHeight to turn rows
 * into positions and back.
 */
#include "sdk/ui/ZRShortcutView.h"

#include "sdk/ui/ZRAlertDialogController.h"

#include "platform/Path.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

ZRShortcutView::ZRShortcutView(const pf::Rect& frame) : TevKV3View(frame) {}

// Paths are compared as plain text, so "/a" and "/a/" make two rows. The empty title lets
// titleOfRow fall back to the folder's name.
bool ZRShortcutView::addShortcut(const std::string& path) {
    if (path.empty() || std::find(paths_.begin(), paths_.end(), path) != paths_.end()) return false;
    paths_.push_back(path);
    titles_.emplace_back();
    setNeedsDisplay();
    if (delegate_) delegate_->shortcutViewDidChange(*this);
    return true;
}

void ZRShortcutView::setShortcuts_titles(const std::vector<std::string>& paths, const std::vector<std::string>& titles) {
    paths_.clear();
    titles_.clear();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty() || std::find(paths_.begin(), paths_.end(), paths[i]) != paths_.end()) continue;
        paths_.push_back(paths[i]);
        // The title is looked up by the index in the input, not by the row it lands in: paths
        // "/a", "", "/b" with titles "A", "x", "B" keep "A" and "B".
        titles_.push_back(i < titles.size() ? titles[i] : std::string());
    }
    selected_ = -1;
    setNeedsDisplay();
}

void ZRShortcutView::action(pf::Object*) {
    if (delegate_) addShortcut(delegate_->shortcutViewCurrentFolder(*this));
}

void ZRShortcutView::selectRow(long row) {
    // A row outside the list, such as from a click below the last one, clears the selection
    // without telling the delegate.
    selected_ = (row >= 0 && row < long(paths_.size())) ? row : -1;
    setNeedsDisplay();
    if (selected_ >= 0 && delegate_) delegate_->shortcutView_didSelectPath(*this, paths_[std::size_t(selected_)]);
}

void ZRShortcutView::deleteSelectedItem(pf::Object*) {
    if (selected_ < 0) return;
    paths_.erase(paths_.begin() + selected_);
    titles_.erase(titles_.begin() + selected_);
    // The old index would now name the following row, or none after the last.
    selected_ = -1;
    setNeedsDisplay();
    if (delegate_) delegate_->shortcutViewDidChange(*this);
}

std::string ZRShortcutView::titleOfRow(long row) const {
    if (row < 0 || row >= long(paths_.size())) return {};
    if (!titles_[std::size_t(row)].empty()) return titles_[std::size_t(row)];
    const std::string& path = paths_[std::size_t(row)];
    const std::string name = pf::path::lastComponent(path);
    return name.empty() ? path : name;
}

void ZRShortcutView::setTitle_ofRow(const std::string& title, long row) {
    if (row < 0 || row >= long(paths_.size())) return;
    titles_[std::size_t(row)] = title;
    setNeedsDisplay();
}

void ZRShortcutView::renameSelectedItem(pf::Object*) {
    if (selected_ < 0) return;
    ZRAlertDialogController alert;
    alert.setFromWindow(window());
    auto name = alert.doAlertWithInputText_defaultText("IDGZ_SHORTCUT_RENAME", titleOfRow(selected_));
    if (!name) return;
    const auto b = name->find_first_not_of(" \t\r\n");
    // An empty name gives the row the folder's name again.
    setTitle_ofRow(b == std::string::npos ? std::string() : name->substr(b, name->find_last_not_of(" \t\r\n") - b + 1),
                   selected_);
    if (delegate_) delegate_->shortcutViewDidChange(*this);
}

void ZRShortcutView::mouseDown(pf::Event& e) {
    pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    // The view is flipped, so y grows downwards from row 0: y = 45 gives 45 / 20 = 2.25, row 2.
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
        const std::string name = titleOfRow(long(i));
        pf::TextAttributes attrs;
        attrs.font = pf::Font::systemFontOfSize(12);
        attrs.color = pf::Color::controlTextColor();
        attrs.lineBreak = pf::LineBreakMode::TruncateMiddle;
        g->drawStringInRect(name, row.inset(6, 2), attrs);
    }
}
