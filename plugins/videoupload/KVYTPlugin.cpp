/*
 * Collects movies in an upload list and hands them to a settings pane, which starts the upload.
 * Movies come from the browse strip, from the host or from a drop, and all of them pass through
 * addThumbnailWithPathArray(), which sorts out duplicates and refused files. Selection changes in
 * the list are pushed to the pane, and the buttons follow both selections. init() must run first,
 * because it builds the views that the later host calls use without testing them;
 * pluginWillFinish() saves the state at the end. Work that may run late checks a shared alive flag
 * before it touches the plugin.
 */
#include "plugins/videoupload/KVYTPlugin.h"

#include "plugins/videoupload/KVYTSettings.h"
#include "plugins/videoupload/KVYTWebController.h"

#include "app/navigation/TevSourceList.h"

#include "platform/MainQueue.h"
#include "platform/Timer.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/plugin/ZRFunctionFrame.h"
#include "sdk/shellparts/TevMoviePreviewWindowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

std::string text(const std::string& id)
{
    // Without a localizer the id itself is shown, so a missing translation table leaves odd labels
    // but does not stop the interface from being built.
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

bool exists(const std::string& path)
{
    // stat() follows symbolic links, so a link whose target is gone counts as missing, while a
    // folder counts as present. An empty path is answered without asking the file system.
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

constexpr double kTitleHeight = 30, kPaneWidth = 320, kExecHeight = 44, kControlHeight = 36, kBrowseHeight = 130;

} // namespace

// Decides whether the plugin has anything to work on. The filter is ignored, and the search goes
// one level into each thumbnail's members, so a movie grouped under a thumbnail of another kind is
// enough. It stops at the first movie found; null views and null thumbnails are skipped.
bool KVYTPlugin::pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views)
{
    for (const auto& v : views) {
        if (!v)
            continue;
        for (const auto& t : v->thumbnailsIgnoreFilter(true)) {
            if (!t)
                continue;
            if (t->kind() == kTevThumbKindMovie)
                return true;
            for (const auto& m : t->memberThumbnails())
                if (m && m->kind() == kTevThumbKindMovie)
                    return true;
        }
    }
    return false;
}

// frame_ receives alive_, so the class must declare alive_ before frame_: members are initialized
// in the order of their declaration, not in the order of this list.
KVYTPlugin::KVYTPlugin() : alive_(std::make_shared<std::atomic<bool>>(true)), frame_(*this, alive_) {}

// The flag is cleared first, so that a queued callback which still finds it knows the plugin is
// going away. The delegates are then unhooked because the pane and the views are held by shared
// pointers and may outlive this object, which they know by a bare pointer.
KVYTPlugin::~KVYTPlugin()
{
    *alive_ = false;
    if (pane_)
        pane_->setDelegate(nullptr);
    if (thumbnailView_)
        thumbnailView_->setDelegate(nullptr);
    if (uploadThumbnailView_)
        uploadThumbnailView_->setDelegate(nullptr);
}

// The menus are built before the views they act on. That works because their handlers look up the
// view members when they fire, not when they are made. The 1200 by 700 frame is provisional: the
// host's real frame is set later in initPluginWithFrame_andPath_parentObj(), and the autoresizing
// masks carry the layout over.
bool KVYTPlugin::init()
{
    kvyt::registerSettings();
    ignoreChangedMessage_ = false;
    buildContextMenus();
    loadInterface(pf::Rect(0, 0, 1200, 700));
    migrateFromKV23();
    readStoredSignIn();
    return pluginView_ != nullptr;
}

