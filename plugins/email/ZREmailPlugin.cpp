/*
 * Runs an e-mail function's view: pictures picked in an upper thumbnail area go into an attachment
 * list, where they are turned, cropped or removed before being saved or mailed. Button adds and
 * drops both enter through addObjectPaths_originalPaths_sender, and removals by button, menu or
 * disk notice leave through removeEntries. The list view, records_ and registeredFilesSet_
 * describe the same entries and must change together. Some menu commands travel through the older
 * controller, which calls back through the emailList methods. Previews are made on the queue that
 * init creates and releaseResources stops on leaving.
 */
#include "plugins/email/ZREmailPlugin.h"
#include "plugins/email/TevEMailCustomThumbOperation.h"

#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/TevTemporaryFileManager.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"
#include "sdk/plugin/ZRPluginEditCache.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"
#include "sdk/ui/TevImageEditWindowController.h"
#include "sdk/ui/TevKV3Geometry.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cmath>
#include <filesystem>


namespace {

// Sizes in points shared by the header, the parameter column, the button row below it, the upper
// area's starting height and the tool strip. The frames in buildView are sums of these, so a
// changed value moves several views at once.
constexpr double kTitleHeight = 28, kParamWidth = 290, kExecHeight = 44, kThumbAreaHeight = 150, kToolHeight = 30;

// Without a localizer the identifier itself is shown, so a title is still there to measure and
// display.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

// A picture's canonical path: a link to a listed file is that file.
std::string canonical(const std::string& path)
{
    // An empty answer means the path could not be resolved; the path as given then serves as the
    // key, so the result is empty only for an empty path.
    std::string c = pf::FileManager::canonicalPath(path);
    return c.empty() ? path : c;
}

bool isStill(const TevKV3Thumbnail& t) { return t.kind() == kTevThumbKindImage; }

// A button at least as wide as its title needs (its bezel takes 24 points).
double widthForTitle(const pf::Button& b, double least) { return std::max(least, std::ceil(b.font().widthOfString(b.title())) + 24); }

} // namespace

// Accepts a still picture, a group with at least one still member, and a member of such a group. A
// movie grouped with a still therefore counts as usable, while a movie on its own does not.
bool ZREmailPlugin::isUsableThumbnail(const TevKV3Thumbnail& t)
{
    if (isStill(t))
        return true;
    // Null members are skipped, and the search stops at the first still.
    auto stillMember = [](const TevKV3Thumbnail& group) {
        for (const auto& m : group.memberThumbnails())
            if (m && isStill(*m))
                return true;
        return false;
    };
    if (t.kind() == kTevThumbKindGroup && stillMember(t))
        return true;
    // Reached by thumbnails that are not stills themselves: the group they belong to may hold one.
    auto g = t.group();
    return g && stillMember(*g);
}

// One usable thumbnail in one of the views is enough, so the search ends there. Null views and
// null thumbnails are passed over, and an empty array gives false.
bool ZREmailPlugin::pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views)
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

// The flag lives in shared memory of its own, so a button handler can hold it weakly and find out
// that the plugin is gone without touching the plugin.
ZREmailPlugin::ZREmailPlugin() : alive_(std::make_shared<std::atomic<bool>>(true)) {}

ZREmailPlugin::~ZREmailPlugin()
{
    *alive_ = false;
    // The controller is held by shared pointer and may outlive the plugin, while its view pointer
    // is a plain one to this object; it has to be cleared here.
    if (emailObjController_)
        emailObjController_->setThumbsView(nullptr);
    // Does nothing more if pluginWillFinish already released everything, because each resource is
    // reset or emptied once it is handled.
    releaseResources();
}

bool ZREmailPlugin::init()
{
    changed_ = false;
    queue_ = std::make_shared<pf::OperationQueue>();
    // One operation at a time: previews queued together are worked off one after another instead
    // of competing.
    queue_->setMaxConcurrentOperationCount(1);
    // The previews' folder, inside the function's own private folder; made by the first preview.
    tempFileManager_ = std::make_unique<TevTemporaryFileManager>();
    // Without a private folder there is nowhere to put previews, so the function reports failure
    // here, before a view is built.
    const std::string base = tempFileManager_->temporaryDirectoryPath();
    if (base.empty())
        return false;
    // This settles a unique name under the private folder. releaseResources removes this folder
    // first and then the manager's other temporary files.
    thumbTempDir_ = pf::FileManager::defaultManager().stringByAppendingUniquePathComponent_startNumber(base, "kl_thumb", 0);
    return true;
}

// Builds an item whose action is one of this class's methods. The handler passes the item itself
// as the sender, so a method serving several items can tell them apart by tag. A null action
// leaves the item without a handler.
std::shared_ptr<pf::MenuItem> ZREmailPlugin::item(const std::string& title, int tag,
                                                  void (ZREmailPlugin::*action)(pf::Object*))
{
    auto it = pf::MenuItem::itemWithTitle(text(title));
    it->setTag(tag);
    if (action)
        setMenuItemHandler(*it, [this, action](pf::MenuItem& i) { (this->*action)(&i); });
    return it;
}

// These items share one handler, doPluginToolButton, so the tag is what distinguishes one command
// from another.
std::shared_ptr<pf::MenuItem> ZREmailPlugin::hostItem(const std::string& title, int tag)
{
    return item(title, tag, &ZREmailPlugin::doPluginToolButton);
}

std::shared_ptr<pf::Menu> ZREmailPlugin::colorMarkFilterMenu()
{
    auto sub = std::make_shared<pf::Menu>("Query with ColorMark");
    sub->addItem(hostItem("IDGZ_KV2_NO_FILTERING", 1610));
    // Tags 1611 to 1613 stand for marks 0 to 2, so 1612 asks the host for markName(1). Without a
    // host the title stays empty; thumbnailView_needMenuForEvent sets the names again when a
    // context menu opens.
    for (int tag : {1611, 1612, 1613}) {
        auto i = hostItem("", tag);
        i->setTitle(host() ? host()->markName(tag - 1611) : std::string());
        sub->addItem(i);
    }
    sub->addItem(hostItem("IDGZ_NO_MARK", 1614));
    return sub;
}

