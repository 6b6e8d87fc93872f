/*
 * Shows pins for located pictures on a map that is handed in from outside. A new thumbnail or an
 * opened header leads through refresh to loadLocationData, which queues an operation. Its finish
 * notice comes back to locationDataDidLoad on the main thread, which hides the map, places pins or
 * requests a map by notification. A map that arrives later is fitted in by setMapViewController
 * and mapDidLoad, working from the targets and the loaded flag kept here.
 */
#include "app/properties/TevMapPropViewController.h"

#include "frameworks/map/TevMapViewController.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevThumbLoadLocationDataOperation.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/TevPropPushButton.h"
#include "sdk/ui/ZRButton.h"

namespace {
constexpr double kWidth = 280;
constexpr double kHeaderHeight = 31;
constexpr double kControlAreaHeight = 24;
constexpr double kMapHeight = 200;
constexpr int kMapHeaderTag = 3;
} // namespace

TevMapPropViewController::TevMapPropViewController(pf::UserDefaults& defaults) : defaults_(defaults) {
    // The null object means notices from every such operation arrive here, including those of
    // other panes; locationDataDidLoad picks out its own by pointer.
    pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(
        this, [this](const pf::Notification& n) { handleLocationDataFinished(n); }, kTevThumbLoadLocationDataFinished,
        nullptr);
}

// A block already waiting on the main queue holds a bare pointer to this pane, so the flag tells
// it to do nothing. The header can be kept alive by other owners, so it must forget its delegate.
TevMapPropViewController::~TevMapPropViewController() {
    *alive_ = false;
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    if (headerView_) headerView_->setDelegate(nullptr);
    if (loadDataOperation_) loadDataOperation_->cancel();
}

void TevMapPropViewController::MapPropView() {
    // Full height of the open pane: 31 + 24 + 200 = 255, of which propView_ takes the 224 below
    // the header.
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, kHeaderHeight + kControlAreaHeight + kMapHeight));
    view_->setFlipped(true);
    view_->setIgnoreEnclosingScrollView(true);
    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(1));
    view_->setFrameLine(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000078), 1, 15);

    headerView_ = std::make_shared<TevSectionHeaderView>(pf::Rect(0, 0, kWidth, kHeaderHeight));
    headerView_->setAutoresizingMask(pf::ViewWidthSizable);
    view_->addSubview(headerView_);

    // Under the header: the zoom buttons, then the place the shared map's view goes into.
    propView_ = std::make_shared<TevKV3View>(pf::Rect(0, kHeaderHeight, kWidth, kControlAreaHeight + kMapHeight));
    propView_->setFlipped(true);
    propView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    controlAreaView_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, kControlAreaHeight));
    controlAreaView_->setFlipped(true);
    controlAreaView_->setAutoresizingMask(pf::ViewWidthSizable);
    controlAreaView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000077));
    auto makeButton = [this](const char* title, double x, void (TevMapPropViewController::*action)(pf::Object*)) {
        auto b = std::make_shared<ZRButton>(pf::Rect(x, 2, 28, 20));
        b->setTitle(title);
        b->setAutoresizingMask(pf::ViewMinXMargin);
        b->setHandler([this, action](pf::Control& sender) { (this->*action)(&sender); });
        b->notifyControlIsCreated();
        controlAreaView_->addSubview(b);
        return b;
    };
    // With a width of 280 the buttons start at 216 and 248. Each is 28 wide, which leaves 4
    // between them and 4 at the right edge.
    zoomOutButton_ = makeButton("\xE2\x88\x92", kWidth - 64, &TevMapPropViewController::zoomOut); // U+2212 minus
    zoomInButton_ = makeButton("+", kWidth - 32, &TevMapPropViewController::zoomIn);
    propView_->addSubview(controlAreaView_);
    mapPlaceholderView_ = std::make_shared<pf::View>(pf::Rect(0, kControlAreaHeight, kWidth, kMapHeight));
    mapPlaceholderView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    propView_->addSubview(mapPlaceholderView_);
    view_->addSubview(propView_);

    // The header setup needs propView_ to exist and to be in view_, because it stores it and may
    // take it out again. The layout comes afterwards, so a pane that starts closed shrinks to its
    // header.
    initHeaderView();
    relayout(false, {});
    adjustEnableOfControls();
}

std::shared_ptr<pf::View> TevMapPropViewController::view() {
    if (!view_) MapPropView();
    return view_;
}

