// Construction of the browse window: the interface function "ZRBrowsWindow",
// awakeFromNib and the set-up the application delegate asks for afterwards.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsToolbar.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/TevToolbarItemCoordinator.h"
#include "app/browse/ZRBrowsSortFilter.h"
#include "app/browse/ZRBrowsStatusBar.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "app/navigation/ZRDragAndDropView.h"
#include "app/properties/TevPropertyViewController.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/FileManager.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRMovieSupport.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/ui/TevAvoidOverlapLayoutManager.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/ui/ZRCheckBox.h"
#include "sdk/ui/ZRTextField.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/ui/ZRShortcutCollection.h"
#include "sdk/ui/ZRShortcutView.h"
#include "sdk/ui/ZRSkinScrollView.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSortPopMenuController.h"
#include "sdk/ui/ZRUndoManager.h"
#include "platform/ui/WindowZoom.h"
#include "sdk/plugin/ZRPlugin.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// A plain pointer that owns nothing: the atomic makes reading and replacing it indivisible but
// does not keep the controller alive. The destructor empties it when it still points at the dying
// controller.
std::atomic<ZRBrowsWindowController*> gShared{nullptr};

constexpr double kControlBarHeight = 30;
// Starting width of the navigation pane, from which loadInterface derives the thumbnail pane: 1200
// - 260 leaves 940 points, or 939 where the one-point divider is taken off as well.
constexpr double kNavigationWidth = 260;

} // namespace

namespace zrbrows {

// Looks an identifier up in the application's localiser; with no localiser the fixed kMissingText
// comes back, so callers get a string either way.
std::string text(const std::string& id) {
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedStringWithReplaceEscape(id) : std::string(ZRLocalize::kMissingText);
}

std::string missingMovieSupportText(const std::string& path) {
    // An empty answer means there is nothing to report: the file is not a movie, or movie support
    // is present. The message names just the last path component, not the whole path.
    if (ZRUtilsGetFileKind(path) != kZRFileKindMovie || ZRMovieSupport::shared())
        return {};
    return ZRFormatString(text("IDGM_KL3_MOVIE_SUPPORT_NOT_INSTALLED"), {pf::FileManager::lastPathComponent(path)});
}

} // namespace zrbrows

ZRBrowsWindowController* ZRBrowsWindowController::sharedController() { return gShared.load(); }
void ZRBrowsWindowController::setSharedController(ZRBrowsWindowController* c) { gShared.store(c); }

std::shared_ptr<ZRBrowsWindowController> ZRBrowsWindowController::controllerWithWindowNibName(
    const std::string& nibName, pf::UserDefaults* defaults) {
    // The name is compared exactly, and any other name makes no controller, so callers must be
    // ready for nullptr.
    if (nibName != "ZRBrowsWindow") return nullptr;
    // The constructor is private, which rules out std::make_shared, hence the plain new. The
    // controller has to be held by a shared_ptr because awakeFromNib takes weak_from_this() for
    // its timer; without an owner that weak pointer would be empty and the timer would do nothing.
    return std::shared_ptr<ZRBrowsWindowController>(
        new ZRBrowsWindowController(defaults ? *defaults : pf::UserDefaults::standardUserDefaults()));
}

// No window or view exists yet; loadWindow makes them. The defaults are kept as a pointer, so the
// object passed in must outlive the controller. The function host is made here because
// loadInterface's call-backs and awakeFromNib use it without a null test.
ZRBrowsWindowController::ZRBrowsWindowController(pf::UserDefaults& defaults)
    : pf::WindowController("ZRBrowsWindow"), defaults_(&defaults), functionHost_(std::make_unique<ZRBrowsFunctionHost>()) {}

// Cuts the ties that lead back to this object before its members go. Observer blocks and the
// status bar's refresh capture this, and the window and split view hold it as delegate; as both
// are shared objects, they may live longer than the controller.
ZRBrowsWindowController::~ZRBrowsWindowController() {
    browseViewHost_.reset();
    auto& nc = pf::NotificationCenter::defaultCenter();
    for (auto t : observers_) nc.removeObserver(t);
    if (statusBar_) statusBar_->stopUpdates();
    if (faceDetectionTimer_) faceDetectionTimer_->invalidate();
    if (splitView_) splitView_->setDelegate(nullptr);
    if (window_) window_->setDelegate(nullptr);
    // The comparison matters when another controller has been registered in the meantime:
    // destroying this one must leave that registration alone.
    if (sharedController() == this) setSharedController(nullptr);
}