void ZREmailPlugin::buildMenus()
{
    using P = ZREmailPlugin;
    // The parent item gets no handler, since its work is to open the submenu. Its tag still
    // matters: thumbnailView_needMenuForEvent finds the colour mark filter by tag 1615.
    auto withSub = [&](const std::string& title, int tag, const std::shared_ptr<pf::Menu>& sub) {
        auto i = pf::MenuItem::itemWithTitle(text(title));
        i->setTag(tag);
        i->setSubmenu(sub);
        return i;
    };
    // A new submenu is built on each call, because the menus for one and for several selected
    // pictures each need their own.
    auto marks = [&] {
        auto sub = std::make_shared<pf::Menu>(text("IDGZ_ADD_CLASSFY_MARK"));
        sub->addItem(hostItem("IDGZ_KV2_MARK_1", 700));
        sub->addItem(hostItem("IDGZ_KV2_MARK_2", 701));
        sub->addItem(hostItem("IDGZ_KV2_MARK_3", 702));
        sub->addItem(hostItem("IDGZ_NO_MARK", 703));
        return sub;
    };
    auto selectAllUpper = [&] {
        auto i = pf::MenuItem::itemWithTitle(text("IDGZ_SELECT_ALL"));
        i->setTag(114);
        // Held weakly so that the menu does not keep the view alive; a click after the view has
        // gone does nothing. The pointer is copied now, so thumbnailView_ must already exist when
        // the menus are built.
        std::weak_ptr<TevKV3ThumbnailView> v = thumbnailView_;
        i->setHandler([v](pf::MenuItem&) {
            if (auto view = v.lock())
                view->selectAll();
        });
        return i;
    };
    auto rotate = [&] {
        auto sub = std::make_shared<pf::Menu>("Rotate");
        sub->addItem(item("IDGZ_ROTATE_CLKWISE", 120, &P::rotateCW));
        sub->addItem(item("IDGZ_ROTATE_CCLKWISE", 121, &P::rotateCCW));
        sub->addItem(item("IDGZ_ROTATE_180", 122, &P::rotate180));
        return withSub("IDGZ_ROTATE", 0, sub);
    };
    auto sep = [] { return pf::MenuItem::separatorItem(); };

    contextMenuThumbNone_ = std::make_shared<pf::Menu>("None Thumbnail");
    contextMenuThumbNone_->addItem(withSub("IDGZ_QUERY_CLASSFY_MARK", 1615, colorMarkFilterMenu()));
    contextMenuThumbNone_->addItem(sep());
    contextMenuThumbNone_->addItem(selectAllUpper());
    contextMenuThumbNone_->addItem(hostItem("IDGZ_REFRESH_INFO", 297));

    // Builds the upper area's menu for a selection. Both variants share their commands and order;
    // the one flag adds those that make sense for a single picture, its group and its folders.
    auto upperSelected = [&](bool one) {
        auto m = std::make_shared<pf::Menu>("None Thumbnail");
        m->addItem(item("IDGZ_KV2_ADD_SELECTED_FILE", 770, &P::doThumbAdd));
        m->addItem(sep());
        m->addItem(withSub("IDGZ_ADD_CLASSFY_MARK", 829, marks()));
        m->addItem(hostItem("IDGZ_ADD_SELECTION_A", 823));
        m->addItem(hostItem("IDGZ_ADD_SELECTION_B", 824));
        m->addItem(sep());
        m->addItem(withSub("IDGZ_QUERY_CLASSFY_MARK", 1615, colorMarkFilterMenu()));
        m->addItem(sep());
        // Selecting a group and opening a folder work from one picture, so the menu for several
        // leaves them out.
        if (one) {
            m->addItem(item("IDGZ_KL3_ALL_PICTURE_IN_GROUP_SELECT", 2278, &P::selectSameGroupMemberThumbnails));
            m->addItem(sep());
            auto folder = std::make_shared<pf::Menu>(text("IDGZ_OPEN_FOLDER_ON_FILE"));
            folder->addItem(hostItem("IDGZ_KV2_ORIGINAL", 2211));
            folder->addItem(hostItem("IDGZ_KL3_EDITED_IMAGE", 2212));
            m->addItem(withSub("IDGZ_OPEN_FOLDER_ON_FILE", 0, folder));
            m->addItem(sep());
        }
        m->addItem(selectAllUpper());
        m->addItem(hostItem("IDGZ_REFRESH_INFO", 297));
        return m;
    };
    contextMenuThumbOne_ = upperSelected(true);
    contextMenuThumbMulti_ = upperSelected(false);

    contextMenuWorkingThumbNone_ = std::make_shared<pf::Menu>("Context Menu");
    {
        auto all = pf::MenuItem::itemWithTitle(text("IDGZ_SELECT_ALL"));
        all->setTag(114);
        // This item shares tag 114 with the upper area's select-all but acts on the attachment
        // list, which is why it has a handler of its own.
        std::weak_ptr<TevKV3ThumbnailView> v = workingThumbnailView_;
        all->setHandler([v](pf::MenuItem&) {
            if (auto view = v.lock())
                view->selectAll();
        });
        contextMenuWorkingThumbNone_->addItem(all);
        contextMenuWorkingThumbNone_->addItem(hostItem("IDGZ_REFRESH_INFO", 297));
    }
    // The menus for one and for several entries differ in the edit command: the crop editor takes
    // one picture at a time.
    contextMenuWorkingThumbOne_ = std::make_shared<pf::Menu>("Context Menu");
    contextMenuWorkingThumbOne_->addItem(item("IDGZ_EMAIL_REMOVE", 772, &P::removeSelectedThumbnails));
    contextMenuWorkingThumbOne_->addItem(rotate());
    contextMenuWorkingThumbOne_->addItem(sep());
    contextMenuWorkingThumbOne_->addItem(item("IDGZ_EDIT", 130, &P::editSelectedThumb));
    contextMenuWorkingThumbMulti_ = std::make_shared<pf::Menu>("Context Menu");
    contextMenuWorkingThumbMulti_->addItem(item("IDGZ_EMAIL_REMOVE", 772, &P::removeSelectedThumbnails));
    contextMenuWorkingThumbMulti_->addItem(rotate());

    // The function's menu.
    pluginMenu_ = std::make_shared<pf::Menu>(text("IDGZ_EMAIL"));
    // The function's own commands go through the older controller, which acts on the list.
    auto controllerItem = [this](const char* title, long tag, void (ZREmailController::*command)()) {
        auto i = pf::MenuItem::itemWithTitle(text(title));
        i->setTag(tag);
        // The controller is looked up at the click and not captured here, because buildMenus runs
        // before initPluginWithFrame_andPath_parentObj creates it. Until then the command does
        // nothing.
        setMenuItemHandler(*i, [this, command](pf::MenuItem&) {
            if (emailObjController_)
                (emailObjController_.get()->*command)();
        });
        return i;
    };
    // Rotation and adding call this class directly, while remove, remove all and open mailer go
    // through the controller. Both routes end in the same methods here, removeEntries and
    // openMailer.
    pluginMenu_->addItem(item("IDGZ_KV2_ADD_SELECTED_FILE", 770, &P::doThumbAdd));
    pluginMenu_->addItem(controllerItem("IDGZ_EMAIL_REMOVE", 772, &ZREmailController::doEmailDel_Button));
    pluginMenu_->addItem(controllerItem("IDGZ_KL2_REMOVE_ALL_FILES", 773, &ZREmailController::doEmailAllDel_Button));
    pluginMenu_->addItem(sep());
    pluginMenu_->addItem(item("IDGZ_ROTATE_CLKWISE", 120, &P::rotateCW));
    pluginMenu_->addItem(item("IDGZ_ROTATE_CCLKWISE", 121, &P::rotateCCW));
    pluginMenu_->addItem(item("IDGZ_ROTATE_180", 122, &P::rotate180));
    pluginMenu_->addItem(sep());
    pluginMenu_->addItem(controllerItem("IDGZ_EMAIL_OPEN_MAILER", 840, &ZREmailController::doEmailOpen_Button));
    pluginMenu_->addItem(item("IDGZ_EMAIL_SAVE_FILES", 2291, &P::exportToDirectory));
    pluginMenu_->addItem(sep());
    pluginMenu_->addItem(item("IDGZ_CAPTION_FILE_NAME", 2244, &P::showHideFileNameInThumbView));
    pluginMenu_->addItem(item("IDGZ_KL3_ALL_PICTURE_IN_GROUP_SELECT", 2278, &P::selectSameGroupMemberThumbnails));
}

