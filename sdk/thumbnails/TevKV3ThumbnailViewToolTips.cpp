// Thumbnail view: tool tips over the cells.
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewCellLayout_p.h"

#include "platform/ui/Event.h"
#include "sdk/core/ZRLocalize.h"

void TevKV3ThumbnailView::setNeedDisplayToolTipsByOpDlg(bool on)
{
    toolTips_ = on;
    updateToolTipTracking();
}

void TevKV3ThumbnailView::showThumbToolTip(bool on)
{
    showToolTip_ = on;
    updateToolTipTracking();
}

void TevKV3ThumbnailView::updateToolTipTracking()
{
    // Tracked always: the cell buttons and shortened names have tips of their own.
    setAcceptsMouseMoved(true);
    toolTipIndex_ = kTevNotFound;
    toolTipPart_ = CellPart::None;
    if (!toolTip().empty())
        setToolTip({});
}

std::string TevKV3ThumbnailView::toolTipForThumbnail(const TevKV3ThumbnailRef& t) const
{
    if (!t)
        return {};
    std::string tip = TevThumbCaptionName(*t);
    const int kind = t->kind();
    if (kind == kTevThumbKindImage || kind == kTevThumbKindMovie) {
        if (t->shootingDateTime())
            tip += "\n" + TevThumbDateCaption(t->shootingDateTime());
        const std::string format = t->formatName();
        if (!format.empty())
            tip += "\n" + format;
    }
    if (t->isImageDamaged()) {
        auto* loc = ZRLocalize::getLocalizeObject();
        tip += "\n" + (loc ? loc->getLocalizedString("IDGZ_THUMB_DAMAGED") : std::string("Damaged"));
    }
    return tip;
}

std::string TevKV3ThumbnailView::toolTipAtPoint(const pf::Point& p) const
{
    std::size_t i = kTevNotFound;
    const CellPart part = cellPartAtPoint_index(p, &i);
    if (i == kTevNotFound)
        return {};
    auto* loc = ZRLocalize::getLocalizeObject();
    auto text = [&](const char* id) { return loc ? loc->getLocalizedString(id) : std::string(id); };
    if (part == CellPart::RotateLeft)
        return text("IDGZ_ROTATE_LEFT");
    if (part == CellPart::RotateRight)
        return text("IDGZ_ROTATE_RIGHT");
    const auto& t = cells_[i];
    if (toolTips_ && showToolTip_)
        return toolTipForThumbnail(t);
    // A name cut short, and a damaged file, show even without the tool-tip option.
    const std::string whole = TevThumbCaptionName(*t);
    if (t->isImageDamaged())
        return whole + "\n" + text("IDGZ_THUMB_DAMAGED");
    if ((dispName_ || t->isDirectory()) && shownNameOfThumbnail(t) != whole)
        return whole;
    return {};
}

void TevKV3ThumbnailView::mouseMoved(pf::Event& e)
{
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    std::size_t i = kTevNotFound;
    const CellPart part = cellPartAtPoint_index(p, &i);
    if (i == toolTipIndex_ && part == toolTipPart_)
        return;
    if (dispFaceButton_ && i != toolTipIndex_)
        setNeedsDisplay(); // the face button follows the mouse
    toolTipIndex_ = i;
    toolTipPart_ = part;
    setToolTip(toolTipAtPoint(p));
    pf::View::mouseMoved(e);
}
