/*
 * Runs the browse window while a camera, card or media directory is chosen in the source list.
 * show() saves the thumbnail settings, picks a data source, hands it to the window and puts up the
 * import pane and the device name; hide() puts the saved settings back. Both rely on one toolbar,
 * which is built on first need and kept. The remaining methods answer the window's questions about
 * which commands are allowed, and fill the album name field of each section header from a shooting
 * date.
 */
#include "app/navigation/device/TevBrowseExtensionDevice.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/device/TevImportFromDeviceAlbumRightPaneController.h"
#include "app/navigation/device/TevImportFromDeviceRightPaneController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/core/ZRLocalize.h"
#include "platform/Workspace.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/devicecom/TevDCCom.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/thumbnails/TevKV3PTPThumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDCF.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourcePTP.h"
#include "sdk/ui/TevSectionHeaderView.h"
#include "sdk/ui/ZRUtilitiesDialog.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevNavigationBarView.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <filesystem>

namespace {

// Without a localizer the id itself becomes the text.
std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

} // namespace

void TevBrowseExtensionDevice::registerMaker()
{
    // The object must be held by a shared_ptr, as it is here, because the toolbar handlers use
    // weak_from_this and other methods use shared_from_this.
    TevSourceList::registerBrowseExtensionMaker("TevBrowseExtensionDevice",
                                                [] { return std::make_shared<TevBrowseExtensionDevice>(); });
}

TevBrowseExtensionDevice::~TevBrowseExtensionDevice()
{
    // The menu is shared with the pop-up button and can outlive this object, while its delegate
    // would still point here.
    if (printMenu_)
        printMenu_->setDelegate(nullptr);
}

// Builds the toolbar once and returns at once on later calls, so a method can call it freely
// before it uses toolbar_.
void TevBrowseExtensionDevice::BrowseExtDevice()
{
    if (toolbar_)
        return;
    toolbar_ = std::make_shared<pf::View>(pf::Rect(0, 0, 600, 40));
    toolbar_->setAutoresizingMask(pf::ViewWidthSizable);
    const pf::Font font = ZRSkin::controlFont();
    // The width is the title's, rounded up, plus room for the button's edges, but at least 100. A
    // title 90.2 wide with 24 extra gives 115, and one 61.3 wide gives 86 and so becomes 100.
    auto fitted = [&](const std::string& title, double extra) {
        return std::max(100.0, std::ceil(font.sizeOfString(title).width) + extra);
    };
    const std::string backTitle = text("IDGZ_KL3_BACK");
    auto back = std::make_shared<pf::Button>(pf::Rect(10, 6, fitted(backTitle, 24), 28));
    // hideToolBarButtons recognises the back button by this tag and leaves it visible.
    back->setTag(310);
    back->setFont(font);
    back->setTitle(backTitle);
    // This object owns the toolbar and the toolbar keeps the handlers, so a strong reference
    // inside them would form a cycle and the object would not be freed.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    back->setHandler([weak](pf::Control& sender) {
        if (auto self = std::static_pointer_cast<TevBrowseExtensionDevice>(weak.lock()))
            self->goBack(&sender);
    });
    toolbar_->addSubview(back);

    // The print pop-up: a pull-down whose title stays, its items the print functions.
    printMenu_ = pf::Menu::menuWithTitle(text("IDGZ_KL3_SM_PRINT"));
    // Automatic enabling would compete with the states that validatePrintMenu sets by hand.
    printMenu_->setAutoenablesItems(false);
    for (const auto& command : kPrintCommands) {
        auto item = pf::MenuItem::itemWithTitle(text(command.titleID), "doPluginToolButton:");
        item->setTag(command.tag);
        item->setHandler([weak](pf::MenuItem& chosen) {
            if (auto self = std::static_pointer_cast<TevBrowseExtensionDevice>(weak.lock()))
                self->doPluginToolButton(&chosen);
        });
        printMenu_->addItem(item);
    }
    printMenu_->setDelegate(this);
    const std::string printTitle = text("IDGZ_KL3_SM_PRINT");
    // Placed after the back button's real width, which depends on the language: a back button 115
    // wide ends at 125, so the pop-up starts at 135.
    printPopup_ = std::make_shared<pf::PopUpButton>(pf::Rect(back->frame().maxX() + 10, 6, fitted(printTitle, 44), 28), true);
    printPopup_->setFont(font);
    printPopup_->setMenu(printMenu_);
    printPopup_->setTitle(printTitle);
    toolbar_->addSubview(printPopup_);
    validatePrintMenu();
}

