/*
 * Shows a file's histogram above its property sections, and keeps section states, channel and
 * scroll position in user defaults. The view tree is built once, on the first view() call, while
 * refresh() replaces the outline for the current thumbnail. A refresh loads the picture, picks
 * sections and state keys by kind, hands the paths to properties_, sizes the outline, and last
 * restores open sections and scroll position. User changes come back through notifications and the
 * header delegate, which write to defaults_. stateKeys_ and the outline's headers are matched by
 * index, so they have to be set up together.
 */
#include "app/properties/TevDetailPropViewController.h"

#include "platform/UserDefaults.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "sdk/propertyview/ZRPropertyViewController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/TevLayoutManagerFitToRemain.h"
#include "sdk/ui/TevPropPushButton.h"
#include "sdk/ui/ZRExtendedOutlineView.h"
#include "sdk/ui/ZRHistogramView.h"
#include "sdk/ui/ZRSkinHistgramPopButton.h"
#include "sdk/ui/ZRToneCurveView.h"
#include "sdk/ui/ZRUtilsRect.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kWidth = 280;
constexpr double kHeaderHeight = 24;
constexpr double kHistogramHeight = 96;
constexpr double kDetailHeight = 360;
} // namespace

// No view is built here, so a notification that arrives early finds outline_ null and
// saveUserDefaults() returns at once. The registered values are fallbacks: with nothing stored,
// the histogram starts open on channel 0.
TevDetailPropViewController::TevDetailPropViewController(pf::UserDefaults& defaults)
    : defaults_(defaults), properties_(std::make_shared<ZRPropertyViewController>()) {
    defaults_.registerDefaults({{kTevUDPropHistogramState, pf::Value(true)},
                                {kTevUDPropHistogramChannel, pf::Value(std::int64_t(0))},
                                {kTevUDPropDetailColWidth, pf::Value(130.0)}});
    auto& nc = pf::NotificationCenter::defaultCenter();
    // The handler ignores the sender and reads the states from outline_, so an expansion in
    // another outline only rewrites this panel's own states.
    nc.addObserver_selector_name_object(this, [this](const pf::Notification&) { saveUserDefaults(); },
                                        kZRExtendedOutlineViewDidExpandNotification, nullptr);
    nc.addObserver_selector_name_object(this, [this](const pf::Notification&) { saveUserDefaults(); },
                                        kZRExtendedOutlineViewDidCloseNotification, nullptr);
}

TevDetailPropViewController::~TevDetailPropViewController() {
    // The observer blocks capture this, so they have to go before the object does. The one call
    // also covers the channel observer added in DetailPropView().
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    // The header is shared and may outlive the controller, while its delegate still refers to this
    // object.
    if (histogramHeader_) histogramHeader_->setDelegate(nullptr);
}

