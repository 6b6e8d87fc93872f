// TevGroupMoviePreviewWindowController: the shared window that previews the movies
// of a group: the first frame of one movie at a time with its name and place in
// the group, Previous and Next to step through them, and Play, which plays the
// movie in the user's movie player. Closing it posts
// "TevGroupMoviePreviewWindowWillCloseNotification".
#pragma once

#include "platform/ui/WindowController.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class ImageView;
class TextField;
} // namespace pf
class TevKV3Thumbnail;

class TevGroupMoviePreviewWindowController : public pf::WindowController {
public:
    static constexpr const char* kWindowIdentifier = "TevGroupMoviePreviewWindow";
    static constexpr const char* kWillCloseNotification = "TevGroupMoviePreviewWindowWillCloseNotification";
    static std::shared_ptr<TevGroupMoviePreviewWindowController> sharedController();
    static bool hasSharedController();
    static void releaseSharedController();
    ~TevGroupMoviePreviewWindowController() override;
    std::string className() const override { return "TevGroupMoviePreviewWindowController"; }

    void setThumbnails(std::vector<std::shared_ptr<TevKV3Thumbnail>> movies);
    const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbnails() const { return movies_; }
    std::size_t currentIndex() const { return index_; }
    void showMovieAtIndex(std::size_t index);
    void showNext(pf::Object* sender);
    void showPrevious(pf::Object* sender);
    // Plays the shown movie in the user's movie player.
    void play(pf::Object* sender);
    void closeWindow();

    const std::shared_ptr<pf::TextField>& titleField() const { return title_; }
    const std::shared_ptr<pf::ImageView>& imageView() const { return image_; }

protected:
    pf::WindowRef loadWindow() override;

private:
    std::vector<std::shared_ptr<TevKV3Thumbnail>> movies_;
    std::size_t index_ = 0;
    std::shared_ptr<pf::ImageView> image_;
    std::shared_ptr<pf::TextField> title_;
    std::shared_ptr<pf::Button> previous_, next_, play_;
};