// Builds the view tree in code. The y axis runs upwards, so a part at y 0 sits at the bottom and
// the title takes the top 30 units. Positions are worked out from the given frame; the masks
// decide which edges stay fixed when the root view is resized later.
void KVYTPlugin::loadInterface(const pf::Rect& frame)
{
    // "KVYTPlugin": the root view and its parts.
    auto root = std::make_shared<TevKV3View>(frame);
    root->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000070));
    pluginView_ = root;
    pluginView_->setAutoresizesSubviews(true);
    const double W = frame.width(), H = frame.height();
    auto skinned = &ZRFunctionFrame::skinned;
    auto button = [this](const std::string& titleID, const pf::Rect& r, ZRFunctionFrame::Action action) {
        return frame_.button(titleID, r, std::move(action));
    };
    auto header = frame_.header(*pluginView_, kTitleHeight, text("IDGZ_KV2_UPLOAD_TO_YOUTUBE"),
                                [this](pf::Object* s) { doPluginToolButton(s); });
    funcNameHeader_ = header.view;
    goBackButton_ = header.goBack;
    titleField_ = header.title;

    // The settings pane at the right, the back-button area below it.
    settingAreaView_ = skinned(pf::Rect(W - kPaneWidth, kExecHeight, kPaneWidth, H - kTitleHeight - kExecHeight),
                               0x10000074);
    settingAreaView_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewHeightSizable);
    settingAreaView_->setAutoresizesSubviews(true);
    pluginView_->addSubview(settingAreaView_);
    execBackView_ = skinned(pf::Rect(W - kPaneWidth, 0, kPaneWidth, kExecHeight), 0x10000076);
    execBackView_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMaxYMargin);
    pluginView_->addSubview(execBackView_);

    uploadButton_ = button("IDGZ_KV2_UPLOAD", pf::Rect(kPaneWidth - 150, 10, 140, 24), [this](pf::Object* s) { doPluginToolButton(s); });
    // doPluginToolButton() recognises the upload by this tag. The menu item below carries the same
    // number, so both take the same path; change them together, along with the test in
    // validatePluginMenuItem().
    uploadButton_->setTag(13500);
    execBackView_->addSubview(uploadButton_);

    pane_ = std::make_shared<KVYTSettingAreaController>();
    pane_->setDelegate(this);
    // The pane gets a bare pointer, so uploadButton_ has to keep the button alive for as long as
    // the pane uses it.
    pane_->setUploadButton(uploadButton_.get());
    pane_->view()->setFrame(pf::Rect(0, 0, settingAreaView_->frame().width(), settingAreaView_->frame().height()));
    pane_->view()->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    settingAreaView_->addSubview(pane_->view());

    // The browse strip above, the control area and the upload list below, in a split view.
    const double left = W - kPaneWidth, below = H - kTitleHeight;
    splitView_ = std::make_shared<ZRHorizontalSplitView>(pf::Rect(0, 0, left, below));
    splitView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    splitView_->setVertical(false);
    splitView_->setKnobHidden(true);
    splitView_->setDividerThickness(3.0);
    pluginView_->addSubview(splitView_);
    browseScrollView_ = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, left, kBrowseHeight));
    browseScrollView_->setHasVerticalScroller(false);
    browseScrollView_->setHasHorizontalScroller(true);
    browseScrollView_->setAutoresizesSubviews(true);
    thumbnailView_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, left, kBrowseHeight));
    browseScrollView_->setDocumentView(thumbnailView_);
    thumbnailView_->setUseFixedBackColor(true);
    if (auto c = TevSkinColorComposer::skinColorComposerWithSkinID(0x10000071); c->hasSkinColor())
        thumbnailView_->setBackgroundColor(c->color());
    thumbParentScrollView = browseScrollView_;
    _browseThumbnailView = thumbnailView_;
    splitView_->addSubview(browseScrollView_);

    // The work area gets what the strip and the divider leave: with a height of 700 that is 670 -
    // 130 - 3 = 537. The control row takes the top 36 of it and the upload list the 501 below. The
    // 3 must match the divider thickness set above.
    auto work = std::make_shared<pf::View>(pf::Rect(0, 0, left, below - kBrowseHeight - 3));
    work->setAutoresizesSubviews(true);
    splitView_->addSubview(work);
    const double workH = work->frame().height();
    controlArea_ = skinned(pf::Rect(0, workH - kControlHeight, left, kControlHeight), 0x10000072);
    controlArea_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    work->addSubview(controlArea_);
    addButton_ = button("IDGZ_KV2_ADD_SELECTED_FILE", pf::Rect(8, 6, 230, 24), [this](pf::Object* s) { doThumbAdd(s); });
    controlArea_->addSubview(addButton_);
    deleteButton_ = button("IDGZ_DELETE", pf::Rect(244, 6, 150, 24), [this](pf::Object* s) { doThumbRemove(s); });
    controlArea_->addSubview(deleteButton_);
    previewButton_ = button("IDGZ_PREVIEW", pf::Rect(400, 6, 110, 24), [this](pf::Object* s) { previewSelectedThumbnail(s); });
    controlArea_->addSubview(previewButton_);
    ZRFunctionFrame::ThumbSizeLayout sizeRow;
    sizeRow.buttonWidth = 36;
    sizeRow.sliderWidth = 150;
    sizeRow.sliderHeight = 20;
    sizeRow.rightMargin = 6;
    auto sizes = frame_.thumbSizeControls(*controlArea_, sizeRow, [this](pf::Object* s) { makeThumbSizeToSmaller(s); },
                                          [this](pf::Object* s) { changeThumbSize(s); },
                                          [this](pf::Object* s) { makeThumbSizeToBigger(s); });
    smallerButton_ = sizes.smaller;
    thumbSizeSlider_ = sizes.slider;
    biggerButton_ = sizes.bigger;

    uploadScrollView_ = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, left, workH - kControlHeight));
    uploadScrollView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    uploadScrollView_->setHasVerticalScroller(true);
    uploadScrollView_->setAutoresizesSubviews(true);
    work->addSubview(uploadScrollView_);
    uploadThumbnailView_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, left, workH - kControlHeight - 4));
    uploadThumbnailView_->setThumbnailSize(pf::Size(160, 160));
    uploadThumbnailView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    uploadThumbnailView_->setDelegate(this);
    uploadScrollView_->setDocumentView(uploadThumbnailView_);
    // The upload list has a data source of its own, made without a folder; files are added to it
    // by path later. The strip gets its source from the host instead, so the two views do not
    // share contents.
    uploadThumbnailView_->setDataSource(std::make_shared<TevKV3ThumbnailDataSourceDirectory>());
    uploadThumbnailView_->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    uploadThumbnailView_->adjustViewFrame(true);

    pluginMenu_ = std::make_shared<pf::Menu>(text("IDGZ_KV2_UPLOAD_TO_YOUTUBE"));
    pluginMenu_->addItem(frame_.item("IDGZ_KV2_UPLOAD", 13500, [this](pf::Object* s) { doPluginToolButton(s); }));
    // This item has no tag of its own, so validatePluginMenuItem() finds it by its localized
    // title. Give it another title and the check there has to change as well.
    pluginMenu_->addItem(frame_.item("IDGZ_KV2_SIGN_IN", 0, [this](pf::Object* s) { showUploadSetting(s); }));
    pluginMenu_->addItem(frame_.item("IDGZ_KV2_MY_VIDEOS", kKVYTMyVideosTag, [this](pf::Object* s) { showMyVideos(s); }));
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    pluginMenu_->addItem(frame_.item("IDGZ_KV2_ADD_SELECTED_FILE", 770, [this](pf::Object* s) { doThumbAdd(s); }));
    pluginMenu_->addItem(frame_.item("IDGZ_DELETE", 772, [this](pf::Object* s) { doThumbRemove(s); }));
    pluginMenu_->addItem(frame_.item("IDGZ_PREVIEW", 2222, [this](pf::Object* s) { previewSelectedThumbnail(s); }));
}

