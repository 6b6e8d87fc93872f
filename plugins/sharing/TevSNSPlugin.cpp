/*
 * Hosts photo uploads to one of four online services inside a plug-in view: a browse pane feeds a
 * work pane holding the upload list, beside an option pane owned by the service. The trigger tag
 * chooses a service record, whose manager talks to the service while its pane supplies the
 * options. Signing in leads to collecting the account's information, which refreshes the pane and
 * runs an upload that was waiting for it. An upload checks the settings, prepares the files, then
 * either hands copies of manager and settings to the shared task queue or uploads directly.
 * Previews are made on a separate queue, and delayed callbacks check a shared alive flag before
 * touching the plug-in.
 */
#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSCustomThumbOperation.h"
#include "sdk/core/TevTemporaryFileManager.h"

#include "plugins/sharing/TevSNSMgrFacebook.h"
#include "plugins/sharing/TevSNSMgrFlicker.h"
#include "plugins/sharing/TevSNSMgrGlimra.h"
#include "plugins/sharing/TevSNSSettingAreaFacebook.h"
#include "plugins/sharing/TevSNSSettingAreaFlicker.h"
#include "plugins/sharing/TevSNSSettingAreaGlimra.h"
#include "plugins/sharing/TevSNSMgrZK.h"
#include "plugins/sharing/TevSNSSettingAreaZK.h"
#include "plugins/sharing/TevSNSUploadContext.h"

#include "app/navigation/TevSourceList.h"

#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/plugin/ZRZKSignInMemory.h"
#include "platform/web/WebView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Looks a text up by its identifier; without a localize object the identifier itself is returned,
// so callers get something to show.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

// Usage-log types of the services' uploads (the e-mail function counts 260 and 271).
constexpr std::uint32_t kLogCountExecFacebook = 261, kLogCountExecFlickr = 262, kLogCountExecGlimra = 263,
                        kLogCountExecZK = 264, kLogCountFileFacebook = 272, kLogCountFileFlickr = 273,
                        kLogCountFileGlimra = 274, kLogCountFileZK = 275;

// The control area's 64 points hold two rows: the command buttons take y 36 to 60, and the
// thumbnail size controls sit below them.
constexpr double kTitleHeight = 30, kOptionWidth = 300, kExecHeight = 44, kControlHeight = 64, kBrowseHeight = 150;

} // namespace

// Builds a new pane and a new manager at each call, so one call gives one independent pair. Fields
// that a case leaves out have a meaning: a limit of 0 makes that text uneditable, an empty key
// skips saving the pane height, and a log type of 0 skips the usage log. New services need a case
// here and usually both log types.
TevSNSPlugin::Service TevSNSPlugin::serviceForTriggerTag(std::int32_t tag)
{
    Service s;
    switch (tag) {
    case 2101:
        s.pane = std::make_shared<TevSNSSettingAreaFacebook>();
        s.manager = std::make_shared<TevSNSMgrFacebook>();
        s.nameID = "IDGZ_KL2_UPLOAD_FACEBOOK";
        s.thumbAreaHeightKey = "TevUDFBThumbAreaHeight";
        s.execLogType = kLogCountExecFacebook;
        s.descriptionLimit = 256;
        s.fileLogType = kLogCountFileFacebook;
        s.thumbShowFileNameKey = "TevUDFBThumbShowFileName";
        break;
    case 2102:
        s.pane = std::make_shared<TevSNSSettingAreaFlicker>();
        s.manager = std::make_shared<TevSNSMgrFlicker>();
        s.nameID = "IDGZ_KL2_UPLOAD_FLICKR";
        s.thumbAreaHeightKey = "TevUDFLThumbAreaHieght";
        s.execLogType = kLogCountExecFlickr;
        s.titleLimit = 256;
        s.descriptionLimit = 256;
        s.fileLogType = kLogCountFileFlickr;
        s.thumbShowFileNameKey = "TevUDFLThumbShowFileName";
        break;
    case 2103:
        s.pane = std::make_shared<TevSNSSettingAreaZK>();
        s.manager = std::make_shared<TevSNSMgrZK>();
        s.nameID = "IDGZ_KL2_UPLOAD_TO_ZK_WEVRA";
        s.execLogType = kLogCountExecZK;
        s.fileLogType = kLogCountFileZK;
        s.thumbAreaHeightKey = "TevUDZKThumbAreaHeight";
        s.thumbShowFileNameKey = "TevUDZKThumbShowFileName";
        break;
    case 2207:
        s.pane = std::make_shared<TevSNSSettingAreaGlimra>();
        s.manager = std::make_shared<TevSNSMgrGlimra>();
        s.nameID = "IDGZ_KL2_UPLOAD_GLIMRA";
        s.execLogType = kLogCountExecGlimra;
        s.fileLogType = kLogCountFileGlimra;
        s.thumbAreaHeightKey = "TevUDGlimraThumbAreaHeight";
        s.thumbShowFileNameKey = "TevUDGlimraThumbShowFileName";
        break;
    default:
        // An unknown tag, including the 0 used when there is no host, gives no pane and no
        // manager. The view still opens, but upload and sign-out stay disabled because both depend
        // on the manager.
        s.thumbShowFileNameKey = "TevUDSNSThumbShowFileName";
        break;
    }
    return s;
}

// One thumbnail of kind 1 in any of the views is enough. A thumbnail of another kind still counts
// when one of its members has kind 1, so a group is judged by its contents. Filtered views are
// read through thumbnailsIgnoreFilter, and null views, thumbnails and members are skipped.
bool TevSNSPlugin::pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views)
{
    for (const auto& v : views) {
        if (!v)
            continue;
        for (const auto& t : v->thumbnailsIgnoreFilter(false)) {
            if (!t)
                continue;
            if (t->kind() == 1)
                return true;
            for (const auto& m : t->memberThumbnails())
                if (m && m->kind() == 1)
                    return true;
        }
    }
    return false;
}

// The alive flag is shared with frame_ and with the delayed blocks of this class. The blocks keep
// only a weak reference, so they can tell that the plug-in has gone without keeping anything of it
// alive.
TevSNSPlugin::TevSNSPlugin() : alive_(std::make_shared<std::atomic<bool>>(true)), frame_(*this, alive_) {}

TevSNSPlugin::~TevSNSPlugin()
{
    *alive_ = false;
    // Waits for the preview operations before the members go away. The manager, list and browse
    // view are shared objects that others may still hold, so their delegate pointers back to this
    // object must be cleared here.
    stopCustomThumbnails();
    if (manager_)
        manager_->setDelegate(nullptr);
    if (list_)
        list_->setDelegate(nullptr);
    if (thumbnailView_)
        thumbnailView_->setDelegate(nullptr);
}

// Prepares everything that does not depend on a service; initPluginWithFrame_andPath_parentObj
// adds the service later. The menus are built before the views exist, which works because their
// actions look the views up only when chosen. The result is false when no root view was made.
bool TevSNSPlugin::init()
{
    waitInformation_ = false;
    invocationAfterDidLogin_ = nullptr;
    ignoreChangedMessage_ = false;
    firstReloadedThumb_ = true;
    // The work pane's previews: their own queue, one at a time, and a folder in a private
    // temporary folder, made by the first preview.
    queue_ = std::make_shared<pf::OperationQueue>();
    queue_->setMaxConcurrentOperationCount(1);
    tempFiles_ = std::make_unique<TevTemporaryFileManager>();
    // If no temporary folder can be had, thumbTempDir_ stays empty and queueCustomThumbnails does
    // nothing; the plug-in works on without custom previews.
    if (const std::string base = tempFiles_->temporaryDirectoryPath(); !base.empty())
        thumbTempDir_ = pf::FileManager::defaultManager().stringByAppendingUniquePathComponent_startNumber(base, "kl_thumb", 0);
    buildContextMenus();
    loadInterface(pf::Rect(0, 0, 1200, 700));
    return pluginView_ != nullptr;
}

