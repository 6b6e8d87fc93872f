/*
 * Runs the RAW development screen: it builds the views, keeps one current file, develops it in the
 * background and shows the filtered result. setFilePath stops the running pass, saves the old
 * file's angle and calls imageIsChanged, which opens the new file and starts a pass; the end
 * notice goes through onRawImageIsDeveloped and developmentFinished to showPicture. Control edits
 * go to the parameter store, then rerun the post-filters or schedule a new development. filePath_,
 * development_ and editedSet_ are shared by these paths, and showingControls_ keeps programmatic
 * control changes from counting as edits. init must come first; pluginWillFinish ends a session.
 */
#include "plugins/rawdevelop/KVRawDevelopPlugin.h"

#include "plugins/rawdevelop/KVRawDevPaletteSettings.h"
#include "plugins/rawdevelop/KVRawDevParamStore.h"
#include "plugins/rawdevelop/KVRawDevPreviewPart.h"
#include "plugins/rawdevelop/TevRawDevImportProfileWindowController.h"

#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/asyncprocess/KVAsyncProcessWindowController.h"
#include "sdk/asyncprocess/KVAsyncProgressDialog.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/core/ZRUtilsDictionary.h"
#include "sdk/export/TevExportCommand.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRPluginSender.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/rawdevcontrol/TevImgProperty.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/TevCustomizePalette.h"
#include "sdk/ui/ZRExtendedOutlineView.h"
#include "sdk/ui/ZRHistogramView.h"
#include "sdk/ui/ZRToneCurveView.h"
#include "sdk/navigator/KVNavigator.h"
#include "sdk/rawdevcontrol/KVRawDevSectionView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Image.h"
#include "sdk/ui/ZRHorizontalSplitView.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <thread>



namespace {

std::string text(const std::string& id)
{
    // Without a localizer the id itself becomes the text, so a control shows "IDGZ_RAW_DEVELOP"
    // rather than an empty title.
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

// A missing key gives a nil value, so handlers can test isNil or isString without first asking
// whether the key is there. The result is a copy; callers that bind it to a const reference keep
// that copy alive for their scope.
pf::Value infoValue(const pf::Notification& n, const char* key)
{
    auto it = n.userInfo().find(key);
    return it == n.userInfo().end() ? pf::Value() : it->second;
}

// These sizes are shared by loadInterface, buildHistogramPane and flipExpColumn. The tab view's
// height is worked out by subtracting the two histogram heights from the column, so a pane of
// another height must be changed here and not at one of the uses.
constexpr double kTitleHeight = 28, kPaletteWidth = 320, kExecHeight = 44, kStripHeight = 96;
constexpr double kHistogramHeaderHeight = 24, kHistogramHeight = 110;

// The sections the preview's post-filters show; the others need a new development.
bool isPostFilterSection(const std::string& key)
{
    static const char* const keys[] = {"zrDistortion", "zrShading", "zrUnsharpMask", "zrToneCurve", "zrTrimming",
                                       "zrDigitalShift"};
    // The key is a std::string, so the comparison is by content and not by pointer. The answer
    // decides how an edit is shown: a listed section reruns the filters over the picture already
    // developed, an unlisted one costs a new pass of the decoder.
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

} // namespace

// ---------------------------------------------------------------------------
// The grid overlay.

// ---------------------------------------------------------------------------
// The current file as the preview develops it.

struct KVRawDevelopPlugin::Development {
    // Compared with filePath_ before a result is used, because a pass started for one file can
    // report after another file became current.
    std::string path;
    // The stored record as it was when the development began or was last repeated.
    // developmentFinished builds the post-filters from this copy and not from the controls, which
    // at that moment may still show another file.
    pf::Value parameters;
    // Null when the file could not be opened; then the decoder below stays null as well and
    // startDevelopment sets the failed flag.
    TevImgPropertyRef property;
    // The preview's decoder, set up with the parameters.
    TevRawProcedureRef procedure;
    // The last development (the post-filters' source).
    ZRBitmapRef picture;
    // A development is shown; the newest pass gave no picture; the file could not be opened.
    bool shown = false, passFailed = false, failed = false;
};

// ---------------------------------------------------------------------------
// Class operations.

bool KVRawDevelopPlugin::isUsableThumbnail(const TevKV3Thumbnail& t)
{
    // Four ways make a thumbnail usable: it is RAW itself, it is a group with a RAW member, it
    // belongs to such a group, or its paired file is RAW. A JPEG shot together with a RAW file
    // therefore passes by the last test although its own format does not.
    if (t.format() == kZRFileTypeRAW)
        return true;
    auto rawMember = [](const TevKV3Thumbnail& group) {
        for (const auto& m : group.memberThumbnails())
            if (m && m->format() == kZRFileTypeRAW)
                return true;
        return false;
    };
    if (t.kind() == kTevThumbKindGroup && rawMember(t))
        return true;
    if (auto g = t.group(); g && rawMember(*g))
        return true;
    if (auto paired = t.pairedThumbnail(); paired && paired->format() == kZRFileTypeRAW)
        return true;
    return false;
}

// The search ends at the first usable thumbnail, so a folder full of RAW files costs one test
// while a folder without them is read to its end. Null views and null thumbnails are passed over.
bool KVRawDevelopPlugin::pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views)
{
    for (const auto& v : views) {
        if (!v)
            continue;
        for (const auto& t : v->thumbnailsIgnoreFilter(false))
            if (t && isUsableThumbnail(*t))
                return true;
    }
    return false;
}

// The three plain rotations of the Exif orientation tag become clockwise degrees: 6 gives 90, 3
// gives 180, 8 gives 270. The mirrored values and unknown numbers count as 0, so callers get one
// of four angles and can test angle % 180 to see whether width and height change places.
int32_t KVRawDevelopPlugin::angleForOrientation(int orientation)
{
    switch (orientation) {
    case 3: return 180;
    case 6: return 90;
    case 8: return 270;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Creation.

KVRawDevelopPlugin::KVRawDevelopPlugin() : alive_(std::make_shared<std::atomic<bool>>(true)) {}

// The alive flag falls first, so blocks already queued on the main queue find it false and leave
// the object alone. Then the pass is stopped, and after it the delegates are taken back from views
// that were given this object's address and may be kept by another owner. The null tests matter
// because init may have failed before these members were made.
KVRawDevelopPlugin::~KVRawDevelopPlugin()
{
    *alive_ = false;
    stopDevelopment(kFinishStopLimit);
    if (postProcessObserver_)
        pf::NotificationCenter::defaultCenter().removeObserver(postProcessObserver_);
    if (previewView_)
        previewView_->setDelegate(nullptr);
    if (thumbnailView_)
        thumbnailView_->setDelegate(nullptr);
    if (controlAreaViewController_)
        controlAreaViewController_->setDelegate(nullptr);
    if (rawDevControl_)
        rawDevControl_->setDelegate(nullptr);
}

// Order counts here. The control must exist before the palette settings and the interface, since
// the palettes are filled with its section views, and the store and the preview part must exist
// before loadInterface hands the part its filter image. When the base class refuses, false is
// returned with these members still null.
bool KVRawDevelopPlugin::init()
{
    if (!ZRPlugin::init())
        return false;
    // Matches the tool that the session start selects with selectToolWithMatrixTag(2);
    // onSelectTool compares the next click with it to recognise a second click on the same tool.
    prevTool_ = 2;
    paramStore_ = std::make_shared<KVRawDevParamStore>();
    previewPart_ = std::make_shared<KVRawDevPreviewPart>();
    dstPathArray_.clear();
    createContextMenuThumbNone();
    createContextMenuThumbOne();
    createContextMenuThumbMulti();
    skipEditStartMessageProcess_ = false;
    addTrimmingFrameFlag_ = false;
    editFlag_ = false;
    editedSet_.clear();
    rawDevControl_ = std::make_shared<KVRawDevControl>();
    rawDevControl_->init();
    rawDevControl_->setDelegate(this);
    paletteSettings_ = std::make_unique<KVRawDevPaletteSettings>(*this);
    // A provisional size. The session start gives the root view its real frame, and the
    // autoresizing masks set in loadInterface carry the parts along.
    loadInterface(pf::Rect(0, 0, 1000, 700));
    return true;
}

std::shared_ptr<pf::MenuItem> KVRawDevelopPlugin::menuItem(const std::string& title, int tag,
                                                           void (KVRawDevelopPlugin::*action)(pf::Object*))
{
    auto item = pf::MenuItem::itemWithTitle(title);
    item->setTag(tag);
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // The weak pointer is tested before isRetired on purpose: a menu can outlive the plugin, and
    // calling a member function of a destroyed object just to ask would already be too late. The
    // item itself is passed as the sender, so the action can read its tag.
    item->setHandler([this, action, alive](pf::MenuItem& it) {
        if (auto a = alive.lock(); a && *a && !isRetired())
            (this->*action)(&it);
    });
    return item;
}

// Items whose command is the host's or the tool-button handler's.
std::shared_ptr<pf::MenuItem> KVRawDevelopPlugin::hostItem(const std::string& title, int tag)
{
    // The tag alone tells doPluginToolButton what to do, so these items need one that is either
    // handled there or known to the base class it falls back on.
    return menuItem(title, tag, &KVRawDevelopPlugin::doPluginToolButton);
}

// Builds the view tree in dependency order: the palette column before its histogram and tabs, the
// preview before the menu that is attached to it, the control area before the buttons that are
// synchronised with stored settings. Moving a block up can make it use a member that is still
// null.
void KVRawDevelopPlugin::loadInterface(const pf::Rect& frame)
{
    // "KVRawDevelopPlugin": the root view and its parts.
    pluginView_ = std::make_shared<TevKV3View>(frame);
    // The cast relies on the line above, which made the object as a TevKV3View; the member itself
    // is held by its base type, which has no colour composer.
    auto* root = static_cast<TevKV3View*>(pluginView_.get());
    root->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000070));
    pluginView_->setAutoresizesSubviews(true);
    // The y axis runs upwards: the header sits at H - 28 and the button bar at 0. With the initial
    // height of 700 the header starts at y 672 and the palette column fills y 44 to 672.
    const double W = frame.width(), H = frame.height();

    funcNameHeader_ = std::make_shared<TevKV3View>(pf::Rect(0, H - kTitleHeight, W, kTitleHeight));
    funcNameHeader_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000075));
    funcNameHeader_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    pluginView_->addSubview(funcNameHeader_);
    auto backParent = std::make_shared<TevKV3View>(pf::Rect(0, 0, 110, kTitleHeight));
    backParent->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000073));
    funcNameHeader_->addSubview(backParent);
    goBackButton_ = std::make_shared<pf::Button>(pf::Rect(6, 3, 98, 22));
    goBackButton_->setTitle(text("IDGZ_KV2_GO_BACK"));
    goBackButton_->setTag(310);
    goBackButton_->setHandler([this](pf::Control& c) { doPluginToolButton(&c); });
    backParent->addSubview(goBackButton_);
    titleField_ = pf::TextField::labelWithString(text("IDGZ_RAW_DEVELOP"));
    titleField_->setFrame(pf::Rect(120, 5, 400, 18));
    if (auto c = ZRSkin::currentTextColor())
        titleField_->setTextColor(ZRSkin::readableTextColor(*c, funcNameHeader_->colorComposer()->color()));
    funcNameHeader_->addSubview(titleField_);

    // The palettes at the right, the button bar below them.
    paramBackView_ = std::make_shared<TevKV3View>(pf::Rect(W - kPaletteWidth, kExecHeight, kPaletteWidth,
                                                          H - kTitleHeight - kExecHeight));
    paramBackView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000074));
    paramBackView_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewHeightSizable);
    pluginView_->addSubview(paramBackView_);
    buildHistogramPane();
    // At the initial height the column is 700 - 28 - 44 = 628 points high. The tab view gets 628 -
    // 8 - 24 - 110 = 486 and ends at y 490, four points under the histogram pane, which starts at
    // 494.
    controlContainerTabView_ = std::make_shared<pf::TabView>(
        pf::Rect(4, 4, kPaletteWidth - 8,
                 paramBackView_->frame().height() - 8 - kHistogramHeaderHeight - kHistogramHeight));
    controlContainerTabView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    paramBackView_->addSubview(controlContainerTabView_);
    // The my-settings bar takes the top of the tab view's place.
    {
        // A copy of the frame taken before the resize: the bar is placed from the old upper edge,
        // which the tab view no longer has once its height is reduced.
        pf::Rect tabs = controlContainerTabView_->frame();
        const double bar = KVRawDevPaletteSettings::kBarHeight;
        controlContainerTabView_->setFrame(pf::Rect(tabs.minX(), tabs.minY(), tabs.width(), tabs.height() - bar));
        paletteSettings_->initMySettingsView(*paramBackView_, pf::Rect(0, tabs.maxY() - bar, kPaletteWidth, bar));
    }
    // The tabs have to be filled before the palette state is restored, because the state is
    // applied to the section headers that are made here.
    buildPaletteTabs();
    restorePaletteState();

    execBackView_ = std::make_shared<TevKV3View>(pf::Rect(W - kPaletteWidth, 0, kPaletteWidth, kExecHeight));
    execBackView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000076));
    execBackView_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMaxYMargin);
    pluginView_->addSubview(execBackView_);
    developButton_ = std::make_shared<pf::Button>(pf::Rect(kPaletteWidth - 196, 10, 186, 24));
    developButton_->setTitle(text("IDGZ_KV2_DEVELOP_AND_SAVE"));
    developButton_->setTag(3);
    developButton_->setHandler([this](pf::Control& c) { doPluginToolButton(&c); });
    execBackView_->addSubview(developButton_);

    // The strip above the main area, in a split view.
    const double left = W - kPaletteWidth;
    thumbAreaSplitView_ = std::make_shared<ZRHorizontalSplitView>(pf::Rect(0, 0, left, H - kTitleHeight));
    thumbAreaSplitView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    thumbAreaSplitView_->setVertical(false);
    thumbAreaSplitView_->setKnobHidden(true);
    thumbAreaSplitView_->setDividerThickness(3.0);
    // As its delegate this object limits how far the divider may be dragged, through the two
    // constrain methods further down; pluginWillFinish takes the delegate back.
    thumbAreaSplitView_->setDelegate(this);
    pluginView_->addSubview(thumbAreaSplitView_);
    thumbScrollView_ = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, left, kStripHeight));
    thumbScrollView_->setHasVerticalScroller(true);
    thumbnailView_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, left, kStripHeight));
    thumbScrollView_->setDocumentView(thumbnailView_);
    thumbnailView_->setUseFixedBackColor(true);
    // The strip keeps its own fixed background when the skin defines no colour for this id.
    if (auto c = TevSkinColorComposer::skinColorComposerWithSkinID(0x10000071); c->hasSkinColor())
        thumbnailView_->setBackgroundColor(c->color());
    thumbParentScrollView = thumbScrollView_;
    thumbAreaSplitView_->addSubview(thumbScrollView_);

    // What remains of the split view after the strip and the 3-point divider: 700 - 28 - 96 - 3 =
    // 573 points at the initial height. The control area lies at its bottom and the preview takes
    // the rest.
    mainArea_ = std::make_shared<pf::View>(pf::Rect(0, 0, left, H - kTitleHeight - kStripHeight - 3));
    mainArea_->setAutoresizesSubviews(true);
    thumbAreaSplitView_->addSubview(mainArea_);
    const double mainH = mainArea_->frame().height();
    controlAreaView_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, left, TevControlAreaViewController::kHeight));
    static_cast<TevKV3View*>(controlAreaView_.get())->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000076));
    controlAreaView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
    mainArea_->addSubview(controlAreaView_);
    previewArea_ = std::make_shared<pf::View>(pf::Rect(0, TevControlAreaViewController::kHeight, left,
                                                       mainH - TevControlAreaViewController::kHeight));
    previewArea_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    previewArea_->setAutoresizesSubviews(true);
    mainArea_->addSubview(previewArea_);
    previewView_ = std::make_shared<KVRawDevPluginView>(previewArea_->bounds());
    previewView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    previewArea_->addSubview(previewView_);
    // The grid lies in the preview, kept on the picture by it.
    gridLineView_ = std::make_shared<TevKV3LiveGridLineView>();
    previewView_->setGridLineView(gridLineView_);
    // The control draws its trimming frame on the preview and redevelops it.
    rawDevControl_->setPreviewView(previewView_.get());

    // Has to follow the creation of the preview, because the menu builder also hangs the context
    // menu on it.
    buildPluginMenu();

    // Set-up as the interface loads.
    gridLineView_->setVisibleGridLine(defaults().boolForKey(kGridVisibleKey));
    // When no grid state is stored the load fails and the line manager keeps the settings it was
    // created with.
    if (TevKV3LiveGridLineState state; state.loadFromUserDefaults_withKey(defaults(), kGridStateKey))
        state.applyToLiveGridLineManager(gridLineView_->lineManagerNormal());
    // Where the grid was dragged to in this run (the key is cleared at launch).
    gridLineView_->lineManagerNormal().loadPositionFromUserDefaults_withKey(defaults(), kGridPositionKey);
    gridLineView_->setPositionSaveKey(kGridPositionKey);
    previewView_->setDelegate(this);
    previewView_->setTracksMouseEnterExit(true);
    previewView_->setSupportRetinaDisplay(defaults().boolForKey(kRetinaKey));
    // The post-filters are the preview's own.
    previewPart_->setFilterImage(previewView_->filterImage());
    // The control area is shared in kind with other screens, so the parts wanted here are chosen
    // by this description before the controller is made: no sorting, size slider or delete button,
    // but tools, zoom, rotation and the full-size button.
    auto info = TevControlAreaDispInfo::dispInfo();
    info->setVisibleThumbnailSizeSlider(false);
    info->setVisibleSortPopUp(false);
    info->setVisibleQueryMarkButtons(false);
    info->setVisibleDeleteButton(false);
    info->setVisibleQuerySNSUploadFlagButton(false);
    info->setVisibleMarkButtons(true);
    info->setVisibleThumbnailNavigationView(true);
    info->setVisibleHiliteShadowButtons(true);
    info->setVisibleFitActualSizeButtons(true);
    info->setVisibleScaleScrollButtons(true);
    info->setVisibleISystemButton(true);
    info->setVisibleRotateButtons(true);
    controlAreaViewController_ = std::make_shared<TevControlAreaViewController>(info, this);
    controlAreaViewController_->addControlsToView(controlAreaView_);
    controlAreaViewController_->setVisibleGridLineButton(true);
    // The button starts from the grid's real state, which was read from the defaults above;
    // otherwise the first click would show one thing and do the other.
    if (auto g = controlAreaViewController_->gridLineButton())
        g->setState(gridLineView_->visibleGridLine() ? pf::OnState : pf::OffState);
    setControllAriaEnableOrDisableWhetherFileSelected();
    // Uses the control area's controller without testing it, so it must stay behind the
    // controller's creation.
    restoreVisibleFocusFrame();
    // The main menu's items were made with bare text ids as titles, unlike the context menus,
    // which go through text(); this pass over the view tree and the menu is what the ids are left
    // for.
    if (auto* l = ZRLocalize::getLocalizeObject()) {
        l->localizeObjectsRelativeTo(pluginView_.get());
        l->localizeObjectsRelativeTo(mainMenu_.get());
    }
}

void KVRawDevelopPlugin::buildHistogramPane()
{
    // At the top of the palette column: the histogram header (a disclosure, the title
    // and the channel choice) over the histogram pane.
    const pf::Rect back = paramBackView_->bounds();
    histogramHeaderView_ = std::make_shared<pf::View>(
        pf::Rect(0, back.height() - kHistogramHeaderHeight, back.width(), kHistogramHeaderHeight));
    histogramHeaderView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    paramBackView_->addSubview(histogramHeaderView_);
    histogramDisclosure_ = std::make_shared<pf::Button>(pf::Rect(4, 2, 20, 20), pf::ButtonType::PushOnPushOff);
    histogramDisclosure_->setBordered(false);
    histogramDisclosure_->setTitle("\u25BE");
    histogramDisclosure_->setState(pf::OnState);
    // The argument is not used by the method: this screen has one column to open and close.
    histogramDisclosure_->setHandler([this](pf::Control&) { flipExpColumn(0); });
    histogramHeaderView_->addSubview(histogramDisclosure_);
    auto title = pf::TextField::labelWithString(text("IDGZ_ZR5_HISTOGRAM"));
    title->setFrame(pf::Rect(26, 4, 120, 16));
    if (auto c = ZRSkin::currentTextColor())
        title->setTextColor(ZRSkin::readableTextColor(*c, paramBackView_->colorComposer()->color()));
    histogramHeaderView_->addSubview(title);
    auto channels = std::make_shared<pf::PopUpButton>(pf::Rect(back.width() - 128, 1, 120, 22), false);
    channels->setAutoresizingMask(pf::ViewMinXMargin);
    histogramHeaderView_->addSubview(channels);

    histogramParentView_ = std::make_shared<pf::View>(
        pf::Rect(0, back.height() - kHistogramHeaderHeight - kHistogramHeight, back.width(), kHistogramHeight));
    histogramParentView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    paramBackView_->addSubview(histogramParentView_);
    histogramView_ = std::make_shared<ZRHistogramView>(pf::Rect(8, 4, back.width() - 16, kHistogramHeight - 6));
    histogramView_->setAutoresizingMask(pf::ViewWidthSizable);
    histogramView_->setDrawHiliteShadowZone(true);
    histogramView_->setDrawFrame(true);
    histogramParentView_->addSubview(histogramView_);
    // The histogram view fills the menu itself and reacts to the choice itself. This class learns
    // of a new channel through the view's notification, which leads to
    // onVisibleChannelOfHistogramViewIsChanged.
    histogramView_->addHistogramOptionIntoPopUpButton(*channels);
}

