#include "app/navigation/device/TevBrowseExtensionDevice.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/device/TevImportFromDeviceRightPaneController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDCF.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevNavigationBarView.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

} // namespace

void TevBrowseExtensionDevice::registerMaker()
{
    TevSourceList::registerBrowseExtensionMaker("TevBrowseExtensionDevice",
                                                [] { return std::make_shared<TevBrowseExtensionDevice>(); });
}

std::string TevBrowseExtensionDevice::dcimFolderOfCard(const std::string& root)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (name == "DCIM" && entry.is_directory(ec))
            return entry.path().string();
    }
    return {};
}

void TevBrowseExtensionDevice::BrowseExtDevice()
{
    if (toolbar_)
        return;
    toolbar_ = std::make_shared<pf::View>(pf::Rect(0, 0, 600, 40));
    toolbar_->setAutoresizingMask(pf::ViewWidthSizable);
    auto back = std::make_shared<pf::Button>(pf::Rect(10, 6, 100, 28));
    back->setFont(ZRSkin::controlFont());
    back->setTitle(text("IDGZ_KL3_BACK"));
    std::weak_ptr<pf::Object> weak = weak_from_this();
    back->setHandler([weak](pf::Control& sender) {
        if (auto self = std::static_pointer_cast<TevBrowseExtensionDevice>(weak.lock()))
            self->goBack(&sender);
    });
    toolbar_->addSubview(back);
}

std::optional<std::shared_ptr<pf::View>> TevBrowseExtensionDevice::browseExtensionToolbarView()
{
    BrowseExtDevice();
    return toolbar_;
}

bool TevBrowseExtensionDevice::isSameDeviceWithSourceListItemObject(const pf::Value& object)
{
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
        slider->setMinValue(60);
        slider->setMaxValue(640);
        slider->setDoubleValue(160);
    }
    std::shared_ptr<TevKV3ThumbnailDataSourceDCF> source;
    const std::string dcim = dcfMediaDirectory_.empty() ? std::string() : dcimFolderOfCard(dcfMediaDirectory_);
    if (!dcim.empty()) {
        source = std::make_shared<TevKV3ThumbnailDataSourceDCF>();
        source->setDcfMediaDirectory(dcim);
    }
    window->popAllThumbnailDataSource();
    if (source)
        window->pushThumbnailDataSource(source);
    showImportFromDeviceRightPane();
    showDeviceNameInNavigationBar();
    return true;
}

bool TevBrowseExtensionDevice::hide()
{
    ZRBrowsWindowController* window = browse();
    if (!window)
        return true;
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
        slider->setDoubleValue(savedThumbSize_.width);
    }
    BrowseExtDevice();
    window->hideBrowseExtensionToolView(toolbar_);
    return true;
}

void TevBrowseExtensionDevice::browseWindowControllerAddedThumbnailView()
{
    if (ZRBrowsWindowController* window = browse())
        for (const auto& v : window->thumbsViewArray())
            turnOffDecorations(*v);
}

void TevBrowseExtensionDevice::browseExtensionThumbnailViewOptionChanged(TevKV3ThumbnailView& view) { turnOffDecorations(view); }

std::optional<bool> TevBrowseExtensionDevice::isAllowOpenPlugin(long tag)
{
    // Printing, mail and uploads take the card's files as they are.
    return tag == 330 || tag == 331 || tag == 334 || tag == 840 || (tag >= 2100 && tag <= 2103) || tag == 2207;
}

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
    auto keep = shared_from_this();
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
    if (window->sourceListSelectedTab() != 1) {
        window->setRightPaneController_canResize(nullptr, false);
        return;
    }
    auto pane = std::make_shared<TevImportFromDeviceRightPaneController>();
    pane->setBrows(window);
    pane->setPtpConnection(false);
    auto view = pane->view();
    pane->illustView()->setImageComposer(TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDC_IMPORT_FROM_CARD_ILLUST", ""));
    window->setRightPaneController_canResize(pane, false);
    view->setFrameSize(pf::Size(270, view->frame().height()));
}

void TevBrowseExtensionDevice::showDeviceNameInNavigationBar()
{
    ZRBrowsWindowController* window = browse();
    if (!window)
        return;
    auto bar = std::make_shared<TevNavigationBarView>(pf::Rect(0, 0, 600, 30));
    bar->setVisibleItems(TevNavigationBarView::TitleItem);
    if (TevSourceList* list = window->sourceListController())
        if (auto item = list->selectedItem())
            bar->titleTextField()->setStringValue(item->label());
    window->setNavigationAreaView(bar);
}

void TevBrowseExtensionDevice::goBack(pf::Object*)
{
    ZRBrowsWindowController* window = browse();
    TevSourceList* list = window ? window->sourceListController() : nullptr;
    if (!list || list->selectedItemHistory().size() <= 1)
        return;
    const long tag = list->lastVisibleTagWithSkipItemTag(kTevSourceListTagDevice);
    if (tag != 12) {
        list->setSelectedItemTag(tag);
        return;
    }
    auto keep = shared_from_this();
    window->showThumbnailView();
    window->doChangeToThumbBrowsMode(list->selectedDirectory());
    if (auto* w = window->getWindow())
        w->setTitle(window->windowTitleWithPluginInfo(window->curPluginInfo()));
}
