/*
 * Keeps a row of text items and footer fields in a bar and fits them to its width in layout passes
 * whose order matters. First the items go back to their whole text, then the row and alignment
 * managers place the views, and last the row gives way to whatever sits at the right end. Changing
 * an item, the extension text or the spinner ends with a new layout, so the cuts are worked out
 * afresh. Separately, bursts of refresh requests collapse into one timer callback, and counts and
 * sizes go out as notifications. The passes and the timer hold a plain pointer to this object, so
 * its destructor cuts both off.
 */
#include "app/browse/ZRBrowsStatusBar.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRUtilsGetSizeString.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevAvoidOverlapLayoutManager.h"
#include "sdk/ui/TevKV3LayoutManager.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRSkinStatusBarStaticTextField.h"

#include <algorithm>
#include <cmath>


namespace {

void post(pf::Object* from, const char* name, const std::string& text) {
    // An empty text sends nothing, so a display cannot be cleared through this function.
    if (text.empty()) return;
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(name, from, {{"string", pf::Value(text)}});
}

// Selected thumbnails without folders: their number and total size.
std::pair<long, std::uint64_t> selectedWithoutDirectories(TevKV3ThumbnailView* view) {
    long n = 0;
    std::uint64_t size = 0;
    if (!view) return {0, 0};
    // Null entries and folders are skipped, so a selection of folders alone gives {0, 0}, just
    // like no selection. postSelectedCountAndSize relies on that to fall back to the totals.
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false))
        if (t && !t->isDirectory()) {
            ++n;
            size += t->fileSize();
        }
    return {n, size};
}

// The spacing and the margin are used both by the row manager in setUpLayout and by giveWay. They
// have to agree: if giveWay asked for a wider gap than the row leaves, items would be cut although
// the bar has room. kEndGap is the clear space kept between the row and the end views or spinner.
constexpr double kItemSpacing = 10, kMargin = 4, kEndGap = 12;
const char* const kEllipsis = "\u2026";

// The longest head of `text` that fits `width` with an ellipsis after it ("" when not even one character does).
std::string elided(const pf::Font& font, const std::string& text, double width) {
    // A text that fits exactly is returned as it is; room for the ellipsis is only asked for once
    // something has to be cut.
    if (font.widthOfString(text) <= width) return text;
    // Each entry is the byte length of a head that ends on a whole UTF-8 character; bytes of the
    // form 10xxxxxx continue a character and are passed over. "Café" is 5 bytes long and gives 1,
    // 2, 3, 5, so the two bytes of "é" are never split.
    std::vector<std::size_t> ends; // code-point boundaries
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    std::size_t lo = 0, hi = ends.size();
    // Binary search for the largest number of characters that fits, taking it that a longer head
    // is not narrower. The midpoint is rounded up: with lo = 0 and hi = 1 it is 1, so ends[mid -
    // 1] stays in range and lo = mid makes progress. Rounded down, it would be 0 and read before
    // the start of the vector.
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (font.widthOfString(text.substr(0, ends[mid - 1]) + kEllipsis) <= width) lo = mid;
        else hi = mid - 1;
    }
    return lo == 0 ? std::string() : text.substr(0, ends[lo - 1]) + kEllipsis;
}

} // namespace

