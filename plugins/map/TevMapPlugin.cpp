/*
 * Puts the photos of a thumbnail strip on a shared map as pins and collects pin moves and removals
 * until the map is left, when they can be written to the files. A reload of the strip starts a
 * background operation that finds positions; once it has finished and the map page is ready, a
 * delayed insertion hands the located photos to the map controller. Map events come back as
 * messages, are parsed here and recorded in editInfo_, which later insertions apply over loaded
 * positions. init() builds the views, pluginViewDidAdd() takes over the shared controller, and
 * pluginWillFinish() releases it.
 */
#include "plugins/map/TevMapPlugin.h"

#include "frameworks/map/TevGPSLogGroup.h"
#include "frameworks/map/TevGPSLogGroupedData.h"
#include "frameworks/map/TevMapEditInfo.h"
#include "frameworks/map/TevMapPinInfo.h"
#include "frameworks/map/TevMapViewController.h"

#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/TevAsyncNotifyWindowController.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevThumbLoadLocationDataOperation.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "platform/ModalSession.h"
#include "platform/Timer.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr double kTitleHeight = 30;
constexpr double kStripHeight = 110;
constexpr double kControlHeight = 30;

// Counts openings over the whole process, not for one plugin object, so the memory warning in
// pluginViewDidAdd() depends on all openings since the program started.
std::atomic<std::int64_t> gOpenings{0};

// Without a localizer the ID itself is returned, so a control still gets a title that is not
// empty.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

// The path must not be empty because pins, marker edits and thumbnailWithPath() all use it as the
// key of a photo. Null entries and other kinds, such as folders, are left out.
bool isShown(const TevKV3ThumbnailRef& t)
{
    return t && (t->kind() == kTevThumbKindImage || t->kind() == kTevThumbKindMovie) && !t->fullPath().empty();
}

// The target of the function's menu items: it validates them (the item's handler performs them).
class MenuTarget : public pf::Responder {
public:
    explicit MenuTarget(std::function<bool(pf::MenuItem&)> v) : validate_(std::move(v)) {}
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override { return validate_(item); }

private:
    // Called for each validation of an item; menuItem() passes a function that first checks that
    // the plugin is still alive.
    std::function<bool(pf::MenuItem&)> validate_;
};

} // namespace

TevMapPlugin::TevMapPlugin() = default;


// The alive flag falls first, so the timer, menu and main queue callbacks that hold it weakly do
// nothing from here on. The strip has a plain pointer to this object as its delegate, and another
// owner could keep the strip longer, so that pointer is taken away too.
TevMapPlugin::~TevMapPlugin()
{
    *alive_ = false;
    if (progressTimer_) progressTimer_->invalidate();
    if (progressDlg_) progressDlg_->CloseProgress();
    if (loadOperation_) loadOperation_->cancel();
    if (thumbnailView_) thumbnailView_->setDelegate(nullptr);
}

std::int64_t TevMapPlugin::openingCount() const { return gOpenings.load(); }

// Looks at each thumbnail and one level of its children, so a group whose own kind is neither
// image nor movie still counts when it holds one. Deeper levels are not searched, and an empty
// list or one of null views gives false.
bool TevMapPlugin::pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views)
{
    for (const auto& v : views) {
        if (!v) continue;
        for (const auto& t : v->thumbnailsIgnoreFilter(false)) {
            if (!t) continue;
            if (t->kind() == kTevThumbKindImage || t->kind() == kTevThumbKindMovie) return true;
            for (const auto& c : t->childThumbArray())
                if (c && (c->kind() == kTevThumbKindImage || c->kind() == kTevThumbKindMovie)) return true;
        }
    }
    return false;
}

// Fails before anything is built when the base class or the shared map controller is not
// available. The views are made here once and only resized and connected later.
bool TevMapPlugin::init()
{
    if (!ZRPlugin::init()) return false;
    mapViewController_ = TevMapViewController::sharedController();
    if (!mapViewController_) return false;
    mapViewController_->setEnableDropThumb(true);
    editInfo_ = std::make_shared<TevMapEditInfo>();
    loadQueue_ = std::make_shared<pf::OperationQueue>();
    // One operation at a time: a cancelled loading may still be running when a reload adds the
    // next one, and the two must not work on the same thumbnails together.
    loadQueue_->setMaxConcurrentOperationCount(1);
    importedSet_ = std::make_shared<TevGPSLogGroupedData>();
    // The term type starts from 0 at each init, whatever an earlier session stored.
    defaults().setInteger_forKey(0, kGPSLogTermTypeKey);
    defaults().synchronize();
    observeNotification(kAutoCatTimeIntervalChangedNotification, nullptr,
                        [this](const pf::Notification&) { gpsLogAutoCatTimeIntervalChanged(); });
    // The observer above reports later changes only, so the stored interval has to be read once
    // here.
    importedSet_->setAutoCatTimeInterval(defaults().integerForKey(kAutoCatTimeIntervalKey));
    // Observed for every sender, as the operations are created later and replaced on each reload;
    // locationDataFinished() picks out the current one.
    observeNotification(kTevThumbLoadLocationDataFinished, nullptr,
                        [this](const pf::Notification& n) { locationDataFinished(n); });
    // A provisional size. initPluginWithFrame_andPath_parentObj() sets the real frame and the
    // resizing masks carry the subviews along.
    loadInterface(pf::Rect(0, 0, 1000, 700));
    return true;
}

// Makes an item whose enabling goes through validateMenuItem() and whose click calls the given
// member function. Both paths check the alive flag and isRetired(), since a menu can be kept by
// others after the plugin has ended.
std::shared_ptr<pf::MenuItem> TevMapPlugin::menuItem(const std::string& titleID, int tag,
                                                     void (TevMapPlugin::*action)(pf::Object*))
{
    auto item = pf::MenuItem::itemWithTitle(text(titleID));
    item->setTag(tag);
    // One target serves all items and is made on first use. The item is given a plain pointer to
    // it, so menuTarget_ must hold it for as long as the items are in use.
    if (!menuTarget_) {
        std::weak_ptr<std::atomic<bool>> alive = alive_;
        menuTarget_ = std::make_shared<MenuTarget>([this, alive](pf::MenuItem& it) {
            auto a = alive.lock();
            return a && *a && !isRetired() && validateMenuItem(it).value_or(false);
        });
    }
    item->setTarget(menuTarget_.get());
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    item->setHandler([this, action, alive](pf::MenuItem& it) {
        if (auto a = alive.lock(); a && *a && !isRetired()) (this->*action)(&it);
    });
    return item;
}

