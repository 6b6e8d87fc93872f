/*
 * Shows a menu's items as a choice on a push button and keeps the index of the selected one.
 * Changes to the items or the selection adjust selected_ and end in
 * synchronizeTitleAndSelectedItem(), which brings check marks, button text and icon in line. A
 * click runs performClick(), which opens the menu and passes the chosen item to userSelected(),
 * which selects it and sends the action. In pull-down mode the title is a separate string and a
 * choice leaves the selection alone.
 */
#include "platform/ui/PopUpButton.h"

#include "platform/ui/ImagePrivate.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ViewPrivate.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>

namespace pf {

namespace {
QPushButton* qbutton(const View* v) { return qobject_cast<QPushButton*>(ui::widgetOf(v)); }
} // namespace

PopUpButton::PopUpButton(const Rect& frame, bool pullsDown)
    : Control(frame, std::make_unique<View::Impl>(true)), menu_(Menu::menuWithTitle()), pullsDown_(pullsDown) {
    auto* b = new ui::Hosted<QPushButton>(impl());
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 6px; padding-right: 18px; }"));
    QObject::connect(b, &QPushButton::clicked, [this] { performClick(); });
    View::Impl::replaceWidget(this, b, true);
    // Keeps the enabled flags as set on the items; userSelected() relies on them.
    menu_->setAutoenablesItems(false);
}

void PopUpButton::setMenu(MenuRef m) {
    menu_ = m ? std::move(m) : Menu::menuWithTitle();
    // An index into the old menu means nothing in the new one, so selection restarts at the first
    // item, or -1 if there is none.
    selected_ = menu_->numberOfItems() > 0 ? 0 : -1;
    synchronizeTitleAndSelectedItem();
}

void PopUpButton::addItemWithTitle(const std::string& title) {
    // A title already present moves to the end, as the platform does.
    long existing = menu_->indexOfItemWithTitle(title);
    // Removal also corrects selected_. With A, B, C and B selected, adding A again gives B, C, A
    // with B still selected; adding B again selects A.
    if (existing >= 0) removeItemAtIndex(existing);
    menu_->addItem(MenuItem::itemWithTitle(title));
    if (selected_ < 0) selected_ = 0;
    synchronizeTitleAndSelectedItem();
}

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
    for (auto& t : titles) addItemWithTitle(t);
}

void PopUpButton::insertItemWithTitle_atIndex(const std::string& title, long index) {
    long existing = menu_->indexOfItemWithTitle(title);
    if (existing >= 0) removeItemAtIndex(existing);
    menu_->insertItem_atIndex(MenuItem::itemWithTitle(title), index);
    // The first item of an empty menu becomes selected. Otherwise an insertion at or before the
    // selection shifts it along: with index 1 selected, inserting at 0 makes it 2, the same item.
    // The index counts positions after a duplicate was removed.
    if (selected_ < 0) selected_ = 0;
    else if (index <= selected_) ++selected_;
    synchronizeTitleAndSelectedItem();
}

void PopUpButton::removeAllItems() {
    menu_->removeAllItems();
    selected_ = -1;
    synchronizeTitleAndSelectedItem();
}

void PopUpButton::removeItemAtIndex(long index) {
    if (index < 0 || index >= menu_->numberOfItems()) return;
    menu_->removeItemAtIndex(index);
    if (index < selected_) --selected_;
    else if (index == selected_) selected_ = menu_->numberOfItems() > 0 ? 0 : -1;
    synchronizeTitleAndSelectedItem();
}

std::vector<std::string> PopUpButton::itemTitles() const {
    std::vector<std::string> r;
    for (auto& i : menu_->itemArray()) r.push_back(i->title());
    return r;
}

std::string PopUpButton::titleOfSelectedItem() const {
    auto i = selectedItem();
    return i ? i->title() : std::string();
}

void PopUpButton::selectItemAtIndex(long index) {
    // An index out of range clears the selection instead of being ignored.
    selected_ = index >= 0 && index < menu_->numberOfItems() ? index : -1;
    synchronizeTitleAndSelectedItem();
}

// An unknown tag leaves the selection as it is and answers false, whereas selecting by an unknown
// title clears it.
bool PopUpButton::selectItemWithTag(long tag) {
    long i = menu_->indexOfItemWithTag(tag);
    if (i < 0) return false;
    selectItemAtIndex(i);
    return true;
}

void PopUpButton::selectItemWithTitle(const std::string& t) { selectItemAtIndex(menu_->indexOfItemWithTitle(t)); }
void PopUpButton::selectItem(const MenuItem* item) { selectItemAtIndex(item ? menu_->indexOfItem(item) : -1); }

// Answers -1 without a selection, which an item tagged -1 gives as well.
long PopUpButton::selectedTag() const {
    auto i = selectedItem();
    return i ? i->tag() : -1;
}

std::string PopUpButton::title() const { return pullsDown_ ? pullDownTitle_ : titleOfSelectedItem(); }

void PopUpButton::setTitle(const std::string& t) {
    if (pullsDown_) {
        pullDownTitle_ = t;
        synchronizeTitleAndSelectedItem();
        return;
    }
    long i = menu_->indexOfItemWithTitle(t);
    // A pop-up's title is its selected item, so a missing title is added first and its index
    // looked up again.
    if (i < 0) addItemWithTitle(t), i = menu_->indexOfItemWithTitle(t);
    selectItemAtIndex(i);
}

// Marks the selected item and unmarks the others, so the menu opens with one check mark at most.
// Pull-down items keep their own states.
void PopUpButton::synchronizeTitleAndSelectedItem() {
    for (long k = 0; k < menu_->numberOfItems(); ++k)
        if (!pullsDown_) menu_->itemAtIndex(k)->setState(k == selected_ ? OnState : OffState);
    if (auto* b = qbutton(this)) {
        b->setText(QString::fromStdString(title()) + QStringLiteral("  \u25BE"));
        // The chosen item's image shows on the button as in its menu.
        const auto item = pullsDown_ ? nullptr : selectedItem();
        if (item && item->image() && item->image()->impl()) {
            const QImage& image = item->image()->impl()->image;
            b->setIcon(QIcon(QPixmap::fromImage(image)));
            // Without this Qt would scale the image down to the button's default icon size.
            b->setIconSize(image.size());
        } else {
            // Clears the icon a previously selected item may have left.
            b->setIcon(QIcon());
        }
    }
    setNeedsDisplay();
}

void PopUpButton::userSelected(long index) {
    if (index < 0 || index >= menu_->numberOfItems()) return;
    auto item = menu_->itemAtIndex(index);
    // Such a pick changes nothing and sends no action.
    if (!item->isEnabled() || item->isSeparatorItem()) return;
    // Selects before sending, so the action's receiver reads the new choice.
    if (!pullsDown_) selectItemAtIndex(index);
    sendAction();
}

void PopUpButton::performClick() {
    if (!isEnabled()) return;
    // Items keep their own actions; choosing one also selects it here.
    std::vector<std::function<void()>> none;
    MenuItem* chosen = nullptr;
    {
        auto keep = weak_from_this().lock();
        auto pos = selectedItem();
        // The bottom-left corner in either coordinate system: in a flipped view y grows downward,
        // so a height of 24 gives y 24.
        Point at{0, isFlipped() ? frame().height() : 0.0};
        chosen = menu_->popUpMenuPositioningItem_atLocation_inView(pos.get(), at, this);
    }
    // Closing the menu without a choice gives null, and no action is sent.
    if (chosen) userSelected(menu_->indexOfItem(chosen));
}

} // namespace pf