// One text item: it keeps its whole text, and a layout that leaves it less room than the
// text needs shows the head of it with an ellipsis.
class ZRBrowsStatusBar::Item : public ZRSkinStatusBarStaticTextField {
public:
    using ZRSkinStatusBarStaticTextField::ZRSkinStatusBarStaticTextField;
    const std::string& text() const { return text_; }
    void setText(const std::string& text) {
        text_ = text;
        setStringValue(text);
        fitSizeWithOptions(0);
        // The natural width is read after the fit, while the field still holds the whole text.
        // showWhole and cutTo both measure against it, so a text has to be changed through setText
        // and not through setStringValue.
        natural_ = frame().width();
    }
    double naturalWidth() const { return natural_; }
    // The whole text at its own width.
    void showWhole() {
        // The previous layout may have left a shortened string and a smaller frame. Without this
        // reset a cut item would stay cut after the bar has grown.
        if (stringValue() != text_) setStringValue(text_);
        if (frame().width() != natural_) setFrameSize(pf::Size(natural_, frame().height()));
    }
    // As much as `width` takes; too little even for one character gives way altogether.
    void cutTo(double width) {
        // The natural width holds the text plus the field's own padding, and the padding is not
        // available to the text. With a natural width of 108 and a text 100 wide the padding is 8,
        // so a width of 60 leaves 52 for the text and its ellipsis.
        const double inner = width - (natural_ - std::ceil(font().widthOfString(text_)));
        const std::string shown = inner > 0 ? elided(font(), text_, inner) : std::string();
        if (stringValue() != shown) setStringValue(shown);
        // An item with nothing left to show shrinks to width 0 instead of keeping an empty gap.
        // text_ and natural_ stay untouched, so the next layout can bring the item back.
        setFrameSize(pf::Size(shown.empty() ? 0 : width, frame().height()));
    }

private:
    std::string text_;
    double natural_ = 0;
};

// First pass of the bar's layout: every item at its whole width, the footer fields
// taking room only while they show something.
class ZRBrowsStatusBar::FitPass : public TevKV3LayoutManager {
public:
    explicit FitPass(ZRBrowsStatusBar& bar) : bar_(&bar) {}
    std::string className() const override { return "ZRBrowsStatusBarFitPass"; }
    // The bar view shares ownership of its layout managers and can outlive the ZRBrowsStatusBar,
    // as viewRef hands it out. After detaching, a layout of that view finds a null pointer here
    // and does nothing.
    void detach() { bar_ = nullptr; }
    // The arguments are not needed: the pass works on the item list and the footer fields, and it
    // only sets sizes and visibility. Positions are left to the managers that follow.
    void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>&, pf::View&) override {
        if (bar_) bar_->fitBeforeLayout();
    }

private:
    ZRBrowsStatusBar* bar_;
};

// Last pass: the job indicator keeps its place at the end; the views of the row give way
// to it from the right (each ends where the next begins, as TevAvoidOverlapLayoutManager
// does), a cut item showing an ellipsis.
class ZRBrowsStatusBar::GiveWayPass : public TevAvoidOverlapLayoutManager {
public:
    explicit GiveWayPass(ZRBrowsStatusBar& bar) : TevAvoidOverlapLayoutManager(0), bar_(&bar) {}
    std::string className() const override { return "ZRBrowsStatusBarGiveWayPass"; }
    void detach() { bar_ = nullptr; }
    void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& views, pf::View& superview) override {
        if (bar_) bar_->giveWay(affectedViews(views), superview);
    }

private:
    ZRBrowsStatusBar* bar_;
};

ZRBrowsStatusBar::ZRBrowsStatusBar(double width)
    : view_(std::make_shared<TevKV3View>(pf::Rect(0, 0, width, kHeight))),
      allCountFormat_(zrbrows::text("IDGZ_KV2_NUMBER_OF_IMAGE") + ": %d"),
      selectedCountFormat_(zrbrows::text("IDGZ_KV2_SELECT_FILE_COUNT") + ": %d") {
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
}

// A timer still waiting would call back into this object, and so would the two passes if the view
// were laid out later.
ZRBrowsStatusBar::~ZRBrowsStatusBar() {
    stopUpdates();
    detachPasses();
}

void ZRBrowsStatusBar::detachPasses() {
    if (fitPass_) fitPass_->detach();
    if (giveWayPass_) giveWayPass_->detach();
}

