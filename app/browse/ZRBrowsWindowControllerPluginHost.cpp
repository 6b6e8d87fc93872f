// What the browse window offers the function it hosts: the selection, status-bar
// items, the control area, the separate editor windows, leaving the function, and
// the thumbnail views' set-up for the function.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsStatusBar.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "app/navigation/TevBrowseExtension.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3View.h"

#include <cstring>

// Lends parts of the browse window to the hosted function and arranges them around it. The control
// area is emptied before another view goes in. The separate editor runs as a pair of steps:
// opening stores the editor and the current menu in functionHost_ and hides the window, and
// closing saves the editor's frame, puts the menu back and shows the window again. The thumbnail
// methods draw on defaults_ for the browse layout and use mostly fixed values for other functions.
// Without an active view the selection is an empty list.
std::vector<std::shared_ptr<TevKV3Thumbnail>> ZRBrowsWindowController::selectedThumbnailsSetIgnoreFilter(
    bool ignoreFilter) const {
    auto view = activeThumbnailView();
    return view ? view->selectedThumbnailsSetIgnoreFilter(ignoreFilter) : std::vector<std::shared_ptr<TevKV3Thumbnail>>{};
}

int ZRBrowsWindowController::statusBarItemCount() const { return statusBar_->itemCount(); }

void ZRBrowsWindowController::setStatusBarItemWithString_atIndex(const std::string& text, int index) {
    statusBar_->setItemText(text, index);
}

// The standard control bar goes back above the browse thumbnails; a function's views are left alone.
void ZRBrowsWindowController::setThumbnailToolViewType_withParentView_andSubview(int, pf::View*, pf::View*) {
    setControlAreaToStadard();
}

// The area is rebuilt only when the standard bar is not already in it, so repeated calls just
// unhide the bar and lay out again.
void ZRBrowsWindowController::setControlAreaToStadard() {
    if (!thumbnailToolViewParent_ || !thumbnailToolViewFolder_) return;
    if (thumbnailToolViewFolder_->superview() != thumbnailToolViewParent_.get()) {
        // The loop runs over a copy because removing a view changes the parent's own list of
        // subviews.
        for (const auto& v : std::vector<ViewRef>(thumbnailToolViewParent_->subviews())) v->removeFromSuperview();
        thumbnailToolViewFolder_->removeFromSuperview();
        // The parent takes the bar's height before the bar is fitted to the parent. In the reverse
        // order the bar would be stretched to whatever height the area had before.
        thumbnailToolViewParent_->setFrameSize(
            pf::Size(thumbnailToolViewParent_->frame().width(), thumbnailToolViewFolder_->frame().height()));
        thumbnailToolViewFolder_->setFrame(thumbnailToolViewParent_->bounds());
        thumbnailToolViewParent_->addSubview(thumbnailToolViewFolder_);
    }
    thumbnailToolViewFolder_->setHidden(false);
    if (thumbnailViewParent_) thumbnailViewParent_->layoutSubviewsWithLayoutManager();
}

// A null view leaves the area empty. The parent keeps its size and the new view is fitted to it,
// unlike the standard bar, which sets the parent's height.
void ZRBrowsWindowController::setControlAreaWithView(const ViewRef& view) {
    if (!thumbnailToolViewParent_) return;
    for (const auto& v : std::vector<ViewRef>(thumbnailToolViewParent_->subviews())) v->removeFromSuperview();
    if (view) {
        view->setFrame(thumbnailToolViewParent_->bounds());
        view->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        thumbnailToolViewParent_->addSubview(view);
    }
    if (thumbnailViewParent_) thumbnailViewParent_->layoutSubviewsWithLayoutManager();
}

void ZRBrowsWindowController::exitPlugin() {
    // The browse function is not asked to exit. The host's own state is not changed here; the call
    // only goes to the plug-in.
    if (functionHost_->plugin() && functionHost_->info().pluginType != ZRPluginTypeBrowse) functionHost_->plugin()->exitPlugin();
}

// The first path in the separate editor: the movie editor (type 20) for ".mov", else the image editor (50).
void ZRBrowsWindowController::doEditWithPathArray(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (!pf::FileManager::defaultManager().fileExistsAtPath(paths.front())) {
        showMessageAlert("IDGM_KV2_LINKED_FILE_MISSING");
        return;
    }
    const std::string& first = paths.front();
    // The length test comes first because size() - 4 would wrap around for a shorter path. Only
    // the first path picks the editor, though the whole list is handed to it later.
    const bool movie = first.size() >= 4 && (first.compare(first.size() - 4, 4, ".mov") == 0 ||
                                             first.compare(first.size() - 4, 4, ".MOV") == 0);
    auto bundle = functionHost_->bundleOfType(movie ? 20 : ZRPluginTypeImageEditor);
    auto* cls = bundle ? dynamic_cast<ZRPluginClass*>(bundle->principalClass()) : nullptr;
    ZRPluginRef editor = cls ? cls->createPlugin() : nullptr;
    // Without an editor the method ends before the menu, the host's editor or the window has been
    // touched.
    if (!editor) return;
    editor->setPluginBundle(bundle);
    functionHost_->editor() = editor;
    pf::Rect frame = pf::Screen::mainScreen().visibleFrame();
    pf::Value stored = defaults_->objectForKey(ZRBrowsDefaultsKey::zrUDEditWindowFrameKey);
    // The saved frame is used only if it is exactly four doubles long; otherwise the editor opens
    // on the screen's visible frame.
    if (stored.isData() && stored.dataValue().size() == 4 * sizeof(double)) {
        double v[4];
        std::memcpy(v, stored.dataValue().data(), sizeof v);
        frame = pf::Rect(v[0], v[1], v[2], v[3]);
    }
    // The current menu has to be saved before the editor's menu replaces it, because
    // doEditWindowClose installs this saved one.
    functionHost_->editorSavedMenu() = functionHost_->menu();
    if (auto m = editor->getPluginMenu(); m && *m) installPluginMenu(*m);
    editor->initPluginWithFrame_andPath_parentObj(frame, paths, this);
    if (window_) window_->orderOut();
}