// Lays the views out for the frame given, with y growing upwards, and leaves later sizes to the
// autoresizing masks. For 1200 x 700 the option pane is at x 900, y 44 and is 626 high (700 - 30 -
// 44), with the 44 point button strip under it. The split view takes the remaining 900 x 670 below
// the header.
void TevSNSPlugin::loadInterface(const pf::Rect& frame)
{
    // "TevSNSPlugin": the root view and its parts.
    auto root = std::make_shared<TevKV3View>(frame);
    root->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000070));
    pluginView_ = root;
    pluginView_->setAutoresizesSubviews(true);
    const double W = frame.width(), H = frame.height();
    auto skinned = &ZRFunctionFrame::skinned;
    auto button = [this](const std::string& titleID, const pf::Rect& r, ZRFunctionFrame::Action action) {
        return frame_.button(titleID, r, std::move(action));
    };
    // The header's button goes through doPluginToolButton with its own tag. The end of upload uses
    // the same button as sender to leave the plug-in, so that path and a user's click take the
    // same route.
    auto header = frame_.header(*pluginView_, kTitleHeight, "", [this](pf::Object* s) { doPluginToolButton(s); });
    funcNameHeader_ = header.view;
    goBackButton_ = header.goBack;
    titleField_ = header.title;

    // The option pane at the right, the upload and sign-out buttons below it.
    paramBackView_ = skinned(pf::Rect(W - kOptionWidth, kExecHeight, kOptionWidth, H - kTitleHeight - kExecHeight), 0x10000074);
    paramBackView_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewHeightSizable);
    paramBackView_->setAutoresizesSubviews(true);
    pluginView_->addSubview(paramBackView_);
    optionPanePlaceholder = std::make_shared<pf::View>(paramBackView_->bounds());
    optionPanePlaceholder->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    optionPanePlaceholder->setAutoresizesSubviews(true);
    paramBackView_->addSubview(optionPanePlaceholder);
    execBackView_ = skinned(pf::Rect(W - kOptionWidth, 0, kOptionWidth, kExecHeight), 0x10000076);
    execBackView_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMaxYMargin);
    pluginView_->addSubview(execBackView_);
    logoutButton_ = button("IDGZ_KL2_SIGN_OUT", pf::Rect(10, 10, 120, 24), [this](pf::Object* s) { logout(s); });
    execBackView_->addSubview(logoutButton_);
    uploadButton_ = button("IDGZ_KL2_UPLOAD", pf::Rect(kOptionWidth - 150, 10, 140, 24), [this](pf::Object* s) { upload(s); });
    execBackView_->addSubview(uploadButton_);

    // The browse pane above, the control area and the work pane below, in a split view.
    const double left = W - kOptionWidth, below = H - kTitleHeight;
    splitView_ = std::make_shared<ZRHorizontalSplitView>(pf::Rect(0, 0, left, below));
    splitView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    splitView_->setVertical(false);
    splitView_->setKnobHidden(true);
    splitView_->setDividerThickness(3.0);
    splitView_->setDelegate(this);
    pluginView_->addSubview(splitView_);
    browseScrollView_ = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, left, kBrowseHeight));
    browseScrollView_->setHasVerticalScroller(true);
    thumbnailView_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, left, kBrowseHeight));
    browseScrollView_->setDocumentView(thumbnailView_);
    thumbnailView_->setUseFixedBackColor(true);
    if (auto c = TevSkinColorComposer::skinColorComposerWithSkinID(0x10000071); c->hasSkinColor())
        thumbnailView_->setBackgroundColor(c->color());
    thumbParentScrollView = browseScrollView_;
    _browseThumbnailView = thumbnailView_;
    splitView_->addSubview(browseScrollView_);

    // The 3 subtracted is the divider's thickness set above, so both panes and the divider fill
    // the split view exactly: 150 + 3 + 517 = 670. Change the two together.
    auto work = std::make_shared<pf::View>(pf::Rect(0, 0, left, below - kBrowseHeight - 3));
    work->setAutoresizesSubviews(true);
    splitView_->addSubview(work);
    const double workH = work->frame().height();
    controlArea_ = skinned(pf::Rect(0, workH - kControlHeight, left, kControlHeight), 0x10000072);
    controlArea_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    work->addSubview(controlArea_);
    addButton_ = button("IDGZ_KV2_ADD_SELECTED_FILE", pf::Rect(8, 36, 210, 24), [this](pf::Object* s) { addFileToUploadList(s); });
    controlArea_->addSubview(addButton_);
    uploadFlagFilterButton_ = button("IDGZ_SHOW_ONLY_UPLOAD_FLAGGED", pf::Rect(226, 36, 270, 24), [this](pf::Object*) {
        if (!thumbnailView_)
            return;
        // Switches between 0 and 1, where 1 shows flagged files only. The view does not filter by
        // itself here, so applyFilter must follow, and adjustEnableOfControls then sets the
        // button's state from the view rather than from the click.
        thumbnailView_->setSnsUploadFlagVisibility(thumbnailView_->snsUploadFlagVisibility() == 1 ? 0 : 1);
        thumbnailView_->applyFilter();
        adjustEnableOfControls();
    });
    uploadFlagFilterButton_->setButtonType(pf::ButtonType::PushOnPushOff);
    controlArea_->addSubview(uploadFlagFilterButton_);
    // Trash and the two turns at the right: short signs, the full names as tips.
    // The work pane's thumbnail size on a row of its own below: 60 to 640, 160 at first.
    auto sizes = frame_.thumbSizeControls(*controlArea_, {}, [this](pf::Object* s) { smallerThumbSize(s); },
                                          [this](pf::Object* s) { changeThumbSize(s); },
                                          [this](pf::Object* s) { biggerThumbSize(s); });
    thumbSizeSmallerButton_ = sizes.smaller;
    thumbSizeSlider_ = sizes.slider;
    thumbSizeBiggerButton_ = sizes.bigger;
    trashButton_ = button("IDGZ_DELETE", pf::Rect(left - 244, 36, 140, 24), [this](pf::Object* s) { removeFileFromUploadList(s); });
    trashButton_->setAutoresizingMask(pf::ViewMinXMargin);
    controlArea_->addSubview(trashButton_);
    // Makes a turn button that keeps its distance from the right edge. With left at 900 the trash
    // button spans 656 to 796 and the two turns 800 to 844 and 848 to 892, so a wider button here
    // would overlap its neighbour.
    auto turn = [&](const char* sign, const std::string& tipID, double x, std::function<void(pf::Object*)> action) {
        auto b = button("", pf::Rect(x, 36, 44, 24), std::move(action));
        b->setTitle(sign);
        b->setToolTip(text(tipID));
        b->setAutoresizingMask(pf::ViewMinXMargin);
        controlArea_->addSubview(b);
        return b;
    };
    rotateCCWButton_ = turn("\u27F2", "IDGZ_ROTATE_CCLKWISE", left - 100, [this](pf::Object* s) { rotateCounterClockwise(s); });
    rotateCWButton_ = turn("\u27F3", "IDGZ_ROTATE_CLKWISE", left - 52, [this](pf::Object* s) { rotateClockwise(s); });
    workPaneThumbScrollView_ = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, left, workH - kControlHeight));
    workPaneThumbScrollView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    work->addSubview(workPaneThumbScrollView_);

    pluginMenu_ = std::make_shared<pf::Menu>(text("IDGZ_PHOTO_SHARING"));
    pluginMenu_->addItem(frame_.item("IDGZ_KL2_UPLOAD", 0, [this](pf::Object* s) { upload(s); }));
    pluginMenu_->addItem(frame_.item("IDGZ_KL2_SIGN_OUT", 0, [this](pf::Object* s) { logout(s); }));
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    pluginMenu_->addItem(frame_.item("IDGZ_KV2_ADD_SELECTED_FILE", 770, [this](pf::Object* s) { addFileToUploadList(s); }));
    pluginMenu_->addItem(frame_.item("IDGZ_KL2_ADD_ALL_FILES", 0, [this](pf::Object* s) { addAllFileToUploadList(s); }));
    pluginMenu_->addItem(frame_.item("IDGZ_KL2_REMOVE_ALL_FILES", 0, [this](pf::Object* s) { removeAllFileFromUploadList(s); }));
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    pluginMenu_->addItem(frame_.item("IDGZ_CAPTION_FILE_NAME", 2244, [this](pf::Object* s) { showHideFileNameInThumbView(s); }));
}

