/*
 * Turns an array of dictionary records into a row of buttons and separators, and moves what does
 * not fit into a menu behind a chevron button. Setup filters the records into current_, builds one
 * Item for each in items_, and then lays them out; later size changes only repeat the layout. The
 * record list, the layout and the overflow menu thus share the same order. Clicks on buttons and
 * choices in the menu both end in action_, with the button or menu item as the sender, which
 * carries the record's tag.
 */
#include "sdk/plugin/ZRToolbarPlaceholderView.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>

// One entry of the row, built from a record by setup and placed by layoutItems.
struct ZRToolbarPlaceholderView::Item {
    pf::Dictionary record;
    std::shared_ptr<pf::Button> button; // null for separators
    // Rewritten on each layout; a button with this set is kept but is not in the view.
    bool overflow = false;
    // Meaningful only while overflow is false, since x stops advancing once the row is full.
    pf::Rect frame;
};

namespace {
constexpr double kMargin = 6.0;
constexpr double kSpacing = 4.0;
constexpr double kSeparatorWidth = 12.0;
constexpr double kLabelHeight = 14.0;
constexpr double kChevronWidth = 18.0;

// A label that is missing or not a string gives an empty text; an ID with no localized string is
// shown as it stands.
std::string labelText(const pf::Dictionary& record)
{
    auto it = record.find("label");
    if (it == record.end() || !it->second.isString())
        return {};
    const std::string id = it->second.stringValue();
    if (auto* loc = ZRLocalize::getLocalizeObject(); loc && loc->hasLocalizedString(id))
        return loc->getLocalizedString(id);
    return id;
}
} // namespace

ZRToolbarPlaceholderView::ZRToolbarPlaceholderView(const pf::Rect& frame) : pf::View(frame) {}

ZRToolbarPlaceholderView::~ZRToolbarPlaceholderView() = default;

pf::Dictionary ZRToolbarPlaceholderView::itemRecord(int tag, const std::string& labelID, const std::string& image)
{
    pf::Dictionary d{{"tag", tag}, {"kind", kItemKindButton}, {"label", labelID}};
    if (!image.empty())
        d["image"] = image;
    return d;
}

pf::Dictionary ZRToolbarPlaceholderView::separatorRecord()
{
    return {{"tag", -1}, {"kind", kItemKindSeparator}};
}

int ZRToolbarPlaceholderView::tagOfRecord(const pf::Value& record)
{
    if (!record.isDictionary())
        return 0;
    return int(record["tag"].integerValue());
}

int ZRToolbarPlaceholderView::kindOfRecord(const pf::Value& record)
{
    if (!record.isDictionary())
        return 0;
    return int(record["kind"].integerValue());
}

void ZRToolbarPlaceholderView::initToolbarView()
{
    // Only the first filled all_ is kept as the default set, so later calls do not replace it.
    // Call this once all_ has been filled.
    if (defaults_.empty())
        defaults_ = all_;
}