// Lays the views out with y running upwards. For a height of 700 the title bar starts at 670, the
// strip at 560, the map fills 30 to 560 and the control bar 0 to 30. The resizing masks keep the
// bars at their edges and give extra height to the map alone.
void TevMapPlugin::loadInterface(const pf::Rect& frame)
{
    // "MapPlugin": title bar, strip, control bar, map container.
    auto root = std::make_shared<TevKV3View>(frame);
    root->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000070));
    root->setAutoresizesSubviews(true);
    pluginView_ = root;
    const double W = frame.width(), H = frame.height();

    auto header = std::make_shared<TevKV3View>(pf::Rect(0, H - kTitleHeight, W, kTitleHeight));
    header->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000075));
    header->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    pluginView_->addSubview(header);
    auto backParent = std::make_shared<TevKV3View>(pf::Rect(0, 0, 110, kTitleHeight));
    backParent->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000073));
    header->addSubview(backParent);
    goBackButton_ = std::make_shared<pf::Button>(pf::Rect(6, 3, 98, 22));
    goBackButton_->setTitle(text("IDGZ_KV2_GO_BACK"));
    goBackButton_->setTag(310);
    goBackButton_->setHandler([this](pf::Control& c) { doPluginToolButton(&c); });
    backParent->addSubview(goBackButton_);
    auto title = pf::TextField::labelWithString(text("IDGZ_MAP"));
    title->setFrame(pf::Rect(120, 5, 400, 18));
    if (auto c = ZRSkin::currentTextColor())
        title->setTextColor(ZRSkin::readableTextColor(*c, header->colorComposer()->color()));
    header->addSubview(title);
    mapNavigatorButton_ = std::make_shared<pf::Button>(pf::Rect(W - 150, 3, 140, 22));
    mapNavigatorButton_->setTitle(text("IDGZ_KL3_MAP_NAVIGATOR"));
    mapNavigatorButton_->setAutoresizingMask(pf::ViewMinXMargin);
    // Stays hidden unless pluginViewDidAdd() finds that the map was opened from the photos page.
    mapNavigatorButton_->setHidden(true);
    mapNavigatorButton_->setHandler([this](pf::Control& c) { toggleVisibleOfMapNavigator(&c); });
    header->addSubview(mapNavigatorButton_);

    // The strip below the title bar.
    thumbScrollView_ = std::make_shared<pf::ScrollView>(pf::Rect(0, H - kTitleHeight - kStripHeight, W, kStripHeight));
    thumbScrollView_->setHasVerticalScroller(true);
    thumbScrollView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    thumbnailView_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, W, kStripHeight));
    thumbnailView_->setUseFixedBackColor(true);
    // A skin without this colour leaves the strip's default background in place.
    if (auto c = TevSkinColorComposer::skinColorComposerWithSkinID(0x10000071); c->hasSkinColor())
        thumbnailView_->setBackgroundColor(c->color());
    thumbScrollView_->setDocumentView(thumbnailView_);
    pluginView_->addSubview(thumbScrollView_);

    // The control bar at the bottom, the map above it.
    const double mapTop = H - kTitleHeight - kStripHeight;
    // The member is a plain view pointer, hence the casts to TevKV3View below wherever its colour
    // composer is needed; the object made here must stay of that type.
    controlAreaView_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, W, kControlHeight));
    static_cast<TevKV3View*>(controlAreaView_.get())
        ->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000076));
    controlAreaView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
    pluginView_->addSubview(controlAreaView_);
    mapViewContainer_ = std::make_shared<pf::View>(pf::Rect(0, kControlHeight, W, mapTop - kControlHeight));
    mapViewContainer_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    mapViewContainer_->setAutoresizesSubviews(true);
    pluginView_->addSubview(mapViewContainer_);

    double x = 6;
    // Places controls from left to right with a gap of 6: the search field at 6 is 200 wide, so
    // the zoom label starts at 212 and the slider at 262. A hidden control still takes its space,
    // so the cluster button can appear without moving its neighbours.
    auto place = [&](const std::shared_ptr<pf::View>& v, double width) {
        v->setFrame(pf::Rect(x, 4, width, 22));
        controlAreaView_->addSubview(v);
        x += width + 6;
    };
    searchField_ = std::make_shared<pf::TextField>(pf::Rect());
    searchField_->setPlaceholderString(text("IDGZ_KL3_MAP_SEARCH"));
    searchField_->setHandler([this](pf::Control& c) { controlAreaViewControllerSearch(&c); });
    place(searchField_, 200);
    auto zoomLabel = pf::TextField::labelWithString(text("IDGZ_KL3_MAP_ZOOM"));
    if (auto c = ZRSkin::currentTextColor())
        zoomLabel->setTextColor(ZRSkin::readableTextColor(*c, static_cast<TevKV3View*>(controlAreaView_.get())->colorComposer()->color()));
    place(zoomLabel, 44);
    zoomSlider_ = std::make_shared<pf::Slider>(pf::Rect());
    zoomSlider_->setMinValue(0);
    // The slider's value is a zoom level from 0 to 21; up to level 14 the pins are always
    // clustered, above it the cluster button decides.
    zoomSlider_->setMaxValue(21);
    zoomSlider_->setDoubleValue(0);
    zoomSlider_->setHandler([this](pf::Control& c) { controlAreaViewControllerChangeZoomScale(&c); });
    place(zoomSlider_, 140);
    clusterButton_ = std::make_shared<pf::Button>(pf::Rect());
    clusterButton_->setButtonType(pf::ButtonType::Switch);
    clusterButton_->setTitle(text("IDGZ_KL3_MAP_CLUSTER_PINS"));
    // Starts switched on but hidden, which fits the initial zoom of 0. The state is kept while the
    // button is hidden and applies again above level 14.
    clusterButton_->setState(1);
    clusterButton_->setHidden(true);
    clusterButton_->setHandler([this](pf::Control& c) { controlAreaViewControllerClusterPins(&c); });
    place(clusterButton_, 130);
    deleteButton_ = std::make_shared<pf::Button>(pf::Rect());
    deleteButton_->setTitle(text("IDGZ_REMOVE"));
    deleteButton_->setToolTip(text("IDGZ_REMOVE"));
    // Enabled only while a pin's balloon is open, as the removal works on the map's current
    // marker.
    deleteButton_->setEnabled(false);
    deleteButton_->setHandler([this](pf::Control& c) { controlAreaViewControllerDeleteSelection(&c); });
    place(deleteButton_, 90);
    openLogButton_ = std::make_shared<pf::Button>(pf::Rect());
    openLogButton_->setTitle(text("IDGZ_KL3_OPEN_GPS_LOG"));
    openLogButton_->setTag(kTagOpenLogFile);
    openLogButton_->setHandler([this](pf::Control& c) { controlAreaViewControllerOpenLogFile(&c); });
    place(openLogButton_, 130);
    matchingButton_ = std::make_shared<pf::PopUpButton>(pf::Rect(), true);
    matchingButton_->setTitle(text("IDGZ_KL3_GPS_LOG_MATCHING"));
    struct Entry {
        const char* id;
        int tag;
        void (TevMapPlugin::*action)(pf::Object*);
    };
    // These entries carry the same tags and actions as those in buildPluginMenu(), so both menus
    // are enabled by the same rules. A new matching command needs an entry in both places and a
    // case in the validation.
    for (const Entry& e : {Entry{"IDGZ_KL3_ALL_LOG_MATCHING", kTagMatchAllLogs,
                                 &TevMapPlugin::controlAreaViewControllerGPSLogMatchingWithAllLog},
                           Entry{"IDGZ_KL3_SELECT_LOG_MATCHING_AUTO", kTagMatchSelectedAuto,
                                 &TevMapPlugin::controlAreaViewControllerGPSLogMatchingWithSelectedLogAuto},
                           Entry{"IDGZ_KL3_SELECT_LOG_MATCHING_MANUAL", kTagMatchSelectedManual,
                                 &TevMapPlugin::controlAreaViewControllerGPSLogMatchingWithSelectedLogManual}}) {
        auto item = menuItem(e.id, e.tag, e.action);
        matchingButton_->menu()->addItem(item);
    }
    place(matchingButton_, 170);
    gpsLogButton_ = std::make_shared<pf::Button>(pf::Rect());
    gpsLogButton_->setButtonType(pf::ButtonType::PushOnPushOff);
    gpsLogButton_->setTitle(text("IDGZ_KL3_GPSLOG_CAPTION"));
    gpsLogButton_->setTag(kTagLogManager);
    gpsLogButton_->setHandler([this](pf::Control& c) { showGPSLogManager(&c); });
    place(gpsLogButton_, 150);

    buildPluginMenu();
}

