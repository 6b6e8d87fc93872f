// TevMapPreviewWindowController: a photo of a pin's balloon shown large in a modal window
// (the preview view on a black or the user's thumbnail background); Close ends it.
// TevMapPluginGuideWindowController: the map function's guide, shown the first time a user
// opens the map: what the map does, with an illustration for the skin design.
#pragma once

#include "sdk/imaging/ZRBitmap.h"

#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Button;
class ImageView;
class TextView;
class Window;
} // namespace pf
class KVRawDevView;

class TevMapPreviewWindowController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "MapPreviewWindow";

    TevMapPreviewWindowController();
    ~TevMapPreviewWindowController() override;
    std::string className() const override { return "TevMapPreviewWindowController"; }

    pf::Window* window() const { return window_.get(); }
    KVRawDevView* imageView() const { return view_.get(); }
    void setImage(const ZRBitmapRef& image);
    // Ends the modal run with 1.
    void close();
    std::int64_t runModal();

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<KVRawDevView> view_;
};

class TevMapPluginGuideWindowController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "MapGuideWindow";
    static constexpr const char* kGuideDisplayedKey = "TevUDMapGuideDisplayed";

    // The illustration comes from the resources folder given (the bundle's).
    explicit TevMapPluginGuideWindowController(const std::string& resourcePath);
    ~TevMapPluginGuideWindowController() override;
    std::string className() const override { return "TevMapPluginGuideWindowController"; }

    // "Map_BK.png" for the dark skin design "tsb2", else "Map_WT.png".
    static std::string imageNameForSkinDesign(const std::string& design);
    const std::string& imagePath() const { return imagePath_; }
    pf::Window* window() const { return window_.get(); }
    const std::shared_ptr<pf::TextView>& messageField() const { return message_; }
    const std::shared_ptr<pf::ImageView>& imageView() const { return image_; }
    void ok();
    std::int64_t runModal();

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextView> message_;
    std::shared_ptr<pf::ImageView> image_;
    std::string imagePath_;
};
