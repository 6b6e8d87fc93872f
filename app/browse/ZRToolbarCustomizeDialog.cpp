/*
 * Runs a modal sheet in which one array of item records, current_, is edited through two tables.
 * The list table shows current_ as it stands, and the palette is worked out from it on demand, so
 * neither table has a copy to keep in step. The buttons call the edit methods, which change
 * current_ and then call reload. showDialog runs the modal loop, which the OK, Cancel and Escape
 * handlers end with 1 or 0. Edits go straight into current_ and a cancel does not roll them back,
 * so a caller looks at the answer before using the list.
 */
#include "app/browse/ZRToolbarCustomizeDialog.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/ui/ZRIconedCell.h"

#include <algorithm>

namespace {

// Set for the length of the modal loop in showDialog and null outside it. It does not own the
// dialog.
ZRToolbarCustomizeDialog* gRunning = nullptr;

bool isSeparator(const pf::Value& r) { return ZRToolbarPlaceholderView::kindOfRecord(r) == ZRToolbarPlaceholderView::kItemKindSeparator; }

// The label of a record is a text key, looked up here for display. A record without a string label
// is shown by its tag number, so tag 12 reads "12".
std::string titleOf(const pf::Value& r) {
    if (isSeparator(r)) return zrbrows::text("IDGZ_TBCUSTOM_SEPARATOR");
    if (r.isDictionary()) {
        auto it = r.dictionaryValue().find("label");
        if (it != r.dictionaryValue().end() && it->second.isString()) return zrbrows::text(it->second.stringValue());
    }
    return std::to_string(ZRToolbarPlaceholderView::tagOfRecord(r));
}

std::shared_ptr<pf::Button> pushButton(const pf::Rect& frame, const std::string& id, std::function<void(pf::Control&)> h) {
    auto b = std::make_shared<pf::Button>(frame, pf::ButtonType::MomentaryPushIn);
    b->setTitle(zrbrows::text(id));
    b->setHandler(std::move(h));
    return b;
}

// Escape, which no control of the sheet uses, cancels it.
class EscapeCancels : public pf::Responder {
public:
    // Ends the modal loop with the same code as the Cancel button. Other keys go on to the base
    // class, so this responder swallows nothing else.
    void keyDown(pf::Event& e) override {
        if (e.keyCode == pf::KeyCode::Escape) pf::Application::sharedApplication().stopModalWithCode(0);
        else pf::Responder::keyDown(e);
    }
};

} // namespace

// The rows of one table: the palette or the tool bar list.
class ZRToolbarCustomizeDialog::Rows : public pf::TableViewDataSource {
public:
    // Takes a function and not an array, so that a table reads the state of the dialog at the time
    // it asks.
    explicit Rows(std::function<pf::Array()> rows) : rows_(std::move(rows)) {}
    long numberOfRowsInTableView(pf::TableView&) override { return long(rows_().size()); }
    // The array is fetched anew for each cell and the row is checked against that fetch. A row
    // past the end, or a negative one, gives an empty value.
    pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn*, long row) override {
        const pf::Array r = rows_();
        return row >= 0 && row < long(r.size()) ? pf::Value(titleOf(r[std::size_t(row)])) : pf::Value();
    }

private:
    std::function<pf::Array()> rows_;
};

ZRToolbarCustomizeDialog::ZRToolbarCustomizeDialog() {
    // Both row sources have to exist before build, which hands their raw pointers to the tables.
    paletteRows_ = std::make_unique<Rows>([this] { return paletteItems(); });
    listRows_ = std::make_unique<Rows>([this] { return current_; });
    build();
}

ZRToolbarCustomizeDialog::~ZRToolbarCustomizeDialog() {
    // The tables are shared and callers can reach them, while the row sources die with the dialog
    // and call back into it. Cutting the link first keeps a surviving table from asking a
    // destroyed source.
    if (palette_) palette_->setDataSource(nullptr);
    if (list_) list_->setDataSource(nullptr);
    if (gRunning == this) gRunning = nullptr;
}

ZRToolbarCustomizeDialog* ZRToolbarCustomizeDialog::runningDialog() { return gRunning; }

