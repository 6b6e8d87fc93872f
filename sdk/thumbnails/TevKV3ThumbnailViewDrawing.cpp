// Thumbnail view: drawing of the cells.
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceFaceFeaturePointGroup.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewCellLayout_p.h"
#include "sdk/thumbnails/TevThumbnailCellImages.h"

#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Side of the square that cellLayoutForFrame gives the icons. The minus bars in drawCell rely on
// it: 3 + 8 + 3 across and 6 + 2 + 6 down make 14, so another size would put them off centre.
constexpr double kIcon = 14;

// Shrinks r by d on each side. The size stops at zero while the origin still moves: a rect 4 wide
// with d = 3 comes back 0 wide, starting 3 further right.
pf::Rect inset(const pf::Rect& r, double d)
{
    return pf::Rect{pf::Point{r.origin.x + d, r.origin.y + d},
                    pf::Size{std::max(0.0, r.size.width - 2 * d), std::max(0.0, r.size.height - 2 * d)}};
}

// Mark colours come from the open catalogue; these are its first colours.
pf::Color markColor(int m)
{
    // Marks count from 1, and m - 1 indexes both tables below, so this range test has to come
    // first. Grey stands for 0 and for anything above 3.
    if (m < 1 || m > 3)
        return pf::Color::grayColor();
    if (auto colors = ZRDBColorMark::markColors()) {
        const ZRDBColor& c = (*colors)[std::size_t(m - 1)];
        return pf::Color::colorWithSRGBRed(c.red, c.green, c.blue, c.alpha);
    }
    // Used while markColors() gives nothing; the order of the entries is that of marks 1 to 3.
    static const pf::Color fallback[3] = {pf::Color::fromRGB(0xe0403a), pf::Color::fromRGB(0x52b84a),
                                          pf::Color::fromRGB(0x9a5ccc)};
    return fallback[m - 1];
}

// A small picture of a kind (folder, movie, sound, album, person, other) inside r.
void drawKindIcon(pf::GraphicsContext& g, int kind, const pf::Rect& r, const pf::Color& ink)
{
    g.saveGraphicsState();
    g.setColor(ink);
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    switch (kind) {
    case kTevThumbKindDirectory: {
        auto tab = pf::BezierPath::bezierPathWithRect(pf::Rect{pf::Point{x, y + h * 0.18}, pf::Size{w * 0.4, h * 0.14}});
        g.fillPath(tab);
        auto body = pf::BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(
            pf::Rect{pf::Point{x, y + h * 0.3}, pf::Size{w, h * 0.55}}, w * 0.06, w * 0.06);
        g.fillPath(body);
        break;
    }
    case kTevThumbKindMovie: {
        pf::BezierPath p;
        p.moveToPoint(pf::Point{x + w * 0.3, y + h * 0.2});
        p.lineToPoint(pf::Point{x + w * 0.8, y + h * 0.5});
        p.lineToPoint(pf::Point{x + w * 0.3, y + h * 0.8});
        p.closePath();
        g.fillPath(p);
        break;
    }
    // A note: the oval head ends at 0.5 of the width and the stem starts at 0.44, so the two
    // overlap and leave no gap. The last bar is the flag at the stem's top.
    case kTevThumbKindSound: {
        g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(pf::Rect{pf::Point{x + w * 0.2, y + h * 0.6}, pf::Size{w * 0.3, h * 0.25}}));
        g.fillRect(pf::Rect{pf::Point{x + w * 0.44, y + h * 0.15}, pf::Size{w * 0.07, h * 0.6}});
        g.fillRect(pf::Rect{pf::Point{x + w * 0.44, y + h * 0.15}, pf::Size{w * 0.35, h * 0.08}});
        break;
    }
    // Two nested frames. Both insets and the line width come from the width alone; the line never
    // gets thinner than 1.
    case kTevThumbKindAlbum: {
        g.strokeRect(inset(r, w * 0.15), std::max(1.0, w * 0.05));
        g.strokeRect(inset(r, w * 0.25), std::max(1.0, w * 0.05));
        break;
    }
    // Head and shoulders: a small oval over a wider one that reaches down to the bottom of r.
    case kTevThumbKindPerson: {
        g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(pf::Rect{pf::Point{x + w * 0.33, y + h * 0.12}, pf::Size{w * 0.34, h * 0.34}}));
        g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(pf::Rect{pf::Point{x + w * 0.18, y + h * 0.5}, pf::Size{w * 0.64, h * 0.5}}));
        break;
    }
    // Takes any kind without a case of its own. drawCell relies on this when it passes
    // kTevThumbKindOther for images and groups that have no picture.
    default: {
        // A page with a folded corner.
        pf::BezierPath p;
        p.moveToPoint(pf::Point{x + w * 0.2, y + h * 0.1});
        p.lineToPoint(pf::Point{x + w * 0.6, y + h * 0.1});
        p.lineToPoint(pf::Point{x + w * 0.8, y + h * 0.3});
        p.lineToPoint(pf::Point{x + w * 0.8, y + h * 0.9});
        p.lineToPoint(pf::Point{x + w * 0.2, y + h * 0.9});
        p.closePath();
        p.setLineWidth(std::max(1.0, w * 0.05));
        g.strokePath(p);
        break;
    }
    }
    g.restoreGraphicsState();
}