// Lays out the views from the outside in: header, parameter column, execution buttons, then the
// split view that takes the column and buttons into its lower half. workingThumbnailView_ comes
// last, which lets adjustEnableOfControls take it as the sign that the buttons exist.
void ZREmailPlugin::buildView(const pf::Rect& frame)
{
    using P = ZREmailPlugin;
    auto root = std::make_shared<TevKV3View>(frame);
    root->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000070));
    root->setAutoresizesSubviews(true);
    root->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    pluginView_ = root;
    const double W = frame.width(), H = frame.height();
    // Wraps a method as a control's handler. The weak flag is tested before this is used, so a
    // click delivered after the plugin is destroyed, or once it is retired, is dropped.
    auto act = [this](void (P::*action)(pf::Object*)) {
        std::weak_ptr<std::atomic<bool>> alive = alive_;
        return [this, action, alive](pf::Control& c) {
            if (auto a = alive.lock(); a && *a && !isRetired())
                (this->*action)(&c);
        };
    };
    // Places a text on a coloured view. The skin's text colour is adapted to that view's
    // background, so the view needs its colour composer before a label is put on it.
    auto label = [](const std::string& s, const pf::Rect& r, const std::shared_ptr<TevKV3View>& on) {
        auto f = pf::TextField::labelWithString(s);
        f->setFrame(r);
        if (auto c = ZRSkin::currentTextColor())
            f->setTextColor(ZRSkin::readableTextColor(*c, on->colorComposer()->color()));
        on->addSubview(f);
        return f;
    };

    // The header: go back, the function's name, add.
    funcNameHeader_ = std::make_shared<TevKV3View>(pf::Rect(0, H - kTitleHeight, W, kTitleHeight));
    funcNameHeader_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000075));
    funcNameHeader_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    pluginView_->addSubview(funcNameHeader_);
    goBackButton_ = std::make_shared<pf::Button>(pf::Rect(6, 3, 100, 22));
    goBackButton_->setTitle(text("IDGZ_KV2_GO_BACK"));
    goBackButton_->setTag(310);
    goBackButton_->setHandler(act(&P::doPluginToolButton));
    // The width depends on the title and font, so the button is framed again once the title is
    // set. The function's name starts 14 points after its final right edge.
    goBackButton_->setFrame(pf::Rect(6, 3, widthForTitle(*goBackButton_, 100), 22));
    funcNameHeader_->addSubview(goBackButton_);
    const double nameX = goBackButton_->frame().maxX() + 14;
    label(text("IDGZ_EMAIL"), pf::Rect(nameX, 5, 300, 18), funcNameHeader_);
    addButton_ = std::make_shared<pf::Button>(pf::Rect(W - 176, 3, 170, 22));
    addButton_->setTitle(text("IDGZ_KV2_ADD_SELECTED_FILE"));
    {
        // A longer title grows to the left: the right edge stays 6 points from the header's end
        // whatever the width.
        const double w = widthForTitle(*addButton_, 170);
        addButton_->setFrame(pf::Rect(W - w - 6, 3, w, 22));
    }
    addButton_->setTag(770);
    addButton_->setAutoresizingMask(pf::ViewMinXMargin);
    addButton_->setHandler(act(&P::doThumbAdd));
    funcNameHeader_->addSubview(addButton_);

    // The parameters at the right, the execution buttons below them.
    paramBackView_ = std::make_shared<TevKV3View>(pf::Rect(W - kParamWidth, kExecHeight, kParamWidth,
                                                          H - kTitleHeight - kExecHeight - kThumbAreaHeight));
    paramBackView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000074));
    paramBackView_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewHeightSizable);
    pluginView_->addSubview(paramBackView_);
    // The rows below are measured down from this height. The column becomes 3 points lower when it
    // moves beside the list, and the ViewMinYMargin masks let the rows follow its top edge.
    const double PH = paramBackView_->frame().height();
    label(text("IDGZ_EMAIL_IMAGE_SIZE"), pf::Rect(10, PH - 28, 270, 18), paramBackView_)
        ->setAutoresizingMask(pf::ViewMinYMargin);
    resizePopup_ = std::make_shared<pf::PopUpButton>(pf::Rect(10, PH - 56, 270, 24));
    resizePopup_->setAutoresizingMask(pf::ViewMinYMargin);
    {
        struct Choice {
            const char* id;
            int tag;
        };
        // The tags do not follow the order of the sizes, so a choice must be read by tag and not
        // by position. They also differ from the option pane's numbering: tag 4 is 800 here but
        // 1600 in sizeOfSizeItem.
        const Choice choices[] = {{"IDGZ_EMAIL_SIZE_ORIGINAL", 0}, {"IDGZ_EMAIL_SIZE_640", 1}, {"IDGZ_EMAIL_SIZE_800", 4},
                                  {"IDGZ_EMAIL_SIZE_1024", 5},      {"IDGZ_EMAIL_SIZE_1280", 2}, {"IDGZ_EMAIL_SIZE_1600", 6},
                                  {"IDGZ_EMAIL_SIZE_1920", 3}};
        for (const auto& c : choices) {
            resizePopup_->addItemWithTitle(text(c.id));
            resizePopup_->lastItem()->setTag(c.tag);
        }
        // A new view starts with the first item, tag 0, the original size.
        resizePopup_->selectItemAtIndex(0);
    }
    resizePopup_->setHandler(act(&P::changeResizeOption));
    paramBackView_->addSubview(resizePopup_);
    // Makes one check box row. With a null action the box has no handler, so ticking it changes
    // just its own state.
    auto check = [&](const std::string& id, double y, void (P::*action)(pf::Object*)) {
        auto b = std::make_shared<pf::Button>(pf::Rect(10, y, 270, 20));
        b->setButtonType(pf::ButtonType::Switch);
        b->setTitle(text(id));
        b->setAutoresizingMask(pf::ViewMinYMargin);
        if (action)
            b->setHandler(act(action));
        paramBackView_->addSubview(b);
        return b;
    };
    exportTVFCheck_ = check("IDGZ_EMAIL_SEND_RAW_UNCHANGED", PH - 86, &P::changeRawResizeOption);
    removeLocationInfoCheck_ = check("IDGZ_EMAIL_REMOVE_LOCATION", PH - 110, nullptr);
    // A label too wide for the check box goes into a field of its own below it.
    removeLocationInfoCheckField_ = pf::TextField::labelWithString(text("IDGZ_EMAIL_REMOVE_LOCATION"));
    // Its first line sits beside the box, level with the other boxes' titles.
    removeLocationInfoCheckField_->setFrame(pf::Rect(30, PH - 120, 250, 34));
    removeLocationInfoCheckField_->setAutoresizingMask(pf::ViewMinYMargin);
    paramBackView_->addSubview(removeLocationInfoCheckField_);
    // The box and the field carry the same text and one of them shows it. Above 230 points the box
    // gets a blank title and the field beside it shows the text over two lines; otherwise the
    // field is hidden.
    if (removeLocationInfoCheck_->font().widthOfString(text("IDGZ_EMAIL_REMOVE_LOCATION")) > 230) {
        removeLocationInfoCheck_->setTitle(std::string(35, ' '));
    } else {
        removeLocationInfoCheckField_->setHidden(true);
    }
    autoImageCorrectionCheck_ = check("IDGZ_EMAIL_AUTO_CORRECTION", PH - 170, &P::changeAutoImageCorrection);
    label(text("IDGZ_EMAIL_TOTAL_SIZE"), pf::Rect(10, PH - 200, 270, 18), paramBackView_)
        ->setAutoresizingMask(pf::ViewMinYMargin);
    fileSizeField_ = label("", pf::Rect(10, PH - 222, 270, 18), paramBackView_);
    fileSizeField_->setAutoresizingMask(pf::ViewMinYMargin);

    execBackView_ = std::make_shared<TevKV3View>(pf::Rect(W - kParamWidth, 0, kParamWidth, kExecHeight));
    execBackView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000076));
    execBackView_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMaxYMargin);
    pluginView_->addSubview(execBackView_);
    saveFilesButton_ = std::make_shared<pf::Button>(pf::Rect(8, 10, 132, 24));
    saveFilesButton_->setTitle(text("IDGZ_EMAIL_SAVE_FILES"));
    saveFilesButton_->setHandler(act(&P::exportToDirectory));
    execBackView_->addSubview(saveFilesButton_);
    openMailerButton_ = std::make_shared<pf::Button>(pf::Rect(148, 10, 134, 24));
    openMailerButton_->setTitle(text("IDGZ_EMAIL_OPEN_MAILER"));
    openMailerButton_->setHandler(act(&P::openMailer));
    execBackView_->addSubview(openMailerButton_);
    {
        // Both fitted to their titles, the mailer's at the right edge.
        const double ws = widthForTitle(*saveFilesButton_, 132), wm = widthForTitle(*openMailerButton_, 134);
        // With both buttons at their least widths this gives the starting layout: the mailer at
        // 290 - 8 - 134 = 148 and the save button at 290 - 16 - 134 - 132 = 8. A wider mailer
        // button pushes the save button left.
        openMailerButton_->setFrame(pf::Rect(kParamWidth - 8 - wm, 10, wm, 24));
        // The save button stops 4 points from the left edge, so long titles in both buttons cannot
        // push its start out of the column.
        saveFilesButton_->setFrame(pf::Rect(std::max(4.0, kParamWidth - 16 - wm - ws), 10, ws, 24));
    }

    // The upper area over the attachment list, in a split view.
    const double left = W - kParamWidth;
    // The split view fills everything below the header. Its first subview is the upper area and
    // its second the main area, and the two splitView_constrain methods count on that order.
    thumbAreaSplitView_ = std::make_shared<ZRHorizontalSplitView>(pf::Rect(0, 0, W, H - kTitleHeight));
    thumbAreaSplitView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    thumbAreaSplitView_->setVertical(false);
    thumbAreaSplitView_->setKnobHidden(true);
    thumbAreaSplitView_->setDividerThickness(3.0);
    // As delegate this object limits the divider's travel and refits the upper thumbnails after a
    // resize; pluginWillFinish takes the pointer back.
    thumbAreaSplitView_->setDelegate(this);
    pluginView_->addSubview(thumbAreaSplitView_);
    thumbScrollView_ = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, W, kThumbAreaHeight));
    thumbScrollView_->setHasVerticalScroller(true);
    thumbnailView_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, W, kThumbAreaHeight));
    thumbnailView_->setUseFixedBackColor(true);
    // The skin's colour is used when it has one; otherwise the view keeps its own background.
    if (auto c = TevSkinColorComposer::skinColorComposerWithSkinID(0x10000071); c->hasSkinColor())
        thumbnailView_->setBackgroundColor(c->color());
    thumbScrollView_->setDocumentView(thumbnailView_);
    thumbParentScrollView = thumbScrollView_;
    thumbAreaSplitView_->addSubview(thumbScrollView_);

    // The last 3 points taken off are the divider's thickness, so the two halves and the divider
    // fill the split view exactly.
    auto mainArea = std::make_shared<pf::View>(pf::Rect(0, 0, W, H - kTitleHeight - kThumbAreaHeight - 3));
    mainArea->setAutoresizesSubviews(true);
    thumbAreaSplitView_->addSubview(mainArea);
    // The parameter and execution areas sit beside the list, inside the main area.
    for (const auto& v : {std::static_pointer_cast<pf::View>(paramBackView_), std::static_pointer_cast<pf::View>(execBackView_)}) {
        // Both views were first placed in the plugin view, so they leave it before joining the
        // main area. The button row keeps its frame, as the main area has the same width and the
        // row sits at its bottom.
        v->removeFromSuperview();
        mainArea->addSubview(v);
    }
    const double MH = mainArea->frame().height();
    // The column now takes the main area's height less the button row. For H = 700 the main area
    // is 700 - 28 - 150 - 3 = 519 high and the column 519 - 44 = 475.
    paramBackView_->setFrame(pf::Rect(left, kExecHeight, kParamWidth, MH - kExecHeight));
    // The tool strip lies across the top of the list, ending where the parameter column begins.
    auto tools = std::make_shared<TevKV3View>(pf::Rect(0, MH - kToolHeight, left, kToolHeight));
    tools->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000073));
    tools->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    mainArea->addSubview(tools);
    auto toolButton = [&](const std::string& title, double x, double w, void (P::*action)(pf::Object*)) {
        auto b = std::make_shared<pf::Button>(pf::Rect(x, 4, w, 22));
        b->setTitle(title);
        b->setHandler(act(action));
        tools->addSubview(b);
        return b;
    };
    // The buttons take the width their titles need.
    double x = 6;
    // Adds a button at the running position x and moves x past it. A title 50 points wide gives a
    // 74 point button, so the next starts at 6 + 74 + 6 = 86; a title 20 wide gets the least
    // width, 60.
    auto fitted = [&](const std::string& id, void (P::*action)(pf::Object*)) {
        auto b = toolButton(text(id), x, 40, action);
        b->setFrame(pf::Rect(x, 4, std::max(60.0, b->font().widthOfString(b->title()) + 24), 22));
        x += b->frame().width() + 6;
        return b;
    };
    removeButton_ = fitted("IDGZ_EMAIL_REMOVE", &P::removeSelectedThumbnails);
    rotateCCWButton_ = fitted("IDGZ_ROTATE_CCLKWISE", &P::rotateCCW);
    rotateCWButton_ = fitted("IDGZ_ROTATE_CLKWISE", &P::rotateCW);
    // The size controls are placed from the strip's right end, and their ViewMinXMargin masks keep
    // them there: the minus button from left - 214, the slider from left - 186, the plus button
    // from left - 32, with 4 points between them.
    thumbSizeSmallerButton_ = toolButton("\u2212", left - 214, 24, &P::makeThumbSizeToSmaller);
    thumbSizeSmallerButton_->setAutoresizingMask(pf::ViewMinXMargin);
    thumbSizeSlider_ = std::make_shared<pf::Slider>(pf::Rect(left - 186, 6, 150, 18));
    // The ends match the first and last entries of kThumbSizeSteps. The starting value equals the
    // 160 x 160 that initPluginWithFrame_andPath_parentObj gives the list, so slider and list
    // agree from the start.
    thumbSizeSlider_->setMinValue(60);
    thumbSizeSlider_->setMaxValue(640);
    thumbSizeSlider_->setDoubleValue(160);
    thumbSizeSlider_->setAutoresizingMask(pf::ViewMinXMargin);
    thumbSizeSlider_->setHandler(act(&P::changeThumbSize));
    tools->addSubview(thumbSizeSlider_);
    thumbSizeBiggerButton_ = toolButton("+", left - 32, 24, &P::makeThumbSizeToBigger);
    thumbSizeBiggerButton_->setAutoresizingMask(pf::ViewMinXMargin);

    workingScrollView_ = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, left, MH - kToolHeight));
    workingScrollView_->setHasVerticalScroller(true);
    workingScrollView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    workingThumbnailView_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, left, MH - kToolHeight));
    workingScrollView_->setDocumentView(workingThumbnailView_);
    mainArea->addSubview(workingScrollView_);
}

