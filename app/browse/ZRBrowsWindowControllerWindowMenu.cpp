// Window menu commands and checks: the legal texts under the Help menu, the focus
// frame of the thumbnails, the group movie.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "platform/Bundle.h"
#include "platform/Path.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

namespace {

// The Help menu is recognised by an item that carries this tag, so finding it does not depend on
// its translated title.
constexpr long kHelpMenuMarkTag = 501;
constexpr unsigned kFocusFrameAttribute = 0x100000u;

// The folder that holds the application folder, where the legal texts lie.
std::string besideTheApplication() {
    // The result is empty when there is no main bundle, and legalTextPath then gives an empty path
    // as well. A bundle at /opt/suite/viewer gives /opt/suite.
    auto bundle = pf::Bundle::mainBundle();
    return bundle ? pf::path::parent(bundle->bundlePath(), ".") : std::string();
}

// The trademarks item stands for the whole legal submenu; a negative index means that a submenu
// lacks it. insertLicenseMenuItemIntoMenu relies on this answer to add the submenu just once to a
// menu.
bool hasLegalSubmenu(const pf::Menu& menu) {
    for (const auto& item : menu.itemArray())
        if (item->hasSubmenu() && item->submenu()->indexOfItemWithTag(tagOf(ZRBrowsCommand::openTrademarks)) >= 0) return true;
    return false;
}

} // namespace

// Both the application's menu bar and the window's own menu are searched, since either may hold
// the Help menu. If both pointers name the same menu, the second visit changes nothing, because
// the legal submenu is found there already.
void ZRBrowsWindowController::adjustMenuItems() {
    for (pf::Menu* main : {pf::Application::sharedApplication().mainMenu().get(), mainMenu_.get()}) {
        if (!main) continue;
        for (const auto& top : main->itemArray())
            if (top->hasSubmenu() && top->submenu()->indexOfItemWithTag(kHelpMenuMarkTag) >= 0)
                insertLicenseMenuItemIntoMenu(*top->submenu());
    }
}

void ZRBrowsWindowController::insertLicenseMenuItemIntoMenu(pf::Menu& menu) {
    if (hasLegalSubmenu(menu)) return;
    menu.addItem(pf::MenuItem::separatorItem());
    const std::string title = zrbrows::text("IDGZ_KL3_LEGAL_MENU");
    auto holder = pf::MenuItem::itemWithTitle(title, "", "");
    auto legal = pf::Menu::menuWithTitle(title);
    const struct {
        const char* title;
        ZRBrowsCommand command;
        const char* action;
    } items[] = {{"IDGZ_KL3_TRADEMARKS_MENU", ZRBrowsCommand::openTrademarks, "openTrademarks:"},
                 {"IDGZ_KL3_THIRD_PARTY_MENU", ZRBrowsCommand::openThirdPartySoftwares, "openThirdPartySoftwares:"},
                 {"IDGZ_KL3_LICENSES_MENU", ZRBrowsCommand::openPatents, "openPatents:"}};
    // The tag ties the item to its command and is also what hasLegalSubmenu looks for, so an
    // untagged trademarks item would let the submenu be added again.
    for (const auto& i : items) {
        auto item = pf::MenuItem::itemWithTitle(zrbrows::text(i.title), i.action, "");
        item->setTag(tagOf(i.command));
        item->setTarget(this);
        legal->addItem(item);
    }
    menu.addItem(holder);
    menu.setSubmenu_forItem(legal, holder.get());
}

// The trademarks text alone depends on the language: a language name of English gives
// Trademarks/English/Trademarks.txt beside the application. An unknown application folder, an
// empty language name or any other command gives an empty path, which openLegalText takes as
// nothing to open.
std::string ZRBrowsWindowController::legalTextPath(ZRBrowsCommand which) const {
    const std::string folder = besideTheApplication();
    if (folder.empty()) return {};
    switch (which) {
    case ZRBrowsCommand::openTrademarks: {
        const std::string language = ZRInformation::getInformationObject()->getLanguageName();
        if (language.empty()) return {};
        return folder + "/Trademarks/" + language + "/Trademarks.txt";
    }
    case ZRBrowsCommand::openThirdPartySoftwares: return folder + "/ThirdPartySoftwareNotice.txt";
    case ZRBrowsCommand::openPatents: return folder + "/PatentLicenses.txt";
    default: return {};
    }
}

// A missing text opens nothing and says nothing.
void ZRBrowsWindowController::openLegalText(ZRBrowsCommand which) {
    const std::string path = legalTextPath(which);
    if (!path.empty()) (void)pf::Workspace::sharedWorkspace().openFile(path);
}

void ZRBrowsWindowController::openTrademarks(pf::Object*) { openLegalText(ZRBrowsCommand::openTrademarks); }
void ZRBrowsWindowController::openThirdPartySoftwares(pf::Object*) { openLegalText(ZRBrowsCommand::openThirdPartySoftwares); }
void ZRBrowsWindowController::openPatents(pf::Object*) { openLegalText(ZRBrowsCommand::openPatents); }

const char* ZRBrowsWindowController::focusFrameOptionUserDefaultsKey() const { return ZRBrowsDefaultsKey::TevUDFocusFrameBrowse; }

// Each view flips its own bit; the setting becomes the opposite of the first view's.
void ZRBrowsWindowController::toggleThumbnailFocusFrame(pf::Object*) {
    if (thumbsViewArray_.empty()) return;
    // The bit is read before the loop flips it, so !was is the first view's new state. The stored
    // setting and the control bar's button both take that value.
    const bool was = (thumbsViewArray_.front()->displayAttribute() & kFocusFrameAttribute) != 0;
    for (const auto& v : thumbsViewArray_) {
        v->setDisplayAttribute(v->displayAttribute() ^ kFocusFrameAttribute);
        v->setNeedsDisplay();
    }
    defaults_->setBool_forKey(!was, focusFrameOptionUserDefaultsKey());
    defaults_->synchronize();
    if (thumbnailToolViewFolder_) thumbnailToolViewFolder_->setFocusFrameButtonState(!was);
}

bool ZRBrowsWindowController::validateShowFocusFrameMenuItem(pf::MenuItem& item) {
    const char* key = focusFrameOptionUserDefaultsKey();
    // Without a key there is no setting to show, so the item is unchecked and disabled.
    if (!key) {
        item.setState(pf::OffState);
        return false;
    }
    item.setState(defaults_->boolForKey(key) ? pf::OnState : pf::OffState);
    return true;
}

bool ZRBrowsWindowController::validateShowGroupMovieMenuItem(pf::MenuItem&) {
    auto view = cmdTargetThumbnailView();
    if (!view) return false;
    // The first thumbnail of the selection decides alone, however many are selected; the empty and
    // null checks must come before it is asked for its group movie.
    const auto selected = view->selectedThumbnailsSetIgnoreFilter(false);
    return !selected.empty() && selected.front() && !selected.front()->groupMovieThumbnails().empty();
}