// The tags matter more than the order: validateMenuItem() decides by tag alone, and a tag it does
// not know is passed to the host.
void TevMapPlugin::buildPluginMenu()
{
    pluginMenu_ = std::make_shared<pf::Menu>(text("IDGZ_MAP"));
    pluginMenu_->addItem(menuItem("IDGZ_KL3_MAP_SET_PIN", kTagSetPin, &TevMapPlugin::setPin));
    pluginMenu_->addItem(menuItem("IDGZ_KL3_MAP_REMOVE_PIN", kTagRemovePin, &TevMapPlugin::removePin));
    pluginMenu_->addItem(menuItem("IDGZ_KL3_MAP_VIEW_PIN", kTagViewPin, &TevMapPlugin::jumpToPin));
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    pluginMenu_->addItem(menuItem("IDGZ_KL3_OPEN_GPS_LOG", kTagOpenLogFile, &TevMapPlugin::controlAreaViewControllerOpenLogFile));
    pluginMenu_->addItem(menuItem("IDGZ_KL3_ALL_LOG_MATCHING", kTagMatchAllLogs,
                                  &TevMapPlugin::controlAreaViewControllerGPSLogMatchingWithAllLog));
    pluginMenu_->addItem(menuItem("IDGZ_KL3_SELECT_LOG_MATCHING_AUTO", kTagMatchSelectedAuto,
                                  &TevMapPlugin::controlAreaViewControllerGPSLogMatchingWithSelectedLogAuto));
    pluginMenu_->addItem(menuItem("IDGZ_KL3_SELECT_LOG_MATCHING_MANUAL", kTagMatchSelectedManual,
                                  &TevMapPlugin::controlAreaViewControllerGPSLogMatchingWithSelectedLogManual));
}

std::shared_ptr<pf::View> TevMapPlugin::initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                              const std::optional<ZRPathArray>& paths,
                                                                              ZRPluginHost* parent)
{
    // The base class runs first, because isVisibleGPSLogData() below asks for the host window and
    // its page.
    ZRPlugin::initPluginWithFrame_andPath_parentObj(frame, paths, parent);
    pluginView_->setFrame(frame);
    if (parent) parent->setThumbnailToolViewType_withParentView_andSubview(3, nullptr, nullptr);
    const bool logs = isVisibleGPSLogData();
    // The log controls are set once per opening, while the menu items ask isVisibleGPSLogData()
    // again at each validation.
    openLogButton_->setEnabled(logs);
    matchingButton_->setEnabled(logs);
    gpsLogButton_->setEnabled(logs);
    return pluginView_;
}

std::optional<std::shared_ptr<pf::Menu>> TevMapPlugin::getPluginMenu() { return pluginMenu_; }

// Logs are offered when there is no host, when folders are browsed and on the three pages named
// below; any other page turns them off. The pages are recognised by class name, so a renamed page
// class has to be changed here as well.
bool TevMapPlugin::isVisibleGPSLogData() const
{
    auto* host = browsWindowControler();
    if (!host) return true;
    const pf::ObjectRef page = host->browseExtension();
    if (!page) return true; // folder browsing
    const std::string name = page->className();
    return name == "TevBrowseExtensionPhotos" || name == "TevBrowseExtensionAlbums" ||
           name == "TevBrowseExtensionLastImport";
}

// Connects the plugin to the shared map controller, resets what an earlier session left in it,
// prepares the strip and reloads it last. The delegate is set before the map is loaded, so that
// the report of its initialization arrives here.
void TevMapPlugin::pluginViewDidAdd()
{
    ZRPlugin::pluginViewDidAdd();
    insertEditMenu();
    // shared_from_this() gives a base type, hence the cast. The new pointer shares ownership with
    // the plugin but points to its delegate part, so no second reference count is created for the
    // same object.
    if (auto self = std::dynamic_pointer_cast<TevMapPlugin>(shared_from_this()))
        mapViewController_->setDelegate(std::shared_ptr<TevMapViewControllerDelegate>(self, self.get()));

    showGuideWindow();
    // fetch_add returns the count before this opening, so the first kMemoryWarningOpening openings
    // are silent, and the next one and each after it show the alert.
    if (gOpenings.fetch_add(1) >= kMemoryWarningOpening) {
        ZRAlertDialogController alert;
        alert.setFromWindow(pluginView_->window());
        alert.doAlert("IDGM_KL3_WARNING_MAP_MEMORY_LEAK");
    }

    // The view belongs to the shared controller and may still sit in the container of an earlier
    // plugin object, so it is taken out before it is fitted to this one.
    const auto& mapView = mapViewController_->view();
    mapView->removeFromSuperview();
    mapView->setFrame(mapViewContainer_->bounds());
    mapView->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    mapViewContainer_->addSubview(mapView);
    mapView->setHidden(false);

    mapViewController_->setPropertyMode(false);
    // Pins placed by hand in an earlier session must go, or startLoadingLocationData() would mark
    // the same photos as located again.
    mapViewController_->pinInfoDict().clear();
    mapViewController_->setShouldAdjustViewAreaWithThumbnail(true);
    mapViewController_->setZoomLevel(0);
    mapViewController_->clear();
    mapViewController_->setShouldAdjustViewAreaWithThumbnail(true);
    // A page that is already loaded will not report its initialization again. The flag is lowered
    // and the callback called by hand after 0.2 seconds, so both cases go through
    // mapViewControllerInitialized(). Positions that arrive in between only set
    // locationDataDidLoad_ and are inserted by that callback.
    if (mapViewController_->didInitialize()) {
        mapViewController_->setDidInitialize(false);
        performAfterDelay(0.2, [this] { mapViewControllerInitialized(mapViewController_.get()); });
    } else {
        mapViewController_->load(nullptr);
    }

    thumbnailView_->setWidthSpread(true);
    // Switches the location icon on and the plugin view bit off and leaves the other display bits
    // as they are.
    thumbnailView_->setDisplayAttribute((thumbnailView_->displayAttribute() | kTevThumbDisplayLocationIcon) &
                                        ~unsigned(kTevThumbDisplayPluginView));
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->setShowSubFolder(false);
    // Has to come before the reload at the end, which starts the loading of positions through
    // thumbnailViewReloaded().
    thumbnailView_->setDelegate(this);
    if (auto* host = browsWindowControler())
        if (auto active = host->activeThumbnailView(); active && active->dataSource()) {
            // From the photos page a source of the map's own, the last three months up to the
            // newest photo, which the navigator's months narrow without touching the page's.
            if (openedFromPhotosPage()) {
                // The newest shooting time on the page becomes the end of the three months. It
                // stays 0 if the page has no photos.
                std::uint64_t newest = 0;
                for (const auto& t : active->thumbnailsIgnoreFilter(true))
                    if (t) newest = std::max(newest, t->shootingDateTime());
                thumbnailView_->setDataSource(
                    TevKV3ThumbnailDataSourceDBFileRecord::dataSourceWithLastMonths(3, TevKV3Date::dateWithUllValue(newest)));
            } else {
                // Here the strip shares the page's own data source object instead of getting a
                // separate one.
                thumbnailView_->setDataSource(active->dataSource());
            }
            thumbnailView_->setSection(active->section());
        }
    initGPSLogManagerWindowController();
    // kHideMapNavigatorKey was written by pluginWillFinish() when the map was last left from the
    // photos page, so the navigator comes back shown or hidden as it was then.
    if (openedFromPhotosPage()) {
        mapNavigatorButton_->setHidden(false);
        showMapNavigator();
        if (defaults().boolForKey(kHideMapNavigatorKey)) hideMapNavigator();
    }
    // Last on purpose: by now the delegate, the data source and the log manager are in place for
    // the loading that follows.
    if (thumbnailView_->dataSource()) thumbnailView_->reloadData();
}

