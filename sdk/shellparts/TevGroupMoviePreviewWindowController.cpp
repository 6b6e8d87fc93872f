/*
 * Steps through a list of movies in a fixed-size window, showing a still, the file name and the
 * position of one movie at a time. setThumbnails and the Previous and Next buttons all lead to
 * showMovieAtIndex, which clamps the index, sets the buttons' state and fills the views. index_
 * therefore stays a valid position in movies_, or 0 when the list is empty. The movie itself is
 * opened by the workspace, not played here.
 */
#include "sdk/shellparts/TevGroupMoviePreviewWindowController.h"

#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <filesystem>

namespace {
std::shared_ptr<TevGroupMoviePreviewWindowController> gShared;

// Falls back to the identifier itself when there is no localizer, so a label is still shown.
std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}
} // namespace

std::shared_ptr<TevGroupMoviePreviewWindowController> TevGroupMoviePreviewWindowController::sharedController()
{
    if (!gShared)
        gShared = std::make_shared<TevGroupMoviePreviewWindowController>();
    return gShared;
}

bool TevGroupMoviePreviewWindowController::hasSharedController() { return gShared != nullptr; }

void TevGroupMoviePreviewWindowController::releaseSharedController()
{
    if (!gShared)
        return;
    // Emptying gShared first means that observers of the closing notification already find no
    // shared controller, while old keeps the sender alive for them.
    auto old = std::move(gShared);
    gShared = nullptr;
    old->closeWindow();
}

TevGroupMoviePreviewWindowController::~TevGroupMoviePreviewWindowController() = default;

pf::WindowRef TevGroupMoviePreviewWindowController::loadWindow()
{
    // The rows are fixed: buttons at y 12 to 42, title 52 to 72, image 80 to 410 of 420. The
    // window cannot be resized, so the views need no autoresizing masks.
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, 520, 420),
                                               pf::TitledWindowMask | pf::ClosableWindowMask);
    w->setIdentifier(kWindowIdentifier);
    w->setTitle(text("IDGZ_KL3_GROUP_MOVIE_PREVIEW"));
    image_ = std::make_shared<pf::ImageView>(pf::Rect(10, 80, 500, 330));
    image_->setImageScaling(pf::ImageScaling::ProportionallyUpOrDown);
    w->contentView()->addSubview(image_);
    title_ = pf::TextField::labelWithString("");
    title_->setFrame(pf::Rect(10, 52, 500, 20));
    title_->setAlignment(pf::TextAlignment::Center);
    w->contentView()->addSubview(title_);
    // The controller owns the buttons and they own their handlers, so a strong reference here
    // would form a cycle and keep the controller alive. A click after its end finds a null pointer
    // and does nothing.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TevGroupMoviePreviewWindowController>(weak.lock()); };
    previous_ = std::make_shared<pf::Button>(pf::Rect(10, 12, 120, 30));
    previous_->setTitle(text("IDGZ_KL3_PREVIOUS_MOVIE"));
    previous_->setHandler([self](pf::Control& c) {
        if (auto s = self())
            s->showPrevious(&c);
    });
    play_ = std::make_shared<pf::Button>(pf::Rect(200, 12, 120, 30));
    play_->setTitle(text("IDGZ_KL3_PLAY_MOVIE"));
    play_->setHandler([self](pf::Control& c) {
        if (auto s = self())
            s->play(&c);
    });
    next_ = std::make_shared<pf::Button>(pf::Rect(390, 12, 120, 30));
    next_->setTitle(text("IDGZ_KL3_NEXT_MOVIE"));
    next_->setHandler([self](pf::Control& c) {
        if (auto s = self())
            s->showNext(&c);
    });
    for (const auto& b : {previous_, play_, next_})
        w->contentView()->addSubview(b);
    w->center();
    return w;
}

void TevGroupMoviePreviewWindowController::setThumbnails(std::vector<std::shared_ptr<TevKV3Thumbnail>> movies)
{
    movies_ = std::move(movies);
    showMovieAtIndex(0);
}

void TevGroupMoviePreviewWindowController::showMovieAtIndex(std::size_t index)
{
    // Called for its effect: it makes loadWindow run if need be, and the views used below exist
    // only after that.
    window();
    // An index past the end becomes the last movie: 5 with three movies gives 2. showNext relies
    // on this and adds 1 without a check.
    index_ = movies_.empty() ? 0 : std::min(index, movies_.size() - 1);
    previous_->setEnabled(index_ > 0);
    // Adding to index_ rather than subtracting from size() keeps the test right for an empty list,
    // where the unsigned size() - 1 would wrap.
    next_->setEnabled(index_ + 1 < movies_.size());
    play_->setEnabled(!movies_.empty());
    if (movies_.empty()) {
        image_->setImage(nullptr);
        title_->setStringValue("");
        return;
    }
    const auto& movie = movies_[index_];
    auto frame = movie->thumbnailImageForSize(image_->bounds().size);
    // The image is loaded only when none is at hand for this size, then asked for again.
    if (!frame) {
        movie->loadThumbnailImage();
        frame = movie->thumbnailImageForSize(image_->bounds().size);
    }
    image_->setImage(frame);
    // The position counts from 1: index 1 of five movies reads "name (2 / 5)".
    title_->setStringValue(ZRFormatString("%@ (%d / %d)", {std::filesystem::path(movie->fullPath()).filename().string(),
                                                           std::int64_t(index_ + 1), std::int64_t(movies_.size())}));
}

void TevGroupMoviePreviewWindowController::showNext(pf::Object*) { showMovieAtIndex(index_ + 1); }

void TevGroupMoviePreviewWindowController::showPrevious(pf::Object*)
{
    // index_ is unsigned, so 0 - 1 would wrap to a huge value and be clamped to the last movie.
    if (index_ > 0)
        showMovieAtIndex(index_ - 1);
}

void TevGroupMoviePreviewWindowController::play(pf::Object*)
{
    // True only for an empty list, since index_ is clamped whenever a movie is shown.
    if (index_ >= movies_.size())
        return;
    if (auto opened = pf::Workspace::sharedWorkspace().openFile(movies_[index_]->fullPath()); !opened)
        return; // the player reports its own failure
}

void TevGroupMoviePreviewWindowController::closeWindow()
{
    // isWindowLoaded comes first so that window() does not create a window just to close it. A
    // hidden window posts no notification.
    if (!isWindowLoaded() || !window()->isVisible())
        return;
    pf::NotificationCenter::defaultCenter().postNotification(pf::Notification(kWillCloseNotification, this));
    close();
}