// Builds one menu for each view and selection size: none, one or several. The lambdas make new
// items on each call, so the menus share no item objects. Items made by host() go to
// doPluginToolButton(), which passes their tags on to the base class, while the other items call a
// method of this plugin directly.
void KVYTPlugin::buildContextMenus()
{
    auto host = [this](const std::string& id, long tag) {
        return frame_.item(id, tag, [this](pf::Object* s) { doPluginToolButton(s); });
    };
    auto query = [&] {
        auto holder = pf::MenuItem::itemWithTitle(text("IDGZ_QUERY_CLASSFY_MARK"));
        holder->setTag(1615);
        auto sub = std::make_shared<pf::Menu>("Query with ColorMark");
        sub->addItem(host("IDGZ_KV2_NO_FILTERING", 1610));
        for (long t = 1611; t <= 1613; ++t)
            sub->addItem(host("", t));
        sub->addItem(host("IDGZ_NO_MARK", 1614));
        holder->setSubmenu(sub);
        return holder;
    };
    auto marks = [&] {
        auto holder = pf::MenuItem::itemWithTitle(text("IDGZ_ADD_CLASSFY_MARK"));
        holder->setTag(829);
        auto sub = std::make_shared<pf::Menu>(text("IDGZ_ADD_CLASSFY_MARK"));
        sub->addItem(host("IDGZ_KV2_MARK_1", 700));
        sub->addItem(host("IDGZ_KV2_MARK_2", 701));
        sub->addItem(host("IDGZ_KV2_MARK_3", 702));
        sub->addItem(host("IDGZ_NO_MARK", 703));
        holder->setSubmenu(sub);
        return holder;
    };
    auto selectAll = [&](bool strip) {
        return frame_.item("IDGZ_SELECT_ALL", 114, [this, strip](pf::Object*) {
            // The view is looked up when the item is chosen, because neither view exists yet while
            // init() builds the menus. Capturing the pointer at build time would store null.
            if (auto& v = strip ? thumbnailView_ : uploadThumbnailView_)
                v->selectAll();
        });
    };
    auto sep = [] { return pf::MenuItem::separatorItem(); };

    contextMenuThumbNone_ = std::make_shared<pf::Menu>("None Thumbnail");
    for (auto& i : {query(), sep(), selectAll(true), host("IDGZ_REFRESH_INFO", 297)})
        contextMenuThumbNone_->addItem(i);
    // Serves the menus for one and for several selected movies. They differ in the open-folder
    // submenu alone, which is added when exactly one movie is selected.
    auto selection = [&](bool one) {
        auto m = std::make_shared<pf::Menu>("None Thumbnail");
        m->addItem(frame_.item("IDGZ_KV2_ADD_SELECTED_FILE", 770, [this](pf::Object* s) { doThumbAdd(s); }));
        m->addItem(sep());
        m->addItem(marks());
        m->addItem(host("IDGZ_ADD_SELECTION_A", 823));
        m->addItem(host("IDGZ_ADD_SELECTION_B", 824));
        m->addItem(sep());
        m->addItem(query());
        m->addItem(sep());
        if (one) {
            auto holder = pf::MenuItem::itemWithTitle(text("IDGZ_OPEN_FOLDER_ON_FILE"));
            auto sub = std::make_shared<pf::Menu>(text("IDGZ_OPEN_FOLDER_ON_FILE"));
            sub->addItem(host("IDGZ_KV2_ORIGINAL", 2211));
            sub->addItem(host("IDGZ_KL3_EDITED_IMAGE", 2212));
            holder->setSubmenu(sub);
            m->addItem(holder);
            m->addItem(sep());
        }
        m->addItem(selectAll(true));
        m->addItem(host("IDGZ_REFRESH_INFO", 297));
        return m;
    };
    contextMenuThumbOne_ = selection(true);
    contextMenuThumbMulti_ = selection(false);

    contextMenuWorkingThumbNone_ = std::make_shared<pf::Menu>("Context Menu");
    contextMenuWorkingThumbNone_->addItem(selectAll(false));
    contextMenuWorkingThumbNone_->addItem(host("IDGZ_REFRESH_INFO", 297));
    contextMenuWorkingThumbOne_ = std::make_shared<pf::Menu>("Context Menu");
    contextMenuWorkingThumbOne_->addItem(frame_.item("IDGZ_DELETE", 772, [this](pf::Object* s) { doThumbRemove(s); }));
    contextMenuWorkingThumbOne_->addItem(sep());
    contextMenuWorkingThumbOne_->addItem(frame_.item("IDGZ_PREVIEW", 2222, [this](pf::Object* s) { previewSelectedThumbnail(s); }));
    // Preview is left out here because previewSelectedThumbnail() acts on exactly one selected
    // movie and returns at once for several.
    contextMenuWorkingThumbMulti_ = std::make_shared<pf::Menu>("Context Menu");
    contextMenuWorkingThumbMulti_->addItem(frame_.item("IDGZ_DELETE", 772, [this](pf::Object* s) { doThumbRemove(s); }));
}

