// The step commands of the thumbnail size: the next smaller or larger of the
// fixed sizes; above 640 the browse view's own maximum when it has one.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevBrowseExtension.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"

#include <tuple>

long ZRBrowsWindowController::thumbSizeStepBelow(long v) { return long(TevBrowseExtensionAnswer::previousThumbnailSize(v)); }

void ZRBrowsWindowController::doThumbSizeDecrement(pf::Object*) {
    const long v = long(thumbnailSizeSlider_->doubleValue());
    if (v <= 60) return;
    thumbnailSizeSlider_->setDoubleValue(double(thumbSizeStepBelow(v)));
    doThumbSizeChange(thumbnailSizeSlider_.get());
}

// Below 640 the next fixed size; from 640 on a page with larger thumbnails goes to its largest.
void ZRBrowsWindowController::doThumbSizeIncrement(pf::Object*) {
    const long v = long(thumbnailSizeSlider_->doubleValue());
    const long next = long(TevBrowseExtensionAnswer::nextThumbnailSize(browseExtension_.get(), v));
    if (next == v) return;
    if (double(next) > thumbnailSizeSlider_->maxValue()) thumbnailSizeSlider_->setMaxValue(double(next));
    thumbnailSizeSlider_->setDoubleValue(double(next));
    doThumbSizeChange(thumbnailSizeSlider_.get());
}

// Nothing is stored: the function keeps its own size.
void ZRBrowsWindowController::doPluginThumbSizeChange(const pf::Size& size) {
    for (const auto& view : thumbsViewArray_) {
        if (!view) continue;
        view->setThumbnailSize_redisplay(size, false);
        view->setNeedsDisplay(true);
        view->adjustViewFrame(true);
    }
}

// The step commands in the View menu, after the size presets.
void ZRBrowsWindowController::installThumbSizeStepItems() {
    pf::Menu* view = mainMenuSubmenu(ZRBrowsMainMenu::view);
    const long largest = tagOf(ZRBrowsCommand::thumbSizeLargest);
    if (!view || view->indexOfItemWithTag(largest) < 0) return;
    for (const auto& item : view->itemArray())
        if (item->action() == "doThumbSizeDecrement:") return;
    long at = view->indexOfItemWithTag(largest) + 1;
    for (auto [action, title, key] : {std::tuple<const char*, const char*, const char*>{
                                          "doThumbSizeDecrement:", "IDGZ_THUMB_SIZE_SMALLER", "-"},
                                      {"doThumbSizeIncrement:", "IDGZ_THUMB_SIZE_LARGER", "="}}) {
        auto item = pf::MenuItem::itemWithTitle(zrbrows::text(title), action, key);
        item->setTarget(this);
        view->insertItem_atIndex(item, at++);
    }
}