std::shared_ptr<pf::View> ZREmailPlugin::initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                               const std::optional<ZRPathArray>& paths,
                                                                               ZRPluginHost* parent)
{
    ZRPlugin::initPluginWithFrame_andPath_parentObj(frame, paths, parent);
    // The views come first because buildMenus copies weak pointers to both thumbnail views; built
    // the other way round, the select-all items would hold nothing.
    buildView(frame);
    buildMenus();
    // The older controller and its option pane, attached as the interface file does.
    emailObjController_ = std::make_shared<ZREmailController>();
    emailOptionObj_ = std::make_shared<ZREmailOptionCtrl>();
    // The controller and the pane receive plain pointers that they do not own. The destructor
    // takes back the one to this object.
    emailObjController_->setThumbsView(this);
    emailObjController_->setEmailOptionObj(emailOptionObj_);
    emailOptionObj_->setObjController(emailObjController_.get());
    // Reading the stored choices here matters for more than showing them: the pane writes its
    // values back when destroyed, so an unread pane would replace the stored choices with its
    // defaults.
    emailOptionObj_->readUserdefaultsData();
    if (parent)
        parent->setThumbnailToolViewType_withParentView_andSubview(3, nullptr, nullptr);

    // The attachment list: a list of its own; its edit buttons and double clicks open the crop editor.
    workingThumbnailView_->setDelegate(this);
    workingThumbnailView_->setNeedDisplayEditButton(true);
    workingThumbnailView_->showThumbToolTip(false);
    workingThumbnailView_->setNeedDrag(false);
    workingThumbnailView_->setNeedDisplayName(false);
    workingThumbnailView_->setNeedDisplayDate(false);
    workingThumbnailView_->setDisplayFileType(6);
    workingThumbnailView_->setNeedDisplayColorMarkRotateButton(false);
    workingThumbnailView_->setThumbnailSize(pf::Size(160, 160));
    // The list has a data source of its own, apart from the browse view's, so adding and removing
    // entries leaves the browsed folder's thumbnails alone.
    workingThumbnailView_->setDataSource(std::make_shared<TevKV3ThumbnailDataSourceDirectory>());
    workingThumbnailView_->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    workingThumbnailView_->adjustViewFrame(true);

    thumbnailView_->setDelegate(this);
    // The file name takes one text line under each thumbnail, so the starting height of the upper
    // area depends on whether names are shown.
    const int lines = defaults().boolForKey(kShowFileNameKey) ? 1 : 0;
    setThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(pf::Size(60, 60), lines, thumbScrollView_.get(),
                                                                        thumbnailView_.get());

    // Selection changes in either view arrive here. The notices are not bound to a sender, and the
    // method looks at both selections anyway.
    observeNotification("SelectThumbObjectNotification", nullptr, [this](const pf::Notification&) { adjustEnableOfControls(); });
    observeNotification("UnselectThumbObjectNotification", nullptr, [this](const pf::Notification&) { adjustEnableOfControls(); });
    // When a picture has changed, its entry drops the loaded image and the list is redrawn.
    // Entries hidden by the filter are looked up too, so they are not left with an old image when
    // they show again.
    observeNotification("TevKV3ThumbnailIsUpdatedNotification", nullptr, [this](const pf::Notification& n) {
        auto it = n.userInfo().find("TevKV3ThumbnailFilePath");
        if (it == n.userInfo().end() || !it->second.isString())
            return;
        if (auto t = workingThumbnailView_->thumbnailWithPath_ignoreFilter(it->second.stringValue(), true)) {
            t->unloadImage();
            workingThumbnailView_->setNeedsDisplay();
        }
    });
    // A preview operation reports its end through this notice. The same method is also called with
    // null by removeEntries, where no operation has ended.
    observeNotification(TevEMailCustomThumbOperation::kDidEndNotification, nullptr,
                        [this](const pf::Notification& n) { customThumbOperationDidEnd(&n); });
    // Files deleted from the disk leave the list as well. The notice may name files that are not
    // attached, so the controller first narrows the paths to the listed ones and then removes
    // those.
    observeNotification("zrFilesHadBeenRemovedFromHDNotification", nullptr, [this](const pf::Notification& n) {
        auto it = n.userInfo().find("files");
        if (it == n.userInfo().end() || !it->second.isArray() || !emailObjController_)
            return;
        std::vector<std::string> files;
        // Values that are not strings are skipped; the rest of the array is still used.
        for (const auto& v : it->second.arrayValue())
            if (v.isString())
                files.push_back(v.stringValue());
        emailObjController_->deleteRegistedThumbnailsWithPathArray(
            emailObjController_->getTempPathKeyArrayWithSourcePathArray(files));
    });
    // Bound to the list as sender, so a double click in the upper area does not open the crop
    // editor.
    observeNotification("DoubleclickedThumbnailNotification", workingThumbnailView_.get(), [this](const pf::Notification&) {
        if (auto t = workingThumbnailView_->lastHitThumbnail()) editThumbnail(t);
    });
    // The list is not a browse view: its Delete key comes as the other views' notice.
    for (const auto& name : {kDeleteKeyDownInThumbnailNotification, kDeleteKeyDownInExtThumbnailNotification})
        observeNotification(name, workingThumbnailView_.get(), [this](const pf::Notification&) { removeSelectedThumbnails(nullptr); });
    // No selection or list change has happened yet, so the buttons and the size field are brought
    // to their starting state by hand.
    adjustEnableOfControls();
    adjustEnableOfExportControls();
    updateFileSizeField();
    return pluginView_;
}