std::shared_ptr<pf::View> KVYTPlugin::initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                            const std::optional<ZRPathArray>& paths,
                                                                            ZRPluginHost* parent)
{
    // The base class runs first, and init() must already have made the views, since they are used
    // here without a null test. The parent may be null: the window title and the strip's data
    // source are then left alone, and the rest of the setup still runs.
    ZRPlugin::initPluginWithFrame_andPath_parentObj(frame, paths, parent);
    pluginView_->setFrame(frame);
    if (parent) {
        parent->setThumbnailToolViewType_withParentView_andSubview(3, nullptr, nullptr);
        if (parent->getWindow())
            parent->getWindow()->setTitle(
                ZRFormatString("%s - %s", {text("IDGZ_KV2_TEVARNE_ATREL"), text("IDGZ_KV2_UPLOAD_TO_YOUTUBE")}));
    }
    // Both Delete notifications are observed with the upload list as their object, which ties them
    // to that list and not to the strip.
    auto* list = uploadThumbnailView_.get();
    // The list posts Delete and does not act on the key itself.
    for (const char* name : {"DeleteKeyDownInThumbnailNotification", "DeleteKeyDownInExtThumbnailNotification"})
        observeNotification(name, list, [this](const pf::Notification& n) {
            doThumbRemove(nullptr);
            (void)n;
        });
    // The strip shows the host's movies.
    if (parent)
        if (auto active = parent->activeThumbnailView(); active && active->dataSource()) {
            // The strip takes over the host's own data source and section instead of scanning the
            // folder again. Both are read once, here; nothing in this method follows the host if
            // it switches to another source later.
            thumbnailView_->setDataSource(active->dataSource());
            thumbnailView_->setSection(active->section());
        }
    thumbnailView_->setWidthSpread(true);
    // The thumbnail size is derived from the strip's height, so this has to come after setFrame()
    // above, which may resize the strip.
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->setDisplayFileType(8);
    thumbnailView_->setShowSubFolder(false);
    // Set after the strip is configured, so callbacks from the steps above do not reach the
    // plugin. The reload below can already report here.
    thumbnailView_->setDelegate(this);
    if (thumbnailView_->dataSource())
        thumbnailView_->reloadData();
    adjustEnableOfControlArea();
    return pluginView_;
}

void KVYTPlugin::pluginViewDidAdd()
{
    ZRPlugin::pluginViewDidAdd();
    insertEditMenu();
    const int lines = defaults().boolForKey(kTevUDYTThumbShowFileName) ? 1 : 0;
    // This sets a height computed for 60 by 60 thumbnails, with one text line if file names are
    // shown and none otherwise. The stored height is restored afterwards so that the user's last
    // setting wins; swapping the two calls would overwrite it.
    setThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(pf::Size(60, 60), lines, browseScrollView_.get(),
                                                                         thumbnailView_.get());
    restoreThumbAreaHeightWithKey(kTevUDYTThumbAreaHeight);
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    pane_->categoryInfo()->getCategoryInfoFromServer([this, alive](bool answered) {
        // The server may answer after the plugin has been destroyed. The flag must be tested
        // before isRetired(), since that is a member call and needs a living object. Without an
        // answer the category popup is left as it is.
        if (auto a = alive.lock(); !a || !*a || isRetired() || !answered)
            return;
        const std::string stored = defaults().stringForKey(kTevUDYTLastSelectedCategoryIdv3);
        // An empty stored id means that no category was chosen and is passed on as no value. The
        // default is set before the popup is filled, so that filling it can take the default into
        // account.
        pane_->setDefaultCategoryID(stored.empty() ? std::nullopt : std::optional<std::string>(stored));
        pane_->setupCategoryPopupFromParamStore();
    });
    // Comes last because the dialog blocks until it is closed. The height is restored and the
    // category request already issued by then.
    showStartupWarning();
}

void KVYTPlugin::showStartupWarning()
{
    if (defaults().boolForKey(kZrYTPluginUserDefualtsHideStartupMessage))
        return;
    ZRUtilitiesDialog dialog;
    dialog.loadDialogType(ZRUtilitiesDialog::kMessageAlertType);
    if (_browsWindowControler)
        dialog.setFromWindow(_browsWindowControler->getWindow());
    dialog.setWindowHeight(300);
    dialog.setWindowWidth(600);
    dialog.setLinkViewWithString_urlString(text("IDGZ_KV2_YOUTUBE_HELP_CENTER"), kvyt::serviceBase(kTevUDYTHelpCenterURL));
    bool checked = false;
    dialog.doAlertWithCheck_isCheckResult(text("IDGM_KL2_MESSAGE_BEFORE_USING_YOUTUBE"), &checked);
    // The preference is written when the box is ticked and left untouched otherwise, so without
    // the tick the message appears again the next time. Nothing here sets it back to false.
    if (checked)
        defaults().setBool_forKey(true, kZrYTPluginUserDefualtsHideStartupMessage);
}

