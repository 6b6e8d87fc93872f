/*
 * Shows the shooting data of one image in a grid of eight text fields, with a collapsible detail
 * section below. One class draws the grid lines and another places the fields, both from the same
 * divisions of the width and height, so they must be changed together. The controller builds its
 * view on demand, fills the fields from the file's Exif data in refresh(), and passes the
 * thumbnail on to the detail controller. A change of the detail header lays the pane out again,
 * stores the state and posts it to the panel.
 */
#include "app/properties/TevShootingPropViewController.h"

#include "app/properties/TevDetailPropViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/TevPropPushButton.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <cmath>
#include <sys/stat.h>

namespace {
constexpr double kWidth = 280;
constexpr double kGridHeight = 66;
constexpr const char* kNoValue = "---";

// True only for an existing regular file; an empty path, a missing file and a folder all give
// false.
bool isFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

void TevShootingPropView::draw(const pf::Rect& dirty) {
    // The base class draws first, so that the lines lie on top of its background.
    TevKV3View::draw(dirty);
    auto* gc = pf::GraphicsContext::current();
    if (!gc || !lineComposer_ || !lineComposer_->hasSkinColor() || lineWidth_ <= 0) return;
    // Three rows of equal height: a view of 280 by 66 has rows of 22 and vertical lines at 70, 140
    // and 210.
    const double w = frame().width(), h = frame().height(), r = std::floor(h / 3);
    gc->saveGraphicsState();
    gc->setShouldAntialias(false);
    gc->setStrokeColor(lineComposer_->color());
    pf::BezierPath path;
    path.setLineWidth(lineWidth_);
    auto line = [&](double x0, double y0, double x1, double y1) {
        path.moveToPoint({x0, y0});
        path.lineToPoint({x1, y1});
    };
    // The lines at the half and at three quarters cross rows 1 and 2. The one at the first quarter
    // is kept to row 1, because the shooting mode takes the whole left half of row 2. Row 0
    // belongs to the effect alone and has no vertical line.
    line(std::floor(w / 2), r, std::floor(w / 2), h);
    line(std::floor(3 * w / 4), r, std::floor(3 * w / 4), h);
    line(std::floor(w / 4), r, std::floor(w / 4), 2 * r);
    line(0, r, w, r);
    line(0, 2 * r, w, 2 * r);
    gc->strokePath(path);
    gc->restoreGraphicsState();
}

// The given array is ignored: each field has a fixed cell and is reached through its own member.
void TevShootingPropViewLayoutManager::layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>&, pf::View& sup) {
    const pf::Rect b = sup.bounds();
    const double w = b.width(), r = std::floor(b.height() / 3);
    auto place = [&](const std::shared_ptr<pf::View>& f, double x, double width, int row) {
        if (!f) return;
        const double h = f->frame().height();
        // The field keeps its height and is centred in its row. With rows of 22 and a field of 16,
        // row 2 gives y = 44 + 3 = 47.
        f->setFrame(pf::Rect(x, row * r + std::floor((r - h) / 2), width, h));
    };
    // Rounded down just as in draw(), so the cells meet the lines at odd widths too.
    const double half = std::floor(w / 2), quarter = std::floor(w / 4), threeQuarters = std::floor(3 * w / 4);
    place(shootingModeField, 0, half, 2);
    place(apertureField, half, quarter, 2);
    place(shutterSpeedField, threeQuarters, quarter, 2);
    place(wbField, 0, quarter, 1);
    place(focusDistanceField, quarter, quarter, 1);
    place(expField, std::floor(2 * w / 4), quarter, 1);
    place(isoField, threeQuarters, quarter, 1);
    place(effectField, 0, w, 0);
}

TevShootingPropViewController::TevShootingPropViewController(pf::UserDefaults& defaults) : defaults_(defaults) {}

TevShootingPropViewController::~TevShootingPropViewController() {
    // The header holds a bare pointer to this controller and may be kept alive by others.
    if (detailHeaderView_) detailHeaderView_->setDelegate(nullptr);
}

