// The command table of the browse window: a row per command, read by the tag
// dispatcher, the action dispatcher and menu validation alike.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsSortFilter.h"
#include "app/browse/ZRBrowsToolbar.h"
#include "app/browse/ZRBrowsStatusBar.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevBrowseExtension.h"
#include "app/properties/TevPropertyViewController.h"
#include "app/navigation/TevDirectoryStack.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/ZRTreeViewController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRShortcutView.h"
#include "sdk/update/ZRUpdate.h"

#include <filesystem>
#include <string_view>
#include <unordered_map>

namespace {

using W = ZRBrowsWindowController;
using C = ZRBrowsCommand;
using Row = ZRBrowsCommandRow;

// A false answer means the command was not carried out here, which leaves it for the current
// function to take. The mail360 row uses this so that its item is validated like the e-mail switch
// while the work itself stays with the function. Answering true instead would swallow the command
// without doing anything.
bool handOn(W&, pf::Object*, ZRBrowseCommandTag) { return false; }
// Validators answer with three states: true enables the item, false disables it, and an empty
// optional leaves the decision to the current function. This one suits commands that work in
// whatever function or mode is shown, so it looks at neither the window nor the item.
std::optional<bool> enabled(W&, pf::MenuItem&, ZRBrowseCommandTag) { return true; }
// An answer of false is final, unlike an empty optional, which passes the question on. Every row
// made with ZRBROWS_LATER gets this validator, as does linkRetry, whose run does nothing.
std::optional<bool> disabled(W&, pf::MenuItem&, ZRBrowseCommandTag) { return false; }
// This is not the same as a row with a null isEnabled. A null one makes commandRowForItem pass
// over an action row and try the item's tag, whereas this validator is found and called, and then
// answers that the current function must decide.
std::optional<bool> functionDecides(W&, pf::MenuItem&, ZRBrowseCommandTag) { return std::nullopt; }

} // namespace

// A row's run that always carries the command out, and a row's validation.
#define ZRBROWS_DO(...) \
    []([[maybe_unused]] W& w, [[maybe_unused]] pf::Object* sender, [[maybe_unused]] ZRBrowseCommandTag tag) -> bool { \
        __VA_ARGS__; \
        return true; \
    }
// Unlike ZRBROWS_DO, which drops the expression's result and reports true, this form returns the
// result as the run's answer. The Edit menu rows need it because performEditAction may find nobody
// to take the action, and that false has to reach the dispatcher. The argument list is variadic so
// that commas inside a call, as in performEditAction("undo:", sender), do not split the macro's
// argument.
#define ZRBROWS_RUN(...) \
    []([[maybe_unused]] W& w, [[maybe_unused]] pf::Object* sender, [[maybe_unused]] ZRBrowseCommandTag tag) -> bool { return __VA_ARGS__; }
// A plain bool expression converts to a filled optional, so a simple condition can never mean "ask
// the function". A row that needs the third state has to produce std::nullopt itself, and both
// branches of a conditional must then share a type: pageSetup writes std::optional<bool>(true)
// because a bare true beside std::nullopt would not compile.
#define ZRBROWS_IF(...) \
    []([[maybe_unused]] W& w, [[maybe_unused]] pf::MenuItem& item, [[maybe_unused]] ZRBrowseCommandTag tag) -> std::optional<bool> { \
        return __VA_ARGS__; \
    }
// A command that switches to the function of a type; with trigger, the function learns
// which command started it.
#define ZRBROWS_LAUNCH(command, type, trigger) \
    Row{C::command, tagOf(C::command), "", ZRBROWS_DO(w.launchFunction(type, (trigger) ? tag : 0)), \
        ZRBROWS_IF(w.validateFunctionSwitch(tag, type))}
// A command whose work is built later: disabled, and its tag goes nowhere.
#define ZRBROWS_LATER(command, action) Row{C::command, tagOf(C::command), action, nullptr, disabled}

