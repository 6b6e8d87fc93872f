/*
 * Keeps a user's choice of pictures for upload consistent across three stores: the set of file
 * keys that decides duplicates and the count, the map of rotation items under the same keys, and
 * the pane's thumbnails, which carry crop, title and description. Adding and removing bring these
 * up to date before the delegate hears which files came or went. Clicks in the pane come back here
 * and open a modal edit dialog, one at a time. Set the delegate before building the pane, because
 * the pane's optional text lines are decided at that moment.
 */
#include "plugins/sharing/TevSNSUploadListController.h"

#include "sdk/ui/TevImageEditWindowController.h"
#include "sdk/ui/TevKV3Geometry.h"
#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSMgr.h"

#include "platform/Path.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"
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
    // The cast matters: toupper is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TevSNSUploadListController::TevSNSUploadListController() = default;

TevSNSUploadListController::~TevSNSUploadListController()
{
    // The observer block and the pane both hold a bare pointer to this object, and the pane is
    // shared with the scroll view, so it can outlive the controller. Both links have to be cut
    // here.
    pf::NotificationCenter::defaultCenter().removeObserver(doubleClick_);
    if (pane_)
        pane_->setDelegate(nullptr);
}

// Linux names differ by case: the same file is the same canonical path.
std::string TevSNSUploadListController::key(const std::string& path)
{
    // realpath allocates the result when given a null buffer, so it is copied and freed here. It
    // fails for a path that doesn't exist, and the path as given then serves as the key.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string k = real;
        std::free(real);
        return k;
    }
    return path;
}

// Works without a pane until this is called: the other methods check for a null pane and files can
// already enter the set. Files added before this call are not handed to the new pane.
void TevSNSUploadListController::addThumbnailViewIntoScrollView(pf::ScrollView& scrollView)
{
    const pf::Rect frame = scrollView.frame();
    // The pane is 10 lower than the scroll view, and max keeps the height from going negative: a
    // frame 6 high gives 0, not -4.
    pane_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, frame.width(), std::max(0.0, frame.height() - 10)));
    pane_->setThumbnailSize(pf::Size(160, 160));
    pane_->setDelegate(this);
    pane_->setNeedDisplayName(false);
    pane_->setNeedDisplayDate(false);
    pane_->setNeedDisplayEditButton(true);
    if (delegate_) {
        // Asked once, while building. A later change in what the delegate allows reaches the edit
        // dialog, which asks again, but not these two lines of the pane.
        bool crop = false, title = false, description = false;
        delegate_->uploadListController_canCropImage_canEditTitle_canEditDescription(*this, &crop, &title, &description);
        pane_->setNeedDisplayOptionalLine_emptyText(1, title, snsaddress::text("IDGZ_KL3_NO_TITLE"));
        pane_->setNeedDisplayOptionalLine_emptyText(2, description, snsaddress::text("IDGZ_KL3_NO_DESCRIPTION"));
    }
    // A double-click opens the clicked thumbnail's edit dialog.
    doubleClick_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "DoubleclickedThumbnailNotification", pane_.get(), [this](const pf::Notification&) {
            if (pane_)
                if (auto t = pane_->lastHitThumbnail())
                    editThumbnail(t);
        });
    pane_->setDisplayFileType(6);
    pane_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    scrollView.setDocumentView(pane_);
    scrollView.setAutoresizesSubviews(true);
    scrollView.setHasVerticalScroller(true);
    scrollView.setHasHorizontalScroller(false);
    // The data source has to be in place before the reload, and the frame is adjusted last, once
    // the pane has loaded its data.
    pane_->setDataSource(std::make_shared<TevKV3ThumbnailDataSourceDirectory>());
    pane_->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    pane_->adjustViewFrame(true);
}

bool TevSNSUploadListController::checkFileType(const std::string& path) const
{
    if (types_.empty())
        return true;
    // The set holds upper-case extensions, so the file's own is raised before the lookup; "jpg"
    // and "JPG" both match an entry "JPG".
    return types_.count(upper(pf::path::extension(path))) > 0;
}

