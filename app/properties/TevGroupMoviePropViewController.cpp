/*
 * Shows a preview picture for a group of shots, with a button to play the group's movie and one to
 * export a time-lapse movie. The view tree is built on first need, and refresh() then chooses the
 * picture and decides whether the play button is visible. Clicks are not handled here but passed
 * to host_, and are dropped when there is no host. Whether the pane applies to a group at all is a
 * separate question, answered from the group's database record.
 */
#include "app/properties/TevGroupMoviePropViewController.h"

#include "app/properties/TevPropertyViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevPropPushButton.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/ZRSkin.h"

namespace {
constexpr long kExportTimeLapseMovieTag = 2269;

// Without a localizer the identifier itself becomes the text, so a button is never left without a
// caption for that reason.
std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}
} // namespace

std::shared_ptr<pf::View> TevGroupMoviePropViewController::view()
{
    GroupMoviePropView();
    return view_;
}

void TevGroupMoviePropViewController::GroupMoviePropView()
{
    // Makes the call repeatable: view() and refresh() both run it without knowing whether the
    // other came first.
    if (view_)
        return;
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, kHeight));
    view_->setIgnoreEnclosingScrollView(true);
    view_->addLayoutManager(std::make_shared<TevAlignLayoutManager>(2, 0));
    auto rows = std::make_shared<TevKV3LayoutManager>(1);
    rows->setResizesContainer(false);
    view_->addLayoutManager(rows);

    auto preview = std::make_shared<pf::View>(pf::Rect(0, 40, 220, 156));
    groupMovieFrameView_ = std::make_shared<TevKV3View>(preview->bounds());
    groupMovieFrameView_->setImageComposer(TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDC_PROP_GROUP"));
    preview->addSubview(groupMovieFrameView_);
    // The picture lies inside the frame with 6 points on each side, so a 220 by 156 frame leaves
    // 208 by 144.
    groupMovieImageView_ = std::make_shared<pf::ImageView>(preview->bounds().inset(6, 6));
    groupMovieImageView_->setImageAlignment(pf::ImageAlignment::Center);
    groupMovieImageView_->setImageFrameStyle(pf::ImageFrameStyle::None);
    groupMovieImageView_->setImageScaling(pf::ImageScaling::ProportionallyUpOrDown);
    preview->addSubview(groupMovieImageView_);
    view_->addSubview(preview);

    auto buttons = std::make_shared<pf::View>(pf::Rect(0, 6, 220, 28));
    showGroupMovieButton_ = std::make_shared<pf::Button>(pf::Rect(0, 0, 180, 28));
    showGroupMovieButton_->setFont(ZRSkin::controlFont());
    showGroupMovieButton_->setTitle(text("IDGZ_KL3_PLAY_GROUP_MOVIE"));
    // The controller owns the buttons through view_, so a strong pointer in their handlers would
    // keep it alive forever. The controller must already be held by a shared_ptr when the view is
    // built; otherwise the weak pointer is empty and clicks do nothing.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TevGroupMoviePropViewController>(weak.lock()); };
    showGroupMovieButton_->setHandler([self](pf::Control& c) {
        if (auto s = self())
            s->showGroupMovie(&c);
    });
    buttons->addSubview(showGroupMovieButton_);
    exportTimeLapseMovieButton_ = std::make_shared<TevPropPushButton>(pf::Rect(190, 2, 24, 24));
    exportTimeLapseMovieButton_->setIconSkinKey("TEV_IDI_BTN_ICON_PROP_TIMELAPSE");
    exportTimeLapseMovieButton_->setToolTip(text("IDGZ_EXPORT_TIME_LAPSE_MOVIE"));
    exportTimeLapseMovieButton_->setHandler([self](pf::Control& c) {
        if (auto s = self())
            s->exportTimeLapseMovie(&c);
    });
    exportTimeLapseMovieButton_->notifyControlIsCreated();
    buttons->addSubview(exportTimeLapseMovieButton_);
    view_->addSubview(buttons);
    view_->layoutSubviewsWithLayoutManager();
}

void TevGroupMoviePropViewController::setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t)
{
    // Null is let through even when nothing was set before, so that the preview is cleared and the
    // play button hidden.
    if (t && t == thumbnail_)
        return;
    thumbnail_ = t;
    refresh();
}

void TevGroupMoviePropViewController::refresh()
{
    GroupMoviePropView();
    const auto movies = thumbnail_ ? thumbnail_->groupMovieThumbnails() : std::vector<std::shared_ptr<TevKV3Thumbnail>>{};
    // The first group movie supplies the preview; a group without movies falls back to its own
    // thumbnail.
    const std::shared_ptr<TevKV3Thumbnail> source = movies.empty() ? thumbnail_ : movies.front();
    pf::ImageRef image;
    if (source) {
        const pf::Size size = groupMovieImageView_->bounds().size;
        image = source->thumbnailImageForSize(size);
        // An image at hand is used as it is. Otherwise one load is started and the image asked for
        // again; if it is still missing, the preview is emptied. loads_ counts these attempts.
        if (!image) {
            ++loads_;
            source->loadThumbnailImage();
            image = source->thumbnailImageForSize(size);
        }
    }
    groupMovieImageView_->setImage(image ? image->scaledToSize(image->size()) : nullptr);
    // There is nothing to play without a group movie. The export button is left as it is.
    showGroupMovieButton_->setHidden(movies.empty());
    groupMovieImageView_->setNeedsDisplay();
}

void TevGroupMoviePropViewController::showGroupMovie(pf::Object* sender)
{
    if (host_)
        host_->showGroupMovie(sender);
}

void TevGroupMoviePropViewController::exportTimeLapseMovie(pf::Object* sender)
{
    if (host_)
        host_->doPluginToolButton_tag(sender, kExportTimeLapseMovieTag);
}

bool TevGroupMoviePropViewController::isShownForGroup(const std::shared_ptr<TevKV3Thumbnail>& group)
{
    ITevDB4FileGroupRecord* record = nullptr;
    // No group, a failed lookup and a null record all mean that the pane is not shown.
    if (!group || !group->groupFileDBRecord(&record) || !record)
        return false;
    std::uint32_t type = 0;
    const bool read = record->GetGroupType(&type) == kTevDB4_OK;
    // The record has to be released whether or not the read succeeded, so the result is kept in
    // read and judged afterwards.
    record->Release();
    // Only the top byte decides: 0x08000001 >> 24 is 0x08 and qualifies, while 0x01000008 gives
    // 0x01 and does not.
    const std::uint32_t top = type >> 24;
    return read && (top == 0x08 || top == 0x02);
}
