// Selection boxes A and B from the browse window: commands 823 and 824, the A and
// B keys of the thumbnail views, requests of other components and threads, the
// contents of the box shown in the virtual-folder list, and the space bar.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/ZRVirtualFolderView.h"
#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/ui/Event.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// The original paths behind the selected thumbnails (filter applied), RAW/JPEG partners included.
std::vector<std::string> selectedOriginalPathsOf(TevKV3ThumbnailView& view) {
    // An empty entry is skipped, and a thumbnail with a partner gives two paths, so three selected
    // RAW/JPEG pairs yield six. The list is not made unique: a partner that is itself in the
    // selected set is listed a second time.
    std::vector<std::string> paths;
    for (const auto& t : view.selectedThumbnailsSetIgnoreFilter(false)) {
        if (!t) continue;
        paths.push_back(t->imageOriginalPath());
        if (auto pair = t->pairedThumbnail()) paths.push_back(pair->imageOriginalPath());
    }
    return paths;
}

} // namespace

// The number 1 stands for box A and 2 for box B in all calls that take a box number here.
void ZRBrowsWindowController::doAddSelectionA(pf::Object* sender) { addSelectionCommand(1, sender); }
void ZRBrowsWindowController::doAddSelectionB(pf::Object* sender) { addSelectionCommand(2, sender); }

// While the light box function is active the command belongs to its plug-in, and the window's own
// selection stays untouched even when no plug-in object exists. In the other functions the target
// view is toggled here and the views are repainted afterwards.
void ZRBrowsWindowController::addSelectionCommand(int which, pf::Object* sender) {
    if (functionHost_->info().pluginType == ZRPluginTypeLightBox) {
        if (functionHost_->plugin()) which == 1 ? functionHost_->plugin()->doAddSelectionA(sender) : functionHost_->plugin()->doAddSelectionB(sender);
        return;
    }
    // The target view may be missing; toggleSelectionBox then returns false without touching the
    // boxes.
    toggleSelectionBox(which, cmdTargetThumbnailView().get());
    if (functionHost_->plugin())
        if (auto v = functionHost_->plugin()->pluginThumbnailView()) v->setNeedsDisplay(true);
    // toggleSelectionBox repaints just the view it worked on, so the window's other views are
    // asked to redraw here.
    for (const auto& v : thumbsViewArray_) v->setNeedsDisplay(true);
}

// These two skip the light box hand-over and the wider repaint of addSelectionCommand.
// clickedSelectionBoxButton uses them for a click in the command target view.
void ZRBrowsWindowController::doAddRemoveSelectionA(pf::Object*) { toggleSelectionBox(1, cmdTargetThumbnailView().get()); }
void ZRBrowsWindowController::doAddRemoveSelectionB(pf::Object*) { toggleSelectionBox(2, cmdTargetThumbnailView().get()); }

// The selection is switched as a whole: one membership answer for all its paths decides whether
// they are added or removed. The result is the new mark, so false means either that the files were
// taken out or that there was no view or no selected path.
bool ZRBrowsWindowController::toggleSelectionBox(int which, TevKV3ThumbnailView* view) {
    if (!view) return false;
    const auto paths = selectedOriginalPathsOf(*view);
    if (paths.empty()) return false;
    auto* boxes = selectionBoxController();
    // The application delegate decides membership; a window without one asks the boxes.
    static ZRBrowsWindowOwner boxesOnly;
    ZRBrowsWindowOwner& owner = owner_ ? *owner_ : boxesOnly;
    // The answer is inverted: if the owner reports the paths as being in the box, mark is false
    // and they are removed; otherwise mark is true and they are added.
    const bool mark = !(which == 1 ? owner.checkPathFromArrayInSelectionA(paths) : owner.checkPathFromArrayInSelectionB(paths));
    // The box contents change before the thumbnails are marked. The view goes along as the source
    // of the files when adding; removal needs just the paths and the box number.
    if (mark) boxes->addFiles_from_to(paths, view, which);
    else boxes->unregistFilesByPath_fromWhich(paths, which);
    // The data is read first: reading it later would take the marks from the catalogue again.
    auto setMark = [&](const TevKV3ThumbnailRef& t) {
        // Covers empty entries in the selection and also the missing partner of a thumbnail that
        // has none.
        if (!t) return;
        if (!t->isCompleteLoadData()) t->loadThumbnailData();
        which == 1 ? t->setIsSelectionA(mark) : t->setIsSelectionB(mark);
    };
    // The same unfiltered-out selection that supplied the paths is walked again, partners
    // included, so the marks agree with what was sent to the box.
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false)) {
        setMark(t);
        if (t) setMark(t->pairedThumbnail());
    }
    view->setNeedsDisplay(true);
    return mark;
}