// Each row ties a command to its tag, its action name, the code that runs it and the code that
// validates its menu item, so a new command is added in one place. An empty action keeps a row out
// of the action lookup and a tag of 0 keeps it out of the tag lookup. Both run and isEnabled may
// be null, so a caller must test them before the call. The lambdas are written inside this member
// function because that gives them the class's own access to the window's members.
const std::vector<ZRBrowsCommandRow>& ZRBrowsWindowController::commandTable() {
    // The tag is derived from the command with tagOf, so a row cannot carry a tag that disagrees
    // with its command. The last two parameters are auto so that a lambda, one of the plain
    // functions above or nullptr can be passed in the same place.
    auto row = [](C c, std::string_view action, auto run, auto isEnabled) {
        // The values follow the order of Row's members: command, tag, action, run, isEnabled.
        // ZRBROWS_LAUNCH and ZRBROWS_LATER build their rows in the same order without this helper,
        // so a change to the members of Row has to be made in all three places.
        return Row{c, tagOf(c), action, run, isEnabled};
    };
    // The table is built on the first call and stays unchanged afterwards, which the lookups below
    // rely on because they keep pointers to its rows. Order matters where two rows share a tag or
    // an action, since the earlier one is found. In the launch rows the third argument decides
    // what launchFunction receives: mail passes true and hands over its tag, while panorama passes
    // false and hands over 0.
    static const std::vector<Row> rows = {
        // ---- Window, panes and thumbnail display
        row(C::closeWindow, "", ZRBROWS_DO(w.performClose()), enabled),
        row(C::showHideProperty, "", ZRBROWS_DO(w.doPropertyShowHide(nullptr)),
            [](W& w, pf::MenuItem& item, ZRBrowseCommandTag) -> std::optional<bool> {
                // Leaving here keeps the item's title as it was, since the title is set only after
                // this test. Under another function the item is therefore disabled with its last
                // wording.
                if (w.functionHost_->info().pluginType != ZRPluginTypeBrowse) return false;
                // The title names what choosing the item will do, not the present state: a shown
                // pane gives the "hide" text. It is set before the mode is checked, so the wording
                // is right even when the item ends up disabled.
                item.setTitle(zrbrows::text(w.isPropertyShow_ ? "IDGZ_ZR5_HIDE_PROP" : "IDGZ_ZR5_DISP_PROPATY"));
                // The image view takes the whole display area: no pane to show there.
                return w.browsMode_ == 1 && TevBrowseExtensionAnswer::supportProperty(w.browseExtension_.get());
            }),
        row(C::showHideStatusBar, "", ZRBROWS_DO(w.doStatusBarShowHide(nullptr)),
            [](W& w, pf::MenuItem& item, ZRBrowseCommandTag) -> std::optional<bool> {
                // The wording is taken from the status bar at each validation, so no second flag
                // has to be kept in step when the bar is shown or hidden by other means. The bar
                // must exist before the menu is validated, because the pointer is used without a
                // test.
                item.setTitle(zrbrows::text(w.statusBar_->isShown() ? "IDGZ_KV2_HIDE_STATUS_BAR" : "IDGZ_KV2_SHOW_STATUS_BAR"));
                // The item stays usable in every function and browse mode; validation here serves
                // to refresh the title.
                return true;
            }),
        row(C::showHideSelectionBoxes, "", ZRBROWS_DO(w.doSelectionBoxShowHide(nullptr)),
            [](W& w, pf::MenuItem& item, ZRBrowseCommandTag) -> std::optional<bool> {
                // Under another function the item is disabled before its check mark is touched, so
                // the mark keeps whatever state it had.
                if (w.functionHost_->info().pluginType != ZRPluginTypeBrowse) return false;
                // The boxes can be switched only while this setting is 1. Any other value disables
                // the item, whatever the stored box state says.
                if (w.defaults_->integerForKey("TevUDMode") != 1) {
                    // The mark is cleared explicitly because the item keeps its state between
                    // validations. Without this, a tick set earlier would remain on an item that
                    // is now disabled.
                    item.setState(pf::OffState);
                    // The stored box state is left untouched, so the tick comes back by itself
                    // once the setting is 1 again.
                    return false;
                }
                // The tick mirrors the stored preference and is set before the final test. A
                // disabled item can therefore still show a tick, which tells that the preference
                // is on although the present view does not offer it.
                item.setState(w.defaults_->boolForKey("zrUDBrowsSelectionBoxBrowseStateKey") ? pf::OnState : pf::OffState);
                // Only browse mode 1 asks the extension. With browsMode_ at 2 the first half is
                // true and the extension is not consulted; with 1 the first half is false and the
                // extension's answer decides.
                return w.browsMode_ != 1 || TevBrowseExtensionAnswer::selectionBox(w.browseExtension_.get());
            }),
        row(C::showHideNavigation, "", ZRBROWS_DO(w.doTreeShowHide(nullptr)),
            [](W& w, pf::MenuItem& item, ZRBrowseCommandTag) -> std::optional<bool> {
                // The title is set ahead of the test below, so it is correct for a disabled item
                // too. Only the pair of plug-in type 3 and browse mode 2 disables the command:
                // type 3 in mode 1 leaves it enabled, and so does another type in mode 2.
                item.setTitle(zrbrows::text(w.isTreeShow_ ? "IDGZ_KV2_HIDE_NAVIGATION" : "IDGZ_KV2_SHOW_NAVIGATION"));
                // The image view covers the navigation area.
                return !(w.functionHost_->info().pluginType == 3 && w.browsMode_ == 2);
            }),
        row(C::showHideThumbnailArea, "", ZRBROWS_DO(w.doShowHideAreaThumbnail(&w)),
            [](W& w, pf::MenuItem& item, ZRBrowseCommandTag) -> std::optional<bool> {
                // The test runs the other way round from the neighbouring items, because it asks
                // whether the area is collapsed: true gives the "show" text and false the "hide"
                // text. Copying the order of the other rows would reverse the wording.
                item.setTitle(zrbrows::text(w.isAreaThumbCollapse() ? "IDGZ_KV2_SHOW_THUMBNAIL" : "IDGZ_KV2_HIDE_THUMBNAIL"));
                // Neither the function nor the browse mode is asked, so the item can be chosen at
                // any time.
                return true;
            }),
        row(C::showHideToolbar, "", ZRBROWS_DO(w.doToolbarShowHide(nullptr)),
            [](W& w, pf::MenuItem& item, ZRBrowseCommandTag) -> std::optional<bool> {
                // The toolbar itself is asked, as with the status bar, and must likewise exist
                // before validation. Showing or hiding is offered under every function, whereas
                // customizeToolbar below also demands the browse function, mode 1 or 2 and a tool
                // view that can be customised.
                item.setTitle(zrbrows::text(w.toolbar_->isShown() ? "IDGZ_ZR5_HIDE_TOOLBAR" : "IDGZ_ZR5_DISP_TOOLBAR"));
                return true;
            }),
        row(C::customizeToolbar, "", ZRBROWS_DO(w.doCustomizeToolbar(sender)),
            ZRBROWS_IF(w.functionHost_->info().pluginType == ZRPluginTypeBrowse && (w.browsMode_ == 1 || w.browsMode_ == 2) &&
                       w.customizableToolView() != nullptr)),
        row(C::browseMode, "", ZRBROWS_DO(w.doBrowsChangeToBrowsMode(nullptr)), ZRBROWS_IF(w.validateBrowsModeItem(item, 1))),
        row(C::viewMode, "", ZRBROWS_DO(w.doBrowsChangeToViewMode(nullptr)), ZRBROWS_IF(w.validateBrowsModeItem(item, 2))),
        row(C::thumbSizeSmall, "", ZRBROWS_DO(w.setThumbSizeTag(tag)), ZRBROWS_IF(w.validateThumbSizeItem(item, tag))),
        row(C::thumbSizeMedium, "", ZRBROWS_DO(w.setThumbSizeTag(tag)), ZRBROWS_IF(w.validateThumbSizeItem(item, tag))),
        row(C::thumbSizeLarge, "", ZRBROWS_DO(w.setThumbSizeTag(tag)), ZRBROWS_IF(w.validateThumbSizeItem(item, tag))),
        row(C::thumbSizeLargest, "", ZRBROWS_DO(w.setThumbSizeTag(tag)), ZRBROWS_IF(w.validateThumbSizeItem(item, tag))),
        row(C::thumbInfoItems, "", ZRBROWS_DO(w.doThumbInfoItems(sender)), enabled),
        row(C::captionFileName, "", ZRBROWS_DO(w.setCaption(tag, sender)), ZRBROWS_IF(w.validateCaptionItem(item, tag))),
        row(C::captionShootingDate, "", ZRBROWS_DO(w.setCaption(tag, sender)), ZRBROWS_IF(w.validateCaptionItem(item, tag))),
        row(C::captionFormat, "", ZRBROWS_DO(w.setCaption(tag, sender)), ZRBROWS_IF(w.validateCaptionItem(item, tag))),
        row(C::sortByName, "", ZRBROWS_DO(w.sortFilter().doSortMenuCommand(sender, tag)), ZRBROWS_IF(w.sortFilter().validateSortCommandItem(item))),
        row(C::sortByShootingDate, "", ZRBROWS_DO(w.sortFilter().doSortMenuCommand(sender, tag)), ZRBROWS_IF(w.sortFilter().validateSortCommandItem(item))),
        row(C::sortByUpdatedDate, "", ZRBROWS_DO(w.sortFilter().doSortMenuCommand(sender, tag)), ZRBROWS_IF(w.sortFilter().validateSortCommandItem(item))),
        row(C::sortByFormat, "", ZRBROWS_DO(w.sortFilter().doSortMenuCommand(sender, tag)), ZRBROWS_IF(w.sortFilter().validateSortCommandItem(item))),
        row(C::sortCustom, "", ZRBROWS_DO(w.sortFilter().doSortMenuCommand(sender, tag)), ZRBROWS_IF(w.sortFilter().validateSortCommandItem(item))),
        row(C::sortAscending, "", ZRBROWS_DO(w.sortFilter().doSortMenuCommand(sender, tag)), ZRBROWS_IF(w.sortFilter().validateSortCommandItem(item))),
        row(C::sortDescending, "", ZRBROWS_DO(w.sortFilter().doSortMenuCommand(sender, tag)), ZRBROWS_IF(w.sortFilter().validateSortCommandItem(item))),
        row(C::sortNotUseCustom, "", ZRBROWS_DO(w.sortFilter().doThumbSortNotUseCustom(sender)), ZRBROWS_IF(w.sortFilter().validateSortCommandItem(item))),
        row(C::refresh, "", ZRBROWS_DO(w.refreshCommand()), enabled),
        row(C::goMenu, "", ZRBROWS_DO(), enabled),
        row(C::colorMarkFilterAll, "", ZRBROWS_DO(w.doColorMarkSelectTag(tag)), ZRBROWS_IF(w.validateShowHideColorMarkMenuItem(item))),
        row(C::colorMarkFilterMark1, "", ZRBROWS_DO(w.doColorMarkSelectTag(tag)), ZRBROWS_IF(w.validateShowHideColorMarkMenuItem(item))),
        row(C::colorMarkFilterMark2, "", ZRBROWS_DO(w.doColorMarkSelectTag(tag)), ZRBROWS_IF(w.validateShowHideColorMarkMenuItem(item))),
        row(C::colorMarkFilterMark3, "", ZRBROWS_DO(w.doColorMarkSelectTag(tag)), ZRBROWS_IF(w.validateShowHideColorMarkMenuItem(item))),
        row(C::colorMarkFilterNoMark, "", ZRBROWS_DO(w.doColorMarkSelectTag(tag)), ZRBROWS_IF(w.validateShowHideColorMarkMenuItem(item))),
        row(C::uploadFlaggedFilesOnly, "", ZRBROWS_DO(w.sortFilter().doToggleVisibleOnlySNSUploadFlaggedFiles(sender)),
            ZRBROWS_IF(w.sortFilter().validateVisibleOnlySNSUploadFlaggedFilesMenuItem(item))),
        ZRBROWS_LATER(calendarMode1, ""),
        ZRBROWS_LATER(calendarMode2, ""),

        // ---- Search and navigation
        row(C::search, "doSearch:", ZRBROWS_DO(w.doSearch(sender)),
            ZRBROWS_IF(w.functionHost_->info().pluginType == ZRPluginTypeBrowse && w.browsMode_ == 1)),
        ZRBROWS_LATER(similarSearch, ""),
        row(C::searchWithOptions, "", ZRBROWS_DO(w.doSearchWithOptions(sender)),
            ZRBROWS_IF(w.functionHost_->info().pluginType == ZRPluginTypeBrowse && w.browsMode_ == 1 && !w.searchController_)),
        // Not while a device is shown (its pane imports); the folder tab needs the function.
        row(C::importFromFolder, "importFromFolder:", ZRBROWS_DO(w.importFromFolder(sender)),
            ZRBROWS_IF(w.canImportFromFolder())),
        row(C::importFromFolderButton, "", ZRBROWS_DO(w.importFromFolder(sender)), ZRBROWS_IF(w.canImportFromFolder())),
        row(C::selectFirstDevice, "",
            ZRBROWS_DO(if (auto* list = w.sourceListController()) list->selectFirstDevice()),
            ZRBROWS_IF(w.sourceListController() && w.sourceListController()->deviceCount() > 0)),
        row(C::newFolder, "", ZRBROWS_DO(if (auto* tree = w.treeViewController()) tree->doNewFolder(&w)),
            ZRBROWS_IF(w.functionHost_->info().pluginType == ZRPluginTypeBrowse && w.navigationTab() == "folder" &&
                       w.treeViewController() != nullptr)),
        row(C::addShortcut, "", ZRBROWS_DO(if (w.shortcutView_) w.shortcutView_->action(&w)),
            ZRBROWS_IF(w.validateAddShortcutItem())),
        row(C::goBack, "doGoBack:", ZRBROWS_DO(w.doGoBack(sender)), ZRBROWS_IF(w.validateHistoryItem(false))),
        row(C::goForward, "doGoForward:", ZRBROWS_DO(w.doGoForward(sender)), ZRBROWS_IF(w.validateHistoryItem(true))),

        // ---- File commands
        row(C::playLinkedSound, "",
            ZRBROWS_DO(std::vector<std::string> paths; for (const auto& t : w.transferTargetThumbnails(false))
                           paths.push_back(t->fullPath());
                       w.doLinkSoundPlay(paths)),
            ZRBROWS_IF(w.validateLinkSoundPlayMenuItem(item))),
        row(C::recordLinkedSound, "", ZRBROWS_DO(w.doLinkSoundRecord(nullptr)),
            [](W& w, pf::MenuItem&, ZRBrowseCommandTag) -> std::optional<bool> {
                // Recording has no effect here, but the item follows the selection as the menus expect.
                auto view = w.cmdTargetThumbnailView();
                // Without a target view there is no selection to judge. The answer is false and
                // not an empty optional, so the item is disabled here and the question is not
                // passed to the current function.
                if (!view) return false;
                // The selection is fetched once and kept, so the count and the path tests below
                // all speak about the same thumbnails.
                auto sel = view->getSelectedThumbObj();
                // Passing an error code selects the form of exists that reports failure by
                // returning false. A folder that cannot be read then disables the item, where the
                // other form would throw out of menu validation.
                std::error_code ec;
                // The order of these tests matters. The count comes first so that sel[0] exists,
                // and the null test comes before the first use of fullPath(). With two thumbnails
                // selected, 2 == 1 is false and none of the path tests runs; with none selected, 0
                // == 1 stops it the same way. A file held in the simple database is refused, as is
                // one whose kind is not 1.
                return sel.size() == 1 && sel[0] && !ZRDBUtilities::isFileInSimpleDB(sel[0]->fullPath()) &&
                       ZRUtilsGetFileKind(sel[0]->fullPath()) == 1 && std::filesystem::exists(sel[0]->fullPath(), ec);
            }),
        row(C::deleteLinkedSound, "doLinkSoundDelete:", ZRBROWS_DO(w.doLinkSoundDelete(nullptr)),
            ZRBROWS_IF(w.validateLinkSoundDeleteMenuItem(item))),
        row(C::linkRetry, "", ZRBROWS_DO(), disabled),
        row(C::rename, "changeNameCommand:", ZRBROWS_DO(w.changeNameCommand(sender)),
            ZRBROWS_IF(w.functionHost_->info().pluginType == ZRPluginTypeBrowse && w.validateMenuItemChangeName())),
        row(C::renameAll, "", ZRBROWS_DO(w.changeAllName()),
            ZRBROWS_IF(w.functionHost_->info().pluginType == ZRPluginTypeBrowse && w.validateMenuItemChangeName())),
        row(C::deleteFiles, "doFileDeleteCommand:", ZRBROWS_DO(w.doFileDeleteCommand(sender)),
            ZRBROWS_IF(w.functionHost_->info().pluginType == ZRPluginTypeBrowse && w.validateMenuItemFileDelete())),
        row(C::fileDelete, "doFileDelete:", ZRBROWS_DO(w.doFileDelete(sender)), nullptr),
        // Page set-up belongs to the browse function; under another function it is the function's.
        row(C::pageSetup, "runPageLayout:",
            [](W& w, pf::Object* sender, ZRBrowseCommandTag) {
                // This row is written out in full because ZRBROWS_DO would report true in every
                // case. The false here matches the empty optional of the validator below: both
                // pass the command to the current function, and the two conditions must be changed
                // together. Otherwise an item could be validated by one side and run by the other.
                if (w.functionHost_->info().pluginType != ZRPluginTypeBrowse) return false;
                w.runPageLayout(sender);
                // True says that the command was dealt with here, whatever the user does in the
                // page set-up, so the current function is not offered it as well.
                return true;
            },
            ZRBROWS_IF(w.functionHost_->info().pluginType == ZRPluginTypeBrowse ? std::optional<bool>(true) : std::nullopt)),
        row(C::rotateClockwise, "", ZRBROWS_DO(w.rotateCommand(tag)), ZRBROWS_IF(w.validateRotateCommand())),
        row(C::rotateCounterClockwise, "", ZRBROWS_DO(w.rotateCommand(tag)), ZRBROWS_IF(w.validateRotateCommand())),
        row(C::rotate180, "", ZRBROWS_DO(w.rotateCommand(tag)), ZRBROWS_IF(w.validateRotateCommand())),
        row(C::edit, "", ZRBROWS_DO(w.doEditCommand()), ZRBROWS_IF(w.validateEditCommand())),
        row(C::openWithExternalApp, "doExportExternalApp:", ZRBROWS_DO(w.openWithExternalAppCommand()),
            ZRBROWS_IF(w.canOpenWithExternalApp())),
        row(C::changeShootingDate, "", ZRBROWS_DO(w.changeDate()), ZRBROWS_IF(w.validateChangeDateCommand())),
        row(C::changeAllShootingDates, "", ZRBROWS_DO(w.changeAllDate()), ZRBROWS_IF(w.validateChangeDateCommand())),
        ZRBROWS_LATER(keywordAdd, ""),
        ZRBROWS_LATER(keywordDelete, ""),
        row(C::setDesktopPicture, "doSetWallpaper:", ZRBROWS_DO(w.doSetWallpaper(sender)),
            ZRBROWS_IF(w.validateWallPaperMenuItem(item))),
        row(C::editIPTC, "doEditIPTCInfo:", ZRBROWS_DO(w.doEditIPTCInfo(sender)),
            [](W& w, pf::MenuItem&, ZRBrowseCommandTag) -> std::optional<bool> {
                // The command's target view is fetched afresh at each validation, so the answer
                // follows the view that would receive the command now.
                auto view = w.cmdTargetThumbnailView();
                // The null test has to come first, since the other two call the view. While the
                // view is loading or its thumbnail thread is running the item is disabled, and the
                // selection is not read until both have finished.
                if (!view || view->isLoading() || view->isThumbThreadRunning()) return false;
                // Reading the selection after the busy test means the count below comes from a
                // view that reported itself settled.
                auto sel = view->getSelectedThumbObj();
                // Exactly one thumbnail must be selected, and it must be non-null with a path that
                // is not empty before the disk is asked. An empty selection stops at the count, so
                // sel[0] is not reached.
                return sel.size() == 1 && sel[0] && !sel[0]->fullPath().empty() && std::filesystem::exists(sel[0]->fullPath());
            }),
        row(C::editComment, "doEditComment:", ZRBROWS_DO(w.doEditComment(sender)),
            ZRBROWS_IF(w.propertyViewController_ && w.propertyViewController_->canEditComment())),
        row(C::onlinePrint, "onlinePrint:", ZRBROWS_DO(w.onlinePrint(sender)), enabled),
        row(C::revealOriginal, "doOpenOriginalFileDestination:", ZRBROWS_DO(w.doOpenOriginalFileDestination(sender)),
            ZRBROWS_IF(w.validateOpenOriginalFileDestinationMenuItem(item))),
        row(C::revealShownFile, "doOpenEditCacheFileDestination:", ZRBROWS_DO(w.doOpenEditCacheFileDestination(sender)),
            ZRBROWS_IF(w.validateOpenEditCacheFileDestinationMenuItem(item))),
        row(C::openFileDestination, "doOpenFileDestination:", ZRBROWS_DO(w.doOpenEditCacheFileDestination(sender)),
            ZRBROWS_IF(w.validateOpenEditCacheFileDestinationMenuItem(item))),
        row(C::exportFileAs, "exportFileAs:", ZRBROWS_DO(w.exportFileAs(sender)), ZRBROWS_IF(w.validateExportFileAsMenuItem(item))),
        row(C::saveFileAs, "saveFileAs:", ZRBROWS_DO(w.saveFileAs(sender)), ZRBROWS_IF(w.validateSaveFileAsMenuItem(item))),
        row(C::resetEditing, "resetEditing:", ZRBROWS_DO(w.resetEditing(sender)), ZRBROWS_IF(w.validateResetEditing())),
        row(C::exportTimeLapseMovie, "exportTimeLapseMovie:", ZRBROWS_DO(w.exportTimeLapseMovie(sender)),
            ZRBROWS_IF(w.validateExportTimeLapseMovieMenuItem(item))),

        // ---- Organising
        row(C::colorMark1, "", ZRBROWS_DO(w.doAddColorMarkFirst(sender)), ZRBROWS_IF(w.validateColorMarkItem(item, 1))),
        row(C::colorMark2, "", ZRBROWS_DO(w.doAddColorMarkSecond(sender)), ZRBROWS_IF(w.validateColorMarkItem(item, 2))),
        row(C::colorMark3, "", ZRBROWS_DO(w.doAddColorMarkThird(sender)), ZRBROWS_IF(w.validateColorMarkItem(item, 3))),
        row(C::removeColorMark, "", ZRBROWS_DO(w.doRemoveColorMark(sender)), ZRBROWS_IF(w.validateMarkAndSelection(item))),
        ZRBROWS_LATER(createGroup, ""),
        ZRBROWS_LATER(editAlbum, ""),
        ZRBROWS_LATER(addImageToAlbum, ""),
        row(C::addSelectionA, "", ZRBROWS_DO(w.doAddSelectionA(sender)), ZRBROWS_IF(w.validateMarkAndSelection(item))),
        row(C::addSelectionB, "", ZRBROWS_DO(w.doAddSelectionB(sender)), ZRBROWS_IF(w.validateMarkAndSelection(item))),
        row(C::toggleFavoriteFlag, "toggleFavoriteFlag:", ZRBROWS_DO(w.toggleFavoriteFlag(sender)),
            ZRBROWS_IF(w.validateToggleFavoriteFlag())),
        row(C::turnOffUploadFlag, "turnOffSNSUploadFlag:", ZRBROWS_DO(w.turnOffSNSUploadFlag(sender)),
            ZRBROWS_IF(w.validateTurnOffSNSUploadFlag())),
        row(C::setIndividualImage, "", ZRBROWS_DO(w.setIndividualImage(sender)), ZRBROWS_IF(w.validateSetIndividualImage(item))),
        row(C::combineIndividual, "", ZRBROWS_DO(w.combineIndividual(sender)), ZRBROWS_IF(w.validateCombineIndividual())),

        // ---- Function switching and launchers
        row(C::backToPreviousFunction, "",
            ZRBROWS_DO(if (w.functionHost_->info().pluginType == ZRPluginTypeCameraControl) w.doRefresh(nullptr);
                       w.doBackToPreviousFunction()),
            enabled),
        row(C::browseFunction, "",
            ZRBROWS_DO(w.functionHost_->clearHistory(); w.setPluginObjWithPluginType_triggerTag(ZRPluginTypeBrowse, 0)),
            ZRBROWS_IF(w.functionHost_->info().pluginType != ZRPluginTypeBrowse)),
        ZRBROWS_LAUNCH(importTagID2, ZRPluginTypeImport, false),
        row(C::nothing322, "", ZRBROWS_DO(), functionDecides),
        ZRBROWS_LAUNCH(importTagID32, ZRPluginTypeImport, false),
        ZRBROWS_LAUNCH(importTagID33, ZRPluginTypeImport, false),
        ZRBROWS_LAUNCH(print4, ZRPluginTypePrint4, true),
        ZRBROWS_LAUNCH(print5, ZRPluginTypePrint5, true),
        ZRBROWS_LAUNCH(print7, ZRPluginTypePrint7, false),
        ZRBROWS_LAUNCH(print6, ZRPluginTypePrint6, false),
        ZRBROWS_LAUNCH(print9, ZRPluginTypePrint9, true),
        ZRBROWS_LAUNCH(print8, ZRPluginTypePrint8, false),
        ZRBROWS_LAUNCH(panorama, ZRPluginTypePanorama, false),
        ZRBROWS_LAUNCH(function15, ZRPluginTypeOutside15, false),
        ZRBROWS_LAUNCH(function11, ZRPluginTypeOutside11, false),
        row(C::slideshow, "", ZRBROWS_DO(w.doSlideshow(&w)), ZRBROWS_IF(w.validateFullScreenMenuItem(item))),
        row(C::slideshowFullScreen, "", ZRBROWS_DO(w.doSlideshow(&w)), ZRBROWS_IF(w.validateFullScreenMenuItem(item))),
        row(C::slideshowAction, "doSlideshow:", ZRBROWS_DO(w.doSlideshow(sender)), nullptr),
        ZRBROWS_LAUNCH(function19, ZRPluginTypeOutside19, false),
        ZRBROWS_LAUNCH(function21, ZRPluginTypeOutside21, false),
        row(C::lightBox, "", ZRBROWS_DO(w.doLightBox(nullptr)), ZRBROWS_IF(w.validateFunctionSwitch(tag, ZRPluginTypeLightBox))),
        row(C::cameraControl, "", ZRBROWS_DO(w.doCameraControl(nullptr)),
            ZRBROWS_IF(w.owner_ != nullptr && w.owner_->canLaunchCameraControl())),
        ZRBROWS_LAUNCH(discJacketPrint, ZRPluginTypeDiscJacketPrint, false),
        ZRBROWS_LAUNCH(discAlbum, ZRPluginTypeDiscAlbum, false),
        ZRBROWS_LAUNCH(videoDisc, ZRPluginTypeVideoDisc, false),
        ZRBROWS_LAUNCH(function26, ZRPluginTypeOutside26, false),
        ZRBROWS_LAUNCH(cameraTemplates, ZRPluginTypeCameraTemplates, false),
        // Validated as the e-mail switch, dispatched by the current function.
        row(C::mail360, "", handOn, ZRBROWS_IF(w.validateFunctionSwitch(tag, ZRPluginTypeMail))),
        row(C::rawDevelop, "", ZRBROWS_DO(w.doRawConvert(nullptr)), ZRBROWS_IF(w.validateFunctionSwitch(tag, ZRPluginTypeRawDevelop))),
        ZRBROWS_LAUNCH(backupMenu, ZRPluginTypeBackupMenu, false),
        ZRBROWS_LAUNCH(formatConversion, ZRPluginTypeFormatConversion, false),
        row(C::backup, "", ZRBROWS_DO(w.doKVBackup(sender)), ZRBROWS_IF(w.validateFunctionSwitch(tag, ZRPluginTypeBackup))),
        ZRBROWS_LAUNCH(artEffect, ZRPluginTypeArtEffect, false),
        ZRBROWS_LAUNCH(effect3D, ZRPluginType3DEffect, false),
        row(C::batchProcess, "doBatchProcess:", ZRBROWS_DO(w.doBatchProcess(sender)), enabled),
        row(C::backgroundProcessing, "", ZRBROWS_DO(w.onChooseBackgroundProcessing(sender)), enabled),
        // The current function's own validation decides; a function that does not answer has no such button.
        row(C::pluginSystemButton, "", ZRBROWS_DO(if (w.functionHost_->plugin()) w.functionHost_->plugin()->pushedISystemButton(sender)),
            ZRBROWS_IF(w.functionHost_->plugin() ? w.functionHost_->plugin()->validateMenuItem(item).value_or(false) : false)),
        ZRBROWS_LAUNCH(mail, ZRPluginTypeMail, true),
        ZRBROWS_LAUNCH(videoUpload, ZRPluginTypeVideoUpload, true),
        ZRBROWS_LAUNCH(shareFacebook, ZRPluginTypePhotoSharing, true),
        ZRBROWS_LAUNCH(shareFlickr, ZRPluginTypePhotoSharing, true),
        ZRBROWS_LAUNCH(sharePhotoStorage, ZRPluginTypePhotoSharing, true),
        ZRBROWS_LAUNCH(function39, ZRPluginTypeOutside39, false),
        ZRBROWS_LAUNCH(shareCommunity, ZRPluginTypePhotoSharing, true),
        row(C::map, "", ZRBROWS_DO(w.openMapPlugin(sender)), ZRBROWS_IF(w.validateFunctionSwitch(tag, ZRPluginTypeMap))),
        row(C::browsChangeMode, "doBrowsChangeMode:", ZRBROWS_DO(w.doBrowsChangeMode(sender)), nullptr),
        // A function's add buttons and menu items: the browse selection, or every file shown.
        row(C::thumbAdd, "doThumbAdd:", ZRBROWS_DO(w.doThumbAdd(sender)), nullptr),
        row(C::thumbAllAdd, "doThumbAllAdd:", ZRBROWS_DO(w.doThumbAllAdd(sender)), nullptr),

        // ---- Application, downloads and web pages
        ZRBROWS_LATER(getAlbum, ""),
        ZRBROWS_LATER(oldDatabase, ""),
        // The update needs its address; the helpers their programs.
        row(C::downloadUpdater, "", ZRBROWS_DO(w.doDownloadUpdater(nullptr)),
            ZRBROWS_IF(w.curPluginInfo().pluginType == ZRPluginTypeBrowse && ZRUpdate::isConfigured(w.userDefaults()))),
        ZRBROWS_LATER(downloadTemplate, ""),
        row(C::downloadFirmware, "", ZRBROWS_DO(w.doDownloadFirmware(nullptr)),
            ZRBROWS_IF(w.curPluginInfo().pluginType == ZRPluginTypeBrowse)),
        ZRBROWS_LATER(downloadCameraTemplate, ""),
        row(C::preferences, "", ZRBROWS_DO(if (w.owner_) w.owner_->doOption(sender)), ZRBROWS_IF(w.owner_ != nullptr)),
        row(C::preferences2243, "", ZRBROWS_DO(if (w.owner_) w.owner_->doOption(sender)), ZRBROWS_IF(w.owner_ != nullptr)),
        row(C::photoStorageHomePage, "", ZRBROWS_DO(w.openHomePage(tag)), enabled),
        row(C::facebookHomePage, "", ZRBROWS_DO(w.openHomePage(tag)), enabled),
        row(C::flickrHomePage, "", ZRBROWS_DO(w.openHomePage(tag)), enabled),
        row(C::communityHomePage, "", ZRBROWS_DO(w.openHomePage(tag)), enabled),
        row(C::gpsUtility, "", ZRBROWS_DO(if (w.owner_) w.owner_->launchAGPSUtility(sender)),
            ZRBROWS_IF(w.owner_ != nullptr && w.owner_->canLaunchAGPSUtility())),
        ZRBROWS_LATER(rawAsMainFile, ""),
        ZRBROWS_LATER(jpegAsMainFile, ""),
        row(C::exportJobProgressWindow, "showExportJobProgressWindow:", ZRBROWS_DO(w.showExportJobProgressWindow(sender)),
            ZRBROWS_IF(w.validateShowExportJobProgressWindowMenuItem(item))),
        row(C::command2271, "toggleThumbnailFocusFrame:", ZRBROWS_DO(w.toggleThumbnailFocusFrame(sender)), ZRBROWS_IF(w.validateShowFocusFrameMenuItem(item))),
        row(C::manualCacheClear, "manualCacheClear:", ZRBROWS_DO(w.manualCacheClear(sender)), enabled),
        row(C::command2273, "showGroupMovie:", ZRBROWS_DO(w.showGroupMovie(sender)), ZRBROWS_IF(w.validateShowGroupMovieMenuItem(item))),
        row(C::openTrademarks, "openTrademarks:", ZRBROWS_DO(w.openTrademarks(sender)), enabled),
        row(C::openThirdPartySoftwares, "openThirdPartySoftwares:", ZRBROWS_DO(w.openThirdPartySoftwares(sender)), enabled),
        row(C::openPatents, "openPatents:", ZRBROWS_DO(w.openPatents(sender)), enabled),

        // ---- Controls of the window, reached by action
        row(C::thumbSizeChange, "doThumbSizeChange:", ZRBROWS_DO(w.doThumbSizeChange(sender)), nullptr),
        row(C::thumbSort, "doThumbSort:", ZRBROWS_DO(w.doThumbSort(sender)), ZRBROWS_IF(w.sortFilter().validateSortCommandItem(item))),
        row(C::statusBarAnimationStart, "processStatusBarAnimationStart:", ZRBROWS_DO(w.statusBar_->startAnimation()), nullptr),
        row(C::statusBarAnimationStop, "processStatusBarAnimationStop:", ZRBROWS_DO(w.statusBar_->stopAnimation()), nullptr),
        row(C::statusBarDoubleClicked, "processStatusBarDoubleClicked:", ZRBROWS_DO(w.processStatusBarDoubleClicked(sender)), nullptr),
        row(C::refreshWithDelay, "doRefreshWithDelay:", ZRBROWS_DO(w.doRefreshWithDelay(sender)), nullptr),
        row(C::treeButton, "doTreeButton:", ZRBROWS_DO(w.doTreeButton(sender)), nullptr),
        row(C::addRemoveSelectionA, "doAddRemoveSelectionA:", ZRBROWS_DO(w.doAddRemoveSelectionA(sender)), nullptr),
        row(C::addRemoveSelectionB, "doAddRemoveSelectionB:", ZRBROWS_DO(w.doAddRemoveSelectionB(sender)), nullptr),
        row(C::toolbarContextMenu, "popUpContextMenu:withEvent:forView:", ZRBROWS_DO(w.popUpToolbarContextMenu(sender)), nullptr),
        // The steps move the slider, which only the browse thumbnails show.
        row(C::thumbSizeDecrement, "doThumbSizeDecrement:", ZRBROWS_DO(w.doThumbSizeDecrement(sender)),
            ZRBROWS_IF(w.isThumbSizeSliderShown() && w.canChangeThumbSize() && w.thumbnailSizeSlider_->doubleValue() > 60)),
        row(C::thumbSizeIncrement, "doThumbSizeIncrement:", ZRBROWS_DO(w.doThumbSizeIncrement(sender)),
            ZRBROWS_IF(w.isThumbSizeSliderShown() && w.canChangeThumbSize())),

        // ---- The Edit menu
        row(C::undo, "undo:", ZRBROWS_RUN(w.performEditAction("undo:", sender)), ZRBROWS_IF(w.validateEditAction(item))),
        row(C::cut, "cut:", ZRBROWS_RUN(w.performEditAction("cut:", sender)), ZRBROWS_IF(w.validateEditAction(item))),
        row(C::copy, "copy:", ZRBROWS_RUN(w.performEditAction("copy:", sender)), ZRBROWS_IF(w.validateEditAction(item))),
        row(C::paste, "paste:", ZRBROWS_RUN(w.performEditAction("paste:", sender)), ZRBROWS_IF(w.validateEditAction(item))),
        row(C::selectAll, "selectAll:", ZRBROWS_RUN(w.performEditAction("selectAll:", sender)), ZRBROWS_IF(w.validateEditAction(item))),

        // ---- Moves, albums, groups and section headers, reached by action
        row(C::moveSelectedFiles, "moveSelectedFiles:", ZRBROWS_DO(w.moveSelectedFiles(sender)), ZRBROWS_IF(w.validateMoveSelectedFiles())),
        row(C::openThumbnailGroup, "openThumbnailGroup:", ZRBROWS_DO(w.openThumbnailGroup(sender)), ZRBROWS_IF(w.validateGroupCommand(C::openThumbnailGroup, item))),
        row(C::closeThumbnailGroup, "closeThumbnailGroup:", ZRBROWS_DO(w.closeThumbnailGroup(sender)), ZRBROWS_IF(w.validateGroupCommand(C::closeThumbnailGroup, item))),
        row(C::openAllThumbnailGroups, "openAllThumbnailGroups:", ZRBROWS_DO(w.openAllThumbnailGroups(sender)), ZRBROWS_IF(w.validateGroupCommand(C::openAllThumbnailGroups, item))),
        row(C::closeAllThumbnailGroups, "closeAllThumbnailGroups:", ZRBROWS_DO(w.closeAllThumbnailGroups(sender)), ZRBROWS_IF(w.validateGroupCommand(C::closeAllThumbnailGroups, item))),
        row(C::selectGroupMemberThumbs, "selectGroupMemberThumbs:", ZRBROWS_DO(w.selectGroupMemberThumbs(sender)), ZRBROWS_IF(w.validateGroupCommand(C::selectGroupMemberThumbs, item))),
        row(C::toggleCreateRawJpegGroup, "toggleCreateRawJpegGroup:", ZRBROWS_DO(w.toggleCreateRawJpegGroup(sender)), ZRBROWS_IF(w.validateGroupCommand(C::toggleCreateRawJpegGroup, item))),
        row(C::setAlbumMainImage, "setAlbumMainImage:", ZRBROWS_DO(w.setAlbumMainImage(sender)), ZRBROWS_IF(w.validateSetAlbumMainImage())),
        row(C::splitAlbum, "splitAlbum:", ZRBROWS_DO(w.splitAlbum(sender)), ZRBROWS_IF(w.validateSplitAlbum())),
        row(C::openAllSectionHeaders, "openAllSectionHeaders:", ZRBROWS_DO(w.openAllSectionHeaders(sender)), ZRBROWS_IF(w.validateGroupCommand(C::openAllSectionHeaders, item))),
        row(C::closeAllSectionHeaders, "closeAllSectionHeadres:", ZRBROWS_DO(w.closeAllSectionHeadres(sender)), ZRBROWS_IF(w.validateGroupCommand(C::closeAllSectionHeaders, item))),
    };
    // The reference is to the static table, so it and the addresses of its rows stay valid after
    // the call. Callers should keep the reference or a pointer to a row; copying the vector would
    // repeat every row for nothing.
    return rows;
}