void TevSNSPlugin::buildContextMenus()
{
    // Makes an item without an action of its own: the tag decides in doPluginToolButton, which
    // handles the turns itself and passes other tags to the base class. A wrong tag therefore runs
    // a different command without any error.
    auto host = [this](const std::string& id, long tag) {
        return frame_.item(id, tag, [this](pf::Object* s) { doPluginToolButton(s); });
    };
    // The entries used by several menus are made by small functions, so each menu gets new item
    // objects instead of sharing one.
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
    auto selectAll = [&] {
        return frame_.item("IDGZ_SELECT_ALL", 114, [this](pf::Object*) {
            if (thumbnailView_)
                thumbnailView_->selectAll();
        });
    };
    auto add = [&] { return frame_.item("IDGZ_KV2_ADD_SELECTED_FILE", 770, [this](pf::Object* s) { addFileToUploadList(s); }); };
    auto sep = [] { return pf::MenuItem::separatorItem(); };

    contextMenuThumbNone_ = std::make_shared<pf::Menu>("None Thumbnail");
    for (auto& i : {query(), sep(), selectAll(), host("IDGZ_REFRESH_INFO", 297)})
        contextMenuThumbNone_->addItem(i);

    // Builds the browse pane's menu for a selection. The group command and the folder submenu
    // appear only in the menu for a single thumbnail, since both start from one picture.
    auto selection = [&](bool one) {
        auto m = std::make_shared<pf::Menu>("None Thumbnail");
        m->addItem(add());
        m->addItem(sep());
        m->addItem(marks());
        m->addItem(host("IDGZ_ADD_SELECTION_A", 823));
        m->addItem(host("IDGZ_ADD_SELECTION_B", 824));
        m->addItem(sep());
        m->addItem(query());
        m->addItem(sep());
        if (one) {
            m->addItem(frame_.item("IDGZ_KL3_ALL_PICTURE_IN_GROUP_SELECT", 2278, [this](pf::Object*) {
                if (!thumbnailView_)
                    return;
                const auto sel = browseSelection();
                if (sel.empty())
                    return;
                // The group is the selected thumbnail's group() or, when it has none, the
                // thumbnail itself, which may be the head of a group. If B with group A is
                // selected, A and the thumbnails whose group is A are taken; if A itself is
                // selected, the result is the same.
                const auto group = sel.front()->group() ? sel.front()->group() : sel.front();
                std::vector<TevKV3ThumbnailRef> members;
                for (const auto& t : thumbnailView_->thumbnailsIgnoreFilter(false))
                    if (t == group || t->group() == group)
                        members.push_back(t);
                thumbnailView_->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(members, sel.front(),
                                                                                                    true, true);
                thumbnailView_->setNeedsDisplay();
            }));
            m->addItem(sep());
            auto holder = pf::MenuItem::itemWithTitle(text("IDGZ_OPEN_FOLDER_ON_FILE"));
            auto sub = std::make_shared<pf::Menu>(text("IDGZ_OPEN_FOLDER_ON_FILE"));
            sub->addItem(host("IDGZ_KV2_ORIGINAL", 2211));
            sub->addItem(host("IDGZ_KL3_EDITED_IMAGE", 2212));
            holder->setSubmenu(sub);
            m->addItem(holder);
            m->addItem(sep());
        }
        m->addItem(selectAll());
        m->addItem(host("IDGZ_REFRESH_INFO", 297));
        return m;
    };
    contextMenuThumbOne_ = selection(true);
    contextMenuThumbMulti_ = selection(false);

    contextMenuWorkingThumbNone_ = std::make_shared<pf::Menu>("Context Menu");
    contextMenuWorkingThumbNone_->addItem(frame_.item("IDGZ_SELECT_ALL", 114, [this](pf::Object*) {
        if (list_ && list_->workPaneThumbView())
            list_->workPaneThumbView()->selectAll();
    }));
    contextMenuWorkingThumbNone_->addItem(host("IDGZ_REFRESH_INFO", 297));
    // The work pane's menu. The three turns are sent by tag and come back through
    // doPluginToolButton, while delete and edit call their methods directly. Edit is offered for
    // one thumbnail only, as editSelectedThumb ignores other selections.
    auto working = [&](bool one) {
        auto m = std::make_shared<pf::Menu>("Context Menu");
        m->addItem(frame_.item("IDGZ_DELETE", 113, [this](pf::Object* s) { removeFileFromUploadList(s); }));
        auto holder = pf::MenuItem::itemWithTitle(text("IDGZ_ROTATE"));
        auto sub = std::make_shared<pf::Menu>("Rotate");
        sub->addItem(host("IDGZ_ROTATE_CLKWISE", 120));
        sub->addItem(host("IDGZ_ROTATE_CCLKWISE", 121));
        sub->addItem(host("IDGZ_ROTATE_180", 122));
        holder->setSubmenu(sub);
        m->addItem(holder);
        if (one) {
            m->addItem(pf::MenuItem::separatorItem());
            m->addItem(frame_.item("IDGZ_EDIT", 130, [this](pf::Object* s) { editSelectedThumb(s); }));
        }
        return m;
    };
    contextMenuWorkingThumbOne_ = working(true);
    contextMenuWorkingThumbMulti_ = working(false);
}

