// TevImageComposer: an image source that renders at any size, and the colour
// source of skinned views. Composers read the current skin when they draw, so a
// skin change shows at the next redraw.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <optional>

class TevImageComposer : public pf::Object {
public:
    std::string className() const override { return "TevImageComposer"; }
    // The natural size (points); zero when the composer has no image now.
    virtual pf::Size naturalSize() const = 0;
    // Draws into the current graphics context.
    virtual void drawInRect(const pf::Rect& r, double fraction = 1.0) const = 0;
    // A bitmap of the composed image at a size.
    pf::ImageRef imageWithSize(const pf::Size& size) const;
};

using TevImageComposerRef = std::shared_ptr<TevImageComposer>;