// Asks the window about each print command, then hides and disables those it turns down. The
// pop-up itself is enabled only while at least one command remains.
void TevBrowseExtensionDevice::validatePrintMenu()
{
    if (!printMenu_)
        return;
    ZRBrowsWindowController* window = browse();
    bool any = false;
    for (const auto& item : printMenu_->itemArray()) {
        // The window's own rule: the function is installed and this view lets it open.
        pf::MenuItem probe(item->title(), "doPluginToolButton:");
        // The question is put with a temporary item of the same title and tag, so the window's
        // check cannot alter the real one. No window or no answer counts as off.
        probe.setTag(item->tag());
        const bool on = window && window->validateMenuItem(probe).value_or(false);
        item->setEnabled(on);
        item->setHidden(!on);
        any = any || on;
    }
    printPopup_->setEnabled(any);
}

void TevBrowseExtensionDevice::menuNeedsUpdate(pf::Menu& menu)
{
    if (&menu == printMenu_.get())
        validatePrintMenu();
}

std::optional<std::shared_ptr<pf::View>> TevBrowseExtensionDevice::browseExtensionToolbarView()
{
    BrowseExtDevice();
    // The toolbar may have been built long before, so the print commands are checked again each
    // time it is asked for.
    validatePrintMenu();
    return toolbar_;
}

// Tests in the same order in which show() picks its source: disk name, PTP device, media
// directory. With a disk name only a mass storage device of that very name matches. A PTP device
// does not match anything, and a media directory must be the same string.
bool TevBrowseExtensionDevice::isSameDeviceWithSourceListItemObject(const pf::Value& object)
{
    if (!bsdDiskName_.empty()) {
        auto info = object.objectAs<TevDCComDeviceInfo>();
        return info && info->deviceComHandlerType == TevDCComDeviceInfo::kHandlerTypeMassStorage && info->BSDDiskName == bsdDiskName_;
    }
    if (ptpDevice_)
        return false;
    return object.isString() && !dcfMediaDirectory_.empty() && object.stringValue() == dcfMediaDirectory_;
}

void TevBrowseExtensionDevice::turnOffDecorations(TevKV3ThumbnailView& view)
{
    view.setColorMarkSelectionFlag(0);
    view.setDisplayTypesArray({});
}