// Ties the views made by init to one service. The order matters: the service comes first, then the
// list that the pane is given, then the observers, which need the pane, the manager and the work
// pane's view, and last the browse pane's data.
std::shared_ptr<pf::View> TevSNSPlugin::initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                              const std::optional<ZRPathArray>& paths,
                                                                              ZRPluginHost* parent)
{
    ZRPlugin::initPluginWithFrame_andPath_parentObj(frame, paths, parent);
    pluginView_->setFrame(frame);
    if (parent)
        parent->setThumbnailToolViewType_withParentView_andSubview(3, nullptr, nullptr);

    const std::int32_t tag = parent ? parent->currentPluginInfo().triggerTag : 0;
    service_ = serviceForTriggerTag(tag);
    pane_ = service_.pane;
    manager_ = service_.manager;

    list_ = std::make_shared<TevSNSUploadListController>();
    list_->setDelegate(this);
    list_->addThumbnailViewIntoScrollView(*workPaneThumbScrollView_);
    // Nothing is selected or listed yet, so these start disabled; the work pane's notifications
    // and adjustEnableOfUploadControl enable them later. Sign-out depends only on there being a
    // manager.
    trashButton_->setEnabled(false);
    rotateCCWButton_->setEnabled(false);
    rotateCWButton_->setEnabled(false);
    uploadButton_->setEnabled(false);
    logoutButton_->setEnabled(manager_ != nullptr);

    if (!service_.nameID.empty()) {
        const std::string name = text(service_.nameID);
        if (parent && parent->getWindow())
            parent->getWindow()->setTitle(ZRFormatString("%s - %s", {text("IDGZ_KV2_TEVARNE_ATREL"), name}));
        titleField_->setStringValue(name);
    }
    if (manager_) {
        manager_->setDelegate(this);
        // A manager may limit the file types the list shows. Extensions are put in upper case, so
        // "jpg" and "JPG" become one entry, and an empty result leaves the list's own types in
        // place. The cast to unsigned char is needed because toupper is undefined for negative
        // values.
        if (auto types = manager_->thumbnailViewDisplayTypesArray()) {
            std::set<std::string> set;
            for (const auto& d : *types)
                if (d.isDictionary())
                    if (auto it = d.dictionaryValue().find("extensions"); it != d.dictionaryValue().end())
                        for (const auto& e : it->second.arrayValue()) {
                            std::string up = e.stringValue();
                            for (auto& c : up)
                                c = char(std::toupper(static_cast<unsigned char>(c)));
                            set.insert(up);
                        }
            if (!set.empty())
                list_->setDisplayFileTypesSet(set);
        }
    }
    if (pane_) {
        pane_->setUploadListController(list_);
        if (auto v = pane_->areaView()) {
            v->setFrame(pf::Rect(0, 0, optionPanePlaceholder->frame().width(), optionPanePlaceholder->frame().height()));
            v->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
            optionPanePlaceholder->addSubview(v);
        }
        // The pane posts this when something it checks in checkCanUpload may have changed, so the
        // upload button follows the options as well as the list.
        observeNotification(kTevSNSSettingAreaNeedUpdateUploadButton, pane_.get(),
                            [this](const pf::Notification&) { adjustEnableOfUploadControl(); });
        // The correction box changes the option and the work pane's previews.
        if (pf::Button* box = pane_->doAutoImageCorrectionCheck()) {
            std::weak_ptr<std::atomic<bool>> alive = alive_;
            // The pane owns the box and can outlive the plug-in, so the handler checks the alive
            // flag and isRetired before it uses any member. It marks the pane as changed first,
            // then rebuilds the previews.
            box->setHandler([this, alive](pf::Control& c) {
                if (auto a = alive.lock(); a && *a && !isRetired()) {
                    pane_->setChanged(true);
                    changeAutoImageCorrection(&c);
                }
            });
        }
    }
    // The photo storage takes camera JPEGs only, has no aspect choice and its pane hears the manager.
    if (auto* zkPane = dynamic_cast<TevSNSSettingAreaZK*>(pane_.get()); zkPane && manager_) {
        thumbnailView_->setDisplayFileType(1024);
        setHiddenAspectCheck(true);
        std::weak_ptr<pf::Object> weakPane = pane_;
        auto& center = pf::NotificationCenter::defaultCenter();
        // Registered with the manager as object, so albums of another manager are not heard. An
        // upload task's copy announces its new album with the manager it was copied from as
        // object, which is how an album made in the background still reaches this pane. The block
        // holds the pane weakly, and pluginWillFinish removes the observer.
        center.addObserver_selector_name_object(
            pane_.get(), [weakPane](const pf::Notification& n) {
                if (auto p = std::dynamic_pointer_cast<TevSNSSettingAreaZK>(weakPane.lock()))
                    p->didCreateAlbum(n);
            },
            TevSNSMgrZKDidCreateAlbumNotification, manager_.get());
        center.addObserver_selector_name_object(
            pane_.get(), [weakPane](const pf::Notification& n) {
                if (auto p = std::dynamic_pointer_cast<TevSNSSettingAreaZK>(weakPane.lock()))
                    p->willBeginCollectInfo(n);
            },
            kTevSNSMgrWillBeginCollectInfoNotification, manager_.get());
    }
    auto* work = list_->workPaneThumbView().get();
    for (const char* name : {"ClickedThumbnailNotification", "zrClickedNonThumbnailNotification",
                             "UnselectedThumbnailNotification", "DeleteThumbnailsNotification",
                             "ThumbnailsChangedNotification", "SelectThumbObjectNotification",
                             "UnselectThumbObjectNotification"}) {
        // Runs for any change of the work pane's selection or contents. The trash and turn buttons
        // are worked out again from the current selection rather than from the notification, so
        // the order in which notifications arrive does not matter.
        observeNotification(name, work, [this](const pf::Notification&) {
            const bool any = list_ && list_->workPaneThumbView() && !list_->workPaneThumbView()->getSelectedThumbObj().empty();
            trashButton_->setEnabled(any);
            rotateCCWButton_->setEnabled(any);
            rotateCWButton_->setEnabled(any);
            adjustEnableOfControls();
            if (_browsWindowControler)
                _browsWindowControler->updateStatusBar();
        });
        observeNotification(name, thumbnailView_.get(), [this](const pf::Notification&) { adjustEnableOfControls(); });
    }
    // The pane posts Delete and does not act on the key itself.
    for (const char* name : {"DeleteKeyDownInThumbnailNotification", "DeleteKeyDownInExtThumbnailNotification"})
        observeNotification(name, work, [this](const pf::Notification&) { removeFileFromUploadList(nullptr); });

    // The browse pane shows the host's files.
    if (parent)
        if (auto first = parent->firstThumbnailView(); first && first->dataSource()) {
            // Shares the data source and section of the host's first view instead of reading the
            // folder again. Without a host or a source the browse pane stays empty and is not
            // reloaded below.
            thumbnailView_->setDataSource(first->dataSource());
            thumbnailView_->setSection(first->section());
        }
    thumbnailView_->setWidthSpread(true);
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->setShowSubFolder(false);
    // The delegate must be set before reloadData, because thumbnailViewReloaded uses the first
    // reload to add the flagged files.
    thumbnailView_->setDelegate(this);
    if (thumbnailView_->dataSource())
        thumbnailView_->reloadData();
    adjustEnableOfControls();
    return pluginView_;
}

// Steps that need the view to be in its window. The default height for 60 point thumbnails is set
// first, so that a height saved by an earlier session can replace it.
void TevSNSPlugin::pluginViewDidAdd()
{
    ZRPlugin::pluginViewDidAdd();
    insertEditMenu();
    const int lines = defaults().boolForKey(service_.thumbShowFileNameKey) ? 1 : 0;
    setThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(pf::Size(60, 60), lines, browseScrollView_.get(),
                                                                         thumbnailView_.get());
    if (!service_.thumbAreaHeightKey.empty())
        restoreThumbAreaHeightWithKey(service_.thumbAreaHeightKey);
    if (manager_)
        performAfterDelay(0.1, [this] {
            if (manager_)
                manager_->login(this);
        });
}

void TevSNSPlugin::setupThumbnailView()
{
    thumbnailView_->setNeedDisplayName(defaults().boolForKey(service_.thumbShowFileNameKey));
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->adjustViewFrame(true);
}

void TevSNSPlugin::thumbnailViewReloaded(TevKV3ThumbnailView* view)
{
    ZRPlugin::thumbnailViewReloaded(view);
    if (view == thumbnailView_.get() && firstReloadedThumb_) {
        // The first reload of the browse pane is the earliest moment when its thumbnails can be
        // searched for flagged files. This is done once, and only when bit 0 of the host's option
        // asks for it; later reloads must not put back files the user has removed.
        if (_browsWindowControler && (_browsWindowControler->currentPluginInfo().option & 1))
            addUploadFlaggedFiles();
        firstReloadedThumb_ = false;
    }
}