// A five-pointed star from ten corners 36 degrees apart, alternating between the full radius and
// 0.45 of it. The first corner is at -90 degrees, which points up as y grows downwards. The radius
// comes from the width, so r should be square. The colour stays set in g afterwards.
void drawStar(pf::GraphicsContext& g, const pf::Rect& r, bool filled, const pf::Color& c)
{
    pf::BezierPath p;
    const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2, R = r.size.width / 2;
    for (int i = 0; i < 10; ++i) {
        const double a = -3.14159265 / 2 + i * 3.14159265 / 5;
        const double rr = (i % 2) ? R * 0.45 : R;
        const pf::Point pt{cx + rr * std::cos(a), cy + rr * std::sin(a)};
        if (i == 0)
            p.moveToPoint(pt);
        else
            p.lineToPoint(pt);
    }
    p.closePath();
    g.setColor(c);
    if (filled)
        g.fillPath(p);
    else
        g.strokePath(p);
}

void drawArrow(pf::GraphicsContext& g, const pf::Rect& r, bool left, const pf::Color& c)
{
    g.setColor(c);
    pf::BezierPath p;
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    if (left) {
        p.moveToPoint(pf::Point{x + w * 0.15, y + h * 0.5});
        p.lineToPoint(pf::Point{x + w * 0.55, y + h * 0.15});
        p.lineToPoint(pf::Point{x + w * 0.55, y + h * 0.85});
    } else {
        p.moveToPoint(pf::Point{x + w * 0.85, y + h * 0.5});
        p.lineToPoint(pf::Point{x + w * 0.45, y + h * 0.15});
        p.lineToPoint(pf::Point{x + w * 0.45, y + h * 0.85});
    }
    p.closePath();
    g.fillPath(p);
    g.fillRect(pf::Rect{pf::Point{x + w * (left ? 0.5 : 0.2), y + h * 0.4}, pf::Size{w * 0.3, h * 0.2}});
}
// "Damaged" on a red label at the picture's top left corner ("!" when it is narrow).
void drawDamagedBadge(pf::GraphicsContext& g, const pf::Rect& picture)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    std::string text = loc ? loc->getLocalizedString("IDGZ_THUMB_DAMAGED") : std::string("Damaged");
    pf::TextAttributes a;
    a.font = pf::Font::boldSystemFontOfSize(9);
    a.color = pf::Color::whiteColor();
    a.alignment = pf::TextAlignment::Center;
    const double h = std::ceil(a.font.lineHeight()) + 2;
    double w = std::ceil(a.font.widthOfString(text)) + 8;
    // The label keeps 2 free on either side: one 40 wide needs a picture at least 44 wide.
    // Otherwise the text becomes "!" and the label a square of side h.
    if (w + 4 > picture.size.width) {
        text = "!";
        w = h;
    }
    const pf::Rect r{pf::Point{picture.origin.x + 2, picture.origin.y + 2}, pf::Size{w, h}};
    g.setFillColor(pf::Color::fromRGB(0xc62828));
    g.fillPath(pf::BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(r, 3, 3));
    g.drawStringInRect(text, pf::Rect{pf::Point{r.origin.x, r.origin.y + 1}, r.size}, a);
}

// The skin's image of a key drawn into r; NO when the skin has none (the caller draws its own).
bool drawSkinImage(pf::GraphicsContext& g, const std::string& key, const pf::Rect& r)
{
    auto skin = ZRSkin::currentSkin();
    // Each false return comes before anything is drawn, so the caller can paint its own shape
    // without a half-drawn image under it.
    if (!skin || !skin->hasImageForSkinKey(key))
        return false;
    auto image = skin->imageForSkinKey(key);
    if (!image || !image->isValid())
        return false;
    g.drawImage(*image, r);
    return true;
}

// A cell image into r: the shared set's when the application installed one, else the
// skin's image of the key; NO when there is none (the caller draws its own).
bool drawCellImage(pf::GraphicsContext& g, const TevThumbnailCellImages* shared,
                   TevImageComposerRef (TevThumbnailCellImages::*image)() const, const std::string& key, const pf::Rect& r)
{
    if (!shared)
        return drawSkinImage(g, key, r);
    const TevImageComposerRef composer = (shared->*image)();
    // A composer without a width counts as no image, so the caller's drawn icon appears instead of
    // an empty spot.
    if (!composer || composer->naturalSize().width <= 0)
        return false;
    composer->drawInRect(r);
    return true;
}

} // namespace

// The title wins over the file name. Albums, persons and groups get their item count appended
// unless it is 0: a title "Trip" with 12 items gives "Trip (12)".
std::string TevThumbCaptionName(const TevKV3Thumbnail& t)
{
    std::string name = t.title().empty() ? t.fileName() : t.title();
    if ((t.kind() == kTevThumbKindAlbum || t.kind() == kTevThumbKindPerson || t.kind() == kTevThumbKindGroup) &&
        t.itemCount())
        name += " (" + std::to_string(t.itemCount()) + ")";
    return name;
}