void ZRToolbarPlaceholderView::setupToolbar_infoArray_needLabel_buttonSize(const pf::Rect& parentRect,
                                                                           const std::optional<pf::Array>& infoArray,
                                                                           bool needLabel, float buttonSize)
{
    needLabel_ = needLabel;
    buttonSize_ = buttonSize > 0 ? buttonSize : 32.0f;
    // Records the view cannot show (unknown tags, always-hidden ones) are skipped.
    current_.clear();
    // A given array wins even when it is empty, which yields an empty toolbar; only an absent one
    // falls back to the defaults, or to all_ if no defaults were kept.
    const pf::Array& source = infoArray ? *infoArray : (defaults_.empty() ? all_ : defaults_);
    for (const auto& r : source) {
        if (!r.isDictionary())
            continue;
        const int tag = tagOfRecord(r);
        // Separators pass before the tag checks, because they share the tag -1 and would match no
        // button in all_.
        if (kindOfRecord(r) == kItemKindSeparator) {
            current_.push_back(r);
            continue;
        }
        if (std::find(alwaysHidden_.begin(), alwaysHidden_.end(), tag) != alwaysHidden_.end())
            continue;
        // An empty all_ switches this check off, so that any button record is accepted.
        if (!all_.empty() && std::none_of(all_.begin(), all_.end(), [&](const pf::Value& a) {
                return kindOfRecord(a) == kItemKindButton && tagOfRecord(a) == tag;
            }))
            continue;
        current_.push_back(r);
    }
    // The old buttons must leave the view while items_ still lists them; after the clear there is
    // no way to reach them here.
    for (auto& it : items_)
        if (it.button)
            it.button->removeFromSuperview();
    items_.clear();
    for (const auto& r : current_) {
        Item it;
        it.record = r.dictionaryValue();
        if (kindOfRecord(r) == kItemKindButton) {
            auto b = std::make_shared<pf::Button>(pf::Rect(), pf::ButtonType::MomentaryPushIn);
            b->setTag(tagOfRecord(r));
            b->setTitle(labelText(it.record));
            b->setToolTip(labelText(it.record));
            if (auto img = it.record.find("image"); img != it.record.end() && img->second.isString())
                if (auto skin = ZRSkin::currentSkin())
                    if (auto image = skin->imageForSkinKey(img->second.stringValue()))
                        b->setImage(image);
            // action_ is read at click time, so an action set after setup still takes effect.
            b->setHandler([this](pf::Control& c) {
                if (action_)
                    action_(&c);
            });
            it.button = b;
        }
        items_.push_back(std::move(it));
    }
    // With size 32 and labels the height is 6 * 2 + 32 + 14 = 58; in a parent of height 600 at y 0
    // the bar then starts at y 542, against the top edge, and the flexible lower margin keeps it
    // there.
    const double height = kMargin * 2 + buttonSize_ + (needLabel_ ? kLabelHeight : 0);
    setFrame(pf::Rect(parentRect.origin.x, parentRect.origin.y + parentRect.size.height - height,
                      parentRect.size.width, height));
    setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    // Set before the first explicit layout; until then frameSizeDidChange does nothing.
    built_ = true;
    layoutItems();
}

// Measures everything first, because the room for the chevron has to be known before any item is
// placed. Three unlabelled buttons of size 32 are 40 wide each, so total is 6 + 3 * 44 = 138. In a
// view 130 wide the limit becomes 130 - 24 = 106: the first two end at 46 and 90, the third would
// end at 134 and overflows.
void ZRToolbarPlaceholderView::layoutItems()
{
    const pf::Rect b = bounds();
    const double buttonH = buttonSize_ + (needLabel_ ? kLabelHeight : 0);
    std::vector<double> widths;
    double total = kMargin;
    for (auto& it : items_) {
        double w = kSeparatorWidth;
        if (it.button) {
            // The label width is estimated from the title's length, not measured: 8 units give 7 *
            // 8 + 10 = 66.
            const double labelW = needLabel_ ? 7.0 * double(it.button->title().size()) + 10 : 0;
            w = std::max<double>(buttonSize_ + 8, labelW);
        }
        widths.push_back(w);
        total += w + kSpacing;
    }
    const bool overflow = total > b.size.width;
    const double limit = b.size.width - (overflow ? kChevronWidth + kMargin : kMargin);
    double x = kMargin;
    bool full = false;
    for (size_t i = 0; i < items_.size(); ++i) {
        auto& it = items_[i];
        // Once one item fails to fit, all later ones overflow too, even narrower ones, so the menu
        // continues the row in order.
        full = full || x + widths[i] > limit;
        it.overflow = full;
        it.frame = pf::Rect(x, kMargin, widths[i], buttonH);
        if (it.button) {
            if (it.overflow) {
                it.button->removeFromSuperview();
            } else {
                it.button->setFrame(it.frame);
                if (it.button->superview() != this)
                    addSubview(it.button);
            }
        }
        if (!full)
            x += widths[i] + kSpacing;
    }
    if (overflow) {
        // The chevron is created on first need and then reused, being taken out of the view when
        // the row fits again.
        if (!chevron_) {
            chevron_ = std::make_shared<pf::Button>(pf::Rect(), pf::ButtonType::MomentaryPushIn);
            chevron_->setTitle("\u00bb");
            chevron_->setHandler([this](pf::Control&) { showOverflowMenu(); });
        }
        chevron_->setFrame(pf::Rect(b.size.width - kChevronWidth - kMargin / 2, kMargin, kChevronWidth, buttonH));
        if (chevron_->superview() != this)
            addSubview(chevron_);
    } else if (chevron_) {
        chevron_->removeFromSuperview();
    }
    setNeedsDisplay(true);
}