void TevSNSPlugin::addUploadFlaggedFiles()
{
    std::vector<std::string> paths;
    for (const auto& t : thumbnailView_->thumbnailsIgnoreFilter(true)) {
        // The upload flag is part of the thumbnail's data, which is loaded here first. Only bit 0
        // is tested; other bits do not add the file.
        t->loadThumbnailData();
        if (t->snsUploadFlag() & 1)
            paths.push_back(t->fullPath());
    }
    if (!paths.empty())
        addPaths(paths);
}

// The common way into the upload list. The list reports the outcome back through the
// uploadListController methods, such as duplicates, refused files and files really added, so
// nothing is checked here.
void TevSNSPlugin::addPaths(const std::vector<std::string>& paths)
{
    if (!list_)
        return;
    list_->addFilesFromArray(paths);
    redrawWorkPane();
}

void TevSNSPlugin::redrawWorkPane()
{
    if (list_ && list_->workPaneThumbView())
        list_->workPaneThumbView()->setNeedsDisplay();
}

void TevSNSPlugin::addObjectPaths_originalPaths_sender(const ZRPathArray&, const ZRPathArray& originals, pf::Object*)
{
    addPaths(originals);
    if (originals.empty())
        return;
    std::vector<TevKV3ThumbnailRef> thumbs;
    for (const auto& p : originals)
        if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(p, false))
            thumbs.push_back(t);
    // A selection can be made only among loaded thumbnails. While the view is loading, or when
    // none of the paths is found in it, the paths are handed to setSelThumbPathArray instead of
    // being selected now.
    if (!thumbs.empty() && !thumbnailView_->isLoading()) {
        thumbnailView_->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(thumbs, thumbs.front(),
                                                                                            false, false);
        thumbnailView_->scrollToThumbnail(thumbs.front());
        thumbnailView_->setNeedsDisplay();
    } else
        setSelThumbPathArray(originals);
}

std::vector<TevKV3ThumbnailRef> TevSNSPlugin::browseSelection() const
{
    return thumbnailView_ ? thumbnailView_->getSelectedThumbObj() : std::vector<TevKV3ThumbnailRef>();
}

void TevSNSPlugin::addFileToUploadList(pf::Object*)
{
    std::vector<std::string> paths;
    for (const auto& t : browseSelection())
        paths.push_back(t->imageOriginalPath());
    addPaths(paths);
}

void TevSNSPlugin::addAllFileToUploadList(pf::Object*)
{
    std::vector<std::string> paths;
    for (const auto& t : thumbnailView_->getAllThumbObj())
        paths.push_back(t->imageOriginalPath());
    addPaths(paths);
}

void TevSNSPlugin::removeFileFromUploadList(pf::Object*)
{
    if (list_)
        list_->removeSelectedFiles();
    redrawWorkPane();
}

void TevSNSPlugin::removeAllFileFromUploadList(pf::Object*)
{
    if (list_)
        list_->removeAllFiles();
    redrawWorkPane();
}

void TevSNSPlugin::rotateClockwise(pf::Object*)
{
    if (list_)
        list_->rotateClockwiseSelectedFiles();
    redrawWorkPane();
}

void TevSNSPlugin::rotateCounterClockwise(pf::Object*)
{
    if (list_)
        list_->rotateCounterClockwiseSelectedFiles();
    redrawWorkPane();
}

void TevSNSPlugin::rotate180(pf::Object*)
{
    if (list_)
        list_->rotate180SelectedFiles();
    redrawWorkPane();
}

void TevSNSPlugin::changeThumbSize(pf::Object*)
{
    auto work = list_ ? list_->workPaneThumbView() : nullptr;
    if (!work || !thumbSizeSlider_)
        return;
    // The slider gives fractions, so the side is rounded to whole points: 160.4 becomes 160. The
    // row heights must be recomputed after the new size and before adjustViewFrame, which fits the
    // view to its rows.
    const double side = std::round(thumbSizeSlider_->doubleValue());
    work->setThumbnailSize(pf::Size(side, side));
    work->updateLineHeightOfRange(0, work->numberOfRows());
    work->adjustViewFrame(true);
    work->setNeedsDisplay();
}

void TevSNSPlugin::smallerThumbSize(pf::Object* sender)
{
    ZRFunctionFrame::stepSmaller(*thumbSizeSlider_);
    changeThumbSize(sender);
}

void TevSNSPlugin::biggerThumbSize(pf::Object* sender)
{
    ZRFunctionFrame::stepBigger(*thumbSizeSlider_);
    changeThumbSize(sender);
}

void TevSNSPlugin::showHideFileNameInThumbView(pf::Object*)
{
    showHideFileNameInThumbView_withUserDefaultsKey(thumbnailView_.get(), service_.thumbShowFileNameKey);
}

// The browse pane may grow until it fits 640 point thumbnails, but the work pane keeps at least
// mainAreaMinHeight. For example, with a height of 670, a divider of 3 and a minimum of 200, a
// need of 400 leaves 267 and is allowed, while a need of 680 is cut to 670 - 3 - 200 = 467.
std::optional<double> TevSNSPlugin::splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView& split, double proposed,
                                                                               long index)
{
    if (index != 0)
        return proposed;
    const int lines = defaults().boolForKey(service_.thumbShowFileNameKey) ? 1 : 0;
    const int need = calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(
        pf::Size(640, 640), lines, browseScrollView_.get(), thumbnailView_.get());
    const double H = split.frame().height(), D = split.dividerThickness();
    if (int(H - need - D) < mainAreaMinHeight())
        return H - D - mainAreaMinHeight();
    return double(need);
}

std::optional<double> TevSNSPlugin::splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView&, double proposed,
                                                                               long index)
{
    if (index == 0) {
        // The lower limit is the height one row of 60 point thumbnails needs, with one text line
        // more while file names are shown. It is the same reckoning that pluginViewDidAdd uses for
        // the starting height.
        const int lines = defaults().boolForKey(service_.thumbShowFileNameKey) ? 1 : 0;
        return double(calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(
            pf::Size(60, 60), lines, browseScrollView_.get(), thumbnailView_.get()));
    }
    if (index == 1)
        return mainAreaMinHeight();
    return proposed;
}

void TevSNSPlugin::exitFunction(pf::Object*)
{
    if (_browsWindowControler)
        _browsWindowControler->doPluginToolButton_tag(nullptr, 310);
}

bool TevSNSPlugin::adjustEnableOfUploadControl()
{
    // Upload needs a manager, at least one listed file and the pane's consent; a service without a
    // pane counts as consenting. The answer is returned too, for callers that want it without
    // reading the button.
    const bool can = manager_ && list_ && !list_->isEmpty() && (!pane_ || pane_->checkCanUpload());
    if (uploadButton_)
        uploadButton_->setEnabled(can);
    return can;
}

void TevSNSPlugin::adjustEnableOfControls()
{
    if (addButton_)
        addButton_->setEnabled(!browseSelection().empty());
    if (uploadFlagFilterButton_ && thumbnailView_)
        uploadFlagFilterButton_->setState(thumbnailView_->snsUploadFlagVisibility() == 1 ? 1 : 0);
}

bool TevSNSPlugin::isChanged() const
{
    // Both the list and the pane keep their own mark, and one is enough. setChanged writes both,
    // so clearing it also silences the question in logout and pluginWillFinish.
    return (list_ && list_->isChanged()) || (pane_ && pane_->isChanged());
}

void TevSNSPlugin::setChanged(bool changed)
{
    if (list_)
        list_->setChanged(changed);
    if (pane_)
        pane_->setChanged(changed);
}

void TevSNSPlugin::alert(const std::string& id)
{
    ZRAlertDialogController a;
    if (_browsWindowControler)
        a.setFromWindow(_browsWindowControler->getWindow());
    a.doAlert(text(id));
}

