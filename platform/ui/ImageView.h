// ImageView: shows an image scaled into its bounds.
//
// Scaling: proportionally down (0, the default: never enlarged), to fit (1,
// stretched), none (2), proportionally up or down (3). Alignment places the
// drawn image: centre (0) by default. An editable image view takes images dropped on it.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace pf {

enum class ImageScaling { ProportionallyDown = 0, AxesIndependently = 1, None = 2, ProportionallyUpOrDown = 3 };
enum class ImageAlignment { Center = 0, Top = 1, TopLeft = 2, TopRight = 3, Left = 4, Bottom = 5, BottomLeft = 6, BottomRight = 7, Right = 8 };
enum class ImageFrameStyle { None = 0, Photo = 1, GrayBezel = 2, Groove = 3, Button = 4 };

class ImageView : public Control {
public:
    explicit ImageView(const Rect& frame = Rect()) : Control(frame) {}
    std::string className() const override { return "ImageView"; }

    ImageRef image() const { return image_; }
    void setImage(ImageRef img) { image_ = std::move(img); setNeedsDisplay(); }
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling s) { scaling_ = s; setNeedsDisplay(); }
    ImageAlignment imageAlignment() const { return alignment_; }
    void setImageAlignment(ImageAlignment a) { alignment_ = a; setNeedsDisplay(); }
    ImageFrameStyle imageFrameStyle() const { return frameStyle_; }
    void setImageFrameStyle(ImageFrameStyle s) { frameStyle_ = s; setNeedsDisplay(); }
    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    Value objectValue() const override { return image_ ? Value(ObjectRef(image_)) : Value(); }
    void setObjectValue(const Value& v) override { setImage(v.objectAs<Image>()); }

    // Where the image is drawn inside the bounds.
    Rect imageRect() const;
    void draw(const Rect& dirty) override;
    unsigned draggingEntered(DraggingInfo& info) override;
    bool performDragOperation(DraggingInfo& info) override;

private:
    ImageRef image_;
    ImageScaling scaling_ = ImageScaling::ProportionallyDown;
    ImageAlignment alignment_ = ImageAlignment::Center;
    ImageFrameStyle frameStyle_ = ImageFrameStyle::None;
    bool editable_ = false;
};

} // namespace pf