void TevMapPropViewController::initHeaderView() {
    const double w = headerView_->frame().width();
    headerView_->setSkinText(true);
    auto label = headerView_->createTextLabelWithFrame(pf::Rect(25, 0, w - 25, 20));
    label->setStringValue(TevLocalizedText("IDGZ_KL3_PROP_MAP"));
    headerView_->setTag(kMapHeaderTag);
    // sectionHeaderExpandedChanged gets the view to insert or remove from here.
    headerView_->setUserObject(pf::Value(std::static_pointer_cast<pf::View>(propView_)));
    headerView_->setImageComposer(TevLCRImageComposer::composerWithSkinKeys(
        "TEV_IDC_PROP_INFO_HEADER_OFF_LEFT", "TEV_IDC_PROP_INFO_HEADER_OFF_CENTER", "TEV_IDC_PROP_INFO_HEADER_OFF_RIGHT"));
    headerView_->setDisclosureSkinKey("TEV_IDC_PROP_HEADER");
    headerView_->notifyControlIsCreated();
    const bool open = defaults_.boolForKey(kTevUDPropMapState);
    // Quietly: building the pane is no user's change.
    headerView_->setDelegate(nullptr);
    headerView_->setExpanded(open);
    // With the delegate off, nothing else takes the content out, so a closed pane has to do it
    // here.
    if (!open) propView_->removeFromSuperview();
    headerView_->setDelegate(this);
}

// Stacks the subviews and fits view_ around them. propView_ resizes with its parent, so the first
// pass can change its size; when it was just put back, the wanted size is set again and the layout
// repeated.
void TevMapPropViewController::relayout(bool keepContentSize, const pf::Size& contentSize) {
    view_->layoutSubviewsWithLayoutManager();
    view_->expandToVisibleAllSubviews();
    if (keepContentSize) {
        propView_->setFrameSize(contentSize);
        view_->layoutSubviewsWithLayoutManager();
        view_->expandToVisibleAllSubviews();
    }
}

bool TevMapPropViewController::expanded() const { return headerView_ && headerView_->isExpanded(); }

void TevMapPropViewController::setExpanded(bool on) {
    // Makes sure headerView_ exists before it is read.
    view();
    if (headerView_->isExpanded() == on) return;
    headerView_->setExpanded(on);
}

// Puts the content in or takes it out, lays out again, then saves and announces the new state. The
// removed content is not lost, since propView_ still owns it.
void TevMapPropViewController::sectionHeaderExpandedChanged(TevSectionHeaderView& header) {
    auto content = header.userObject().objectAs<pf::View>();
    const bool open = header.isExpanded();
    pf::Size noted;
    if (content) {
        if (open) {
            // Noted before the view goes back in, because insertion and layout may alter the
            // frame.
            noted = content->frame().size;
            if (!content->superview()) view_->addSubview_positioned_relativeTo(content, pf::WindowOrderingMode::Above, &header);
        } else {
            content->removeFromSuperview();
        }
    }
    relayout(open && content, noted);
    if (header.tag() == kMapHeaderTag) {
        defaults_.setBool_forKey(open, kTevUDPropMapState);
        postHeaderStateChanged(open);
    }
    // Data skipped while the pane was closed is fetched on opening. On closing, refresh finds the
    // pane not expanded and starts nothing.
    if (!locationDataLoaded_) refresh();
}

void TevMapPropViewController::setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) {
    // Only a repeated non-null thumbnail is ignored; null always goes through and resets the
    // loaded flag.
    if (t && t == thumbnail_) return;
    thumbnail_ = t;
    locationDataLoaded_ = false;
    refresh();
}

void TevMapPropViewController::refresh() {
    // The view must be built first: the header takes its saved state there, and without a header
    // expanded() is false, so an open pane would not load.
    view();
    if (!locationDataLoaded_ && expanded()) loadLocationData();
}

// An album stands for its child thumbnails; anything else counts as a single target, and only if
// its path is set and the file exists.
void TevMapPropViewController::loadLocationData() {
    std::vector<std::shared_ptr<TevKV3Thumbnail>> targets;
    if (thumbnail_ && thumbnail_->kind() == kTevThumbKindAlbum) {
        targets = thumbnail_->childThumbArray();
    } else if (thumbnail_ && !thumbnail_->fullPath().empty() && thumbnail_->isExistWithFileManager()) {
        targets.push_back(thumbnail_);
    }
    if (targets.empty()) {
        hideMapView();
        // Nothing to read counts as loaded, so opening the pane again does not repeat the search.
        locationDataLoaded_ = true;
        adjustEnableOfControls();
        return;
    }
    locationDataLoaded_ = false;
    auto op = std::make_shared<TevThumbLoadLocationDataOperation>();
    op->setThumbnailArray(targets);
    if (loadDataOperation_) loadDataOperation_->cancel();
    // Pointer and targets are stored before the operation is queued, since its notice may come at
    // once and is checked against them. Replacing the pointer also makes a late notice from the
    // cancelled operation fail that check.
    loadDataOperation_ = op;
    targetThumbArray_ = std::move(targets);
    TevOperationQueue::sharedQueue()->addGeneralOperation(op);
}