// Brings the marks of thumbnails already on display in line with the catalogue after the
// membership of some files has changed. The paths are compared with fullPath(), so they must be
// given in that form; an empty list costs nothing.
void ZRBrowsWindowController::followSelectionBoxMembership(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // A set keeps the lookup cheap, since the thumbnails of all the views are tested against it.
    const std::set<std::string> changed(paths.begin(), paths.end());
    auto a = ZRDBVirtualFolder::selectionA(), b = ZRDBVirtualFolder::selectionB();
    // Tells whether the thumbnail is one of the changed files. Both marks are set anew from the
    // catalogue, so the caller need not say which box changed; a box folder that is null counts as
    // not containing the file.
    auto follow = [&](const TevKV3ThumbnailRef& t) {
        if (!t || !changed.count(t->fullPath())) return false;
        t->setIsSelectionA(a && a->containsPath(t->fullPath()));
        t->setIsSelectionB(b && b->containsPath(t->fullPath()));
        return true;
    };
    // A copy, so that the plug-in's view and the two box views can be appended without altering
    // the window's own list.
    std::vector<std::shared_ptr<TevKV3ThumbnailView>> views(thumbsViewArray_.begin(), thumbsViewArray_.end());
    if (functionHost_->plugin())
        if (auto v = functionHost_->plugin()->pluginThumbnailView()) views.push_back(v);
    // The field is tested instead of calling selectionBoxController(); while it is null the two
    // box views are left out.
    if (selectionBoxController_) {
        views.push_back(selectionBoxController_->getSelectionBoxThumbnailViewA());
        views.push_back(selectionBoxController_->getSelectionBoxThumbnailViewB());
    }
    for (const auto& v : views) {
        if (!v) continue;
        bool any = false;
        // The filter is ignored here, so thumbnails it hides are updated too and show the right
        // marks when they reappear.
        for (const auto& t : v->thumbnailsIgnoreFilter(true)) {
            if (!t) continue;
            // follow() stands to the left of || on purpose. Written the other way round, the first
            // hit would make any true and the remaining partners and members would be skipped.
            any = follow(t) || any;
            any = follow(t->pairedThumbnail()) || any;
            for (const auto& m : t->memberThumbnails()) any = follow(m) || any;
        }
        // A view that holds none of the changed files is not repainted.
        if (any) v->setNeedsDisplay(true);
    }
}

void ZRBrowsWindowController::thumbnailView_clickedSelectionAOfThumbnail(TevKV3ThumbnailView* view,
                                                                        const TevKV3ThumbnailRef& thumbnail) {
    clickedSelectionBoxButton(1, view, thumbnail);
}

void ZRBrowsWindowController::thumbnailView_clickedSelectionBOfThumbnail(TevKV3ThumbnailView* view,
                                                                        const TevKV3ThumbnailRef& thumbnail) {
    clickedSelectionBoxButton(2, view, thumbnail);
}

// Handles a click on the A or B button of one thumbnail. When the thumbnail is already selected,
// the whole selection is switched, not just the file under the button.
void ZRBrowsWindowController::clickedSelectionBoxButton(int which, TevKV3ThumbnailView* view,
                                                        const TevKV3ThumbnailRef& thumbnail) {
    if (!view || !thumbnail) return;
    // A button on a file outside the selection acts on that file alone.
    if (!thumbnail->isSelected()) view->selectThumbnail_expandSelection_postNotification(thumbnail, false, true);
    // The doAddRemove calls look up the command target themselves, so they fit only when the click
    // came from that view. For another view the toggle is called directly, as they would otherwise
    // act on the wrong selection.
    if (view == cmdTargetThumbnailView().get()) which == 1 ? doAddRemoveSelectionA(nullptr) : doAddRemoveSelectionB(nullptr);
    else toggleSelectionBox(which, view);
}

