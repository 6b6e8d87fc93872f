// Image: a picture in points, backed by a bitmap of its own pixel size.
//
// An image loaded from a file or data keeps its pixels; size() is in points and
// may differ from pixelSize() (a 2x image of 32x32 points holds 64x64 pixels).
// lockFocus/unlockFocus make the image the target of GraphicsContext::current()
// so it can be painted by code. Images are shared (ImageRef) and immutable
// outside lockFocus; any thread may read one.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>
#include <string>

namespace pf {

class Image;
using ImageRef = std::shared_ptr<Image>;

enum class CompositingOperation { Copy, SourceOver, SourceIn, DestinationOver, DestinationOut, Clear };

class Image : public Object {
public:
    Image();
    ~Image() override;
    std::string className() const override { return "Image"; }

    // An empty, transparent image of a size in points (pixel size = points x scale).
    static ImageRef imageWithSize(const Size& size, double scale = 1.0);
    // nullptr when the file is missing or not a picture.
    static ImageRef imageWithContentsOfFile(const std::string& path);
    static ImageRef imageWithData(const Data& data);
    // An image of the application's resources by name ("name.png"/"name.svg"/name).
    static ImageRef imageNamed(const std::string& name);

    bool isValid() const;
    Size size() const;
    void setSize(const Size& size); // points; pixels stay
    Size pixelSize() const;
    bool hasAlpha() const;

    // Encoded forms; empty on failure.
    Data PNGRepresentation() const;
    Data JPEGRepresentation(double quality = 0.85) const;
    bool writeToFile(const std::string& path) const; // format by extension

    // Drawing into the image.
    void lockFocus();
    void unlockFocus();

    // Drawn into the current context. fromRect in image points; zero = whole image.
    void drawInRect_fromRect_operation_fraction(const Rect& dst, const Rect& src,
                                                CompositingOperation op, double fraction) const;
    void drawInRect(const Rect& dst, double fraction = 1.0) const;
    void drawAtPoint(const Point& p, double fraction = 1.0) const;

    // A copy scaled to a size in points (smooth).
    ImageRef scaledToSize(const Size& size) const;
    // Colour of one pixel (0..255 RGBA), for tests and hit tests; origin top left.
    unsigned pixelRGBA(int x, int y) const;

    struct Impl;
    Impl* impl() const { return d_.get(); }

private:
    std::unique_ptr<Impl> d_;
};

} // namespace pf
