/*
 * Counts an image's pixels into 256 bins for red, green, blue and luminance, then draws those
 * counts as filled outlines. Both setters drop the previous source, clear the counts, count the
 * new image at once and ask for a redraw, so drawing never goes back to the pixels. The channel
 * choice changes only which counts are drawn. A pop-up menu can drive that choice, and its marks
 * follow channel changes made from code as well.
 */
#include "sdk/ui/ZRHistogramView.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "sdk/core/ZRLocalize.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMaxSamplesPerSide = 512;
constexpr const char* kChannelTitleIDs[ZRHistogramView::kChannelCount] = {
    "IDGZ_ZR5_HISTOGRAM_RGB", "IDGZ_ZR5_HISTOGRAM_RED", "IDGZ_ZR5_HISTOGRAM_GREEN",
    "IDGZ_ZR5_HISTOGRAM_BLUE", "IDGZ_ZR5_HISTOGRAM_LUMINANCE"};

std::string localized(const char* id) {
    // Without a localizer, or without an entry for the ID, the ID itself becomes the title.
    if (auto* l = ZRLocalize::getLocalizeObject(); l && l->hasLocalizedString(id))
        return l->getLocalizedStringWithReplaceEscape(id);
    return id;
}

// Integer arithmetic: the weights add up to 1000 and the 500 rounds to the nearest value. Pure red
// gives (299 * 255 + 500) / 1000 = 76, and a grey with r = g = b = v gives v again.
int luminanceOf(int r, int g, int b) { return std::clamp((299 * r + 587 * g + 114 * b + 500) / 1000, 0, 255); }

// Every step-th index of 0..n-1, so that at most kMaxSamplesPerSide are taken.
int stepFor(int n) { return std::max(1, (n + kMaxSamplesPerSide - 1) / kMaxSamplesPerSide); }
} // namespace

ZRHistogramView::ZRHistogramView(const pf::Rect& frame) : View(frame) {}

ZRHistogramView::~ZRHistogramView() {
    if (tevImage_) tevImage_->Release();
}

void ZRHistogramView::clearCounts() {
    for (auto& c : counts_) c.fill(0);
    total_ = 0;
}

void ZRHistogramView::setImage(const pf::ImageRef& image) {
    image_ = image;
    // The two kinds of source exclude each other, so the reference held on an interface image is
    // given up here.
    if (tevImage_) tevImage_->Release(), tevImage_ = nullptr;
    clearCounts();
    if (image && image->isValid()) {
        const pf::Size px = image->pixelSize();
        const int w = int(px.width), h = int(px.height);
        // The step is rounded up: 512 columns give step 1, 513 give 2, and 4000 give 8, so 500
        // columns are read. It is at least 1, so the loops always advance.
        const int sx = stepFor(w), sy = stepFor(h);
        for (int y = 0; y < h; y += sy)
            for (int x = 0; x < w; x += sx) {
                const unsigned rgba = image->pixelRGBA(x, y);
                // Red sits in the top byte, then green and blue; the lowest byte is not read, so
                // it has no effect on the counts.
                const int r = int(rgba >> 24), g = int((rgba >> 16) & 0xff), b = int((rgba >> 8) & 0xff);
                ++counts_[Red][r], ++counts_[Green][g], ++counts_[Blue][b];
                ++counts_[Luminance][luminanceOf(r, g, b)];
                ++total_;
            }
    }
    setNeedsDisplay();
}

void ZRHistogramView::setITevImage(ITevImage* image) {
    // AddRef comes before Release because the caller may pass the image already held; the other
    // order could drop its last reference before it is taken again.
    if (image) image->AddRef();
    if (tevImage_) tevImage_->Release();
    image_.reset();
    tevImage_ = image;
    clearCounts();
    if (image) countTevImage(image);
    setNeedsDisplay();
}