void KVYTPlugin::setupThumbnailView()
{
    // The name setting goes in before the size is calculated, so a size that depends on the name
    // line is worked out with the current value; the frame is fitted last, to the final size.
    thumbnailView_->setNeedDisplayName(defaults().boolForKey(kTevUDYTThumbShowFileName));
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->adjustViewFrame(true);
}

void KVYTPlugin::alert(const std::string& id)
{
    ZRAlertDialogController a;
    if (_browsWindowControler)
        a.setFromWindow(_browsWindowControler->getWindow());
    a.doAlert(text(id));
}

pf::Window* KVYTPlugin::settingAreaWindow()
{
    return _browsWindowControler ? _browsWindowControler->getWindow() : nullptr;
}

// --- The upload list

bool KVYTPlugin::isTooLongFileDurationAndSize(const std::string& path) const
{
    // The host knows the limits. Without a host there is nobody to ask, so the answer is true and
    // addThumbnailWithPathArray() refuses the file.
    return !_browsWindowControler || !_browsWindowControler->isPermitedMovieForYT(path);
}

// Works from the original paths and ignores the first list and the sender. Missing files are left
// out and reported once at the end, however many there are. If no file is present,
// shouldBeCheckedPaths_ keeps its earlier value.
void KVYTPlugin::addObjectPaths_originalPaths_sender(const ZRPathArray&, const ZRPathArray& originals, pf::Object*)
{
    std::vector<std::string> present;
    bool missing = false;
    for (const auto& p : originals) {
        if (exists(p))
            present.push_back(p);
        else
            missing = true;
    }
    if (!present.empty())
        shouldBeCheckedPaths_ = present;
    addThumbnailWithPathArray(present);
    if (missing)
        alert("IDGM_KL3_ERR_ADD_MISSINGFILE");
}

void KVYTPlugin::setObjectPath_sender(const ZRPathArray& paths, pf::Object*)
{
    pane_->setFilePathArray(paths);
}

// The add button, the host and a drop all add movies through here. Each path ends up added,
// duplicate or refused, and the user gets at most one alert for each of the two failures. Given a,
// a and b, with b over the limit, a is added once and both alerts appear.
void KVYTPlugin::addThumbnailWithPathArray(const std::vector<std::string>& paths)
{
    std::vector<std::string> added;
    bool duplicate = false, refused = false;
    for (const auto& p : paths) {
        // The list is searched with its filter ignored, so a hidden entry still counts as a
        // duplicate. The second search catches a path given twice in the same call, even if the
        // view does not find the new thumbnail yet. Known paths are sorted out before the limits
        // are checked, which spares the host a second look at them.
        if (uploadThumbnailView_->thumbnailWithPath_ignoreFilter(p, true) ||
            std::find(added.begin(), added.end(), p) != added.end())
            duplicate = true;
        else if (isTooLongFileDurationAndSize(p))
            refused = true;
        else {
            uploadThumbnailView_->addThumbnailsFromImagePaths({p});
            added.push_back(p);
        }
    }
    // The pane hears of the accepted files, not of the whole request, and is called even when that
    // list is empty. The alerts follow, so the list and the pane are up to date while a message is
    // on screen.
    pane_->addedFilesWithPathArray(added);
    uploadThumbnailView_->setNeedsDisplay();
    if (duplicate)
        alert("IDGM_ZR5_ERR_FILE_ALREADY_SELECT");
    if (refused)
        alert("IDGM_KV2_ERROR_LIMIT_FILE_SIZE_FOR_YOUTUBE");
    if (!paths.empty()) {
        std::vector<TevKV3ThumbnailRef> found;
        for (const auto& p : paths)
            if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(p, false))
                found.push_back(t);
        // Selects the same movies in the strip. While the strip is loading, or when it holds none
        // of them, the paths are handed to setSelThumbPathArray() instead. The selection is made
        // without a notification, so selectedThumbnailsChangedInView() is not relied on and the
        // buttons are refreshed by hand below.
        if (!found.empty() && !thumbnailView_->isLoading()) {
            thumbnailView_->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(found, nullptr, false,
                                                                                                false);
            thumbnailView_->setNeedsDisplay();
        } else {
            setSelThumbPathArray(paths);
        }
    }
    pane_->controlStateOfButtons();
    adjustEnableOfControlArea();
}

std::vector<std::string> KVYTPlugin::selectedPathsOf(const TevKV3ThumbnailView* view) const
{
    std::vector<std::string> paths;
    if (!view)
        return paths;
    // The upload list is read with its filter ignored, the strip with its filter applied. A strip
    // thumbnail hidden by the filter is therefore not added by mistake, while an upload entry
    // counts whenever it is selected. A null view gives an empty list.
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(view == uploadThumbnailView_.get()))
        if (t && !t->fullPath().empty())
            paths.push_back(t->fullPath());
    return paths;
}