bool TevSNSPlugin::askYesNo(const std::string& id)
{
    ZRAlertDialogController a;
    if (_browsWindowControler)
        a.setFromWindow(_browsWindowControler->getWindow());
    return a.doAlertWithCancel(text(id));
}

// --- Commands

void TevSNSPlugin::doPluginToolButton(pf::Object* sender)
{
    const auto* control = dynamic_cast<pf::Control*>(sender);
    const auto* menuItem = dynamic_cast<pf::MenuItem*>(sender);
    // A sender that is neither a control nor a menu item, null included, gets -1 and falls through
    // to the base class.
    const long tag = control ? control->tag() : (menuItem ? menuItem->tag() : -1);
    switch (tag) {
    case 120: return rotateClockwise(sender);
    case 121: return rotateCounterClockwise(sender);
    case 122: return rotate180(sender);
    default: break;
    }
    ZRPlugin::doPluginToolButton(sender);
}

void TevSNSPlugin::doPluginMenuSelect(pf::Object* sender)
{
    if (const auto* m = dynamic_cast<pf::MenuItem*>(sender); m && m->tag() == 770)
        addFileToUploadList(sender);
}

std::optional<bool> TevSNSPlugin::validatePluginMenuItem(pf::MenuItem& item)
{
    // Among the host's plug-in commands only 770, adding the selected files, is supported;
    // doPluginMenuSelect must accept the same tags as this test.
    return item.tag() == 770;
}

std::optional<bool> TevSNSPlugin::validateMenuItem(pf::MenuItem& item)
{
    // An empty result at the end means that this class has no opinion on the item, which is
    // different from false, which disables it.
    const bool workSelected = list_ && list_->workPaneThumbView() && !list_->workPaneThumbView()->getSelectedThumbObj().empty();
    switch (item.tag()) {
    case 770: return !browseSelection().empty();
    case 113:
    case 120:
    case 121:
    case 122: return workSelected;
    case 130: return list_ && list_->workPaneThumbView() && list_->workPaneThumbView()->getSelectedThumbObj().size() == 1;
    case 2244:
        item.setState(defaults().boolForKey(service_.thumbShowFileNameKey) ? 1 : 0);
        return true;
    case 231:
    case 232:
    case 233:
    case 234: return validateThumbSizeMenuItem_withThumbnailView(item, thumbnailView_.get());
    default: break;
    }
    return std::nullopt;
}

std::optional<std::shared_ptr<pf::Menu>> TevSNSPlugin::thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                                     const pf::Event&)
{
    // An unknown view gets an optional that holds a null menu, not an empty optional. The first
    // says that there is no menu here, the second that the question was not answered.
    if (auto m = contextMenuFor(view))
        return m;
    return std::shared_ptr<pf::Menu>();
}

std::optional<std::shared_ptr<pf::Menu>> TevSNSPlugin::uploadListController_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                                            const pf::Event& event)
{
    return thumbnailView_needMenuForEvent(view, event);
}

std::shared_ptr<pf::Menu> TevSNSPlugin::contextMenuFor(TevKV3ThumbnailView* view) const
{
    if (!view)
        return nullptr;
    const std::size_t n = view->getSelectedThumbObj().size();
    if (view == thumbnailView_.get())
        return n == 0 ? contextMenuThumbNone_ : n == 1 ? contextMenuThumbOne_ : contextMenuThumbMulti_;
    if (list_ && view == list_->workPaneThumbView().get())
        return n == 0 ? contextMenuWorkingThumbNone_ : n == 1 ? contextMenuWorkingThumbOne_ : contextMenuWorkingThumbMulti_;
    return nullptr;
}

void TevSNSPlugin::pluginDidFileDelete_errorFiles_userCancel(const ZRPathArray& deleted, const ZRPathArray&, bool)
{
    if (list_)
        list_->removeFilesInArray(deleted);
}

void TevSNSPlugin::setHiddenAspectCheck(bool hidden)
{
    // The box may not exist, so the wish is also kept in hiddenAspectCheck_, and
    // isHiddenAspectCheck falls back to it. When there is a box, its own state wins.
    if (_kvCheckBoxUseAspectInfo)
        _kvCheckBoxUseAspectInfo->setHidden(hidden);
    hiddenAspectCheck_ = hidden;
}

bool TevSNSPlugin::isHiddenAspectCheck() const
{
    return _kvCheckBoxUseAspectInfo ? _kvCheckBoxUseAspectInfo->isHidden() : hiddenAspectCheck_;
}

std::string TevSNSPlugin::onlinePrintURL() const
{
    // Both identifiers are passed or neither. With the photo storage manager they come from it
    // alone, so being signed out there gives an address without identifiers. With any other
    // service they come from the application's sign-in memory, and only while automatic sign-in is
    // on.
    std::optional<std::string> login, uuid;
    if (auto* zk = dynamic_cast<TevSNSMgrZK*>(manager_.get())) {
        if (!zk->loginID().empty() && !zk->uuid().empty())
            login = zk->loginID(), uuid = zk->uuid();
    } else if (defaults().boolForKey(kUDZKAutoLogin)) {
        if (auto* memory = ZRZKSignInMemory::applicationMemory()) {
            login = memory->zkLoginID();
            uuid = memory->zkUUID();
            if (!login || !uuid)
                login.reset(), uuid.reset();
        }
    }
    return ZRInformation::getInformationObject()->onlinePrintURLWithLoginID_uuid(login, uuid);
}

void TevSNSPlugin::onlinePrint(pf::Object*)
{
    if (const std::string url = onlinePrintURL(); !url.empty())
        (void)pf::WebView::openURLInDefaultBrowser(url);
}

// --- Sign-in

void TevSNSPlugin::snsMgrDidLogin(TevSNSMgr& manager)
{
    // Called by the manager after a successful sign-in. The flag must be set before
    // beginCollectInformation, because the answer may arrive within that call; waitInformation_ is
    // then already false and no progress window is shown.
    manager.setIsLoginProcess(true);
    waitInformation_ = true;
    // Tells the pane that its album information is about to be read again. The object is the
    // manager, which is what the pane's observer was registered for.
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kTevSNSMgrWillBeginCollectInfoNotification,
                                                                        &manager);
    manager.beginCollectInformation();
    if (waitInformation_) {
        ZRProgress2DlgController progress;
        progress.setMessage2(text("IDGM_ZR5__PRG_CONECT_SRV"));
        auto session = progress.showProgressSimple();
        progress.setIndeterminate(true);
        std::weak_ptr<std::atomic<bool>> alive = alive_;
        // Keeps the modal session turning so that network answers can still be delivered while the
        // user is held off. It ends when snsMgrDidCollectInformation clears the flag or the
        // session stops.
        while (waitInformation_ && session && pf::runModalSessionWaiting(session, 0.05) == pf::kModalResponseContinue) {
            if (auto a = alive.lock(); !a || !*a)
                break;
        }
        if (session)
            pf::endModalSession(session);
        progress.CloseProgress();
    }
    // The stored upload is moved out before it runs, because upload clears this member at its
    // start and may store a new one. A moved-from function has an unspecified content, hence the
    // explicit null.
    if (auto again = std::move(invocationAfterDidLogin_)) {
        invocationAfterDidLogin_ = nullptr;
        again();
    }
}

void TevSNSPlugin::snsMgrFailedLogin(TevSNSMgr&)
{
    // Without a sign-in the plug-in closes. The changes are dropped and the question is suppressed
    // so that pluginWillFinish cannot hold up the exit, and a waiting upload is forgotten. The
    // delay lets the manager's call return before the plug-in is taken down.
    setChanged(false);
    ignoreChangedMessage_ = true;
    invocationAfterDidLogin_ = nullptr;
    performAfterDelay(0.5, [this] { exitFunction(nullptr); });
}