bool TevBrowseExtensionDevice::show()
{
    ZRBrowsWindowController* window = browse();
    // Without a window there is nothing to set up, and the call still counts as done.
    if (!window)
        return true;
    const long tab = window->sourceListSelectedTab();
    if (window->isReady()) {
        TevAccessLogDB log(window->userDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
        log.addLogDataFlagWithLogType_flag(1, tab == 1 ? 512 : 128);
        log.addHistoryData(tab == 1 ? 10 : 8);
        log.commit();
    }
    window->showThumbnailView();
    if (auto* sort = window->sortPopUpButton())
        sort->setHidden(true);
    const auto& views = window->thumbsViewArray();
    // Must run before the loop below overwrites these values. The size comes from the first view
    // and the marks and display types from the last; hide() later gives that one set to all views.
    if (!views.empty()) {
        savedThumbSize_ = views.front()->getThumbSize();
        savedColorMarkSelectionFlag_ = views.back()->colorMarkSelectionFlag();
        savedDisplayTypesArray_ = views.back()->displayTypesArray();
    }
    for (const auto& v : views) {
        v->setThumbnailSize(pf::Size(160, 160));
        turnOffDecorations(*v);
    }
    if (auto* slider = window->thumbnailSizeSlider()) {
        // The limits are set before the value, so that the value is not held to an older range.
        slider->setMinValue(60);
        slider->setMaxValue(640);
        slider->setDoubleValue(160);
    }
    if (!views.empty())
        views.front()->setLargeThumbnailSize(640);
    // Exactly one source is chosen, and the disk name wins over the PTP device, which wins over
    // the media directory. With none of them set the pointer stays null and nothing is pushed
    // below.
    std::shared_ptr<TevKV3ThumbnailDataSource> source;
    if (!bsdDiskName_.empty()) {
        auto dcf = std::make_shared<TevKV3ThumbnailDataSourceDCF>();
        dcf->setBSDDiskName(bsdDiskName_);
        source = dcf;
    } else if (ptpDevice_) {
        auto ptp = std::make_shared<TevKV3ThumbnailDataSourcePTP>();
        ptp->setPtpDevice(ptpDevice_);
        source = ptp;
    } else if (!dcfMediaDirectory_.empty()) {
        auto dcf = std::make_shared<TevKV3ThumbnailDataSourceDCF>();
        dcf->setDcfMediaDirectory(dcfMediaDirectory_);
        source = dcf;
    }
    if (source) {
        // A camera over PTP is never split: its files are read one by one through the camera.
        const bool split = !ptpDevice_ && tab == 2 && window->userDefaults().boolForKey("zrUDGetImageSplitAlbum");
        // Splitting by shooting date needs all three: no PTP device, tab 2 and the user's setting.
        source->setSplitType(split ? kTevSplitShootingDate : 0);
        source->setSortType(1006);
        if (auto info = source->controlAreaDispInfo()) {
            info->setVisibleSortPopUp(false);
            info->setVisibleRotateButtons(false);
        }
    }
    // The sources in place are removed first, so that the device's own is the only one left.
    window->popAllThumbnailDataSource();
    if (source)
        window->pushThumbnailDataSource(source);
    showImportFromDeviceRightPane();
    showDeviceNameInNavigationBar();
    // The flag is tested first, so showing the same device again neither looks for AVCHD nor
    // repeats the warning. A PTP source fails the cast and is not checked.
    if (!prevDeviceIsSame_)
        if (auto dcf = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDCF>(source); dcf && dcf->checkAVCHD())
            showAVCHDWarning();
    if (ptpDevice_) {
        // Makes sure that toolbar_ exists before it is dereferenced. For a PTP camera only the
        // back button then stays visible among the controls.
        BrowseExtDevice();
        hideToolBarButtons(*toolbar_);
    }
    return true;
}

bool TevBrowseExtensionDevice::hide()
{
    ZRBrowsWindowController* window = browse();
    if (!window)
        return true;
    // A null pane takes the import pane out of the window.
    window->setRightPaneController_canResize(nullptr, false);
    if (auto* sort = window->sortPopUpButton())
        sort->setHidden(false);
    for (const auto& v : window->thumbsViewArray()) {
        v->setThumbnailSize(savedThumbSize_);
        v->setColorMarkSelectionFlag(savedColorMarkSelectionFlag_);
        v->setDisplayTypesArray(savedDisplayTypesArray_);
    }
    if (auto* slider = window->thumbnailSizeSlider()) {
        slider->setMinValue(60);
        slider->setMaxValue(640);
        // Brings the slider back to the width saved by show(), matching the size just given to the
        // views.
        slider->setDoubleValue(savedThumbSize_.width);
    }
    if (!window->thumbsViewArray().empty())
        window->thumbsViewArray().front()->setLargeThumbnailSize(640);
    // The toolbar may not have been built yet when hide() is called, so it is made here before the
    // window receives it.
    BrowseExtDevice();
    window->hideBrowseExtensionToolView(toolbar_);
    return true;
}

void TevBrowseExtensionDevice::browseWindowControllerAddedThumbnailView()
{
    // A view added later has not been through show(), so the marks are turned off again; repeating
    // this on the older views changes nothing.
    if (ZRBrowsWindowController* window = browse())
        for (const auto& v : window->thumbsViewArray())
            turnOffDecorations(*v);
}

void TevBrowseExtensionDevice::browseExtensionThumbnailViewOptionChanged(TevKV3ThumbnailView& view) { turnOffDecorations(view); }

bool TevBrowseExtensionDevice::isShowingPTPCamera() const
{
    ZRBrowsWindowController* window = browse();
    if (!window || window->thumbsDataSourceArray().empty())
        return false;
    // The source pushed last is the one that counts.
    return std::dynamic_pointer_cast<TevKV3ThumbnailDataSourcePTP>(window->thumbsDataSourceArray().back()) != nullptr;
}

std::optional<bool> TevBrowseExtensionDevice::isAllowOpenPlugin(long tag)
{
    // Printing, mail and uploads take a card's files as they are; a camera over PTP has no files to give.
    const bool listed = tag == 330 || tag == 331 || tag == 334 || tag == 840 || (tag >= 2100 && tag <= 2103) || tag == 2207;
    // The answer is definite for any tag, so a command outside the list is refused. Tag 2103 is
    // allowed for a card, while 2104 is refused for a card and a camera alike.
    return listed && !isShowingPTPCamera();
}

std::optional<bool> TevBrowseExtensionDevice::browseExtensionCanChangeThumbSize()
{
    ZRBrowsWindowController* window = browse();
    auto active = window ? window->activeThumbnailView() : nullptr;
    // Looks at the active view's own source rather than at the window's list of sources. Without
    // an active view the size may be changed.
    return !(active && std::dynamic_pointer_cast<TevKV3ThumbnailDataSourcePTP>(active->dataSource()));
}

void TevBrowseExtensionDevice::hideToolBarButtons(pf::View& toolbar)
{
    // Goes through direct subviews only, and leaves those that are not controls as they are.
    for (const auto& sub : toolbar.subviews())
        if (auto* control = dynamic_cast<pf::Control*>(sub.get()); control && control->tag() != 310)
            sub->setHidden(true);
}

void TevBrowseExtensionDevice::doPluginToolButton(pf::Object* sender)
{
    // A disabled menu item is stopped here; any other sender is passed on to the window.
    if (auto* item = dynamic_cast<pf::MenuItem*>(sender); item && !item->isEnabled())
        return;
    if (ZRBrowsWindowController* window = browse())
        window->doPluginToolButton(sender);
}

void TevBrowseExtensionDevice::showAVCHDWarning()
{
    ZRUtilitiesDialog alert;
    alert.loadDialogType(ZRUtilitiesDialog::kMessageAlertType);
    alert.setCancelButtonTitle(text("IDGZ_KL2_AVCHD_REGIST_APP"));
    // The cancel button carries the title for the registered application, so the false result is
    // the one that starts it.
    if (!alert.doAlertWithCancel(text("IDGM_KL2_MSG_AVCHD_NOT_SUPPORTED")))
        launchMovieExternalApp();
}

void TevBrowseExtensionDevice::launchMovieExternalApp()
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    const std::string app = d.stringForKey("zrUDOptionExEditMvKey");
    // The setting must be on, a path must be stored and opening it must succeed. Failing any of
    // these leads to the same message.
    if (d.boolForKey("zrUDOptionUseExEditMvKey") && !app.empty() && pf::Workspace::sharedWorkspace().openFile(app).ok())
        return;
    ZRUtilitiesDialog::showMessage(text("IDGM_ZR5_ERR_REGAPP_NOTFOUND"));
}