void TevDetailPropViewController::DetailPropView() {
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, kDetailHeight));
    view_->setFlipped(true);
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);

    histogramHeader_ = std::make_shared<TevSectionHeaderView>(pf::Rect(0, 0, kWidth, kHeaderHeight));
    histogramHeader_->setAutoresizingMask(pf::ViewWidthSizable);
    histogramHeader_->setSkinText(true);
    auto label = histogramHeader_->createTextLabelWithFrame(pf::Rect(25, 4, kWidth - 25, 16));
    label->setFont(pf::Font::systemFontOfSize(11));
    label->setStringValue(TevLocalizedText("IDGZ_ZR5_HISTOGRAM"));
    histogramHeader_->setDisclosureSkinKey("TEV_IDC_PROP_HEADER");
    histogramHeader_->setImageComposer(TevLCRImageComposer::composerWithSkinKeys(
        "TEV_IDC_PROP_HISTOGRAM_HEADER_LEFT", "TEV_IDC_PROP_HISTOGRAM_HEADER_CENTER", "TEV_IDC_PROP_HISTOGRAM_HEADER_RIGHT"));
    histogramHeader_->notifyControlIsCreated();

    histogramContainer_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, kHistogramHeight));
    histogramContainer_->setAutoresizingMask(pf::ViewWidthSizable);
    histogramView_ = std::make_shared<ZRHistogramView>(pf::Rect(8, 4, kWidth - 16, kHistogramHeight - 8));
    histogramView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    histogramView_->setDrawFrame(true);
    histogramContainer_->addSubview(histogramView_);
    // The header carries its container as user object, which is how sectionHeaderExpandedChanged()
    // finds the content to show or remove.
    histogramHeader_->setUserObject(pf::Value(std::static_pointer_cast<pf::Object>(histogramContainer_)));

    // The starting height is what header and histogram leave over: 360 - 24 - 96 = 240.
    detailScrollView_ = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, kWidth, kDetailHeight - kHeaderHeight - kHistogramHeight));
    detailScrollView_->setAutoresizingMask(pf::ViewWidthSizable);

    view_->addSubview(histogramHeader_);
    view_->addSubview(histogramContainer_);
    view_->addSubview(detailScrollView_);

    // The histogram section.
    initChannelPopup();
    histogramView_->setDrawHiliteShadowZone(true);
    // The pop-up is filled by the histogram view, so initChannelPopup() has to run first;
    // channelPopup_ is null until then.
    histogramView_->addHistogramOptionIntoPopUpButton(*channelPopup_);
    const bool open = defaults_.boolForKey(kTevUDPropHistogramState);
    histogramHeader_->setExpanded(open);
    // A closed container is taken out of the tree, not hidden. histogramContainer_ keeps it alive
    // for a later expansion.
    if (!open) histogramContainer_->removeFromSuperview();
    // Set only after the stored state is applied, so that restoring it does not call back into
    // sectionHeaderExpandedChanged() while the view is still being set up.
    histogramHeader_->setDelegate(this);
    const int channel = int(defaults_.integerForKey(kTevUDPropHistogramChannel));
    histogramView_->setVisibleChannel(channel);
    // Registered after the stored channel is applied, so that setting it cannot run the handler
    // and write the default again.
    pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(
        this, [this](const pf::Notification& n) { visibleChannelDidChange(n); }, kZRHistogramViewDidChangeVisibleChannelNotification,
        nullptr);
    initLayoutManager();
}

void TevDetailPropViewController::initChannelPopup() {
    const pf::Rect b = histogramHeader_->bounds();
    // Centres the 17 point button: a 24 point header gives (24 - 17) / 2 = 3.5. A header lower
    // than the button gives 0 instead of a negative offset.
    const double y = b.height() < 17 ? 0 : (b.height() - 17) / 2;
    auto popup = std::make_shared<ZRSkinHistgramPopButton>(pf::Rect(b.width() - 17 - 4, y, 17, 17));
    popup->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMinYMargin | pf::ViewMaxYMargin); // 41
    popup->setArrowPosition(0);
    popup->setToolTip(TevLocalizedText("IDGZ_ZR5_HISTOGRAM_CHANNEL"));
    popup->notifyControlIsCreated();
    histogramHeader_->addSubview(popup);
    auto align = std::make_shared<TevAlignLayoutManager>(3, 2);
    align->setMargin(pf::Size{4, 0});
    // Limits the alignment to the pop-up; the header's label keeps the frame it was given.
    align->setOnlyAffectViewArray({popup.get()});
    histogramHeader_->addLayoutManager(align);
    // A plain pointer is enough because the header holds the button as a subview. It must not be
    // used once the header is gone.
    channelPopup_ = popup.get();
}

void TevDetailPropViewController::initLayoutManager() {
    auto fit = std::make_shared<TevLayoutManagerFitToRemain>(true);
    // Only the scroll view is fitted to the remaining space; header and histogram keep their
    // heights. Closing the histogram therefore gives its room to the outline at the next layout.
    fit->setOnlyAffectViewArray({detailScrollView_.get()});
    view_->addLayoutManager(fit);
    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(1));
    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
    view_->layoutSubviewsWithLayoutManager();
}

std::shared_ptr<pf::View> TevDetailPropViewController::view() {
    if (!view_) DetailPropView();
    return view_;
}