// For a size, depth or colour type it does not handle, this returns before counting. The counts
// were cleared by the caller, so total_ stays 0, hasHistogram() is false and no curve is drawn.
void ZRHistogramView::countTevImage(ITevImage* image) {
    const int w = image->GetWidth(), h = image->GetHeight();
    const int bits = image->GetBitsPerSample(), type = image->GetColorType();
    const int spp = image->GetSamplesPerPixel();
    if (w <= 0 || h <= 0 || (bits != 8 && bits != 16) || spp <= 0) return;
    // Positions of red, green and blue within a pixel. BGR types swap the outer two, and gray
    // reads sample 0 three times, which gives four equal histograms.
    int ri = 0, gi = 1, bi = 2;
    if (type == kTevColorBGR || type == kTevColorBGRA) ri = 2, bi = 0;
    else if (type == kTevColorGray) ri = gi = bi = 0;
    else if (type != kTevColorRGB && type != kTevColorRGBA) return;
    // Each position must lie inside the pixel, or the reads below would run into the next pixel
    // and, at the end of a row, past it.
    if (std::max({ri, gi, bi}) >= spp) return;
    void* address = nullptr;
    if (image->LockPixels(&address) != kTevOK || !address) return;
    const auto* base = static_cast<const unsigned char*>(address);
    const std::size_t rowBytes = image->GetBytesPerRow();
    const int sx = stepFor(w), sy = stepFor(h);
    for (int y = 0; y < h; y += sy) {
        // Rows stored bottom-up are addressed from the end: with h = 100, y = 0 reads stored row
        // 99. With a step above 1 this samples the same picture rows as a top-down image would.
        const unsigned char* row = base + std::size_t(image->IsTopDown() ? y : h - 1 - y) * rowBytes;
        for (int x = 0; x < w; x += sx) {
            int v[3];
            const int idx[3] = {ri, gi, bi};
            for (int k = 0; k < 3; ++k) {
                const std::size_t s = std::size_t(x) * std::size_t(spp) + std::size_t(idx[k]);
                if (bits == 8) {
                    v[k] = row[s];
                } else {
                    std::uint16_t sample;
                    // Copied byte by byte because the row address need not be aligned for 16-bit
                    // reads. The sample is taken in the machine's byte order, and its high byte
                    // picks the bin: 0x1234 goes to bin 0x12, which is 18.
                    std::copy_n(row + s * 2, 2, reinterpret_cast<unsigned char*>(&sample));
                    v[k] = sample >> 8;
                }
            }
            ++counts_[Red][v[0]], ++counts_[Green][v[1]], ++counts_[Blue][v[2]];
            ++counts_[Luminance][luminanceOf(v[0], v[1], v[2])];
            ++total_;
        }
    }
    image->UnlockPixels();
}

std::uint64_t ZRHistogramView::countOfBin(Component c, int bin) const {
    if (bin < 0 || bin >= kBinCount) return 0;
    return counts_[std::size_t(c)][std::size_t(bin)];
}

void ZRHistogramView::setVisibleChannel(int channel) {
    channel_ = channel;
    markChannelItems();
    setNeedsDisplay();
}

void ZRHistogramView::selectVisibleChannel(int channel) {
    setVisibleChannel(channel);
    pf::NotificationCenter::defaultCenter().postNotificationName_object(
        kZRHistogramViewDidChangeVisibleChannelNotification, this);
}

void ZRHistogramView::addHistogramOptionIntoPopUpButton(pf::PopUpButton& popup) {
    // An empty pull-down gets a blank item first, so that no channel item ends up serving as its
    // title.
    if (popup.pullsDown() && popup.numberOfItems() == 0) popup.addItemWithTitle("");
    // The handlers hold the view weakly: a menu that outlives it does not keep it alive, and a
    // choice made then does nothing.
    std::weak_ptr<ZRHistogramView> self = std::static_pointer_cast<ZRHistogramView>(sharedFromThis());
    for (int c = 0; c < kChannelCount; ++c) {
        auto item = pf::MenuItem::itemWithTitle(localized(kChannelTitleIDs[c]));
        item->setTag(kFirstChannelItemTag + c);
        item->setHandler([self, c](pf::MenuItem&) {
            if (auto v = self.lock()) v->selectVisibleChannel(c);
        });
        popup.menu()->addItem(item);
    }
    // One pop-up is remembered, the latest. Items in an earlier one still select channels here,
    // but their marks are no longer updated.
    popup_ = std::static_pointer_cast<pf::PopUpButton>(popup.sharedFromThis());
    markChannelItems();
}

void ZRHistogramView::markChannelItems() {
    auto popup = popup_.lock();
    if (!popup) return;
    for (long i = 0; i < popup->numberOfItems(); ++i) {
        auto item = popup->itemAtIndex(i);
        // Items whose tags fall outside the channel range, such as a pull-down's title, keep their
        // state.
        const long t = item->tag() - kFirstChannelItemTag;
        if (t >= 0 && t < kChannelCount) item->setState(t == channel_ ? pf::OnState : pf::OffState);
    }
    if (channel_ >= 0 && channel_ < kChannelCount) popup->selectItemWithTag(kFirstChannelItemTag + channel_);
    else popup->selectItemAtIndex(-1);
}