// Places the window from a stored frame. A frame with a zero width or a zero height counts as no
// frame, so the window keeps the size loadInterface gave it and is centred.
void ZRBrowsWindowController::initWindowWithFrame(const pf::Rect& frame) {
    if (!window()) return;
    if (frame.width() != 0 && frame.height() != 0) {
        std::vector<pf::Rect> screens;
        for (const auto& s : pf::Screen::screens()) screens.push_back(s.frame());
        const pf::Rect work = pf::Screen::mainScreen().visibleFrame();
        window_->setFrame_display(frameOnSomeScreen(frame, screens, work), false);
        // The whole work area (the first start) is the zoomed window: its title bar and
        // bottom edge stay on the screen whatever the window system puts around it.
        if (frame == work) pf::zoomWindow(*window_);
    } else {
        window_->center();
    }
}

// The interface file: every outlet made and placed, the tool strip and the status
// bar left outside the content view (the show operations add them).
void ZRBrowsWindowController::loadInterface() {
    // Every starting frame below is worked out from this one content size; the autoresizing masks
    // and layoutDisplayView adapt them afterwards. The y values count from the bottom, so the
    // control bar sits at 0 and the navigation area at H - 34.
    const double W = 1200, H = 760;
    window_ = pf::Window::windowWithContentRect(
        pf::Rect(0, 0, W, H),
        pf::TitledWindowMask | pf::ClosableWindowMask | pf::MiniaturizableWindowMask | pf::ResizableWindowMask);
    window_->setTitle("TEVARNE Lumio 3");
    window_->setIdentifier("ZRBrowsWindow");
    window_->setDelegate(this);
    window_->setMinSize(pf::Size(760, 480));
    auto content = window_->contentView();

    toolbar_ = std::make_unique<ZRBrowsToolbar>(W, H - ZRBrowsToolbar::kHeight);

    statusBar_ = std::make_unique<ZRBrowsStatusBar>(W);
    // The flag is tested at each refresh, so setting skipUpdateStatusBar_ silences the bar without
    // stopping its updates. The block captures this, which is why the destructor calls
    // stopUpdates.
    statusBar_->setRefresh([this] {
        if (!skipUpdateStatusBar_) setStatusBarItemsWithStrings(statusBarStrings());
    });

    displayView_ = std::make_shared<pf::View>(pf::Rect(0, 0, W, H));
    displayView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    content->addSubview(displayView_);

    splitView_ = std::make_shared<ZRHorizontalSplitView>(displayView_->bounds());
    splitView_->setVertical(true);
    splitView_->setDividerStyle(pf::SplitViewDividerStyle::Thin);
    splitView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    splitView_->setDelegate(this);
    displayView_->addSubview(splitView_);

    treeViewParent_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kNavigationWidth, H));
    treeViewParent_->setAutoresizingMask(pf::ViewHeightSizable);
    // The tree view gets no superview here. awakeFromNib fits it to treeViewParent_ and adds it
    // there.
    treeView_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kNavigationWidth, H));
    treeView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    shortcutView_ = std::make_shared<ZRShortcutView>(pf::Rect(0, 0, kNavigationWidth, 120));
    shortcutView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
    treeView_->addSubview(shortcutView_);

    thumbnailViewParent_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, W - kNavigationWidth - 1, H));
    thumbnailViewParent_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    pluginParentView_ = std::make_shared<TevKV3View>(thumbnailViewParent_->bounds());
    pluginParentView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);

    navigationAreaViewParent_ = std::make_shared<TevKV3View>(pf::Rect(0, H - 34, W - kNavigationWidth, 34));
    // The standard controls: the address of the shown folder and the subfolder switch.
    auto addressRow = std::make_shared<TevKV3View>(pf::Rect(0, 0, W - kNavigationWidth, 34));
    addressRow->setAutoresizingMask(pf::ViewWidthSizable);
    // The row is 940 wide: the field runs from 8 to 764 (940 - 184 = 756 wide) and the check box
    // from 772 to 932, leaving gaps of 8 points. When the row widens, the field takes the extra
    // width and the box keeps its distance from the right edge.
    addressField_ = std::make_shared<ZRTextField>(pf::Rect(8, 6, W - kNavigationWidth - 184, 22));
    addressField_->setEditable(false);
    addressField_->setAutoresizingMask(pf::ViewWidthSizable);
    // Return in the address field goes to the folder typed.
    addressField_->setHandler([this](pf::Control&) { doGoAddress(addressField_.get()); });
    includeSubFolderCheckBox_ = std::make_shared<ZRCheckBox>(pf::Rect(W - kNavigationWidth - 168, 7, 160, 20));
    // Titles set as identifiers like this one stay so until setupBrowseWindow hands the views to
    // the localiser.
    includeSubFolderCheckBox_->setTitle("IDGZ_INCLUDE_SUBFOLDERS");
    includeSubFolderCheckBox_->setAutoresizingMask(pf::ViewMinXMargin);
    includeSubFolderCheckBox_->setHandler([this](pf::Control& box) {
        pf::Dictionary info{{"zrBrowseIsIncludeSubFolderKey", pf::Value(box.intValue() != 0)}};
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            ZRBrowsNotification::zrBrowseIncludeSubFolderNotification, this, info);
    });
    addressRow->addSubview(addressField_);
    addressRow->addSubview(includeSubFolderCheckBox_);
    navigationAreaViewParent_->addSubview(addressRow);
    // Must come before the scroll view is made, because it creates thumbnailDropView_, whose
    // bounds and subview list the next lines use.
    setupThumbnailDropView(pf::Rect(0, kControlBarHeight, W - kNavigationWidth, H - 58));
    thumbScrollView_ = std::make_shared<ZRSkinScrollView>(thumbnailDropView_->bounds());
    thumbScrollView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    thumbScrollView_->setHasVerticalScroller(true);
    thumbScrollView_->setAutohidesScrollers(true);
    thumbnailDropView_->addSubview(thumbScrollView_);
    thumbnailToolViewParent_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, W - kNavigationWidth, kControlBarHeight));
    thumbnailToolViewFolder_ = std::make_shared<ZRThumbToolViewFolderView>(thumbnailToolViewParent_->bounds());
    thumbnailToolViewFolder_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    thumbnailToolViewParent_->addSubview(thumbnailToolViewFolder_);
    // The order of these two calls is the order on screen: adjustSplitSubviews places the panes
    // from left to right in subview order, so the tree has to be added first.
    splitView_->addSubview(treeViewParent_);
    splitView_->addSubview(thumbnailViewParent_);
    thumbnailViewParent_->addSubview(navigationAreaViewParent_);
    thumbnailViewParent_->addSubview(thumbnailDropView_);
    thumbnailViewParent_->addSubview(thumbnailToolViewParent_);

    // Control bar items.
    auto button = [&](long tag, const std::string& id, double width) {
        // Only a title beginning with "IDGZ_" is looked up; "1" or "A" is shown as it stands. The
        // text is needed now, before setupBrowseWindow localises the views, because the button's
        // width is measured from it.
        const std::string title = id.rfind("IDGZ_", 0) == 0 ? zrbrows::text(id) : id;
        // The width passed in is a minimum. A title 40.3 points wide needs 41 + 14 = 55, so a
        // button asked for at 44 becomes 55, while a title of up to 12 points leaves a 26-point
        // button as it is.
        width = std::max(width, std::ceil(ZRSkin::controlFont().sizeOfString(title).width) + 14);
        auto b = std::make_shared<ZRButton>(pf::Rect(0, 0, width, 24));
        b->setTitle(title);
        b->setTag(tag);
        // These buttons share one action, so the tag set above is what tells their commands apart;
        // a wrong tag runs another command.
        b->setAction("doPluginToolButton:");
        b->setTarget(this);
        return b;
    };
    // Two 54-point buttons with a 2-point gap take 110 of the 112 points. The holder is a local
    // variable, handed to the control bar below; initThumbToolViewFolder finds it again as the
    // superview of the face button.
    auto faceParent = std::make_shared<pf::View>(pf::Rect(0, 0, 112, 24));
    showFileThumbButton_ = std::make_shared<ZRButton>(pf::Rect(0, 0, 54, 24), pf::ButtonType::PushOnPushOff);
    showFileThumbButton_->setTitle("IDGZ_KL3_FILE_THUMB");
    showFaceThumbButton_ = std::make_shared<ZRButton>(pf::Rect(56, 0, 54, 24), pf::ButtonType::PushOnPushOff);
    showFaceThumbButton_->setTitle("IDGZ_KL3_FACE_THUMB");
    faceParent->addSubview(showFileThumbButton_);
    faceParent->addSubview(showFaceThumbButton_);
    faceParent->setHidden(true);
    showSuggestionButton_ = std::make_shared<ZRButton>(pf::Rect(0, 0, 90, 24));
    showSuggestionButton_->setTitle("IDGZ_KL3_FACE_SUGGESTION");
    showSuggestionButton_->setHidden(true);
    showFileThumbButton_->setHandler([this](pf::Control& c) { showFileThumb(&c); });
    showFaceThumbButton_->setHandler([this](pf::Control& c) { showFaceThumb(&c); });
    showSuggestionButton_->setHandler([this](pf::Control& c) { showSuggestion(&c); });
    rotateCounterClockwiseButton_ = button(121, "IDGZ_ROTATE_LEFT_SHORT", 34);
    rotateClockwiseButton_ = button(120, "IDGZ_ROTATE_RIGHT_SHORT", 34);
    mark1Button_ = button(700, "1", 26);
    mark2Button_ = button(701, "2", 26);
    mark3Button_ = button(702, "3", 26);
    selectionAButton_ = button(823, "A", 26);
    selectionBButton_ = button(824, "B", 26);
    addAlbumButton_ = button(803, "IDGZ_KL3_ADD_ALBUM_SHORT", 44);
    // The sort filter reaches the window through these call-backs. They read the members at the
    // time of the call, so the filter can be made now, although the thumbnail views are not added
    // until awakeFromNib.
    ZRBrowsSortFilter::Host sortHost;
    // The return type is written out so that the window's own array is handed back; a deduced type
    // would make this lambda return a copy.
    sortHost.thumbnailViews = [this]() -> const std::vector<ThumbViewRef>& { return thumbsViewArray_; };
    sortHost.firstView = [this] { return firstThumbnailView(); };
    sortHost.activeView = [this] { return activeThumbnailView(); };
    sortHost.targetView = [this] { return cmdTargetThumbnailView(); };
    sortHost.navigationTab = [this] { return navigationTab(); };
    sortHost.sourceListTab = [this] { return sourceListSelectedTab(); };
    sortHost.controlBar = [this] { return thumbnailToolViewFolder_.get(); };
    sortHost.viewMenu = [this] { return mainMenuSubmenu(ZRBrowsMainMenu::view); };
    sortHost.filterDidChange = [this] { updateStatusBar(); };
    sortHost.adjustFunctionUploadButton = [this] {
        if (functionHost_->plugin()) functionHost_->plugin()->adjustVisibleOnlySNSUploadFlaggedFilesButton();
    };
    sortFilter_ = std::make_unique<ZRBrowsSortFilter>(*defaults_, std::move(sortHost));
    const auto& sortPop = sortFilter_->sortPopUpButtonRef();
    thumbnailSizeSlider_ = std::make_shared<pf::Slider>(pf::Rect(0, 0, 150, 22));
    thumbnailSizeSlider_->setTarget(this);
    thumbnailSizeSlider_->setAction("doThumbSizeChange:");
    thumbnailSizeSlider_->setContinuous(true);
    // The bar takes the others into its lists when the window is set up (installControlBarControls).
    thumbnailToolViewFolder_->setFaceThumbButtonsParentView(faceParent);
    thumbnailToolViewFolder_->setSuggestionButton(showSuggestionButton_);
    (void)sortPop;

    colorMarkPopMenu_ = pf::Menu::menuWithTitle("colour marks");
    buildToolStrip();
    buildMainMenu();
}

