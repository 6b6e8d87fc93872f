// The status bar of the browse window: counts and sizes announced to its display,
// the footer fields that functions fill, and the background-job indicator.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3View.h"

#include <charconv>

namespace {

void post(ZRBrowsWindowController* from, const char* name, const std::string& text) {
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

std::string ZRBrowsWindowController::sizeStringOfBytes(std::uint64_t bytes) {
    if (bytes < 1024 * 1024) return std::to_string(bytes / 1024) + " " + zrbrows::text("IDGZ_UNIT_KB");
    const bool giga = bytes >= 1024ull * 1024 * 1024;
    const double v = double(bytes) / (giga ? 1024.0 * 1024 * 1024 : 1024.0 * 1024);
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr) + " " + zrbrows::text(giga ? "IDGZ_UNIT_GB" : "IDGZ_UNIT_MB");
}

ZRBrowsWindowController::FooterFields& ZRBrowsWindowController::footerFields() {
    if (footerFields_) return *footerFields_;
    footerFields_ = std::make_unique<FooterFields>();
    auto& f = *footerFields_;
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
    if (auto* bar = applyFooterStatusParentView_.get()) {
        f.progressCircle->setFrameOrigin(pf::Point{bar->frame().width() - 22, 3});
        f.progressCircle->setAutoresizingMask(pf::ViewMinXMargin);
        for (const auto& t : {f.name, f.date, f.percent, f.mColor, f.mPoint, f.ytNumOfFiles, f.ytSize, f.ytPercent,
                              f.format, f.geometry, f.size})
            bar->addSubview(t);
        bar->addSubview(f.extParent);
        bar->addSubview(f.progressCircle);
    }
    f.progressCircle->setHidden(true);
    return f;
}

void ZRBrowsWindowController::sendAllThumbCountAndSizeNotificationToStatusBar(TevKV3ThumbnailView* view) {
    const long count = view ? long(view->numberOfThumbnails()) : 0;
    post(this, "zrStatusBarSetSumCountNotification", ZRFormatString(allThumbsCountString_, {count}));
    std::uint64_t size = 0;
    if (view)
        for (const auto& t : view->thumbnailsIgnoreFilter(false))
            if (t) size += t->fileSize();
    post(this, "zrStatusBarSetSumSizeNotification", sizeStringOfBytes(size));
}

void ZRBrowsWindowController::sendSelectedThumbCountAndSizeNotificationToStatusBar(TevKV3ThumbnailView* view) {
    auto [count, size] = selectedWithoutDirectories(view);
    if (count == 0) {
        sendAllThumbCountAndSizeNotificationToStatusBar(view);
        return;
    }
    post(this, "zrStatusBarSetSumCountNotification", ZRFormatString(selectThumbsCountString_, {count}));
    post(this, "zrStatusBarSetSumSizeNotification", sizeStringOfBytes(size));
}

void ZRBrowsWindowController::sendSelectedTransferThumbCountAndSizeNotificationToStatusBar(TevKV3ThumbnailView* view) {
    auto [count, size] = selectedWithoutDirectories(view);
    post(this, "zrStatusBarSetTransferSumCountNotification", ZRFormatString(selectThumbsCountString_, {count}));
    post(this, "zrStatusBarSetTransferSumSizeNotification", sizeStringOfBytes(size));
}

void ZRBrowsWindowController::clearStatusBarInfo() {
    auto& f = footerFields();
    for (const auto& t : {f.date, f.format, f.geometry, f.name, f.percent, f.size, f.mColor, f.mPoint, f.ytNumOfFiles,
                          f.ytSize, f.ytPercent})
        t->setStringValue("");
}

void ZRBrowsWindowController::setValueToPluginExtStatusBarItem(const std::string& text) {
    footerFields().ext->setStringValue(text);
}

void ZRBrowsWindowController::setStatusBarDefault() {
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

void ZRBrowsWindowController::processStatusBarAnimationStart(pf::Object*) {
    auto& circle = *footerFields().progressCircle;
    circle.setHidden(false);
    circle.startAnimation();
}

void ZRBrowsWindowController::processStatusBarAnimationStop(pf::Object*) {
    auto& circle = *footerFields().progressCircle;
    circle.stopAnimation();
    circle.setHidden(true);
}

std::optional<std::string> ZRBrowsWindowController::functionStatusBarText() const {
    if (!pluginObject_ || (curPluginInfo_.pluginType == ZRPluginTypeBrowse && browsMode_ == 1)) return std::nullopt;
    auto strings = pluginObject_->pluginStatusBarStrings();
    if (!strings) return std::nullopt;
    std::string text;
    for (const auto& s : *strings) {
        if (s.empty()) continue;
        if (!text.empty()) text += "  ";
        text += s;
    }
    return text;
}

std::string ZRBrowsWindowController::thumbnailStatusBarDescription() const {
    auto view = activeThumbnailView();
    if (!view) return {};
    auto thumb = view->lastHitThumbnail();
    // A thumbnail that left the view (deleted, moved) is not described.
    if (thumb && view->thumbnailWithPath_ignoreFilter(thumb->fullPath(), true) != thumb) thumb = nullptr;
    if (!thumb || !thumb->isSelected()) {
        auto selected = view->selectedThumbnailsSetIgnoreFilter(false);
        thumb = selected.empty() ? nullptr : selected.front();
    }
    if (!thumb || thumb->isDirectory()) return {};
    return thumb->fileName() + "  " + sizeStringOfBytes(thumb->fileSize());
}