void TevMapPlugin::setupThumbnailView()
{
    thumbnailView_->setDisplayAttribute(thumbnailView_->displayAttribute() & ~unsigned(kTevThumbDisplayPluginView));
    thumbnailView_->setNeedsDisplay();
}

// The photos and movies the strip currently shows, in its order. Loading and insertion each take a
// fresh list, so a photo that left the strip in between gets no pin.
std::vector<TevKV3ThumbnailRef> TevMapPlugin::shownThumbnails() const
{
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& t : thumbnailView_->thumbnailsIgnoreFilter(false))
        if (isShown(t)) out.push_back(t);
    return out;
}

// Passes true where shownThumbnails() passes false, so a photo the filter hides is found too. Null
// means that the path is not on the strip, for instance after the navigator moved to other months;
// callers then still keep the marker edit.
TevKV3ThumbnailRef TevMapPlugin::thumbnailWithPath(const std::string& path) const
{
    for (const auto& t : thumbnailView_->thumbnailsIgnoreFilter(true))
        if (t && t->fullPath() == path) return t;
    return nullptr;
}

// --- Loading the photos' positions ---

void TevMapPlugin::thumbnailViewReloaded(TevKV3ThumbnailView* view)
{
    ZRPlugin::thumbnailViewReloaded(view);
    // Only a reload of the map's own strip starts the loading; reports from other views end with
    // the base class.
    if (view == thumbnailView_.get()) startLoadingLocationData();
}

// Each reload starts over: the markers go, the running operation is cancelled and a new one is
// queued for the photos now shown. The pins return only in insertThumbnailsHaveLocationData().
void TevMapPlugin::startLoadingLocationData()
{
    mapViewController_->removeAllMarkers();
    const auto thumbs = shownThumbnails();
    if (thumbs.empty()) {
        // No insertion follows for an empty strip, so the logs of this type are told here that
        // there are no photos.
        if (logType_ == 2) updateGPSLogDataWithThumbnailArray({});
        return;
    }
    // Pins placed by hand stay located across a reload.
    for (const auto& t : thumbs) {
        // A view point of (0, 0) counts as not placed by hand; one coordinate other than 0 is
        // enough to keep the photo located.
        auto it = mapViewController_->pinInfoDict().find(t->fullPath());
        if (it != mapViewController_->pinInfoDict().end() && it->second &&
            (it->second->viewPoint().x != 0 || it->second->viewPoint().y != 0))
            t->setHasLocationData(true);
    }
    // The cancelled operation may still post its notification. It is ignored because
    // loadOperation_ points to the new one by then.
    if (loadOperation_) loadOperation_->cancel();
    locationDataDidLoad_ = false;
    // Must be set before the call, which returns at once while the flag is false.
    showProgress_ = true;
    showProgressWithCancel(true);
    loadOperation_ = std::make_shared<TevThumbLoadLocationDataOperation>();
    // The operation can start on another thread as soon as it is queued, so it needs its photos
    // first.
    loadOperation_->setThumbnailArray(thumbs);
    loadQueue_->addOperation(loadOperation_);
}

// Moves the work to the main queue and drops it when the plugin has ended or the operation is not
// the current one. The block only compares the pointer and never reads through it, since the
// operation may be gone by then. Insertion needs both the positions and the map, so whichever is
// ready last schedules it.
void TevMapPlugin::locationDataFinished(const pf::Notification& n)
{
    auto* op = dynamic_cast<const TevThumbLoadLocationDataOperation*>(n.object());
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    pf::mainQueue().async([this, alive, op] {
        auto a = alive.lock();
        if (!a || !*a || isRetired() || !loadOperation_ || op != loadOperation_.get()) return;
        locationDataDidLoad_ = true;
        if (mapViewController_->didInitialize()) scheduleInsertion();
    });
}

void TevMapPlugin::mapViewControllerInitialized(TevMapViewController*)
{
    mapViewController_->setDidInitialize(true);
    // Up to zoom level 14 pins are clustered whatever the button says. At level 10 with the button
    // off the result is true, at level 16 with the button off it is false.
    mapViewController_->setClusterPins(clusterButton_->state() == 1 || zoomSlider_->intValue() <= 14);
    // Positions that were loaded before the map was ready have been waiting for this call.
    if (locationDataDidLoad_) scheduleInsertion();
    thumbnailView_->setNeedsDisplay();
}

// --- Progress of a loading run ---

void TevMapPlugin::showProgressWithCancel(bool cancellable)
{
    // A reload during a running one keeps the dialog that is already up instead of opening a
    // second.
    if (progressDlg_ || !showProgress_) return;
    progressDlg_ = std::make_shared<ZRProgress2DlgController>();
    progressDlg_->setMessage1(text("IDGM_KV2_UPDATING"));
    progressDlg_->setIndeterminate(true);
    progressSession_ = progressDlg_->showProgressWithCancel();
    progressDlg_->setCancelButtonEnabled(cancellable);
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // The modal session is not run in a loop of its own. Every 10 milliseconds the timer gives it
    // one short turn, so the main thread stays free for the map and the queue while the operation
    // works in the background.
    progressTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        0.01, nullptr,
        [this, alive](pf::Timer&) {
            if (auto a = alive.lock(); a && *a && !isRetired()) progressTimerProc();
        },
        true);
}

// One turn of the dialog. It goes on while the session answers that it continues; any other answer
// is taken as a press on Cancel.
void TevMapPlugin::progressTimerProc()
{
    if (!showProgress_) return closeProgress();
    if (!progressSession_ || pf::runModalSession(progressSession_) == pf::kModalResponseContinue) return;
    // Cancelled: the loading stops and the photos whose positions are known get their pins.
    if (loadOperation_) loadOperation_->cancel();
    closeProgress();
    // Set here rather than by the operation's notification, so the insertion does not depend on a
    // cancelled operation reporting back. If it does report, scheduleInsertion() merges requests
    // made within the delay.
    locationDataDidLoad_ = true;
    if (mapViewController_->didInitialize()) scheduleInsertion();
}

// The map controller calls this between pins. It gives the dialog a turn and returns false once
// the user has cancelled; without a session the insertion simply goes on.
bool TevMapPlugin::addThumbsProgressProc()
{
    return !progressSession_ || pf::runModalSession(progressSession_) == pf::kModalResponseContinue;
}

// Can be called more than once, and is called from the timer itself, from the insertion and on
// leaving. The session is released last, after the timer can no longer run it and the dialog is
// closed.
void TevMapPlugin::closeProgress()
{
    showProgress_ = false;
    if (progressTimer_) progressTimer_->invalidate();
    progressTimer_.reset();
    if (progressDlg_) progressDlg_->CloseProgress();
    progressDlg_.reset();
    progressSession_.reset();
}

