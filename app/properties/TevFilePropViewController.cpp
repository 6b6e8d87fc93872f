/*
 * Fills a small pane with a file's format picture, camera model, lens, pixel size and file size.
 * The views are built once, on the first view() call, and each refresh() puts the fitting rows
 * back and reads the values anew. Up to two metadata readers are opened, one for the file and one
 * for its cached copy. Pixel size prefers the copy, while the camera texts prefer the file, and
 * format and file size come from the file alone.
 */
#include "app/properties/TevFilePropViewController.h"

#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevFrameImageComposer.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <sys/stat.h>

namespace {
constexpr double kWidth = 280;
constexpr unsigned kRowMask = pf::ViewWidthSizable | pf::ViewMaxYMargin;

// The field is owned by the view it is added to; the returned pointer lets the controller set its
// text later.
std::shared_ptr<ZRSkinStaticTextField> infoField(TevKV3View& into, const pf::Rect& frame) {
    auto f = std::make_shared<ZRSkinStaticTextField>(frame);
    f->setTextColorIDs(0x10000061, 0x10000060);
    f->setAutoresizingMask(pf::ViewWidthSizable);
    f->notifyControlIsCreated();
    into.addSubview(f);
    return f;
}

// False for an empty path, a failed stat or a directory. A symbolic link counts as what it points
// to, because stat follows it.
bool isFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

TevFilePropViewController::TevFilePropViewController() = default;

// The two rows are created but not yet added to view_; refresh() does that, since which of them is
// shown depends on the file.
void TevFilePropViewController::FilePropView() {
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, 90));
    view_->setFlipped(true);
    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(1));
    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
    view_->setImageComposer(TevFrameImageComposer::composerWithSkinKeys(
        {"TEV_IDC_PROP_INFO_FRAME_2_LEFT_TOP", "TEV_IDC_PROP_INFO_FRAME_2_LEFT", "TEV_IDC_PROP_INFO_FRAME_2_LEFT_BOTTOM",
         "TEV_IDC_PROP_INFO_FRAME_2_RIGHT_TOP", "TEV_IDC_PROP_INFO_FRAME_2_RIGHT", "TEV_IDC_PROP_INFO_FRAME_2_RIGHT_BOTTOM",
         "TEV_IDC_PROP_INFO_FRAME_2_CENTER_TOP", "TEV_IDC_PROP_INFO_FRAME_2_CENTER_BOTTOM", "TEV_IDC_PROP_INFO_FRAME_2_CENTER"}));

    imagePropView_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, 44));
    imagePropView_->setFlipped(true);
    imagePropView_->setAutoresizingMask(kRowMask);
    formatImageView_ = std::make_shared<TevKV3View>(pf::Rect(8, 6, 40, 32));
    imagePropView_->addSubview(formatImageView_);
    modelNameField_ = infoField(*imagePropView_, pf::Rect(56, 4, kWidth - 64, 18));
    lensField_ = infoField(*imagePropView_, pf::Rect(56, 22, kWidth - 64, 18));

    infoView_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, 42));
    infoView_->setFlipped(true);
    infoView_->setAutoresizingMask(kRowMask);
    resolutionField_ = infoField(*infoView_, pf::Rect(10, 2, kWidth - 20, 18));
    fileSizeField_ = infoField(*infoView_, pf::Rect(10, 20, kWidth - 20, 18));
}

std::shared_ptr<pf::View> TevFilePropViewController::view() {
    if (!view_) FilePropView();
    return view_;
}

// A repeated thumbnail is skipped unless it is null, so changed metadata of the same file needs a
// direct refresh() call.
void TevFilePropViewController::setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) {
    if (t == thumbnail_ && (t || refreshed_)) {
        if (!t) refresh();
        return;
    }
    thumbnail_ = t;
    refresh();
}