// Returns the paths that addFiles_from_to reports. On the main thread it calls the boxes directly;
// from another thread it packs the arguments into a dictionary, lets the main thread do the work
// and unpacks the answer.
std::vector<std::string> ZRBrowsWindowController::doAddFilesToSelectionBox_to(const std::vector<std::string>& paths, int which) {
    if (pf::isMainThread()) return selectionBoxController()->addFiles_from_to(paths, cmdTargetThumbnailView().get(), which);
    pf::Dictionary request{{"whichBox", pf::Value(std::int64_t(which))}};
    pf::Array a;
    for (const auto& p : paths) a.push_back(pf::Value(p));
    request["pathArray"] = pf::Value(a);
    // The dictionary method calls doAddFilesToSelectionBox_to again, this time on the main thread,
    // which takes the direct branch and ends the recursion. The call blocks until that is done,
    // which keeps the captured request valid; the main thread must therefore not be waiting for
    // this thread.
    pf::mainQueue().sync([&] { doAddFilesToSelectionBoxWithDictionary(request); });
    std::vector<std::string> added;
    // Without an array under "result" the caller gets an empty list.
    if (auto it = request.find("result"); it != request.end() && it->second.isArray())
        for (const auto& v : it->second.arrayValue()) added.push_back(v.stringValue());
    return added;
}

// The dictionary carries both directions: "pathArray" and "whichBox" go in, "result" comes out and
// replaces an earlier value. Entries of the path array that are not strings are dropped.
void ZRBrowsWindowController::doAddFilesToSelectionBoxWithDictionary(pf::Dictionary& request) {
    std::vector<std::string> paths;
    if (auto it = request.find("pathArray"); it != request.end() && it->second.isArray())
        for (const auto& v : it->second.arrayValue())
            if (v.isString()) paths.push_back(v.stringValue());
    // A missing box number becomes 0, which is neither A nor B, and is passed on as it is.
    const int which = request.count("whichBox") ? int(request.at("whichBox").integerValue()) : 0;
    pf::Array result;
    for (const auto& p : doAddFilesToSelectionBox_to(paths, which)) result.push_back(pf::Value(p));
    request["result"] = pf::Value(result);
}

// Runs on the calling thread, with no hand-over to the main queue like the one used for adding.
void ZRBrowsWindowController::doUnregistFilesFromSelectionBox_from(const std::vector<std::string>& paths, int which) {
    selectionBoxController()->unregistFilesByPath_fromWhich(paths, which);
}

// Hands the controller out under the key "view", after giving it the window's current RAW/JPEG
// settings.
void ZRBrowsWindowController::allocSelectionBoxController(pf::Dictionary& out) {
    auto c = ZRSelectionBoxController::selectionBoxController(this);
    c->setRawJpegUseJpegAsMain(defaults_->boolForKey("TevUDRawJpegUseJpegAsMain"));
    c->setCreateRawJpegGroups(shouldCreateRawJpegGroups());
    out["view"] = pf::Value(pf::ObjectRef(c));
}

// The pointer is borrowed from the source list area and is null while that area does not exist.
ZRVirtualFolderView* ZRBrowsWindowController::getCurrentVirtualFolderView() const {
    return sourceListArea_ ? sourceListArea_->virtualFolderView().get() : nullptr;
}

// Gives the name and paths of the entry chosen in the virtual-folder list. Nothing is returned for
// other kinds of entry, whereas a known entry without files gives a dictionary with an empty
// array.
std::optional<pf::Dictionary> ZRBrowsWindowController::selectedSelectionBoxContents() {
    auto* list = getCurrentVirtualFolderView();
    // Without a list the kind is 0, which ends in the default branch.
    const long kind = list ? list->selectedVirtualFolderKind() : 0;
    std::string name;
    std::vector<std::string> paths;
    switch (kind) {
    case 1:
        name = zrbrows::text("IDGZ_KV2_FIND_RESULT");
        paths = ZRDBVirtualFolder::lastSearchResult()->getFullPathArrayInVirtualFolderDB();
        break;
    case 2:
    case 3:
        name = zrbrows::text(kind == 2 ? "IDGZ_KV2_SELECTION_A" : "IDGZ_KV2_SELECTION_B");
        // The list counts the boxes from 2 and the controller from 1: kind 2 asks for box 1, kind
        // 3 for box 2.
        paths = selectionBoxController()->pathsOfBox(int(kind - 1));
        break;
    default: return std::nullopt;
    }
    // A name that is empty or reads "_NG_" counts as unusable, and the paths already read are
    // discarded.
    if (name.empty() || name == "_NG_") return std::nullopt;
    pf::Array a;
    for (const auto& p : paths) a.push_back(pf::Value(p));
    return pf::Dictionary{{"selectionBoxName", pf::Value(name)}, {"filePathArray", pf::Value(a)}};
}