void TevShootingPropViewController::ShootingPropView() {
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, kGridHeight + 31));
    view_->setFlipped(true);
    view_->setIgnoreEnclosingScrollView(true);
    shootingPropView_ = std::make_shared<TevShootingPropView>(pf::Rect(0, 0, kWidth, kGridHeight));
    shootingPropView_->setAutoresizingMask(pf::ViewWidthSizable);
    shootingPropView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000077));
    shootingPropView_->setFrameLineComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000078), 1, 13);
    // Walks over the addresses of the eight members, so that each one is filled and set up in the
    // same way.
    for (auto* f : {&shootingModeField, &apertureField, &shutterSpeedField, &wbField, &focusDistanceField, &expField, &isoField,
                    &effectField}) {
        *f = std::make_shared<ZRSkinStaticTextField>(pf::Rect(0, 0, 60, 16));
        (*f)->setAlignment(pf::TextAlignment::Center);
        (*f)->notifyControlIsCreated();
        shootingPropView_->addSubview(*f);
    }
    view_->addSubview(shootingPropView_);

    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
    auto grid = std::make_shared<TevShootingPropViewLayoutManager>();
    // The layout manager copies the pointers, so the fields must have been created by the loop
    // above.
    grid->shootingModeField = shootingModeField;
    grid->apertureField = apertureField;
    grid->shutterSpeedField = shutterSpeedField;
    grid->wbField = wbField;
    grid->focusDistanceField = focusDistanceField;
    grid->expField = expField;
    grid->isoField = isoField;
    grid->effectField = effectField;
    shootingPropView_->addLayoutManager(grid);
    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(1));
    // Needs view_ for its width and as the parent of the section. The layout follows last, when
    // all subviews are in place.
    initDetailView();
    relayout(true);
}

std::shared_ptr<pf::View> TevShootingPropViewController::view() {
    if (!view_) ShootingPropView();
    return view_;
}

void TevShootingPropViewController::initDetailView() {
    const double w = view_->frame().width();
    detailHeaderView_ = std::make_shared<TevSectionHeaderView>(pf::Rect(0, 0, w, 31));
    detailHeaderView_->setSkinText(true);
    auto label = detailHeaderView_->createTextLabelWithFrame(pf::Rect(25, 0, w - 25, 20));
    label->setStringValue(TevLocalizedText("IDGZ_ZR5_DETAILS"));
    detailHeaderView_->setTag(1);
    detailHeaderView_->setAutoresizingMask(pf::ViewWidthSizable);
    detailHeaderView_->setImageComposer(TevLCRImageComposer::composerWithSkinKeys(
        "TEV_IDC_PROP_INFO_HEADER_OFF_LEFT", "TEV_IDC_PROP_INFO_HEADER_OFF_CENTER", "TEV_IDC_PROP_INFO_HEADER_OFF_RIGHT"));
    detailHeaderView_->setDisclosureSkinKey("TEV_IDC_PROP_HEADER");
    detailHeaderView_->notifyControlIsCreated();
    view_->addSubview(detailHeaderView_);

    detail_ = std::make_shared<TevDetailPropViewController>(defaults_);
    // Handed over before the detail view is asked for, so the key is known when that view is
    // built.
    detail_->setVisibleRectUserDefaultsKey(visibleRectKey_);
    auto detailView = detail_->view();
    // sectionHeaderExpandedChanged finds the view to show or remove through this value.
    detailHeaderView_->setUserObject(pf::Value(detailView));
    view_->addSubview(detailView);
    const bool open = defaults_.boolForKey(kTevUDPropDetailState);
    // Quietly: building the section is no user's change.
    detailHeaderView_->setDelegate(nullptr);
    // No delegate is set at this point, so the handler does not run and a closed section is
    // removed by the next line instead.
    detailHeaderView_->setExpanded(open);
    if (!open) detailView->removeFromSuperview();
    detailHeaderView_->setDelegate(this);
}

void TevShootingPropViewController::relayout(bool keepDetailSize) {
    auto detailView = detail_ ? detail_->view() : nullptr;
    // Noted first, because the layout pass below may change the size of the detail view.
    const pf::Size noted = detailView ? detailView->frame().size : pf::Size{};
    view_->layoutSubviewsWithLayoutManager();
    view_->expandToVisibleAllSubviews();
    if (keepDetailSize && detailView) detailView->setFrameSize(noted);
    // This second pass runs in either case. When the size was put back, it moves the other views
    // to suit it.
    view_->layoutSubviewsWithLayoutManager();
    view_->expandToVisibleAllSubviews();
}

