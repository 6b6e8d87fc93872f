#include "sdk/thumbnails/TevKV3TimeLineView.h"

#include "sdk/catalogue/TevDB4Store.h"

#include <sqlite3.h>

#include "platform/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cstdio>

namespace {
int monthKey(const TevKV3DateComponents& c) { return c.year * 12 + (c.month - 1); }
TevKV3DateComponents monthOfKey(int key)
{
    TevKV3DateComponents c;
    c.year = key / 12;
    c.month = key % 12 + 1;
    c.day = 1;
    return c;
}
} // namespace

TevKV3TimeLineView::TevKV3TimeLineView(const pf::Rect& frame) : pf::View(frame) { setFlipped(true); }

TevKV3TimeLineView::~TevKV3TimeLineView() { pf::NotificationCenter::defaultCenter().removeObserver(this); }

void TevKV3TimeLineView::viewDidMoveToSuperview()
{
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto* clip = dynamic_cast<pf::ClipView*>(superview());
    if (!clip)
        return;
    center.addObserver_selector_name_object(
        this,
        [this](const pf::Notification&) {
            const double w = std::max(double(items_.size()) * TevKV3TimeLineViewItemWidth + leftMargin() + rightMargin(),
                                      superview() ? superview()->bounds().size.width : 0.0);
            if (w != frame().size.width || frame().origin.x != 0)
                adjustViewFrame();
        },
        pf::ClipView::kBoundsDidChangeNotification, clip);
}

void TevKV3TimeLineView::reloadData()
{
    auto store = TevDB4RequireStore();
    if (!store) {
        rebuildItems();
        return;
    }
    // The catalogue counts its dated files per UTC day and quarter of an hour; every
    // zone offset is a whole number of quarter hours, so each such slot lies in one
    // local month.
    constexpr std::uint64_t kQuarterHour = 15 * 60 * TevKV3Date::kTicksPerSecond;
    std::map<int, std::uint32_t> counts;
    store->read([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement st = c.prepare("SELECT shooting_date >> 24, (shooting_date & ?1) / ?2, COUNT(*) FROM files "
                                       "WHERE shooting_date <> 0 AND (shooting_date & ?1) < ?3 GROUP BY 1, 2");
        st.bind(1, std::uint64_t(TevKV3Date::kTimeMask))
            .bind(2, kQuarterHour)
            .bind(3, std::uint64_t(24 * 60 * 60 * TevKV3Date::kTicksPerSecond));
        while (st.step() == SQLITE_ROW) {
            const std::uint64_t slot = (st.uint64(0) << TevKV3Date::kTimeBits) | (st.uint64(1) * kQuarterHour);
            if (auto comps = TevKV3Date::dateComponentsWithUllValue(slot))
                counts[comps->year * 100 + comps->month] += std::uint32_t(st.int64(2));
        }
        return kTevDB4_OK;
    });
    setMonthCounts(counts);
}

void TevKV3TimeLineView::setMonthCounts(const std::map<int, std::uint32_t>& counts)
{
    counts_ = counts;
    if (counts_.empty()) {
        first_.reset();
        last_.reset();
    } else {
        TevKV3DateComponents a, b;
        a.year = counts_.begin()->first / 100;
        a.month = counts_.begin()->first % 100;
        a.day = 1;
        b.year = counts_.rbegin()->first / 100;
        b.month = counts_.rbegin()->first % 100;
        b.day = 1;
        first_ = a;
        last_ = b;
    }
    rebuildItems();
}

void TevKV3TimeLineView::setFirstDateTimeComponents(const std::optional<TevKV3DateComponents>& c)
{
    first_ = c;
    rebuildItems();
}

void TevKV3TimeLineView::setLastDateTimeComponents(const std::optional<TevKV3DateComponents>& c)
{
    last_ = c;
    rebuildItems();
}

void TevKV3TimeLineView::setActiveRangeStart(const std::optional<TevKV3DateComponents>& c)
{
    rangeStart_ = c;
    updateItemStates();
}