std::optional<std::shared_ptr<pf::Menu>> ZREmailPlugin::getPluginMenu() { return pluginMenu_; }

void ZREmailPlugin::pluginViewDidAdd()
{
    ZRPlugin::pluginViewDidAdd();
    // From here on the view belongs to the host's window. The upper area takes its pictures first
    // and is sized afterwards, because thumbnail size depends on the height the split view finally
    // gives it.
    insertEditMenu();
    thumbnailView_->setWidthSpread(true);
    if (auto* h = host())
        if (auto active = h->activeThumbnailView(); active && active->dataSource()) {
            // The upper area shares the active browse view's data source and section, so it shows
            // the same pictures. Without a host, an active view or a data source it stays as it
            // was.
            thumbnailView_->setDataSource(active->dataSource());
            thumbnailView_->setSection(active->section());
        }
    thumbnailView_->setShowSubFolder(false);
    thumbnailView_->setNeedDisplayName(defaults().boolForKey(kShowFileNameKey));
    // The saved height is restored before the subviews are adjusted and measured; measuring
    // earlier would fit the thumbnails to the wrong height.
    restoreThumbAreaHeightWithKey(kThumbAreaHeightKey);
    if (thumbAreaSplitView_)
        thumbAreaSplitView_->adjustSubviews();
    // The thumbnails fill the area's visible height once it has its size.
    const pf::Size visible = thumbScrollView_->contentSize();
    // The frame comes before the size calculation, which works from the view's own height.
    thumbnailView_->setFrame(pf::Rect(0, 0, visible.width, visible.height));
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    // A view without a data source has nothing to reload, but its frame is still adjusted below.
    if (thumbnailView_->dataSource())
        thumbnailView_->reloadData();
    thumbnailView_->adjustViewFrame(true);
    adjustEnableOfControls();
}

void ZREmailPlugin::splitViewDidResizeSubviews(pf::SplitView&)
{
    // Before the view is in a window its measurements are not final; pluginViewDidAdd does the
    // first fitting.
    if (!thumbScrollView_ || !thumbnailView_ || !thumbnailView_->window())
        return;
    const pf::Size visible = thumbScrollView_->contentSize();
    // The fitting below changes frames and could bring another resize notice. Comparing with the
    // last fitted size ends that round and also saves work when the area has not changed.
    if (visible.width == fittedUpperArea_.width && visible.height == fittedUpperArea_.height)
        return;
    fittedUpperArea_ = visible;
    thumbnailView_->setFrame(pf::Rect(0, 0, visible.width, visible.height));
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->adjustViewFrame(true);
}

// Showing or hiding names changes the room left for the picture, so the thumbnail size is worked
// out again after the setting is read.
void ZREmailPlugin::setupThumbnailView()
{
    thumbnailView_->setNeedDisplayName(defaults().boolForKey(kShowFileNameKey));
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->adjustViewFrame(true);
}

// --- The attachment list ---

std::vector<std::shared_ptr<TevKV3Thumbnail>> ZREmailPlugin::entries() const
{
    // The argument false applies the list's filter: entries it hides are not returned. The same
    // holds for selectedEntries, and so for the commands built on both.
    return workingThumbnailView_ ? workingThumbnailView_->thumbnailsIgnoreFilter(false)
                                 : std::vector<std::shared_ptr<TevKV3Thumbnail>>();
}

std::vector<std::shared_ptr<TevKV3Thumbnail>> ZREmailPlugin::selectedEntries() const
{
    return workingThumbnailView_ ? workingThumbnailView_->selectedThumbnailsSetIgnoreFilter(false)
                                 : std::vector<std::shared_ptr<TevKV3Thumbnail>>();
}

// Records are keyed by the full path as listed, not by the canonical path that registeredFilesSet_
// uses. The pointer leads into records_ and must not be kept past the entry's removal; null means
// that there is no record.
const ZREmailEntry* ZREmailPlugin::entryForPath(const std::string& fullPath) const
{
    auto it = records_.find(fullPath);
    return it == records_.end() ? nullptr : &it->second;
}

void ZREmailPlugin::addObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                                        pf::Object*)
{
    // The originals are what gets attached. The other array is used only when no originals are
    // given.
    const ZRPathArray& source = originals.empty() ? paths : originals;
    bool missing = false, duplicate = false;
    ZRPathArray added;
    auto& fm = pf::FileManager::defaultManager();
    for (const auto& path : source) {
        // An unusable path does not stop the rest. Of three files, one missing and one already
        // listed, the third is still added, and the two messages follow once each.
        if (path.empty() || !fm.fileExistsAtPath(path)) {
            missing = true;
            continue;
        }
        const std::string key = canonical(path);
        // The insertion is both the test and the registration. A link and its target given in one
        // call share a canonical path, so the second counts as a duplicate.
        if (!registeredFilesSet_.insert(key).second) {
            duplicate = true;
            continue;
        }
        // The path goes in as it was given; the canonical form serves just for spotting
        // duplicates.
        added.push_back(path);
    }
    // Each thumbnail gets a record at once, even an empty one. Crops are then set before the
    // previews are requested, since the preview worker reads the crop from the thumbnail.
    if (!added.empty()) {
        auto thumbs = workingThumbnailView_->addThumbnailsFromImagePaths(added);
        workingThumbnailView_->setNeedsDisplay();
        for (const auto& t : thumbs)
            records_[t->fullPath()];
        if (defaults().boolForKey(kCropMultiAspectKey))
            setMultiAspectCropInfoToThumbs(thumbs);
        updateImageOfThumbnailsArray(thumbs);
        adjustEnableOfExportControls();
        changed_ = true;
    }
    // Messages wait until the list is complete, so the user sees the added pictures behind them,
    // and several bad paths cause one message and not a series.
    if (missing)
        alert("IDGM_KL3_ERR_ADD_MISSINGFILE");
    if (duplicate)
        alert("IDGM_ZR5_ERR_FILE_ALREADY_SELECT");
    // The added pictures are then selected in the upper area, as far as its filter shows them, and
    // the first one found is scrolled into view.
    if (!added.empty()) {
        std::vector<std::shared_ptr<TevKV3Thumbnail>> origins;
        for (const auto& p : added)
            if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(p, false))
                origins.push_back(t);
        if (!origins.empty() && !thumbnailView_->isLoading()) {
            thumbnailView_->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(origins, nullptr, false, false);
            thumbnailView_->scrollToThumbnail(origins.front());
            thumbnailView_->setNeedsDisplay();
        } else {
            // While the upper area is loading, or when it shows none of the added pictures,
            // thumbnails cannot be selected directly, so the paths are handed over instead.
            setSelThumbPathArray(added);
        }
    }
    // The selection above was made without posting a notice, so the buttons have to be updated
    // here.
    adjustEnableOfControls();
}