void ZRBrowsStatusBar::setUpLayout() {
    auto& bar = *view_;
    // The old passes are detached before they are dropped, so setUpLayout can be called again. The
    // managers are then added in the order they must run: sizes, row, alignment, giving way.
    detachPasses();
    bar.removeAllLayoutManagers();
    fitPass_ = std::make_shared<FitPass>(*this);
    bar.addLayoutManager(fitPass_);
    auto row = std::make_shared<TevKV3LayoutManager>(2);
    row->setViewSpacing(pf::Size(kItemSpacing, 0));
    row->setMargin(pf::Size(kMargin, 0));
    bar.addLayoutManager(row);
    bar.addLayoutManager(std::make_shared<TevAlignLayoutManager>(0, 2));
    // endViews recognises this manager by its horizontal value 3, so a change of that value has to
    // be made there as well.
    auto right = std::make_shared<TevAlignLayoutManager>(3, 2);
    right->setOnlyAffectViewArray({});
    bar.addLayoutManager(right);
    giveWayPass_ = std::make_shared<GiveWayPass>(*this);
    bar.addLayoutManager(giveWayPass_);
}

// The views the right-aligned manager keeps at the end of the bar (the job indicator).
std::vector<pf::View*> ZRBrowsStatusBar::endViews() const {
    // The list is read from the manager on each call and not cached, so a changed array counts
    // from the next layout on. Before setUpLayout has run there is no match and the list is empty.
    for (const auto& m : view_->layoutManagers())
        if (auto* align = dynamic_cast<TevAlignLayoutManager*>(m.get()); align && align->horizontal() == 3)
            return align->onlyAffectViewArray();
    return {};
}

void ZRBrowsStatusBar::fitBeforeLayout() {
    for (const auto& item : items_) item->showWhole();
    // The footer is tested and not fetched through footerFields(), which would create the fields
    // and add subviews in the middle of a layout.
    if (!footer_) return;
    auto& f = *footer_;
    for (const auto& t : {f.name, f.date, f.percent, f.mColor, f.mPoint, f.ytNumOfFiles, f.ytSize, f.ytPercent, f.format,
                          f.geometry, f.size}) {
        const bool empty = t->stringValue().empty();
        if (t->isHidden() != empty) t->setHidden(empty);
        if (!empty) {
            // Text width rounded up, plus 8 points: a text 51.3 wide gets a field of 60. The width
            // is set on each pass because giveWay may have narrowed the field in the one before.
            const double w = std::ceil(t->font().widthOfString(t->stringValue())) + 8;
            t->setFrameSize(pf::Size(w, t->frame().height()));
        }
    }
    // The extension area is as wide as its text.
    const bool noExt = f.ext->stringValue().empty();
    if (f.extParent->isHidden() != noExt) f.extParent->setHidden(noExt);
    if (!noExt) {
        const double w = std::ceil(f.ext->font().widthOfString(f.ext->stringValue())) + 8;
        f.ext->setFrame(pf::Rect(0, 2, w, 18));
        f.editExt->setFrameSize(pf::Size(w, f.editExt->frame().height()));
        f.extParent->setFrameSize(pf::Size(w, f.extParent->frame().height()));
    }
}

void ZRBrowsStatusBar::giveWay(const std::vector<pf::View*>& views, pf::View& bar) {
    const auto ends = endViews();
    auto isEnd = [&](pf::View* v) { return std::find(ends.begin(), ends.end(), v) != ends.end(); };
    pf::View* spinner = footer_ ? footer_->progressCircle.get() : nullptr;
    // Finds the left edge of what must stay visible. In a bar 800 wide this starts at 796; an end
    // view at 700 lowers it to 700, a visible spinner 16 wide takes 20 more and is placed at 680,
    // and the row then has to end by 668. A hidden spinner takes no room.
    double endLeft = bar.bounds().width() - kMargin;
    for (pf::View* v : views)
        if (isEnd(v)) endLeft = std::min(endLeft, v->frame().minX());
    // The spinner of background work sits just before the end.
    if (spinner && !spinner->isHidden()) {
        const pf::Rect f = spinner->frame();
        endLeft -= f.width() + 4;
        spinner->setFrameOrigin(pf::Point(endLeft, std::round((bar.bounds().height() - f.height()) / 2)));
    }
    const double limit = endLeft - kEndGap;
    std::vector<pf::View*> row;
    for (pf::View* v : views)
        if (!isEnd(v) && v != spinner) row.push_back(v);
    // The views can arrive in any order, but the loop below needs each view's right-hand
    // neighbour. The sort is stable so that views sharing a left edge, such as ones of width 0,
    // keep their order.
    std::stable_sort(row.begin(), row.end(), [](pf::View* a, pf::View* b) { return a->frame().minX() < b->frame().minX(); });
    for (std::size_t i = 0; i < row.size(); ++i) {
        pf::View* v = row[i];
        const pf::Rect f = v->frame();
        // A view may reach as far as the limit or up to the spacing before its neighbour,
        // whichever comes first. With a limit of 668, a view from 600 to 700 is cut to 68, and one
        // that starts at 710 gets width 0. Only widths change here, so left edges stay as the row
        // manager set them.
        double room = limit;
        if (i + 1 < row.size()) room = std::min(room, row[i + 1]->frame().minX() - kItemSpacing);
        if (f.maxX() <= room) continue;
        const double width = std::max(0.0, room - f.minX());
        if (auto* item = dynamic_cast<Item*>(v)) item->cutTo(width);
        else v->setFrameSize(pf::Size(width, f.height()));
    }
}