// Three things move together by the pane's 110 points: the pane enters or leaves the column, the
// tab view takes or gives the height, and the my-settings bar above the tabs shifts. Leaving one
// out makes the column overlap or leaves a gap.
void KVRawDevelopPlugin::flipExpColumn(int)
{
    // The pane goes below its header or away; the palettes take or give its height.
    histogramExpanded_ = !histogramExpanded_;
    histogramDisclosure_->setState(histogramExpanded_ ? pf::OnState : pf::OffState);
    histogramDisclosure_->setTitle(histogramExpanded_ ? "\u25BE" : "\u25B8");
    const double grow = histogramExpanded_ ? -kHistogramHeight : kHistogramHeight;
    // The frame is computed again from the header on each opening. While the pane was out of the
    // view tree the column may have been resized, and a view without a superview does not take
    // part in that.
    if (histogramExpanded_) {
        const pf::Rect h = histogramHeaderView_->frame();
        histogramParentView_->setFrame(pf::Rect(0, h.minY() - kHistogramHeight, h.width(), kHistogramHeight));
        paramBackView_->addSubview(histogramParentView_);
    } else {
        histogramParentView_->removeFromSuperview();
    }
    const pf::Rect tabs = controlContainerTabView_->frame();
    controlContainerTabView_->setFrame(pf::Rect(tabs.minX(), tabs.minY(), tabs.width(), tabs.height() + grow));
    // The bar keeps its height and moves by the same amount, because it sits on the upper edge of
    // the tab view: 110 up when the pane closes, 110 down when it opens.
    if (auto bar = paletteSettings_->mySettingsView()) {
        const pf::Rect f = bar->frame();
        bar->setFrame(pf::Rect(f.minX(), f.minY() + grow, f.width(), f.height()));
    }
    paramBackView_->setNeedsDisplay();
}

// Looks up the control's section views by key, in the order of the rows, and stacks them in a new
// outline view. A key for which the control has no section is left out without notice. Because a
// view has one parent, building a palette takes its sections from the palette that showed them
// before.
std::shared_ptr<ZRExtendedOutlineView> KVRawDevelopPlugin::makePalette(
    const std::vector<std::pair<std::string, std::string>>& rows, double width)
{
    std::vector<std::shared_ptr<pf::View>> views;
    std::vector<std::string> titles;
    for (const auto& [key, title] : rows) {
        for (const auto& v : rawDevControl_->sectionViews()) {
            if (v->sectionKey() != key)
                continue;
            // A view has one superview: the palette it leaves forgets it.
            v->removeFromSuperview();
            // Views and titles grow together, so index i names the same section in both when the
            // titles are set below. Filling the titles from the rows directly would shift them as
            // soon as a key had no view.
            views.push_back(v);
            titles.push_back(title);
        }
    }
    auto palette = ZRExtendedOutlineView::extOutlineViewWithFrame_expColumnNum_subviews(pf::Rect(0, 0, width, 0),
                                                                                       int(views.size()), views);
    for (std::size_t i = 0; i < titles.size(); ++i)
        palette->setExpColumnTitle_which(titles[i], int(i));
    palette->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x1000006c));
    palette->setAutoresizingMask(pf::ViewWidthSizable);
    return palette;
}

std::shared_ptr<pf::Menu> KVRawDevelopPlugin::createContextMenuPalette()
{
    auto menu = std::make_shared<pf::Menu>("Palette");
    menu->addItem(menuItem("IDGZ_KL3_CUSTOM_PALLET", 0, &KVRawDevelopPlugin::customizePalette));
    return menu;
}

// Reads the palette's width, so it must be called after the palette has been given one. The button
// opens the same dialogue as the palette's context menu, and accepting it rebuilds the palettes,
// this footer included.
void KVRawDevelopPlugin::addOutlineViewFooterAccessoryView(ZRExtendedOutlineView& palette)
{
    auto footer = std::make_shared<pf::View>(pf::Rect(0, 0, palette.frame().width(), 33));
    auto button = std::make_shared<pf::Button>(pf::Rect(4, 4, palette.frame().width() - 8, 25));
    button->setTitle(text("IDGZ_KL3_CUSTOMIZE_PALETTE_S"));
    button->setAutoresizingMask(pf::ViewWidthSizable);
    button->setHandler([this](pf::Control& c) { customizePalette(&c); });
    footer->addSubview(button);
    palette.setFooterAccessoryView(footer);
}

// Rebuilds basic palette 1 or 2 from the stored choice of sections and puts it into its scroll
// view. It runs at load and after each accepted customisation, so its steps have to bear
// repetition: the step rows are attached once, and the previous palette is removed before the new
// one takes over the sections.
void KVRawDevelopPlugin::initBasicOutlineView(int which)
{
    // The rows the store shows, each section once: the first palette's come first,
    // and the advanced ones never stand in a basic palette.
    TevCustomizePaletteParamInfoStore first = TevCustomizePaletteParamInfoStore::rawDevParamInfoStore1();
    first.loadFromUserDefaults(kPaletteInfoKey1);
    TevCustomizePaletteParamInfoStore store = first;
    // The first palette's store stays at hand even when the second is built, since a section
    // visible in the first is left out of the second. A section view cannot stand in two places;
    // without this rule the second palette would pull it out of the first.
    if (which == 2) {
        store = TevCustomizePaletteParamInfoStore::rawDevParamInfoStore2();
        store.loadFromUserDefaults(kPaletteInfoKey2);
    }
    {
        // The three levels get their step row below them, once, before any palette
        // measures its rows.
        for (auto [section, adjust] : {std::pair{rawDevControl_->contrastView(), rawDevControl_->contrastAdjustView()},
                                       std::pair{rawDevControl_->sharpnessView(), rawDevControl_->sharpnessAdjustView()},
                                       std::pair{rawDevControl_->saturationView(), rawDevControl_->saturationAdjustView()}}) {
            // Already attached means nothing to do. Without this test every rebuild would make the
            // section taller by another step row.
            if (!section || !adjust || adjust->superview() == section)
                continue;
            // The old height is read before the section grows. A section 40 points high with a
            // step row of 20 gets the row at y 40 and becomes 60 high.
            const pf::Rect f = section->frame();
            adjust->setFrame(pf::Rect(0, f.height(), f.width(), adjust->frame().height()));
            section->setFrame(pf::Rect(f.minX(), f.minY(), f.width(), f.height() + adjust->frame().height()));
            section->addSubview(adjust);
        }
    }
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& info : store.infos()) {
        if (!info.visible || (which == 2 && first.isVisible(info.paramKey)))
            continue;
        // A key that the store lists twice is taken at its first place; the later one would ask
        // for a view already used in this palette.
        if (std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == info.paramKey; }))
            continue;
        rows.emplace_back(info.paramKey, info.title ? text(*info.title) : std::string());
    }
    // References to the members, so the assignments below replace the palette that belongs to the
    // chosen tab.
    auto& scroll = which == 1 ? basic1ScrollView_ : basic2ScrollView_;
    auto& palette = which == 1 ? basic1OutlineView_ : basic2OutlineView_;
    if (palette)
        palette->removeFromSuperview();
    // Room is kept for the vertical scroller and two points of margin. The lower limit of 1 stops
    // a very narrow column from giving a zero or negative width.
    const double width = std::max(1.0, scroll->frame().width() - pf::ScrollView::scrollerWidth() - 2);
    palette = makePalette(rows, width);
    auto menu = createContextMenuPalette();
    palette->setMenu(menu);
    // Headers and section views are parallel lists; the loop stops at the shorter one.
    const auto headers = palette->expandColumnHeaders();
    const auto sections = palette->sectionViews();
    for (std::size_t i = 0; i < headers.size() && i < sections.size(); ++i) {
        headers[i]->setMenu(menu);
        // The camera's setting of the section, where the palette shows one.
        auto* view = dynamic_cast<KVRawDevSectionView*>(sections[i].get());
        const std::string key = view ? view->sectionKey() : std::string();
        // The first palette shows the camera's value in each section header apart from the art
        // filter, the exposure bias and views without a key. The second does so for the noise
        // filter and the colour space alone.
        const bool field = which == 1 ? key != "zrArtFilter" && key != "zrExposureBias" && !key.empty()
                                      : key == "zrNoiseFilter" || key == "zrColorSpace";
        if (field)
            if (auto f = rawDevControl_->makeShootingSettingField_forKey(*headers[i], key))
                f->setMenu(menu);
    }
    addOutlineViewFooterAccessoryView(*palette);
    scroll->setDocumentView(palette);
}

void KVRawDevelopPlugin::buildPaletteTabs()
{
    // Three tabs: two basic palettes the user customises and the advanced one; each
    // row is one of the control's section views under a header that opens and closes it.
    const pf::Rect content = controlContainerTabView_->contentRect();
    // The last field points at the variable that shall receive the scroll view, so one loop can
    // create all three tabs and still fill two members and one local.
    struct Tab {
        const char* identifier;
        const char* label;
        std::shared_ptr<pf::ScrollView>* scroll;
    };
    // A local is enough for the advanced tab because its palette is not rebuilt later; the tab
    // item keeps the scroll view alive.
    std::shared_ptr<pf::ScrollView> advancedScroll;
    const Tab tabs[] = {{"Basic1", "IDGZ_KV2_PALETTE_BASIC1", &basic1ScrollView_},
                        {"Basic2", "IDGZ_KV2_PALETTE_BASIC2", &basic2ScrollView_},
                        {"Advanced", "IDGZ_KV2_PALETTE_ADVANCED", &advancedScroll}};
    for (const Tab& t : tabs) {
        auto item = std::make_shared<pf::TabViewItem>(pf::Value(std::string(t.identifier)));
        item->setLabel(text(t.label));
        auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, content.width(), content.height()));
        scroll->setHasVerticalScroller(true);
        scroll->setHasHorizontalScroller(false);
        scroll->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        item->setView(scroll);
        controlContainerTabView_->addTabViewItem(item);
        *t.scroll = scroll;
    }
    // Both calls read the scroll views' frames and so must follow the loop. The advanced palette
    // comes after them: whatever section it asks for is taken out of a basic palette that had
    // claimed it.
    initBasicOutlineView(1);
    initBasicOutlineView(2);
    const double width = std::max(1.0, content.width() - pf::ScrollView::scrollerWidth() - 2);
    advancedOutlineView_ = makePalette({{"zrTrimming", text("IDGZ_CROP")},
                                        {"zrToneCurve", text("IDGZ_ZR5_TONECURVE")},
                                        {"zrUnsharpMask", text("IDGZ_UNSHARPMASK")}},
                                       width);
    advancedScroll->setDocumentView(advancedOutlineView_);
    paramBackView_->setMenu(createContextMenuPalette());
}

// The open and closed states have to be collected before the rebuild, because the headers that
// hold them are replaced, and put back once both palettes stand again.
void KVRawDevelopPlugin::updatePaletteWithCustomizeInfo()
{
    // The rebuilt palettes keep the sections open that were open.
    const pf::Value states = paletteSettings_->collectColumnHeaderStatus();
    initBasicOutlineView(1);
    initBasicOutlineView(2);
    paletteSettings_->setColumnHeaderStatusWithDictionary2(states);
}

// The dialogue works on two local stores through pointers, so closing it with anything other than
// 1 drops the changes with them. The untouched defaults are passed separately for the dialogue's
// own use.
void KVRawDevelopPlugin::customizePalette(pf::Object*)
{
    auto store1 = TevCustomizePaletteParamInfoStore::rawDevParamInfoStore1();
    auto store2 = TevCustomizePaletteParamInfoStore::rawDevParamInfoStore2();
    store1.loadFromUserDefaults(kPaletteInfoKey1);
    store2.loadFromUserDefaults(kPaletteInfoKey2);
    TevCustomizePaletteWindowController window;
    window.setDefaultStore1(TevCustomizePaletteParamInfoStore::rawDevParamInfoStore1());
    window.setDefaultStore2(TevCustomizePaletteParamInfoStore::rawDevParamInfoStore2());
    window.setParamStore1(&store1);
    window.setParamStore2(&store2);
    window.setTabHeaderTitles({"RAW1", "RAW2"});
    if (window.runModal() == 1) {
        store1.saveToUserDefaults(kPaletteInfoKey1);
        store2.saveToUserDefaults(kPaletteInfoKey2);
        updatePaletteWithCustomizeInfo();
    }
    window.closeWindow();
}

// Puts the stored values into the controls without this counting as an edit. The flag is raised
// before the first control changes and falls last, and the control's history is renewed in
// between, so that the next lastChangedParams speaks of the user's change and not of this loading.
void KVRawDevelopPlugin::showControlsForCurrentFile()
{
    // The stored parameters over the file's shooting settings; showing them is no change.
    showingControls_ = true;
    if (filePath_) {
        const pf::Value stored = parametersForFile(*filePath_);
        if (stored.isDictionary())
            rawDevControl_->setValueOfControlsWithParameters(stored);
    }
    rawDevControl_->adjustEnableOfControls();
    rawDevControl_->updateHistoryPrevParams();
    rawDevControl_->setParameterIsChanged(false);
    showingControls_ = false;
}

// The controls' sections plus three entries the controls do not know: the preview's angle, whether
// the file still has its shooting settings, and the name of the chosen my setting. A result that
// is no dictionary is replaced by an empty one first, since the entries need something to go into.
pf::Value KVRawDevelopPlugin::collectParameters() const
{
    pf::Value params = rawDevControl_->collectParametersFromControls();
    if (!params.isDictionary())
        params = pf::Value(pf::Dictionary{});
    auto& d = params.mutableDictionary();
    d[kPreviewAngleKey] = pf::Value(std::int64_t(previewView_->angle()));
    d[kShootingSettingKey] = pf::Value(shootingSetting_);
    d[kMySettingsNameKey] = pf::Value(paletteSettings_->selectedMySettingsName());
    return params;
}

// The path of a user's edit: make sure the file's first edit is prepared, store the new
// parameters, pass the changed sections to the other selected files, then refresh the preview by
// the cheapest way that shows the change. The order is strict, because several steps change the
// controls or read what an earlier one stored.
void KVRawDevelopPlugin::rawDevControl_controlIsUpdated(KVRawDevControl&, const std::string& sectionKey)
{
    // Updates caused by loading values into the controls stop here, as do those that arrive before
    // a picture is shown; storing them would mark an untouched file as edited.
    if (showingControls_ || !filePath_ || !development_ || !development_->shown)
        return;
    shootingSetting_ = false;
    parameterChanged_ = true;
    // Entry 0 is selected with doAction false, so no setting is loaded by it. It happens before
    // collectParameters, which writes the selected name into the record; an edited file would
    // otherwise keep the name of a setting it no longer matches.
    paletteSettings_->selectMySettingsAtIndex_doAction(0, false);
    // What the user changed, read before a first edit makes the controls' history anew.
    const pf::Value userChange = rawDevControl_->lastChangedParams();
    // A multi-aspect file's first edit takes the camera's crop before the controls are read.
    editStartForMultiAspect(filePath_);
    // Digital shift needs the distortion correction.
    const bool digitalShift = isDigitalShiftControl(sectionKey);
    if (digitalShift && rawDevControl_->digitalShiftView()->fieldValue("zrDigitalShiftApply").value_or(0) != 0)
        applyDistortionAuto();
    // Read after the camera's crop and the distortion correction may have been switched on, so
    // both are in the record that is stored next. The store must be written before the crop step
    // below, because setAddTrimmingFrameFlag is ignored for a file the store does not call edited.
    const pf::Value params = collectParameters();
    paramStore_->setParameter_forPath(params, *filePath_);
    // A crop switched on shows its frame over the preview; switched off, the frame goes.
    if (sectionKey == "zrTrimming") {
        const pf::Value& t = params["zrTrimming"];
        if (t.isDictionary() && t["zrTrimmingApply"].integerValue() == 1)
            setAddTrimmingFrameFlag(true);
        else
            rawDevControl_->removeTrimmingFrameObject();
    }
    // The flag asks for one frame; addTrimmingFrameForSection clears it, so later edits do not
    // place the frame again.
    if (addTrimmingFrameFlag_ && params["zrTrimming"].isDictionary())
        addTrimmingFrameForSection(params["zrTrimming"], previewView_->angle(), false);
    // The edited file and the selected ones are checked; the sections just changed go to
    // the other selected files too.
    setCheckStateOfThumbnail_forPath(true, *filePath_);
    setCheckStateOfSelectedThumbnail(true);
    // Preparing the first edit and the distortion correction renews the control's history, which
    // would lose the user's own change. That change was read earlier and is joined here with what
    // the history reports now.
    const pf::Value changed = ZRUtilsMergeDictionary(userChange, rawDevControl_->lastChangedParams());
    if (changed.isDictionary() && !changed.dictionaryValue().empty()) {
        std::vector<std::string> others;
        for (const auto& t : selectedThumbs())
            if (t && !t->fullPath().empty() && t->fullPath() != *filePath_)
                others.push_back(t->fullPath());
        // The other files receive the changed sections and not the whole record: moving the
        // contrast for five selected files leaves the white balance of each as it was. Their strip
        // pictures are then made anew.
        if (!others.empty()) {
            paramStore_->setParameter_forPathArray(changed, others);
            paramStore_->runThumbnailImageCreatingThreadForPathArray(others);
        }
    }
    // Done after the change has been passed on. Earlier, the list of changes would be empty; not
    // at all, the next edit would carry this one to the selected files again.
    rawDevControl_->updateHistoryPrevParams();
    thumbnailView_->setNeedsDisplay();
    if (digitalShift && shouldShowDigitalShiftWarning())
        showDigitalShiftWarning();
    // Post-filter sections end in this branch. The developed picture is still right for them, so
    // the filters are run over it at once and no new development is scheduled.
    if (isPostFilterSection(sectionKey)) {
        if (sectionKey == "zrTrimming") {
            if (!rawDevControl_->shouldApplyFiltersByTrimmingSetting(params))
                return;
            // The art filter is laid out on the trimmed picture.
            rawDevControl_->updateArtFilterCorrectionFilter();
        }
        previewPart_->applyFilterParameters_updateList_updateImage(params, true, true);
        return;
    }
    // The development itself changes: once the user pauses, the file is developed again.
    const unsigned generation = ++redevelopGeneration_;
    // Each edit raises the counter, and a timer acts when its number is still the newest. Three
    // quick edits with the numbers 5, 6 and 7 start three timers, and the one holding 7 develops
    // the file once. Leaving the plugin raises the counter too, which silences a timer still
    // waiting.
    performAfterDelay(kRedevelopDelay, [this, generation] {
        if (generation != redevelopGeneration_ || !filePath_)
            return;
        redevelopCurrentFile();
    });
}

bool KVRawDevelopPlugin::isDigitalShiftControl(const std::string& sectionKey) const
{
    return sectionKey == "zrDigitalShift";
}

// Two marks silence the warning: one is set when it has been shown, the other when the user ticks
// the box. Both must be clear for it to appear.
bool KVRawDevelopPlugin::shouldShowDigitalShiftWarning() const
{
    return !defaults().boolForKey(kDigitalShiftHideWarningKey) && !defaults().boolForKey(kDigitalShiftNotifyWarningKey);
}

void KVRawDevelopPlugin::showDigitalShiftWarning()
{
    // Set before the alert runs, so another digital-shift edit arriving while the alert is open
    // does not bring up a second one.
    defaults().setBool_forKey(true, kDigitalShiftNotifyWarningKey);
    ZRAlertDialogController a;
    if (_browsWindowControler)
        a.setFromWindow(_browsWindowControler->getWindow());
    a.setCheckBoxTitle(ZRAlertDialogController::localized("IDGZ_KV2_DONT_SHOW_AGAIN"));
    bool checked = false;
    a.doAlertWithCheck_isCheckResult(ZRAlertDialogController::localized("IDGM_KL3_MSG_EDIT_IMAGE_TO_DIGITAL_SHIFT"), &checked);
    if (checked)
        defaults().setBool_forKey(true, kDigitalShiftHideWarningKey);
    defaults().synchronize();
}

