// TevFaceImageComposer: a person's picture as the people views show it: the
// thumbnail image cut to a circle inside a white ring, the image cropped to fill.
#pragma once

#include "sdk/ui/TevImageComposer.h"

class TevFaceImageComposer : public TevImageComposer {
public:
    std::string className() const override { return "TevFaceImageComposer"; }
    void setThumbnailImage(TevImageComposerRef image) { image_ = std::move(image); }
    const TevImageComposerRef& thumbnailImage() const { return image_; }
    // Square; the thumbnail's size when it has one.
    pf::Size naturalSize() const override;
    void drawInRect(const pf::Rect& r, double fraction = 1.0) const override;

private:
    TevImageComposerRef image_;
};