void ZREmailPlugin::doThumbAdd(pf::Object*)
{
    auto selected = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty()) {
        alert("IDGM_IMG_NOT_SELECTED");
        return;
    }
    // Both arrays are filled in the same loop, so the same index means the same picture in each.
    ZRPathArray originals, caches;
    for (const auto& t : selected) {
        originals.push_back(t->fullPath());
        caches.push_back(t->cacheFullPath());
    }
    addObjectPaths_originalPaths_sender(caches, originals, nullptr);
}

// Accepts a copy onto the attachment list when the drag carries thumbnails. A drag that began in
// the list itself is refused, as its pictures are already there, and so is one over the upper
// area.
std::optional<std::uint64_t> ZREmailPlugin::thumbnailView_draggingUpdated(TevKV3ThumbnailView* view, pf::DraggingInfo& info)
{
    if (view != workingThumbnailView_.get() || info.draggingSource == workingThumbnailView_.get())
        return pf::DragOperationNone;
    return TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info).empty() ? pf::DragOperationNone
                                                                                  : pf::DragOperationCopy;
}

// Takes the same drags that the update method accepts and adds them as the add button does. It
// answers true even when nothing is taken, so the drop counts as dealt with.
std::optional<bool> ZREmailPlugin::thumbnailView_performDragOperation(TevKV3ThumbnailView* view, pf::DraggingInfo& info)
{
    if (view != workingThumbnailView_.get() || info.draggingSource == workingThumbnailView_.get())
        return true;
    ZRPathArray originals, caches;
    for (const auto& t : TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info)) {
        originals.push_back(t->fullPath());
        caches.push_back(t->cacheFullPath());
    }
    if (!originals.empty())
        addObjectPaths_originalPaths_sender(caches, originals, nullptr);
    return true;
}

void ZREmailPlugin::removeSelectedThumbnails(pf::Object*) { removeEntries(selectedEntries()); }

// The common end of removal by button, key, menu and disk notice. It forgets the bookkeeping first
// and then drops the thumbnails, and an empty selection leaves changed_ alone.
void ZREmailPlugin::removeEntries(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& selected)
{
    if (selected.empty())
        return;
    for (const auto& t : selected) {
        // The two stores have different keys: the set holds canonical paths, the records the
        // listed ones, just as they were filled when the files were added.
        registeredFilesSet_.erase(canonical(t->fullPath()));
        records_.erase(t->fullPath());
    }
    workingThumbnailView_->removeThumbnailsInArray(selected);
    workingThumbnailView_->setNeedsDisplay();
    customThumbOperationDidEnd(nullptr);
    changed_ = true;
    adjustEnableOfExportControls();
    adjustEnableOfControls();
}

// Records the turn in the entry, for use outside the view, and on the thumbnail, for the display;
// both must move by the same angle. No file is touched.
void ZREmailPlugin::rotateThumbnailsInSet_byAngle(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs, int angle)
{
    for (const auto& t : thumbs) {
        ZREmailEntry& r = records_[t->fullPath()];
        // The angle is empty until the first turn and then adds up: 90 followed by 180 gives 270,
        // and four right turns give 360, not 0. Readers of the angle get this running sum.
        r.rotateAngle = r.rotateAngle.value_or(0) + angle;
        t->setRotationAngle(t->rotationAngle() + angle);
    }
    if (!thumbs.empty())
        changed_ = true;
}

void ZREmailPlugin::rotateCW(pf::Object*)
{
    // Positive angles turn clockwise. The caller redraws, because rotateThumbnailsInSet_byAngle
    // changes the values without marking the view.
    rotateThumbnailsInSet_byAngle(selectedEntries(), 90);
    workingThumbnailView_->setNeedsDisplay();
}

void ZREmailPlugin::rotateCCW(pf::Object*)
{
    rotateThumbnailsInSet_byAngle(selectedEntries(), -90);
    workingThumbnailView_->setNeedsDisplay();
}

void ZREmailPlugin::rotate180(pf::Object*)
{
    rotateThumbnailsInSet_byAngle(selectedEntries(), 180);
    workingThumbnailView_->setNeedsDisplay();
}

void ZREmailPlugin::thumbnailView_clickedEditButtonOfThumbnail(TevKV3ThumbnailView* view, const TevKV3ThumbnailRef& thumb)
{
    if (view == workingThumbnailView_.get()) editThumbnail(thumb);
}

void ZREmailPlugin::editSelectedThumb(pf::Object*)
{
    const auto selected = selectedEntries();
    // The menu offers editing for one entry, but the selection may have changed since, so the
    // count is tested again.
    if (selected.size() == 1) editThumbnail(selected.front());
}

TevImageRef ZREmailPlugin::prepareImageForEditWithFilePath_autoImageCorrection_rotateAngle(const std::string& path,
                                                                                           bool autoImageCorrection,
                                                                                           int angle)
{
    // The picture is corrected while it is loaded and turned afterwards. The result is null when
    // loading fails or the turn returns a non-zero code; an angle of 0 skips the turn.
    auto image = KVBatchProcessFileSaver::imageForExportWithContentsOfFile_autoImageCorrection(path, autoImageCorrection);
    if (!image) return nullptr;
    if (angle != 0 && TevIP2_RightAngledRotate(nullptr, image->object(), angle, 0) != 0) return nullptr;
    return image;
}

// Opens the crop editor on the picture as it currently stands, corrected and turned, and stores
// the chosen frame in the coordinates of the unturned picture. Later rotations of the entry
// therefore need no change to its crop.
void ZREmailPlugin::editThumbnail(const TevKV3ThumbnailRef& thumb)
{
    // The editor runs modally while events still arrive. editWindow_ marks it as open, so a second
    // double click does not start another one.
    if (!thumb || editWindow_) return;
    const std::string full = thumb->fullPath(), cache = thumb->cacheFullPath();
    // With an error code the existence checks return false on failure instead of throwing.
    std::error_code ec;
    // An edited picture whose copy is not made yet is brought up to date first (30 s at most, or Cancel).
    if (std::filesystem::exists(full, ec) && !cache.empty() && !std::filesystem::exists(cache, ec) &&
        !ZRWaitForEditCaches({full}, {cache}, 30))
        return;
    auto dialog = std::make_shared<TevImageEditWindowController>();
    editWindow_ = dialog;
    dialog->setCanCrop_canEditTitle_canEditDescription(true, false, false);
    // Corrected from the original, else the edited copy when there is one.
    const bool correction = autoImageCorrectionCheck_ && autoImageCorrectionCheck_->state() == 1;
    // The original is used when correction is on, when there is no edited copy path, or when that
    // copy does not exist; otherwise the edited copy is shown.
    const std::string source = correction || cache.empty() || !std::filesystem::exists(cache, ec) ? full : cache;
    ZREmailEntry& entry = records_[full];
    const int angle = entry.rotateAngle.value_or(0);
    double w = 0, h = 0;
    if (auto image = prepareImageForEditWithFilePath_autoImageCorrection_rotateAngle(source, correction, angle)) {
        w = image->object()->GetWidth();
        h = image->object()->GetHeight();
        dialog->setImage(ZRImageFromBitmap(ZRImageFilter::bitmapImageRepWithITevImage(image->object())), pf::Size(w, h));
    }
    // The size before the turn: a 4000 x 3000 picture turned by 90 arrives as 3000 x 4000, so
    // width and height are swapped back. At 180 they stay as they are.
    const pf::Size unturned = (angle % 180) != 0 ? pf::Size(h, w) : pf::Size(w, h);
    // The stored frame is turned along with the picture, so the editor shows it over the same part
    // as before.
    if (entry.cropArea) dialog->setCropRect(TevKV3Geometry::rotateRect_angle_containerSize(*entry.cropArea, angle, unturned));
    const long answer = dialog->runModal();
    // The window is closed and editWindow_ cleared before the answer is looked at, so a cancelled
    // edit does not block the next one.
    dialog->window()->close();
    editWindow_.reset();
    // An answer other than 1 leaves the old crop and the preview as they were.
    if (answer != 1) return;
    // The way back is a turn by -angle, measured in the turned picture's size because that is
    // where the frame was drawn. No frame means that the whole picture is wanted, so the stored
    // crop is cleared.
    if (const auto r = dialog->cropRect())
        entry.cropArea = TevKV3Geometry::rotateRect_angle_containerSize(*r, -angle, pf::Size(w, h));
    else
        entry.cropArea.reset();
    // The preview worker reads the crop from the entry's thumbnail.
    thumb->setUserInfo(entry.cropArea);
    // Requested after the crop is on the thumbnail; in the other order the worker could still read
    // the old frame.
    updateImageOfThumbnail(thumb);
    changed_ = true;
    workingThumbnailView_->setNeedsDisplay();
}