namespace {

// The camera's crop of a multi-aspect file, when it records one.
std::optional<pf::Rect> multiAspectRectOfFile(const ZRExifInfo* exif)
{
    // A rectangle without area or one that starts at (0, 0) is taken as no crop. So (0, 375, 4000,
    // 2250) counts, since one coordinate differs from zero, while (0, 0, 4000, 3000) is the full
    // picture and gives nothing.
    const pf::Rect r = exif ? exif->multiAspectTrimmingRectApplyOrientation(false) : pf::Rect();
    if (r.width() == 0 || r.height() == 0 || (r.minX() == 0 && r.minY() == 0))
        return std::nullopt;
    return r;
}

} // namespace

// Runs its body once for each path, at the file's first edit; editedSet_ remembers that it
// happened. If the user wants camera crops and the file records one, the crop goes into the
// controls, the filter list and the store before the edit itself is read. Paths other than the
// current file get the store entry alone.
void KVRawDevelopPlugin::editStartForMultiAspect(const std::optional<std::string>& path)
{
    if (!path || path->empty() || editedSet_.count(*path))
        return;
    // The flag is raised when a my setting with an active crop has been loaded; that crop must not
    // be replaced by the camera's. The file is still entered in editedSet_ at the end.
    if (!skipEditStartMessageProcess_) {
        auto exif = ZRExifInfo::initWithPath_readOnly(*path, true);
        const std::optional<pf::Rect> crop = multiAspectRectOfFile(exif.get());
        if (crop && !defaults().boolForKey(kMultiAspectAlreadyEditKey)) {
            defaults().setBool_forKey(true, kMultiAspectAlreadyEditKey);
            defaults().synchronize();
        }
        // Without a recorded crop, or with the preference off, the view leaves its multi-aspect
        // mode and the parameters stay untouched.
        if (crop && defaults().boolForKey(kCropMultiAspectKey)) {
            const pf::Rect& r = *crop;
            std::string aspect;
            if (exif->aspectRatio() > 0)
                aspect = exif->stringOfAspectRatio().value_or(std::string());
            pf::Array aspects;
            for (const std::string& title : rawDevControl_->aspectTitles())
                aspects.push_back(pf::Value(title));
            // The other selected files get the camera's crop with the next changes, switched off.
            rawDevControl_->setLastChangedMultiAspectTrimmingParams_applyKey_apply(
                pf::Value(pf::Dictionary{{"zrTrimmingApply", pf::Value(true)},
                                         {"zrTrimmingType", pf::Value(int64_t(12))},
                                         {"zrAspectArray", pf::Value(aspects)}}),
                "zrApplyTrimming", false);
            // The crop is written as whole pixels, so fractions of the recorded rectangle are cut
            // off. Type 12 marks it as the camera's own crop; applyMySetting uses the same type to
            // fetch each file's own rectangle instead of a stored one.
            const pf::Dictionary section{{"zrTrimmingApply", pf::Value(true)},
                                         {"zrTrimmingType", pf::Value(int64_t(12))},
                                         {"zrTrimmingX", pf::Value(int64_t(r.minX()))},
                                         {"zrTrimmingY", pf::Value(int64_t(r.minY()))},
                                         {"zrTrimmingWidth", pf::Value(int64_t(r.width()))},
                                         {"zrTrimmingHeight", pf::Value(int64_t(r.height()))},
                                         {"zrTrimmingFixAspectRatio", pf::Value(true)},
                                         {"zrAspectArray", pf::Value(aspects)},
                                         {"zrAspectSelection", pf::Value(aspect)}};
            const pf::Value params(pf::Dictionary{{"zrTrimming", pf::Value(section)}, {"zrApplyTrimming", pf::Value(true)}});
            if (filePath_ && *path == *filePath_) {
                // Loading the crop would come back as a control update and enter the edit path a
                // second time; the flag turns it away.
                showingControls_ = true;
                rawDevControl_->setValueOfControlsWithParameters(params);
                showingControls_ = false;
                rawDevControl_->updateHistoryPrevParams();
                rawDevControl_->adjustEnableOfControls();
                previewView_->setMultiAspectViewMode(0);
                // The record is saved before the frame object is added, and the flag is cleared so
                // that the caller does not add another.
                if (addTrimmingFrameFlag_) {
                    saveParameters();
                    rawDevControl_->addTrimmingFrameObject();
                    addTrimmingFrameFlag_ = false;
                }
                rawDevControl_->adjustFrameObject();
                // The filter list is changed without running it. The edit that led here refreshes
                // the picture itself a little later, so a run now would be done twice.
                previewPart_->applyTrimmingParameters_updateList_updateImage(params, true, false);
            }
            // The store merges the set into the file's record.
            paramStore_->setParameter_forPath(params, *path);
        } else {
            previewView_->setMultiAspectViewMode(0);
        }
    }
    previewView_->setNeedsDisplay();
    // Entered after the work, and also when there was no crop, so the file's Exif data is not read
    // again for this purpose at each later edit.
    editedSet_.insert(*path);
}

void KVRawDevelopPlugin::importProfileNotification(const pf::Notification& n)
{
    // The observer was registered without a sender, so notices from another control arrive too and
    // are dropped by this comparison.
    if (n.object() != rawDevControl_.get())
        return;
    TevRawDevImportProfileWindowController window;
    window.setRawFilePath(filePath_.value_or(std::string()));
    window.setFinishingMode(
        rawDevControl_->collectParametersFromPictureModeControls()["zrPictureMode"]["zrSettingValue"].integerValue());
    // Leaving the dialogue with anything but 1 changes nothing.
    if (window.runModal() != 1)
        return;
    // The section goes in as a my setting's parameters (no palette states).
    paletteSettings_->loadMySettingWithDictionary(
        pf::Value(pf::Dictionary{{KVRawDevPaletteSettings::kParametersKey, window.parameterDictionary()}}));
}

void KVRawDevelopPlugin::setAspectFrame()
{
    // An edited file shows its own crop through the trimming filter and frame, so the camera's
    // outline is switched off. The outline is for files that have not been touched.
    if (!filePath_ || editedSet_.count(*filePath_)) {
        previewView_->setMultiAspectViewMode(0);
        return;
    }
    // The development's reading of the file serves when it is of this file.
    std::shared_ptr<ZRExifInfo> exif = development_ && development_->path == *filePath_ && development_->property
                                           ? development_->property->exif()
                                           : nullptr;
    // Reached when the development belongs to another file or could not open this one; the Exif
    // data is then read from disk.
    if (!exif)
        exif = ZRExifInfo::initWithPath_readOnly(*filePath_, true);
    // Mode 1 is set even without a recorded crop; the view then receives an empty rectangle, which
    // also removes the one of the last file.
    previewView_->setMultiAspectViewMode(1);
    previewView_->setMultiAspectTrimmingRect(multiAspectRectOfFile(exif.get()).value_or(pf::Rect()));
    previewView_->setNeedsDisplay();
}

// Switches the distortion correction on for digital shift and leaves it alone when it is on
// already. The change goes to the controls, the filter list and the store, so that the three
// agree; the filters are not run here, since the caller does that after collecting the parameters.
void KVRawDevelopPlugin::applyDistortionAuto()
{
    const pf::Value current = rawDevControl_->collectParametersFromDistortionCancelControls();
    const pf::Value& section = current["zrDistortion"];
    if (section.isDictionary() && section["zrDistortionApply"].boolValue())
        return;
    // Starts from the section as it is, so its other fields survive; just the switch and the type
    // are set.
    pf::Dictionary on = section.isDictionary() ? section.dictionaryValue() : pf::Dictionary{};
    on["zrDistortionApply"] = pf::Value(true);
    on["zrDistortionType"] = pf::Value(std::int64_t(1411));
    // The section's apply flag rides with it, so the stored header state says on too.
    const pf::Value set(pf::Dictionary{{"zrDistortion", pf::Value(on)}, {"zrApplyDistortionCancel", pf::Value(true)}});
    showingControls_ = true;
    rawDevControl_->setValueOfControlsWithParameters(set);
    showingControls_ = false;
    rawDevControl_->updateHistoryPrevParams();
    rawDevControl_->adjustEnableOfControls();
    previewPart_->applyDistortionCancelParameters_updateList_updateImage(set, true, false);
    if (!filePath_)
        return;
    // The store merges the set into the file's record: the other sections stay.
    paramStore_->setParameter_forPath(set, *filePath_);
    // With the file marked as edited, a later edit no longer brings in the camera's crop.
    editedSet_.insert(*filePath_);
}

void KVRawDevelopPlugin::rawDevControlParameterIsChanged(KVRawDevControl&)
{
    if (filePath_)
        paramStore_->runThumbnailImageCreatingThreadForPathArray({*filePath_});
}


// The flag says that the trimming frame is to be placed at the next chance. For a file without
// edits the call has no effect in either direction, so imageIsChanged may ask for a frame without
// looking at the file first.
void KVRawDevelopPlugin::setAddTrimmingFrameFlag(bool flag)
{
    if (filePath_ && paramStore_->isFileEdited(*filePath_))
        addTrimmingFrameFlag_ = flag;
}

// Turns a stored crop section into the frame drawn over the preview. The request flag is cleared
// first and stays cleared when there is no opened file or no section, so a failed try is not
// repeated at an unrelated edit.
void KVRawDevelopPlugin::addTrimmingFrameForSection(const pf::Value& t, int32_t angle, bool turnAll)
{
    addTrimmingFrameFlag_ = false;
    if (!development_ || !development_->property || !t.isDictionary())
        return;
    pf::Rect area(double(t["zrTrimmingX"].integerValue()), double(t["zrTrimmingY"].integerValue()),
                  double(t["zrTrimmingWidth"].integerValue()), double(t["zrTrimmingHeight"].integerValue()));
    const int64_t type = t["zrTrimmingType"].integerValue();
    // Crops of types 10 and 11 are turned back by the angle, and so are all types when a record is
    // loaded with turnAll. For a 4000 x 3000 picture shown at 90 degrees the rotation is by -90
    // and the size passed is 3000 x 4000, the size of the turned picture.
    if (turnAll || type == 10 || type == 11) {
        const double w = development_->property->width(), h = development_->property->height();
        area = KVRawDevControl::rotateRect_angle_imageSize(area, -angle,
                                                           angle % 180 == 0 ? pf::Size(w, h) : pf::Size(h, w));
    }
    rawDevControl_->setArea(area);
    rawDevControl_->addTrimmingFrameObject();
}

// The decoder reports the size as the sensor delivers it; the Exif orientation decides whether the
// sides change places. A 4000 x 3000 file with orientation 6 gives 90 degrees and so 3000 x 4000.
// Without an opened file the size is empty, and applyMySetting then finds no room for a crop.
pf::Size KVRawDevelopPlugin::orientedImageSize() const
{
    if (!development_ || !development_->property)
        return pf::Size();
    const double w = development_->property->width(), h = development_->property->height();
    auto exif = filePath_ ? ZRExifInfo::initWithPath_readOnly(*filePath_, true) : nullptr;
    const int32_t angle = exif ? angleForOrientation(exif->orientation()) : 0;
    return angle % 180 != 0 ? pf::Size(h, w) : pf::Size(w, h);
}

void KVRawDevelopPlugin::saveMySettings(pf::Object*) { paletteSettings_->saveMySettings(); }
void KVRawDevelopPlugin::chooseMySettings(pf::Object*) { paletteSettings_->chooseMySettings(); }
void KVRawDevelopPlugin::removeSelectedMySettings(pf::Object*) { paletteSettings_->removeSelectedMySettings(); }
void KVRawDevelopPlugin::savePaletteState() { paletteSettings_->savePaletteState(); }
void KVRawDevelopPlugin::restorePaletteState() { paletteSettings_->restorePaletteState(); }

// Two flags with different readers: parameterChanged_ makes develop-and-save store the parameters
// first, editFlag_ makes the next file change write the angle and the shooting-setting mark.
void KVRawDevelopPlugin::markParametersChanged()
{
    parameterChanged_ = true;
    editFlag_ = true;
}

// The current file is saved first because onSetParametersToSelectedFiles copies what the store
// holds for it, not what the controls show. The marks are set afterwards, since saveParameters
// ends with editFlag_ cleared.
void KVRawDevelopPlugin::mySettingWasChosen()
{
    saveParameters();
    markParametersChanged();
    if (!filePath_)
        return;
    setCheckStateOfThumbnail_forPath(true, *filePath_);
    skipEditStartMessageProcess_ = false;
    setCheckStateOfSelectedThumbnail(true);
    onSetParametersToSelectedFiles(nullptr);
}

// Loads a my setting into the current file: resolve conflicts, fit the crop to this picture, fill
// the controls and filters, restore the palette states, then save and develop again. A setting may
// hold parameters, palette states or both; with neither, nothing is saved. Without a current file
// the controls are filled and the store is left alone.
void KVRawDevelopPlugin::applyMySetting(const pf::Value& setting)
{
    // Marked as edited before anything is loaded, so the camera's crop is not put over the crop
    // that the setting brings.
    if (filePath_) {
        paramStore_->changedFilePaths().addObject(*filePath_);
        editedSet_.insert(*filePath_);
    }
    pf::Value P = setting.isDictionary() ? setting[KVRawDevPaletteSettings::kParametersKey] : pf::Value();
    if (!P.isDictionary())
        P = pf::Value();
    std::shared_ptr<ZRExifInfo> exif = filePath_ ? ZRExifInfo::initWithPath_readOnly(*filePath_, true) : nullptr;
    if (P.isDictionary() && filePath_) {
        // The question is asked first because its answer is the policy that the control needs to
        // settle an art filter against a picture mode. When no answer was ever given the policy is
        // false.
        showExclusiveMessageIfNeededWithNewParameters_filesInArray(P, {*filePath_});
        rawDevControl_->setExclusivePolicy(exclusivePolicy_.value_or(false));
        P = rawDevControl_->applyExclusiveControlToParameters_withNewParameters_exifInfo(P, P, exif.get());
    }
    // A trimming frame that does not fit the picture stays, switched off.
    bool frameAllowed = true;
    int32_t fileAngle = 0;
    pf::Size outputSize;
    if (P.isDictionary() && P["zrTrimming"].isDictionary() && P["zrTrimming"]["zrTrimmingApply"].boolValue()) {
        pf::Dictionary t = P["zrTrimming"].dictionaryValue();
        const int64_t type = t["zrTrimmingType"].integerValue();
        bool fits = true;
        // The camera's crop differs from file to file, so the stored rectangle is thrown away and
        // this file's own is used. A file without one cannot take the crop.
        if (type == 12) {
            const pf::Rect r = exif ? exif->multiAspectTrimmingRectApplyOrientation(false) : pf::Rect();
            if (exif && r.width() != 0 && r.height() != 0 && (r.minX() != 0 || r.minY() != 0)) {
                t = pf::Dictionary{{"zrTrimmingX", pf::Value(int64_t(r.minX()))},
                                   {"zrTrimmingY", pf::Value(int64_t(r.minY()))},
                                   {"zrTrimmingWidth", pf::Value(int64_t(r.width()))},
                                   {"zrTrimmingHeight", pf::Value(int64_t(r.height()))},
                                   {"zrTrimmingType", pf::Value(int64_t(12))},
                                   {"zrTrimmingApply", pf::Value(true)},
                                   {"zrTrimmingFixAspectRatio", pf::Value(true)}};
            } else {
                fits = false;
            }
        } else if (type == 10 || type == 11) {
            // The crop's coordinates belong to the unturned picture while the output size is the
            // turned one, so the limits are swapped back. For an output of 3000 x 4000 at 90
            // degrees the limit for x is 4000: a crop at x 3500 with width 600 ends at 4100 and
            // does not fit.
            const int32_t angle = exif ? ZRExifInfo::convertOrientationToAngle(uint16_t(exif->orientation())) : 0;
            pf::Size out = exif ? exif->outputImageSize() : pf::Size();
            if (out.width <= 0 || out.height <= 0)
                out = orientedImageSize();
            fileAngle = angle;
            outputSize = out;
            const double limitX = angle % 180 == 0 ? out.width : out.height;
            const double limitY = angle % 180 == 0 ? out.height : out.width;
            fits = t["zrTrimmingX"].integerValue() + t["zrTrimmingWidth"].integerValue() <= int64_t(limitX) &&
                   t["zrTrimmingY"].integerValue() + t["zrTrimmingHeight"].integerValue() <= int64_t(limitY);
        }
        // The values are kept and only the switch goes off, so the user can still see and adjust
        // the crop.
        if (!fits)
            t["zrTrimmingApply"] = pf::Value(false);
        frameAllowed = fits;
        P.mutableDictionary()["zrTrimming"] = pf::Value(std::move(t));
    }
    const bool hasParameters = P.isDictionary();
    if (hasParameters) {
        // The flag covers the enabling step as well, because that step may also touch controls.
        showingControls_ = true;
        rawDevControl_->setValueOfControlsWithParameters(P);
        rawDevControl_->adjustEnableOfControls();
        showingControls_ = false;
        // Filters are put in the list without a run; the new development at the end of this method
        // delivers the picture they are meant for.
        previewPart_->applyFilterParameters_updateList_updateImage(collectParameters(), true, false);
        // The frame object over the preview: added when one is due and the loaded frame
        // fits, else taken away.
        if (frameAllowed && addTrimmingFrameFlag_ && P["zrTrimming"].isDictionary()) {
            const pf::Value& t = P["zrTrimming"];
            pf::Rect area(double(t["zrTrimmingX"].integerValue()), double(t["zrTrimmingY"].integerValue()),
                          double(t["zrTrimmingWidth"].integerValue()), double(t["zrTrimmingHeight"].integerValue()));
            const int64_t type = t["zrTrimmingType"].integerValue();
            if (type == 10 || type == 11)
                area = KVRawDevControl::rotateRect_angle_imageSize(
                    area, -fileAngle,
                    fileAngle % 180 == 0 ? outputSize : pf::Size(outputSize.height, outputSize.width));
            rawDevControl_->setArea(area);
            rawDevControl_->addTrimmingFrameObject();
        } else {
            rawDevControl_->removeTrimmingFrameObject();
        }
        addTrimmingFrameFlag_ = false;
        // Unknown entries cause a message and nothing more; the parts that were understood have
        // been applied by now.
        if (rawDevControl_->isUnknownParameterAvailable(P)) {
            ZRAlertDialogController a;
            a.doAlert(ZRAlertDialogController::localized("IDGM_KV2_ERROR_LOAD_PART_PARAMETER"));
        }
        // An active crop from the setting is to survive the next first edit, which would otherwise
        // fetch the camera's.
        if (P["zrTrimming"].isDictionary() && P["zrTrimming"]["zrTrimmingApply"].boolValue())
            skipEditStartMessageProcess_ = true;
    }
    // The section states, newer form first.
    bool states = false;
    if (setting.isDictionary()) {
        // Settings may carry the states in a newer or an older form. When both are present the
        // newer one wins and the older is not read.
        if (setting[KVRawDevPaletteSettings::kStatesKey].isDictionary()) {
            paletteSettings_->setColumnHeaderStatusWithDictionary2(setting[KVRawDevPaletteSettings::kStatesKey]);
            states = true;
        } else if (setting[KVRawDevPaletteSettings::kOldStatesKey].isDictionary()) {
            paletteSettings_->setColumnHeaderStatusWithDictionary1(setting[KVRawDevPaletteSettings::kOldStatesKey]);
            states = true;
        }
    }
    rawDevControl_->updateHistoryPrevParams();
    if (!hasParameters && !states)
        return;
    if (filePath_) {
        // Order matters: the mark is part of what saveParameters stores, and redevelopCurrentFile
        // reads the record back from the store.
        shootingSetting_ = false;
        saveParameters();
        redevelopCurrentFile();
        paramStore_->runThumbnailImageCreatingThreadForPathArray({*filePath_});
    }
}

// navigatorOpened_ stays true after the window is hidden. It means that this session has changed
// the shared navigator, so the navigator's earlier setting is remembered once, at the first
// opening, and pluginWillFinish can give it back.
void KVRawDevelopPlugin::toggleNavigator(pf::Object*)
{
    auto* nav = KVNavigator::sharedNavigator();
    if (navigatorOpened_ && nav->isWindowVisible()) {
        nav->hideWindow();
        return;
    }
    if (!navigatorOpened_)
        savedNavUseTargetViewImage_ = nav->imageView()->useTargetViewImage();
    navigatorOpened_ = true;
    // The saved window state is applied before showing, and saving begins after it, so the
    // window's placement during start-up is not recorded as the user's.
    nav->setStateKeys(kNavigatorVisibleKey, kNavigatorFrameKey);
    nav->restoreWindowState();
    nav->setTargetView(previewView_.get());
    nav->imageView()->setUseTargetViewImage(true);
    nav->showWindow();
    nav->startSavingState();
}