// Sorts each path into one outcome, testing in a fixed order: missing, refused by kind or type,
// duplicate, over the limit, accepted. The notices are gathered and sent after the loop, so a call
// with ten refused files makes one notice; the over-limit notice is the exception and goes out at
// once.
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
        // Accepted keys enter the set inside the loop, so a path that occurs twice in one array is
        // caught here the second time, as is a symbolic link to a file already listed.
        if (fileSet_.count(k)) {
            duplicates.push_back(path);
            continue;
        }
        // A negative maximum means no limit. With a maximum of 3 and 3 files listed, 3 + 1 > 3
        // stops the loop. The sum is signed 64-bit so that it isn't compared as unsigned with the
        // maximum.
        if (maxImageCount_ >= 0 && std::int64_t(fileSet_.size()) + 1 > maxImageCount_) {
            overLimit = true;
            if (delegate_)
                delegate_->uploadListControllerPreventOverCountFiles(*this);
            // The remaining paths are not examined at all, so they show up in no notice. Files
            // accepted before this point stay accepted and reach the pane below.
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
        // Once the limit was hit, the user has already been told of it, and the duplicates found
        // before it are not reported as well.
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
    // Matching thumbnails are collected first and removed in one call, so the pane isn't changed
    // while its thumbnails are being walked. Comparing keys rather than raw paths lets a
    // differently spelled path find its thumbnail.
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
    // The paths are copied out first because the removal changes the pane, and with it the
    // selection they come from.
    std::vector<std::string> paths;
    for (const auto& t : pane_->getSelectedThumbObj())
        paths.push_back(t->fullPath());
    removeFilesInArray(paths);
}