void TevKV3TimeLineView::setActiveRangeLast(const std::optional<TevKV3DateComponents>& c)
{
    rangeLast_ = c;
    updateItemStates();
}

void TevKV3TimeLineView::rebuildItems()
{
    items_.clear();
    selected_.reset();
    if (first_ && last_ && monthKey(*first_) <= monthKey(*last_)) {
        for (int k = monthKey(*first_); k <= monthKey(*last_); ++k) {
            auto item = std::make_shared<TevKV3TimeLineViewItem>();
            const auto c = monthOfKey(k);
            item->setDateComponents(c);
            auto it = counts_.find(c.year * 100 + c.month);
            item->setPhotoCount(it == counts_.end() ? 0 : it->second);
            items_.push_back(item);
        }
    }
    updateItemStates();
    adjustViewFrame();
}

void TevKV3TimeLineView::updateItemStates()
{
    for (const auto& item : items_) {
        if (item->state() == 2)
            continue;
        const int k = monthKey(item->dateComponents());
        const bool in = rangeStart_ && rangeLast_ && k >= monthKey(*rangeStart_) && k <= monthKey(*rangeLast_);
        item->setState(in ? 1 : 0);
    }
    setNeedsDisplay();
}

TevKV3TimeLineViewItemRef TevKV3TimeLineView::timeLineItemWithYear_month(int year, int month) const
{
    for (const auto& item : items_)
        if (item->dateComponents().year == year && item->dateComponents().month == month)
            return item;
    return nullptr;
}

void TevKV3TimeLineView::selectItem(const TevKV3TimeLineViewItemRef& item, bool notify)
{
    selected_ = item;
    setNeedsDisplay();
    if (notify && delegate_)
        delegate_->timeLineViewDidSelectItem(this);
}

void TevKV3TimeLineView::deselectAll()
{
    selected_.reset();
    for (const auto& item : items_)
        if (item->state() == 2)
            item->setState(0);
    updateItemStates();
}

pf::Rect TevKV3TimeLineView::calcTimeLineItemRect(const TevKV3TimeLineViewItemRef& item) const
{
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return {};
    const double x = leftMargin() + double(it - items_.begin()) * TevKV3TimeLineViewItemWidth;
    return pf::Rect{pf::Point{x, 0}, pf::Size{TevKV3TimeLineViewItemWidth, bounds().size.height}};
}

TevKV3TimeLineViewItemRef TevKV3TimeLineView::itemAtPoint(const pf::Point& p) const
{
    if (p.x < leftMargin())
        return nullptr;
    const std::size_t i = std::size_t((p.x - leftMargin()) / TevKV3TimeLineViewItemWidth);
    return i < items_.size() ? items_[i] : nullptr;
}

int TevKV3TimeLineView::numberOfMonthsBetweenDateComponents_andDateComponents(const TevKV3DateComponents& a,
                                                                            const TevKV3DateComponents& b)
{
    return monthKey(b) - monthKey(a);
}

void TevKV3TimeLineView::adjustViewFrame()
{
    const double w = leftMargin() + rightMargin() + double(items_.size()) * TevKV3TimeLineViewItemWidth;
    double minW = 0;
    if (superview())
        minW = superview()->bounds().size.width;
    // The first month at the clip view's origin, whatever frame the strip was made with.
    setFrame(pf::Rect{pf::Point{0, frame().origin.y}, pf::Size{std::max(w, minW), frame().size.height}});
}

namespace {

// The strip's colours from the current skin design: its document background, lines and
// highlight; the labels in the design's text colour where it reads on that background.
struct TimeLineColors {
    pf::Color back, line, bar, inRange, marked, label;
};

TimeLineColors timeLineColors()
{
    const auto skin = ZRSkin::currentSkin();
    auto color = [&](unsigned id, const pf::Color& fallback) {
        const auto c = skin ? skin->colorWithInfoID(id) : std::nullopt;
        return c.value_or(fallback);
    };
    TimeLineColors c;
    c.back = color(0x10000070, pf::Color::colorWithCalibratedWhite(0.93));
    c.line = color(0x10000078, pf::Color::colorWithCalibratedWhite(0.8));
    const pf::Color highlight = color(0x10000005, pf::Color::fromRGB(0x6080a0));
    c.bar = highlight.colorWithAlphaComponent(0.6);
    c.inRange = highlight.colorWithAlphaComponent(0.18);
    c.marked = pf::Color::fromRGB(0xf0c070).colorWithAlphaComponent(0.45);
    c.label = ZRSkin::readableTextColor(ZRSkin::currentTextColor().value_or(pf::Color::darkGrayColor()), c.back);
    return c;
}

} // namespace