// The tags are shared with the context menus and the buttons, and validateMenuItem decides by tag
// alone. One command therefore needs the same tag wherever it appears, or it will be enabled in
// one menu and not in the other.
void KVRawDevelopPlugin::buildPluginMenu()
{
    using P = KVRawDevelopPlugin;
    mainMenu_ = std::make_shared<pf::Menu>(text("IDGZ_RAW_DEVELOP"));
    auto add = [&](const std::shared_ptr<pf::MenuItem>& i) { mainMenu_->addItem(i); };
    add(menuItem("IDGZ_KV2_DEVELOP_AND_SAVE", 3, &P::onDevelopAndSave));
    add(pf::MenuItem::separatorItem());
    add(menuItem("IDGZ_KV2_NEXT_IMAGE", 10006, &P::doNext));
    add(menuItem("IDGZ_KV2_PREVIOUS_IMAGE", 10007, &P::doPrevious));
    add(pf::MenuItem::separatorItem());
    add(menuItem("IDGZ_KV2_MAGNIFICATION_50", 10003, &P::onSetMagnification));
    add(menuItem("IDGZ_KV2_MAGNIFICATION_100", 10004, &P::onSetMagnification));
    add(menuItem("IDGZ_KV2_MAGNIFICATION_200", 10005, &P::onSetMagnification));
    add(menuItem("IDGZ_ACTUAL_SIZE", 282, &P::setViewModeToActualSize));
    add(menuItem("IDGZ_ZR5_FIT_DISPLAY", 283, &P::setViewModeToFit));
    add(pf::MenuItem::separatorItem());
    add(menuItem("IDGZ_ROTATE_CLKWISE", 120, &P::rotateCW));
    add(menuItem("IDGZ_ROTATE_CCLKWISE", 121, &P::rotateCCW));
    add(menuItem("IDGZ_ROTATE_180", 122, &P::rotate180));
    add(pf::MenuItem::separatorItem());
    add(menuItem("IDGZ_SHOW_HIGH_LIGHT", 10009, &P::onShowHideHilite));
    add(menuItem("IDGZ_SHOW_SHADOW", 10010, &P::onShowHideShadow));
    add(menuItem("IDGZ_KV2_SHOW_GRID", 2276, &P::toggleVisibleGridLine));
    add(menuItem("IDGZ_KV2_SHOW_FOCUS_FRAME", 2271, &P::toggleVisibleFocusFrame));
    add(menuItem("IDGZ_KV2_HIDE_THUMBNAIL", 10008, &P::doShowHideThumbnail));
    add(menuItem("IDGZ_KV2_SHOW_NAVIGATOR", 10001, &P::toggleNavigator));
    add(pf::MenuItem::separatorItem());
    add(menuItem("IDGZ_KV2_CHECK_RAW_DEVELOPMENT", 2246, &P::setCheckStateToOn));
    add(menuItem("IDGZ_KV2_UNCHECK_RAW_DEVELOPMENT", 2247, &P::setCheckStateToOff));
    add(menuItem("IDGZ_KL3_CHECK_RAW_DEVELOPMENT_ALL", 2248, &P::setCheckStateAllToOn));
    add(menuItem("IDGZ_KL3_UNCHECK_RAW_DEVELOPMENT_ALL", 2249, &P::setCheckStateAllToOff));
    add(menuItem("IDGZ_KL3_SELECT_CHECKED_ITEM", 2253, &P::selectCheckedThumb));
    add(menuItem("IDGM_KV2_APPLY_CURRENT_SETTING_TO_CHECKED", 2250, &P::onSetParametersToCheckedFiles));
    add(menuItem("IDGZ_KV2_APPLY_CURRENT_SETTING_TO_SELECTED", 2251, &P::onSetParametersToSelectedFiles));
    add(menuItem("IDGZ_KV2_REVERT_RAW_DEVELOPMENT_SETTINGS", 2223, &P::onInitializeParameters));
    add(menuItem("IDGZ_KV2_DELETE_MY_SETTING", KVRawDevPaletteSettings::kDeleteMenuTag, &P::removeSelectedMySettings));
    add(pf::MenuItem::separatorItem());
    add(hostItem("IDGZ_KV2_ORIGINAL", 2211));
    add(hostItem("IDGZ_KL3_EDITED_IMAGE", 2212));
    add(hostItem("IDGZ_KV2_HIDE_STATUS_BAR", 90));
    previewMenu_ = makeContextualMenu();
    previewView_->setMenu(previewMenu_);
}

// ---------------------------------------------------------------------------
// Context menus.

namespace {

void addQuerySubmenu(pf::Menu& menu, KVRawDevelopPlugin& p,
                     const std::function<std::shared_ptr<pf::MenuItem>(const std::string&, int)>& hostItem)
{
    (void)p;
    auto holder = pf::MenuItem::itemWithTitle(text("IDGZ_QUERY_CLASSFY_MARK"));
    holder->setTag(1615);
    auto sub = std::make_shared<pf::Menu>("Query with ColorMark");
    // The three middle entries start with empty titles. They are filled in when the menu is about
    // to open, from the host's names for the marks or from the default texts.
    sub->addItem(hostItem(text("IDGZ_KV2_NO_FILTERING"), 1610));
    for (int t = 1611; t <= 1613; ++t)
        sub->addItem(hostItem("", t));
    sub->addItem(hostItem(text("IDGZ_NO_MARK"), 1614));
    holder->setSubmenu(sub);
    menu.addItem(holder);
}

void addMarkSubmenu(pf::Menu& menu, const std::function<std::shared_ptr<pf::MenuItem>(const std::string&, int)>& hostItem)
{
    auto holder = pf::MenuItem::itemWithTitle(text("IDGZ_ADD_CLASSFY_MARK"));
    holder->setTag(829);
    auto sub = std::make_shared<pf::Menu>(text("IDGZ_ADD_CLASSFY_MARK"));
    // Tags 700 to 702 stand for marks 1 to 3, which the menu code computes as tag - 699; 703
    // removes the mark.
    sub->addItem(hostItem(text("IDGZ_KV2_MARK_1"), 700));
    sub->addItem(hostItem(text("IDGZ_KV2_MARK_2"), 701));
    sub->addItem(hostItem(text("IDGZ_KV2_MARK_3"), 702));
    sub->addItem(hostItem(text("IDGZ_NO_MARK"), 703));
    holder->setSubmenu(sub);
    menu.addItem(holder);
}

} // namespace

// The last two entries of every strip menu: select all (the strip's) and refresh.
void KVRawDevelopPlugin::addSelectAllAndRefresh(pf::Menu& m)
{
    auto all = pf::MenuItem::itemWithTitle(text("IDGZ_SELECT_ALL"));
    all->setTag(114);
    // The strip does not exist yet when init builds these menus, so the handler looks it up at the
    // click and not when the item is made.
    all->setHandler([this](pf::MenuItem&) {
        if (thumbnailView_)
            thumbnailView_->selectAll();
    });
    m.addItem(all);
    m.addItem(hostItem(text("IDGZ_REFRESH_INFO"), 297));
}

void KVRawDevelopPlugin::createContextMenuThumbNone()
{
    using P = KVRawDevelopPlugin;
    auto m = std::make_shared<pf::Menu>("None Thumbnail");
    // Wraps the member function so that the free helper functions can make items bound to this
    // object.
    auto host = [this](const std::string& t, int tag) { return hostItem(t, tag); };
    addQuerySubmenu(*m, *this, host);
    m->addItem(pf::MenuItem::separatorItem());
    m->addItem(menuItem(text("IDGZ_KL3_CHECK_RAW_DEVELOPMENT_ALL"), 2248, &P::setCheckStateAllToOn));
    m->addItem(menuItem(text("IDGZ_KL3_UNCHECK_RAW_DEVELOPMENT_ALL"), 2249, &P::setCheckStateAllToOff));
    m->addItem(pf::MenuItem::separatorItem());
    m->addItem(menuItem(text("IDGM_KV2_APPLY_CURRENT_SETTING_TO_CHECKED"), 2250, &P::onSetParametersToCheckedFiles));
    m->addItem(menuItem(text("IDGZ_KL3_SELECT_CHECKED_ITEM"), 2253, &P::selectCheckedThumb));
    m->addItem(pf::MenuItem::separatorItem());
    addSelectAllAndRefresh(*m);
    contextMenuThumbNone_ = m;
}

namespace {

// The one and multi menus share their rows; the one menu adds the open-folder submenu.
std::shared_ptr<pf::Menu> selectionMenu(KVRawDevelopPlugin& p, bool one,
                                        const std::function<std::shared_ptr<pf::MenuItem>(const std::string&, int)>& host,
                                        const std::function<std::shared_ptr<pf::MenuItem>(const std::string&, int,
                                                                                          void (KVRawDevelopPlugin::*)(pf::Object*))>& own)
{
    using P = KVRawDevelopPlugin;
    // Builds the rows that both selection menus have in common. The two callbacks supply the
    // items, which keeps the guard against a retired plugin in one place. The menu ends with a
    // separator because the callers append select-all and refresh.
    auto m = std::make_shared<pf::Menu>("None Thumbnail");
    m->addItem(own(text("IDGZ_KV2_REVERT_RAW_DEVELOPMENT_SETTINGS"), 2223, &P::onInitializeParameters));
    m->addItem(pf::MenuItem::separatorItem());
    addMarkSubmenu(*m, host);
    m->addItem(host(text("IDGZ_ADD_SELECTION_A"), 823));
    m->addItem(host(text("IDGZ_ADD_SELECTION_B"), 824));
    m->addItem(pf::MenuItem::separatorItem());
    addQuerySubmenu(*m, p, host);
    m->addItem(pf::MenuItem::separatorItem());
    m->addItem(host(text("IDGZ_DELETE"), 63));
    // Opening the containing folder makes sense for a single file, so this submenu is missing from
    // the menu for several.
    if (one) {
        auto holder = pf::MenuItem::itemWithTitle(text("IDGZ_OPEN_FOLDER_ON_FILE"));
        auto sub = std::make_shared<pf::Menu>(text("IDGZ_OPEN_FOLDER_ON_FILE"));
        sub->addItem(host(text("IDGZ_KV2_ORIGINAL"), 2211));
        sub->addItem(host(text("IDGZ_KL3_EDITED_IMAGE"), 2212));
        holder->setSubmenu(sub);
        m->addItem(holder);
    }
    m->addItem(pf::MenuItem::separatorItem());
    m->addItem(own(text("IDGZ_KV2_CHECK_RAW_DEVELOPMENT"), 2246, &P::setCheckStateToOn));
    m->addItem(own(text("IDGZ_KV2_UNCHECK_RAW_DEVELOPMENT"), 2247, &P::setCheckStateToOff));
    m->addItem(own(text("IDGZ_KL3_CHECK_RAW_DEVELOPMENT_ALL"), 2248, &P::setCheckStateAllToOn));
    m->addItem(own(text("IDGZ_KL3_UNCHECK_RAW_DEVELOPMENT_ALL"), 2249, &P::setCheckStateAllToOff));
    m->addItem(pf::MenuItem::separatorItem());
    m->addItem(own(text("IDGM_KV2_APPLY_CURRENT_SETTING_TO_CHECKED"), 2250, &P::onSetParametersToCheckedFiles));
    m->addItem(own(text("IDGZ_KL3_SELECT_CHECKED_ITEM"), 2253, &P::selectCheckedThumb));
    m->addItem(pf::MenuItem::separatorItem());
    return m;
}

} // namespace

void KVRawDevelopPlugin::createContextMenuThumbOne()
{
    auto host = [this](const std::string& t, int tag) { return hostItem(t, tag); };
    auto own = [this](const std::string& t, int tag, void (KVRawDevelopPlugin::*a)(pf::Object*)) { return menuItem(t, tag, a); };
    auto m = selectionMenu(*this, true, host, own);
    addSelectAllAndRefresh(*m);
    contextMenuThumbOne_ = m;
}

void KVRawDevelopPlugin::createContextMenuThumbMulti()
{
    auto host = [this](const std::string& t, int tag) { return hostItem(t, tag); };
    auto own = [this](const std::string& t, int tag, void (KVRawDevelopPlugin::*a)(pf::Object*)) { return menuItem(t, tag, a); };
    auto m = selectionMenu(*this, false, host, own);
    addSelectAllAndRefresh(*m);
    contextMenuThumbMulti_ = m;
}

std::shared_ptr<pf::Menu> KVRawDevelopPlugin::makeContextualMenu()
{
    using P = KVRawDevelopPlugin;
    auto m = std::make_shared<pf::Menu>("Context Menu");
    m->addItem(menuItem(text("IDGZ_KV2_REVERT_RAW_DEVELOPMENT_SETTINGS"), 2223, &P::onInitializeParameters));
    m->addItem(pf::MenuItem::separatorItem());
    m->addItem(menuItem(text("IDGZ_KV2_NEXT_IMAGE"), 10006, &P::doNext));
    m->addItem(menuItem(text("IDGZ_KV2_PREVIOUS_IMAGE"), 10007, &P::doPrevious));
    m->addItem(pf::MenuItem::separatorItem());
    m->addItem(menuItem(text("IDGZ_ACTUAL_SIZE"), 282, &P::setViewModeToActualSize));
    m->addItem(menuItem(text("IDGZ_ZR5_FIT_DISPLAY"), 283, &P::setViewModeToFit));
    auto rotate = pf::MenuItem::itemWithTitle(text("IDGZ_ROTATE"));
    auto sub = std::make_shared<pf::Menu>(text("IDGZ_ROTATE"));
    sub->addItem(menuItem(text("IDGZ_ROTATE_CLKWISE"), 120, &P::rotateCW));
    sub->addItem(menuItem(text("IDGZ_ROTATE_CCLKWISE"), 121, &P::rotateCCW));
    sub->addItem(menuItem(text("IDGZ_ROTATE_180"), 122, &P::rotate180));
    rotate->setSubmenu(sub);
    m->addItem(rotate);
    m->addItem(pf::MenuItem::separatorItem());
    m->addItem(menuItem(text("IDGZ_SHOW_HIGH_LIGHT"), 10009, &P::onShowHideHilite));
    m->addItem(menuItem(text("IDGZ_SHOW_SHADOW"), 10010, &P::onShowHideShadow));
    m->addItem(pf::MenuItem::separatorItem());
    m->addItem(menuItem(text("IDGZ_KV2_SHOW_GRID"), 2276, &P::toggleVisibleGridLine));
    m->addItem(menuItem(text("IDGZ_KL3_GRID_SETTING"), 2277, &P::changeGridLineColor));
    m->addItem(pf::MenuItem::separatorItem());
    m->addItem(menuItem(text("IDGM_KV2_APPLY_CURRENT_SETTING_TO_CHECKED"), 2250, &P::onSetParametersToCheckedFiles));
    return m;
}

// Chooses the menu by the number of selected thumbnails, then names and enables its items each
// time it opens, because the three menus are built once and reused. A strip that is not this
// plugin's gets an engaged result holding no menu.
std::optional<std::shared_ptr<pf::Menu>> KVRawDevelopPlugin::thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                                            const pf::Event&)
{
    if (view != thumbnailView_.get())
        return std::shared_ptr<pf::Menu>();
    const auto n = selectedThumbs().size();
    auto menu = n == 0 ? contextMenuThumbNone_ : (n == 1 ? contextMenuThumbOne_ : contextMenuThumbMulti_);
    // The colour-mark entries take the host's names.
    std::function<void(pf::Menu&)> retitle = [&](pf::Menu& m) {
        for (const auto& it : m.itemArray()) {
            if (it->hasSubmenu())
                retitle(*it->submenu());
            const long t = it->tag();
            // Both tag ranges map to marks 1 to 3: 701 gives 701 - 699 = 2 and 1612 gives 1612 -
            // 1610 = 2. Other tags give 0 and keep their title.
            const int mark = t >= 700 && t <= 702 ? int(t - 699) : (t >= 1611 && t <= 1613 ? int(t - 1610) : 0);
            if (mark && _browsWindowControler) {
                const std::string name = _browsWindowControler->markName(mark);
                it->setTitle(!name.empty() ? name : text(mark == 1 ? "IDGZ_KV2_MARK_1" : mark == 2 ? "IDGZ_KV2_MARK_2" : "IDGZ_KV2_MARK_3"));
            }
        }
    };
    if (menu) {
        retitle(*menu);
        // Items in submenus are not reached by this loop. An item for which no answer is given
        // counts as enabled.
        for (const auto& it : menu->itemArray())
            if (!it->isSeparatorItem())
                it->setEnabled(validateMenuItem(*it).value_or(true));
    }
    return menu;
}

// ---------------------------------------------------------------------------
// Session start and hand-over.

std::shared_ptr<pf::View> KVRawDevelopPlugin::initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                                    const std::optional<ZRPathArray>& paths,
                                                                                    ZRPluginHost* parent)
{
    ZRPlugin::initPluginWithFrame_andPath_parentObj(frame, paths, parent);
    pluginView_->setFrame(frame);
    // Cleared so that a session opened with the same file as the last one is not taken as no
    // change by setFilePath.
    filePath_.reset();
    parameterChanged_ = false;

    auto* center = &pf::NotificationCenter::defaultCenter();
    (void)center;
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // The strip, preview and histogram notices are tied to this plugin's own views, so those of
    // another thumbnail or preview view do not arrive. Where the sender is null any object is
    // heard, and the handler has to sort out what concerns it.
    observeNotification("ClickedThumbnailNotification", thumbnailView_.get(),
                        [this](const pf::Notification& n) { onClickThumbnail(n); });
    observeNotification("zrClickedNonThumbnailNotification", thumbnailView_.get(),
                        [this](const pf::Notification& n) { onClickThumbnail(n); });
    observeNotification("ClickedThumbnailCheckBoxNotification", thumbnailView_.get(),
                        [this](const pf::Notification& n) { onClickThumbnail(n); });
    observeNotification("ThumbnailsChangedNotification", nullptr, [this](const pf::Notification& n) { notified(n); });
    observeNotification(KVRawDevPluginView::kMagnificationChangedNotification, previewView_.get(),
                        [this](const pf::Notification& n) { onMagnificationForOriginalIsChangedNotification(&n); });
    observeNotification(kZRDevelopmentEndNotification, previewView_.get(),
                        [this](const pf::Notification& n) { onRawImageIsDeveloped(n); });
    // A new picture may come at another depth: the tone-curve table follows it.
    observeNotification(kZRRawDevViewImageIsChangedNotification, previewView_.get(), [this](const pf::Notification&) {
        if (filePath_)
            previewPart_->adjustToneCurveFilterTableSize(collectParameters());
    });
    observeNotification(kZRHistogramViewDidChangeVisibleChannelNotification, histogramView_.get(),
                        [this](const pf::Notification& n) { onVisibleChannelOfHistogramViewIsChanged(&n); });
    observeNotification(kZRRawDevViewBeginDevelopmentThread, previewView_.get(),
                        [this](const pf::Notification& n) { showAsyncProgress(&n); });
    // The failure mark lets waitForDevelopment give up at once instead of running to its time
    // limit. A pass that was overtaken by a newer one does not set it.
    observeNotification(kZRRawDevViewEndDevelopmentThread, previewView_.get(), [this](const pf::Notification& n) {
        // The newest pass ended without a picture: the file does not develop.
        if (development_ && infoValue(n, "zrCurrentPass").boolValue() && !infoValue(n, "zrDeveloped").boolValue())
            development_->passFailed = true;
        hideAsyncProgress(&n);
    });
    observeNotification(KVRawDevParamStore::kUpdateThumbImageNotification, paramStore_.get(),
                        [this](const pf::Notification& n) { customThumbUpdated(n); });
    observeNotification(KVRawDevControl::kImportProfileNotification, nullptr,
                        [this](const pf::Notification& n) { importProfileNotification(n); });
    observeNotification("zrDeleteDialogWillDeleteFilesNotification", nullptr,
                        [this](const pf::Notification& n) { willDeleteFilesNotification(n); });
    observeNotification("zrThumbnailDeleteNotification", nullptr,
                        [this](const pf::Notification& n) { thumbnailDeletedNotification(n); });
    previewView_->setViewMode(2);
    if (paths && !paths->empty())
        setFilePath(paths->front());

    // The strip shows the browse window's files, with check boxes.
    if (parent) {
        // The data source belongs to the browse window and is shared with the strip. The check
        // boxes are switched on in its option object, so the browse window would keep them if
        // pluginWillFinish did not set the style back to 0.
        if (auto active = parent->activeThumbnailView(); active && active->dataSource()) {
            auto ds = active->dataSource();
            auto option = ds->thumbViewOption();
            if (!option) {
                option = std::make_shared<TevKV3ThumbnailViewOption>();
                ds->setThumbViewOption(option);
            }
            option->setCheckStyle(1);
            thumbnailView_->setDataSource(ds);
            thumbnailView_->setSection(active->section());
        }
    }
    thumbnailView_->setWidthSpread(true);
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->setDisplayFileType(4);
    thumbnailView_->setDelegate(this);
    thumbnailView_->setNeedDisplayColorMarkRotateButton(false);
    thumbnailView_->setNeedDisplayKindIcon(false);
    thumbnailView_->setShowSubFolder(false);
    thumbnailView_->setSelectionMode(1);
    // The flag is added to the attributes the view already has, so the rest of its display stays
    // as it was.
    thumbnailView_->setDisplayAttribute(thumbnailView_->displayAttribute() | kTevThumbDisplayPluginView);
    if (thumbnailView_->dataSource())
        thumbnailView_->reloadData();
    // The view's tool and the tool buttons are set separately, since selecting the cell does not
    // tell the view. Tag 2 agrees with prevTool_ from init.
    selectToolWithMatrixTag(2);
    if (auto tools = controlAreaViewController_->toolMatrix())
        tools->selectCellWithTag(2);
    followHistogramChannel();
    if (defaults().boolForKey(KVAsyncProcessWindowController::kVisibleKey))
        KVAsyncProcessWindowController::sharedController()->showWindow();
    // The root view may not be in a window at this point; pluginViewDidAdd makes the same request
    // again when it is.
    if (pluginView_->window())
        pluginView_->window()->makeFirstResponder(previewView_.get());
    return pluginView_;
}