void ZRBrowsWindowController::doEditWindowClose(const std::shared_ptr<ZRPlugin>& editor) {
    if (!editor) return;
    double v[4] = {0, 0, 0, 0};
    if (auto w = editor->getEditWindow(); w && *w) {
        const pf::Rect f = (*w)->frame();
        // The order x, y, width, height must match the one doEditWithPathArray reads back, as the
        // bytes carry no labels.
        v[0] = f.origin.x, v[1] = f.origin.y, v[2] = f.size.width, v[3] = f.size.height;
    }
    std::vector<std::uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), v, sizeof v);
    defaults_->setObject_forKey(pf::Value(bytes), ZRBrowsDefaultsKey::zrUDEditWindowFrameKey);
    installPluginMenu(functionHost_->editorSavedMenu());
    functionHost_->editorSavedMenu().reset();
    // The host lets go of its editor only if that is the one closing, so a different editor it
    // holds stays in place.
    if (editor == functionHost_->editor()) functionHost_->editor().reset();
    if (window_) window_->makeKeyAndOrderFront();
}

// Subfolders show as thumbnails only while the browse function shows its thumbnails.
void ZRBrowsWindowController::setShowSubFolderWithPluginInfo_browsMode(const ZRPluginInfo& info, std::int32_t mode) {
    // If the setting has never been stored, subfolders are shown. Mode 2, the strip, hides them
    // whatever the setting says.
    const bool show = info.pluginType == ZRPluginTypeBrowse && mode != 2 &&
                      defaults_->optionalBoolForKey("zrUDOptionDispSubFInThumbViewKey").value_or(true);
    // Views that already have the right state are skipped, which spares them a new filter run.
    for (const auto& v : thumbsViewArray_)
        if (v->isShowSubFolder() != show) {
            v->setShowSubFolder(show);
            v->applyFilter();
        }
}

// Mode 2: the strip a function shows the browse thumbnails in; any other: the browse layout.
void ZRBrowsWindowController::changeThumbnailViewMode(int mode) {
    auto first = firstThumbnailView();
    if (!first) return;
    auto& d = *defaults_;
    if (mode == 2) {
        first->setWidthSpread(true);
        // The size is saved before the strip's 60 by 60 replaces it.
        saveThumbSize_ = currentThumbSize_;
        currentThumbSize_ = pf::Size(60, 60);
        // When the function wants the display information, name, date and format keep their
        // present state.
        if (!thumbNeedsDisplayInfoInPlugin_) {
            first->setNeedDisplayName(false);
            first->setNeedDisplayDate(false);
            first->setNeedDisplayFormat(false);
        }
        first->setShowSubFolder(false);
        first->setCreateRawJpegGroup(shouldCreateRawJpegGroups());
    } else {
        // The browse size is read from the slider again, not taken from saveThumbSize_.
        currentThumbSize_ = getSizeFromThumbSlider();
        first->setWidthSpread(false);
        first->setNeedDisplayName(d.boolForKey("zrUDOptionDispFileNameInThumbViewKey"));
        first->setNeedDisplayDate(d.boolForKey("zrUDOptionDispDateInThumbViewKey"));
        first->setNeedDisplayFormat(d.boolForKey("zrUDOptionDispFormatInThumbViewKey"));
        first->setThumbnailSize_redisplay(currentThumbSize_, false);
        first->setShowSubFolder(d.optionalBoolForKey("zrUDOptionDispSubFInThumbViewKey").value_or(true));
    }
    // The filter runs after the subfolder and grouping settings are in place, then the frame is
    // adjusted to the result and the view redrawn.
    first->applyFilter();
    first->adjustViewFrame(true);
    first->setNeedsDisplay();
}

// Icons and thumbnail buttons follow the function: the browse function by the settings,
// every other one with every icon and without the mark and rotate buttons.
void ZRBrowsWindowController::setThumbnailIconsForPluginType(std::int32_t type) {
    auto& d = *defaults_;
    for (const auto& v : thumbsViewArray_) {
        if (type == ZRPluginTypeBrowse) {
            v->setNeedDisplayKindIcon(d.boolForKey("zrUDOptionDispFileTypeIconInThumbViewKey"));
            v->setNeedDisplayLinkSoundIcon(d.boolForKey("zrUDOptionDispLinkSoundIconInThumbViewKey"));
            v->setNeedsDisplaySNSUploadFlagIcon(d.boolForKey("UDOptionDispSNSUploadFlagIconInThumbViewKey"));
            // This setting is a number, and any value other than 0 shows the buttons.
            v->setNeedDisplayColorMarkRotateButton(d.integerForKey("zrUDOptionDispColorMarkAndRotateButtonKey") != 0);
        } else {
            v->setNeedDisplayKindIcon(true);
            v->setNeedDisplayLinkSoundIcon(true);
            v->setNeedsDisplaySNSUploadFlagIcon(true);
            v->setNeedDisplayColorMarkRotateButton(false);
        }
        // Dragging is switched on for the light box; for other types this method leaves it as it
        // is.
        if (type == ZRPluginTypeLightBox) v->setNeedDrag(true);
        v->setNeedsDisplay();
    }
}
