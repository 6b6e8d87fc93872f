// Selection boxes, colour marks and the clean-up of a file that left the catalogue.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRAppControllerCacheState.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <mutex>


namespace {
// Answers questions about the two selection boxes and the colour marks, and removes the traces of
// a file that is gone. The boxes' controller and views are held as weak references in
// cacheState(), filled in by selectionBoxHadBeenCreated and guarded by selectionMutex, while the
// boxes' paths are read from virtual folders. Readers hold the mutex only long enough to take a
// pointer and do the real work after letting it go. removeAllInfoOfFile goes through boxes, marks
// and folders in turn and tells the rest of the program by notification.
pf::Array pathArray(const std::vector<std::string>& paths)
{
    pf::Array a;
    for (const auto& p : paths)
        a.push_back(pf::Value(p));
    return a;
}

std::vector<double> colorOf(const ZRDBColorMark& mark)
{
    // Callers receive plain numbers, so the order red, green, blue, alpha has to stay.
    const ZRDBColor& c = mark.color();
    return {c.red, c.green, c.blue, c.alpha};
}
} // namespace

void ZRAppController::selectionBoxHadBeenCreated(const std::shared_ptr<ZRSelectionBoxController>& controller)
{
    // Null is ignored, and the references to an earlier controller stay.
    if (!controller)
        return;
    auto& s = cacheState();
    std::lock_guard lock(s.selectionMutex);
    // All three are replaced under one lock, so a reader does not meet the new controller with an
    // old view. They do not keep the controller or its views alive.
    s.selectionBoxController = controller;
    s.selectionViewA = controller->getSelectionBoxThumbnailViewA();
    s.selectionViewB = controller->getSelectionBoxThumbnailViewB();
}

bool ZRAppController::isPathInSelectionA(const std::string& path)
{
    // Asks the stored folder and not the view, so it also works when no box is on screen. A
    // missing folder counts as not containing the path.
    auto box = ZRDBVirtualFolder::selectionA();
    return box && box->containsPath(path);
}

bool ZRAppController::isPathInSelectionB(const std::string& path)
{
    auto box = ZRDBVirtualFolder::selectionB();
    return box && box->containsPath(path);
}

// Unlike isPathInSelectionA, this needs a living view: once the view is gone the answer is false,
// whatever the stored folder holds.
bool ZRAppController::checkPathFromArrayInSelectionA(const std::vector<std::string>& paths)
{
    {
        auto& s = cacheState();
        std::lock_guard lock(s.selectionMutex);
        if (!s.selectionViewA.lock())
            return false;
    }
    // Called after the lock's scope has ended. 1 stands for box A and 2 for box B, here and in the
    // clean-up below.
    return ZRSelectionBoxController::boxHoldsEveryFile(1, paths);
}

bool ZRAppController::checkPathFromArrayInSelectionB(const std::vector<std::string>& paths)
{
    {
        auto& s = cacheState();
        std::lock_guard lock(s.selectionMutex);
        if (!s.selectionViewB.lock())
            return false;
    }
    return ZRSelectionBoxController::boxHoldsEveryFile(2, paths);
}

std::vector<std::string> ZRAppController::pathArrayInSelectionA()
{
    auto box = ZRDBVirtualFolder::selectionA();
    return box ? box->objects() : std::vector<std::string>();
}

std::vector<std::string> ZRAppController::pathArrayInSelectionB()
{
    auto box = ZRDBVirtualFolder::selectionB();
    return box ? box->objects() : std::vector<std::string>();
}

void ZRAppController::replaceDirPathInSelectionBoxFrom_to(const std::string& from, const std::string& to)
{
    // These strong pointers keep the views alive while they are renamed outside the lock, and a
    // view that calls back into this class does not find the mutex held.
    std::shared_ptr<TevKV3ThumbnailView> a, b;
    {
        auto& s = cacheState();
        std::lock_guard lock(s.selectionMutex);
        a = s.selectionViewA.lock();
        b = s.selectionViewB.lock();
    }
    if (a)
        a->replaceDirPathInAllThumbnailsFrom_to(from, to);
    if (b)
        b->replaceDirPathInAllThumbnailsFrom_to(from, to);
    // What the boxes keep follows too, or they would hold files that are gone.
    for (const auto& box : {ZRDBVirtualFolder::selectionA(), ZRDBVirtualFolder::selectionB()})
        if (box)
            box->replaceDirPathFrom_to(from, to);
}

