/*
 * Implements the services and defaults that hosted functions inherit: guarded menu items, delayed
 * calls, notification observers, thumbnail-area layout and the forwarding of commands to the host.
 * Timers and observer tokens are collected as they are made, and retirePlugin ends them together,
 * sets the retired flag and drops the host pointer. Menu items can outlive the plug-in, so they
 * talk to it through a small validator object whose back pointer the destructor clears.
 */
#include "sdk/plugin/ZRPlugin.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "sdk/plugin/ZRPluginSender.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <algorithm>
#include <cmath>

// The target of a plug-in's own menu items; the items keep it alive.
class ZRPlugin::MenuValidator : public pf::Responder {
public:
    // The first answer wins, even when it is NO: validatePluginMenuItem is asked only when
    // validateMenuItem gives nullopt. If neither answers, the item is disabled.
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override
    {
        if (!owner || owner->isRetired())
            return false;
        if (auto answer = owner->validateMenuItem(item))
            return *answer;
        return owner->validatePluginMenuItem(item).value_or(false);
    }
    // Not owning. Set by setMenuItemHandler and cleared by ~ZRPlugin, so an item that is still
    // around afterwards finds null here.
    ZRPlugin* owner = nullptr;
};

ZRPlugin::ZRPlugin() = default;

void ZRPlugin::setMenuItemHandler(pf::MenuItem& item, std::function<void(pf::MenuItem&)> handler)
{
    // One validator serves all items of the plug-in and is made when the first item needs it.
    if (!menuValidator_) {
        menuValidator_ = std::make_shared<MenuValidator>();
        menuValidator_->owner = this;
    }
    // The target is given as a plain pointer; it is the shared pointer captured by the handler
    // below that keeps the validator alive as long as the item holds that handler.
    item.setTarget(menuValidator_.get());
    item.setHandler([v = menuValidator_, handler = std::move(handler)](pf::MenuItem& i) {
        // Tested at each choice, because handler may refer to the plug-in and the item can still
        // be chosen after retirement.
        if (v->owner && !v->owner->isRetired() && handler)
            handler(i);
    });
}

ZRPlugin::~ZRPlugin()
{
    // Must come before the members are destroyed, or items still in a menu would reach a dead
    // plug-in through the validator. If the host has already retired the plug-in, the retirePlugin
    // call below finds its lists empty and has nothing left to cancel.
    if (menuValidator_)
        menuValidator_->owner = nullptr;
    // A plug-in released without retirement still takes its calls and observers along.
    retirePlugin();
}

ZRPluginClass::~ZRPluginClass() = default;

std::shared_ptr<pf::View> ZRPlugin::initPluginWithFrame_andPath_parentObj(const pf::Rect& /*frame*/,
                                                                          const std::optional<ZRPathArray>& /*paths*/,
                                                                          ZRPluginHost* parent)
{
    // An override has to call the base or store parent itself; while this pointer is null,
    // doPluginToolButton forwards nothing.
    _browsWindowControler = parent;
    return nullptr;
}

void ZRPlugin::pluginViewDidAdd() {}

void ZRPlugin::thumbnailViewReloaded(TevKV3ThumbnailView* view)
{
    if (!view || selThumbPathArray_.empty())
        return;
    // Collected in the order of the kept paths, so front() is the first path the view knows. If
    // none is found the paths stay for a later reload; if two of three are found, those two are
    // selected and the third is forgotten.
    std::vector<TevKV3ThumbnailRef> found;
    for (const auto& p : selThumbPathArray_)
        if (auto t = view->thumbnailWithPath_ignoreFilter(p, false))
            found.push_back(t);
    if (found.empty())
        return;
    // Selected once: later reloads keep the user's own selection.
    selThumbPathArray_.clear();
    // The kept paths are already cleared here, so a reload set off by this selection's
    // notification would not select a second time.
    view->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(found, nullptr, false, true);
    view->scrollToThumbnail(found.front());
}

// Hands only the sender's tag to the host, with a null sender. Nothing happens before the host is
// known or after retirement.
void ZRPlugin::doPluginToolButton(pf::Object* sender)
{
    if (!_browsWindowControler || retired_)
        return;
    // The go-back button and the shared commands of context menus (colour marks,
    // selections, colour-mark filter, refresh, folder opening) are the host's commands.
    _browsWindowControler->doPluginToolButton_tag(nullptr, int(ZRPluginSenderTag(sender)));
}