void ZRBrowsStatusBar::showIn(pf::View& content) {
    // The width is taken afresh from the content view, which may have been resized while the bar
    // was out of it; autoresizing only acts on a view inside its superview.
    view_->setFrame(pf::Rect(0, 0, content.bounds().width(), view_->frame().height()));
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
    content.addSubview(view_);
    shown_ = true;
}

void ZRBrowsStatusBar::hide() {
    view_->removeFromSuperview();
    shown_ = false;
}

void ZRBrowsStatusBar::scheduleUpdate() {
    if (updateTimer_ && updateTimer_->isValid()) {
        // A waiting timer is pushed back instead of a second one being started. Requests at 0, 0.1
        // and 0.15 s lead to a single refresh at about 0.35 s, and a steady stream of closer
        // requests keeps putting it off.
        updateTimer_->setFireDate(pf::Date{pf::Date::now().secondsSinceReferenceDate + 0.2});
        return;
    }
    updateTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        0.2, nullptr,
        [this](pf::Timer&) {
            // Cleared before the refresh runs, so that a scheduleUpdate called from within it
            // starts a new timer.
            updateTimer_.reset();
            // A refresh replaces the items: what was written into the footer fields before is gone.
            if (footer_) clearInfo();
            if (refresh_) refresh_();
        },
        false);
}

void ZRBrowsStatusBar::stopUpdates() {
    if (!updateTimer_) return;
    updateTimer_->invalidate();
    updateTimer_.reset();
}

bool ZRBrowsStatusBar::isUpdatePending() const { return updateTimer_ && updateTimer_->isValid(); }

void ZRBrowsStatusBar::setItems(const std::vector<std::string>& strings) {
    for (const auto& item : items_) item->removeFromSuperview();
    items_.clear();
    // The items lead the row; what else the bar holds follows them, the end views last.
    auto& bar = *view_;
    // Each new item goes directly below the same first remaining subview, so "a" and then "b" end
    // up as a, b, followed by the rest. In an empty bar the items are simply appended.
    const pf::View* after = bar.subviews().empty() ? nullptr : bar.subviews().front().get();
    for (const auto& text : strings) {
        auto item = std::make_shared<Item>(pf::Rect(0, 0, 100, 20));
        item->setEditable(false);
        item->setSelectable(false);
        item->setText(text);
        if (after) bar.addSubview_positioned_relativeTo(item, pf::WindowOrderingMode::Below, after);
        else bar.addSubview(item);
        item->takeReadableColor();
        items_.push_back(item);
    }
    for (pf::View* end : endViews())
        if (end && end->superview() == &bar)
            if (auto ref = end->sharedFromThis(); ref && bar.subviews().back() != ref) {
                end->removeFromSuperview();
                bar.addSubview(ref);
            }
    bar.layoutSubviewsWithLayoutManager();
}

std::vector<std::string> ZRBrowsStatusBar::itemStrings() const {
    std::vector<std::string> out;
    for (const auto& item : items_) out.push_back(item->text());
    return out;
}