void TevShootingPropViewController::sectionHeaderExpandedChanged(TevSectionHeaderView& header) {
    auto content = header.userObject().objectAs<pf::View>();
    const bool open = header.isExpanded();
    if (content) {
        if (open) {
            // Put back only if it is out of the view tree, and placed relative to its header.
            if (!content->superview()) view_->addSubview_positioned_relativeTo(content, pf::WindowOrderingMode::Above, &header);
        } else {
            content->removeFromSuperview();
        }
    }
    relayout(open);
    if (header.tag() == 1) {
        // The state is stored first and then posted, so the panel's accordion runs with the
        // defaults already up to date.
        defaults_.setBool_forKey(open, kTevUDPropDetailState);
        postHeaderStateChanged(open);
    }
}

bool TevShootingPropViewController::expanded() const { return detailHeaderView_ && detailHeaderView_->isExpanded(); }

void TevShootingPropViewController::setExpanded(bool on) {
    view();
    // An unchanged state ends here, with no layout, no write to the defaults and no notice.
    if (detailHeaderView_->isExpanded() == on) return;
    detailHeaderView_->setExpanded(on);
}

void TevShootingPropViewController::willRefresh() {
    if (detail_) detail_->willRefresh();
}

void TevShootingPropViewController::setVisibleRectUserDefaultsKey(const std::string& key) {
    // Kept for the case that the detail controller does not exist yet; initDetailView passes it on
    // later.
    visibleRectKey_ = key;
    if (detail_) detail_->setVisibleRectUserDefaultsKey(key);
}

void TevShootingPropViewController::setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) {
    view();
    // A different thumbnail refreshes, the same one again does not, and null refreshes each time.
    if (t != thumbnail_ || (!t && !refreshed_)) {
        thumbnail_ = t;
        refresh();
    } else if (!t) {
        refresh();
    }
    // Passed on even when the grid was not refreshed. For a folder the detail section gets null,
    // so it is treated like no thumbnail.
    detail_->setThumbnail(t && t->isDirectory() ? nullptr : t);
}

void TevShootingPropViewController::refresh() {
    view();
    refreshed_ = true;
    // All fields are reset before anything is read. Each early return below, and each value the
    // file lacks, then leaves the placeholder and no tooltip from the thumbnail before.
    for (auto* f : {&shootingModeField, &apertureField, &shutterSpeedField, &wbField, &focusDistanceField, &expField, &isoField,
                    &effectField}) {
        (*f)->setStringValue(kNoValue);
        (*f)->setToolTip("");
    }
    if (!thumbnail_ || thumbnail_->isDirectory()) return;
    // The cached file is preferred if it exists as a regular file, otherwise the full path is
    // used. That one is only tested for being empty; if no Exif object comes back for it, the
    // placeholders stay.
    std::string path = thumbnail_->cacheFullPath();
    if (!isFile(path)) path = thumbnail_->fullPath();
    if (path.empty()) return;
    auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!exif) return;
    // A missing value leaves its field untouched. With a format the value is put into the text, so
    // "200" with "ISO%s" becomes "ISO200"; a null format shows the value as it is.
    auto show = [](ZRSkinStaticTextField& f, const std::optional<std::string>& v, const std::string& title, const char* format) {
        if (!v) return;
        f.setStringValue(format ? ZRFormatString(format, {*v}) : *v);
        f.setToolTip(title);
    };
    show(*shootingModeField, exif->stringOfExposureMode(), exif->stringOfExposureModeTitle(), nullptr);
    show(*apertureField, exif->stringOfApertureValue(), exif->stringOfApertureValueTitle(), nullptr);
    show(*shutterSpeedField, exif->stringOfShutterSpeed(), exif->stringOfShutterSpeedTitle(), nullptr);
    show(*wbField, exif->stringOfWhiteBalance(), exif->stringOfWhiteBalanceTitle(), "WB %s");
    show(*focusDistanceField, exif->stringOfFucusDistance(), exif->stringOfFucusDistanceTitle(), nullptr);
    show(*expField, exif->stringOfExposureCorrection(), exif->stringOfExposureCorrectionTitle(), nullptr);
    show(*isoField, exif->stringOfISOSetting(), exif->stringOfISOSettingTitle(), "ISO%s");
    // One field serves both kinds of filter, and the art filter goes first. An art value that is
    // present but empty counts as none and lets the magic filter be shown.
    if (auto art = exif->stringOfArtFilerMode(); art && !art->empty())
        show(*effectField, art, exif->stringOfArtFilerModeTitle(), nullptr);
    else if (auto magic = exif->stringOfMagicFilterMode())
        show(*effectField, magic, exif->stringOfMagicFilterModeTitle(), nullptr);
}
