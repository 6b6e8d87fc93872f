#include "plugins/sharing/TevSNSUploadListController.h"

#include "platform/Path.h"
#include "platform/ui/ScrollView.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

std::string upper(std::string s)
{
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TevSNSUploadListController::TevSNSUploadListController() = default;

TevSNSUploadListController::~TevSNSUploadListController()
{
    if (pane_)
        pane_->setDelegate(nullptr);
}

// Linux names differ by case: the same file is the same canonical path.
std::string TevSNSUploadListController::key(const std::string& path)
{
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string k = real;
        std::free(real);
        return k;
    }
    return path;
}

void TevSNSUploadListController::addThumbnailViewIntoScrollView(pf::ScrollView& scrollView)
{
    const pf::Rect frame = scrollView.frame();
    pane_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, frame.width(), std::max(0.0, frame.height() - 10)));
    pane_->setThumbnailSize(pf::Size(160, 160));
    pane_->setDelegate(this);
    pane_->setNeedDisplayName(false);
    pane_->setNeedDisplayDate(false);
    pane_->setNeedDisplayEditButton(true);
    pane_->setDisplayFileType(6);
    pane_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    scrollView.setDocumentView(pane_);
    scrollView.setAutoresizesSubviews(true);
    scrollView.setHasVerticalScroller(true);
    scrollView.setHasHorizontalScroller(false);
    pane_->setDataSource(std::make_shared<TevKV3ThumbnailDataSourceDirectory>());
    pane_->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    pane_->adjustViewFrame(true);
}

bool TevSNSUploadListController::checkFileType(const std::string& path) const
{
    if (types_.empty())
        return true;
    return types_.count(upper(pf::path::extension(path))) > 0;
}

void TevSNSUploadListController::addFilesFromArray(const std::vector<std::string>& paths)
{
    std::vector<std::string> added, duplicates, refused;
    bool missing = false, overLimit = false;
    for (const auto& path : paths) {
        const std::string k = key(path);
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0) {
            missing = true;
            continue;
        }
        if (ZRUtilsGetFileKind(path) != 1 || !checkFileType(path)) {
            refused.push_back(path);
            continue;
        }
        if (fileSet_.count(k)) {
            duplicates.push_back(path);
            continue;
        }
        if (maxImageCount_ >= 0 && std::int64_t(fileSet_.size()) + 1 > maxImageCount_) {
            overLimit = true;
            if (delegate_)
                delegate_->uploadListControllerPreventOverCountFiles(*this);
            break;
        }
        items_.erase(k); // a file added again starts unrotated
        fileSet_.insert(k);
        added.push_back(path);
    }
    if (!added.empty()) {
        if (pane_) {
            pane_->addThumbnailsFromImagePaths(added);
            pane_->setNeedsDisplay();
        }
        if (delegate_)
            delegate_->uploadListController_didAddFiles(*this, added);
    }
    if (delegate_) {
        if (!duplicates.empty() && !overLimit)
            delegate_->uploadListController_wasTriedToAddSameFiles(*this, duplicates);
        if (!refused.empty())
            delegate_->uploadListController_preventFileInArray(*this, refused);
        if (missing)
            delegate_->uploadListControllerPreventMissLinkFile(*this);
    }
    changed_ = true;
}

void TevSNSUploadListController::removeFilesInArray(const std::vector<std::string>& paths)
{
    std::vector<TevKV3ThumbnailRef> thumbs;
    for (const auto& p : paths) {
        fileSet_.erase(key(p));
        items_.erase(key(p));
        if (pane_)
            for (const auto& t : pane_->thumbnailsIgnoreFilter(true))
                if (key(t->fullPath()) == key(p))
                    thumbs.push_back(t);
    }
    if (pane_ && !thumbs.empty()) {
        pane_->removeThumbnailsInArray(thumbs);
        pane_->setNeedsDisplay();
    }
    if (delegate_)
        delegate_->uploadListController_didRemoveFiles(*this, paths);
    changed_ = true;
}

void TevSNSUploadListController::removeSelectedFiles()
{
    if (!pane_)
        return;
    std::vector<std::string> paths;
    for (const auto& t : pane_->getSelectedThumbObj())
        paths.push_back(t->fullPath());
    removeFilesInArray(paths);
}

void TevSNSUploadListController::removeAllFiles()
{
    std::vector<std::string> paths;
    if (pane_) {
        paths = pane_->getAllThumbFullPath();
        pane_->removeThumbnailsInArray(pane_->thumbnailsIgnoreFilter(true));
        pane_->setNeedsDisplay();
    }
    fileSet_.clear();
    items_.clear();
    if (delegate_)
        delegate_->uploadListController_didRemoveFiles(*this, paths);
    changed_ = true;
}

std::string TevSNSUploadListController::originalFileAtIndex(std::size_t i) const
{
    if (!pane_)
        return {};
    auto t = pane_->thumbnailAtIndex(i);
    return t ? t->fullPath() : std::string();
}

std::string TevSNSUploadListController::fileAtIndex(std::size_t i) const
{
    if (!pane_)
        return {};
    auto t = pane_->thumbnailAtIndex(i);
    return t ? t->cacheFullPath() : std::string();
}

pf::Rect TevSNSUploadListController::cropAreaAtIndex(std::size_t) const
{
    return pf::Rect();
}

std::int32_t TevSNSUploadListController::rotationAngleOfFile(const std::string& path) const
{
    const auto it = items_.find(key(path));
    return it == items_.end() ? 0 : it->second->rotateAngle();
}

std::vector<std::string> TevSNSUploadListController::allFiles() const
{
    std::vector<std::string> out;
    if (!pane_)
        return out;
    for (const auto& t : pane_->getAllThumbObj())
        if (auto p = t->cacheFullPath(); !p.empty())
            out.push_back(p);
    return out;
}

void TevSNSUploadListController::rotateSelected(std::int32_t step)
{
    if (!pane_)
        return;
    for (const auto& t : pane_->getSelectedThumbObj()) {
        auto& item = items_[key(t->fullPath())];
        if (!item)
            item = std::make_shared<TevSNSItem>();
        item->setRotateAngle(item->rotateAngle() + step);
        t->setRotationAngle(item->rotateAngle());
    }
    pane_->setNeedsDisplay();
    changed_ = true;
}

std::optional<std::shared_ptr<pf::Menu>> TevSNSUploadListController::thumbnailView_needMenuForEvent(
    TevKV3ThumbnailView* view, const pf::Event& event)
{
    return delegate_ ? delegate_->uploadListController_needMenuForEvent(view, event) : std::nullopt;
}

void TevSNSUploadListController::thumbnailView_clickedEditButtonOfThumbnail(TevKV3ThumbnailView*,
                                                                           const TevKV3ThumbnailRef& thumb)
{
    if (delegate_ && thumb)
        delegate_->uploadListController_editThumbnail(*this, thumb);
}