pf::WindowRef ZRBrowsWindowController::loadWindow() {
    loadInterface();
    return window_;
}

// Turns the bare outlets into a working window: models and views first, then stored settings, then
// observers. It uses window_ and the outlets without null tests, so loadInterface must have run.
// isReady_ stays false until the last line, so code called on the way can tell that the set-up is
// unfinished.
void ZRBrowsWindowController::awakeFromNib() {
    isReady_ = false;
    thumbsViewArray_.clear();
    thumbsDataSourceArray_.clear();
    docViewStateStack_ = std::make_unique<TevDocumentViewStateStack>();
    initDocumentView();
    initMainArea();
    window_->setAcceptsMouseMovedEvents(true);
    initPropertyPanel();
    initThumbToolViewFolder();
    statusBar_->setUpLayout();
    toolbarItemCoordinator_ = std::make_unique<TevToolbarItemCoordinator>(*defaults_);
    functionHost_->clearHistory();
    undoManager_ = std::make_unique<ZRUndoManager>();
    currentThumbSize_ = pf::Size(160, 120);
    browsMode_ = 1;
    isTreeShow_ = saveIsTreeShow_ = true;

    // The strip is shown at every start, whatever was stored at close.
    doToolbarShowHide(nullptr);
    // A missing value is kept apart from a stored 0: with nothing stored the bar is shown, with 0
    // it stays out, and with any other number it is shown.
    auto statusStored = defaults_->optionalIntegerForKey("zrUDBrowsStatusBarKey");
    if (!statusStored || *statusStored != 0) doStatusBarShowHide(nullptr);

    thumbnailSizeSlider_->setMinValue(60);
    thumbnailSizeSlider_->setMaxValue(640);
    treeViewParent_->setTag(1);
    if (auto* pv = getPropertyView()) pv->setTag(1);
    treeViewParent_->setMiniWidth(260);
    thumbnailViewParent_->setMiniWidth(200);
    addThumbnailView();
    restoreColorMarkSelectionState();
    thumbNeedsDisplayInfoInPlugin_ = defaults_->integerForKey("zrUDOptionDispInfoInPluginThumbViewKey") != 0;
    // The slider carries the stored size, 160 when there is none, and the next line reads the size
    // back from it. The range is therefore set before this point.
    thumbnailSizeSlider_->setDoubleValue(double(defaults_->optionalIntegerForKey("zrUDBrowsThumbSize20Key").value_or(160)));
    applyThumbnailSize(getSizeFromThumbSlider());
    sortFilter_->readSavedIndexes();
    // The autoresizing mask answers to later changes of the parent's size, so the tree is first
    // given the size its parent has now.
    treeView_->setFrameSize(treeViewParent_->frame().size);
    treeViewParent_->addSubview(treeView_);
    initSourceList();

    registerObservers();

    // The control-bar buttons follow the selection from here on.
    for (auto* b : {rotateClockwiseButton_.get(), rotateCounterClockwiseButton_.get(), mark1Button_.get(),
                    mark2Button_.get(), mark3Button_.get(), selectionAButton_.get(), selectionBButton_.get(),
                    addAlbumButton_.get()})
        b->setEnabled(false);
    externalAppMessageFlag_ = viewFooterIsLightboxMode_ = moveEditFromLightBox_ = false;
    shortcutView_->setDelegate(this);
    restoreShortcuts();
    // The token goes into observers_ so that the destructor removes this observer with the rest.
    // The reload is passed to onMainThread because it changes views, whichever thread posted the
    // notice.
    observers_.push_back(pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        ZRShortcutCollection::kDidChangeNotification, nullptr,
        [this](const pf::Notification&) { onMainThread([this] { restoreShortcuts(); }); }));

    isPropertyShow_ = defaults_->boolForKey(ZRBrowsDefaultsKey::TevUDPropertyState);
    // A missing, zero or negative width is ignored and the panel keeps the width it was made with;
    // a stored one changes the width and leaves the height. This precedes layoutDisplayView, which
    // reads the pane widths.
    if (auto w = defaults_->optionalIntegerForKey(ZRBrowsDefaultsKey::TevUDPropertyWidth); w && *w > 0)
        if (auto* pv = getPropertyView()) pv->setFrameSize(pf::Size(double(*w), pv->frame().height()));
    layoutDisplayView();
    // Face detection starts a second after the window is built.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    // The timer fires once. Its block holds a weak pointer, so a pending timer does not keep the
    // controller alive, and the block does nothing if the controller has gone by then.
    faceDetectionTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        1.0, this,
        [weak](pf::Timer&) {
            if (auto self = std::dynamic_pointer_cast<ZRBrowsWindowController>(weak.lock())) self->startDetectingFaceIfNeeded();
        },
        false);
    isReady_ = true;
}