// Requests within half a second become a single insertion. The flag falls before the insertion
// starts, so a request made while it runs can schedule another.
void TevMapPlugin::scheduleInsertion()
{
    if (insertionScheduled_) return;
    insertionScheduled_ = true;
    performAfterDelay(0.5, [this] {
        insertionScheduled_ = false;
        insertThumbnailsHaveLocationData();
        // The map fits its area to the photos in the first insertion after opening; later ones
        // leave the area the user has chosen.
        mapViewController_->setShouldAdjustViewAreaWithThumbnail(false);
    });
}

// Applies the recorded edits to the strip's photos, hands those with a position to the map and
// then updates the logs. Adding pins gives the modal session turns in which other events can run,
// so inInsertion_ turns away a nested call.
void TevMapPlugin::insertThumbnailsHaveLocationData()
{
    if (inInsertion_) return;
    inInsertion_ = true;
    const auto thumbs = shownThumbnails();
    // A moved pin (action 1) takes its recorded position in place of the one the operation loaded.
    // This comes before the list is gathered, so the map receives the new place.
    for (const auto& t : thumbs)
        if (auto edit = editInfo_->markerEditInfoWithFullPath(t->fullPath()); edit && edit->action() == 1)
            t->setLocation(edit->latitude(), edit->longitude());
    std::vector<TevKV3ThumbnailRef> located;
    for (const auto& t : thumbs) {
        if (!t->hasLocationData()) continue;
        // Action 2 is a removed pin. The file keeps its position until the edits are saved, so the
        // photo can be loaded as located again and has to be cleared on each insertion.
        if (auto edit = editInfo_->markerEditInfoWithFullPath(t->fullPath()); edit && edit->action() == 2) {
            t->setHasLocationData(false);
            continue;
        }
        located.push_back(t);
    }
    const auto added = mapViewController_->addThumbnailsFromArray_withInvocation(located, [this] { return addThumbsProgressProc(); });
    // Only what the map reports as added counts: if 40 photos are passed and 35 come back, the sum
    // grows by 35.
    accumulationPinCount_ += std::int64_t(added.size());
    checkAccumulationPinCount();
    // Asked again because addThumbnailsFromArray_withInvocation() returns both when it is done and
    // when it was stopped. Pins that are already in stay.
    if (progressSession_ && pf::runModalSession(progressSession_) != pf::kModalResponseContinue) {
        // Cancelled while the pins went in: no log offer this run.
        closeProgress();
        if (located.empty()) mapViewController_->jumpToCurLocaleRegion();
        thumbnailView_->setNeedsDisplay();
        inInsertion_ = false;
        return;
    }
    // The logs get the whole list, including photos without a position. The dialog is closed only
    // afterwards, so it also covers this step.
    if (isVisibleGPSLogData()) updateGPSLogDataWithThumbnailArray(thumbs);
    closeProgress();
    // Without a located photo there is nothing to fit the map to, so it goes to the region of the
    // current locale.
    if (located.empty()) mapViewController_->jumpToCurLocaleRegion();
    thumbnailView_->setNeedsDisplay();
    if (manager_) manager_->reloadData();
    // Comes after the progress dialog is closed, while inInsertion_ is still set, so an insertion
    // that falls due during the offer returns at once.
    offerAutoImportGPSLogFiles();
    inInsertion_ = false;
}

// The sum covers insertions, pins set from the menu and drops, and removing a pin does not lower
// it here. Exactly the limit passes silently; above it each further addition shows the alert.
void TevMapPlugin::checkAccumulationPinCount()
{
    if (accumulationPinCount_ <= kPinCountWarningLimit) return;
    ZRAlertDialogController alert;
    alert.setFromWindow(pluginView_->window());
    alert.doAlert("IDGM_KL3_ERR_ADD_TO_MAP_TO_MANY_LOG");
}

// --- Control bar ---

void TevMapPlugin::controlAreaViewControllerSearch(pf::Object*)
{
    // An empty field starts no search. A failed search is reported later through
    // mapViewController_searchFailed().
    const std::string s = searchField_->stringValue();
    if (!s.empty()) mapViewController_->searchLocationWithString(s);
}

void TevMapPlugin::controlAreaViewControllerChangeZoomScale(pf::Object*)
{
    // The slider's fraction is cut off, so 14.9 asks for level 14.
    mapViewController_->changeZoomLevel(std::int64_t(zoomSlider_->doubleValue()));
}

void TevMapPlugin::controlAreaViewControllerClusterPins(pf::Object*)
{
    mapViewController_->setClusterPins(clusterButton_->state() == 1);
}

void TevMapPlugin::controlAreaViewControllerDeleteSelection(pf::Object* sender) { removePin(sender); }

// Matching with all logs needs at least one loaded log, matching with the selected one needs a
// selected track. validateMenuItem() sends these tags here, so the control bar and the plugin menu
// agree.
std::optional<bool> TevMapPlugin::controlAreaViewController_validateMenuItem(pf::MenuItem& item)
{
    auto set = mapViewController_->gpsLogData();
    switch (item.tag()) {
    case kTagMatchAllLogs: return isVisibleGPSLogData() && set && set->count() > 0;
    case kTagMatchSelectedAuto:
    case kTagMatchSelectedManual: return isVisibleGPSLogData() && groupOfSelectedTrack() != nullptr;
    default: return true;
    }
}

// The map leads and the slider follows, also when the user zooms in the page itself. At level 14
// the button is hidden and clustering forced on; at 15 it returns and its kept state applies
// again.
void TevMapPlugin::mapViewController_changedZoomLevel(TevMapViewController*, const std::string& message)
{
    const std::int64_t level = TevMapViewController::zoomLevelWithMsg(message);
    zoomSlider_->setDoubleValue(double(level));
    if (level <= 14) {
        clusterButton_->setHidden(true);
        mapViewController_->setClusterPins(true);
    } else {
        clusterButton_->setHidden(false);
        mapViewController_->setClusterPins(clusterButton_->state() == 1);
    }
}

void TevMapPlugin::mapViewController_searchFailed(TevMapViewController*, const std::string&)
{
    std::string format = text("IDGZ_KL3_SOMETHING_NOTFOUND");
    // The text comes from the search field, not from the message, so it shows what the field holds
    // when the failure arrives.
    notifyBanner(ZRFormatString(format, {"\"" + searchField_->stringValue() + "\""}));
}

void TevMapPlugin::notifyBanner(const std::string& message)
{
    // One banner for all plugin objects, kept until the program ends, so it can stay up for its 6
    // seconds after this call and after the plugin has closed.
    static std::shared_ptr<TevAsyncNotifyWindowController> banner;
    if (!banner) banner = std::make_shared<TevAsyncNotifyWindowController>();
    banner->setDisplaySeconds(6);
    banner->showMessage(message);
}

void TevMapPlugin::mapViewControllerOpenedBalloon(TevMapViewController*)
{
    // The delete button and the Remove Pin menu item must agree: the button is set here, the item
    // reads this flag when it is validated.
    balloonOpened_ = true;
    deleteButton_->setEnabled(true);
}

void TevMapPlugin::mapViewControllerClosedBalloon(TevMapViewController*)
{
    balloonOpened_ = false;
    deleteButton_->setEnabled(false);
}

// --- Pins and marker edits ---

void TevMapPlugin::setPin(pf::Object*)
{
    // The selected photos are placed at the middle of the map area: for a container of 1000 by 530
    // that is the point (500, 265). Photos can thus be pinned without having a position of their
    // own.
    const auto selected = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty()) return;
    const pf::Rect b = mapViewContainer_->bounds();
    const auto added =
        mapViewController_->addThumbnailsFromArray_withPoint(selected, pf::Point(b.width() / 2, b.height() / 2));
    accumulationPinCount_ += std::int64_t(added.size());
    checkAccumulationPinCount();
    thumbnailView_->setNeedsDisplay();
}