std::optional<std::shared_ptr<pf::Menu>> KVRawDevelopPlugin::getPluginMenu()
{
    return mainMenu_;
}

// Does what needs the view inside its window. The saved strip height is applied first, then the
// split view lays out its parts, and the strip fits its thumbnails to the result.
void KVRawDevelopPlugin::pluginViewDidAdd()
{
    ZRPlugin::pluginViewDidAdd();
    insertEditMenu();
    restoreThumbAreaHeightWithKey(kThumbAreaHeightKey);
    if (thumbAreaSplitView_)
        thumbAreaSplitView_->adjustSubviews();
    thumbnailView_->adjustViewFrameForce();
    if (pluginView_->window())
        pluginView_->window()->makeFirstResponder(previewView_.get());
    // The warning waits a second and then tests again whether the plugin is still in use, because
    // the user may have left in the meantime.
    performAfterDelay(1.0, [this] { showStartupWarning(); });
}

void KVRawDevelopPlugin::setupThumbnailView()
{
    thumbnailView_->setNeedDisplayName(defaults().boolForKey(kThumbShowFileNameKey));
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->adjustViewFrameForce();
    thumbnailView_->setRawJpegUseJpegAsMain(false);
}

// A finished listing has new thumbnail objects, so check marks set on the old ones are gone. The
// paths kept by addObjectPaths are checked now and the list is emptied, which makes this a
// one-time step and leaves later reloads alone.
void KVRawDevelopPlugin::thumbnailViewReloaded_(TevKV3ThumbnailView* view)
{
    ZRPlugin::thumbnailViewReloaded(view);
    if (view == thumbnailView_.get() && !checkAfterLoad_.empty()) {
        for (const auto& p : checkAfterLoad_)
            if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(p, true))
                t->setChecked(true);
        checkAfterLoad_.clear();
        if (filePath_)
            if (auto t = currentThumbnail())
                thumbnailView_->scrollToThumbnail(t);
        thumbnailView_->setNeedsDisplay();
    }
    updateControlArea();
}

// Of several paths the last becomes current. What follows reads filePath_ and not the argument,
// because setFilePath keeps the old file when the running pass cannot be stopped in time. The
// my-setting name is shown with doAction false, so that moving to a file does not load a setting
// into it.
void KVRawDevelopPlugin::setObjectPath_sender(const ZRPathArray& paths, pf::Object*)
{
    if (paths.empty())
        return;
    setFilePath(paths.back());
    const pf::Value stored = filePath_ ? parametersForFile(*filePath_) : pf::Value();
    if (stored.isDictionary() && stored[kMySettingsNameKey].isString())
        paletteSettings_->selectMySettingsWithName_doAction(stored[kMySettingsNameKey].stringValue(), false);
    else
        paletteSettings_->selectMySettingsAtIndex_doAction(0, false);
    setControllAriaEnableOrDisableWhetherFileSelected();
    if (_browsWindowControler)
        _browsWindowControler->updateStatusBar();
    onMagnificationForOriginalIsChangedNotification(nullptr);
}

// Files sent here from elsewhere are checked, selected and opened, the first one becoming current.
// If the strip already has their thumbnails this happens directly; if it is still listing, the
// paths are kept for thumbnailViewReloaded_ and the selection is handed over as paths.
void KVRawDevelopPlugin::addObjectPaths_originalPaths_sender(const ZRPathArray&, const ZRPathArray& originals,
                                                             pf::Object*)
{
    if (!originals.empty()) {
        std::vector<TevKV3ThumbnailRef> found;
        for (const auto& p : originals)
            if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(p, true))
                found.push_back(t);
        setCheckStateOfSelectedThumbnail(true);
        for (const auto& t : found)
            t->setChecked(true);
        // A listing still running makes new thumbnails: they are checked once it ends.
        if (found.empty() || thumbnailView_->isLoading())
            checkAfterLoad_ = originals;
        setFilePath(originals.front());
        if (!found.empty() && !thumbnailView_->isLoading()) {
            thumbnailView_->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(found, found.front(),
                                                                                                  false, false);
            thumbnailView_->scrollToThumbnail(found.front());
            thumbnailView_->setNeedsDisplay();
        } else {
            setSelThumbPathArray(originals);
        }
        setControllAriaEnableOrDisableWhetherFileSelected();
    }
    if (_browsWindowControler)
        _browsWindowControler->updateStatusBar();
    onMagnificationForOriginalIsChangedNotification(nullptr);
}

// ---------------------------------------------------------------------------
// Making a file current.

bool KVRawDevelopPlugin::isDeveloping() const
{
    return previewView_ && previewView_->isDevelopmentThreadRunning();
}

// True means that no pass is running any more, which includes the case that there is no preview
// yet. False means the time ran out with the pass still at work, and callers must then leave the
// decoder and the current file as they are.
bool KVRawDevelopPlugin::stopDevelopment(double seconds)
{
    return !previewView_ || previewView_->stopDevelopmentThreadWithTimeout(seconds);
}

// The one place where another file becomes current; no path or an empty one means none. The steps
// before the assignment still speak of the old file and those after it of the new one. On return
// filePath_ may be unchanged, so callers have to read it again.
void KVRawDevelopPlugin::setFilePath(const std::optional<std::string>& path)
{
    const std::optional<std::string> normal =
        path && !path->empty() ? path : std::optional<std::string>();
    // The same file: nothing to do, not even a redisplay.
    if (normal == filePath_)
        return;
    if (!stopDevelopment(kFileChangeStopLimit)) {
        // The old file stays current; the strip shows it again.
        if (auto t = currentThumbnail())
            thumbnailView_->selectThumbnail_expandSelection_postNotification(t, false, false);
        return;
    }
    // Both calls read filePath_ or the preview's present view, so they come before either changes.
    saveParametersNotIncludeDevelopment();
    saveImageSetting();
    // Letting the development go is what makes late results harmless: the embedded preview's weak
    // pointer expires, and notices for the old file fail the comparison with development_. The
    // part loses its references too, so no filter is built from the old file's data.
    development_.reset();
    previewPart_->setImgProperty(nullptr);
    previewPart_->setRawProc(nullptr);
    filePath_ = normal;
    editFlag_ = false;
    if (filePath_) {
        if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(*filePath_, true)) {
            // An edit cache the catalogue names but that went missing is made again first.
            const std::string cache = t->cacheFullPath();
            auto& files = pf::FileManager::defaultManager();
            // Four conditions: the catalogue names a cache, it is not the file itself, the
            // original exists and the cache does not. The rebuild waits while running the main run
            // loop, so other events can be handled in between; filePath_ is already set by then.
            if (!cache.empty() && cache != t->fullPath() && files.fileExistsAtPath(t->fullPath()) &&
                !files.fileExistsAtPath(cache))
                KVRawDevPreviewPart::prepareEditCacheWithPath(*filePath_, paramStore_.get(),
                                                              *TevOperationQueue::sharedQueue());
            bool selected = false;
            for (const auto& s : thumbnailView_->selectedThumbnailsSetIgnoreFilter(true))
                selected = selected || s == t;
            // A file already in the selection is left there, which keeps a selection of several
            // files intact when the user steps through it. If the notice posted by a new selection
            // comes back here with the same path, it ends at the comparison at the top.
            if (!selected) {
                thumbnailView_->selectThumbnail_expandSelection_postNotification(t, false, true);
                thumbnailView_->scrollToThumbnail(t);
            }
        }
    }
    imageIsChanged();
    updateControlArea();
}

// Shows nothing of the last file and starts the new one. Passes are blocked while angle,
// magnification and decoder are set, since each of these could start one with half of the values
// in place. Both ways out lift the block again, or the preview would not develop any more.
void KVRawDevelopPlugin::imageIsChanged()
{
    // No pass starts while the file and its view settings are put in place.
    previewView_->setNeverRunDevelopmentThread_withTimeout(true, kViewChangeStopLimit);
    setControllAriaEnableOrDisableWhetherFileSelected();
    // The filters of the last file go before its picture does, so the new one is not shown with a
    // foreign crop or tone curve.
    previewPart_->filterImage()->clearFilters();
    if (defaults().integerForKey(kRetainMagnificationKey) == 0)
        previewView_->setViewMode(2);
    previewView_->clearImage();
    focusFrameType_ = 0;
    focusFrameRects_.clear();
    if (!filePath_) {
        previewView_->setNeverRunDevelopmentThread_withTimeout(false, kViewChangeStopLimit);
        onMagnificationForOriginalIsChangedNotification(nullptr);
        return;
    }
    // The angle the file's orientation gives, or the one stored with its parameters.
    const pf::Value stored = parametersForFile(*filePath_);
    // A stored angle wins over the one from the Exif orientation, because it holds the user's own
    // turns. Without either the picture is shown unturned.
    int32_t angle = 0;
    std::shared_ptr<ZRExifInfo> exif = ZRExifInfo::initWithPath_readOnly(*filePath_, true);
    if (exif)
        angle = angleForOrientation(exif->orientation());
    if (stored.isDictionary() && stored[kPreviewAngleKey].isNumber())
        angle = int32_t(stored[kPreviewAngleKey].integerValue());
    previewView_->setAngle(angle);
    shootingSetting_ = !paramStore_->isFileEdited(*filePath_);
    setFocusFrameInfoWithExifInfo(exif.get());
    startDevelopment(exif);
    restoreImageSetting();
    previewView_->setNeverRunDevelopmentThread_withTimeout(false, kViewChangeStopLimit);
    // Has to follow the lifting of the block; before it the request would have no effect.
    previewView_->runDevelopmentThread();
    // The last file's frame goes; an edited file shows its own when it has one.
    rawDevControl_->removeTrimmingFrameObject();
    // Accepted for an edited file alone. loadParameters uses the flag up when the file's record
    // contains a crop.
    setAddTrimmingFrameFlag(true);
    loadParameters();
    // Comes after loadParameters, which enters a file with an active crop in editedSet_; that set
    // decides whether the camera's outline is shown.
    setAspectFrame();
}

void KVRawDevelopPlugin::startDevelopment(const std::shared_ptr<ZRExifInfo>& exif)
{
    if (!filePath_)
        return;
    if (controlAreaViewController_)
        controlAreaViewController_->stopAnimationOfISystemButton();
    auto d = std::make_shared<Development>();
    d->path = *filePath_;
    d->parameters = paramStore_->parameterForPath(*filePath_);
    // Published before the file is opened, so that a failure is visible to waitForDevelopment and
    // a late result of an earlier file no longer matches.
    development_ = d;
    d->property = TevImgProperty::openFile(d->path, exif);
    if (d->property) {
        // The decoder is kept when its set-up succeeds; otherwise the pointer stays null, and
        // redevelopCurrentFile takes that as the sign to start from the beginning.
        auto proc = TevRawProcedure::newProcedure();
        if (proc->setupProcWithImgProperty_loadBayer(d->property, true))
            d->procedure = proc;
    }
    if (!d->procedure) {
        d->failed = true;
        return;
    }
    if (d->parameters.isDictionary())
        KVRawDevControl::applyParameters_toRawProc_exifInfo(d->parameters, *d->procedure, d->property->exif().get());
    previewView_->setRawDecoder(d->procedure);
    // The first picture while the file develops: its edit cache when that is up to
    // date, else the camera's embedded preview.
    bool first = false;
    const auto cache = TevDatabase::editCacheFileForFile(d->path);
    // An edited file's cache may show an earlier state of its parameters, so it is not used as the
    // first picture.
    if (cache && pf::FileManager::defaultManager().fileExistsAtPath(*cache) && !paramStore_->isFileEdited(d->path)) {
        first = previewView_->showCacheFile_createScreenImage(*cache, true);
        // The mark is cleared at once: showAsyncProgress opens no progress window while the
        // preview is marked as showing an edit cache, and here a real pass is about to run.
        previewView_->setIsEditCache(false);
    }
    if (first)
        onMagnificationForOriginalIsChangedNotification(nullptr);
    else
        showScreennailLater(d);
}

// Reads the camera's embedded preview on a worker queue and shows it if the developed picture has
// not arrived by then. The worker uses the Exif object and a weak pointer to the development, and
// leaves the plugin's members to the block on the main queue.
void KVRawDevelopPlugin::showScreennailLater(const std::shared_ptr<Development>& d)
{
    auto exif = d->property ? d->property->exif() : nullptr;
    if (!exif)
        return;
    if (!screennailQueue_) {
        screennailQueue_ = std::make_unique<pf::OperationQueue>();
        screennailQueue_->setMaxConcurrentOperationCount(1);
    }
    // Only the newest file's preview is still wanted.
    screennailQueue_->cancelAllOperations();
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    std::weak_ptr<Development> wanted = d;
    // Expired means that the user has moved on while this block waited in the queue, and the
    // reading can be saved. The same question is asked again on the main queue, because the file
    // can change during the reading.
    screennailQueue_->addOperationWithBlock([this, alive, wanted, exif] {
        if (wanted.expired())
            return;
        ZRBitmapRef preview = KVRawDevView::readScreennail(*exif);
        if (!preview)
            return;
        pf::mainQueue().async([this, alive, wanted, preview] {
            auto a = alive.lock();
            auto d = wanted.lock();
            // Too late when another file is current or a picture is shown already.
            if (!a || !*a || !d || d != development_ || previewView_->hasImage())
                return;
            if (previewView_->showScreennailImage(preview))
                onMagnificationForOriginalIsChangedNotification(nullptr);
        });
    });
}

// The cheap way keeps the opened file and its decoder and gives them the parameters now in the
// store, so a caller must have stored them before. Without a decoder that belongs to the current
// file everything is opened again, provided the running pass can be stopped.
void KVRawDevelopPlugin::redevelopCurrentFile()
{
    auto d = development_;
    if (!filePath_ || !d || d->path != *filePath_ || !d->procedure) {
        if (filePath_ && stopDevelopment(kFileChangeStopLimit)) {
            startDevelopment();
            previewView_->runDevelopmentThread();
        }
        return;
    }
    // The same decoder with what is stored now.
    d->parameters = paramStore_->parameterForPath(d->path);
    if (d->parameters.isDictionary())
        KVRawDevControl::applyParameters_toRawProc_exifInfo(d->parameters, *d->procedure, d->property->exif().get());
    previewView_->runDevelopmentThread();
}

void KVRawDevelopPlugin::onRawImageIsDeveloped(const pf::Notification&)
{
    auto d = development_;
    // Drops a notice that belongs to no development, to one without a decoder, or to a file that
    // is no longer current.
    if (!d || !d->procedure || d->path != filePath_.value_or(std::string()))
        return;
    // Taken through the locking accessor, since a newer pass may already be at work on the same
    // image.
    d->picture = previewView_->filterSrcImageWithLock();
    developmentFinished(d);
}

// Turns a finished pass into what the user sees. The part is told file, decoder, angle and scale
// before the filters are built, because it works on them; the filters are then listed without a
// run, the controls are filled if the file is new, and one quick screen image ends the work by
// calling showPicture.
void KVRawDevelopPlugin::developmentFinished(const std::shared_ptr<Development>& d)
{
    if (d != development_ || !d->property || !d->picture)
        return;
    previewPart_->setImgProperty(d->property);
    previewPart_->setRawProc(d->procedure);
    previewPart_->setPreviewAngle(previewView_->angle());
    previewPart_->setSubSampling(previewView_->subSampling());
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // The block is held by the part, which is a shared object, so it asks the alive flag before
    // using this one. Quick and high-quality images are treated alike.
    previewPart_->screenImageMade = [this, alive](const ZRBitmapRef& image, int) {
        if (auto a = alive.lock(); a && *a)
            showPicture(image);
    };
    previewPart_->applyFilterParameters_updateList_updateImage(
        d->parameters.isDictionary() ? d->parameters : pf::Value(pf::Dictionary{}), true, false);
    // The controls read the file: its shooting settings, then what is stored for it.
    const bool sameFile = rawDevControl_->imageFilePath() == d->path && rawDevControl_->isAttached();
    rawDevControl_->setImgProperty(d->property);
    rawDevControl_->setRawDecoder(d->procedure);
    rawDevControl_->setRawProc(d->procedure);
    // A repeated pass of the same file leaves the controls alone; the user may have moved one
    // since it began. onInitializeParameters clears the control's path to force this branch.
    if (!sameFile) {
        rawDevControl_->setImageFilePath(d->path);
        showControlsForCurrentFile();
    }
    previewPart_->immediatelyCreateScreenImage();
    // Set last: from here on control updates are taken as edits, so those caused by the set-up
    // above could not be mistaken for them.
    d->shown = true;
}

// Prefers the bitmap on the screen and falls back on the preview's image when there is none or it
// cannot be wrapped. In both cases the tone-curve editor is given the same source, so the two
// histograms agree.
void KVRawDevelopPlugin::updateHistogram()
{
    // The histogram counts the screen image's pixels straight from its rows.
    if (ZRBitmapRef shown = previewView_->screenBitmap())
        if (auto image = TevImage::initWithBitmapImageRep(shown)) {
            histogramView_->setITevImage(image->object());
            updateHistogramOfToneCurvePanelController();
            return;
        }
    histogramView_->setImage(previewView_->screenImage());
    updateHistogramOfToneCurvePanelController();
}

void KVRawDevelopPlugin::updateHistogramOfToneCurvePanelController()
{
    ZRToneCurveView* editor = rawDevControl_->toneCurveEditor();
    if (!editor)
        return;
    // The curves are drawn over the histogram of what the preview shows.
    if (ITevImage* image = histogramView_->getITevImage())
        editor->setITevImage(image);
    else
        editor->setImage(histogramView_->image());
    editor->setNeedsDisplay();
}

// The end of the chain for quick and high-quality images. The controls are enabled after the
// preview has its picture, because they ask the preview whether it has one.
void KVRawDevelopPlugin::showPicture(const ZRBitmapRef& image)
{
    if (!image || !development_ || !development_->property)
        return;
    previewView_->showFilteredImage(image);
    updateHistogram();
    // The open navigator keeps the developed picture for when the preview has no screen image.
    if (navigatorOpened_)
        KVNavigator::sharedNavigator()->imageView()->setTevImage(image);
    setControllAriaEnableOrDisableWhetherFileSelected();
    onMagnificationForOriginalIsChangedNotification(nullptr);
}


