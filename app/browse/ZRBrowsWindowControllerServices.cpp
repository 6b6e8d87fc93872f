// Services of the browse window that other components call.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRThumbToolViewFolderView.h"
#include "platform/Path.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"

#include "app/navigation/TevBrowseExtension.h"
#include "platform/Workspace.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"

#include <algorithm>

// Applies the result of frameIntoScreen to the real window; without a window there is nothing to
// move.
void ZRBrowsWindowController::adjustFrameIntoScreen(const pf::Rect& screen) {
    if (!window_) return;
    window_->setFrame_display(frameIntoScreen(window_->frame(), screen), true);
}

// A frame that sticks out on a side starts at the screen's edge; what still sticks
// out is cut off.
pf::Rect ZRBrowsWindowController::frameIntoScreen(const pf::Rect& frame, const pf::Rect& screen) {
    // The frame is moved before it is cut, so size is lost only where moving did not help. On a
    // screen from 0 to 1000, a frame at 900 with width 300 reaches 1200 and moves to 0 at full
    // width; one with width 1400 also starts at 0 and is cut to 1000.
    pf::Rect f = frame;
    if (f.minX() < screen.minX() || f.maxX() > screen.maxX()) f.origin.x = screen.minX();
    if (f.minY() < screen.minY() || f.maxY() > screen.maxY()) f.origin.y = screen.minY();
    if (f.maxX() > screen.maxX()) f.size.width = screen.maxX() - f.origin.x;
    if (f.maxY() > screen.maxY()) f.size.height = screen.maxY() - f.origin.y;
    return f;
}

// Keeps a frame that can still be dragged by its title bar, and otherwise shrinks it to the main
// screen's visible area and centres it there.
pf::Rect ZRBrowsWindowController::frameOnSomeScreen(const pf::Rect& frame, const std::vector<pf::Rect>& screens,
                                                    const pf::Rect& mainVisible) {
    // A frame whose title bar can be reached on some screen stays where it was.
    const pf::Rect titleBar(frame.origin.x, frame.maxY() - 24, frame.width(), 24);
    for (const auto& s : screens) {
        // At least 40 units of the 24-high strip at the top must be visible. With a screen
        // starting at 0, a frame 300 wide at -260 shows exactly 40 and stays; at -261 it shows 39
        // and this screen does not count.
        pf::Rect common = s.intersection(titleBar);
        if (common.width() >= 40 && common.height() > 0) return frame;
    }
    // With no usable main area there is nothing to centre in, so the frame is returned unchanged.
    if (mainVisible.isEmpty()) return frame;
    pf::Rect f = frame;
    // Limiting the size comes first, which keeps the centring offset from going negative. In an
    // area 1000 wide, a frame of 1200 becomes 1000 with offset 0, and one of 600 gets offset 200.
    f.size.width = std::min(f.width(), mainVisible.width());
    f.size.height = std::min(f.height(), mainVisible.height());
    f.origin.x = mainVisible.minX() + (mainVisible.width() - f.width()) / 2;
    f.origin.y = mainVisible.minY() + (mainVisible.height() - f.height()) / 2;
    return f;
}

// Copies the user setting into bit 0x100000 of the display attribute of the window's views; the
// other bits keep their values.
void ZRBrowsWindowController::adjustFocusFrameOption() {
    const bool on = defaults_->boolForKey(ZRBrowsDefaultsKey::TevUDFocusFrameBrowse);
    for (const auto& v : thumbsViewArray_) {
        unsigned a = v->displayAttribute();
        v->setDisplayAttribute(on ? (a | 0x100000u) : (a & ~0x100000u));
    }
}

// Shows the state of a view in the tool area above it. Views of a section other than 0 are
// ignored.
void ZRBrowsWindowController::adjustControlAreaWithThumbnailView(TevKV3ThumbnailView& view) {
    if (view.section() != 0) return;
    if (std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(view.dataSource())) {
        showFileThumbButton_->setState(pf::OffState);
        showFaceThumbButton_->setState(pf::OnState);
    }
    // This is the same bit that adjustFocusFrameOption sets, so button and view agree.
    thumbnailToolViewFolder_->setFocusFrameButtonState((view.displayAttribute() & 0x100000u) != 0);
    thumbnailToolViewFolder_->setDispInfo(view.dataSource() ? view.dataSource()->controlAreaDispInfo() : nullptr);
}

// True for a mount point itself and for folders below it, at any depth.
bool ZRBrowsWindowController::isFolderOnRemovableVolume(const std::string& folder, const std::vector<std::string>& mounts) {
    if (folder.empty()) return false;
    for (std::string m : mounts) {
        while (m.size() > 1 && m.back() == '/') m.pop_back();
        // The root is passed over; otherwise the folder "/" would equal it and count as removable.
        if (m.empty() || m == "/") continue;
        // A shared beginning is not enough; a slash must follow it. For the mount "/Volumes/CARD",
        // 13 characters long, "/Volumes/CARD/DCIM" has a slash at index 13 and matches, while
        // "/Volumes/CARD2" has a 2 there and does not. The length test keeps that index in range.
        if (folder == m || (folder.size() > m.size() && folder.compare(0, m.size(), m) == 0 && folder[m.size()] == '/'))
            return true;
    }
    return false;
}

// Automatic import needs source list tab 1, a directory or file-record data source, and a folder
// on a removable volume.
bool ZRBrowsWindowController::shouldAutoImportThumbnailWithView(TevKV3ThumbnailView& view) const {
    if (sourceListSelectedTab() != 1) return false;
    // Having no extension is fine; one that is present must be the last-import one.
    if (browseExtension_ && browseExtension_->className() != "TevBrowseExtensionLastImport") return false;
    auto ds = view.dataSource();
    if (!ds) return false;
    std::string folder;
    if (auto dir = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDirectory>(ds)) {
        folder = dir->directoryPath();
    } else if (std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(ds)) {
        // A record listing has no folder of its own, so the folder of its first thumbnail stands
        // for the whole listing. An empty listing offers none and is refused.
        if (view.numberOfThumbnails() == 0) return false;
        const std::string& first = view.thumbnailAtIndex(0)->fullPath();
        folder = pf::path::parent(first);
    } else {
        return false;
    }
    return isFolderOnRemovableVolume(folder, pf::Workspace::sharedWorkspace().mountedRemovableMedia());
}