void TevMapPlugin::jumpToPin(pf::Object*)
{
    const auto selected = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false);
    // With several photos selected there is no single target, so nothing happens; the menu item is
    // off in that case too.
    if (selected.size() == 1) mapViewController_->jumpToThumbnail(selected.front());
}

// Records no edit itself. The removal enters editInfo_ when the map's message reaches
// mapViewController_markerRemoved().
void TevMapPlugin::removePin(pf::Object*) { mapViewController_->removeCurrentMarker(); }

void TevMapPlugin::removeSelectedPin(pf::Object*)
{
    if (!lastRightClickedMarkerFullPath_) return;
    // Copied first, since the member is reset by popUpMarkerMenuForPath() when the menu closes and
    // both calls below need the path.
    const std::string path = *lastRightClickedMarkerFullPath_;
    mapViewController_->removeMarkerWithPath(path);
    removeMarkerWithFullPath(path);
}

void TevMapPlugin::mapViewController_markerPositionChanged(TevMapViewController*, const std::string& message)
{
    std::string path;
    float lat = 0, lon = 0;
    TevMapViewController::parseMarkerPositionChangedMsg_fullPath_latitude_longitude(message, &path, &lat, &lon);
    // The path stays empty when the message holds none, and such a message is ignored.
    if (!path.empty()) setMarkerPositionChangedInfo_latitude_longitude(path, lat, lon);
}

void TevMapPlugin::setMarkerPositionChangedInfo_latitude_longitude(const std::string& path, float latitude,
                                                                  float longitude)
{
    // The edit is recorded even if the photo is no longer on the strip, so it is still saved on
    // leaving. The file itself does not change until applyMarkerEditInfo().
    editInfo_->addMarkerPositionChangedInfoWithFullPath_latitude_longitude(path, latitude, longitude);
    if (auto t = thumbnailWithPath(path)) t->setLocation(latitude, longitude);
    thumbnailView_->setNeedsDisplay();
}

void TevMapPlugin::mapViewController_markerRemoved(TevMapViewController*, const std::string& message)
{
    std::string path;
    TevMapViewController::parseMarkerRemovedMsg_fullPath(message, &path);
    if (!path.empty()) removeMarkerWithFullPath(path);
}

// Clearing the flag changes only the thumbnail in memory. The recorded edit is what keeps the pin
// away after a reload and removes the position from the file when the user saves.
void TevMapPlugin::removeMarkerWithFullPath(const std::string& path)
{
    editInfo_->addMarkerRemovedInfoWithFullPath(path);
    if (auto t = thumbnailWithPath(path)) t->setHasLocationData(false);
    thumbnailView_->setNeedsDisplay();
}

std::optional<bool> TevMapPlugin::mapViewController_performDragOperation(TevMapViewController*, pf::DraggingInfo& info)
{
    // Only drags from a thumbnail view are taken; with any other source the list stays empty and
    // the drop is refused.
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    std::vector<TevKV3ThumbnailRef> thumbs;
    if (source) thumbs = source->selectedThumbnailsSetIgnoreFilter(false);
    thumbnailView_->setNeedsDisplay();
    if (thumbs.empty()) return false;
    auto* web = mapViewController_->webView();
    pf::Point p = info.draggingLocation;
    if (web) {
        // The drop point comes in window coordinates, while the page counts y from its top. In a
        // view 530 high, y 529 becomes 0 and y 0 becomes 529; a flipped view already counts from
        // the top.
        p = web->convertPoint_fromView(p, nullptr);
        if (!web->isFlipped()) p.y = web->frame().height() - p.y - 1;
    }
    const auto added = mapViewController_->addThumbnailsFromArray_withPoint(thumbs, p);
    accumulationPinCount_ += std::int64_t(added.size());
    checkAccumulationPinCount();
    // The drop succeeds when at least one photo was added, even if others were not.
    return !added.empty();
}

// --- Context menus ---

std::shared_ptr<pf::Menu> TevMapPlugin::markerMenu()
{
    auto menu = std::make_shared<pf::Menu>("");
    menu->addItem(menuItem("IDGZ_REMOVE", kTagRemoveMarker, &TevMapPlugin::removeSelectedPin));
    return menu;
}

std::shared_ptr<pf::Menu> TevMapPlugin::trackMenu()
{
    // The matching entries here use the last-clicked tags and actions, so they work on the track
    // under the pointer and not on the selected one, unlike the same titles in the plugin menu.
    auto menu = std::make_shared<pf::Menu>("");
    menu->addItem(menuItem("IDGZ_KL3_NEXT_LOG", kTagNextLog, &TevMapPlugin::selectNextTrack));
    menu->addItem(menuItem("IDGZ_KL3_BACK_LOG", kTagPrevLog, &TevMapPlugin::selectPrevTrack));
    menu->addItem(menuItem("IDGZ_KL3_GPSLOG_CAPTION", kTagLogManager, &TevMapPlugin::showGPSLogManager));
    auto matching = pf::MenuItem::itemWithTitle(text("IDGZ_KL3_GPS_LOG_MATCHING"));
    auto sub = std::make_shared<pf::Menu>(text("IDGZ_KL3_GPS_LOG_MATCHING"));
    sub->addItem(menuItem("IDGZ_KL3_SELECT_LOG_MATCHING_AUTO", kTagMatchLastClickedAuto,
                          &TevMapPlugin::logMatchingWithLastClickedLogAuto));
    sub->addItem(menuItem("IDGZ_KL3_SELECT_LOG_MATCHING_MANUAL", kTagMatchLastClickedManual,
                          &TevMapPlugin::logMatchingWithLastClickedLogManual));
    matching->setSubmenu(sub);
    menu->addItem(matching);
    menu->addItem(menuItem("IDGZ_REMOVE", kTagDeleteTrack, &TevMapPlugin::deleteTrack));
    return menu;
}

void TevMapPlugin::mapViewController_markerRightClicked(TevMapViewController*, const std::string& message)
{
    // The menu blocks until it closes, so it is opened a moment later, when the map's message
    // handler has returned. The message is copied into the block because the reference would not
    // last that long.
    performAfterDelay(0.1, [this, message] {
        std::string path;
        pf::Point where;
        TevMapViewController::parseMarkerRightClickedMsg_fullPath_location(message, &path, &where);
        if (!path.empty()) popUpMarkerMenuForPath(path, where);
    });
}

void TevMapPlugin::mapViewController_trackRightClicked(TevMapViewController*, const std::string& message)
{
    performAfterDelay(0.1, [this, message] {
        pf::Point where;
        std::uint64_t id = 0;
        // A message that cannot be parsed opens no menu.
        if (TevMapViewController::parseTrackRightClickedMsg_location_fileID(message, &where, &id))
            popUpTrackMenuForLogFileID(id, where);
    });
}

// A right-mouse-down at the page's point, in the window's coordinates.
pf::Event TevMapPlugin::rightClickAt(const pf::Point& pagePoint) const
{
    auto* web = mapViewController_->webView();
    pf::Point p = pagePoint;
    if (web) {
        // The reverse of the conversion in mapViewController_performDragOperation(): the page's y
        // from the top becomes the view's y from the bottom before the point goes to window
        // coordinates.
        if (!web->isFlipped()) p.y = web->bounds().height() - p.y - 1;
        p = web->convertPoint_toView(p, nullptr);
    }
    return pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, p, 0, mapViewContainer_->window(), 1);
}