void TevSNSPlugin::snsMgrDidCollectInformation(TevSNSMgr& manager)
{
    manager.setIsLoginProcess(false);
    // The pane gets the new information before the wait is released. An upload stored for after
    // the sign-in starts right after the wait, and it reads its options from this pane.
    if (pane_)
        pane_->informationDidUpdate(*manager.setting());
    waitInformation_ = false;
    adjustEnableOfUploadControl();
}

void TevSNSPlugin::snsMgr_didChangeSNSUploadFlagOfFilesInArray(TevSNSMgr&, const std::vector<std::string>& paths)
{
    // The flag is cleared, not toggled, on the browse pane's thumbnails of these files. Files the
    // pane does not hold are skipped.
    for (const auto& p : paths)
        if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(p, true))
            t->setSNSUploadFlag(0);
    thumbnailView_->setNeedsDisplay();
}

// --- The list's questions

void TevSNSPlugin::uploadListController_didAddFiles(TevSNSUploadListController& list, const std::vector<std::string>& paths)
{
    adjustEnableOfUploadControl();
    // Pictures added while the correction is on are shown corrected too.
    if (!uploadListcontrollerApplyAutoImageCorrection(list) || !list.workPaneThumbView())
        return;
    // Only the added thumbnails are queued, and running work is not cancelled, so previews still
    // being made for earlier files are kept.
    std::vector<TevKV3ThumbnailRef> added;
    for (const auto& p : paths)
        if (auto t = list.workPaneThumbView()->thumbnailWithPath_ignoreFilter(p, true))
            added.push_back(t);
    if (!added.empty())
        queueCustomThumbnails(std::move(added), false, 0.1);
}

void TevSNSPlugin::uploadListController_didRemoveFiles(TevSNSUploadListController&, const std::vector<std::string>&)
{
    adjustEnableOfUploadControl();
    const bool any = list_ && list_->workPaneThumbView() && !list_->workPaneThumbView()->getSelectedThumbObj().empty();
    trashButton_->setEnabled(any);
    rotateCCWButton_->setEnabled(any);
    rotateCWButton_->setEnabled(any);
}

void TevSNSPlugin::uploadListController_wasTriedToAddSameFiles(TevSNSUploadListController&,
                                                               const std::vector<std::string>&)
{
    alert("IDGM_ZR5_ERR_FILE_ALREADY_SELECT");
}

void TevSNSPlugin::uploadListController_preventFileInArray(TevSNSUploadListController&, const std::vector<std::string>&)
{
    alert("IDGM_KV2_ERROR_NOT_USED_THIS_FUNCTION");
}

void TevSNSPlugin::uploadListControllerPreventOverCountFiles(TevSNSUploadListController& list)
{
    if (pane_)
        pane_->uploadListControllerPreventOverCountFiles(list);
}

void TevSNSPlugin::editSelectedThumb(pf::Object*)
{
    if (!list_ || !list_->workPaneThumbView())
        return;
    const auto selected = list_->workPaneThumbView()->getSelectedThumbObj();
    if (selected.size() == 1)
        list_->editThumbnail(selected.front());
}

// Cropping is offered for every service, while the texts depend on the limits: Facebook edits only
// the description, Flickr both, and the other two neither.
void TevSNSPlugin::uploadListController_canCropImage_canEditTitle_canEditDescription(TevSNSUploadListController&,
                                                                                    bool* crop, bool* title,
                                                                                    bool* description)
{
    *crop = true;
    *title = service_.titleLimit > 0;
    *description = service_.descriptionLimit > 0;
}

void TevSNSPlugin::uploadListController_maxTitleCharCount_treatInUTF8(TevSNSUploadListController&, std::size_t* count,
                                                                     bool* utf8)
{
    *count = service_.titleLimit;
    *utf8 = service_.titleLimit > 0;
}

std::size_t TevSNSPlugin::uploadListController_maxDescCharCount(TevSNSUploadListController&)
{
    return service_.descriptionLimit;
}

bool TevSNSPlugin::uploadListcontrollerApplyAutoImageCorrection(TevSNSUploadListController&)
{
    // The pane's box is the single source for this choice. A missing pane or box means no
    // correction, and only state 1 counts as on.
    return pane_ && pane_->doAutoImageCorrectionCheck() && pane_->doAutoImageCorrectionCheck()->state() == 1;
}

void TevSNSPlugin::uploadListController_editThumb(TevSNSUploadListController&, const TevKV3ThumbnailRef& thumb)
{
    setChanged(true);
    redrawWorkPane();
    // Only the edited thumbnail is made again, with a shorter redraw interval than elsewhere so
    // that the result of the edit shows soon.
    if (thumb)
        queueCustomThumbnails({thumb}, false, 0.01);
}

// --- The work pane's previews

void TevSNSPlugin::changeAutoImageCorrection(pf::Object*)
{
    // The choice affects the whole work pane, so all its previews are queued and waiting ones are
    // cancelled: they were queued with the old setting and would only be replaced.
    if (list_ && list_->workPaneThumbView())
        queueCustomThumbnails(list_->workPaneThumbView()->thumbnailsIgnoreFilter(false), true, 0.1);
}

// Starts one operation for the thumbnails and a repeating timer that shows its progress. After
// stopCustomThumbnails the queue and the folder are gone, so late calls end at the first test.
void TevSNSPlugin::queueCustomThumbnails(std::vector<TevKV3ThumbnailRef> thumbs, bool cancelOthers, double interval)
{
    if (!queue_ || thumbTempDir_.empty() || !list_)
        return;
    if (cancelOthers)
        queue_->cancelAllOperations();
    auto operation = std::make_shared<TevSNSCustomThumbOperation>();
    operation->setDstDir(thumbTempDir_);
    // The correction is read now and stored in the operation, so a later click on the box does not
    // alter work already queued; changeAutoImageCorrection queues everything again instead.
    operation->setApplyAutoImageCorrection(uploadListcontrollerApplyAutoImageCorrection(*list_));
    operation->setThumbsArray(std::move(thumbs));
    queue_->addOperation(operation);
    // One redraw timer at a time.
    if (drawTimer_)
        drawTimer_->invalidate();
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // A later call replaces the timer, and the new one serves the operations already waiting too,
    // since redraw looks at the whole queue and not at one operation.
    drawTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        interval, nullptr,
        [this, alive](pf::Timer& t) {
            if (auto a = alive.lock(); a && *a)
                redraw(&t);
            else
                t.invalidate();
        },
        true);
}

void TevSNSPlugin::redraw(pf::Timer*)
{
    // The redraw comes before the queue is looked at, so the tick that finds the queue empty has
    // already asked for the last previews to be drawn. Only then does the timer stop.
    redrawWorkPane();
    if (queue_ && queue_->operationCount() > 0)
        return;
    if (drawTimer_)
        drawTimer_->invalidate();
    drawTimer_.reset();
}

void TevSNSPlugin::stopCustomThumbnails()
{
    // The order is needed: the timer stops first, then the operations are cancelled and waited
    // for, and only then is the folder they write to removed. pluginWillFinish and the destructor
    // both call this; the second call finds everything empty and does nothing.
    if (drawTimer_)
        drawTimer_->invalidate();
    drawTimer_.reset();
    if (queue_) {
        queue_->cancelAllOperations();
        queue_->waitUntilAllOperationsAreFinished();
        queue_.reset();
    }
    if (!thumbTempDir_.empty())
        (void)pf::FileManager::defaultManager().removeItemAtPath(thumbTempDir_);
    thumbTempDir_.clear();
    tempFiles_.reset();
}

void TevSNSPlugin::uploadListControllerPreventMissLinkFile(TevSNSUploadListController&)
{
    alert("IDGM_KL3_ERR_ADD_MISSINGFILE");
}