void KVYTPlugin::doThumbAdd(pf::Object*)
{
    std::vector<std::string> present;
    bool missing = false;
    for (const auto& p : selectedPathsOf(thumbnailView_.get())) {
        if (exists(p))
            present.push_back(p);
        else
            missing = true;
    }
    // The files that exist serve as both lists. addObjectPaths_originalPaths_sender() checks them
    // again, but since the missing ones are already gone, its own alert stays silent unless a file
    // vanishes in between; the alert for the others is raised below.
    addObjectPaths_originalPaths_sender(present, present, nullptr);
    if (missing)
        alert("IDGM_KL3_ERR_ADD_MISSINGFILE");
}

// Removes the selected entries from the list; the files on disk are not touched. The sender is
// unused, so the Delete key can call this with null. With nothing selected it returns early and
// leaves the pane as it is.
void KVYTPlugin::doThumbRemove(pf::Object*)
{
    const auto selected = uploadThumbnailView_->selectedThumbnailsSetIgnoreFilter(true);
    if (selected.empty())
        return;
    uploadThumbnailView_->removeThumbnailsInArray(selected);
    uploadThumbnailView_->setNeedsDisplay();
    // The pane still holds the paths of the removed entries, so both of its lists are emptied
    // before the button states are worked out again. Otherwise it would go on working with files
    // that are no longer listed.
    pane_->setSelectedPathArray({});
    pane_->setFilePathArray({});
    pane_->controlStateOfButtons();
    adjustEnableOfControlArea();
}

void KVYTPlugin::previewSelectedThumbnail(pf::Object*)
{
    const auto selected = selectedPathsOf(uploadThumbnailView_.get());
    // The same condition enables the Preview button and its menu item. It is repeated here because
    // the context menu and other callers reach this method without going through the button.
    if (selected.size() != 1 || !isHaveVideoTrack(selected.front()))
        return;
    auto preview = std::make_shared<TevMoviePreviewWindowController>();
    if (!preview->window())
        return;
    const auto& view = preview->movieView();
    if (!preview->movieController()->setupMovie_withMovieView_isVR_containerView(selected.front(), view, false,
                                                                                  view->superview())) {
        alert("IDGM_ZR5_ERR_READ_FILES");
        return;
    }
    // Playback has to be scheduled before runModal(), which does not return until the window is
    // closed. The modal run loop mode is needed for the same reason: a timer in the default mode
    // would not fire while the panel is up. The weak pointer keeps the timer from prolonging the
    // window's life.
    pf::performAfterDelay(preview.get(), 0.02, [weak = std::weak_ptr<TevMoviePreviewWindowController>(preview)] {
        if (auto p = weak.lock())
            p->play(p->playButton().get());
    }, {}, {pf::kModalPanelRunLoopMode});
    preview->runModal();
    preview->close();
}

// Works out the three button states from the current selections and stores nothing, so an extra
// call does no harm. Code that changes a selection or the list without a notification has to call
// it, or the buttons show the old state.
void KVYTPlugin::adjustEnableOfControlArea()
{
    const auto listed = selectedPathsOf(uploadThumbnailView_.get());
    previewButton_->setEnabled(listed.size() == 1 && isHaveVideoTrack(listed.front()));
    deleteButton_->setEnabled(!listed.empty());
    addButton_->setEnabled(!selectedPathsOf(thumbnailView_.get()).empty());
}

void KVYTPlugin::changeThumbSize(pf::Object*)
{
    const double v = thumbSizeSlider_->doubleValue();
    uploadThumbnailView_->setThumbnailSize(pf::Size(v, v));
    // The new size changes the row heights, and these decide how tall the view must be. The rows
    // are therefore updated before the frame is fitted and the view redrawn.
    uploadThumbnailView_->updateLineHeightOfRange(0, uploadThumbnailView_->numberOfRows());
    uploadThumbnailView_->adjustViewFrame(true);
    uploadThumbnailView_->setNeedsDisplay();
}

void KVYTPlugin::makeThumbSizeToSmaller(pf::Object* sender)
{
    // The slider holds the one current size. The step buttons move it, and changeThumbSize() then
    // reads it back, so buttons and slider cannot disagree.
    ZRFunctionFrame::stepSmaller(*thumbSizeSlider_);
    changeThumbSize(sender);
}

void KVYTPlugin::makeThumbSizeToBigger(pf::Object* sender)
{
    ZRFunctionFrame::stepBigger(*thumbSizeSlider_);
    changeThumbSize(sender);
}

std::optional<std::vector<std::string>> KVYTPlugin::checkedPathArray()
{
    return uploadThumbnailView_->getAllThumbFullPath();
}

std::optional<std::vector<std::string>> KVYTPlugin::getSelectedThumbnailFullPathArray()
{
    return selectedPathsOf(uploadThumbnailView_.get());
}