std::vector<std::string> ZRBrowsStatusBar::drawnItemStrings() const {
    std::vector<std::string> out;
    for (const auto& item : items_) out.push_back(item->stringValue());
    return out;
}

std::vector<pf::Rect> ZRBrowsStatusBar::itemFrames() const {
    std::vector<pf::Rect> out;
    for (const auto& item : items_) out.push_back(item->frame());
    return out;
}

std::vector<double> ZRBrowsStatusBar::itemWholeWidths() const {
    std::vector<double> out;
    for (const auto& item : items_) out.push_back(item->naturalWidth());
    return out;
}

std::string ZRBrowsStatusBar::shownText() const {
    std::string text;
    for (const auto& item : items_) {
        // Empty items are skipped together with their separator: "a", "" and "b" give "a  b".
        if (item->text().empty()) continue;
        if (!text.empty()) text += "  ";
        text += item->text();
    }
    return text;
}

std::string ZRBrowsStatusBar::countText(std::size_t all, std::size_t selected) const {
    std::string text = ZRFormatString(allCountFormat_, {long(all)});
    if (selected) text += "  " + ZRFormatString(selectedCountFormat_, {long(selected)});
    return text;
}

ZRBrowsStatusBar::FooterFields& ZRBrowsStatusBar::footerFields() {
    // The fields are made once, and references to them stay valid for the life of this object.
    // Creating them also adds them to the bar, so code that merely wants to look tests footer_
    // instead.
    if (footer_) return *footer_;
    footer_ = std::make_unique<FooterFields>();
    auto& f = *footer_;
    auto field = [](double x, double w) {
        auto t = pf::TextField::labelWithString("");
        t->setFrame(pf::Rect(x, 2, w, 18));
        return t;
    };
    // Right of the count text: name, date, format, geometry, size, then the extension area.
    f.name = field(610, 0);
    f.date = field(610, 0);
    f.percent = field(610, 0);
    f.mColor = field(610, 0);
    f.mPoint = field(610, 0);
    f.ytNumOfFiles = field(610, 0);
    f.ytSize = field(610, 0);
    f.ytPercent = field(610, 0);
    f.format = field(610, 60);
    f.geometry = field(673, 80);
    f.size = field(756, 60);
    f.extParent = std::make_shared<pf::View>(pf::Rect(816, 0, 400, 22));
    f.editExt = std::make_shared<pf::View>(pf::Rect(0, 0, 400, 24));
    f.rawExt = std::make_shared<pf::View>(pf::Rect(0, 0, 400, 24));
    f.ext = field(0, 380);
    // The extension text sits two levels deep, in editExt inside extParent, so fitBeforeLayout has
    // to size all three. rawExt is created but not added to a view here.
    f.extParent->addSubview(f.editExt);
    f.editExt->addSubview(f.ext);
    f.progressCircle = std::make_shared<pf::ProgressIndicator>(pf::Rect(0, 3, 16, 16), pf::ProgressIndicatorStyle::Spinning);
    auto& bar = *view_;
    f.progressCircle->setFrameOrigin(pf::Point{bar.frame().width() - 22, 3});
    f.progressCircle->setAutoresizingMask(pf::ViewMinXMargin);
    for (const auto& t : {f.name, f.date, f.percent, f.mColor, f.mPoint, f.ytNumOfFiles, f.ytSize, f.ytPercent, f.format,
                          f.geometry, f.size})
        bar.addSubview(t);
    bar.addSubview(f.extParent);
    bar.addSubview(f.progressCircle);
    f.progressCircle->setHidden(true);
    return f;
}

void ZRBrowsStatusBar::postAllCountAndSize(pf::Object* poster, TevKV3ThumbnailView* view) const {
    // A null view is reported as zero images and size zero. The count comes from the view's own
    // number and the size from a walk over its thumbnails, in which folders are not left out as
    // they are for a selection.
    const long count = view ? long(view->numberOfThumbnails()) : 0;
    post(poster, "zrStatusBarSetSumCountNotification", ZRFormatString(allCountFormat_, {count}));
    std::uint64_t size = 0;
    if (view)
        for (const auto& t : view->thumbnailsIgnoreFilter(false))
            if (t) size += t->fileSize();
    post(poster, "zrStatusBarSetSumSizeNotification", ZRUtilsGetSizeString(size));
}

