/*
 * Renders a composer into a new bitmap by running the subclass's drawInRect with focus locked on
 * it.
 */
#include "sdk/ui/TevImageComposer.h"

#include "platform/ui/GraphicsContext.h"

pf::ImageRef TevImageComposer::imageWithSize(const pf::Size& size) const {
    if (size.width <= 0 || size.height <= 0) return nullptr;
    auto img = pf::Image::imageWithSize(size, 2.0);
    img->lockFocus();
    drawInRect(pf::Rect(pf::Point{}, size));
    img->unlockFocus();
    return img;
}