void ZRToolbarCustomizeDialog::build() {
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 640, 420), pf::TitledWindowMask);
    window_->setIdentifier("ZRToolbarCustomizeDialog");
    window_->setTitle(zrbrows::text("IDGZ_CUSTOMIZE_TOOLBAR"));
    auto content = window_->contentView();
    // Makes one titled, scrolling table. The frame is that of the scroll view, and the header sits
    // 4 above its top: for y 96 and height 290 it starts at 390 and ends at 408, inside the 420 of
    // the window.
    auto table = [&](const pf::Rect& frame, Rows* rows, const std::string& headerID) {
        auto header = pf::TextField::labelWithString(zrbrows::text(headerID));
        header->setFrame(pf::Rect(frame.origin.x, frame.origin.y + frame.size.height + 4, frame.size.width, 18));
        content->addSubview(header);
        auto scroll = std::make_shared<pf::ScrollView>(frame);
        scroll->setHasVerticalScroller(true);
        auto t = std::make_shared<pf::TableView>(pf::Rect(0, 0, frame.size.width, frame.size.height));
        auto col = std::make_shared<pf::TableColumn>("title");
        col->setWidth(frame.size.width - 20);
        // The lists are white in every skin: dark text.
        auto cell = std::make_shared<ZRIconedCell>();
        cell->setOwnTextColor(pf::Color::blackColor());
        col->setDataCell(cell);
        t->addTableColumn(col);
        t->setAllowsMultipleSelection(true);
        scroll->setDocumentView(t);
        content->addSubview(scroll);
        t->setDataSource(rows);
        return t;
    };
    palette_ = table(pf::Rect(14, 96, 240, 290), paletteRows_.get(), "IDGZ_TBCUSTOM_AVAILABLE");
    list_ = table(pf::Rect(386, 96, 240, 290), listRows_.get(), "IDGZ_TBCUSTOM_CURRENT");
    auto at = [](double y) { return pf::Rect(266, y, 108, 28); };
    content->addSubview(pushButton(at(330), "IDGZ_TBCUSTOM_ADD", [this](pf::Control&) {
        // New items go in after the selected row, or at the end when nothing is selected. With row
        // 2 selected they are inserted before row 3.
        long row = list_->selectedRow();
        addPaletteRows_beforeRow(palette_->selectedRowIndexes(), row < 0 ? long(current_.size()) : row + 1);
    }));
    content->addSubview(pushButton(at(294), "IDGZ_TBCUSTOM_REMOVE", [this](pf::Control&) { removeRows(list_->selectedRowIndexes()); }));
    content->addSubview(pushButton(at(240), "IDGZ_TBCUSTOM_UP", [this](pf::Control&) { moveRow_by(list_->selectedRow(), -1); }));
    content->addSubview(pushButton(at(204), "IDGZ_TBCUSTOM_DOWN", [this](pf::Control&) { moveRow_by(list_->selectedRow(), 1); }));
    content->addSubview(pushButton(at(150), "IDGZ_TBCUSTOM_DEFAULT", [this](pf::Control&) { resetToDefault(); }));
    labelsCheck_ = std::make_shared<pf::Button>(pf::Rect(14, 58, 300, 22), pf::ButtonType::Switch);
    labelsCheck_->setTitle(zrbrows::text("IDGZ_TBCUSTOM_SHOW_LABELS"));
    largeCheck_ = std::make_shared<pf::Button>(pf::Rect(386, 58, 240, 22), pf::ButtonType::Switch);
    largeCheck_->setTitle(zrbrows::text("IDGZ_TBCUSTOM_LARGE_BUTTONS"));
    content->addSubview(labelsCheck_);
    content->addSubview(largeCheck_);
    auto cancel = pushButton(pf::Rect(426, 14, 96, 30), "IDGZ_CANCEL",
                             [](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); });
    auto ok = pushButton(pf::Rect(530, 14, 96, 30), "IDGZ_OK",
                         [](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(1); });
    content->addSubview(cancel);
    content->addSubview(ok);
    // Return confirms, Escape cancels.
    window_->setDefaultButtonCell(ok.get());
    // The window gets a raw pointer to this responder, so the member is what keeps it alive.
    keys_ = std::make_shared<EscapeCancels>();
    window_->setNextResponder(keys_.get());
}

void ZRToolbarCustomizeDialog::setCurrentToolButtonsData(const pf::Array& records) {
    // The palette leaves out what current_ holds, so a new list changes both tables.
    current_ = records;
    reload();
}

void ZRToolbarCustomizeDialog::setAvailableToolButtonsData(const pf::Array& records) {
    available_ = records;
    reload();
}