// Gives the name as drawCell paints it, shortened to the caption width of the thumbnail's own cell
// (cell width less 4). A thumbnail that is not in the view has no cell, so thumbSize_.width stands
// in. Null gives an empty string.
std::string TevKV3ThumbnailView::shownNameOfThumbnail(const TevKV3ThumbnailRef& t) const
{
    if (!t)
        return {};
    const std::size_t i = indexOfThumbnail(t.get());
    const double width = i == kTevNotFound ? thumbSize_.width : cellLayoutForFrame(thumbFrameWithThumbnailIndex(i), t.get()).caption.size.width;
    return TevThumbElidedName(TevThumbCaptionName(*t), TevThumbCaptionFont(), width);
}

pf::Font TevThumbCaptionFont() { return pf::Font::systemFontOfSize(11); }

// Worked out once and kept. cellLayoutForFrame and drawCell both step down the captions by this
// value, so they must go on sharing it. A font line of 13.2 gives 14 + 1 = 15, raised to the
// minimum of 16.
double TevThumbCaptionLineHeight()
{
    static const double h = std::max(16.0, std::ceil(TevThumbCaptionFont().lineHeight()) + 1);
    return h;
}

// Shortens a name in the middle and keeps a short extension whole. It splits the name into
// characters, finds where the stem ends, then tries ever fewer stem characters until the result
// fits. "IMG_0001.JPG" has a stem of 8; with 7 of them kept it reads "IMG_…001.JPG".
std::string TevThumbElidedName(const std::string& name, const pf::Font& font, double width)
{
    if (name.empty() || font.widthOfString(name) <= width)
        return name;
    // Whole characters of UTF-8.
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t n = 1;
        // Bytes of the form 10xxxxxx continue a character, so they stay with the byte before them.
        // n starts at 1, so the loop moves on even when the bytes are not proper UTF-8.
        while (i + n < name.size() && (static_cast<unsigned char>(name[i + n]) & 0xC0) == 0x80)
            ++n;
        chars.push_back(name.substr(i, n));
        i += n;
    }
    std::size_t stemEnd = chars.size();
    // Looks for the last dot, from the end down to index 1. Index 0 is left out, so a name that
    // merely begins with a dot has no extension.
    for (std::size_t i = chars.size(); i-- > 1;)
        if (chars[i] == ".") {
            // The extension may have 6 characters with its dot: ".jpeg" counts 5 and is kept
            // whole. After a longer one the search still stops, and the whole name is treated as
            // stem.
            if (chars.size() - i <= 6)
                stemEnd = i;
            break;
        }
    auto join = [&](std::size_t from, std::size_t to) {
        std::string s;
        for (std::size_t i = from; i < to; ++i)
            s += chars[i];
        return s;
    };
    const std::string ext = join(stemEnd, chars.size());
    const std::string ellipsis = "\u2026";
    // The most characters of the stem that fit: a little more of its start than of its end.
    std::string best = ellipsis + ext;
    // Starts one below the stem's length, since the ellipsis must replace at least one character,
    // and runs down to 0. If even the ellipsis with the extension is too wide, that text is
    // returned all the same; drawCell's TruncateMiddle setting then deals with the excess.
    for (std::size_t keep = stemEnd; keep-- > 0;) {
        // Splits the kept characters. 10 give 6 from the start and 4 from the end, 7 give 4 and 3.
        // Short results favour the end, where numbered names differ: 5 give 2 and 3, and 3 or
        // fewer all come from the end. tail never exceeds keep, so head cannot wrap below zero.
        const std::size_t tail = keep / 2 > 3 ? keep / 2 - 1 : std::min<std::size_t>(keep, 3);
        const std::size_t head = keep - tail;
        const std::string s = join(0, head) + ellipsis + join(stemEnd - tail, stemEnd) + ext;
        if (font.widthOfString(s) <= width) {
            best = s;
            break;
        }
    }
    return best;
}

// Formats the value as "2024/01/05 09:07", zero padded. A value that yields no date components
// shows as "-".
std::string TevThumbDateCaption(std::uint64_t value)
{
    auto c = TevKV3Date::dateComponentsWithUllValue(value);
    if (!c)
        return "-";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", c->year, c->month, c->day, c->hour, c->minute);
    return buf;
}