// Tries the stored date, then the Exif date of the file, then the camera's object date. Zero means
// no date. A thumbnail with a path does not reach the camera step, since the Exif branch returns
// in either case.
std::uint64_t TevBrowseExtensionDevice::shootingDateValueOfThumbnail(const TevKV3Thumbnail& t)
{
    if (t.shootingDateTime() != 0)
        return t.shootingDateTime();
    if (!t.fullPath().empty()) {
        const std::int64_t wall = ZRExifInfo::dateOriginal64OfFile(t.fullPath());
        if (wall <= 0)
            return 0;
        // Exif dates are wall-clock readings in local time.
        const pf::Date asUTC = pf::Date::fromUnix(double(wall));
        // The reading was taken as if it were UTC, so the zone's offset must come off to get the
        // real moment: 12:00 in a zone nine hours ahead, 32400 seconds, becomes 03:00 UTC.
        const auto offset = TevKV3TimeZone::localTimeZone().secondsFromGMTForDate(asUTC);
        return TevKV3Date::ullValueWithDate(pf::Date::fromUnix(double(wall - offset)));
    }
    if (auto* ptp = dynamic_cast<const TevKV3PTPThumbnail*>(&t); ptp && ptp->ptpDevice() && ptp->objectInfo().dateCreated > 0)
        return TevKV3Date::ullValueWithDate(pf::Date::fromUnix(double(ptp->objectInfo().dateCreated)));
    return 0;
}