void ZRToolbarCustomizeDialog::setShowButtonIconSize(bool large) { largeCheck_->setState(large ? pf::OnState : pf::OffState); }
void ZRToolbarCustomizeDialog::setButtonTextVisible(bool visible) { labelsCheck_->setState(visible ? pf::OnState : pf::OffState); }
bool ZRToolbarCustomizeDialog::getButtonTextVisible() const { return labelsCheck_->state() == pf::OnState; }

// Keeps the order of available_ and compares by tag alone. With tags 1, 2, 3 available and 2 in
// the tool bar, the result is 1, 3 and the separator. Separators in available_ are skipped, so
// exactly one ends the palette.
pf::Array ZRToolbarCustomizeDialog::paletteItems() const {
    pf::Array out;
    for (const auto& r : available_) {
        if (isSeparator(r)) continue;
        const int tag = ZRToolbarPlaceholderView::tagOfRecord(r);
        const bool shown = std::any_of(current_.begin(), current_.end(), [&](const pf::Value& c) {
            return !isSeparator(c) && ZRToolbarPlaceholderView::tagOfRecord(c) == tag;
        });
        if (!shown) out.push_back(r);
    }
    out.push_back(ZRToolbarPlaceholderView::separatorRecord());
    return out;
}

void ZRToolbarCustomizeDialog::addPaletteRows_beforeRow(const std::set<long>& paletteRows, long row) {
    // The row numbers refer to the palette as it is before the insertion. It is computed first
    // because adding items to current_ takes them out of the palette.
    const pf::Array palette = paletteItems();
    // The size itself is allowed and means the end: with 4 items, row 9 becomes 4 and a negative
    // row becomes 0.
    row = std::clamp(row, 0L, long(current_.size()));
    pf::Array add;
    for (long r : paletteRows)
        if (r >= 0 && r < long(palette.size())) add.push_back(palette[std::size_t(r)]);
    current_.insert(current_.begin() + row, add.begin(), add.end());
    reload();
}

void ZRToolbarCustomizeDialog::removeRows(const std::set<long>& rows) {
    // Goes from the highest row down, so that an erase does not shift the rows still to come. Rows
    // 1 and 3 of A B C D E take out D, then B; upwards, the second erase would hit E.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it >= 0 && *it < long(current_.size())) current_.erase(current_.begin() + *it);
    reload();
}

void ZRToolbarCustomizeDialog::moveRow_by(long row, long delta) {
    // The two rows change places, which for a delta of 1 or -1 is a move by one. No selection, or
    // a step past either end, leaves the list and the selection alone.
    const long to = row + delta;
    if (row < 0 || row >= long(current_.size()) || to < 0 || to >= long(current_.size())) return;
    std::swap(current_[std::size_t(row)], current_[std::size_t(to)]);
    reload();
    // The reload has just cleared the selection. Selecting the item in its new place lets repeated
    // clicks carry the same item further.
    list_->selectRowIndexes_byExtendingSelection({to}, false);
}

void ZRToolbarCustomizeDialog::resetToDefault() {
    // Copies the default list, so later edits do not touch it. If no default was set, this empties
    // the tool bar.
    current_ = default_;
    reload();
}

void ZRToolbarCustomizeDialog::reload() {
    if (palette_) {
        // Selected row numbers would name other items after an edit, so the selection goes before
        // the data is read again.
        palette_->deselectAll();
        palette_->reloadData();
    }
    if (list_) {
        list_->deselectAll();
        list_->reloadData();
    }
}

int ZRToolbarCustomizeDialog::showDialog(pf::Window* parent) {
    if (parent) {
        // Centres the sheet across the parent with its top 40 below the parent's top. For a parent
        // at 100, 100 of 1000 by 800 and a frame of 640 by 420, the origin is 280, 440 and the top
        // is at 860 of 900.
        const pf::Rect p = parent->frame(), me = window_->frame();
        window_->setFrameOrigin(pf::Point{p.origin.x + (p.size.width - me.size.width) / 2,
                                          p.origin.y + p.size.height - me.size.height - 40});
    } else {
        window_->center();
    }
    // Keeping the outer dialog lets a second one run inside its modal loop: when the inner one
    // ends, runningDialog answers the outer one again.
    auto* previous = gRunning;
    gRunning = this;
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    gRunning = previous;
    window_->orderOut();
    // Whatever ends the loop with a code other than 1 counts as a cancel.
    return code == 1 ? 1 : 0;
}