// The flag matters only for formats 1, 9 and 8. Format 8 gives the HRS_RAW key when it is set and
// the RAW key otherwise, while format 2 gives the TIFF key either way.
std::optional<std::string> TevFilePropViewController::formatImageNameWithFormat_isHighRes(std::uint32_t format, bool highRes) {
    switch (format) {
    case 1:
    case 9: return highRes ? "TEV_IDC_PROP_INFO_FORMAT_HRS_JPEG" : "TEV_IDC_PROP_INFO_FORMAT_JPEG";
    case 2:
    case 10: return "TEV_IDC_PROP_INFO_FORMAT_TIFF";
    case 3: return "TEV_IDC_PROP_INFO_FORMAT_MOV";
    case 8: return highRes ? "TEV_IDC_PROP_INFO_FORMAT_HRS_RAW" : "TEV_IDC_PROP_INFO_FORMAT_RAW";
    case 18: return "TEV_IDC_PROP_INFO_FORMAT_AVI";
    case 20: return "TEV_IDC_PROP_INFO_FORMAT_MP4";
    case 27: return "TEV_IDC_PROP_INFO_FORMAT_MPF";
    default: return std::nullopt;
    }
}

std::string TevFilePropViewController::formatImageKey() const {
    auto c = formatImageView_ ? std::dynamic_pointer_cast<TevSkinImageComposer>(formatImageView_->imageComposer()) : nullptr;
    return c ? c->skinKey() : std::string();
}

void TevFilePropViewController::refresh() {
    view();
    refreshed_ = true;
    // Both rows are taken out and added again so that their order is fixed. After a movie, adding
    // just the camera row would put it below the info row.
    imagePropView_->removeFromSuperview();
    infoView_->removeFromSuperview();
    const bool movie = thumbnail_ && thumbnail_->kind() == kTevThumbKindMovie;
    if (!movie) view_->addSubview(imagePropView_);
    view_->addSubview(infoView_);

    std::shared_ptr<ZRExifInfo> original, cache;
    bool exists = false;
    if (thumbnail_ && !thumbnail_->fullPath().empty()) {
        // Opened read-only, as the pane only displays what it finds.
        original = ZRExifInfo::initWithPath_readOnly(thumbnail_->fullPath(), true);
        exists = thumbnail_->isExistWithFileManager();
        const std::string cachePath = thumbnail_->cacheFullPath();
        // A second reader is worth opening only when the copy is a different path and really a
        // file; otherwise cache stays null and the original serves for everything.
        if (cachePath != thumbnail_->fullPath() && isFile(cachePath)) cache = ZRExifInfo::initWithPath_readOnly(cachePath, true);
    }
    auto put = [](ZRSkinStaticTextField& f, const std::optional<std::string>& v) {
        if (v && !v->empty()) f.setStringValue(*v);
    };
    // Only the pixel size depends on the file being present; the other values are tried whenever a
    // reader was obtained.
    if (exists) {
        const auto& from = cache ? cache : original;
        if (from) {
            auto pixels = from->stringOfPixels();
            if (pixels && *pixels == "0 x 0") pixels = std::string();
            if (pixels && !pixels->empty()) resolutionField_->setStringValue(*pixels);
        }
    }
    // A non-null original implies a non-null thumbnail_, so the dereference needs no check of its
    // own.
    if (original && !thumbnail_->isDirectory()) put(*fileSizeField_, original->stringOfFileSize());
    std::optional<std::string> key;
    if (original) {
        const auto composite = original->compositeInfo();
        // High resolution means that the first composite entry is 8. The empty test has to come
        // first, because front() on an empty list is undefined.
        key = formatImageNameWithFormat_isHighRes(original->format(), !composite.empty() && composite.front() == 8);
    }
    auto composer = std::make_shared<TevSkinImageComposer>();
    composer->setSkinKey(key.value_or(std::string()));
    // A format without a picture gets no composer at all, which removes the previous file's
    // picture and makes formatImageKey() return an empty string.
    formatImageView_->setImageComposer(key ? composer : nullptr);
    if (!movie) {
        // The opposite preference to the pixel size: camera and lens are read from the original,
        // and the copy only steps in when there is none.
        const auto& from = original ? original : cache;
        if (from) {
            put(*modelNameField_, from->stringOfModelname());
            put(*lensField_, from->stringOfLensInfo());
        }
    }
    view_->layoutSubviewsWithLayoutManager();
    view_->expandToVisibleAllSubviews();
    // Growing the view to fit its rows can change its size, so the rows are laid out once more
    // against the final one.
    view_->layoutSubviewsWithLayoutManager();
}