// Reloads the box views that contain the given file. Function types outside the listed cases
// return before the box controller is asked for.
void ZRBrowsWindowController::updateSelectionBoxThumbnail(const std::string& path) {
    switch (functionHost_->info().pluginType) {
    case 3:
    case 14:
    case 22:
    case 23:
    case 28:
    case 29: break;
    default: return;
    }
    auto* boxes = selectionBoxController();
    for (int which : {1, 2}) {
        auto paths = boxes->pathsOfBox(which);
        // The boxes are tested one after the other, so a file in both A and B refreshes both
        // views.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) continue;
        auto& view = which == 1 ? boxes->getSelectionBoxThumbnailViewA() : boxes->getSelectionBoxThumbnailViewB();
        view->setThumbnailSize(pf::Size(60, 60));
        // The view receives the complete path list of the box, not just the file that changed.
        view->setThumbnailsFromPathArray(paths);
    }
}

// Returns true when the key was taken. That needs one of three function types, a view this window
// knows and a text starting with A or B in either case.
bool ZRBrowsWindowController::thumbnailKeyDown_inView(const std::string& characters, TevKV3ThumbnailView* view) {
    auto* boxes = selectionBoxController();
    const int type = functionHost_->info().pluginType;
    if (type != ZRPluginTypeBrowse && type != ZRPluginTypeRawDevelop && type != ZRPluginTypeLightBox) return false;
    // The test for null comes first, because a null view would otherwise match a box view that
    // does not exist yet.
    bool known = view && (view == boxes->getSelectionBoxThumbnailViewA().get() ||
                          view == boxes->getSelectionBoxThumbnailViewB().get());
    for (const auto& v : thumbsViewArray_) known = known || v.get() == view;
    if (functionHost_->plugin())
        if (auto v = functionHost_->plugin()->pluginThumbnailView()) known = known || v.get() == view;
    if (!known || characters.empty()) return false;
    // Just the first character counts, so "a" gives A. The cast matters: toupper is undefined for
    // a negative char, which bytes above 127 become where char is signed.
    const char c = char(std::toupper(static_cast<unsigned char>(characters[0])));
    if (c != 'A' && c != 'B') return false;
    // The toggle's result is not passed on; the key counts as handled even if nothing was
    // selected.
    toggleSelectionBox(c == 'A' ? 1 : 2, view);
    return true;
}

// A notification without a text under the key is ignored. A sender that is not a thumbnail view
// turns into null in the cast.
void ZRBrowsWindowController::thumbnailKeyDownNotification(const pf::Notification& n) {
    auto it = n.userInfo().find(kThumbnailKeyDownEventKey);
    if (it == n.userInfo().end() || !it->second.isString()) return;
    thumbnailKeyDown_inView(it->second.stringValue(), dynamic_cast<TevKV3ThumbnailView*>(n.object()));
}

// The result has the opposite sense to thumbnailKeyDown_inView: true leaves the event to others,
// false means the space bar was used up here.
bool ZRBrowsWindowController::handleKeyDown(const pf::Event& e) {
    if (e.characters.empty() || e.characters[0] != ' ') return true;
    const auto m = e.modifierFlags;
    // Shift is tested first and wins over other modifiers. Space with Control, Alternate or
    // Command but no Shift does nothing, yet still returns false.
    if (m & pf::ShiftKeyMask) doTreeShowHide(nullptr);
    else if (!(m & (pf::ControlKeyMask | pf::AlternateKeyMask | pf::CommandKeyMask))) doShowHideAreaThumbnail(this);
    return false;
}
