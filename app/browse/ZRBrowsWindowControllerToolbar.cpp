// The tool strip of the browse window: the user's customisation of the browse
// function's tool bars, their stored lists and the fitting of the strip.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/TevToolbarItemCoordinator.h"
#include "app/browse/ZRBrowsToolbar.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRToolbarCustomizeDialog.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"


// Looks first at the view the function host shows, then at the plugin's own: the edit view in mode
// 2, the normal one in any other mode. The result is null when neither is a placeholder view, so
// callers have to test it.
ZRToolbarPlaceholderView* ZRBrowsWindowController::customizableToolView() const {
    if (auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(functionHost_->toolView().get())) return bar;
    if (!functionHost_->plugin()) return nullptr;
    auto tool = browsMode_ == 2 ? functionHost_->plugin()->getPluginToolEditView() : functionHost_->plugin()->getPluginToolView();
    return tool ? dynamic_cast<ZRToolbarPlaceholderView*>(tool->get()) : nullptr;
}

bool ZRBrowsWindowController::getToolbarStatus() const { return toolbar_->isShown(); }

pf::View* ZRBrowsWindowController::toolView() const { return &toolbar_->view(); }

const std::vector<std::shared_ptr<pf::Button>>& ZRBrowsWindowController::toolStripButtons() const {
    return toolbar_->buttons();
}

void ZRBrowsWindowController::doCustomizeToolbar(pf::Object*) {
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse) return;
    ZRToolbarPlaceholderView* tool = customizableToolView();
    if (!tool) return;
    // Separators are never fixed, whatever their tag, so they stay in the lists the sheet gets.
    auto fixed = [&](const pf::Value& r) {
        return ZRToolbarPlaceholderView::kindOfRecord(r) != ZRToolbarPlaceholderView::kItemKindSeparator &&
               ZRBrowsToolbar::isFixedItem(ZRToolbarPlaceholderView::tagOfRecord(r), *tool);
    };
    pf::Array all, current, defaults, fixedDefaults;
    for (const auto& r : tool->getAllToolbarItemInfo())
        if (!fixed(r)) all.push_back(r);
    for (const auto& r : tool->getCurrentToolbarItemInfo())
        if (!fixed(r)) current.push_back(r);
    // The fixed records of the default set are kept aside here, because the sheet does not show
    // them and they have to be added again afterwards.
    for (const auto& r : tool->getDefaultToolbarItemInfo()) (fixed(r) ? fixedDefaults : defaults).push_back(r);

    auto dialog = std::make_shared<ZRToolbarCustomizeDialog>();
    dialog->setCurrentToolButtonsData(current);
    dialog->setAvailableToolButtonsData(all);
    dialog->setDefaultToolButtonsData(defaults);
    dialog->setShowButtonIconSize(toolbar_->buttonSize() == 48);
    // The sheet shows the labels' real state.
    dialog->setButtonTextVisible(toolbar_->isTextShown());
    // Any answer but 1 leaves the stored lists and the strip as they were.
    if (dialog->showDialog(getWindow()) != 1) {
        tool->setNeedsDisplay(true);
        return;
    }
    pf::Array items = dialog->getCurrentToolbarItemInfo();
    // Without this the fixed items would vanish from the rebuilt strip. They always go to the end:
    // a choice of A, B with the fixed item F gives A, B, F.
    items.insert(items.end(), fixedDefaults.begin(), fixedDefaults.end());
    pf::Array stored, palette;
    // Only tags are stored, not whole records; a record without a tag is left out.
    for (const auto& r : items)
        if (r.isDictionary() && r.dictionaryValue().count("tag")) stored.push_back(pf::Value(std::int64_t(ZRToolbarPlaceholderView::tagOfRecord(r))));
    // The palette is worked out from the new stored list, so that list must be complete before
    // this step.
    for (const auto& r : TevToolbarItemCoordinator::removeNeedlessSeparatorToolbarItem(
             TevToolbarItemCoordinator::getAvailableToolbarItemsFromAllToolbarItems_currentToolbarItems(
                 tool->getAllToolbarItemInfo(), stored)))
        if (r.isDictionary() && r.dictionaryValue().count("tag")) palette.push_back(pf::Value(std::int64_t(ZRToolbarPlaceholderView::tagOfRecord(r))));
    // Modes 1 and 2 each have their own pair of lists and their own flag. In another mode nothing
    // is stored, yet the strip is still rebuilt and the notice posted.
    if (browsMode_ == 1) {
        defaults_->setObject_forKey(pf::Value(stored), TevToolbarItemCoordinator::kBrowseItemsKey);
        defaults_->setObject_forKey(pf::Value(palette), TevToolbarItemCoordinator::kBrowseAvailableItemsKey);
        defaults_->setBool_forKey(true, ZRBrowsDefaultsKey::UDDidCustomizeBrowseToolbar);
    } else if (browsMode_ == 2) {
        defaults_->setObject_forKey(pf::Value(stored), TevToolbarItemCoordinator::kEditItemsKey);
        defaults_->setObject_forKey(pf::Value(palette), TevToolbarItemCoordinator::kEditAvailableItemsKey);
        defaults_->setBool_forKey(true, ZRBrowsDefaultsKey::UDDidCustomizeEditToolbar);
    }
    defaults_->synchronize();
    // The sheet's label and size answers leave the window's settings as they are.
    if (dialog->getButtonTextVisible() != toolbar_->isTextShown()) defaults_->synchronize();
    doToolbarItemTextAndSizeChange(items);
    // Other programs of the suite follow the change; without a session bus nobody listens.
    (void)pf::DistributedNotificationCenter::defaultCenter().postNotificationName_object(
        ZRBrowsNotification::TevSLLumio2ToolbarSettingDidChanged, "Lumio2");
    tool->setNeedsDisplay(true);
}