// Computes the rectangles of one cell that drawCell paints into; shownNameOfThumbnail takes its
// caption width from here too. t may be null: it matters just for the name line of a folder and
// for the selection buttons. Rectangles that do not apply keep their default value.
TevThumbCellLayout TevKV3ThumbnailView::cellLayoutForFrame(const pf::Rect& cell, const TevKV3Thumbnail* t) const
{
    TevThumbCellLayout L;
    L.cell = cell;
    L.image = imageFrameInCellFrame(cell);
    const double ix = L.image.origin.x, iy = L.image.origin.y, iw = L.image.size.width, ih = L.image.size.height;
    // The caption starts 2 below the picture and runs to the cell's bottom. The height stops at
    // zero when the picture leaves no room.
    L.caption = pf::Rect{pf::Point{cell.origin.x + 2, iy + ih + 2},
                         pf::Size{cell.size.width - 4, std::max(0.0, cell.origin.y + cell.size.height - (iy + ih + 2))}};
    // Favourite, upload, sound and kind icons take the picture's four corners, 2 in from the
    // edges. For a picture of 100 by 100 at 0,0 the upload icon is at 84,2 and the kind icon at
    // 84,84. The group button sits halfway down the right edge, at 84,43, and the check box under
    // the favourite icon, at 2,18.
    L.favorite = pf::Rect{pf::Point{ix + 2, iy + 2}, pf::Size{kIcon, kIcon}};
    L.upload = pf::Rect{pf::Point{ix + iw - kIcon - 2, iy + 2}, pf::Size{kIcon, kIcon}};
    L.linkSound = pf::Rect{pf::Point{ix + 2, iy + ih - kIcon - 2}, pf::Size{kIcon, kIcon}};
    L.kindIcon = pf::Rect{pf::Point{ix + iw - kIcon - 2, iy + ih - kIcon - 2}, pf::Size{kIcon, kIcon}};
    L.groupButton = pf::Rect{pf::Point{ix + iw - kIcon - 2, iy + ih / 2 - kIcon / 2}, pf::Size{kIcon, kIcon}};
    L.checkBox = pf::Rect{pf::Point{ix + 2, iy + 2 + kIcon + 2}, pf::Size{kIcon, kIcon}};
    // Edit and remove sit in the corners of the cell, not of the picture, so they stay put
    // whatever shape the picture's square has inside the cell.
    L.edit = pf::Rect{pf::Point{cell.origin.x + cell.size.width - kIcon - 1, cell.origin.y + 1}, pf::Size{kIcon, kIcon}};
    L.remove = pf::Rect{pf::Point{cell.origin.x + 1, cell.origin.y + 1}, pf::Size{kIcon, kIcon}};
    L.pullDown = pf::Rect{pf::Point{cell.origin.x + cell.size.width - kIcon - 2, iy + ih + 2}, pf::Size{kIcon, kIcon}};
    L.hasButtonRow = dispMarkRotate_;
    {
        const double line = TevThumbCaptionLineHeight();
        // The optional lines follow the name, date and format lines that are switched on; with
        // name and date on and a line of 16 they start 32 down. This count has to match the lines
        // drawCell writes, including the name a folder shows even when names are off.
        double y = L.caption.origin.y + line * ((dispName_ || (t && t->isDirectory()) ? 1 : 0) + (dispDate_ ? 1 : 0) +
                                                (dispFormat_ ? 1 : 0));
        for (int k = 0; k < 2; ++k)
            if (dispOptional_[k]) {
                L.optional[k] = pf::Rect{pf::Point{L.caption.origin.x, y}, pf::Size{L.caption.size.width, line}};
                y += line;
            }
    }
    // The button row lies below the captions, off the picture; narrow cells get
    // smaller buttons so that the three marks and the two arrows never overlap.
    const double step = std::min(kIcon + 3, std::floor((cell.size.width - 16) / 5));
    const double b = std::max(6.0, step - 3);
    // Centres the buttons in the strip of kTevThumbButtonRowHeight at the cell's bottom.
    const double by = cell.origin.y + cell.size.height - b - (kTevThumbButtonRowHeight - b) / 2;
    for (int i = 0; i < 3; ++i)
        L.mark[i] = pf::Rect{pf::Point{cell.origin.x + 6 + i * step, by}, pf::Size{b, b}};
    L.rotateRight = pf::Rect{pf::Point{cell.origin.x + cell.size.width - b - 6, by}, pf::Size{b, b}};
    L.rotateLeft = pf::Rect{pf::Point{L.rotateRight.origin.x - step, by}, pf::Size{b, b}};
    // Selection-box buttons A and B between the marks and the rotate buttons of a
    // browse view's files, when the row has room for them.
    const double marksEnd = L.mark[2].origin.x + b, rotateStart = L.rotateLeft.origin.x;
    // Two icons need 28 and their margins 12, so the gap must be at least 40, which a cell reaches
    // at a width of 131. At 160 the gap runs from 54 to 123, placing A at 73 and B at 90.
    // Otherwise both rectangles keep their default value, and drawCell skips a button without
    // width.
    if (L.hasButtonRow && (displayAttribute_ & kTevThumbDisplayBrowse) && t && !t->isDirectory() &&
        !t->fullPath().empty() && rotateStart - marksEnd >= 2 * kIcon + 12) {
        const double x = (marksEnd + rotateStart) / 2 - kIcon - 1.5;
        L.selectionA = pf::Rect{pf::Point{x, by}, pf::Size{kIcon, kIcon}};
        L.selectionB = pf::Rect{pf::Point{x + kIcon + 3, by}, pf::Size{kIcon, kIcon}};
    }
    return L;
}