// Gives newly added pictures the crop that their camera data asks for. It must run before their
// previews are requested and does not count as an edit by the user.
void ZREmailPlugin::setMultiAspectCropInfoToThumbs(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs)
{
    for (const auto& t : thumbs) {
        const std::string full = t->fullPath();
        const auto cache = TevDatabase::editCacheFileForFile(full);
        // A cache path that is present and differs from the original marks an edited picture.
        if (cache && !cache->empty() && *cache != full)
            continue; // an edited picture keeps its whole edited frame
        // Pictures whose data cannot be read are left uncropped.
        auto exif = ZRExifInfo::initWithPath_readOnly(full, true);
        if (!exif)
            continue;
        const pf::Rect trim = exif->multiAspectTrimmingRectApplyOrientation(true);
        const pf::Size output = exif->outputImageSize();
        // A trim as large as the output is no crop. With an output of 4000 x 3000, a trim of 4000
        // x 2250 is stored, while one of 4000 x 3000 or one without area is ignored.
        if (trim.width() > 0 && trim.height() > 0 &&
            (trim.width() != output.width || trim.height() != output.height)) {
            // The crop is kept twice: in the record for this class and on the thumbnail for the
            // preview worker.
            records_[full].cropArea = trim;
            t->setUserInfo(trim);
        }
    }
}

namespace {
// Kept in ascending order, which both step methods rely on. They change the size by list entry and
// not by a fixed amount, so steps grow with the size.
constexpr double kThumbSizeSteps[] = {60, 80, 100, 120, 160, 200, 240, 320, 400, 480, 640};
}

void ZREmailPlugin::makeThumbSizeToSmaller(pf::Object* sender)
{
    // Running upwards, the last step below the slider's value wins: 160 goes to 120, and 170 goes
    // to 160. At 60 no step is smaller, so the first one stays.
    double next = kThumbSizeSteps[0];
    for (double s : kThumbSizeSteps)
        if (s < thumbSizeSlider_->doubleValue() - 0.5)
            next = s;
    thumbSizeSlider_->setDoubleValue(next);
    changeThumbSize(sender);
}

void ZREmailPlugin::makeThumbSizeToBigger(pf::Object* sender)
{
    // Running downwards, the last step above the slider's value wins: 160 goes to 200, and 170
    // also goes to 200. At 640 the largest step stays.
    double next = kThumbSizeSteps[std::size(kThumbSizeSteps) - 1];
    for (auto it = std::rbegin(kThumbSizeSteps); it != std::rend(kThumbSizeSteps); ++it)
        if (*it > thumbSizeSlider_->doubleValue() + 0.5)
            next = *it;
    // The value is set first because changeThumbSize reads the size from the slider and not from
    // the sender.
    thumbSizeSlider_->setDoubleValue(next);
    changeThumbSize(sender);
}

void ZREmailPlugin::changeThumbSize(pf::Object*)
{
    // The slider gives fractions, while the thumbnails take a whole number of points for both
    // sides.
    const double s = std::round(thumbSizeSlider_->doubleValue());
    workingThumbnailView_->setThumbnailSize(pf::Size(s, s));
    // Line heights follow the thumbnail size, so the whole list is measured again before the
    // view's frame is fitted to it.
    workingThumbnailView_->updateLineHeightOfRange(0, workingThumbnailView_->numberOfThumbnails());
    workingThumbnailView_->adjustViewFrame(true);
    workingThumbnailView_->setNeedsDisplay();
}

void ZREmailPlugin::showHideFileNameInThumbView(pf::Object*)
{
    showHideFileNameInThumbView_withUserDefaultsKey(thumbnailView_.get(), kShowFileNameKey);
}

void ZREmailPlugin::selectSameGroupMemberThumbnails(pf::Object*)
{
    auto selected = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty())
        return;
    // The first selected thumbnail decides the group. Its members replace the present selection,
    // and the notice is posted so that the buttons follow.
    auto group = selected.front()->group();
    if (!group)
        return;
    thumbnailView_->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(group->memberThumbnails(), nullptr,
                                                                                         false, true);
    thumbnailView_->setNeedsDisplay();
}

// --- Enabling and validation ---

void ZREmailPlugin::adjustEnableOfControls()
{
    // The list view is the last one buildView makes, so once it exists the buttons and the upper
    // view used below exist too.
    if (!workingThumbnailView_)
        return;
    const bool listSelected = !selectedEntries().empty();
    removeButton_->setEnabled(listSelected);
    rotateCWButton_->setEnabled(listSelected);
    rotateCCWButton_->setEnabled(listSelected);
    // Adding depends on the upper area's selection, while the other three buttons depend on the
    // list's.
    addButton_->setEnabled(!thumbnailView_->selectedThumbnailsSetIgnoreFilter(false).empty());
}

void ZREmailPlugin::adjustEnableOfExportControls()
{
    // Saving and mailing take the whole list, so the selection plays no part. Adding and removing
    // have to call this, as a change of selection does not.
    const bool any = !entries().empty();
    openMailerButton_->setEnabled(any);
    saveFilesButton_->setEnabled(any);
}

void ZREmailPlugin::selectedThumbnailsChangedInView(TevKV3ThumbnailView*)
{
    // The status bar may describe the picture hit last, so it is refreshed before the buttons.
    if (auto* h = host())
        h->updateStatusBar();
    adjustEnableOfControls();
}

std::optional<bool> ZREmailPlugin::validatePluginMenuItem(pf::MenuItem& it)
{
    // Answers for the function's own commands. The remove and mail items ask the controller, which
    // asks this object's list again, so they are enabled exactly when the command would find paths
    // to work on.
    switch (it.tag()) {
    case 770:
        // The browse view, when there is one, decides whether a file can be added; otherwise the
        // upper area does.
        return _browseThumbnailView ? !_browseThumbnailView->getSelectedThumbObj().empty()
                                    : !thumbnailView_->getSelectedThumbObj().empty();
    case 771:
        return false; // adding every file does nothing in this function
    case 772:
        return emailObjController_ && !emailObjController_->getSelectedThumbFullPath().empty();
    case 773:
    case 840:
        return emailObjController_ && !emailObjController_->getAllThumbFullPath().empty();
    default:
        return false;
    }
}

std::optional<bool> ZREmailPlugin::validateEditMenu()
{
    if (!emailObjController_)
        return false;
    // The host's edit command needs a single entry of a kind that isEditEnable accepts. The list's
    // own context menu is less strict and asks only for a single entry.
    const auto selected = emailObjController_->getSelectedThumbFullPath();
    return selected.size() == 1 && ZREmailController::isEditEnable(selected.front());
}

std::optional<bool> ZREmailPlugin::validateRotateMenu()
{
    if (!emailObjController_)
        return false;
    // Applies to the host's rotate command, which wants one JPEG or TIFF entry; the buttons and
    // menus of this view turn several entries of other kinds as well.
    const auto selected = emailObjController_->getSelectedThumbFullPath();
    return selected.size() == 1 && ZREmailController::isRotateEnable(selected.front());
}

void ZREmailPlugin::rotateImageOccur(int angle)
{
    // The turn comes back through emailListRotateSelected. Going by way of the controller lets it
    // mark the paths as rotated, which the view's own rotate commands do not do.
    if (emailObjController_)
        emailObjController_->rotateSelectedThumbImage(angle);
}

std::optional<std::string> ZREmailPlugin::getSelectedPath()
{
    const auto selected = selectedEntries();
    if (selected.size() != 1)
        return std::nullopt;
    // This is the cache path, the one for an edited copy; getSelectedOriginalPath returns the path
    // of the original. Both answer with nothing unless exactly one entry is selected.
    return selected.front()->cacheFullPath();
}

std::optional<std::string> ZREmailPlugin::getSelectedOriginalPath()
{
    const auto selected = selectedEntries();
    if (selected.size() != 1)
        return std::nullopt;
    return selected.front()->fullPath();
}