#undef ZRBROWS_DO
#undef ZRBROWS_RUN
#undef ZRBROWS_IF
#undef ZRBROWS_LAUNCH
#undef ZRBROWS_LATER

// Finds the row for a tag through an index, without walking the table for each menu item. Null
// means that no command has this tag, and the caller must test for it. A tag of 0 always gives
// null, because rows with that tag are left out of the index.
const ZRBrowsCommandRow* ZRBrowsWindowController::commandRowForTag(ZRBrowseCommandTag tag) {
    // The lambda is called on the spot, so the index is built once, on the first lookup, and later
    // calls go straight to the search. Building it calls commandTable(), which makes sure the
    // table exists first.
    static const auto byTag = [] {
        // The map holds pointers into the static table and no copies of rows. That works only as
        // long as the table is never changed after it is built, since adding a row could move the
        // others.
        std::unordered_map<ZRBrowseCommandTag, const Row*> m;
        // The loop variable has to be a reference: with a copy, &r would point to a local that is
        // gone after each pass. emplace leaves an existing entry alone, so of two rows with the
        // same tag the first in the table is kept.
        for (const auto& r : commandTable())
            if (r.tag) m.emplace(r.tag, &r);
        return m;
    }();
    // The index is const, so find is used; operator[] would not compile, and on a map that could
    // change it would add an empty entry for each unknown tag.
    auto it = byTag.find(tag);
    // The row found may still have a null run or isEnabled, so finding it does not promise that it
    // can be carried out or validated.
    return it == byTag.end() ? nullptr : it->second;
}