// True means that there is nothing left to wait for: no file, or a picture shown with no pass
// running and no screen image pending. False means that the file did not open, that its pass gave
// nothing, or that the time ran out. A failed repeat with an older picture on show still counts as
// true. The loop runs the main run loop in steps of 10 ms, since the results arrive through it.
bool KVRawDevelopPlugin::waitForDevelopment(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (!filePath_)
            return true;
        auto d = development_;
        if (d && d->failed)
            return false;
        if (d && d->shown && !isDeveloping() && !previewPart_->isScreenImageTimerPending())
            return true;
        if (d && d->passFailed && !d->shown && !isDeveloping())
            return false;
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Parameters.

pf::Value KVRawDevelopPlugin::parametersForFile(const std::string& path) const
{
    return paramStore_ ? paramStore_->parameterForPath(path) : pf::Value();
}

// Stores the full record of the current file. The controls are trusted only when they show this
// file; before that they may hold the values of the last one, and the stored record is written
// back in their place.
void KVRawDevelopPlugin::saveParameters()
{
    if (!filePath_)
        return;
    // The controls show the current file once it is developed; before, its stored parameters stand.
    pf::Value params = rawDevControl_->isAttached() && rawDevControl_->imageFilePath() == *filePath_
                           ? collectParameters()
                           : parametersForFile(*filePath_);
    paramStore_->setParameter_forPath(params.isDictionary() ? params : pf::Value(pf::Dictionary{}), *filePath_);
    // Raised so that the call below does not return at once; that call clears it again.
    editFlag_ = true;
    saveParametersNotIncludeDevelopment();
}

// Updates the angle and the shooting-setting mark in the stored record and leaves the sections as
// stored. Without an edit since the last save nothing is written, so looking through files does
// not create records for them.
void KVRawDevelopPlugin::saveParametersNotIncludeDevelopment()
{
    if (!filePath_ || !editFlag_)
        return;
    pf::Value stored = parametersForFile(*filePath_);
    pf::Dictionary copy = stored.isDictionary() ? stored.dictionaryValue() : pf::Dictionary{};
    copy[kPreviewAngleKey] = pf::Value(std::int64_t(previewView_->angle()));
    copy[kShootingSettingKey] = pf::Value(shootingSetting_);
    paramStore_->setParameter_forPath(pf::Value(copy), *filePath_);
    editFlag_ = false;
}

// Takes over from the record what the controls do not handle: the shooting-setting mark, the
// trimming frame and the membership in editedSet_. The sections themselves reach the controls
// through showControlsForCurrentFile once the file is developed.
void KVRawDevelopPlugin::loadParameters()
{
    if (!filePath_)
        return;
    const pf::Value stored = parametersForFile(*filePath_);
    if (!stored.isDictionary())
        return;
    shootingSetting_ = !paramStore_->isFileEdited(*filePath_);
    // Points into the local record above and must not be kept beyond this method.
    const pf::Value* trimming = nullptr;
    if (auto it = stored.dictionaryValue().find("zrTrimming"); it != stored.dictionaryValue().end())
        trimming = &it->second;
    // A frame still to be shown: the stored one, turned back from the angle it was stored at.
    if (addTrimmingFrameFlag_ && trimming && trimming->isDictionary()) {
        const pf::Value& a = stored[kPreviewAngleKey];
        addTrimmingFrameForSection(*trimming, a.isNumber() ? int32_t(a.integerValue()) : previewView_->angle(), true);
    }
    // A file that already has an active crop counts as prepared, so its next edit does not replace
    // that crop by the camera's.
    if (trimming && trimming->isDictionary() && (*trimming)["zrTrimmingApply"].boolValue())
        editedSet_.insert(*filePath_);
}

// ---------------------------------------------------------------------------
// View modes, zoom and tools.

void KVRawDevelopPlugin::setViewModeToFit(pf::Object*)
{
    previewView_->setViewMode(2);
}

void KVRawDevelopPlugin::setViewModeToActualSize(pf::Object*)
{
    previewView_->setMagnification(1.0);
}

void KVRawDevelopPlugin::onSetMagnification(pf::Object* sender)
{
    // A tag outside the three menu entries leaves the zoom as it is.
    switch (ZRPluginSenderTag(sender)) {
    case 10003: previewView_->setMagnification(0.5); break;
    case 10004: previewView_->setMagnification(1.0); break;
    case 10005: previewView_->setMagnification(2.0); break;
    default: return;
    }
}

void KVRawDevelopPlugin::onZoomIn(pf::Object*)
{
    previewView_->onZoomIn();
}

void KVRawDevelopPlugin::onZoomOut(pf::Object*)
{
    previewView_->onZoomOut();
}

void KVRawDevelopPlugin::selectToolWithMatrixTag(int tag)
{
    using V = KVRawDevPluginView;
    // Each tag gives the preview a main tool followed by two alternatives: 0 starts with zooming
    // in, 1 with zooming out, 2 with the hand. Another tag switches the tools off.
    switch (tag) {
    case 0: previewView_->setMultiTool({V::ToolZoomIn, V::ToolHand, V::ToolZoomOut}); break;
    case 1: previewView_->setMultiTool({V::ToolZoomOut, V::ToolHand, V::ToolZoomIn}); break;
    case 2: previewView_->setMultiTool({V::ToolHand, V::ToolZoomIn, V::ToolZoomOut}); break;
    default: previewView_->setMultiTool({V::ToolNone, V::ToolNone, V::ToolNone}); break;
    }
}

void KVRawDevelopPlugin::onSelectTool(pf::Object* sender)
{
    auto* matrix = dynamic_cast<pf::Matrix*>(sender);
    const long tag = matrix ? matrix->selectedTag() : ZRPluginSenderTag(sender);
    // A click on the zoom tool that is already chosen zooms one step, so repeated clicks on the
    // button work like zoom commands. The first click just selects the tool. The hand has no such
    // second meaning.
    if (tag == prevTool_) {
        if (tag == 1)
            onZoomOut(nullptr);
        else if (tag == 0)
            onZoomIn(nullptr);
    }
    prevTool_ = int(tag);
    selectToolWithMatrixTag(int(tag));
}

// With the preference off, the record says fit to window whatever the user had chosen, so the next
// file opens fitted. It is called from setFilePath while the preview still has the old file's
// zoom.
void KVRawDevelopPlugin::saveImageSetting()
{
    if (defaults().integerForKey(kRetainMagnificationKey) != 0) {
        prevImageSetting_ = {{"viewMode", pf::Value(std::int64_t(previewView_->viewMode()))},
                             {"magnification", pf::Value(previewView_->magnification())},
                             {"prevScrollPosition", pf::Value(pf::Dictionary{{"x", pf::Value(0.0)}, {"y", pf::Value(0.0)}})}};
    } else {
        prevImageSetting_ = {{"viewMode", pf::Value(std::int64_t(2))}};
    }
}

// Any mode other than 2 is brought back by its magnification, not by the mode number. Before the
// first save the record is empty and the preview stays as it is.
void KVRawDevelopPlugin::restoreImageSetting()
{
    auto mode = prevImageSetting_.find("viewMode");
    if (mode == prevImageSetting_.end())
        return;
    const int m = int(mode->second.integerValue());
    if (m != 2) {
        if (auto mag = prevImageSetting_.find("magnification"); mag != prevImageSetting_.end())
            previewView_->setMagnification(mag->second.realValue());
    } else {
        previewView_->setViewMode(2);
    }
}

// ---------------------------------------------------------------------------
// The strip.

std::vector<TevKV3ThumbnailRef> KVRawDevelopPlugin::selectedThumbs() const
{
    return thumbnailView_ ? thumbnailView_->selectedThumbnailsSetIgnoreFilter(false) : std::vector<TevKV3ThumbnailRef>{};
}

std::vector<TevKV3ThumbnailRef> KVRawDevelopPlugin::checkedThumbs() const
{
    return thumbnailView_ ? thumbnailView_->checkedThumbObjIgnoreFilter(true) : std::vector<TevKV3ThumbnailRef>{};
}

// A thumbnail from the selection is preferred to one found by path, which matters when the strip
// holds more than one for the same file. Null when there is no file or the strip does not list it.
TevKV3ThumbnailRef KVRawDevelopPlugin::currentThumbnail() const
{
    if (!filePath_ || !thumbnailView_)
        return nullptr;
    for (const auto& t : thumbnailView_->selectedThumbnailsSetIgnoreFilter(true))
        if (t && t->fullPath() == *filePath_)
            return t;
    return thumbnailView_->thumbnailWithPath_ignoreFilter(*filePath_, true);
}

void KVRawDevelopPlugin::updateControlArea()
{
    if (!controlAreaViewController_ || !thumbnailView_)
        return;
    auto t = currentThumbnail();
    controlAreaViewController_->updateControlsWithThumbnail_thumbIndex_thumbCount(
        t, t ? thumbnailView_->indexOfThumbnail(t.get()) : kTevNotFound, thumbnailView_->numberOfThumbnails());
}

void KVRawDevelopPlugin::onClickThumbnail(const pf::Notification& n)
{
    // A click beside the thumbnails may leave a selection; then the one with the highest index
    // becomes current. With nothing selected there is no current file any more, and the control
    // area is told so before the preview is emptied.
    if (n.name() == "zrClickedNonThumbnailNotification") {
        auto indexes = thumbnailView_->selectedThumbnailsIndexesIgnoreFilter(false);
        if (!indexes.empty()) {
            auto t = thumbnailView_->thumbnailAtIndex(*std::max_element(indexes.begin(), indexes.end()));
            if (t) {
                controlAreaViewController_->updateControlsWithThumbnail_thumbIndex_thumbCount(
                    t, thumbnailView_->indexOfThumbnail(t.get()), thumbnailView_->numberOfThumbnails());
                setFilePath(t->fullPath());
            }
        } else {
            controlAreaViewController_->updateControlsWithThumbnail_thumbIndex_thumbCount(nullptr, kTevNotFound,
                                                                                         thumbnailView_->numberOfThumbnails());
            setFilePath(std::nullopt);
        }
        return;
    }
    // The notice names the file by its path. If the path is missing or not in the strip, the
    // thumbnail hit last is used, and without that the click is ignored.
    if (n.name() == "ClickedThumbnailNotification") {
        TevKV3ThumbnailRef t;
        const pf::Value& path = infoValue(n, "thumbFullpath");
        if (path.isString())
            t = thumbnailView_->thumbnailWithPath_ignoreFilter(path.stringValue(), false);
        if (!t)
            t = thumbnailView_->lastHitThumbnail();
        if (!t)
            return;
        controlAreaViewController_->updateControlsWithThumbnail_thumbIndex_thumbCount(
            t, thumbnailView_->indexOfThumbnail(t.get()), thumbnailView_->numberOfThumbnails());
        if (!t->fullPath().empty())
            setObjectPath_sender({t->fullPath()}, nullptr);
    }
}

void KVRawDevelopPlugin::notified(const pf::Notification& n)
{
    if (n.name() == "ThumbnailsChangedNotification")
        updateControlArea();
}

void KVRawDevelopPlugin::customThumbUpdated(const pf::Notification&)
{
    thumbnailView_->setNeedsDisplay();
}

// A null result means that the plugin has no picture of its own for this thumbnail. For an edited
// file the store supplies one made with the current parameters.
pf::ImageRef KVRawDevelopPlugin::thumbnailView_needThumbnailImageForSize_withThumbnail_index(
    TevKV3ThumbnailView* view, const pf::Size&, const TevKV3ThumbnailRef& t, std::size_t)
{
    if (view != thumbnailView_.get() || !t || t->fullPath().empty() || !paramStore_)
        return nullptr;
    return ZRImageFromBitmap(paramStore_->customThumbImageForPath(t->fullPath()));
}

// Draws a dotted frame around the current file's thumbnail, after the thumbnail itself so that it
// lies on top. A thumbnail whose paired file is current gets it too, since a pair is shown as one.
void KVRawDevelopPlugin::thumbnailView_didDrawThumbnail_index(TevKV3ThumbnailView* view, const TevKV3ThumbnailRef& t,
                                                               std::size_t index)
{
    if (view != thumbnailView_.get() || !t || !filePath_)
        return;
    auto paired = t->pairedThumbnail();
    if (t->fullPath() != *filePath_ && !(paired && paired->fullPath() == *filePath_))
        return;
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    const pf::Rect whole = view->calcWholeFrameWithThumbnail_index_frame(t, index, view->thumbFrameWithThumbnailIndex(index));
    gc->saveGraphicsState();
    // Without this the single points, which start at half coordinates, would be blurred over two
    // pixels. The setting is local to the saved graphics state.
    gc->setShouldAntialias(false);
    gc->setFillColor(pf::Color::colorWithCalibratedWhite(0.1, 1.0));
    // A dashed line, one point on and one off.
    const double left = whole.minX() + 0.5, bottom = whole.minY() + 0.5, right = whole.maxX() - 1, top = whole.maxY() - 1;
    // For a frame from x 10 to 110 the dots stand at 10.5, 12.5 and so on up to 108.5; the next
    // one would pass the right edge at 109.
    for (double x = left; x <= right; x += 2) {
        gc->fillRect(pf::Rect(x, bottom, 1, 1));
        gc->fillRect(pf::Rect(x, top, 1, 1));
    }
    for (double y = bottom; y <= top; y += 2) {
        gc->fillRect(pf::Rect(left, y, 1, 1));
        gc->fillRect(pf::Rect(right, y, 1, 1));
    }
    gc->restoreGraphicsState();
}

// The notice is posted here, so the last checked file, given as the one that was hit, can become
// the current one.
void KVRawDevelopPlugin::selectCheckedThumb(pf::Object*)
{
    auto checked = checkedThumbs();
    if (checked.empty())
        return;
    thumbnailView_->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(checked, checked.back(), false, true);
    thumbnailView_->setNeedsDisplay();
}

void KVRawDevelopPlugin::doShowHideThumbnail(pf::Object*)
{
    if (!thumbAreaSplitView_)
        return;
    thumbAreaSplitView_->setCanCollapse(true);
    // Collapses the strip when it is in a window and open; in the other cases the strip is opened.
    thumbAreaSplitView_->setCollapse(thumbnailView_->window() != nullptr && !thumbAreaSplitView_->getIsCollapse());
}

// The divider may go down as far as thumbnails of 640 points need, unless that would take the main
// area's minimum. For a height of 672, a divider of 3 and a need of 700 with a main minimum of
// 200, the room left is -31, so the limit becomes 672 - 3 - 200 = 469.
float KVRawDevelopPlugin::thumbAreaSplitView_constrainMaxCoordinate_ofSubviewAt(float proposed, int32_t divider)
{
    if (divider != 0 || !thumbAreaSplitView_)
        return proposed;
    const int lines = defaults().boolForKey(kThumbShowFileNameKey) ? 1 : 0;
    const int need = calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(
        pf::Size(640, 640), lines, thumbScrollView_.get(), thumbnailView_.get());
    const double V = thumbAreaSplitView_->frame().height(), D = thumbAreaSplitView_->dividerThickness();
    if (mainAreaMinHeight() > int(V - need - D))
        return float(V - D - mainAreaMinHeight());
    return float(need);
}

// The strip stays high enough for thumbnails of 60 points, with one line more when file names are
// shown. Divider 1 is held to the main area's minimum, and other dividers keep the proposed place.
float KVRawDevelopPlugin::thumbAreaSplitView_constrainMinCoordinate_ofSubviewAt(double proposed, int64_t divider)
{
    if (divider == 0) {
        const int lines = defaults().boolForKey(kThumbShowFileNameKey) ? 1 : 0;
        return float(calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(
            pf::Size(60, 60), lines, thumbScrollView_.get(), thumbnailView_.get()));
    }
    if (divider == 1)
        return mainAreaMinHeight();
    return float(proposed);
}

// The current file is released before it is deleted, so that no pass reads it and no save writes a
// record for it later. Its path is kept because the deletion can still fail; the follow-up method
// opens it again then.
void KVRawDevelopPlugin::willDeleteFilesNotification(const pf::Notification& n)
{
    const pf::Value& key = infoValue(n, "zrDeleteDialogWillDeleteFilesKey");
    if (key.isNil())
        return;
    willRestoreFilePath_ = filePath_;
    bool current = false;
    if (key.isString())
        current = filePath_ && key.stringValue() == *filePath_;
    else if (key.isArray())
        for (const auto& v : key.arrayValue())
            current = current || (filePath_ && v.isString() && v.stringValue() == *filePath_);
    if (current)
        setFilePath(std::nullopt);
}

void KVRawDevelopPlugin::pluginDidFileDelete_errorFiles_userCancel(const ZRPathArray&, const ZRPathArray& failed, bool)
{
    // The old file is opened again only when it is among those that could not be deleted. The
    // remembered path is dropped in either case, so that a later deletion does not bring it back.
    if (willRestoreFilePath_ && std::find(failed.begin(), failed.end(), *willRestoreFilePath_) != failed.end())
        setObjectPath_sender({*willRestoreFilePath_}, nullptr);
    willRestoreFilePath_.reset();
}

// The notice carries one path or a list of them. After the strip has dropped the files, and if no
// file is current, the first selected thumbnail whose file still exists is opened.
void KVRawDevelopPlugin::thumbnailDeletedNotification(const pf::Notification& n)
{
    const pf::Value& deleted = infoValue(n, "deletedPath");
    if (deleted.isNil() || !thumbnailView_)
        return;
    std::vector<std::string> gone;
    auto take = [&](const pf::Value& v) {
        if (v.isString())
            gone.push_back(v.stringValue());
    };
    if (deleted.isArray())
        for (const auto& v : deleted.arrayValue())
            take(v);
    else
        take(deleted);
    thumbnailView_->removeThumbnailsFromImagePaths(gone);
    if (!filePath_)
        for (const auto& t : thumbnailView_->getSelectedThumbObj())
            if (t && pf::FileManager::defaultManager().fileExistsAtPath(t->fullPath())) {
                setFilePath(t->fullPath());
                break;
            }
    updateControlArea();
}

// ---------------------------------------------------------------------------
// Check marks and develop-and-save.

void KVRawDevelopPlugin::setCheckStateOfSelection(bool on)
{
    for (const auto& t : selectedThumbs())
        if (t)
            t->setChecked(on);
    thumbnailView_->setNeedsDisplay();
}

void KVRawDevelopPlugin::setCheckStateOfAllThumbs(bool on)
{
    for (const auto& t : thumbnailView_->thumbnailsIgnoreFilter(false))
        if (t)
            t->setChecked(on);
    thumbnailView_->setNeedsDisplay();
}

// Compares first and redraws on a real change; it is called at each control update, often with the
// mark already set.
void KVRawDevelopPlugin::setCheckStateOfThumbnail_forPath(bool on, const std::string& path)
{
    if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(path, false); t && t->isChecked() != on) {
        t->setChecked(on);
        thumbnailView_->setNeedsDisplay();
    }
}

void KVRawDevelopPlugin::setCheckStateOfSelectedThumbnail(bool on)
{
    bool changed = false;
    for (const auto& t : selectedThumbs())
        if (t && t->isChecked() != on) {
            t->setChecked(on);
            changed = true;
        }
    if (changed)
        thumbnailView_->setNeedsDisplay();
}

void KVRawDevelopPlugin::onDevelopAndSave(pf::Object*)
{
    // Making the window first responder ends the editing of a text field, so a value still being
    // typed reaches the controls before they are read. When the window refuses, the responder is
    // taken away instead.
    if (auto* w = pluginView_->window())
        if (!w->makeFirstResponder(w))
            w->makeFirstResponder(nullptr);
    // The checked files are developed, not the selected ones. Without any the user gets a message,
    // and nothing is saved.
    const auto checked = checkedThumbs();
    if (checked.empty()) {
        ZRAlertDialogController a;
        if (_browsWindowControler)
            a.setFromWindow(_browsWindowControler->getWindow());
        a.doAlert(ZRAlertDialogController::localized("IDGM_ZR5_ERR_SELECT_NOFILE"));
        return;
    }
    // The export takes its parameters from the store, so changes that are only in the controls
    // have to be written now.
    if (isParameterChanged())
        saveParameters();
    auto command = std::make_shared<TevExportCommand>();
    command->setSrcThumbnailsArray(checked);
    command->setEnabledApplyScriptFile(false);
    command->setEnableExternalProcess(true);
    auto uncheck = pf::MenuItem::itemWithTitle(text("IDGZ_KL3_EXPORT_UNCHECK"));
    // The number travels with the menu item and comes back in the post-process notice, where it
    // tells that the user asked for finished files to be unchecked.
    uncheck->setRepresentedObject(pf::Value(std::int64_t(kUncheckPostProcess)));
    command->setExtraPostProcessItems({uncheck});
    exportCommand_ = command;
    // The job runs after mainProcess returns: its notices are heard until it ends.
    if (postProcessObserver_)
        pf::NotificationCenter::defaultCenter().removeObserver(postProcessObserver_);
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // Registered before the command starts, because files of a short job can be finished while
    // mainProcess is still running.
    postProcessObserver_ = observeNotification(kSavePostProcessNotification, nullptr, [this](const pf::Notification& n) {
        savePostProcessNotification(n);
    });
    const bool saved = command->mainProcess() && command->saved();
    // The command runs its dialogue inside this call, and the plugin can be left in that time.
    // Nothing of the screen may be touched then.
    if (isRetired())
        return;
    // After a cancelled export the parameters still count as changed.
    parameterChanged_ = !saved;
    thumbnailView_->setNeedsDisplay();
    if (!saved) {
        exportJobEnded();
        return;
    }
    TevAccessLogDB log(true);
    log.incrementLogDataCountWithLogType_withCount(259, 1);
    log.incrementLogDataCountWithLogType_withCount(270, std::int64_t(checked.size()));
    log.commit();
    // With no operation, or one that has already ended, there will be no later call, so the
    // observer is dropped here. Otherwise the end handler does it, by way of the main queue and
    // after asking the alive flag, since the job can outlast the plugin.
    if (auto op = command->operation(); !op || op->isFinished())
        exportJobEnded();
    else
        command->setJobEndHandler([this, alive] {
            pf::mainQueue().async([this, alive] {
                if (auto a = alive.lock(); a && *a)
                    exportJobEnded();
            });
        });
}

// May be called more than once, for example by the job's end and by pluginWillFinish: the token is
// emptied, and a second call finds nothing to remove.
void KVRawDevelopPlugin::exportJobEnded()
{
    if (postProcessObserver_) {
        pf::NotificationCenter::defaultCenter().removeObserver(postProcessObserver_);
        postProcessObserver_ = pf::ObserverToken();
    }
}

void KVRawDevelopPlugin::savePostProcessNotification(const pf::Notification& n)
{
    if (infoValue(n, "savePostProcess").integerValue() != kUncheckPostProcess)
        return;
    const pf::Value& source = infoValue(n, "sourceFilePath");
    if (!source.isString())
        return;
    // The path is copied because the block runs later, when the notification no longer exists.
    const std::string path = source.stringValue();
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // Checks and views change on the main thread.
    pf::mainQueue().async([this, alive, path] {
        if (auto a = alive.lock(); !a || !*a || isRetired())
            return;
        if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(path, true)) {
            t->setChecked(false);
            thumbnailView_->setNeedsDisplay();
        }
    });
}