// Needs a loaded window. Localising comes first because the suggestion button is measured by its
// final title. Without a localiser that step is skipped and the rest still runs.
void ZRBrowsWindowController::setupBrowseWindow() {
    if (auto* l = ZRLocalize::getLocalizeObject()) {
        l->localizeObjectsRelativeTo(window_.get());
        l->localizeObjectsRelativeTo(treeView_.get());
        l->localizeObjectsRelativeTo(thumbnailToolViewFolder_.get());
        // The strip and the status bar are passed by themselves, since a bar that is not shown
        // lies outside the window's content view.
        l->localizeObjectsRelativeTo(&toolbar_->view());
        l->localizeObjectsRelativeTo(&statusBar_->view());
        for (auto* m : {mainMenu_.get(), &sortFilter_->sortPopMenu(), toolbar_->contextMenuRef().get(), colorMarkPopMenu_.get()})
            l->localizeObjectsRelativeTo(m);
    }
    // The suggestion button grows to its localised title (its margins are 4 points a side, and a little air).
    if (showSuggestionButton_) {
        // The 16 points are two margins of 4 and 8 of air. A title 83.2 points wide gives 84 + 16
        // = 100, so the 90-point button grows to 100; one of 60 gives 76 and the button stays at
        // 90.
        const double fit = std::ceil(showSuggestionButton_->font().sizeOfString(showSuggestionButton_->title()).width) + 16;
        if (fit > showSuggestionButton_->frame().width())
            showSuggestionButton_->setFrameSize(pf::Size(fit, showSuggestionButton_->frame().height()));
    }
    sortFilter_->setUp(this);
    installColorMarkFilterControls();
    installControlBarControls();
    installControls();
}