void KVYTPlugin::selectedThumbnailsChangedInView(TevKV3ThumbnailView* view)
{
    if (_browsWindowControler)
        _browsWindowControler->updateStatusBar();
    // The pane edits the movies selected in the upload list, so a change there is passed on. A
    // change in the strip leaves the pane alone and affects the buttons only. The paths are set
    // before checkCurrentPathIsSelected(), so that it sees the new selection.
    if (view == uploadThumbnailView_.get()) {
        const auto paths = selectedPathsOf(view);
        pane_->setFilePathArray(paths);
        pane_->setSelectedPathArray(paths);
        pane_->checkCurrentPathIsSelected();
    }
    adjustEnableOfControlArea();
}

void KVYTPlugin::thumbnailViewDidPrepareDataSource(TevKV3ThumbnailView*)
{
    // Fresh contents may have changed what is selected in either view, so the pane's buttons and
    // the control row are both worked out again.
    pane_->controlStateOfButtons();
    adjustEnableOfControlArea();
}

// Picks the menu by the number of selected thumbnails, counted with the filter ignored. A view
// that is neither the strip nor the upload list gets null.
std::shared_ptr<pf::Menu> KVYTPlugin::contextMenuFor(TevKV3ThumbnailView* view) const
{
    if (view == thumbnailView_.get()) {
        const std::size_t n = thumbnailView_->selectedThumbnailsSetIgnoreFilter(true).size();
        return n == 0 ? contextMenuThumbNone_ : n == 1 ? contextMenuThumbOne_ : contextMenuThumbMulti_;
    }
    if (view == uploadThumbnailView_.get()) {
        const std::size_t n = uploadThumbnailView_->selectedThumbnailsSetIgnoreFilter(true).size();
        return n == 0 ? contextMenuWorkingThumbNone_ : n == 1 ? contextMenuWorkingThumbOne_ : contextMenuWorkingThumbMulti_;
    }
    return nullptr;
}

std::optional<std::shared_ptr<pf::Menu>> KVYTPlugin::thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                                   const pf::Event&)
{
    return contextMenuFor(view);
}

std::optional<std::uint64_t> KVYTPlugin::thumbnailView_draggingUpdated(TevKV3ThumbnailView* view, pf::DraggingInfo& info)
{
    // No value means that the plugin has no opinion: this holds for the strip and for a drag that
    // began in the upload list itself. A drag from elsewhere is offered as a copy if it carries
    // thumbnails. The drop handler below starts with the same test and must stay in step with it.
    if (view != uploadThumbnailView_.get() || info.draggingSource == view)
        return std::nullopt;
    return TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info).empty() ? pf::DragOperationNone
                                                                                : pf::DragOperationCopy;
}

std::optional<bool> KVYTPlugin::thumbnailView_performDragOperation(TevKV3ThumbnailView* view, pf::DraggingInfo& info)
{
    if (view != uploadThumbnailView_.get() || info.draggingSource == view)
        return std::nullopt;
    // The paths are gathered now, while the dragging info is valid, and copied into the block,
    // which must not refer to the drag once this call has returned.
    std::vector<std::string> present;
    bool missing = false;
    for (const auto& t : TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info)) {
        if (!t || t->fullPath().empty())
            continue;
        if (exists(t->fullPath()))
            present.push_back(t->fullPath());
        else
            missing = true;
    }
    // The movies are added, yet the view is told nothing was dropped.
    pf::mainQueue().async([weak = std::weak_ptr<std::atomic<bool>>(alive_), this, present, missing] {
        // Runs on a later turn of the main queue, so an alert raised while adding does not open in
        // the middle of the drop. The plugin may be gone by then, so the flag is tested before any
        // member is used.
        if (auto a = weak.lock(); !a || !*a || isRetired())
            return;
        addThumbnailWithPathArray(present);
        if (missing)
            alert("IDGM_KL3_ERR_ADD_MISSINGFILE");
    });
    return false;
}

// --- Commands

void KVYTPlugin::doPluginToolButton(pf::Object* sender)
{
    const auto* control = dynamic_cast<pf::Control*>(sender);
    const auto* menuItem = dynamic_cast<pf::MenuItem*>(sender);
    // Buttons and menu items both arrive here, so both casts are tried. Any other sender, null
    // included, gets -1 and falls through to the base class, as do all tags but the upload's.
    const long tag = control ? control->tag() : (menuItem ? menuItem->tag() : -1);
    if (tag == 13500) {
        pane_->doUpload();
        return;
    }
    ZRPlugin::doPluginToolButton(sender);
}

bool KVYTPlugin::isShowingMyVideos() const
{
    // Read from the views themselves, so there is no separate flag to keep in step. It is false
    // until showMyVideos() has created the web view.
    return web_ && web_->view()->superview() && !web_->view()->isHidden();
}

// Works as a switch: if the page is showing, loading is stopped and the split view comes back. The
// web controller is made on first use, given the split view's frame and mask so that it covers the
// same area, and then kept. Each opening goes to the start page, not to the page last seen.
void KVYTPlugin::showMyVideos(pf::Object*)
{
    if (isShowingMyVideos()) {
        web_->stopLoding();
        web_->view()->setHidden(true);
        splitView_->setHidden(false);
        return;
    }
    if (!web_) {
        web_ = std::make_shared<KVYTWebController>();
        web_->view()->setFrame(splitView_->frame());
        web_->view()->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        pluginView_->addSubview(web_->view());
    }
    splitView_->setHidden(true);
    web_->view()->setHidden(false);
    web_->goStartPage();
}

