/*
 * Builds the strip along the top of the window with a tool area inside it, and keeps the buttons
 * placed there together with a list of them. Buttons go in and out through one pair of methods, so
 * the list matches what was added to the area. The context menu is created empty and filled when
 * it is first asked for.
 */
#include "app/browse/ZRBrowsToolbar.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/ui/TevKV3View.h"

#include <algorithm>
#include <utility>

namespace {

const std::pair<long, const char*> kContextMenuItems[] = {
    {292, "IDGZ_ZR5_HIDE_TOOLBAR"},
    {293, "IDGZ_CUSTOMIZE_TOOLBAR"},
};

bool hasTag(const std::vector<int>& tags, int tag) { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }

} // namespace

ZRBrowsToolbar::ZRBrowsToolbar(double width, double y)
    : view_(std::make_shared<TevKV3View>(pf::Rect(0, y, width, kHeight))),
      contextMenu_(pf::Menu::menuWithTitle("toolbar")) {
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    toolArea_ = std::make_shared<pf::View>(view_->bounds());
    toolArea_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    view_->addSubview(toolArea_);
}

ZRBrowsToolbar::~ZRBrowsToolbar() = default;

void ZRBrowsToolbar::adjustInitialFrame() {
    // Without labels the strip loses 10 points, and with a button size other than 48 it loses 6. A
    // new strip of 58 with labels and size 32 becomes 52. The change is relative to the present
    // height, so a second call would take it off again.
    double change = textShown_ ? 0 : -10;
    if (buttonSize_ != 48) change -= 6;
    if (change != 0) grow(change);
}

void ZRBrowsToolbar::grow(double d) {
    // The origin is saved before either resize and put back last. A negative d shrinks the strip.
    const pf::Point origin = toolArea_->frame().origin;
    toolArea_->setFrameSize(pf::Size(toolArea_->frame().width(), toolArea_->frame().height() + d));
    view_->setFrameSize(pf::Size(view_->frame().width(), view_->frame().height() + d));
    toolArea_->setFrameOrigin(origin);
}

void ZRBrowsToolbar::removeButtons() {
    for (const auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
}

void ZRBrowsToolbar::addButton(const std::shared_ptr<pf::Button>& button) {
    toolArea_->addSubview(button);
    buttons_.push_back(button);
}

pf::Menu& ZRBrowsToolbar::contextMenu(pf::Responder* target) {
    // The items are made once, so the target of the first call stays in force and later calls
    // return the same menu.
    if (contextMenu_->numberOfItems() == 0)
        for (const auto& [tag, title] : kContextMenuItems) {
            auto item = pf::MenuItem::itemWithTitle(zrbrows::text(title), "doPluginToolButton:");
            item->setTag(tag);
            item->setTarget(target);
            contextMenu_->addItem(item);
        }
    return *contextMenu_;
}

bool ZRBrowsToolbar::isFixedItem(int tag, const ZRToolbarPlaceholderView& view) {
    return tag == 80 || tag == 91 || tag == 130 || tag == 2013 || hasTag(view.alwaysVisibleTags(), tag) ||
           hasTag(view.alwaysHiddenTags(), tag);
}
