// The main area of the browse window: the document area, the thumbnail views of
// the top of the data-source stack and the document-view states of the levels.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Slider.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/TevKV3View.h"

#include <algorithm>
#include <chrono>

void ZRBrowsWindowController::initDocumentView() {}

void ZRBrowsWindowController::initMainArea() {
    auto layout = std::make_shared<zrbrows::MainAreaLayoutManager>();
    layout->control = thumbnailToolViewParent_.get();
    layout->navigation = navigationAreaViewParent_.get();
    layout->document = thumbnailDropView_.get();
    thumbnailViewParent_->addLayoutManager(layout);
    navigationAreaStandardControls_ = navigationAreaViewParent_->subviews();
    if (auto* l = ZRLocalize::getLocalizeObject())
        for (auto& v : navigationAreaStandardControls_) l->localizeObjectsRelativeTo(v.get());
}

ZRBrowsWindowController::ThumbViewRef ZRBrowsWindowController::addThumbnailView() { return nullptr; }

void ZRBrowsWindowController::popAllThumbnailDataSource() {
    thumbsDataSourceArray_.clear();
    docViewStateStack_->clear();
}

ZRBrowsWindowController::DataSourceRef ZRBrowsWindowController::currentThumbnailDataSource() const {
    return thumbsDataSourceArray_.empty() ? nullptr : thumbsDataSourceArray_.back();
}

std::shared_ptr<TevKV3DocumentView> ZRBrowsWindowController::documentView() const {
    std::lock_guard<std::mutex> g(documentViewMutex_);
    return documentView_;
}

void ZRBrowsWindowController::setDocumentView(std::shared_ptr<TevKV3DocumentView> v) {
    std::lock_guard<std::mutex> g(documentViewMutex_);
    documentView_ = std::move(v);
}

ZRBrowsWindowController::ThumbViewRef ZRBrowsWindowController::firstThumbnailView() const {
    return thumbsViewArray_.empty() ? nullptr : thumbsViewArray_.front();
}

ZRBrowsWindowController::ThumbViewRef ZRBrowsWindowController::activeThumbnailView() const {
    if (activeThumbnailViewSection_ < thumbsViewArray_.size()) return thumbsViewArray_[activeThumbnailViewSection_];
    return firstThumbnailView();
}

ZRBrowsWindowController::ThumbViewRef ZRBrowsWindowController::cmdTargetThumbnailView() const {
    return activeThumbnailView();
}

pf::Size ZRBrowsWindowController::getSizeFromThumbSlider() const {
    double v = thumbnailSizeSlider_ ? thumbnailSizeSlider_->doubleValue() : 160;
    return pf::Size(v, v);
}

void ZRBrowsWindowController::applyThumbnailSize(const pf::Size& s) { currentThumbSize_ = s; }

void ZRBrowsWindowController::doThumbSizeChange(pf::Object*) {
    applyThumbnailSize(getSizeFromThumbSlider());
    defaults_->setInteger_forKey(long(thumbnailSizeSlider_->doubleValue()), "zrUDBrowsThumbSize20Key");
}

void ZRBrowsWindowController::showFolder(const std::string& path) {
    lastSelectedPath_ = path;
    updateStatusBar();
}

void ZRBrowsWindowController::reloadFirstThumbnailView(bool, bool) {}
void ZRBrowsWindowController::stopThumbnailViews() {}

std::pair<std::size_t, std::size_t> ZRBrowsWindowController::thumbnailCounts() const { return {0, 0}; }

std::optional<bool> ZRBrowsWindowController::captionStateOfFirstView(ZRBrowseCommandTag) const { return std::nullopt; }

void ZRBrowsWindowController::applyCaptionToViews(ZRBrowseCommandTag, bool) {}

pf::Array ZRBrowsWindowController::selectedPathsForState() const { return {}; }

void ZRBrowsWindowController::setThumbnailDidLoad(bool on) {
    if (!lock_.try_lock_for(std::chrono::seconds(5))) return;
    thumbnailDidLoad_ = on;
    lock_.unlock();
}

bool ZRBrowsWindowController::isThumbnailDidLoad() {
    if (!lock_.try_lock_for(std::chrono::seconds(5))) return false;
    bool on = thumbnailDidLoad_;
    lock_.unlock();
    return on;
}

void ZRBrowsWindowController::saveColorMarkSelectionState() {}
void ZRBrowsWindowController::restoreColorMarkSelectionState() {}

void ZRBrowsWindowController::setThumbnailViewOption(TevKV3ThumbnailView&) {}

void ZRBrowsWindowController::thumbEvent(const pf::Notification&) {}