// Setting the same thumbnail again does nothing, so a caller that wants its changed contents shown
// has to call refresh(). Null refreshes each time, which also covers the first call, when
// thumbnail_ is null already.
void TevDetailPropViewController::setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) {
    if (t == thumbnail_ && (t || refreshed_)) {
        if (!t) refresh();
        return;
    }
    thumbnail_ = t;
    refresh();
}

void TevDetailPropViewController::refresh() {
    // Builds the widgets if nobody has asked for the view yet; the lines below use them without a
    // null check.
    view();
    refreshed_ = true;
    // Loading comes before thumbImage() is read, so a thumbnail that was not complete gets its
    // chance to supply a picture for the histogram.
    if (thumbnail_ && !thumbnail_->isCompleteLoadImage()) thumbnail_->loadThumbnailImage();
    histogramView_->setImage(thumbnail_ ? thumbnail_->thumbImage() : nullptr);

    // The old outline leaves the scroll view before the section views, which properties_ hands
    // out, are put into a new one. Clearing the keys as well keeps a kind without sections from
    // using those of the previous file.
    if (outline_) outline_->removeFromSuperview();
    outline_.reset();
    stateKeys_.clear();
    // Without a thumbnail the image sections are shown, with empty paths, so the panel keeps its
    // usual layout. A kind matching none of the branches leaves outline_ null.
    const int kind = thumbnail_ ? thumbnail_->kind() : kTevThumbKindImage;
    std::vector<std::shared_ptr<pf::View>> sections;
    std::vector<std::string> titles;
    if (kind == kTevThumbKindImage) {
        sections = {properties_->materialPropertyView(), properties_->photoPropertyView(), properties_->imagePropertyView(),
                    properties_->exifPropertyView()};
        titles = {properties_->stringOfMaterialHeader(), properties_->stringOfPhotoHeader(), properties_->stringOfImageHeader(),
                  properties_->stringOfExifHeader()};
        stateKeys_ = {"TevUDPropMatrialState", "TevUDPropPhotoState", "TevUDPropImageState", "TevUDPropExifState"};
    } else if (kind == kTevThumbKindSound) {
        sections = {properties_->soundPropertyView()};
        titles = {properties_->stringOfGeneralHeader()};
        stateKeys_ = {"TevUDPropSoundState"};
    } else if (kind == kTevThumbKindMovie) {
        sections = {properties_->moviePropertyView()};
        titles = {properties_->stringOfGeneralHeader()};
        stateKeys_ = {"TevUDPropMovieState"};
    }
    if (!sections.empty()) {
        // The outline is made with four columns whatever the kind. A movie fills one, so headers 1
        // to 3 are hidden below.
        outline_ = ZRExtendedOutlineView::extOutlineViewWithFrame_expColumnNum_subviews(pf::Rect(0, 0, 500, 0), 4, sections);
        for (std::size_t i = 0; i < titles.size(); ++i) outline_->setExpColumnTitle_which(titles[i], int(i));
        // Only the sections of this kind: the rest of the four stay out of sight.
        for (std::size_t i = sections.size(); i < outline_->expandColumnHeaders().size(); ++i)
            outline_->expandColumnHeaders()[i]->setHidden(true);
        outline_->setAutoresizingMask(pf::ViewWidthSizable);
        detailScrollView_->setDocumentView(outline_);
    }
    if (thumbnail_) {
        auto paired = thumbnail_->pairedThumbnail();
        // A missing partner is passed on as nullopt, which also clears the pair of the file shown
        // before.
        properties_->setPairedPath(paired ? std::optional<std::string>(paired->fullPath()) : std::nullopt);
        properties_->setOriginalPath(thumbnail_->fullPath());
        // The original path stays the file itself, while the path to read from is the cache path.
        properties_->setPath(thumbnail_->cacheFullPath());
    } else {
        properties_->setPairedPath(std::nullopt);
        properties_->setOriginalPath({});
        properties_->setPath({});
    }
    if (outline_) {
        // The outline is at least as wide as the visible area and grows when the properties need
        // more: needed 310.6 in a 280 wide area gives 310 after rounding down.
        const double width = std::max(properties_->calcNeededWidth(), detailScrollView_->contentSize().width);
        outline_->setFrameSize(pf::Size{std::floor(width), outline_->frame().height()});
        outline_->tile();
    }
    // Sections open or close first because that changes the outline's height; a scroll position
    // restored earlier would refer to the wrong layout.
    loadUserDefaults();
    restoreDetailPropVisibleRect();
}