void ZRBrowsStatusBar::postSelectedCountAndSize(pf::Object* poster, TevKV3ThumbnailView* view) const {
    auto [count, size] = selectedWithoutDirectories(view);
    if (count == 0) {
        postAllCountAndSize(poster, view);
        return;
    }
    post(poster, "zrStatusBarSetSumCountNotification", ZRFormatString(selectedCountFormat_, {count}));
    post(poster, "zrStatusBarSetSumSizeNotification", ZRUtilsGetSizeString(size));
}

void ZRBrowsStatusBar::postSelectedTransferCountAndSize(pf::Object* poster, TevKV3ThumbnailView* view) const {
    // Unlike postSelectedCountAndSize, this does not fall back to the totals: with nothing
    // selected it reports zero.
    auto [count, size] = selectedWithoutDirectories(view);
    post(poster, "zrStatusBarSetTransferSumCountNotification", ZRFormatString(selectedCountFormat_, {count}));
    post(poster, "zrStatusBarSetTransferSumSizeNotification", ZRUtilsGetSizeString(size));
}

void ZRBrowsStatusBar::clearInfo() {
    // Creates the footer fields if there are none yet, which is why the refresh timer tests
    // footer_ first. The extension text is kept. fitBeforeLayout hides the emptied fields at the
    // next layout.
    auto& f = footerFields();
    for (const auto& t : {f.date, f.format, f.geometry, f.name, f.percent, f.size, f.mColor, f.mPoint, f.ytNumOfFiles,
                          f.ytSize, f.ytPercent})
        t->setStringValue("");
}

void ZRBrowsStatusBar::setExtensionText(const std::string& text) {
    footerFields().ext->setStringValue(text);
    view_->layoutSubviewsWithLayoutManager();
}

void ZRBrowsStatusBar::setDefaultLayout() {
    auto& f = footerFields();
    f.format->setHidden(false);
    // Each field is placed from the one before it, so the order of these lines matters. With the
    // initial sizes, 610 + 60 + 3 puts the geometry at 673, 673 + 80 + 3 puts the size at 756, and
    // the extension area follows without a gap at 816.
    f.geometry->setFrameOrigin(pf::Point{f.format->frame().origin.x + f.format->frame().width() + 3, f.geometry->frame().origin.y});
    f.size->setFrameOrigin(pf::Point{f.geometry->frame().origin.x + f.geometry->frame().width() + 3, f.size->frame().origin.y});
    f.extParent->setFrame(pf::Rect(f.size->frame().origin.x + f.size->frame().width(), f.extParent->frame().origin.y, 400,
                                   f.extParent->frame().height()));
    f.extParent->setFrameSize(pf::Size(400, 24));
    f.editExt->setFrameSize(pf::Size(400, 24));
    if (f.rawExt->superview() == f.editExt.get()) f.rawExt->removeFromSuperview();
}

void ZRBrowsStatusBar::startAnimation() {
    auto& circle = *footerFields().progressCircle;
    circle.setHidden(false);
    circle.startAnimation();
    // The layout has to follow the unhiding, because giveWay reserves room only for a visible
    // spinner. stopAnimation hides it first for the same reason, which hands the room back to the
    // row.
    view_->layoutSubviewsWithLayoutManager();
}

void ZRBrowsStatusBar::stopAnimation() {
    auto& circle = *footerFields().progressCircle;
    circle.stopAnimation();
    circle.setHidden(true);
    view_->layoutSubviewsWithLayoutManager();
}

void ZRBrowsStatusBar::setItemText(const std::string& text, int index) {
    if (index < 0 || index >= itemCount()) return;
    // setText measures the new text, and the layout below then moves the neighbours. All items are
    // unhidden, not just the one rewritten.
    items_[std::size_t(index)]->setText(text);
    for (const auto& f : items_) f->setHidden(false);
    view_->layoutSubviewsWithLayoutManager();
}