// Finds the row for an action name, which must match exactly, colon included: "doSearch:" finds
// the search row and "doSearch" gives null. Commands that have an empty action in the table cannot
// be reached this way, only by tag or through commandRow.
const ZRBrowsCommandRow* ZRBrowsWindowController::commandRowForAction(std::string_view action) {
    // This index is separate from the one for tags because many rows have only one of the two keys
    // in use. It is also built once, on first use.
    static const auto byAction = [] {
        // The keys are views and own no text. They stay valid because the characters they refer to
        // last as long as the static table, so the table must not be given action names built in
        // temporary strings.
        std::unordered_map<std::string_view, const Row*> m;
        // Rows with an empty action are skipped. If they went in, the first of them, closeWindow,
        // would take the key "" and be returned for every item that has no action. As with tags,
        // the earlier of two equal names is kept.
        for (const auto& r : commandTable())
            if (!r.action.empty()) m.emplace(r.action, &r);
        return m;
    }();
    // The search compares characters and not addresses, so the caller's text need not be the same
    // literal as in the table and need not outlive the call.
    auto it = byAction.find(action);
    // Null is an ordinary result here: commandRowForItem takes it as the sign to go on to the
    // item's tag.
    return it == byAction.end() ? nullptr : it->second;
}

// Finds a row by the command itself, which works even for a row that has neither a tag nor an
// action. It walks the table from the start, so its cost grows with the table; the two indexed
// lookups suit frequent calls better.
const ZRBrowsCommandRow* ZRBrowsWindowController::commandRow(ZRBrowsCommand command) {
    // Taking each row by reference lets the address of the static row be returned, and the first
    // match ends the search.
    for (const auto& r : commandTable())
        if (r.command == command) return &r;
    // A command for which the table has no row ends here, so callers need a null test as with the
    // other lookups.
    return nullptr;
}

// An item of a command's own action is validated by that command; an item that carries
// its command in its tag (the action doPluginToolButton:, or an action without rules of
// its own) by the command of its tag.
const ZRBrowsCommandRow* ZRBrowsWindowController::commandRowForItem(const pf::MenuItem& item) {
    // Items that send the shared command action say nothing about their command by it, so the
    // action lookup is skipped for them. For others, an action row counts only if it has a
    // validator. An item with "importFromFolder:" is judged by that row whatever its tag, while
    // "doSlideshow:" has a null isEnabled, so such an item falls through to its tag and can reach
    // the slideshow row with its full-screen test.
    if (item.action() != ZRBrowsCommandAction)
        if (const Row* r = commandRowForAction(item.action()); r && r->isEnabled) return r;
    // The tag decides when the action gave no usable row. An item with tag 0 or an unknown tag
    // yields null. This path does not look at isEnabled, so the caller has to test both the row
    // and its validator before using them.
    return commandRowForTag(ZRBrowseCommandTag(item.tag()));
}
