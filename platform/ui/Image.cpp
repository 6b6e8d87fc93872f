/*
 * Loads, encodes, scales and paints bitmaps whose size in points is kept apart from their pixel
 * count. Pictures decoded from files or data meet in imageFromQImage, which divides pixels by a
 * scale to get points. Painting into an image starts with lockFocus, which pushes a context over
 * the bitmap, and ends with unlockFocus, which pops and destroys it. Drawing an image elsewhere
 * goes to whichever context is current and does nothing when there is none.
 */
#include "platform/ui/Image.h"

#include "platform/ui/GraphicsContextPrivate.h"
#include "platform/ui/ImagePrivate.h"
#include "platform/ui/Resources.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>

namespace pf {

Image::Image() : d_(std::make_unique<Impl>()) {}
Image::~Image() {
    // The focus context holds a pointer to this object's bitmap, so it must be popped before the
    // bitmap goes away.
    if (d_->focus) unlockFocus();
}

ImageRef imageFromQImage(const QImage& img, double scale) {
    if (img.isNull()) return nullptr;
    auto r = std::make_shared<Image>();
    r->impl()->image = img;
    // 64x64 pixels at scale 2 measure 32x32 points; scale must not be zero.
    r->impl()->size = Size{img.width() / scale, img.height() / scale};
    return r;
}

ImageRef Image::imageWithSize(const Size& size, double scale) {
    auto r = std::make_shared<Image>();
    // Rounding up covers fractional sizes: 10.2 points at scale 2 need 21 pixels. At least one
    // pixel is kept because an empty QImage is null and lockFocus would ignore it.
    int w = std::max(1, int(std::ceil(size.width * scale))), h = std::max(1, int(std::ceil(size.height * scale)));
    r->d_->image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels.
    r->d_->image.fill(Qt::transparent);
    r->d_->size = size;
    return r;
}

QImage readImageFile(const QString& path) {
    static const QList<QByteArray> builtIn = {"png", "bmp", "ppm", "pgm", "pbm", "xpm", "xbm"};
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (builtIn.contains(suffix)) {
        QImageReader named(path, suffix);
        // With detection off, a file whose content does not fit its suffix fails here and falls
        // through to the probing reader below.
        named.setAutoDetectImageFormat(false);
        named.setAutoTransform(true);
        if (QImage img = named.read(); !img.isNull()) return img;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

ImageRef Image::imageWithContentsOfFile(const std::string& path) {
    const QImage img = readImageFile(QString::fromStdString(path));
    if (img.isNull()) return nullptr;
    // "@2x" files hold twice their size in points.
    double scale = QFileInfo(QString::fromStdString(path)).completeBaseName().endsWith("@2x") ? 2.0 : 1.0;
    return imageFromQImage(img, scale);
}

ImageRef Image::imageWithData(const Data& data) {
    QImage img;
    if (!img.loadFromData(data.data(), int(data.size()))) return nullptr;
    return imageFromQImage(img);
}

ImageRef Image::imageNamed(const std::string& name) {
    std::string path = Resources::pathForImageNamed(name);
    return path.empty() ? nullptr : imageWithContentsOfFile(path);
}

bool Image::isValid() const { return !d_->image.isNull(); }
Size Image::size() const { return d_->size; }
void Image::setSize(const Size& s) { d_->size = s; }
Size Image::pixelSize() const { return Size{double(d_->image.width()), double(d_->image.height())}; }
bool Image::hasAlpha() const { return d_->image.hasAlphaChannel(); }

Data Image::PNGRepresentation() const {
    QByteArray ba;
    QBuffer buf(&ba);
    buf.open(QIODevice::WriteOnly);
    if (d_->image.isNull() || !d_->image.save(&buf, "PNG")) return {};
    return Data(ba.begin(), ba.end());
}

Data Image::JPEGRepresentation(double quality) const {
    QByteArray ba;
    QBuffer buf(&ba);
    buf.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the bitmap is made opaque first. Quality 0.5 is passed on as
    // 50, and values outside 0 to 1 are clamped.
    QImage flat = d_->image.convertToFormat(QImage::Format_RGB32);
    if (flat.isNull() || !flat.save(&buf, "JPEG", int(std::clamp(quality, 0.0, 1.0) * 100))) return {};
    return Data(ba.begin(), ba.end());
}

bool Image::writeToFile(const std::string& path) const {
    return !d_->image.isNull() && d_->image.save(QString::fromStdString(path));
}

void Image::lockFocus() {
    // Locks do not nest: a second call changes nothing, and the first unlockFocus ends the focus.
    if (d_->focus) return;
    if (d_->image.isNull()) return;
    // Loaded bitmaps can be in formats QPainter cannot paint on, such as indexed colour.
    if (d_->image.format() != QImage::Format_ARGB32_Premultiplied)
        d_->image = d_->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Pixels per point come from the width and serve both axes; an image of zero width falls back
    // to 1.
    double scale = d_->size.width > 0 ? d_->image.width() / d_->size.width : 1.0;
    d_->focus = std::make_unique<GraphicsContext>(GraphicsContext::Impl::forImage(&d_->image, d_->size.height, scale));
    GraphicsContext::Impl::push(d_->focus.get());
}

void Image::unlockFocus() {
    if (!d_->focus) return;
    // Popped before the reset, while the pointer is still valid.
    GraphicsContext::Impl::pop(d_->focus.get());
    d_->focus.reset();
}

void Image::drawInRect_fromRect_operation_fraction(const Rect& dst, const Rect& src, CompositingOperation op,
                                                   double fraction) const {
    if (auto* c = GraphicsContext::current()) c->drawImage(*this, dst, src, op, fraction);
}

void Image::drawInRect(const Rect& dst, double fraction) const {
    drawInRect_fromRect_operation_fraction(dst, Rect(), CompositingOperation::SourceOver, fraction);
}

void Image::drawAtPoint(const Point& p, double fraction) const { drawInRect(Rect(p, d_->size), fraction); }

ImageRef Image::scaledToSize(const Size& s) const {
    if (d_->image.isNull()) return nullptr;
    // Keeps the pixel density: 64 pixels over 32 points, scaled to 16 points, give 32 pixels.
    double scale = d_->size.width > 0 ? d_->image.width() / d_->size.width : 1.0;
    QImage img = d_->image.scaled(std::max(1, int(std::lround(s.width * scale))), std::max(1, int(std::lround(s.height * scale))),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto r = imageFromQImage(img, scale);
    // Restores the exact size after pixel rounding: 10.3 points at scale 2 become 21 pixels, which
    // alone would read as 10.5 points.
    if (r) r->setSize(s);
    return r;
}

unsigned Image::pixelRGBA(int x, int y) const {
    // Outside the bitmap the result is 0, the same as a fully transparent black pixel.
    if (!d_->image.valid(x, y)) return 0;
    QColor c = d_->image.pixelColor(x, y);
    // Red is in the top byte and alpha in the lowest, so opaque red is 0xFF0000FF.
    return (unsigned(c.red()) << 24) | (unsigned(c.green()) << 16) | (unsigned(c.blue()) << 8) | unsigned(c.alpha());
}

} // namespace pf