void ZRToolbarPlaceholderView::frameSizeDidChange(const pf::Size&)
{
    if (built_)
        layoutItems();
}

// Counts buttons in the overflow as well, unlike buttonWithTag, which answers null for them.
bool ZRToolbarPlaceholderView::hasItemWithTag(int tag) const
{
    return std::any_of(current_.begin(), current_.end(), [&](const pf::Value& r) {
        return kindOfRecord(r) == kItemKindButton && tagOfRecord(r) == tag;
    });
}

std::shared_ptr<pf::Button> ZRToolbarPlaceholderView::buttonWithTag(int tag) const
{
    for (const auto& it : items_)
        if (it.button && !it.overflow && it.button->tag() == tag)
            return it.button;
    return nullptr;
}

std::vector<int> ZRToolbarPlaceholderView::overflowTags() const
{
    std::vector<int> tags;
    for (const auto& it : items_)
        if (it.overflow && it.button)
            tags.push_back(int(it.button->tag()));
    return tags;
}

// Built afresh from the last layout, so each entry takes its button's present enabled state. The
// result is null when no button overflows, even if separators do.
std::shared_ptr<pf::Menu> ZRToolbarPlaceholderView::overflowMenu() const
{
    bool any = false;
    auto menu = pf::Menu::menuWithTitle("ZRToolbarChevronMenu");
    // Automatic enabling is turned off so that the state copied from the button stands.
    menu->setAutoenablesItems(false);
    for (const auto& it : items_) {
        if (!it.overflow)
            continue;
        if (!it.button) {
            // A separator is added only after some entry, so the menu does not open with one.
            if (menu->numberOfItems() > 0)
                menu->addItem(pf::MenuItem::separatorItem());
            continue;
        }
        any = true;
        auto mi = pf::MenuItem::itemWithTitle(labelText(it.record));
        mi->setTag(it.button->tag());
        mi->setEnabled(it.button->isEnabled());
        // The handler holds its own copy of the action and does not depend on this view still
        // existing when an item is chosen.
        auto action = action_;
        mi->setHandler([action](pf::MenuItem& item) {
            if (action)
                action(&item);
        });
        menu->addItem(mi);
    }
    return any ? menu : nullptr;
}

void ZRToolbarPlaceholderView::showOverflowMenu()
{
    auto menu = overflowMenu();
    if (!menu || overflowOpen_)
        return;
    // The flag covers the pop-up call, so a second request arriving during it is ignored.
    overflowOpen_ = true;
    const pf::Point at = chevron_ ? pf::Point(chevron_->frame().origin.x, chevron_->frame().origin.y) : pf::Point();
    menu->popUpMenuPositioningItem_atLocation_inView(nullptr, at, this);
    overflowOpen_ = false;
}

void ZRToolbarPlaceholderView::chevronCloseNotifier(pf::Object* /*sender*/)
{
    overflowOpen_ = false;
}

void ZRToolbarPlaceholderView::draw(const pf::Rect& dirty)
{
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    pf::Color sep = pf::Color::grayColor();
    if (auto skin = ZRSkin::currentSkin(); skin && skin->designName() == "tsb2")
        sep = pf::Color::colorWithCalibratedWhite(0.6);
    gc->setFillColor(sep);
    for (const auto& it : items_)
        if (!it.button && !it.overflow)
            gc->fillRect(pf::Rect(it.frame.origin.x + it.frame.size.width / 2, it.frame.origin.y + 4, 1,
                                  it.frame.size.height - 8));
    (void)dirty;
}

// Shows no menu itself; observers of the notification receive the event and the view and can
// respond. The event is wrapped in an object so that it can be stored in the dictionary.
void ZRToolbarPlaceholderView::rightMouseDown(pf::Event& e) {
    pf::Dictionary info{{"event", pf::Value(std::make_shared<ZRToolbarContextMenuEvent>(e))},
                        {"view", pf::Value(sharedFromThis())}};
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "zrToolbarRequireContextMenuNotification", this, info);
}
