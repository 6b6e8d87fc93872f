// Thumbnail view: tool tips over the cells.
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewCellLayout_p.h"

#include "platform/ui/Event.h"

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
    const bool on = toolTips_ && showToolTip_;
    setAcceptsMouseMoved(on);
    toolTipIndex_ = kTevNotFound;
    if (!on && !toolTip().empty())
        setToolTip({});
}

std::string TevKV3ThumbnailView::toolTipForThumbnail(const TevKV3ThumbnailRef& t) const
{
    if (!t)
        return {};
    std::string tip = t->title().empty() ? t->fileName() : t->title();
    const int kind = t->kind();
    if ((kind == kTevThumbKindAlbum || kind == kTevThumbKindPerson || kind == kTevThumbKindGroup) && t->itemCount())
        tip += " (" + std::to_string(t->itemCount()) + ")";
    if (kind == kTevThumbKindImage || kind == kTevThumbKindMovie) {
        if (t->shootingDateTime())
            tip += "\n" + TevThumbDateCaption(t->shootingDateTime());
        const std::string format = t->formatName();
        if (!format.empty())
            tip += "\n" + format;
    }
    return tip;
}

void TevKV3ThumbnailView::mouseMoved(pf::Event& e)
{
    if (!toolTips_ || !showToolTip_) {
        pf::View::mouseMoved(e);
        return;
    }
    const std::size_t i = thumbnailIndexAtPoint(convertPoint_fromView(e.locationInWindow, nullptr));
    if (i == toolTipIndex_)
        return;
    toolTipIndex_ = i;
    setToolTip(i == kTevNotFound ? std::string() : toolTipForThumbnail(cells_[i]));
}
