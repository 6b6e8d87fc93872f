/*
 * Fits an image into a view's bounds, draws it there, and takes dropped pictures while editable.
 * imageRect works out the target from the bounds, frame style, scaling and alignment on each call,
 * and draw passes it to the current context. A drag is judged in draggingEntered and carried out
 * in performDragOperation; both look at files first and PNG data second.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/Pasteboard.h"

#include <algorithm>

namespace pf {

void ImageView::setEditable(bool on) {
    editable_ = on;
    if (on) registerForDraggedTypes({kPasteboardTypeFilenames, kPasteboardTypePNG, kPasteboardTypeTIFF});
    else unregisterDraggedTypes();
}

Rect ImageView::imageRect() const {
    if (!image_) return Rect();
    Rect b = bounds();
    // Leaves room for the frame line that draw strokes at the edge of the bounds.
    if (frameStyle_ != ImageFrameStyle::None) b = b.inset(3, 3);
    Size s = image_->size();
    Size d = s;
    // An image without width or height skips scaling, which would divide by zero.
    if (s.width > 0 && s.height > 0) {
        double kx = b.width() / s.width, ky = b.height() / s.height, k = std::min(kx, ky);
        switch (scaling_) {
        // A 200x100 image in 100x100 bounds has factors 0.5 and 1, so it is drawn at 100x50. The
        // cap at 1 keeps small images at their own size.
        case ImageScaling::ProportionallyDown: k = std::min(k, 1.0); d = Size{s.width * k, s.height * k}; break;
        case ImageScaling::ProportionallyUpOrDown: d = Size{s.width * k, s.height * k}; break;
        case ImageScaling::AxesIndependently: d = b.size; break;
        case ImageScaling::None: break;
        }
    }
    // Centred on both axes first; the alignment tests below override one axis or both.
    double x = b.midX() - d.width / 2, y = b.midY() - d.height / 2;
    bool left = alignment_ == ImageAlignment::Left || alignment_ == ImageAlignment::TopLeft || alignment_ == ImageAlignment::BottomLeft;
    bool right = alignment_ == ImageAlignment::Right || alignment_ == ImageAlignment::TopRight || alignment_ == ImageAlignment::BottomRight;
    bool top = alignment_ == ImageAlignment::Top || alignment_ == ImageAlignment::TopLeft || alignment_ == ImageAlignment::TopRight;
    bool bottom = alignment_ == ImageAlignment::Bottom || alignment_ == ImageAlignment::BottomLeft || alignment_ == ImageAlignment::BottomRight;
    if (left) x = b.minX();
    if (right) x = b.maxX() - d.width;
    // The top edge is the smallest y in a flipped view and the largest otherwise: a 50 high image
    // in 100 high bounds gets y 0 or 50.
    if (top) y = isFlipped() ? b.minY() : b.maxY() - d.height;
    if (bottom) y = isFlipped() ? b.maxY() - d.height : b.minY();
    return Rect(x, y, d.width, d.height);
}

void ImageView::draw(const Rect&) {
    auto* c = GraphicsContext::current();
    if (!c) return;
    if (frameStyle_ != ImageFrameStyle::None) {
        c->setStrokeColor(Color::grayColor());
        // The half-point inset keeps the one-point line wholly inside the bounds.
        c->strokeRect(bounds().inset(0.5, 0.5));
    }
    if (image_) c->drawImage(*image_, imageRect(), Rect(), CompositingOperation::SourceOver, isEnabled() ? 1.0 : 0.5);
}

unsigned ImageView::draggingEntered(DraggingInfo& info) {
    if (!editable_ || !info.pasteboard) return DragOperationNone;
    // Files are really decoded here, so a drag of other files is not accepted on their names
    // alone.
    for (auto& f : info.pasteboard->filenames())
        if (Image::imageWithContentsOfFile(f)) return DragOperationCopy;
    return info.pasteboard->dataForType(kPasteboardTypePNG) ? DragOperationCopy : DragOperationNone;
}

bool ImageView::performDragOperation(DraggingInfo& info) {
    if (!editable_ || !info.pasteboard) return false;
    ImageRef img;
    // The first file that decodes wins; the rest are ignored.
    for (auto& f : info.pasteboard->filenames())
        if ((img = Image::imageWithContentsOfFile(f))) break;
    if (!img)
        if (auto d = info.pasteboard->dataForType(kPasteboardTypePNG)) img = Image::imageWithData(*d);
    if (!img) return false;
    // Set before the action goes out, so its receiver already finds the new image.
    setImage(img);
    sendAction();
    return true;
}

} // namespace pf