void TevDetailPropViewController::saveUserDefaults() {
    if (dontSaveState_ || !outline_) return;
    const auto& headers = outline_->expandColumnHeaders();
    // Stops at the shorter list. For a sound there is one key, so the hidden headers are not
    // saved.
    for (std::size_t i = 0; i < stateKeys_.size() && i < headers.size(); ++i) defaults_.setBool_forKey(headers[i]->isExpand(), stateKeys_[i]);
    defaults_.synchronize();
}

void TevDetailPropViewController::loadUserDefaults() {
    if (!outline_) return;
    // expand() and close() can post the notifications that lead to saveUserDefaults(). Without the
    // flag, opening the first section would store the states of later ones before they had been
    // restored.
    dontSaveState_ = true;
    const auto& headers = outline_->expandColumnHeaders();
    for (std::size_t i = 0; i < stateKeys_.size() && i < headers.size(); ++i) {
        if (defaults_.boolForKey(stateKeys_[i])) headers[i]->expand();
        else headers[i]->close();
    }
    dontSaveState_ = false;
}

void TevDetailPropViewController::saveDetailPropVisibleRect() {
    // Outside a window, or with no thumbnail, the position says nothing about what the user last
    // looked at, so the stored one is kept.
    if (visibleRectKey_.empty() || !outline_ || !outline_->window() || !thumbnail_) return;
    defaults_.setObject_forKey(pf::Value(ZRUtilsStringFromRect(detailScrollView_->contentView()->bounds())), visibleRectKey_);
    defaults_.synchronize();
}

void TevDetailPropViewController::restoreDetailPropVisibleRect() {
    if (visibleRectKey_.empty() || !outline_ || !outline_->superview()) return;
    const pf::Value stored = defaults_.objectForKey(visibleRectKey_);
    // With nothing stored under this key the scroll view stays where it is.
    if (!stored.isString()) return;
    const pf::Rect r = ZRUtilsRectFromString(stored.stringValue());
    // The whole rectangle was stored but only its origin is used, so a panel resized since then
    // keeps its present size.
    detailScrollView_->contentView()->setBoundsOrigin(r.origin);
    detailScrollView_->reflectScrolledClipView();
}

void TevDetailPropViewController::sectionHeaderExpandedChanged(TevSectionHeaderView& header) {
    auto content = header.userObject().objectAs<pf::View>();
    if (content) {
        if (header.isExpanded()) {
            // Placed relative to the header, so the container returns between header and scroll
            // view instead of after both. The superview check avoids inserting it twice.
            if (!content->superview()) view_->addSubview_positioned_relativeTo(content, pf::WindowOrderingMode::Above, &header);
        } else {
            content->removeFromSuperview();
        }
    }
    view_->layoutSubviewsWithLayoutManager();
    if (&header == histogramHeader_.get()) defaults_.setBool_forKey(header.isExpanded(), kTevUDPropHistogramState);
}

void TevDetailPropViewController::visibleChannelDidChange(const pf::Notification& n) {
    auto* other = dynamic_cast<ZRHistogramView*>(n.object());
    // Follows the channel picked in another histogram, but not in a tone curve, which is also a
    // histogram view by type. If another view switches to channel 2, this one changes to 2 and 2
    // is stored. A notification from the own view changes nothing and is only stored, which stops
    // the two from calling each other endlessly.
    if (other && other != histogramView_.get() && !dynamic_cast<ZRToneCurveView*>(other))
        histogramView_->setVisibleChannel(other->visibleChannel());
    defaults_.setInteger_forKey(histogramView_->visibleChannel(), kTevUDPropHistogramChannel);
}