void TevKV3TimeLineView::draw(const pf::Rect& dirty)
{
    auto* g = pf::GraphicsContext::current();
    if (!g)
        return;
    const TimeLineColors colors = timeLineColors();
    g->setFillColor(colors.back);
    g->fillRect(dirty);
    std::uint32_t most = 1;
    for (const auto& item : items_)
        most = std::max(most, item->photoCount());
    const double h = bounds().size.height;
    pf::TextAttributes attrs;
    attrs.font = pf::Font::systemFontOfSize(9);
    attrs.color = colors.label;
    attrs.alignment = pf::TextAlignment::Center;
    // The months of the thumbnails on screen, in either order.
    std::optional<std::pair<int, int>> onScreen;
    if (drawFirst_ && drawLast_)
        onScreen = std::minmax(monthKey(*drawFirst_), monthKey(*drawLast_));
    for (const auto& item : items_) {
        const pf::Rect r = calcTimeLineItemRect(item);
        if (!r.intersects(dirty))
            continue;
        if (const int k = monthKey(item->dateComponents()); onScreen && k >= onScreen->first && k <= onScreen->second) {
            g->setFillColor(colors.bar.colorWithAlphaComponent(1));
            g->fillRect(pf::Rect{pf::Point{r.origin.x, 0}, pf::Size{r.size.width, 3}});
        }
        if (item->state() == 1) {
            g->setFillColor(colors.inRange);
            g->fillRect(r);
        }
        if (item == selected_ || item->state() == 2) {
            g->setFillColor(colors.marked);
            g->fillRect(r);
        }
        const double bar = (h - 16) * double(item->photoCount()) / double(most);
        g->setFillColor(colors.bar);
        g->fillRect(pf::Rect{pf::Point{r.origin.x + 4, h - 14 - bar}, pf::Size{r.size.width - 8, bar}});
        char label[8];
        const auto& c = item->dateComponents();
        if (c.month == 1)
            std::snprintf(label, sizeof label, "%02d", c.year % 100);
        else
            std::snprintf(label, sizeof label, "%d", c.month);
        g->drawStringInRect(label, pf::Rect{pf::Point{r.origin.x, h - 13}, pf::Size{r.size.width, 13}}, attrs);
        g->setStrokeColor(colors.line);
        g->strokeRect(r, 0.5);
    }
}

void TevKV3TimeLineView::mouseDown(pf::Event& e)
{
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    dragStart_ = itemAtPoint(p);
    dragging_ = false;
}

void TevKV3TimeLineView::mouseDragged(pf::Event& e)
{
    if (!dragStart_)
        return;
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    auto item = itemAtPoint(p);
    if (!item)
        item = p.x < leftMargin() ? items_.front() : items_.back();
    dragging_ = true;
    leftState_ = rightState_ = 2;
    auto a = dragStart_->dateComponents(), b = item->dateComponents();
    if (monthKey(b) < monthKey(a))
        std::swap(a, b);
    rangeStart_ = a;
    rangeLast_ = b;
    updateItemStates();
}

void TevKV3TimeLineView::mouseUp(pf::Event& e)
{
    if (dragging_) {
        dragging_ = false;
        leftState_ = rightState_ = 0;
        if (delegate_)
            delegate_->timeLineViewDidSelectActiveRange(this);
    } else if (dragStart_) {
        const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
        if (itemAtPoint(p) == dragStart_)
            selectItem(dragStart_, true);
    }
    dragStart_.reset();
}