void ZRPlugin::insertEditMenu()
{
    // Two levels of "no menu" end here: nullopt when the function does not answer and a null menu
    // when it has none.
    auto menu = getPluginMenu();
    if (!menu || !*menu)
        return;
    auto mainMenu = pf::Application::sharedApplication().mainMenu();
    if (!mainMenu)
        return;
    // The host's Edit menu is the main-menu entry that holds the copy command (tag 0
    // items by action name "copy:").
    for (const auto& top : mainMenu->itemArray()) {
        if (!top->hasSubmenu())
            continue;
        bool isEdit = false;
        for (const auto& it : top->submenu()->itemArray())
            if (it->action() == "copy:" || it->action() == "selectAll:")
                isEdit = true;
        if (!isEdit)
            continue;
        auto& pluginMenu = **menu;
        // Compares the submenu objects themselves, so calling this again for the same menu adds no
        // second entry.
        for (const auto& it : pluginMenu.itemArray())
            if (it->submenu() == top->submenu())
                return; // already there
        // The new entry gets the host's own title and submenu object, not a copy, so both menus
        // show the same items.
        auto holder = pf::MenuItem::itemWithTitle(top->title());
        holder->setSubmenu(top->submenu());
        // Position 1 is after the first item; an empty menu has no position 1, so the minimum
        // gives 0 there.
        pluginMenu.insertItem_atIndex(holder, std::min<long>(1, pluginMenu.numberOfItems()));
        return;
    }
}

namespace {
constexpr double kThumbCaptionLineHeight = 14.0;
constexpr double kThumbRowMargin = 16.0;
constexpr double kScrollerHeight = 15.0;
} // namespace

int ZRPlugin::calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(
    const pf::Size& thumbSize, int lineCount, pf::ScrollView* scrollView, TevKV3ThumbnailView* /*thumbView*/) const
{
    // For thumbnails 160 high with two caption lines and a horizontal scroller: 160 + 16 + 28 + 15
    // = 219. A negative line count counts as 0, and the result is rounded up so that a fraction
    // does not cut the row.
    double h = thumbSize.height + kThumbRowMargin + std::max(0, lineCount) * kThumbCaptionLineHeight;
    if (scrollView && scrollView->hasHorizontalScroller())
        h += kScrollerHeight;
    return int(std::ceil(h));
}

void ZRPlugin::setThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(const pf::Size& thumbSize,
                                                                                     int lineCount,
                                                                                     pf::ScrollView* scrollView,
                                                                                     TevKV3ThumbnailView* thumbView)
{
    if (!scrollView)
        return;
    const int h = calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(thumbSize, lineCount,
                                                                                              scrollView, thumbView);
    pf::Rect f = scrollView->frame();
    // y grows upwards, so a new height alone would move the top edge. A view at y 100 and 200 high
    // has its top at 300; with a new height of 219 it goes to y 81.
    const double top = f.origin.y + f.size.height;
    f.size.height = h;
    f.origin.y = top - h; // keeps the top edge where it was
    scrollView->setFrame(f);
}

void ZRPlugin::restoreThumbAreaHeightWithKey(const std::string& defaultsKey)
{
    if (!thumbParentScrollView || defaultsKey.empty())
        return;
    auto h = pf::UserDefaults::standardUserDefaults().optionalDoubleForKey(defaultsKey);
    // A key never saved, or a stored height of 0, leaves the present frame alone.
    if (!h || *h <= 0)
        return;
    pf::Rect f = thumbParentScrollView->frame();
    const double top = f.origin.y + f.size.height;
    double limit = *h;
    // The saved height may come from a larger window, so it is cut to leave mainAreaMinHeight
    // below. With a superview 700 high and the base's 200, a saved 600 becomes 500; a superview
    // lower than the minimum gives 0.
    if (auto* sup = thumbParentScrollView->superview())
        limit = std::min(limit, std::max(0.0, sup->bounds().size.height - double(mainAreaMinHeight())));
    f.size.height = std::max(limit, 0.0);
    f.origin.y = top - f.size.height;
    thumbParentScrollView->setFrame(f);
}

void ZRPlugin::saveThumbAreaHeightWithKey(const std::string& defaultsKey)
{
    if (!thumbParentScrollView || defaultsKey.empty())
        return;
    pf::UserDefaults::standardUserDefaults().setDouble_forKey(thumbParentScrollView->frame().size.height,
                                                               defaultsKey);
}

namespace {

// The square size of thumbnail-size commands 231 to 234; 0 for any other tag.
double thumbSizeOfTag(long tag)
{
    switch (tag) {
    case 231: return 80;
    case 232: return 160;
    case 233: return 240;
    case 234: return 640;
    default: return 0;
    }
}

void redisplayCaptions(TevKV3ThumbnailView& view)
{
    // Captions and thumbnail size both affect the rows, so the row heights are brought up to date
    // before the frame is adjusted and the view redrawn.
    view.updateLineHeightOfRange(0, view.numberOfRows());
    view.adjustViewFrame(true);
    view.setNeedsDisplay();
}

} // namespace