// Gives the selected files and the current one their shooting settings back. The records are
// removed first, then everything derived from them is renewed: controls, strip pictures, edit
// caches and finally the current file's development. Later steps read the store and would bring
// back the old values if the removal came after them.
void KVRawDevelopPlugin::onInitializeParameters(pf::Object*)
{
    previewView_->setIsEditCache(false);
    std::vector<std::string> paths;
    for (const auto& t : selectedThumbs())
        if (t && !t->fullPath().empty())
            paths.push_back(t->fullPath());
    if (filePath_ && std::find(paths.begin(), paths.end(), *filePath_) == paths.end())
        paths.push_back(*filePath_);
    if (paths.empty())
        return;
    TevDatabase::removeRawDevParamsOfFiles_commit_withFileDBMgr(paths, true, nullptr);
    rawDevControl_->initControls();
    // The controls read the file again once it is developed.
    rawDevControl_->setImageFilePath({});
    // A null picture removes the edited view from the strip at once; the renewed pictures are made
    // by the high-priority run further down.
    paramStore_->setCustomThumbImage_forPathArray(nullptr, paths);
    thumbnailView_->setNeedsDisplay();
    loadParameters();
    previewPart_->applyFilterParameters_updateList_updateImage(collectParameters(), true, false);
    rawDevControl_->updatePreview();
    paramStore_->runThumbnailImageCreatingThreadHighPriorityForPathArray(paths);
    // An existing cache still shows the edited state. Its file id is noted here, and
    // pluginWillFinish asks the queue to update the noted ones.
    for (const auto& p : paths)
        if (auto cache = TevDatabase::editCacheFileForFile(p); cache && pf::FileManager::defaultManager().fileExistsAtPath(*cache))
            if (auto id = TevDatabase::fileIDOfFile(p))
                paramStore_->changedFileIDs().addObject(id);
    // A my-setting name left in a record goes too.
    TevDB4Ref<ITevDB4FileDBMgr> files;
    // All names are removed through one database manager and committed together after the loop,
    // not file by file.
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) == kTevDB4_OK && files) {
        for (const auto& p : paths)
            if (parametersForFile(p)[kMySettingsNameKey].isString())
                paramStore_->removeParameterForPath_withKey_fileDBMgr(p, kMySettingsNameKey, files.get());
        files->Commit(kTevDB4CommitFileChanges);
    }
    paletteSettings_->selectMySettingsAtIndex_doAction(0, false);
    // The current file is developed again from the start: nothing is stored for it now.
    if (filePath_ && stopDevelopment(kFileChangeStopLimit)) {
        startDevelopment();
        previewView_->runDevelopmentThread();
    }
}

// Copies the current file's stored record to the selected files, so unsaved control values are not
// included and callers save first. The current file is added when it is not selected. A file
// without a record passes on an empty dictionary.
void KVRawDevelopPlugin::onSetParametersToSelectedFiles(pf::Object*)
{
    std::vector<std::string> targets;
    for (const auto& t : thumbnailView_->selectedThumbnailsSetIgnoreFilter(true))
        if (t && !t->fullPath().empty())
            targets.push_back(t->fullPath());
    if (filePath_ && std::find(targets.begin(), targets.end(), *filePath_) == targets.end())
        targets.push_back(*filePath_);
    if (targets.empty() || !filePath_)
        return;
    const pf::Value params = parametersForFile(*filePath_);
    showExclusiveMessageIfNeededWithNewParameters_filesInArray(params, targets);
    paramStore_->setParameter_forPathArray(params.isDictionary() ? params : pf::Value(pf::Dictionary{}), targets);
    paramStore_->runThumbnailImageCreatingThreadForPathArray(targets);
}

// Unlike the command for the selection, this one does not add the current file to the targets.
// Without a current file there is nothing to copy and the checked ones stay as they are.
void KVRawDevelopPlugin::onSetParametersToCheckedFiles(pf::Object*)
{
    std::vector<std::string> targets;
    for (const auto& t : checkedThumbs())
        if (!t->fullPath().empty())
            targets.push_back(t->fullPath());
    if (targets.empty() || !filePath_)
        return;
    const pf::Value params = parametersForFile(*filePath_);
    showExclusiveMessageIfNeededWithNewParameters_filesInArray(params, targets);
    paramStore_->setParameter_forPathArray(params.isDictionary() ? params : pf::Value(pf::Dictionary{}), targets);
    paramStore_->runThumbnailImageCreatingThreadForPathArray(targets);
}