// The path is set only while the menu is open; the menu's validation and removeSelectedPin() read
// it there. It is reset afterwards, so no later command can act on an old click.
void TevMapPlugin::popUpMarkerMenuForPath(const std::string& path, const pf::Point& pagePoint)
{
    lastRightClickedMarkerFullPath_ = path;
    pf::Menu::popUpContextMenu_withEvent_forView(markerMenu(), rightClickAt(pagePoint), mapViewController_->webView());
    lastRightClickedMarkerFullPath_.reset();
}

// Works like the marker menu, with 0 standing for no track: validateMenuItem() turns the track
// commands off for that value.
void TevMapPlugin::popUpTrackMenuForLogFileID(std::uint64_t logFileID, const pf::Point& pagePoint)
{
    lastRightClickedTrackID_ = logFileID;
    pf::Menu::popUpContextMenu_withEvent_forView(trackMenu(), rightClickAt(pagePoint), mapViewController_->webView());
    lastRightClickedTrackID_ = 0;
}

// The strip's menus: none, one or several photos selected. Colour marks, selections, the
// colour-mark filter, refreshing and opening the folder are the host's commands.
std::optional<std::shared_ptr<pf::Menu>> TevMapPlugin::thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                                      const pf::Event&)
{
    if (view != thumbnailView_.get()) return std::nullopt;
    // Only photos and movies count, so a selected folder alone gives the menu for an empty
    // selection.
    std::size_t selected = 0;
    for (const auto& t : thumbnailView_->selectedThumbnailsSetIgnoreFilter(false))
        if (isShown(t)) ++selected;
    // These items carry the host's own tags. validateMenuItem() has no case for them and lets the
    // host decide, and doHostCommand() carries them out.
    auto host = [this](const std::string& id, int tag) { return menuItem(id, tag, &TevMapPlugin::doHostCommand); };
    auto submenu = [](const std::string& title, const std::string& menuTitle, int tag,
                      const std::vector<std::shared_ptr<pf::MenuItem>>& items) {
        auto holder = pf::MenuItem::itemWithTitle(title);
        // A tag of 0 means that the holder gets none.
        if (tag) holder->setTag(tag);
        auto sub = std::make_shared<pf::Menu>(menuTitle);
        for (const auto& i : items) sub->addItem(i);
        holder->setSubmenu(sub);
        return holder;
    };
    auto query = [&] {
        return submenu(text("IDGZ_QUERY_CLASSFY_MARK"), "Query with ColorMark", 1615,
                       {host("IDGZ_KV2_NO_FILTERING", 1610), host("", 1611), host("", 1612), host("", 1613),
                        host("IDGZ_NO_MARK", 1614)});
    };
    auto marks = [&] {
        return submenu(text("IDGZ_ADD_CLASSFY_MARK"), text("IDGZ_ADD_CLASSFY_MARK"), 829,
                       {host("IDGZ_KV2_MARK_1", 700), host("IDGZ_KV2_MARK_2", 701), host("IDGZ_KV2_MARK_3", 702),
                        host("IDGZ_NO_MARK", 703)});
    };
    auto sep = [] { return pf::MenuItem::separatorItem(); };
    auto menu = std::make_shared<pf::Menu>("None Thumbnail");
    std::vector<std::shared_ptr<pf::MenuItem>> items;
    // The menu grows with the selection: with none it has the filter, Select All and Refresh; with
    // any it adds pinning, marks and the two selections; with exactly one also showing the pin,
    // selecting the group and opening the folder.
    if (selected > 0) {
        items.push_back(menuItem("IDGZ_KL3_MAP_SET_PIN", kTagSetPin, &TevMapPlugin::setPin));
        if (selected == 1) items.push_back(menuItem("IDGZ_KL3_MAP_VIEW_PIN", kTagViewPin, &TevMapPlugin::jumpToPin));
        items.insert(items.end(), {sep(), marks(), host("IDGZ_ADD_SELECTION_A", 823), host("IDGZ_ADD_SELECTION_B", 824), sep()});
    }
    items.push_back(query());
    if (selected == 1)
        items.insert(items.end(),
                     {sep(), menuItem("IDGZ_KL3_ALL_PICTURE_IN_GROUP_SELECT", kTagSelectGroupMembers,
                                      &TevMapPlugin::selectSameGroupMemberThumbnails),
                      sep(),
                      submenu(text("IDGZ_OPEN_FOLDER_ON_FILE"), text("IDGZ_OPEN_FOLDER_ON_FILE"), 0,
                              {host("IDGZ_KV2_ORIGINAL", 2211), host("IDGZ_KL3_EDITED_IMAGE", 2212)})});
    items.insert(items.end(), {sep(), menuItem("IDGZ_SELECT_ALL", 114, &TevMapPlugin::selectAllThumbnails),
                               host("IDGZ_REFRESH_INFO", 297)});
    for (const auto& i : items) menu->addItem(i);
    return menu;
}

void TevMapPlugin::doHostCommand(pf::Object* sender) { doPluginToolButton(sender); }

// The members of the selected photo's group (RAW and JPEG pairs, bursts) are selected.
TevKV3ThumbnailRef TevMapPlugin::selectedGroupOfOne() const
{
    const auto sel = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false);
    if (sel.size() != 1 || !sel.front()) return nullptr;
    // A member leads to its group, while a photo without one is tried as the group itself. If that
    // has no children it stands alone, and null turns the command off.
    auto group = sel.front()->group() ? sel.front()->group() : sel.front();
    return group->childThumbArray().empty() ? nullptr : group;
}

void TevMapPlugin::selectSameGroupMemberThumbnails(pf::Object*)
{
    auto group = selectedGroupOfOne();
    if (!group) return;
    std::vector<TevKV3ThumbnailRef> members;
    // The group's own thumbnail is taken along with its members, but only those the strip
    // currently shows are selected.
    for (const auto& t : thumbnailView_->thumbnailsIgnoreFilter(false))
        if (t == group || t->group() == group) members.push_back(t);
    thumbnailView_->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(members, group, false, true);
    thumbnailView_->setNeedsDisplay();
}

void TevMapPlugin::selectAllThumbnails(pf::Object*)
{
    // The strip selects by index, so the list runs from 0 to the count less one; an empty strip
    // gives an empty list.
    std::vector<std::size_t> all(thumbnailView_->numberOfThumbnails());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    thumbnailView_->selectThumbnailsAtIndexes_expandSelection_postNotification(all, false, true);
}

