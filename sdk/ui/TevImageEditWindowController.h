// TevImageEditWindowController: the edit dialog of one listed picture (uploads, mail). It
// shows the picture (turned as it will be sent), a crop switch with the crop rectangle
// drawn by dragging over the picture, and a title and a description with their limits.
// Its modal run answers 1 for OK and 0 for Cancel; the parts a service does not offer
// are hidden.
#pragma once

#include "platform/Object.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Button;
class Image;
class ScrollView;
class TextField;
class Window;
} // namespace pf

// The picture fitted into the view; a drag draws the crop rectangle in the picture's
// pixels (origin top left).
class TevImageCropView : public pf::View {
public:
    explicit TevImageCropView(const pf::Rect& frame);
    std::string className() const override { return "TevImageCropView"; }
    bool isFlipped() const override { return true; }

    void setImage(std::shared_ptr<pf::Image> image, pf::Size pixels);
    pf::Size pixelSize() const { return pixels_; }
    void setCropEnabled(bool on);
    bool isCropEnabled() const { return cropEnabled_; }
    // Clamped to the picture; an empty rectangle draws no crop.
    void setCropRect(const pf::Rect& r);
    const pf::Rect& cropRect() const { return crop_; }
    // Where the picture lies in the view.
    pf::Rect imageFrame() const;
    // A view point in the picture's pixels, clamped.
    pf::Point pixelAtPoint(const pf::Point& p) const;
    void setCropDidChange(std::function<void()> f) { changed_ = std::move(f); }

    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;

private:
    std::shared_ptr<pf::Image> image_;
    pf::Size pixels_;
    pf::Rect crop_;
    pf::Point anchor_;
    bool cropEnabled_ = false;
    std::function<void()> changed_;
};

class TevImageEditWindowController : public pf::Object, public pf::TextViewDelegate {
public:
    TevImageEditWindowController();
    ~TevImageEditWindowController() override;
    std::string className() const override { return "TevImageEditWindowController"; }

    // Limits: 0 means none; the title counts UTF-8 bytes when told, else characters.
    void setTitleLimit_treatInUTF8(std::size_t count, bool utf8);
    void setDescriptionLimit(std::size_t characters);
    void setCanCrop_canEditTitle_canEditDescription(bool crop, bool title, bool description);
    void setImage(std::shared_ptr<pf::Image> image, pf::Size pixels);

    void setTitle(const std::string& s);
    std::string title() const;
    void setDescription(const std::string& s);
    std::string description() const;
    // The crop in the shown picture's pixels; none switches the crop off.
    void setCropRect(const std::optional<pf::Rect>& r);
    std::optional<pf::Rect> cropRect() const;

    long runModal();
    void ok();
    void cancel();

    const std::shared_ptr<pf::Window>& window() const { return window_; }
    TevImageCropView* cropView() const { return cropView_.get(); }
    pf::Button* cropButton() const { return cropButton_.get(); }
    pf::TextField* titleField() const { return titleField_.get(); }
    pf::TextView* descriptionView() const { return descriptionView_.get(); }
    pf::Button* okButton() const { return okButton_.get(); }
    pf::Button* cancelButton() const { return cancelButton_.get(); }

    void textDidChange(pf::TextView& view) override;

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<TevImageCropView> cropView_;
    std::shared_ptr<pf::Button> cropButton_, okButton_, cancelButton_;
    std::shared_ptr<pf::TextField> titleLabel_, titleField_, descriptionLabel_;
    std::shared_ptr<pf::ScrollView> descriptionScroll_;
    std::shared_ptr<pf::TextView> descriptionView_;
    std::size_t descriptionLimit_ = 0;
};