// Paints the background and then the cells that touch the dirty rectangle. Afterwards it asks once
// for pictures still to be loaded and reports the visible range to the delegate.
void TevKV3ThumbnailView::draw(const pf::Rect& dirty)
{
    // Must run before cells_ and rowTops_ are read below.
    refreshIfRearranged();
    auto* g = pf::GraphicsContext::current();
    if (!g)
        return;
    g->setFillColor(backgroundColor());
    g->fillRect(dirty);
    // rowTops_ holds one entry more than there are rows, the last being the end of the last row,
    // so fewer than two entries mean no row at all.
    if (cells_.empty() || rowTops_.size() < 2)
        return;
    const double top = dirty.origin.y, bottom = dirty.origin.y + dirty.size.height;
    // Finds the first row top beyond the dirty top and steps back one, to the row that contains
    // it. With tops 0, 120, 240, 360 and a dirty range of 130 to 250, the search lands on 240, so
    // drawing starts at row 1 and ends after row 2. The clamps keep a negative top at row 0.
    auto first = std::upper_bound(rowTops_.begin(), rowTops_.end(), std::max(0.0, top));
    std::size_t row = std::size_t(std::max<std::ptrdiff_t>(0, (first - rowTops_.begin()) - 1));
    bool missing = false;
    for (; row + 1 < rowTops_.size() && rowTops_[row] < bottom; ++row)
        for (std::size_t c = 0; c < columns_; ++c) {
            // Cells are stored row by row; the last row may be short, which ends the inner loop.
            const std::size_t i = row * columns_ + c;
            if (i >= cells_.size())
                break;
            const pf::Rect f = thumbFrameWithThumbnailIndex(i);
            if (!f.intersects(dirty))
                continue;
            const auto& t = cells_[i];
            drawCell(t, i, f);
            // Called after the cell is painted, so whatever the delegate draws lies on top.
            if (delegate_)
                delegate_->thumbnailView_didDrawThumbnail_index(this, t, i);
            // A loaded picture is passed to touchDecoded; one not yet loaded sets missing. A
            // failed one does neither, so it does not by itself cause a new request at each
            // redraw.
            if (t->isCompleteLoadImage() && !t->isImageLoadFailed())
                touchDecoded(t);
            else if (!t->isImageLoadFailed())
                missing = true;
        }
    // One request after the loop covers all the missing pictures, instead of one for each cell.
    if (missing)
        requestVisiblePictures();
    if (delegate_)
        tellDrawnRange();
}

// The first and last thumbnails inside the visible rectangle go to the delegate.
void TevKV3ThumbnailView::tellDrawnRange()
{
    const pf::Rect visible = visibleRectInView();
    if (visible.size.height <= 0 || cells_.empty() || rowTops_.size() < 2)
        return;
    const double top = visible.origin.y, bottom = visible.origin.y + visible.size.height;
    auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), std::max(0.0, top));
    std::size_t row = std::size_t(std::max<std::ptrdiff_t>(0, (it - rowTops_.begin()) - 1));
    std::size_t first = kTevNotFound, last = kTevNotFound;
    for (; row + 1 < rowTops_.size() && rowTops_[row] < bottom; ++row)
        for (std::size_t c = 0; c < columns_; ++c) {
            const std::size_t i = row * columns_ + c;
            if (i >= cells_.size())
                break;
            if (!thumbFrameWithThumbnailIndex(i).intersects(visible))
                continue;
            // The indexes rise throughout the loops, so the first hit is the lowest and the latest
            // hit the highest.
            if (first == kTevNotFound)
                first = i;
            last = i;
        }
    if (first == kTevNotFound)
        return;
    // Held: the delegate may change the cells.
    const TevKV3ThumbnailRef a = cells_[first], b = cells_[last];
    delegate_->thumbnailView_drawThumb_toThumb(this, a, b);
}