// Gives the date as eight digits, so 5 March 2024 becomes 20240305 and names sort by date. A value
// without date components gives an empty string.
std::string TevBrowseExtensionDevice::dateNameOfValue(std::uint64_t value)
{
    const auto c = TevKV3Date::dateComponentsWithUllValue(value);
    if (!c)
        return {};
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d%02d", c->year, c->month, c->day);
    return name;
}

void TevBrowseExtensionDevice::thumbnailSectionHeaderDidCreate_section(TevSectionHeaderView& header, std::int64_t section)
{
    thumbnailSectionHeaderDidCreateDevice(header, section);
}

// Lays out a label and an editable album name field in the header, then proposes the date of the
// section's first thumbnail as the name. Without a view, a thumbnail or a date the field stays
// empty for the user to fill.
void TevBrowseExtensionDevice::thumbnailSectionHeaderDidCreateDevice(TevSectionHeaderView& header, std::int64_t section)
{
    auto label = header.textLabel();
    if (!label)
        label = header.createTextLabelWithFrame(pf::Rect(30, 0, 100, 20));
    label->setStringValue(text("IDGZ_KV2_ALBUM_NAME") + ":");
    const pf::Size size = label->font().sizeOfString(label->stringValue());
    const double h = header.frame().height();
    // Centres the label and rounds down to a whole coordinate: in a header 40 high, text 16 high
    // gets a frame 18 high at 11. The field's place follows from the label's right edge, so it
    // shifts with the translated text.
    label->setFrame(pf::Rect(30, std::floor((h - (size.height + 2)) / 2), size.width + 4, size.height + 2));
    auto field = std::make_shared<pf::TextField>(pf::Rect(label->frame().maxX() + 10, std::floor((h - 28) / 2), 200, 28));
    // deviceAlbumNameWithSectionHeaderView finds the field again by this tag.
    field->setTag(1);
    field->setFont(label->font());
    field->setEditable(true);
    header.addSubview(field);
    // The section's thumbnail view: the header's object, else the view of its section.
    std::shared_ptr<TevKV3ThumbnailView> view = header.userObject().objectAs<TevKV3ThumbnailView>();
    if (!view)
        if (ZRBrowsWindowController* window = browse()) {
            const auto& views = window->thumbsViewArray();
            // The sign is tested before the cast, since a negative section would turn into a huge
            // index.
            if (section >= 0 && std::size_t(section) < views.size())
                view = views[std::size_t(section)];
        }
    const auto thumbs = view ? view->thumbnailsIgnoreFilter(true) : std::vector<TevKV3ThumbnailRef>();
    if (thumbs.empty() || !thumbs.front())
        return;
    if (const std::uint64_t date = shootingDateValueOfThumbnail(*thumbs.front()))
        field->setStringValue(dateNameOfValue(date));
}

// No value means that the header has no name field, whereas an empty string means that the field
// is there but blank.
std::optional<std::string> TevBrowseExtensionDevice::deviceAlbumNameWithSectionHeaderView(const TevSectionHeaderView& header)
{
    for (const auto& sub : header.subviews())
        if (auto* field = dynamic_cast<pf::TextField*>(sub.get()); field && field->tag() == 1)
            return field->stringValue();
    return std::nullopt;
}