void ZRBrowsWindowController::showWindow(pf::Object* sender) {
    if (!window_) return;
    // The first controller shown becomes the shared one, unless another has been registered
    // already; that one is kept.
    if (sharedController() == nullptr) setSharedController(this);
    layoutDisplayView();
    pf::WindowController::showWindow(sender);
    validateControlBarButtons();
    updateStatusBar();
}

// Hands the face buttons and the suggestion button to the control bar and lays it out. The members
// are typed as pf::Button, so the loop casts to ZRButton to reach the on/off states and the skin
// notice.
void ZRBrowsWindowController::initThumbToolViewFolder() {
    if (auto* face = showFaceThumbButton_->superview())
        thumbnailToolViewFolder_->setFaceThumbButtonsParentView(face->sharedFromThis());
    thumbnailToolViewFolder_->setSuggestionButton(showSuggestionButton_);
    for (auto* b : {showFaceThumbButton_.get(), showFileThumbButton_.get()})
        if (auto* z = dynamic_cast<ZRButton*>(b)) {
            z->setOnOffStates(true);
            z->notifyControlIsCreated();
        }
    thumbnailToolViewFolder_->layoutControls();
}

void ZRBrowsWindowController::notifyControlIsCreated() {
    pf::Dictionary info{{"ZRSKeySelector", pf::Value("handleSkinChanged:")}};
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kZRSkinControlIsCreated, this, info);
}