void TevMapPropViewController::handleLocationDataFinished(const pf::Notification& n) {
    auto* op = dynamic_cast<const TevThumbLoadLocationDataOperation*>(n.object());
    if (pf::isMainThread()) {
        locationDataDidLoad(op);
        return;
    }
    // Views are touched on the main thread only; the operation is compared there by address.
    std::weak_ptr<bool> alive = alive_;
    pf::mainQueue().async([this, alive, op] {
        if (auto a = alive.lock(); a && *a) locationDataDidLoad(op);
    });
}

// Turns the loaded positions into a display. A null operation skips the check and works on the
// data already held, as showMapView does after placing a map. For an album of three files with one
// located, one thumbnail goes to the map.
void TevMapPropViewController::locationDataDidLoad(const TevThumbLoadLocationDataOperation* operation) {
    if (operation) {
        // A load of an earlier thumbnail, or one already taken, changes nothing.
        if (locationDataLoaded_ || operation != loadDataOperation_.get()) return;
    }
    // Set before the request below: if a receiver supplies the map during the post, showMapView
    // sees the flag and places the pins straight away.
    locationDataLoaded_ = true;
    const auto located = thumbsHaveLocationData();
    if (located.empty()) {
        hideMapView();
        adjustEnableOfControls();
    } else if (mapViewController_) {
        showPins(located);
    } else {
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kTevPropViewContorllerRequestLoadMap, this,
                                                                                     {});
    }
    if (operation) loadDataOperation_.reset();
}

std::vector<std::shared_ptr<TevKV3Thumbnail>> TevMapPropViewController::thumbsHaveLocationData() const {
    std::vector<std::shared_ptr<TevKV3Thumbnail>> out;
    for (const auto& t : targetThumbArray_)
        if (t && t->hasLocationData()) out.push_back(t);
    return out;
}

void TevMapPropViewController::showPins(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& located) {
    showMapView();
    mapViewController_->setShouldAdjustViewAreaWithThumbnail(true);
    // Emptied before adding, so entries from an earlier selection do not stay beside the new ones.
    mapViewController_->pinInfoDict().clear();
    mapViewController_->setPropertyMode(true);
    mapViewController_->addThumbnailsFromArray(located);
    adjustEnableOfControls();
}

// Uses the targets kept from the last load, so no new operation is started.
void TevMapPropViewController::mapDidLoad() {
    const auto located = thumbsHaveLocationData();
    if (!located.empty() && mapViewController_) showPins(located);
    else hideMapView();
    adjustEnableOfControls();
}

void TevMapPropViewController::setMapViewController(const std::shared_ptr<TevMapViewController>& map) {
    if (map == mapViewController_) return;
    if (mapViewController_) mapViewController_->view()->removeFromSuperview();
    mapViewController_ = map;
    if (mapViewController_) showMapView();
}

// A map view already in this pane is just shown again. Otherwise it is moved in, and data that
// finished loading earlier is displayed now.
void TevMapPropViewController::showMapView() {
    if (!mapViewController_) return;
    view();
    const auto& mapView = mapViewController_->view();
    if (mapView->superview() == mapPlaceholderView_.get()) {
        mapView->setHidden(false);
        adjustEnableOfControls();
        return;
    }
    mapView->setFrame(mapPlaceholderView_->bounds());
    mapPlaceholderView_->addSubview(mapView);
    mapView->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    // Must follow addSubview. This call can reach showPins and so showMapView again, which returns
    // early only because the map view is already in the placeholder; otherwise the two would call
    // each other without end.
    if (locationDataLoaded_) locationDataDidLoad(nullptr);
    adjustEnableOfControls();
}

void TevMapPropViewController::hideMapView() {
    // Hidden but left in place, so showMapView can bring it back without inserting it again.
    if (mapViewController_) mapViewController_->view()->setHidden(true);
}

// Zooming is enabled only while the map view sits in this pane's placeholder and is visible;
// having a controller is not enough, as its view may be elsewhere.
void TevMapPropViewController::adjustEnableOfControls() {
    // zoomInButton_ is made last, so once it exists zoomOutButton_ does too.
    if (!zoomInButton_) return;
    bool on = false;
    if (mapViewController_) {
        const auto& mapView = mapViewController_->view();
        on = mapView->superview() == mapPlaceholderView_.get() && !mapView->isHidden();
    }
    zoomInButton_->setEnabled(on);
    zoomOutButton_->setEnabled(on);
}

void TevMapPropViewController::zoomIn(pf::Object* sender) {
    if (mapViewController_) mapViewController_->zoomIn(sender);
}

void TevMapPropViewController::zoomOut(pf::Object* sender) {
    if (mapViewController_) mapViewController_->zoomOut(sender);
}
