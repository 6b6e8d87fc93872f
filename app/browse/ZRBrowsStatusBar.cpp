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


namespace {

void post(pf::Object* from, const char* name, const std::string& text) {
    if (text.empty()) return;
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(name, from, {{"string", pf::Value(text)}});
}

// Selected thumbnails without folders: their number and total size.
std::pair<long, std::uint64_t> selectedWithoutDirectories(TevKV3ThumbnailView* view) {
    long n = 0;
    std::uint64_t size = 0;
    if (!view) return {0, 0};
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false))
        if (t && !t->isDirectory()) {
            ++n;
            size += t->fileSize();
        }
    return {n, size};
}

} // namespace

ZRBrowsStatusBar::ZRBrowsStatusBar(double width)
    : view_(std::make_shared<TevKV3View>(pf::Rect(0, 0, width, kHeight))),
      allCountFormat_(zrbrows::text("IDGZ_KV2_NUMBER_OF_IMAGE") + ": %d"),
      selectedCountFormat_(zrbrows::text("IDGZ_KV2_SELECT_FILE_COUNT") + ": %d") {
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
}

ZRBrowsStatusBar::~ZRBrowsStatusBar() { stopUpdates(); }

void ZRBrowsStatusBar::setUpLayout() {
    auto& bar = *view_;
    bar.removeAllLayoutManagers();
    auto row = std::make_shared<TevKV3LayoutManager>(2);
    row->setViewSpacing(pf::Size(10, 0));
    row->setMargin(pf::Size(4, 0));
    bar.addLayoutManager(row);
    bar.addLayoutManager(std::make_shared<TevAlignLayoutManager>(0, 2));
    auto right = std::make_shared<TevAlignLayoutManager>(3, 2);
    right->setOnlyAffectViewArray({});
    bar.addLayoutManager(right);
    bar.addLayoutManager(std::make_shared<TevAvoidOverlapLayoutManager>(0));
}

void ZRBrowsStatusBar::showIn(pf::View& content) {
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
        updateTimer_->setFireDate(pf::Date{pf::Date::now().secondsSinceReferenceDate + 0.2});
        return;
    }
    updateTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        0.2, nullptr,
        [this](pf::Timer&) {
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
    for (const auto& text : strings) {
        auto item = std::make_shared<ZRSkinStatusBarStaticTextField>(pf::Rect(0, 0, 100, 20));
        item->setEditable(false);
        item->setSelectable(false);
        item->setStringValue(text);
        item->fitSizeWithOptions(0);
        view_->addSubview(item);
        item->takeReadableColor();
        items_.push_back(item);
    }
}

std::vector<std::string> ZRBrowsStatusBar::itemStrings() const {
    std::vector<std::string> out;
    for (const auto& item : items_) out.push_back(item->stringValue());
    return out;
}

std::string ZRBrowsStatusBar::shownText() const {
    std::string text;
    for (const auto& item : items_) {
        if (item->stringValue().empty()) continue;
        if (!text.empty()) text += "  ";
        text += item->stringValue();
    }
    return text;
}

std::string ZRBrowsStatusBar::countText(std::size_t all, std::size_t selected) const {
    std::string text = ZRFormatString(allCountFormat_, {long(all)});
    if (selected) text += "  " + ZRFormatString(selectedCountFormat_, {long(selected)});
    return text;
}

ZRBrowsStatusBar::FooterFields& ZRBrowsStatusBar::footerFields() {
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
    auto [count, size] = selectedWithoutDirectories(view);
    post(poster, "zrStatusBarSetTransferSumCountNotification", ZRFormatString(selectedCountFormat_, {count}));
    post(poster, "zrStatusBarSetTransferSumSizeNotification", ZRUtilsGetSizeString(size));
}

void ZRBrowsStatusBar::clearInfo() {
    auto& f = footerFields();
    for (const auto& t : {f.date, f.format, f.geometry, f.name, f.percent, f.size, f.mColor, f.mPoint, f.ytNumOfFiles,
                          f.ytSize, f.ytPercent})
        t->setStringValue("");
}

void ZRBrowsStatusBar::setExtensionText(const std::string& text) { footerFields().ext->setStringValue(text); }

void ZRBrowsStatusBar::setDefaultLayout() {
    auto& f = footerFields();
    f.format->setHidden(false);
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
}

void ZRBrowsStatusBar::stopAnimation() {
    auto& circle = *footerFields().progressCircle;
    circle.stopAnimation();
    circle.setHidden(true);
}

void ZRBrowsStatusBar::setItemText(const std::string& text, int index) {
    if (index < 0 || index >= itemCount()) return;
    auto& item = *items_[std::size_t(index)];
    item.setStringValue(text);
    if (auto* field = dynamic_cast<ZRSkinStatusBarStaticTextField*>(&item)) field->fitSizeWithOptions(0);
    for (const auto& f : items_) f->setHidden(false);
    view_->layoutSubviewsWithLayoutManager();
}