void ZRPlugin::showHideFileNameInThumbView_withUserDefaultsKey(TevKV3ThumbnailView* view, const std::string& defaultsKey)
{
    if (!view)
        return;
    // Toggles the view's own state, not the stored default; an empty key changes the view without
    // saving the choice.
    const bool on = !view->getNeedDisplayName();
    view->setNeedDisplayName(on);
    if (!defaultsKey.empty())
        pf::UserDefaults::standardUserDefaults().setBool_forKey(on, defaultsKey);
    redisplayCaptions(*view);
}

void ZRPlugin::changeThumbnailSize_withThumbnailView_displayName(pf::Object* sender, TevKV3ThumbnailView* view,
                                                                 bool displayName)
{
    const double side = thumbSizeOfTag(ZRPluginSenderTag(sender));
    // A sender with a tag outside 231 to 234 changes nothing, not even the display of names.
    if (!view || side == 0)
        return;
    if (view->getNeedDisplayName() != displayName) {
        view->setNeedDisplayName(displayName);
        view->updateLineHeightOfRange(0, view->numberOfRows());
    }
    view->setThumbnailSize(pf::Size(side, side));
    // Reads numberOfRows again after the size change, so the range covers the rows the view has
    // now.
    redisplayCaptions(*view);
}

bool ZRPlugin::validateThumbSizeMenuItem_withThumbnailView(pf::MenuItem& item, TevKV3ThumbnailView* view) const
{
    const double side = thumbSizeOfTag(item.tag());
    if (side == 0)
        return false;
    // Compares the width alone, which is enough because the size commands set squares. Without a
    // view the item is both unchecked and disabled.
    const bool current = view && view->getThumbSize().width == side;
    item.setState(current ? pf::OnState : pf::OffState);
    return view != nullptr;
}

void ZRPlugin::setSelThumbPathArray(const ZRPathArray& paths)
{
    // Replaces paths still waiting to be selected; an empty array cancels them.
    selThumbPathArray_ = paths;
}

void ZRPlugin::addShowHideColorMarkButtonsViewIfNeedItToTheView_theRightNextViewIs(pf::View* controlArea,
                                                                                   pf::View* rightNextView)
{
    if (!controlArea || !_showHideColorMarkButtonsView)
        return;
    // Once in this area the view is not placed again, so later calls do not follow a neighbour
    // that has moved.
    if (_showHideColorMarkButtonsView->superview() == controlArea)
        return;
    pf::Rect f = _showHideColorMarkButtonsView->frame();
    const pf::Rect area = controlArea->bounds();
    f.origin.y = std::max(0.0, (area.size.height - f.size.height) / 2);
    // The neighbour's frame is read in controlArea's coordinates, so it has to be a direct subview
    // of it. A neighbour at x 300 puts a view 80 wide at 216; with no neighbour it ends at the
    // right edge.
    f.origin.x = rightNextView ? rightNextView->frame().origin.x - f.size.width - 4 : area.size.width - f.size.width;
    _showHideColorMarkButtonsView->setFrame(f);
    controlArea->addSubview(_showHideColorMarkButtonsView);
}

void ZRPlugin::performAfterDelay(double seconds, std::function<void()> call)
{
    if (retired_ || !call)
        return;
    // Drop timers that have fired.
    std::erase_if(timers_, [](const std::shared_ptr<pf::Timer>& t) { return !t || !t->isValid(); });
    // Fires once; a negative delay counts as 0. The call may refer to the plug-in, since
    // retirement invalidates the timer before the object goes.
    auto timer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        std::max(0.0, seconds), this, [call = std::move(call)](pf::Timer&) { call(); }, false);
    timers_.push_back(std::move(timer));
}

pf::ObserverToken ZRPlugin::observeNotification(const std::string& name, pf::Object* object,
                                                pf::NotificationCenter::Callback callback)
{
    // After retirement nothing would remove a new observer until the destructor runs, so none is
    // added and the caller gets an empty token.
    if (retired_)
        return {};
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(name, object,
                                                                                                std::move(callback));
    observers_.push_back(token);
    return token;
}

void ZRPlugin::retirePlugin()
{
    // Set first, so that code run by the steps below cannot add a timer or observer while the
    // lists are being walked.
    retired_ = true;
    for (auto& t : timers_)
        if (t)
            t->invalidate();
    timers_.clear();
    for (auto& o : observers_)
        pf::NotificationCenter::defaultCenter().removeObserver(o);
    observers_.clear();
    // The host is not owned and may go away after this, so the pointer is not kept for the time
    // the object still lives.
    _browsWindowControler = nullptr;
}
