/*
 * Wraps one image chosen at creation; the factory by name loads it and hands over to the factory
 * by image. A null image is accepted: naturalSize then gives a default size and drawInRect draws
 * nothing.
 */
#include "sdk/ui/TevStaticImageComposer.h"

#include "platform/ui/GraphicsContext.h"

std::shared_ptr<TevStaticImageComposer> TevStaticImageComposer::staticImageComposerWithName(const std::string& name) {
    return staticImageComposerWithImage(pf::Image::imageNamed(name));
}

std::shared_ptr<TevStaticImageComposer> TevStaticImageComposer::staticImageComposerWithImage(pf::ImageRef image) {
    auto c = std::make_shared<TevStaticImageComposer>();
    c->image_ = std::move(image);
    return c;
}

void TevStaticImageComposer::drawInRect(const pf::Rect& r, double fraction) const {
    auto* c = pf::GraphicsContext::current();
    if (image_ && c) c->drawImage(*image_, r, pf::Rect(), pf::CompositingOperation::SourceOver, fraction);
}