pf::Rect ZRHistogramView::plateRect() const {
    pf::Rect b = bounds();
    // The plate gives up one unit on each side to the frame line. Its size stops at 0 in a tiny
    // view, and drawCounts skips such a plate.
    return frameLine_ ? pf::Rect(b.minX() + 1, b.minY() + 1, std::max(0.0, b.width() - 2), std::max(0.0, b.height() - 2)) : b;
}

void ZRHistogramView::drawCounts(const pf::Rect& plate, Component c, const pf::Color& colour) const {
    if (!total_ || plate.width() <= 0 || plate.height() <= 0) return;
    // Scaled to the highest bin but the two end bins, which often hold clipped pixels.
    std::uint64_t peak = 1;
    // Starting from 1 avoids a division by zero when all pixels fall in bins 0 and 255. Each
    // component has its own peak, so the heights of two colours in channel 0 cannot be compared.
    for (int i = 1; i < kBinCount - 1; ++i) peak = std::max(peak, counts_[std::size_t(c)][std::size_t(i)]);
    auto* gc = pf::GraphicsContext::current();
    pf::BezierPath path;
    const double bottom = isFlipped() ? plate.maxY() : plate.minY();
    const double up = isFlipped() ? -1.0 : 1.0;
    path.moveToPoint({plate.minX(), bottom});
    for (int i = 0; i < kBinCount; ++i) {
        // The end bins are not part of the peak and can exceed it: 900 pixels in bin 0 against a
        // peak of 300 gives 3, cut to full height.
        const double share = std::min(1.0, double(counts_[std::size_t(c)][std::size_t(i)]) / double(peak));
        // Each bin is a flat step. Its right edge is computed like the next bin's left edge, so
        // the steps meet without gaps; on a plate 512 wide, bin 10 spans 20 to 22.
        const double x0 = plate.minX() + plate.width() * i / kBinCount;
        const double x1 = plate.minX() + plate.width() * (i + 1) / kBinCount;
        const double y = bottom + up * share * plate.height();
        path.lineToPoint({x0, y});
        path.lineToPoint({x1, y});
    }
    path.lineToPoint({plate.maxX(), bottom});
    path.closePath();
    gc->setFillColor(colour);
    gc->fillPath(path);
}

void ZRHistogramView::draw(const pf::Rect&) {
    auto* gc = pf::GraphicsContext::current();
    if (!gc) return;
    const pf::Rect b = bounds();
    const pf::Rect plate = plateRect();
    gc->saveGraphicsState();
    gc->setFillColor(pf::Color::colorWithDeviceWhite(0.13));
    gc->fillRect(b);
    if (zones_) {
        // Eight of 256 bins: on a plate 512 wide each zone is 16 wide. The zones are painted
        // before the counts and so lie behind them.
        const double zw = plate.width() * kZoneBins / kBinCount;
        gc->setFillColor(pf::Color::colorWithDeviceRed(0.2, 0.25, 0.45));
        gc->fillRect(pf::Rect(plate.minX(), plate.minY(), zw, plate.height()));
        gc->setFillColor(pf::Color::colorWithDeviceRed(0.45, 0.22, 0.2));
        gc->fillRect(pf::Rect(plate.maxX() - zw, plate.minY(), zw, plate.height()));
    }
    switch (channel_) {
    case 0:
        // The three fills are translucent, so where curves overlap their colours mix and the ones
        // beneath still show.
        gc->setCompositingOperation(pf::CompositingOperation::SourceOver);
        drawCounts(plate, Red, pf::Color::colorWithDeviceRed(0.95, 0.25, 0.25, 0.55));
        drawCounts(plate, Green, pf::Color::colorWithDeviceRed(0.25, 0.9, 0.3, 0.55));
        drawCounts(plate, Blue, pf::Color::colorWithDeviceRed(0.3, 0.45, 1.0, 0.55));
        break;
    case 1: drawCounts(plate, Red, pf::Color::colorWithDeviceRed(0.95, 0.3, 0.3)); break;
    case 2: drawCounts(plate, Green, pf::Color::colorWithDeviceRed(0.3, 0.9, 0.35)); break;
    case 3: drawCounts(plate, Blue, pf::Color::colorWithDeviceRed(0.35, 0.5, 1.0)); break;
    default: drawCounts(plate, Luminance, pf::Color::colorWithDeviceWhite(0.85)); break;
    }
    if (frameLine_) {
        gc->setStrokeColor(pf::Color::colorWithDeviceWhite(0.55));
        // Moved in by half a unit, a line one unit wide lies wholly inside the bounds, in the
        // margin plateRect leaves.
        gc->strokeRect(pf::Rect(b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1));
    }
    gc->restoreGraphicsState();
}