// The result says whether this object has decided about the item. It only ever switches items off;
// for others it returns false and leaves enabled untouched.
std::optional<bool> TevBrowseExtensionDevice::browseExtensionValidateMenuItem_enabled(pf::MenuItem& item, bool& enabled)
{
    const long tag = item.tag();
    const bool off = tag == 130 || tag == 346 || (tag >= 700 && tag <= 702) || (tag >= 1610 && tag <= 1614) || tag == 2251 ||
                     tag == 2252 || item.action() == "moveSelectedFiles:";
    if (!off)
        return false;
    enabled = false;
    return true;
}

void TevBrowseExtensionDevice::browseExtensionBackToBrowse()
{
    // Holds the object until the method ends, even if the window lets go of it during the calls
    // below.
    auto keep = shared_from_this();
    // The order matters: hide() puts the saved size back first. If show() ran alone, it would save
    // its own size of 160 as the one to return to.
    hide();
    show();
    if (ZRBrowsWindowController* window = browse()) {
        BrowseExtDevice();
        window->showBrowseExtensionToolView(toolbar_);
    }
}

void TevBrowseExtensionDevice::showImportFromDeviceRightPane()
{
    ZRBrowsWindowController* window = browse();
    if (!window)
        return;
    // The folder tab imports into a folder, the album tab into the library's albums.
    std::shared_ptr<TevImportFromDevicePane> pane;
    const long tab = window->sourceListSelectedTab();
    if (tab == 1)
        pane = std::make_shared<TevImportFromDeviceRightPaneController>();
    else if (tab == 2)
        pane = std::make_shared<TevImportFromDeviceAlbumRightPaneController>();
    // Tabs other than these two have no import pane, and any pane already in the window is taken
    // out.
    if (!pane) {
        window->setRightPaneController_canResize(nullptr, false);
        return;
    }
    pane->setBrows(window);
    pane->setPtpConnection(ptpDevice_ != nullptr);
    auto view = pane->view();
    // Only a source given by media directory alone gets the card picture.
    const bool camera = !bsdDiskName_.empty() || ptpDevice_;
    pane->illustView()->setImageComposer(TevSkinImageComposer::skinImageComposerWithSkinKey(
        camera ? "TEV_IDC_IMPORT_FROM_CAMERA_ILLUST" : "TEV_IDC_IMPORT_FROM_CARD_ILLUST", ""));
    window->setRightPaneController_canResize(pane, false);
    // Only the width is fixed; the height stays as the view has it at this point.
    view->setFrameSize(pf::Size(270, view->frame().height()));
}

void TevBrowseExtensionDevice::showDeviceNameInNavigationBar()
{
    ZRBrowsWindowController* window = browse();
    if (!window)
        return;
    auto bar = std::make_shared<TevNavigationBarView>(pf::Rect(0, 0, 600, 30));
    bar->setVisibleItems(TevNavigationBarView::TitleItem);
    // The title is the label of the selected source list item, and stays unset when nothing is
    // selected.
    if (TevSourceList* list = window->sourceListController())
        if (auto item = list->selectedItem())
            bar->titleTextField()->setStringValue(item->label());
    window->setNavigationAreaView(bar);
}

void TevBrowseExtensionDevice::goBack(pf::Object*)
{
    ZRBrowsWindowController* window = browse();
    TevSourceList* list = window ? window->sourceListController() : nullptr;
    // A history of one entry holds only the present selection, so there is nothing to go back to.
    if (!list || list->selectedItemHistory().size() <= 1)
        return;
    // Device entries are skipped, so that going back does not lead from one device to another.
    const long tag = list->lastVisibleTagWithSkipItemTag(kTevSourceListTagDevice);
    // Other tags are reached by selecting them in the source list. Tag 12 is reached by opening
    // the selected directory in thumbnail mode, and the window title is then set anew.
    if (tag != 12) {
        list->setSelectedItemTag(tag);
        return;
    }
    // Changing the mode can make the window drop this object, so a reference is held until the
    // method returns.
    auto keep = shared_from_this();
    window->showThumbnailView();
    window->doChangeToThumbBrowsMode(list->selectedDirectory());
    if (auto* w = window->getWindow())
        w->setTitle(window->windowTitleWithPluginInfo(window->curPluginInfo()));
}