void ZRBrowsWindowController::doToolbarItemTextAndSizeChange(const pf::Array& items) {
    ZRToolbarPlaceholderView* tool = customizableToolView();
    if (!tool) return;
    // Height and origin are read before the rebuild, which can change the frame; the difference in
    // height then drives all the resizing that follows.
    const double h0 = tool->frame().height();
    const pf::Point toolOrigin = tool->frame().origin;
    const pf::Rect parentFrame = toolbar_->toolArea().frame();
    tool->setupToolbar_infoArray_needLabel_buttonSize(parentFrame, items, toolbar_->isTextShown(), toolbar_->buttonSize());
    // The new buttons start enabled: they follow the commands' state as the old ones did.
    validatePluginToolViewButtons();
    // Positive when the tools need more room, negative when they need less; at zero the window
    // keeps its size.
    const double d = tool->frame().height() - h0;
    if (d == 0) {
        tool->setNeedsDisplay(true);
        return;
    }
    toolbar_->grow(d);
    tool->setFrameOrigin(toolOrigin);
    if (!window_) return;
    pf::Rect wf = window_->frame();
    const pf::Rect visible = pf::Screen::mainScreen().visibleFrame();
    // The origin is the lower left corner, so lowering it by the same amount keeps the top edge in
    // place. With 900 visible, a window of 800 and a growth of 40, the height becomes 840 and the
    // origin drops by 40. A growth of 120 would give 920, so the height stops at 900 and the
    // origin stays.
    if (wf.height() + d > visible.height()) {
        wf.size.height = visible.height();
    } else {
        wf.size.height += d;
        wf.origin.y -= d;
    }
    // With the mask off, the window's resize does not stretch the display view as well; its frame
    // is set by hand below and the mask is put back afterwards.
    const unsigned mask = displayView_->autoresizingMask();
    displayView_->setAutoresizingMask(0);
    window_->setFrame_display(wf, false);
    auto content = window_->contentView();
    auto& strip = toolbar_->view();
    // This is the height left under the strip, and also the strip's new origin: content of 800 and
    // a strip of 60 give 740. A display view starting at 20 and reaching 760 is cut to a height of
    // 720; one that already ends below 740 is not enlarged here.
    const double h = content->bounds().height() - strip.frame().height();
    if (displayView_->frame().maxY() > h)
        displayView_->setFrameSize(pf::Size(displayView_->frame().width(), h - displayView_->frame().origin.y));
    strip.setFrameOrigin(pf::Point{strip.frame().origin.x, h});
    displayView_->setAutoresizingMask(mask);
    layoutDisplayView();
    content->setNeedsDisplay(true);
}

void ZRBrowsWindowController::insertCameraControlPluginItemIfInstalled() {
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse) return;
    bool firstTime = false;
    // The flag is set at once, even if no fitting menu is found later, so the stored list is
    // adapted on one run only.
    if (!defaults_->boolForKey(ZRBrowsDefaultsKey::UDDidLaunchAfterInstallCameraControl)) {
        defaults_->setBool_forKey(true, ZRBrowsDefaultsKey::UDDidLaunchAfterInstallCameraControl);
        firstTime = true;
    }
    if (auto* top = mainMenu())
        for (const auto& holder : top->itemArray()) {
            auto& sub = holder->submenu();
            // The submenu that holds item 420 is the one to extend; the search ends at the first
            // such menu, whether or not the item had to be added.
            if (!sub || !sub->itemWithTag(420)) continue;
            // Each start of the browse function asks again: the item goes in once.
            if (!sub->itemWithTag(348)) {
                sub->addItem(pf::MenuItem::separatorItem());
                auto item = pf::MenuItem::itemWithTitle(zrbrows::text("IDGZ_KV2_CAMERA_CONTROL"), "doPluginToolButton:");
                item->setTag(348);
                item->setTarget(this);
                sub->addItem(item);
            }
            break;
        }
    // Later runs stop here, so a user who has since taken the item off the tool bar does not get
    // it back.
    if (!firstTime) return;
    // A list the user never customised is dropped as a whole, while a customised one keeps its
    // order and gets the item at its end: 5, 7 becomes 5, 7, 348. A list that already has 348 is
    // not written again.
    if (!defaults_->boolForKey(ZRBrowsDefaultsKey::UDDidCustomizeBrowseToolbar)) {
        defaults_->removeObjectForKey(TevToolbarItemCoordinator::kBrowseItemsKey);
    } else {
        pf::Value stored = defaults_->objectForKey(TevToolbarItemCoordinator::kBrowseItemsKey);
        if (stored.isArray() && !TevToolbarItemCoordinator::isExistItem_forItemArray(348, stored.arrayValue())) {
            pf::Array list = stored.arrayValue();
            list.push_back(pf::Value(std::int64_t(348)));
            defaults_->setObject_forKey(pf::Value(list), TevToolbarItemCoordinator::kBrowseItemsKey);
        }
    }
    defaults_->synchronize();
}
