// TevStaticImageComposer: a fixed image (a resource by name, or an image made by code).
#pragma once

#include "sdk/ui/TevImageComposer.h"

class TevStaticImageComposer : public TevImageComposer {
public:
    static std::shared_ptr<TevStaticImageComposer> staticImageComposerWithName(const std::string& name);
    static std::shared_ptr<TevStaticImageComposer> staticImageComposerWithImage(pf::ImageRef image);
    std::string className() const override { return "TevStaticImageComposer"; }
    const pf::ImageRef& image() const { return image_; }
    pf::Size naturalSize() const override { return image_ ? image_->size() : pf::Size{}; }
    void drawInRect(const pf::Rect& r, double fraction = 1.0) const override;

private:
    pf::ImageRef image_;
};