int ZRAppController::markNumForPath(const std::string& path) { return ZRDBColorMark::markNumForPath(path); }

std::optional<std::vector<double>> ZRAppController::markColor(int markNum)
{
    // An unknown number gives no colour here, while markName gives an empty name for it.
    auto mark = ZRDBColorMark::colorMarkWhich(markNum);
    if (!mark)
        return std::nullopt;
    return colorOf(*mark);
}

std::string ZRAppController::markName(int markNum)
{
    auto mark = ZRDBColorMark::colorMarkWhich(markNum);
    return mark ? mark->identifier() : std::string();
}

std::vector<std::vector<double>> ZRAppController::colorMarkColors()
{
    std::vector<std::vector<double>> out;
    for (const auto& mark : ZRDBColorMark::colorMarks())
        out.push_back(colorOf(*mark));
    return out;
}

bool ZRAppController::updateMarkNum_with(const std::vector<std::string>& oldPaths,
                                         const std::vector<std::string>& newPaths)
{
    return ZRDBColorMark::updatePaths_with(oldPaths, newPaths);
}

void ZRAppController::notifyImportedItems(const pf::Value& items)
{
    pf::Dictionary info;
    // With nil items the notification is still sent but lacks the key, so receivers have to cope
    // with its absence.
    if (!items.isNil())
        info["kTevImportedItemsArray"] = items;
    pf::Notification note("kTevImportedItemsNotification", this, std::move(info));
    // On the main thread the notification is posted directly. From another thread it is passed to
    // the main thread without waiting, so this method can return before the receivers have run.
    if (pf::isMainThread())
        pf::NotificationCenter::defaultCenter().postNotification(note);
    else
        pf::NotificationCenter::defaultCenter().postNotificationOnMainThread_waitUntilDone(note, false);
}

// Each store is cleaned on its own and may be missing, so one that is absent does not hold up the
// others. An empty path does nothing.
void ZRAppController::removeAllInfoOfFile(const std::string& path)
{
    if (path.empty())
        return;
    auto& center = pf::NotificationCenter::defaultCenter();
    const std::vector<std::string> one{path};
    // Sent before the clean-up starts, so receivers must not expect the boxes, marks and folders
    // to have dropped the path yet.
    center.postNotificationName_object_userInfo("kTevFileRecordRemovedNotification", this,
                                                {{"kTevFileRecordRemovedNotificationFilePathArray",
                                                  pf::Value(pathArray(one))}});
    std::shared_ptr<ZRSelectionBoxController> controller;
    {
        auto& s = cacheState();
        std::lock_guard lock(s.selectionMutex);
        controller = s.selectionBoxController.lock();
    }
    // The controller recorded at its creation is preferred. If it is gone, the browse window is
    // asked for one it already has, and none is made just for a removal.
    if (controller) {
        controller->unregistFilesByPath_fromWhich(one, 1);
        controller->unregistFilesByPath_fromWhich(one, 2);
    } else if (auto* window = ZRBrowsWindowController::sharedController()) {
        if (auto* boxes = window->existingSelectionBoxController()) {
            boxes->unregistFilesByPath_fromWhich(one, 1);
            boxes->unregistFilesByPath_fromWhich(one, 2);
        }
    }
    ZRDBColorMark::removeMark(one);
    if (auto favorite = ZRDBVirtualFolder::favorite())
        favorite->removePath(path);
    // Sent with false even when the file was no favourite or there is no favourites folder, so
    // receivers cannot take it as proof of a change.
    center.postNotificationName_object_userInfo(
        "kTevFavoriteFlagChangedNotification", this,
        {{"kTevFavoriteFlagChangedNotificationFilePathArray", pf::Value(pathArray(one))},
         {"kTevFavoriteFlagChangedNotificationIsFavorite", pf::Value(false)}});
    if (auto lastImport = ZRDBVirtualFolder::lastImport())
        lastImport->removePath(path);
    // Likewise sent whether or not the last import held the file.
    center.postNotificationName_object_userInfo("kTevLastImportRemoveFilesNotification", this,
                                                {{"kTevLastImportRemoveFilesNotificationFilePathArray",
                                                  pf::Value(pathArray(one))}});
    if (auto captured = ZRDBVirtualFolder::captureImported())
        captured->removePath(path);
    // Without the window's controller (or for folders it does not keep) no virtual
    // folder may keep the path either.
    for (const auto& folder : ZRDBVirtualFolder::allVirtualFolders())
        if (folder && folder->containsPath(path))
            folder->removePath(path);
}