// Decides by tag for the plugin menu, the strip's menu and both map menus. Commands on a clicked
// pin or track depend on the members that are set only while their menu is open.
std::optional<bool> TevMapPlugin::validateMenuItem(pf::MenuItem& item)
{
    const auto selected = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false);
    auto set = mapViewController_->gpsLogData();
    // Without a log set or a clicked track the index is kNotFound, which turns both Next and
    // Previous off.
    const std::int64_t index = set && lastRightClickedTrackID_
                                   ? set->indexOfGroupDataWithID(lastRightClickedTrackID_)
                                   : TevGPSLogGroupedData::kNotFound;
    switch (item.tag()) {
    case kTagSetPin: return !selected.empty();
    case kTagRemovePin: return balloonOpened_;
    case kTagViewPin: return selected.size() == 1 && selected.front()->hasLocationData();
    // The last track has no next one: with 3 tracks index 1 is accepted, since 2 is below 3, and
    // index 2 is not. The log manager's set is known to exist here, because otherwise the index
    // would be kNotFound.
    case kTagNextLog: return index != TevGPSLogGroupedData::kNotFound && std::size_t(index) + 1 < set->count();
    case kTagPrevLog: return index != TevGPSLogGroupedData::kNotFound && index > 0;
    case kTagDeleteTrack:
    case kTagMatchLastClickedAuto:
    case kTagMatchLastClickedManual: return lastRightClickedTrackID_ != 0;
    case kTagRemoveMarker: return lastRightClickedMarkerFullPath_.has_value();
    case kTagOpenLogFile: return isVisibleGPSLogData();
    case kTagLogManager:
        // Validation also sets the check mark, so it is right each time the menu opens.
        item.setState(manager_ && manager_->isVisible() ? 1 : 0);
        return isVisibleGPSLogData() && manager_ != nullptr;
    case 114: return thumbnailView_->numberOfThumbnails() > 0;
    case kTagSelectGroupMembers: return selectedGroupOfOne() != nullptr;
    case kTagMatchAllLogs:
    case kTagMatchSelectedAuto:
    case kTagMatchSelectedManual: return controlAreaViewController_validateMenuItem(item);
    default:
        // The host's commands (colour marks, selections, filter, refresh, folders) as it validates them.
        // (the host hands items it does not know back here: those are off).
        if (askingHost_) return false;
        if (auto* host = browsWindowControler()) {
            // Raised only around the call, so an item the host hands back is answered with false
            // instead of going round without end.
            askingHost_ = true;
            const bool on = host->validateMenuItem(item).value_or(false);
            askingHost_ = false;
            return on;
        }
        return false;
    }
}

// --- Leaving and writing back ---

std::optional<bool> TevMapPlugin::pluginWillFinish()
{
    // Cancelling only asks the operation to stop. Waiting makes sure that it no longer touches the
    // thumbnails whose position flags are cleared below.
    if (loadOperation_) {
        loadOperation_->cancel();
        loadOperation_->waitUntilFinished();
    }
    thumbnailView_->stopBackgroundProcessing();
    closeProgress();
    // The question appears only if there are edits. After a No nothing is written, and the files
    // keep the positions they had.
    if (!editInfo_->empty()) {
        ZRAlertDialogController alert;
        alert.setFromWindow(pluginView_->window());
        if (alert.doAlertWithYESorNO("IDGM_KL3_SAVE_MAP")) {
            applyMarkerEditInfo();
            applyLogEditInfo();
        }
    }
    exitGPSLogManagerWindowController();
    // Must come before hideMapNavigator(), or the window would be stored as hidden each time. A
    // navigator that was never made counts as hidden.
    if (openedFromPhotosPage()) {
        if (mapNavigator_) mapNavigator_->window()->saveFrameUsingName(kMapNavigatorFrameName);
        defaults().setBool_forKey(!mapNavigator_ || !mapNavigator_->window()->isVisible(), kHideMapNavigatorKey);
    }
    hideMapNavigator();
    // The controller is shared and outlives this plugin, so its markers, clustering and log data
    // are put back for the next user.
    mapViewController_->setClusterPins(true);
    mapViewController_->removeAllMarkers();
    // The strip's photos (and their RAW+JPEG partners) let go of the positions the map gave them.
    for (const auto& t : thumbnailView_->thumbnailsIgnoreFilter(true)) {
        if (!t) continue;
        t->setHasLocationData(false);
        if (auto partner = t->pairedThumbnail()) partner->setHasLocationData(false);
    }
    // Another plugin object may already have made itself the delegate, so only this one's own
    // entry is cleared.
    if (mapViewController_->delegate().get() == static_cast<TevMapViewControllerDelegate*>(this))
        mapViewController_->setDelegate(nullptr);
    mapViewController_->setGpsLogData(nullptr);
    // Leaving is never refused, whatever the answer to the save question or the result of the
    // saving.
    return true;
}

// Turns the recorded edits into a list of file changes, carries them out in one call, commits the
// catalogue and shows the files that failed.
void TevMapPlugin::applyMarkerEditInfo()
{
    saveProblems_.clear();
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    // If the manager cannot be created the changes are still passed on with a null manager, and
    // the commit below is skipped.
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) != kTevDB4_OK) mgr.reset();
    const bool pairs = thumbnailView_->createRawJpegGroup();
    std::vector<TevKV3ImportOperation::LocationChange> changes;
    for (const auto& edit : editInfo_->markerEditInfoArray()) {
        if (!edit || !edit->fullPath() || (edit->action() != 1 && edit->action() != 2)) continue;
        // With RAW and JPEG grouping on, the strip treats the two files as one photo, so an edit
        // of the RAW file also goes to the JPEG beside it. Edits of other file types stay single.
        std::vector<std::string> paths{*edit->fullPath()};
        if (pairs && ZRUtilsGetFileType(paths.front()) == kZRFileTypeRAW)
            if (auto partner = jpegPartnerOf(paths.front())) paths.push_back(*partner);
        for (const auto& path : paths) {
            // Without a position the change means removal; only action 1 fills it in.
            TevKV3ImportOperation::LocationChange change{path, std::nullopt};
            if (edit->action() == 1) change.position = std::make_pair(edit->latitude(), edit->longitude());
            changes.push_back(std::move(change));
        }
    }
    std::vector<std::string> problems;
    // The result runs parallel to the list of changes. A problem text begins with the path of its
    // file, which is how the loop below tells whether a failed change already has a reason listed.
    const auto saved =
        TevKV3ImportOperation::changeLocationInfoWithLocationChanges_insertIfNot_fileDBMgr(changes, true, mgr.get(), &problems);
    saveProblems_ = problems;
    // A change that failed without a reason is listed by its path.
    for (std::size_t i = 0; i < changes.size(); ++i)
        if (!saved[i] && std::none_of(problems.begin(), problems.end(),
                                      [&](const std::string& p) { return p.rfind(changes[i].path, 0) == 0; }))
            saveProblems_.push_back(changes[i].path);
    if (mgr) mgr->Commit(kTevDB4CommitFileChanges);
    // All edits are dropped, also those of files that failed; these are only listed in the alert.
    editInfo_->clearMarkerEditInfo();
    if (!saveProblems_.empty()) {
        std::string list;
        for (const auto& p : saveProblems_) list += "\n" + p;
        ZRAlertDialogController alert;
        alert.setFromWindow(pluginView_->window());
        // Each path is preceded by a line break, so the first character is cut off; the list has
        // at least one entry here.
        alert.setInformativeText(list.substr(1));
        alert.doAlert("IDGM_KL3_MAP_SAVE_FAILED_FILES");
    }
}

// The JPEG beside a RAW file: the same name with a "JPG" extension of any case.
std::optional<std::string> TevMapPlugin::jpegPartnerOf(const std::string& rawPath)
{
    const fs::path raw(rawPath);
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop and so no partner
    // instead of an exception.
    for (const auto& entry : fs::directory_iterator(raw.parent_path(), ec)) {
        const fs::path p = entry.path();
        std::string ext = p.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        // The name must match exactly, only the extension ignores case: for IMG_1 with a RAW
        // extension, IMG_1.jpg is a partner, while img_1.jpg and IMG_1.jpeg are not. A folder with
        // a fitting name is passed over.
        if (p.stem() == raw.stem() && ext == ".JPG" && entry.is_regular_file(ec)) return p.string();
    }
    return std::nullopt;
}