// Asks the user once when an art filter meets a picture mode that some file cannot combine with
// it. The files are opened in turn until the first conflict; the answer is kept in
// exclusivePolicy_ for all of them, and true tells that the question was put. Files that do not
// open are passed over.
bool KVRawDevelopPlugin::showExclusiveMessageIfNeededWithNewParameters_filesInArray(const pf::Value& parameters,
                                                                                  const std::vector<std::string>& paths)
{
    if (!parameters.isDictionary())
        return false;
    const pf::Value& art = parameters["zrArtFilter"];
    const pf::Value& mode = parameters["zrPictureMode"];
    // No art filter, or no picture-mode section, means that nothing can conflict; the files are
    // not opened at all.
    if (!art.isDictionary() || art["zrSettingType"].integerValue() == 0 || !mode.isDictionary())
        return false;
    const std::int64_t picture = mode["zrSettingValue"].integerValue();
    if (picture != 0 && picture != 7 && picture != 8)
        return false;
    for (const auto& path : paths) {
        auto property = TevImgProperty::openFile(path);
        if (!property)
            continue;
        bool conflicts = false;
        // Picture mode 0 conflicts with a file whose own finishing mode is 5. Modes 7 and 8
        // conflict when, in addition, the file's decoder does not support them, so a decoder has
        // to be set up to ask; the sensor data is not loaded for that.
        if (picture == 0) {
            conflicts = property->finishingMode() == 5;
        } else {
            auto proc = TevRawProcedure::newProcedure();
            if (!proc->setupProcWithImgProperty_loadBayer(property, false))
                continue;
            const bool unsupported = picture == 8 ? !proc->isSupportedFinishingMode(8) : !proc->isTintoraEnabled();
            conflicts = unsupported && property->finishingMode() == 5;
        }
        if (!conflicts)
            continue;
        ZRAlertDialogController a;
        if (_browsWindowControler)
            a.setFromWindow(_browsWindowControler->getWindow());
        exclusivePolicy_ = a.doAlertWithYESorNO(ZRAlertDialogController::localized("IDGM_KV2_MSG_PLURALS_APPLY_ARTFILTER_WITHOUT_LUSTREL"));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Commands and validation.

void KVRawDevelopPlugin::doPluginToolButton(pf::Object* sender)
{
    const long tag = ZRPluginSenderTag(sender);
    switch (tag) {
    // These two tags have two meanings. From a menu item they are the host's selection commands;
    // from one of the function's own buttons they step through the pictures, which needs a current
    // file.
    case 823:
    case 824:
        // From the function's own buttons: next and previous picture.
        if (dynamic_cast<pf::MenuItem*>(sender) == nullptr) {
            if (!filePath_)
                return;
            if (tag == 823)
                controlAreaViewController_->goNext(sender);
            else
                controlAreaViewController_->goPrevious(sender);
            updateControlArea();
            return;
        }
        runCommandAtHost(int(tag));
        return;
    case 297:
        return;
    case 3:
        onDevelopAndSave(sender);
        return;
    // Whatever is not handled here goes to the base class, so a new tag works for the host's
    // commands without an entry in this switch.
    default:
        ZRPlugin::doPluginToolButton(sender);
    }
}

void KVRawDevelopPlugin::runCommandAtHost(int tag)
{
    if (_browsWindowControler && !isRetired())
        _browsWindowControler->doPluginToolButton_tag(nullptr, tag);
}

// Answers whether an item is enabled and at the same time brings its title or check mark up to
// date, so it must run each time a menu opens. The cases below guard the use of the current path
// by testing that a file is open first.
std::optional<bool> KVRawDevelopPlugin::validateMenuItem(pf::MenuItem& item)
{
    const long tag = item.tag();
    auto* host = _browsWindowControler;
    const bool current = isPreviewImage();
    const bool attached = current && previewView_->hasImage();
    const auto selection = selectedThumbs();
    switch (tag) {
    case 90:
        item.setTitle(text(host && host->isStatusBarShow() ? "IDGZ_KV2_HIDE_STATUS_BAR" : "IDGZ_KV2_SHOW_STATUS_BAR"));
        return true;
    case 200:
        item.setTitle(text(host && host->isTreeShow() ? "IDGZ_KV2_HIDE_NAVIGATION" : "IDGZ_KV2_SHOW_NAVIGATION"));
        return true;
    case 10008:
        item.setTitle(text(thumbnailView_->window() && !(thumbAreaSplitView_ && thumbAreaSplitView_->getIsCollapse())
                               ? "IDGZ_KV2_HIDE_THUMBNAIL"
                               : "IDGZ_KV2_SHOW_THUMBNAIL"));
        return true;
    case KVRawDevPaletteSettings::kDeleteMenuTag:
        return paletteSettings_->canRemoveSelectedMySettings();
    case 10001:
        item.setTitle(text(navigatorOpened_ && KVNavigator::sharedNavigator()->isWindowVisible() ? "IDGZ_KV2_HIDE_NAVIGATOR"
                                                                                               : "IDGZ_KV2_SHOW_NAVIGATOR"));
        return true;
    case 10009:
        item.setState(previewView_->showHilite() ? pf::OnState : pf::OffState);
        return attached;
    case 10010:
        item.setState(previewView_->showShadow() ? pf::OnState : pf::OffState);
        return attached;
    // Commands that would change nothing are disabled: checks already as asked,
    // parameters that are the shooting settings, no file besides the current one.
    case 2250:
    case 2251: {
        // The shooting settings of an untouched file are not worth copying, so the command needs
        // an edited current file and at least one target other than it.
        if (!current || !paramStore_->isFileEdited(*filePath_))
            return false;
        const auto targets = tag == 2250 ? checkedThumbs() : thumbnailView_->selectedThumbnailsSetIgnoreFilter(true);
        return std::any_of(targets.begin(), targets.end(), [&](const TevKV3ThumbnailRef& t) { return t->fullPath() != *filePath_; });
    }
    case 2246:
    // The check command looks for an unchecked file and the uncheck command for a checked one: for
    // tag 2246 the comparison value is false, for 2247 it is true. With no selection the answer is
    // no.
    case 2247:
        return std::any_of(selection.begin(), selection.end(),
                           [&](const TevKV3ThumbnailRef& t) { return t->isChecked() == (tag == 2247); });
    case 2223: {
        auto edited = [&](const std::string& p) { return paramStore_->isFileEdited(p); };
        if (current && edited(*filePath_))
            return true;
        return std::any_of(selection.begin(), selection.end(), [&](const TevKV3ThumbnailRef& t) { return edited(t->fullPath()); });
    }
    case 2248:
    case 2249: {
        const auto all = thumbnailView_->thumbnailsIgnoreFilter(false);
        return std::any_of(all.begin(), all.end(), [&](const TevKV3ThumbnailRef& t) { return t->isChecked() == (tag == 2249); });
    }
    case 120:
    case 121:
    case 122:
        return current;
    case 2244:
        item.setState(defaults().boolForKey(kThumbShowFileNameKey) ? pf::OnState : pf::OffState);
        return true;
    case 2253: {
        // Selecting the checked ones changes the selection only when it differs.
        const auto checked = checkedThumbs();
        auto selected = thumbnailView_->selectedThumbnailsSetIgnoreFilter(true);
        auto key = [](const TevKV3ThumbnailRef& t) { return t->fullPath(); };
        std::vector<std::string> a, b;
        for (const auto& t : checked) a.push_back(key(t));
        for (const auto& t : selected) b.push_back(key(t));
        // Sorted because the two lists may come in different orders; without that an equal
        // selection would look different.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        return !checked.empty() && a != b;
    }
    case 2202:
    case 2203:
    case 2211:
    case 2212:
    case 2270:
        // These commands belong to the browse window, which answers for them; without one they are
        // disabled.
        return host ? host->validateMenuItem(item).value_or(false) : false;
    case 10003:
    case 10004:
    case 10005:
    case 280:
    case 281:
    case 282:
    case 283:
        return attached;
    case 10006:
    case 10007:
        return controlAreaViewController_->validateMenuItem(item).value_or(false);
    case 63:
    case 64:
        return !selection.empty();
    case 114:
        return thumbnailView_->numberOfThumbnails() > 0;
    case 700:
    case 701:
    case 702:
    case 703: {
        // Tag 703 means no mark and keeps its fixed title; the others take the host's name for the
        // mark when it has one.
        if (tag < 703 && host)
            if (auto name = host->markName(int(tag - 699)); !name.empty())
                item.setTitle(name);
        const auto& marks = controlAreaViewController_->colorMarkButtons();
        return !marks.empty() && marks.front()->isEnabled();
    }
    case 823:
    case 824:
        return controlAreaViewController_->selectionAButton() && controlAreaViewController_->selectionAButton()->isEnabled();
    case 830:
        return controlAreaViewController_->iSystemButton() && controlAreaViewController_->iSystemButton()->isEnabled();
    case 231:
    case 232:
    case 233:
    case 234:
        return validateThumbSizeMenuItem_withThumbnailView(item, thumbnailView_.get());
    case 2277:
        return gridLineView_->visibleGridLine();
    case 2276:
        item.setState(gridLineView_->visibleGridLine() ? pf::OnState : pf::OffState);
        return true;
    case 2271:
        item.setState(visibleFocusFrame_ ? pf::OnState : pf::OffState);
        return attached && focusFrameType_ == 1;
    case 3:
        return thumbnailView_->numberOfThumbnails() > 0;
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------
// Input and status bar.

bool KVRawDevelopPlugin::editView_willKeyDown(KVRawDevView&, const pf::Event& e)
{
    // Space goes on to the tools (the hand while it is held).
    if (e.keyCode == pf::KeyCode::Space)
        return false;
    return editView_willKeyDown(e);
}

void KVRawDevelopPlugin::editView_didMouseMoved(KVRawDevView& view, const pf::Event& e)
{
    const pf::Point at = view.pointOfEvent(e);
    rawDevView_mouseMovedToOriginalPoint(*previewView_, previewView_->originalPointForViewPoint(at), at);
}

void KVRawDevelopPlugin::editView_clickedFocusFrameWithEvent(KVRawDevView& view, const pf::Event& e)
{
    editView_clickedFocusFrameAtPoint(view.pointOfEvent(e));
}

std::optional<bool> KVRawDevelopPlugin::handleKeyDown(const pf::Event& e)
{
    return !editView_willKeyDown(e);
}

bool KVRawDevelopPlugin::editView_willKeyDown(const pf::Event& e)
{
    if (e.keyCode == pf::KeyCode::Delete || e.keyCode == pf::KeyCode::ForwardDelete) {
        if (_browsWindowControler)
            _browsWindowControler->doFileDelete(nullptr);
        return true;
    }
    if (e.keyCode == pf::KeyCode::PageUp) {
        controlAreaViewController_->goPrevious(nullptr);
        return false;
    }
    if (e.keyCode == pf::KeyCode::PageDown) {
        controlAreaViewController_->goNext(nullptr);
        return false;
    }
    if (!e.characters.empty()) {
        // Clearing bit 0x20 turns a lower-case ASCII letter into its capital: 'a' is 0x61 and
        // becomes 0x41, which is 'A'. Both cases of the two keys are thus caught by one
        // comparison.
        const unsigned char c = static_cast<unsigned char>(e.characters[0]) & ~0x20u;
        if ((c == 'A' || c == 'B') && _browsWindowControler) {
            _browsWindowControler->toggleSelectionBox(c == 'A' ? 1 : 2, thumbnailView_.get());
            updateControlArea();
        }
    }
    return true;
}

void KVRawDevelopPlugin::postStatus(const char* name, const std::string& s)
{
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(name, this,
                                                                                pf::Dictionary{{"string", pf::Value(s)}});
}

// Items are addressed from the end because the front varies: pluginStatusBarStrings leaves out
// what a file does not have. With seven items, 3 from the end is index 4, the magnification; 2 is
// the position and 1 the colour. A bar with fewer items is left alone.
void KVRawDevelopPlugin::setStatusItemFromEnd(int fromEnd, const std::string& s)
{
    if (!_browsWindowControler)
        return;
    const int n = _browsWindowControler->statusBarItemCount();
    if (n >= fromEnd)
        _browsWindowControler->setStatusBarItemWithString_atIndex(s, n - fromEnd);
}

// Writes the position and the colour under the pointer to the status bar and posts them as
// notices. The position is that of the original picture, converted to the way it is turned on the
// screen, while the colour comes from the screen image. Outside the picture both are cleared.
void KVRawDevelopPlugin::rawDevView_mouseMovedToOriginalPoint(KVRawDevPluginView& view, std::optional<pf::Point> p,
                                                              std::optional<pf::Point> viewPoint)
{
    if (!p || !view.hasImage()) {
        lastPointText_.clear();
        postStatus(kPointStatusNotification, "");
        postStatus(kColorStatusNotification, "");
        setStatusItemFromEnd(2, "");
        setStatusItemFromEnd(1, "");
        return;
    }
    const pf::Point shown =
        KVRawDevPluginView::displayedPointForOriginalPoint_angle_originalSize(*p, view.angle(), view.originalImageSize());
    lastPointText_ = ZRFormatString("X:%d, Y:%d", {std::int64_t(shown.x), std::int64_t(shown.y)});
    postStatus(kPointStatusNotification, lastPointText_);
    setStatusItemFromEnd(2, lastPointText_);
    // The colour shown under the pointer: the screen image's pixel there.
    std::string colour;
    pf::Point onScreen, clipped;
    int rgb[3] = {0, 0, 0};
    if (viewPoint && view.convertViewPoint_toImagePoint_calcWithScreenImage(*viewPoint, &onScreen, true)) {
        view.clipPoint_toPoint_calcWithScreenImage(onScreen, &clipped, true);
    }
    if (viewPoint && view.getColorRed_green_blue_alpha_ofScreenImagePoint(&rgb[0], &rgb[1], &rgb[2], nullptr, clipped)) {
        colour = ZRFormatString("R:%d, G:%d, B:%d", {std::int64_t(rgb[0]), std::int64_t(rgb[1]), std::int64_t(rgb[2])});
        // Posted directly and not through postStatus, because listeners get the three numbers as
        // well as the text.
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            kColorStatusNotification, this,
            pf::Dictionary{{"string", pf::Value(colour)},
                           {"zrStatusBarAppContext", pf::Value(pf::Dictionary{{"red", pf::Value(std::int64_t(rgb[0]))},
                                                                               {"green", pf::Value(std::int64_t(rgb[1]))},
                                                                               {"blue", pf::Value(std::int64_t(rgb[2]))}})}});
    } else {
        postStatus(kColorStatusNotification, "");
    }
    setStatusItemFromEnd(1, colour);
}

// A magnification of 0.333 becomes "33.3%". Without a picture four blanks are returned, so that
// the item still takes its place in the bar when the list of strings is built.
std::string KVRawDevelopPlugin::magnificationStatusBarString() const
{
    if (!previewView_ || !previewView_->hasImage())
        return "    ";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(float(previewView_->magnification()) * 100.0f));
    return std::string(buf) + "%";
}

void KVRawDevelopPlugin::onMagnificationForOriginalIsChangedNotification(const pf::Notification*)
{
    const std::string s = previewView_ && previewView_->hasImage() ? magnificationStatusBarString() : std::string();
    postStatus(kMagnificationStatusNotification, s);
    setStatusItemFromEnd(3, s);
}

// The first items depend on what the Exif data offers; the last three are fixed as magnification,
// position and colour, the latter two blank until the pointer moves. setStatusItemFromEnd relies
// on this ending, so new items belong in front of it.
std::optional<std::vector<std::string>> KVRawDevelopPlugin::pluginStatusBarStrings()
{
    std::vector<std::string> out;
    if (!isPreviewImage())
        return out;
    const std::string& path = *filePath_;
    std::string name = pf::FileManager::lastPathComponent(path);
    // The extension is cut at the last dot: "P1010001.ORF" becomes "P1010001". A dot in first
    // place is part of the name and stays.
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    out.push_back(name);
    if (auto exif = ZRExifInfo::initWithPath_readOnly(path, true)) {
        if (auto d = exif->stringOfDateOriginalBySystemOrder_withTime_yearIsFourDigit_includeDB(true, true, false, true))
            out.push_back(*d);
        if (pf::FileManager::defaultManager().fileExistsAtPath(path))
            if (auto px = exif->stringOfPixels())
                out.push_back(*px);
        if (auto model = exif->stringOfModelname()) {
            std::string m = *model;
            // White space around the camera's name is removed, and a name that consists of nothing
            // else is left out instead of taking an empty item.
            const auto b = m.find_first_not_of(" \t\r\n"), e = m.find_last_not_of(" \t\r\n");
            m = b == std::string::npos ? std::string() : m.substr(b, e - b + 1);
            if (!m.empty())
                out.push_back(m);
        }
    }
    out.push_back(magnificationStatusBarString());
    out.push_back("    ");
    out.push_back("    ");
    return out;
}

std::optional<std::string> KVRawDevelopPlugin::getSelectedPath()
{
    if (filePath_)
        return *filePath_;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Control area.

void KVRawDevelopPlugin::setControllAriaEnableOrDisableWhetherFileSelected()
{
    if (!controlAreaViewController_)
        return;
    // The control area is updated first, because the loop below then sets the enabled state of
    // some of the same buttons and has to have the last word.
    updateControlArea();
    const bool open = isPreviewImage() && previewView_->hasImage();
    auto& c = *controlAreaViewController_;
    for (const auto& b : {c.iSystemButton(), c.fitButton(), c.actualSizeButton(), c.hiliteButton(), c.shadowButton(),
                          c.rotateCWButton(), c.rotateCCWButton()})
        if (b)
            b->setEnabled(open);
    if (c.toolMatrix())
        c.toolMatrix()->setEnabled(open);
    if (open && c.iSystemButton()) {
        // The full-size button is disabled when the stored preview quality is 0. A key that was
        // never set is no zero and leaves the button enabled.
        const auto quality = defaults().objectForKey(kPreviewQualityKey);
        if (!quality.isNil() && quality.integerValue() == 0)
            c.iSystemButton()->setEnabled(false);
    }
    // Develop-and-save depends on the strip having files and not on the picture in the preview.
    if (developButton_)
        developButton_->setEnabled(thumbnailView_->numberOfThumbnails() > 0);
}

void KVRawDevelopPlugin::showStartupWarning()
{
    // Called a second after the view was added, so it asks again whether the plugin is still the
    // one on the screen; an alert about RAW import would otherwise appear over another function.
    if (defaults().boolForKey(kHideStartupWarningKey) || isRetired())
        return;
    if (!_browsWindowControler || _browsWindowControler->getCurrentPluginType() != ZRPluginTypeRawDevelop)
        return;
    ZRAlertDialogController a;
    a.setFromWindow(_browsWindowControler->getWindow());
    a.setCheckBoxTitle(ZRAlertDialogController::localized("IDGZ_KV2_DONT_SHOW_AGAIN"));
    bool checked = false;
    a.doAlertWithCheck_isCheckResult(ZRAlertDialogController::localized("IDGM_KL3_WARNIG_IMPORT"), &checked);
    if (checked) {
        defaults().setBool_forKey(true, kHideStartupWarningKey);
        defaults().synchronize();
    }
}

int KVRawDevelopPlugin::showParameterIsChangedMessage(pf::Object*)
{
    ZRAlertDialogController a;
    if (_browsWindowControler)
        a.setFromWindow(_browsWindowControler->getWindow());
    a.setRightButtonTitle(text("IDGZ_YES"));
    a.setCenterButtonTitle(text("IDGZ_NO"));
    a.setLeftButtonTitle(text("IDGZ_CANCEL"));
    return a.doAlertThreeButton(ZRAlertDialogController::localized("IDGM_KL3_MSG_EXPORT_RAW_DEVELOPMENT"));
}

void KVRawDevelopPlugin::doNext(pf::Object* sender)
{
    controlAreaViewController_->goNext(sender);
}

void KVRawDevelopPlugin::doPrevious(pf::Object* sender)
{
    controlAreaViewController_->goPrevious(sender);
}

// A step to another picture reported by the control area takes the same way as a click in the
// strip, including the my-setting name and the status bar.
void KVRawDevelopPlugin::controlAreaViewController_didMoveToThumbnail(TevControlAreaViewController&,
                                                                     const TevKV3ThumbnailRef& t)
{
    if (t && !t->fullPath().empty())
        setObjectPath_sender({t->fullPath()}, nullptr);
}

void KVRawDevelopPlugin::pushedISystemButton(pf::Object*)
{
    // The full-size development of the current file, as a job of the shared queue.
    if (!filePath_ || !development_ || !development_->procedure)
        return;
    // The animation starts before the request and is stopped when no job came of it. Otherwise it
    // runs until the finished picture arrives in rawDevView_showImageWithExportItem.
    controlAreaViewController_->startAnimationOfISystemButtonWithInterval(0.07);
    if (!previewView_->showHighResImage())
        controlAreaViewController_->stopAnimationOfISystemButton();
}

void KVRawDevelopPlugin::showAsyncProgress(const pf::Notification* n)
{
    // A notice without this entry, or a call without a notice, counts as a scaled update. The
    // progress window appears for files or filters known to be slow, and not while the preview
    // shows an edit cache.
    const pf::Value scaled = n ? infoValue(*n, "updateScaledImage") : pf::Value();
    const bool needs = rawDevControl_->isApicalRaw() || rawDevControl_->isHighResRaw() ||
                       previewView_->filterImage()->shouldShowProgress();
    if (!previewView_->isEditCache() && needs && (scaled.isNil() || scaled.boolValue()))
        KVAsyncProgressDialog::sharedDialog()->showWindowForView(previewView_.get());
    if (controlAreaViewController_)
        controlAreaViewController_->stopAnimationOfISystemButton();
}

void KVRawDevelopPlugin::hideAsyncProgress(const pf::Notification*)
{
    KVAsyncProgressDialog::sharedDialog()->closeWindow();
    if (!controlAreaViewController_)
        return;
    // The animation goes on when the file has been edited and the preview shows a reduced picture;
    // it is stopped when nothing was edited or the picture is at full size.
    if (!editFlag_ || previewView_->subSampling() <= 1)
        controlAreaViewController_->stopAnimationOfISystemButton();
    else
        controlAreaViewController_->startAnimationOfISystemButtonWithInterval(0.07);
}

void KVRawDevelopPlugin::rawDevView_showImageWithExportItem(KVRawDevView&, const KVRawDevExportItem& item)
{
    controlAreaViewController_->stopAnimationOfISystemButton();
    if (!filePath_)
        return;
    KVRawDevPreviewPart::ExportItem shown{item.hasResult, item.resultCode, item.sourcePath, item.destinationPath,
                                         item.subSampling};
    // The part decides whether the item belongs to the current file and its job folder, and then
    // calls the block with the file. The block has to read the file before it returns, because the
    // part deletes it afterwards.
    previewPart_->showImageWithExportItem(shown, *filePath_, KVRawDevView::highResJobFolder(),
                                          [this](const std::string& file, int) {
                                              if (previewView_->showCacheFile_createScreenImage(file, true)) {
                                                  previewView_->setIsEditCache(false);
                                                  updateHistogram();
                                              }
                                          });
}

// The delegate methods of this group compare the controller with the plugin's own and pass the
// matching button on as the sender, so that the command sees the same as if it had been pressed
// directly.
void KVRawDevelopPlugin::controlAreaViewControllerShowHighResImage(TevControlAreaViewController& c)
{
    if (&c == controlAreaViewController_.get())
        pushedISystemButton(c.iSystemButton().get());
}

void KVRawDevelopPlugin::controlAreaViewControllerSelectedTool(TevControlAreaViewController& c)
{
    if (&c == controlAreaViewController_.get())
        onSelectTool(c.toolMatrix().get());
}

void KVRawDevelopPlugin::controlAreaViewControllerFit(TevControlAreaViewController& c)
{
    if (&c == controlAreaViewController_.get())
        setViewModeToFit(c.fitButton().get());
}

void KVRawDevelopPlugin::controlAreaViewControllerActualSize(TevControlAreaViewController& c)
{
    if (&c == controlAreaViewController_.get())
        setViewModeToActualSize(c.actualSizeButton().get());
}

void KVRawDevelopPlugin::controlAreaViewControllerShowHilite(TevControlAreaViewController& c)
{
    if (&c == controlAreaViewController_.get())
        onShowHideHilite(c.hiliteButton().get());
}

void KVRawDevelopPlugin::controlAreaViewControllerShowShadow(TevControlAreaViewController& c)
{
    if (&c == controlAreaViewController_.get())
        onShowHideShadow(c.shadowButton().get());
}

// Channels 1 to 4 keep their number and 0, all channels, becomes 5. For anything else the result
// is 0, which followHistogramChannel takes as a sign to leave the preview's channel as it was.
int KVRawDevelopPlugin::warningChannelForHistogramChannel(int channel)
{
    // The histogram's all-channels view warns on every channel (5); the others warn alike.
    if (channel == 0)
        return 5;
    return channel >= 1 && channel <= 4 ? channel : 0;
}

void KVRawDevelopPlugin::followHistogramChannel()
{
    if (const int code = warningChannelForHistogramChannel(histogramView_->visibleChannel()); code != 0)
        previewView_->setVisibleHiliteShadowChannel(code);
}

void KVRawDevelopPlugin::onVisibleChannelOfHistogramViewIsChanged(const pf::Notification*)
{
    followHistogramChannel();
    if (!controlAreaViewController_)
        return;
    // The buttons are corrected towards off alone: if the view shows no warnings any more after
    // the channel change, a button still lit would be wrong.
    if (auto b = controlAreaViewController_->shadowButton(); b && !previewView_->showShadow())
        b->setState(pf::OffState);
    if (auto b = controlAreaViewController_->hiliteButton(); b && !previewView_->showHilite())
        b->setState(pf::OffState);
}

void KVRawDevelopPlugin::onShowHideHilite(pf::Object*)
{
    // The channel is set before the warnings are switched on, so the first picture drawn with them
    // already uses the channel chosen in the histogram.
    followHistogramChannel();
    previewView_->setShowHilite(!previewView_->showHilite());
    if (auto b = controlAreaViewController_->hiliteButton())
        b->setState(previewView_->showHilite() ? pf::OnState : pf::OffState);
}

void KVRawDevelopPlugin::onShowHideShadow(pf::Object*)
{
    followHistogramChannel();
    previewView_->setShowShadow(!previewView_->showShadow());
    if (auto b = controlAreaViewController_->shadowButton())
        b->setState(previewView_->showShadow() ? pf::OnState : pf::OffState);
}

void KVRawDevelopPlugin::controlAreaViewControllerToggleFocusFrame(TevControlAreaViewController& c)
{
    // The button has changed its state before this call, so the state is read and not reversed.
    // The menu command goes the other way: it reverses the stored value and then sets the button.
    if (&c == controlAreaViewController_.get() && c.focusFrameButton())
        setVisibleFocusFrame(c.focusFrameButton()->state() == pf::OnState);
}

void KVRawDevelopPlugin::controlAreaViewControllerRotateCW(TevControlAreaViewController&)
{
    rotateCW(nullptr);
}

void KVRawDevelopPlugin::controlAreaViewControllerRotateCCW(TevControlAreaViewController&)
{
    rotateCCW(nullptr);
}

void KVRawDevelopPlugin::controlAreaViewControllerShowHideGridLine(TevControlAreaViewController&)
{
    toggleVisibleGridLine(nullptr);
}

void KVRawDevelopPlugin::controlAreaViewController_command(TevControlAreaViewController&, int tag)
{
    runCommandAtHost(tag);
    updateControlArea();
}

// ---------------------------------------------------------------------------
// Focus frames, grid and rotation.

void KVRawDevelopPlugin::setFocusFrameInfoWithExifInfo(const ZRExifInfo* exif)
{
    // The last file's frames are removed first, so each early return below leaves the preview
    // without any.
    focusFrameType_ = 0;
    focusFrameRects_.clear();
    previewView_->setFocusFrameRects_visible({}, false);
    if (!exif)
        return;
    // Frames are used when the first flag is 1 and the second is not 0; a shorter list counts as
    // no information.
    const auto flags = exif->focusFrameFlag();
    if (flags.size() < 2 || flags[0] != 1 || flags[1] == 0)
        return;
    auto rects = exif->focusFrameRect();
    if (rects.empty())
        return;
    // For files other than RAW the frames are turned with the picture. At 90 degrees a frame (100,
    // 200, 50, 40) in a 4000 x 3000 picture moves to x 3000 - 240 = 2760 and y 100 and becomes 40
    // wide and 50 high.
    if (exif->format() != kZRFileTypeRAW) {
        const int32_t angle = ZRExifInfo::convertOrientationToAngle(exif->orientation());
        const pf::Size size = exif->outputImageSize();
        for (auto& r : rects) {
            // Brings the angle into 0 to 359, because the remainder of a negative number is
            // negative in C++: -90 becomes 270.
            switch (((angle % 360) + 360) % 360) {
            case 90: r = pf::Rect(size.height - r.maxY(), r.minX(), r.height(), r.width()); break;
            case 180: r = pf::Rect(size.width - r.maxX(), size.height - r.maxY(), r.width(), r.height()); break;
            case 270: r = pf::Rect(r.minY(), size.width - r.maxX(), r.height(), r.width()); break;
            default: break;
            }
        }
    }
    focusFrameType_ = 1;
    focusFrameRects_ = rects;
    previewView_->setFocusFrameRects_visible(focusFrameRects_, visibleFocusFrame_);
}

// The wish is stored even when the present file has no frames, so the next file that has some
// follows it. The preview itself is told to show them only if there are any.
void KVRawDevelopPlugin::setVisibleFocusFrame(bool on)
{
    visibleFocusFrame_ = on;
    previewView_->setFocusFrameRects_visible(focusFrameRects_, on && focusFrameType_ == 1);
    defaults().setBool_forKey(on, kFocusFrameKey);
    defaults().synchronize();
}

void KVRawDevelopPlugin::toggleVisibleFocusFrame(pf::Object*)
{
    setVisibleFocusFrame(!visibleFocusFrame_);
    if (auto b = controlAreaViewController_->focusFrameButton())
        b->setState(visibleFocusFrame_ ? pf::OnState : pf::OffState);
}

// No file is open when this runs at load, so just the member and the button are set; the frames of
// the first file pick up the value in setFocusFrameInfoWithExifInfo.
void KVRawDevelopPlugin::restoreVisibleFocusFrame()
{
    const bool on = defaults().boolForKey(kFocusFrameKey);
    if (auto b = controlAreaViewController_->focusFrameButton())
        b->setState(on ? pf::OnState : pf::OffState);
    visibleFocusFrame_ = on;
}

bool KVRawDevelopPlugin::editView_clickedFocusFrameAtPoint(const pf::Point& p)
{
    if (!previewView_->hasImage())
        return false;
    // The frames are kept in picture coordinates and converted for each click, so the test stays
    // right after zooming or scrolling. The first frame that contains the point decides.
    for (const auto& f : focusFrameRects_) {
        if (KVRawDevView::focusFrameHitRect(previewView_->viewRectForOriginalRect(f)).contains(p)) {
            setViewModeToActualSize(nullptr);
            return true;
        }
    }
    return false;
}

void KVRawDevelopPlugin::toggleVisibleGridLine(pf::Object*)
{
    const bool on = !gridLineView_->visibleGridLine();
    gridLineView_->setVisibleGridLine(on);
    if (auto b = controlAreaViewController_->gridLineButton())
        b->setState(on ? pf::OnState : pf::OffState);
    defaults().setBool_forKey(on, kGridVisibleKey);
}

void KVRawDevelopPlugin::changeGridLineColor(pf::Object*)
{
    TevKV3LiveGridLineStateWindowController controller;
    if (TevKV3LiveGridLineState state; state.loadFromUserDefaults_withKey(defaults(), kGridStateKey))
        controller.applyWindowState(state);
    // Leaving the dialogue without 1 keeps the stored grid and the one on the screen. An accepted
    // state is stored and applied at once, and grid and preview are both redrawn because one lies
    // over the other.
    if (controller.runModal() != 1)
        return;
    const TevKV3LiveGridLineState chosen = controller.windowState();
    chosen.saveToUserDefaults_withKey(defaults(), kGridStateKey);
    chosen.applyToLiveGridLineManager(gridLineView_->lineManagerNormal());
    gridLineView_->setNeedsDisplay();
    previewView_->setNeedsDisplay();
}

// Turns the file through the host first and the preview after it, so the two cannot differ when
// the host declines. The view and the preview part are given the new angle before the digital
// shift is applied again, since its filter is built for the angle on the screen.
void KVRawDevelopPlugin::rotateWithAngle(int32_t angle)
{
    if (!filePath_ || !_browsWindowControler)
        return;
    // The file is turned by the host; a file it does not turn keeps its preview.
    if (!_browsWindowControler->rotateThumbAngle_withPathArray(std::uint32_t(angle), {*filePath_}))
        return;
    previewView_->setAngle(previewView_->angle() + angle);
    previewPart_->setPreviewAngle(previewView_->angle());
    // The trimming frame turns with the picture.
    rawDevControl_->setRotateAngle(angle);
    reapplyDigitalShift();
    // Makes the next save write the new angle into the record, even if no parameter was touched.
    editFlag_ = true;
}

// Digital shift works along the directions of the picture as shown, so a turn makes the existing
// filter, the strip picture and the edit cache out of date. Without an active shift nothing of
// this is needed.
void KVRawDevelopPlugin::reapplyDigitalShift()
{
    if (rawDevControl_->digitalShiftView()->fieldValue("zrDigitalShiftApply").value_or(0) == 0)
        return;
    previewView_->setIsEditCache(false);
    rawDevControl_->setParameterIsChanged(true);
    previewPart_->applyFilterParameters_updateList_updateImage(collectParameters(), true, false);
    rawDevControl_->updatePreview();
    if (!filePath_)
        return;
    paramStore_->runThumbnailImageCreatingThreadForPathArray({*filePath_});
    // The cache is not rebuilt at once; its id is noted for the update that pluginWillFinish
    // requests, so several turns in a row cost one rebuild.
    if (const auto cache = TevDatabase::editCacheFileForFile(*filePath_);
        cache && pf::FileManager::defaultManager().fileExistsAtPath(*cache))
        paramStore_->changedFileIDs().addObject(TevDatabase::fileIDOfFile(*filePath_));
}

void KVRawDevelopPlugin::rotateCW(pf::Object*)
{
    rotateWithAngle(90);
    thumbnailView_->setNeedsDisplay();
}

void KVRawDevelopPlugin::rotateCCW(pf::Object*)
{
    rotateWithAngle(-90);
    thumbnailView_->setNeedsDisplay();
}

void KVRawDevelopPlugin::rotate180(pf::Object*)
{
    rotateWithAngle(180);
    thumbnailView_->setNeedsDisplay();
}

// ---------------------------------------------------------------------------
// Leaving.

std::optional<bool> KVRawDevelopPlugin::pluginWillFinish()
{
    // Saved while the preview still has its angle and the file is still current. The caches noted
    // during the session are handed to the queue next, which works on after the plugin has gone.
    saveParametersNotIncludeDevelopment();
    if (auto queue = TevOperationQueue::sharedQueue())
        queue->requestAsyncUpdateCacheWithFileIDArray(paramStore_->changedFileIDs().allObjects());
    previewView_->setShowHilite(false);
    previewView_->setShowShadow(false);
    // Makes a delayed redevelopment find a newer number and do nothing; otherwise it could start a
    // pass after the one being stopped here.
    ++redevelopGeneration_;
    stopDevelopment(kFinishStopLimit);
    paramStore_->stopThumbnailImageCreatingThread();
    // The automatic copy takes its values from the controls, so it has to be made while they still
    // show the file.
    if (defaults().integerForKey(kKeepSettingKey) != 0)
        paletteSettings_->saveMySettingsWithName_isAutoSave(std::nullopt, true);
    exportJobEnded();
    if (controlAreaViewController_)
        controlAreaViewController_->stopAnimationOfISystemButton();
    if (thumbnailView_) {
        // Thumbnails and option belong to the data source shared with the browse window. Check
        // marks, hidden ones included, and the check-box style are taken back so that nothing of
        // this function stays visible there.
        for (const auto& t : thumbnailView_->thumbnailsIgnoreFilter(true))
            if (t)
                t->setChecked(false);
        if (auto ds = thumbnailView_->dataSource(); ds && ds->thumbViewOption())
            ds->thumbViewOption()->setCheckStyle(0);
    }
    saveThumbAreaHeightWithKey(kThumbAreaHeightKey);
    savePaletteState();
    if (thumbnailView_) {
        thumbnailView_->stopBackgroundProcessing();
        thumbnailView_->setDelegate(nullptr);
    }
    if (thumbAreaSplitView_)
        thumbAreaSplitView_->setDelegate(nullptr);
    if (navigatorOpened_) {
        // The navigator stops following the preview and closes without telling anyone.
        auto* nav = KVNavigator::sharedNavigator();
        // Saving is stopped before the window is hidden, or the stored state would say that the
        // user had closed it and the next session would not open it.
        nav->stopSavingState();
        nav->imageView()->setUseTargetViewImage(savedNavUseTargetViewImage_);
        nav->setTargetView(nullptr);
        nav->hideWindow();
    }
    // The views can live on for a while after this call, held by the window or by queued work, so
    // the links back to this object and from the control to the preview are cut here and not left
    // to the destructor.
    rawDevControl_->setDelegate(nullptr);
    rawDevControl_->setPreviewView(nullptr);
    previewView_->setDelegate(nullptr);
    return true;
}