void KVYTPlugin::showUploadSetting(pf::Object*)
{
    pane_->doLoginInfoSetting();
}

void KVYTPlugin::settingAreaControllerAddedUploadTask(KVYTSettingAreaController&)
{
    // The upload tasks have taken over the movies, so the list and the pane's two path lists are
    // emptied together. This happens before the question, so the plugin is ready for new movies if
    // the user chooses to stay.
    uploadThumbnailView_->removeThumbnailsInArray(uploadThumbnailView_->getAllThumbObj());
    uploadThumbnailView_->setNeedsDisplay();
    pane_->setSelectedPathArray({});
    pane_->setFilePathArray({});
    adjustEnableOfControlArea();
    if (!ZRFunctionFrame::askToShowUploadTasks(_browsWindowControler ? _browsWindowControler->getWindow() : nullptr) ||
        !_browsWindowControler)
        return;
    // Going back below leads to pluginWillFinish(), and this keeps it from warning about movies
    // left in the list.
    ignoreChangedMessage_ = true;
    // The host and its source list are taken into locals because going back may end this plugin.
    // After the call to doPluginToolButton() no member may be used; the last step works with the
    // local source list and a static function.
    auto* host = _browsWindowControler;
    // A last history entry that is not the browser is dropped, so that going back leads to the
    // browser, where the tasks can be shown.
    if (host->lastPluginHistoryItem() != ZRPluginTypeBrowse)
        host->removeLastPluginHistory();
    auto sourceList = std::dynamic_pointer_cast<TevSourceList>(host->sourceList());
    doPluginToolButton(goBackButton_.get());
    if (sourceList)
        TevSourceList::showUploadTaskOnceBack(sourceList);
}

std::optional<bool> KVYTPlugin::validatePluginMenuItem(pf::MenuItem& item)
{
    // Also sets the check mark, which shows whether the page is open at the moment. The item is
    // available when a home page address is configured.
    if (item.tag() == kKVYTMyVideosTag) {
        item.setState(isShowingMyVideos() ? 1 : 0);
        return !KVYTWebController::homePageURL().empty();
    }
    // The menu item copies the state of the pane's own button, so the rules for when an upload may
    // start are kept in one place.
    if (item.tag() == 13500)
        return pane_->uploadButton() && pane_->uploadButton()->isEnabled();
    if (item.title() == text("IDGZ_KV2_SIGN_IN"))
        return true;
    switch (item.tag()) {
    case 770:
        return !selectedPathsOf(thumbnailView_.get()).empty();
    case 772:
        return !selectedPathsOf(uploadThumbnailView_.get()).empty();
    case 231:
    case 232:
    case 233:
    case 234:
        return validateThumbSizeMenuItem_withThumbnailView(item, thumbnailView_.get());
    case 297:
        return true;
    case 2222: {
        const auto listed = selectedPathsOf(uploadThumbnailView_.get());
        return listed.size() == 1 && isHaveVideoTrack(listed.front());
    }
    case 2244:
        item.setState(defaults().boolForKey(kTevUDYTThumbShowFileName) ? 1 : 0);
        return true;
    // Unknown tags answer false, not an empty value. validateMenuItem() takes that as a reason to
    // ask the host.
    default:
        return false;
    }
}

std::optional<bool> KVYTPlugin::validateMenuItem(pf::MenuItem& item)
{
    // A yes from the plugin is final. A no is passed on to the host, and that includes the
    // plugin's own items when they are disabled, so the host's answer decides for them. Without a
    // host the item stays disabled.
    if (validatePluginMenuItem(item).value_or(false))
        return true;
    if (_browsWindowControler)
        return _browsWindowControler->validateMenuItem(item);
    return false;
}

std::optional<std::vector<std::string>> KVYTPlugin::pluginStatusBarStrings()
{
    // The plugin supplies no status bar text of its own.
    return std::nullopt;
}

std::optional<bool> KVYTPlugin::pluginWillFinish()
{
    // Asks for confirmation while the list still holds movies, counting those hidden by the
    // filter. Cancelling returns false before anything below has run, so the plugin goes on with
    // its delegates and settings as they were.
    if (uploadThumbnailView_->numberOfThumbnailsIgnoreFilter(true) > 0 && !ignoreChangedMessage_) {
        ZRUtilitiesDialog dialog;
        dialog.loadDialogType(ZRUtilitiesDialog::kMessageAlertType);
        if (_browsWindowControler)
            dialog.setFromWindow(_browsWindowControler->getWindow());
        if (!dialog.doAlertWithCancel(text("IDGM_KV2_WARNING_DEL_SETTING"))) {
            ignoreChangedMessage_ = false;
            return false;
        }
    }
    // From here on the plugin is certain to finish. The strip height, the pane's edits and the
    // sign-in are stored while the views and the pane are still in working order.
    saveThumbAreaHeightWithKey(kTevUDYTThumbAreaHeight);
    pane_->setEditedStateToUserDefaults();
    storeSignIn();
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrIncludeMovieViewNotification", this);
    // The views stay alive after this, and the strip still shares the host's data source. Without
    // a delegate, later reloads or selection changes no longer call into a finished plugin.
    thumbnailView_->setDelegate(nullptr);
    uploadThumbnailView_->setDelegate(nullptr);
    return true;
}