// --- Upload and sign-out

void TevSNSPlugin::upload(pf::Object*)
{
    // Runs on the user's command and again after a sign-in. Any upload still waiting is forgotten
    // first, so that one command cannot lead to two uploads.
    invocationAfterDidLogin_ = nullptr;
    if (!manager_ || !list_ || list_->isEmpty())
        return;
    std::string checkURL = defaults().stringForKey(kTevUDInternetCheckURL);
    if (checkURL.empty())
        checkURL = kTevInternetCheckURLDefault;
    // Only a failure with a code of -1000 or lower stops the upload: -1000 does, -999 does not. No
    // failure at all goes on as well.
    if (auto failure = ZRUtilsCheckURLConnection(checkURL); failure && failure->code <= -1000) {
        alert("IDIS_ERR_CONNECT_TO_INTERNET");
        return;
    }
    auto setting = manager_->setting();
    // The default is set before the pane writes its options, so a pane that offers trimming can
    // still turn it on.
    setting->setApplyMultiAspectTrimming(false);
    if (pane_)
        pane_->collectOptionIntoSetting(*setting);
    // The manager is allowed to talk to the user here, so a refusal needs no further message. The
    // list and the options are kept for another attempt.
    if (!manager_->isValidSetting_uploadListController_canInteract(*setting, list_.get(), true))
        return;
    // Titles and descriptions of the edit dialog, entry i for list file i.
    if (service_.titleLimit || service_.descriptionLimit) {
        // Services with both limits at 0 skip this. A picture without a text gets an empty string
        // rather than being left out, since the position ties each text to its file.
        std::vector<std::string> titles, descriptions;
        for (const auto& t : list_->workPaneThumbView()->getAllThumbObj()) {
            titles.push_back(t->optionalLine1().value_or(""));
            descriptions.push_back(t->optionalLine2().value_or(""));
        }
        if (service_.titleLimit)
            setting->setTitleArray(titles);
        setting->setDescriptionArray(descriptions);
    }
    if (!manager_->checkLoginStatus()) {
        std::weak_ptr<std::atomic<bool>> alive = alive_;
        // The upload is not resumed but started again from the top once the account's information
        // has been read, so the options are collected and checked against the new albums. This
        // happens before the temporary folder is made, so the second run makes only one.
        invocationAfterDidLogin_ = [this, alive] {
            if (auto a = alive.lock(); a && *a)
                upload(nullptr);
        };
        manager_->login(this);
        return;
    }
    // A private folder of the run's own for its prepared files.
    manager_->makeTemporarySubDirectory();
    auto context = std::make_shared<TevSNSUploadContext>();
    const bool prepared = manager_->prepareForUploadWithSetting_uploadListController_uploadContext(*setting, list_.get(), *context);
    const bool asTask = prepared && manager_->shouldUseUploadTask();
    if (prepared) {
        if (asTask) {
            auto operation = std::make_shared<TevSNSUploadOperation>();
            operation->setSrcFiles(list_->allFiles());
            operation->setAllThumbs(list_->workPaneThumbView()->getAllThumbObj());
            // The task works on its own manager and settings, so the user can go on changing the
            // pane while it runs. The copy and the context share one settings object. The copy has
            // no delegate, because the plug-in may be gone by the time the task reports.
            auto copy = manager_->copy();
            auto settingCopy = setting->copy();
            copy->setSetting(settingCopy);
            context->setSetting(settingCopy);
            copy->setDelegate(nullptr);
            copy->setInUploadTask(true);
            operation->setUploadContext(context);
            operation->setSnsMgr(copy);
            if (auto queue = TevOperationQueue::sharedQueue())
                queue->addUploadOperation(operation);
            // The task owns the prepared files from now on.
            manager_->setTemporaryFiles({});
        } else {
            // A manager without upload tasks does its whole upload here and is cleaned up straight
            // after. A task cannot be cleaned up at this point, as it still needs the prepared
            // files.
            manager_->uploadWithSetting_uploadListController_uploadContext(*setting, list_.get(), *context);
            manager_->cleanupForUploadWithSetting_uploadListController_uploadContext(*setting, list_.get(), *context);
        }
        // Counts one run and the number of files, so three pictures sent to Flickr add 1 to type
        // 262 and 3 to type 273. It must come before removeAllFiles, which would make the count 0.
        if (service_.execLogType && service_.fileLogType) {
            TevAccessLogDB log(defaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
            log.incrementLogDataCountWithLogType_withCount(service_.execLogType, 1);
            log.incrementLogDataCountWithLogType_withCount(service_.fileLogType, std::int64_t(list_->count()));
            (void)log.commit();
        }
    } else
        manager_->cleanupForUploadWithSetting_uploadListController_uploadContext(*setting, list_.get(), *context);
    list_->removeAllFiles();
    setChanged(false);
    // What follows leads to the task list, so a direct upload stops here and the plug-in stays
    // open with an empty list.
    if (!asTask)
        return;
    if (!ZRFunctionFrame::askToShowUploadTasks(_browsWindowControler ? _browsWindowControler->getWindow() : nullptr) ||
        !_browsWindowControler)
        return;
    auto* host = _browsWindowControler;
    if (host->lastPluginHistoryItem() != ZRPluginTypeBrowse)
        host->removeLastPluginHistory();
    // Going back can release the host's last reference to this plug-in while this method is still
    // running. The extra reference is dropped in a later turn of the main queue, after the method
    // has returned.
    auto keep = std::static_pointer_cast<TevSNSPlugin>(shared_from_this());
    pf::mainQueue().async([keep] { (void)keep; });
    // Fetched before going back, because the host pointer should not be relied on once the plug-in
    // is being closed; only this local is used afterwards.
    auto sourceList = std::dynamic_pointer_cast<TevSourceList>(host->sourceList());
    doPluginToolButton(goBackButton_.get());
    if (sourceList)
        TevSourceList::showUploadTaskOnceBack(sourceList);
}

void TevSNSPlugin::logout(pf::Object*)
{
    if (isChanged()) {
        if (!askYesNo("IDGM_KV2_WARNING_DEL_SETTING"))
            return;
        // Clearing the mark after a yes keeps pluginWillFinish from asking the same question again
        // during the exit below.
        setChanged(false);
    }
    invocationAfterDidLogin_ = nullptr;
    if (manager_)
        manager_->logout(this);
    exitFunction(nullptr);
}

std::optional<bool> TevSNSPlugin::pluginWillFinish()
{
    // Asks only when there is something to lose: a change, files in the list, and no failed
    // sign-in before. Answering no keeps the plug-in open, and since this is tested first nothing
    // has been taken down by then.
    if (isChanged() && list_ && !list_->isEmpty() && !ignoreChangedMessage_ && !askYesNo("IDGM_KV2_WARNING_DEL_SETTING"))
        return false;
    if (pane_) {
        // The pane's choices are kept for the next session. Its album and collecting observers
        // were added directly to the center under the pane's own identity, so they are removed
        // here by that identity.
        pane_->saveToUserDefaults();
        pf::NotificationCenter::defaultCenter().removeObserver(pane_.get());
    }
    if (manager_) {
        manager_->setDelegate(nullptr);
        manager_->setInUploadTask(true);
    }
    if (!service_.thumbAreaHeightKey.empty())
        saveThumbAreaHeightWithKey(service_.thumbAreaHeightKey);
    // The views may still send events while the host closes them, so they are cut off before the
    // previews are stopped and the folder removed.
    thumbnailView_->setDelegate(nullptr);
    if (splitView_)
        splitView_->setDelegate(nullptr);
    stopCustomThumbnails();
    return true;
}