void TevKV3ThumbnailView::drawCell(const TevKV3ThumbnailRef& t, std::size_t index, const pf::Rect& cell)
{
    auto& g = *pf::GraphicsContext::current();
    const TevThumbCellLayout L = cellLayoutForFrame(cell, t.get());
    if (t->isSelected()) {
        // The path lies 1.5 inside the cell and its line is 2 wide, so the stroke ends 0.5 short
        // of the cell's edge and does not reach the neighbours.
        auto box = pf::BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(inset(cell, 1.5), 6, 6);
        g.setFillColor(frameColor_);
        g.fillPath(box);
        box.setLineWidth(2);
        g.setStrokeColor(textColor_);
        g.strokePath(box);
    }
    // The picture, fitted into its square (the delegate's own picture first); without one the kind icon.
    pf::ImageRef image;
    if (delegate_)
        image = delegate_->thumbnailView_needThumbnailImageForSize_withThumbnail_index(this, L.image.size, t, index);
    if (!image)
        image = t->thumbImage();
    if (image && image->isValid()) {
        const pf::Size s = image->size();
        // The smaller ratio keeps the whole picture inside the square: 400 by 300 in a square of
        // 100 gives 0.25, so 100 by 75 with 12.5 free above and below. Small pictures are enlarged
        // too, as the factor has no upper limit. The floor of 1 prevents a division by zero.
        const double k = std::min(L.image.size.width / std::max(1.0, s.width), L.image.size.height / std::max(1.0, s.height));
        const double w = s.width * k, h = s.height * k;
        const pf::Rect dst{pf::Point{L.image.origin.x + (L.image.size.width - w) / 2,
                                     L.image.origin.y + (L.image.size.height - h) / 2},
                           pf::Size{w, h}};
        // The shadow is a plain rectangle moved by 2, drawn first so that the picture covers all
        // but its right and lower edges.
        g.setFillColor(shadowColor_);
        g.fillRect(pf::Rect{pf::Point{dst.origin.x + 2, dst.origin.y + 2}, dst.size});
        g.drawImage(*image, dst);
        if (t->isImageDamaged())
            drawDamagedBadge(g, dst);
        if (t->kind() == kTevThumbKindGroup) {
            g.setStrokeColor(shadowColor_);
            g.strokeRect(pf::Rect{pf::Point{dst.origin.x - 3, dst.origin.y - 3}, pf::Size{w + 6, h + 6}}, 1.5);
        }
    } else {
        // An image, movie or group that has not failed may still get its picture, so it shows a
        // pale plate. Other kinds, and failed loads, get a kind icon instead.
        const bool waiting = !t->isImageLoadFailed() && (t->kind() == kTevThumbKindImage || t->kind() == kTevThumbKindMovie ||
                                                         t->kind() == kTevThumbKindGroup);
        const pf::Rect icon = inset(L.image, L.image.size.width * (waiting ? 0.1 : 0.2));
        if (waiting) {
            g.setFillColor(shadowColor_.colorWithAlphaComponent(0.5));
            g.fillRect(icon);
        } else {
            // Images and groups have no drawing of their own in drawKindIcon, so they are shown as
            // a page; a failed movie keeps its triangle.
            const int kind = (t->kind() == kTevThumbKindImage || t->kind() == kTevThumbKindGroup) ? kTevThumbKindOther : t->kind();
            // A light shadow colour, judged by its red part alone, would make a faint icon, so
            // grey replaces it.
            drawKindIcon(g, kind, icon, shadowColor_.red > 0.7 ? pf::Color::grayColor() : shadowColor_);
        }
    }
    // Icons over the picture.
    const auto shared = TevThumbnailCellImages::shared();
    const TevThumbnailCellImages* images = shared.get();
    // The order of the tests carries the fallback: option, then property, then image. The star is
    // drawn only when drawCellImage found nothing to draw; the upload, sound and group icons below
    // work the same way.
    if (dispFavorite_ && t->isFavorite() &&
        !drawCellImage(g, images, &TevThumbnailCellImages::favoriteFlagIcon, "TEV_IDI_THUMBNAIL_BTN_FAVORITE_ON", L.favorite))
        drawStar(g, L.favorite, true, pf::Color::fromRGB(0xf0b000));
    if (dispUpload_ && t->snsUploadFlag() &&
        !drawCellImage(g, images, &TevThumbnailCellImages::uploadFlagIcon, "TEV_IDI_THUMBNAIL_ICON_TAG_TO_UPLOAD", L.upload)) {
        g.setFillColor(pf::Color::fromRGB(0x3080e0));
        g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(L.upload));
        drawArrow(g, inset(L.upload, 2), true, pf::Color::whiteColor());
    }
    if (dispLinkSound_ && t->hasLinkSound() &&
        !drawCellImage(g, images, &TevThumbnailCellImages::linkSoundIcon, "TEV_IDI_THUMBNAIL_ICON_LINK_SOUND", L.linkSound))
        drawKindIcon(g, kTevThumbKindSound, L.linkSound, pf::Color::fromRGB(0x404040));
    // Needs a picture beneath it: without one the cell already shows the plate or the large kind
    // icon.
    if (dispKindIcon_ && (t->kind() == kTevThumbKindMovie) && image)
        drawKindIcon(g, kTevThumbKindMovie, L.kindIcon, pf::Color::whiteColor());
    // An opened group takes its image from the skin alone, a closed one from the shared set when
    // there is one. The drawn fallback is a minus for an opened group; the upright bar added for a
    // closed one turns it into a plus.
    if (t->kind() == kTevThumbKindGroup &&
        !(t->isGroupOpened() ? drawSkinImage(g, "TEV_IDI_THUMBNAIL_BTN_GROUP_ON", L.groupButton)
                             : drawCellImage(g, images, &TevThumbnailCellImages::groupIcon, "TEV_IDI_THUMBNAIL_BTN_GROUP", L.groupButton))) {
        g.setFillColor(pf::Color::fromRGB(0x505050, 0.8));
        g.fillRect(L.groupButton);
        g.setFillColor(pf::Color::whiteColor());
        g.fillRect(pf::Rect{pf::Point{L.groupButton.origin.x + 3, L.groupButton.origin.y + 6}, pf::Size{8, 2}});
        if (!t->isGroupOpened())
            g.fillRect(pf::Rect{pf::Point{L.groupButton.origin.x + 6, L.groupButton.origin.y + 3}, pf::Size{2, 8}});
    }
    // Uses the kind icon's place and is drawn later, so on a movie with location data the dot, 8
    // across, lies over the triangle.
    if (needDisplayLocationIcon() && t->hasLocationData()) {
        g.setFillColor(pf::Color::fromRGB(0xd03030));
        g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(inset(L.kindIcon, 3)));
    }
    if (dataSource_ && dataSource_->thumbViewOption() && dataSource_->thumbViewOption()->checkStyle() == 1) {
        g.setFillColor(pf::Color::whiteColor());
        g.fillRect(L.checkBox);
        g.setStrokeColor(pf::Color::darkGrayColor());
        g.strokeRect(L.checkBox, 1);
        if (t->isChecked()) {
            g.setFillColor(pf::Color::darkGrayColor());
            g.fillRect(inset(L.checkBox, 3));
        }
    }
    // A dot 10 across at the middle of the picture's top edge. It is left out when the button row
    // is on, since that row shows the mark itself.
    if (t->colorMark() >= 1 && t->colorMark() <= 3 && !dispMarkRotate_) {
        g.setFillColor(markColor(t->colorMark()));
        g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(
            pf::Rect{pf::Point{L.image.origin.x + L.image.size.width / 2 - 5, L.image.origin.y + 2}, pf::Size{10, 10}}));
    }
    // Numbers outside 1 to lightBoxViewCount_ have no pane and get no badge. The badge starts at
    // the same point as the favourite icon and is larger, so it covers the star.
    if (lightBoxViewCount_ > 0 && t->lightBoxNumber() >= 1 && t->lightBoxNumber() <= lightBoxViewCount_) {
        // The light-box pane the file is shown in.
        const pf::Rect badge{pf::Point{L.image.origin.x + 2, L.image.origin.y + 2}, pf::Size{16, 16}};
        g.setFillColor(t->lightBoxVisible() ? pf::Color::colorWithSRGBRed(0.2, 0.5, 0.95)
                                            : pf::Color::colorWithCalibratedWhite(0.3, 0.85));
        g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(badge));
        pf::TextAttributes number;
        number.font = pf::Font::boldSystemFontOfSize(11);
        number.color = pf::Color::whiteColor();
        number.alignment = pf::TextAlignment::Center;
        g.drawStringInRect(std::to_string(t->lightBoxNumber()),
                           pf::Rect{pf::Point{badge.origin.x, badge.origin.y + 1}, pf::Size{16, 14}}, number);
    }
    if (dispEdit_) {
        g.setStrokeColor(pf::Color::darkGrayColor());
        g.strokeRect(inset(L.edit, 2), 1.5);
    }
    if (dispRemove_) {
        g.setFillColor(pf::Color::fromRGB(0x808080));
        g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(L.remove));
        g.setFillColor(pf::Color::whiteColor());
        g.fillRect(pf::Rect{pf::Point{L.remove.origin.x + 3, L.remove.origin.y + 6}, pf::Size{8, 2}});
    }
    // Captions.
    pf::TextAttributes attrs;
    attrs.font = TevThumbCaptionFont();
    attrs.color = t->isSelected() ? pf::Color::colorWithCalibratedWhite(0.15) : captionColor();
    attrs.alignment = pf::TextAlignment::Center;
    attrs.lineBreak = pf::LineBreakMode::TruncateMiddle;
    const double lineHeight = TevThumbCaptionLineHeight();
    double y = L.caption.origin.y;
    // Writes one caption line and moves y down. The comparison with the caption's top singles out
    // the first line; it is exact because y was copied from there and has not changed yet. y
    // advances even when the editor hides the text, or the lines below would slide up.
    auto line = [&](const std::string& text) {
        if (auto ed = editing_.lock(); ed == t && editor_ && y == L.caption.origin.y)
            ; // the editor covers the name line
        else
            g.drawStringInRect(text, pf::Rect{pf::Point{L.caption.origin.x, y}, pf::Size{L.caption.size.width, lineHeight}},
                               attrs);
        y += lineHeight;
    };
    // A folder has no picture to tell it by: its name shows in any case.
    if (dispName_ || t->isDirectory())
        line(shownNameOfThumbnail(t));
    if (dispDate_)
        line(t->isDirectory() ? std::string() : TevThumbDateCaption(t->shootingDateTime()));
    if (dispFormat_)
        line(t->formatName());
    for (int k = 0; k < 2; ++k) {
        if (!dispOptional_[k])
            continue;
        const auto& own = k == 0 ? t->optionalLine1() : t->optionalLine2();
        if (own) {
            line(*own);
            continue;
        }
        // The empty text, dimmed.
        auto dim = attrs;
        dim.color = captionColor().colorWithAlphaComponent(0.55);
        // Drawn without the line helper because that one uses attrs and not the dimmed copy, so y
        // has to be advanced by hand.
        g.drawStringInRect(optionalEmptyText_[k], pf::Rect{pf::Point{L.caption.origin.x, y}, pf::Size{L.caption.size.width, lineHeight}},
                           dim);
        y += lineHeight;
    }
    if (t->kind() == kTevThumbKindFaceGroup) {
        // The person button: a round badge with a down arrow at the picture's corner.
        const pf::Rect b =
            TevKV3FaceFeaturePointGroupThumbnail::selectPersonButtonRectWithCellFrame_imageDstRect(cell, L.image);
        g.setFillColor(pf::Color::fromRGB(0x404040, 0.75));
        g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(b));
        g.setFillColor(pf::Color::whiteColor());
        pf::BezierPath p;
        p.moveToPoint(pf::Point{b.minX() + 5, b.minY() + 7});
        p.lineToPoint(pf::Point{b.maxX() - 5, b.minY() + 7});
        p.lineToPoint(pf::Point{b.midX(), b.maxY() - 6});
        p.closePath();
        g.fillPath(p);
    }
    // Shown on one cell at a time, the one at toolTipIndex_, and only for a thumbnail with a file
    // ID.
    if (dispFaceButton_ && t->fileID() && index == toolTipIndex_) {
        // The face button: a face in a round badge.
        const pf::Rect b = faceButtonRectWithImageRect(L.image);
        g.setFillColor(pf::Color::fromRGB(0x404040, 0.75));
        g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(b));
        drawKindIcon(g, kTevThumbKindPerson, inset(b, 3), pf::Color::whiteColor());
    }
    if (dispPullDown_ && t->kind() == kTevThumbKindPerson && t->faceID()) {
        g.setFillColor(pf::Color::grayColor());
        pf::BezierPath p;
        // A triangle pointing down, 8 wide and 5 high, centred across the icon: it spans 3 to 11
        // with its tip at 7.
        p.moveToPoint(pf::Point{L.pullDown.origin.x + 3, L.pullDown.origin.y + 5});
        p.lineToPoint(pf::Point{L.pullDown.origin.x + 11, L.pullDown.origin.y + 5});
        p.lineToPoint(pf::Point{L.pullDown.origin.x + 7, L.pullDown.origin.y + 10});
        p.closePath();
        g.fillPath(p);
    }
    if (L.hasButtonRow && !t->isDirectory() && !t->fullPath().empty()) {
        for (int m = 0; m < 3; ++m) {
            // All three marks are shown so that each can be picked; the current one has its full
            // colour and the others a quarter of it.
            g.setFillColor(t->colorMark() == m + 1 ? markColor(m + 1) : markColor(m + 1).colorWithAlphaComponent(0.25));
            g.fillPath(pf::BezierPath::bezierPathWithOvalInRect(inset(L.mark[m], 1)));
        }
    }
    if (L.hasButtonRow && t->kind() == kTevThumbKindImage) {
        // Drawn: the skins' badges of the two directions look alike.
        // In the caption's colour, so they stand out on a dark background as well.
        const pf::Color arrow = t->isSelected() ? pf::Color::darkGrayColor() : captionColor();
        drawArrow(g, L.rotateLeft, true, arrow);
        drawArrow(g, L.rotateRight, false, arrow);
    }
    // Lit while the file is in the box.
    const struct {
        // Refers to the rectangles in L, which outlives this table. The bits are independent:
        // flags of 3 mean the file is in both boxes.
        const pf::Rect& r;
        int bit;
        const char* key;
        const char* letter;
    } boxes[] = {{L.selectionA, 1, "TEV_IDI_SOURCE_LIST_SELECTION_A", "A"},
                 {L.selectionB, 2, "TEV_IDI_SOURCE_LIST_SELECTION_B", "B"}};
    for (const auto& b : boxes) {
        // The layout left this button out, for lack of room or because the cell is not a file of a
        // browse view.
        if (b.r.size.width <= 0)
            continue;
        const bool in = (t->selectionBoxFlags() & b.bit) != 0;
        // The key gets "_ON" while the file is in the box. When the skin has no such image, the
        // button is drawn below as a rounded square with its letter, blue inside the box and light
        // grey outside.
        if (drawSkinImage(g, std::string(b.key) + (in ? "_ON" : ""), b.r)) {
            if (!in) { // the skin has one image: an outside file's button is shown faded
                g.setFillColor(backgroundColor().colorWithAlphaComponent(0.55));
                g.fillRect(b.r);
            }
            continue;
        }
        g.setFillColor(in ? pf::Color::fromRGB(0x3d7fd6) : pf::Color::colorWithCalibratedWhite(0.8));
        g.fillPath(pf::BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(b.r, 3, 3));
        pf::TextAttributes ba;
        ba.font = pf::Font::boldSystemFontOfSize(9);
        ba.color = in ? pf::Color::whiteColor() : pf::Color::darkGrayColor();
        ba.alignment = pf::TextAlignment::Center;
        g.drawStringInRect(b.letter, pf::Rect{pf::Point{b.r.origin.x, b.r.origin.y + 1}, b.r.size}, ba);
    }
}