// The paths are those of the originals and have the same form as the keys of records_, so the
// controller can pass them back for a removal.
std::vector<std::string> ZREmailPlugin::emailListSelectedPaths() const
{
    std::vector<std::string> paths;
    for (const auto& t : selectedEntries())
        paths.push_back(t->fullPath());
    return paths;
}

std::vector<std::string> ZREmailPlugin::emailListAllPaths() const
{
    std::vector<std::string> paths;
    for (const auto& t : entries())
        paths.push_back(t->fullPath());
    return paths;
}

void ZREmailPlugin::emailListRotateSelected(int angle)
{
    // The angle arrives already normalised by the controller: a left turn is -90 here, the same
    // value that rotateCCW uses.
    rotateThumbnailsInSet_byAngle(selectedEntries(), angle);
    if (workingThumbnailView_)
        workingThumbnailView_->setNeedsDisplay();
}

void ZREmailPlugin::emailListRemovePaths(const std::vector<std::string>& paths)
{
    // Paths are compared as strings with the entries that the filter shows. The leaving thumbnails
    // are gathered first and removed together, so the list is not changed while it is being
    // walked.
    const std::set<std::string> gone(paths.begin(), paths.end());
    std::vector<std::shared_ptr<TevKV3Thumbnail>> leaving;
    for (const auto& t : entries())
        if (gone.count(t->fullPath()))
            leaving.push_back(t);
    removeEntries(leaving);
}

void ZREmailPlugin::emailListOpenMailer() { openMailer(nullptr); }

std::optional<bool> ZREmailPlugin::validateMenuItem(pf::MenuItem& it)
{
    // Decides for items of this view's menus; tags not handled here go to the host, and without a
    // host the question stays open.
    switch (it.tag()) {
    case 120:
    case 121:
    case 122:
    case 772:
        return !selectedEntries().empty();
    case 773:
    case 840:
        // The older controller's commands; the host would take 840 for opening this function.
        return validatePluginMenuItem(it);
    case 130:
        // Editing takes one picture, in line with the test in editSelectedThumb.
        return selectedEntries().size() == 1;
    case 231:
    case 232:
    case 233:
    case 234:
        return validateThumbSizeMenuItem_withThumbnailView(it, thumbnailView_.get());
    case 770:
        // The button already mirrors the upper area's selection, so the menu item follows it.
        return addButton_->isEnabled();
    case 2244:
        // Validation also sets the check mark, so the menu shows the stored setting each time it
        // is opened.
        it.setState(defaults().boolForKey(kShowFileNameKey) ? 1 : 0);
        return true;
    case 2278: {
        auto selected = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false);
        // A picture outside a group has no members to select. As in the command itself, the first
        // selected one counts.
        return !selected.empty() && selected.front()->group() != nullptr;
    }
    case 2291:
        return !entries().empty();
    default:
        break;
    }
    if (auto* h = host())
        return h->validateMenuItem(it);
    return std::nullopt;
}

std::optional<std::shared_ptr<pf::Menu>> ZREmailPlugin::thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                                       const pf::Event&)
{
    std::shared_ptr<pf::Menu> menu;
    // The view and the number of selected thumbnails choose one of six prepared menus: none, one
    // or several, for the upper area and for the list.
    if (view == thumbnailView_.get()) {
        const auto n = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false).size();
        menu = n == 0 ? contextMenuThumbNone_ : n == 1 ? contextMenuThumbOne_ : contextMenuThumbMulti_;
    } else if (view == workingThumbnailView_.get()) {
        const auto n = selectedEntries().size();
        menu = n == 0 ? contextMenuWorkingThumbNone_ : n == 1 ? contextMenuWorkingThumbOne_ : contextMenuWorkingThumbMulti_;
    } else {
        // A null menu inside a filled answer, which is different from giving no answer: this
        // object has decided that other views get no menu.
        return std::shared_ptr<pf::Menu>();
    }
    // The colour-mark filter items carry the marks' names of the moment.
    for (const auto& i : menu->itemArray())
        if (i->tag() == 1615 && i->submenu())
            for (const auto& m : i->submenu()->itemArray())
                if (m->tag() >= 1611 && m->tag() <= 1613 && host())
                    m->setTitle(host()->markName(int(m->tag() - 1611)));
    return menu;
}

std::optional<std::vector<std::string>> ZREmailPlugin::pluginStatusBarStrings()
{
    auto* h = host();
    auto* w = h ? h->getWindow() : nullptr;
    // The list's picture is described only while the list has the keyboard focus; otherwise no
    // answer is given.
    if (!w || w->firstResponder() != workingThumbnailView_.get())
        return std::nullopt;
    auto last = workingThumbnailView_->lastHitThumbnail();
    return h->statusBarItemsWithFileInfoOfThumb(last.get());
}

std::optional<double> ZREmailPlugin::splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView& split, double proposed,
                                                                                  long index)
{
    // Limits how far down the divider may go. Only the divider between the two halves, index 0, is
    // limited.
    if (index != 0)
        return proposed;
    const int lines = defaults().boolForKey(kShowFileNameKey) ? 1 : 0;
    // The upper area never needs more height than 640 point thumbnails and their name line take.
    const int need = calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(
        pf::Size(640, 640), lines, thumbScrollView_.get(), thumbnailView_.get());
    const double V = split.frame().height(), D = split.dividerThickness();
    // The main area's least height comes first. With V = 700, D = 3 and a least height of 300, a
    // need of 680 would leave 17, so the limit is 700 - 3 - 300 = 397; a need of 200 leaves 497
    // and stands.
    if (mainAreaMinHeight() > int(V - need - D))
        return V - D - mainAreaMinHeight();
    return double(need);
}

std::optional<double> ZREmailPlugin::splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView&, double proposed, long index)
{
    if (index == 0) {
        const int lines = defaults().boolForKey(kShowFileNameKey) ? 1 : 0;
        // The upper limit of the divider's travel keeps room for 60 point thumbnails, the smallest
        // size, with their name line when names are shown.
        return double(calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(
            pf::Size(60, 60), lines, thumbScrollView_.get(), thumbnailView_.get()));
    }
    if (index == 1)
        return mainAreaMinHeight();
    return proposed;
}

// --- Leaving ---

std::optional<bool> ZREmailPlugin::pluginWillFinish()
{
    // The warning appears when there is something to lose: a change was made and the list still
    // shows entries. Declining returns false before anything is released, so the function can go
    // on.
    if (changed_ && !entries().empty()) {
        ZRAlertDialogController a;
        if (auto* h = host())
            a.setFromWindow(h->getWindow());
        if (!a.doAlertWithCancel("IDGM_KV2_WARNING_DEL_SETTING"))
            return false;
    }
    // Saved while the views are still in place, since the height is taken from them.
    saveThumbAreaHeightWithKey(kThumbAreaHeightKey);
    releaseResources();
    // The views hold plain pointers to this object as their delegate and may live on for a while,
    // so the pointers are withdrawn here.
    if (thumbnailView_)
        thumbnailView_->setDelegate(nullptr);
    if (workingThumbnailView_)
        workingThumbnailView_->setDelegate(nullptr);
    if (thumbAreaSplitView_)
        thumbAreaSplitView_->setDelegate(nullptr);
    return true;
}

// Called on leaving and again by the destructor. The order counts: stop what starts work, let
// running work end, then remove the files it used.
void ZREmailPlugin::releaseResources()
{
    if (drawTimer_)
        drawTimer_->invalidate();
    drawTimer_.reset();
    if (queue_) {
        queue_->cancelAllOperations();
        // Cancelling does not stop an operation that is already running. Without the wait, the
        // folder could be removed while a preview is still being written into it.
        queue_->waitUntilAllOperationsAreFinished();
        queue_.reset();
    }
    runs_.clear();
    // The path is empty when init did not get a folder or when an earlier call has removed it;
    // then there is nothing to delete.
    if (!thumbTempDir_.empty())
        (void)pf::FileManager::defaultManager().removeItemAtPath(thumbTempDir_);
    thumbTempDir_.clear();
    if (tempFileManager_) {
        (void)tempFileManager_->deleteTemporaryFiles();
        // Dropped after its files are deleted, so a second call passes over this block.
        tempFileManager_.reset();
    }
}

void ZREmailPlugin::alert(const std::string& id)
{
    ZRAlertDialogController a;
    // With a host the message belongs to the host's window; without one it is shown on its own.
    if (auto* h = host())
        a.setFromWindow(h->getWindow());
    a.doAlert(id);
}