pf::Rect ZRBrowsWindowController::getWindowFrame() const { return window_ ? window_->frame() : pf::Rect(); }

// The current function's own undo manager goes first, so its steps stay apart from the window's.
// No function, no manager of its own, or one that is not a ZRUndoManager leads to the window's
// manager.
ZRUndoManager* ZRBrowsWindowController::windowWillReturnUndoManager(pf::Window&) {
    if (functionHost_->plugin())
        if (auto own = functionHost_->plugin()->pluginWillReturnUndoManager())
            if (auto* m = dynamic_cast<ZRUndoManager*>(own->get())) return m;
    return undoManager_.get();
}

pf::View* ZRBrowsWindowController::getPropertyView() const {
    return propertyViewController_ ? propertyViewController_->view().get() : nullptr;
}
pf::View* ZRBrowsWindowController::treeViewParent() const { return treeViewParent_.get(); }
pf::View* ZRBrowsWindowController::treeView() const { return treeView_.get(); }
pf::View* ZRBrowsWindowController::thumbnailViewParent() const { return thumbnailViewParent_.get(); }
pf::View* ZRBrowsWindowController::navigationAreaView() const { return navigationAreaViewParent_.get(); }
pf::View* ZRBrowsWindowController::statusBarView() const { return &statusBar_->view(); }