void TevSNSUploadListController::removeAllFiles()
{
    std::vector<std::string> paths;
    if (pane_) {
        // Read before the thumbnails go, since the delegate is told below which files were
        // removed. Without a pane it gets an empty list.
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

// Gives the thumbnail's cache path, where originalFileAtIndex gives the path of the file itself.
// Rotation items are keyed by the latter, so use that one to look up an angle.
std::string TevSNSUploadListController::fileAtIndex(std::size_t i) const
{
    if (!pane_)
        return {};
    auto t = pane_->thumbnailAtIndex(i);
    return t ? t->cacheFullPath() : std::string();
}

pf::Rect TevSNSUploadListController::cropAreaAtIndex(std::size_t i) const
{
    auto t = pane_ ? pane_->thumbnailAtIndex(i) : nullptr;
    return t && t->userInfo() ? *t->userInfo() : pf::Rect();
}

// Runs the edit dialog modally and stores the result in the thumbnail. The crop is kept in the
// coordinates of the unturned picture, so it is turned by the file's angle on the way into the
// dialog and back by the negative angle on the way out; a later rotation then leaves the stored
// crop valid.
void TevSNSUploadListController::editThumbnail(const TevKV3ThumbnailRef& thumb)
{
    // The dialog runs its own event loop, in which another click on a thumbnail can arrive; a set
    // editWindow_ keeps a second dialog from opening.
    if (!thumb || editWindow_)
        return;
    // These defaults hold when there is no delegate: nothing can be edited, and no correction is
    // applied.
    bool crop = false, title = false, description = false;
    std::size_t titleLimit = 0, descriptionLimit = 0;
    bool utf8 = false;
    bool correction = false;
    if (delegate_) {
        delegate_->uploadListController_canCropImage_canEditTitle_canEditDescription(*this, &crop, &title, &description);
        if (title)
            delegate_->uploadListController_maxTitleCharCount_treatInUTF8(*this, &titleLimit, &utf8);
        if (description)
            descriptionLimit = delegate_->uploadListController_maxDescCharCount(*this);
        correction = delegate_->uploadListcontrollerApplyAutoImageCorrection(*this);
    }
    auto dialog = std::make_shared<TevImageEditWindowController>();
    editWindow_ = dialog;
    dialog->setTitleLimit_treatInUTF8(titleLimit, utf8);
    dialog->setDescriptionLimit(descriptionLimit);
    dialog->setCanCrop_canEditTitle_canEditDescription(crop, title, description);
    // The picture as it will be sent: the edited version unless corrected from the file, turned.
    const std::string source = correction || thumb->cacheFullPath().empty() ? thumb->fullPath() : thumb->cacheFullPath();
    // The angle is looked up under the original path even when the picture comes from the cache
    // path.
    const int angle = rotationAngleOfFile(thumb->fullPath());
    double w = 0, h = 0;
    // If the picture can't be prepared, the dialog still opens, without an image and with w and h
    // left at 0.
    if (auto image = prepareImageForEditWithFilePath_autoImageCorrection_rotateAngle(source, correction, angle)) {
        w = image->object()->GetWidth();
        h = image->object()->GetHeight();
        dialog->setImage(ZRImageFromBitmap(ZRImageFilter::bitmapImageRepWithITevImage(image->object())), pf::Size(w, h));
    }
    // w and h describe the turned picture, so a quarter turn swaps them back. A 4000 x 3000
    // picture turned by 90 has w = 3000 and h = 4000, and gives 4000 x 3000 here; -90 % 180 is
    // -90, so a left turn swaps as well.
    const pf::Size unturned = (angle % 180) != 0 ? pf::Size(h, w) : pf::Size(w, h);
    if (title && thumb->optionalLine1())
        dialog->setTitle(*thumb->optionalLine1());
    if (description && thumb->optionalLine2())
        dialog->setDescription(*thumb->optionalLine2());
    if (crop && thumb->userInfo())
        dialog->setCropRect(TevKV3Geometry::rotateRect_angle_containerSize(*thumb->userInfo(), angle, unturned));
    const long answer = dialog->runModal();
    dialog->window()->close();
    // Released before the answer is looked at, so that a cancelled edit also leaves the way free
    // for the next one.
    editWindow_.reset();
    if (answer != 1)
        return;
    if (title)
        thumb->setOptionalLine1(dialog->title());
    if (description)
        thumb->setOptionalLine2(dialog->description());
    // No rectangle from the dialog clears the stored crop, so the user can take a crop back.
    // Otherwise the container is the turned size, w by h, since that is what the rectangle was
    // drawn on.
    if (crop) {
        const auto r = dialog->cropRect();
        thumb->setUserInfo(r ? std::optional<pf::Rect>(TevKV3Geometry::rotateRect_angle_containerSize(*r, -angle, pf::Size(w, h)))
                             : std::nullopt);
    }
    changed_ = true;
    pane_->setNeedsDisplay();
    if (delegate_)
        delegate_->uploadListController_editThumb(*this, thumb);
}

TevImageRef TevSNSUploadListController::prepareImageForEditWithFilePath_autoImageCorrection_rotateAngle(
    const std::string& path, bool autoImageCorrection, int angle)
{
    auto image = KVBatchProcessFileSaver::imageForExportWithContentsOfFile_autoImageCorrection(path, autoImageCorrection);
    // The rotation works on the loaded image itself. A failed load or rotation both give null, so
    // a caller doesn't receive a picture turned the wrong way.
    if (!image || !TevSNSMgr::rotateImageObject_angle(image->object(), angle))
        return nullptr;
    return image;
}

std::int32_t TevSNSUploadListController::rotationAngleOfFile(const std::string& path) const
{
    const auto it = items_.find(key(path));
    // A file that was not rotated has no item and counts as 0. The sum is not reduced: four
    // clockwise turns give 360, one counter-clockwise turn gives -90.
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
        // The lookup inserts a null entry for a file turned for the first time, which is why the
        // item is created right after. Each file adds the step to its own sum, so a selection with
        // mixed angles stays mixed.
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
    // No delegate gives nullopt, the same answer as the delegate's default.
    return delegate_ ? delegate_->uploadListController_needMenuForEvent(view, event) : std::nullopt;
}

void TevSNSUploadListController::thumbnailView_clickedEditButtonOfThumbnail(TevKV3ThumbnailView*,
                                                                           const TevKV3ThumbnailRef& thumb)
{
    editThumbnail(thumb);
}

void TevSNSUploadListController::thumbnailView_clickedOptionalLine1OfThumbnail(TevKV3ThumbnailView*,
                                                                              const TevKV3ThumbnailRef& thumb)
{
    editThumbnail(thumb);
}

void TevSNSUploadListController::thumbnailView_clickedOptionalLine2OfThumbnail(TevKV3ThumbnailView*,
                                                                              const TevKV3ThumbnailRef& thumb)
{
    editThumbnail(thumb);
}