// The display view fills the content view between the status bar and the strip.
void ZRBrowsWindowController::layoutDisplayView() {
    if (!window_) return;
    auto content = window_->contentView();
    double bottom = statusBar_->isShown() ? statusBar_->view().frame().height() : 0;
    double top = content->bounds().height() - (toolbar_->isShown() ? toolbar_->view().frame().height() : 0);
    // With a content height of 760, a status bar of 22 and a strip of 60, the view starts at 22
    // and is 700 - 22 = 678 high. The lower limit of 0 keeps a very small window from giving a
    // negative height.
    displayView_->setFrame(pf::Rect(0, bottom, content->bounds().width(), std::max(0.0, top - bottom)));
    splitView_->setFrame(displayView_->bounds());
    adjustSplitSubviews();
}

void ZRBrowsWindowController::windowDidResize(pf::Window&) { layoutDisplayView(); }

// The document view is as wide as the scroll view shows and at least as high.
void ZRBrowsWindowController::fitDocumentViewToScrollView() {
    auto dv = documentView();
    // Does nothing while the scroll view shows another document view or none, as the sizes below
    // would then be taken from the wrong content.
    if (!dv || thumbScrollView_->documentView() != dv) return;
    const pf::Size visible = thumbScrollView_->contentSize();
    if (dv->frame().width() != visible.width) {
        // The height is raised to the visible height but not reduced here, so a long listing keeps
        // its full length when the window changes width.
        dv->setFrameSize(pf::Size(visible.width, std::max(dv->frame().height(), visible.height)));
        for (const auto& v : thumbsViewArray_) {
            v->setFrameSize(pf::Size(visible.width, v->frame().height()));
            v->adjustViewFrame(true);
        }
    }
    // Runs even when the width is unchanged, because the section views may have changed height and
    // must be stacked again.
    dv->layoutSubviewsWithLayoutManager();
    dv->expandToVisibleAllSubviews();
}

// The side panes keep their widths; the thumbnail pane takes what is left.
void ZRBrowsWindowController::adjustSplitSubviews() {
    if (!splitView_) return;
    const auto& subs = splitView_->subviews();
    const double t = splitView_->dividerThickness();
    const double total = splitView_->frame().width();
    const double h = splitView_->frame().height();
    double fixed = 0;
    for (const auto& v : subs)
        if (v.get() != thumbnailViewParent_.get() && !v->isHidden()) fixed += v->frame().width();
    // With a total of 1200, a tree of 260 and one divider of 1, the thumbnail pane gets 939. A
    // hidden pane counts as 0 wide, but its divider still counts. The test for an empty list
    // matters because size() is unsigned and 0 - 1 would wrap to a huge number.
    const double flexible = std::max(0.0, total - fixed - t * double(subs.empty() ? 0 : subs.size() - 1));
    double x = 0;
    for (const auto& v : subs) {
        double w = v->isHidden() ? 0 : (v.get() == thumbnailViewParent_.get() ? flexible : v->frame().width());
        // This writes a width of 0 into a hidden pane's frame, so its former width is lost here.
        // Code that shows the pane again must set a width before calling this, or the pane stays
        // at 0.
        v->setFrame(pf::Rect(x, 0, w, h));
        x += w + t;
    }
    // The order counts: the thumbnail pane passes its new width down to the scroll view before the
    // document view is fitted to what the scroll view shows.
    thumbnailViewParent_->layoutSubviewsWithLayoutManager();
    fitDocumentViewToScrollView();
    splitView_->setNeedsDisplay();
}

// The old size is not needed: the widths are worked out afresh from the panes' present frames, so
// the side panes do not drift over many small resize steps.
bool ZRBrowsWindowController::splitView_resizeSubviewsWithOldSize(pf::SplitView&, const pf::Size&) {
    adjustSplitSubviews();
    return true;
}
