/*
 * Covers a screen with up to four image cells that mirror the light box's panes, and takes them
 * away again on a release, Escape or loss of focus. The record given to
 * setDividedViewsAntAttributes is the central state: while it is held a showing is on, and
 * relocateViews reads the grid and the visible centres from it. The cells are filled first and
 * laid out after, so a later resize can lay them out again from the record. The ways of ending
 * meet in endShowing, which empties the cells, drops the record and, if asked, gives the focus
 * back.
 */
#include "plugins/lightbox/ZRLightBoxFullScreenWindow.h"

#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "plugins/lightbox/ZRLightBoxImageView.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"

#include <cmath>
#include <utility>

void ZRLightBoxFullScreenView::draw(const pf::Rect& dirty)
{
    if (auto* gc = pf::GraphicsContext::current()) {
        gc->setColor(pf::Color::colorWithSRGBRed(0.949, 0.949, 0.949));
        gc->fillRect(dirty);
    }
}

ZRLightBoxFullScreenWindow::ZRLightBoxFullScreenWindow(const pf::Rect& contentRect)
    : pf::Window(contentRect, pf::BorderlessWindowMask)
{
    setIdentifier("ZRLightBoxFullScreenWindow");
    // Borderless, yet sized to each screen it covers.
    setResizable(true);
    base_ = std::make_shared<ZRLightBoxFullScreenView>(pf::Rect(0, 0, contentRect.width(), contentRect.height()));
    base_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    setContentView(base_);
    // The cells live as long as the window and join the background only for a showing; the 100 x
    // 100 frame holds until relocateViews sets the real one.
    for (std::size_t k = 0; k < cells_.size(); ++k) {
        cells_[k] = std::make_shared<ZRLightBoxImageView>(pf::Rect(0, 0, 100, 100));
        cells_[k]->setNumberString(std::to_string(k + 1));
        cells_[k]->setFullScreenMode(true);
    }
    setDelegate(this);
}

ZRLightBoxFullScreenWindow::~ZRLightBoxFullScreenWindow()
{
    // The window is its own delegate, so it is detached here, before the base destructor could
    // call back into a part that is already gone.
    setDelegate(nullptr);
}

void ZRLightBoxFullScreenWindow::setDividedViewsAntAttributes(const ZRLightBoxFullScreenRecord& record)
{
    record_ = record;
    // The tens digit is the columns and the units digit the rows: 21 is two columns in one row. A
    // zero digit gives n = 0, and no cell is filled.
    const int rows = record.divideMode % 10, columns = record.divideMode / 10;
    const std::size_t n = rows > 0 && columns > 0 ? std::size_t(rows * columns) : 0;
    for (std::size_t k = 0; k < n && k < cells_.size() && k < record.dividedViewsAndAttributes.size(); ++k) {
        const auto& p = record.dividedViewsAndAttributes[k];
        auto& cell = cells_[k];
        base_->addSubview(cell);
        // A picture at 0 degrees is shared with its pane; a turned one is turned once here.
        ZRBitmapRef source = p.imageView ? p.imageView->tevImage() : nullptr;
        // Brings the angle into 0 to 359, since % keeps the sign: -90 gives 270 and 450 gives 90.
        const int angle = ((p.imageRotate % 360) + 360) % 360;
        ZRBitmapRef shown = angle == 0 ? source : ZRImageFilter::rotateImage_angle(source, angle);
        const double w = shown ? shown->width() : 0, h = shown ? shown->height() : 0;
        pf::Rect trimming = p.multiAspectTrimmingRect;
        pf::Size original = p.originalImageSize;
        // A quarter turn exchanges width and height: an original of 6000 x 4000 counts as 4000 x
        // 6000 for a picture turned by 90 degrees.
        if (angle % 180 != 0) {
            std::swap(trimming.origin.x, trimming.origin.y);
            std::swap(trimming.size.width, trimming.size.height);
            std::swap(original.width, original.height);
        }
        cell->setAngle(0);
        cell->setOriginalImageSize(original);
        // The pane's screen picture already shows these pixels: it is not made again.
        if (p.imageView)
            cell->setTevImage_sharingScreenImageOfView(shown, *p.imageView);
        else
            cell->setTevImage(shown);
        cell->setViewMode(p.imageViewMode);
        if (p.imageViewMode != KVRawDevView::kViewModeFit)
            cell->setMagnificationForOriginal_adjustScroll(p.imageViewMagnification, false);
        cell->setMultiAspectViewMode(p.multiAspectViewMode);
        cell->setMultiAspectTrimmingRect(
            ZRExifInfo::calcResizedMultiAspectTrimmingRectWithImageSize_originalTrimmingRect_intoRect(
                original, trimming, pf::Rect(0, 0, w, h)));
    }
    relocateViews();
}

void ZRLightBoxFullScreenWindow::relocateViews()
{
    if (!record_) {
        base_->setNeedsDisplay();
        return;
    }
    const int rows = record_->divideMode % 10, columns = record_->divideMode / 10;
    if (rows < 1 || columns < 1) {
        base_->setNeedsDisplay();
        return;
    }
    const pf::Rect b = base_->bounds();
    const auto& panes = record_->dividedViewsAndAttributes;
    for (std::size_t k = 0; k < std::size_t(rows * columns); ++k) {
        if (k >= panes.size() || k >= cells_.size())
            break;
        // Cells are numbered row by row: with two columns, k = 3 is row 1, column 1.
        const int i = int(k) / columns, j = int(k) % columns;
        const pf::Rect cell = ZRLightBoxContainerView::gridCell(k, rows, columns, b, false);
        // The cell loses 2 points of width and is then shifted towards its edge of the screen: a
        // left cell from 0 to 500 becomes 0 to 498, its right neighbour from 500 to 1000 becomes
        // 502 to 1000.
        double x = cell.minX() + 1, y = cell.minY() + 1, cw = cell.width() - 2, ch = cell.height() - 2;
        // Outer cells touch the screen's edges; neighbours keep a few points between them.
        if (j == 0)
            x -= 1;
        if (i == 0)
            y += 1;
        if (j == columns - 1)
            x += 1;
        if (i == rows - 1)
            y -= 1;
        // A single column is both first and last, so the two shifts cancel out; it gets the full
        // width back here.
        if (columns == 1)
            x -= 1, cw += 2;
        if (rows == 1)
            y -= 1, ch += 2;
        cells_[k]->setFrame(pf::Rect(x, y, cw, ch));
        const pf::Rect& v = panes[k].documentVisibleRect;
        if (cells_[k]->viewMode() != KVRawDevView::kViewModeFit)
            cells_[k]->scrollRectToCenter(pf::Rect(v.origin.x + v.size.width / 2, v.origin.y + v.size.height / 2, 0, 0));
        base_->setNeedsDisplay();
    }
    base_->setNeedsDisplay();
}

void ZRLightBoxFullScreenWindow::orderOut()
{
    if (ending_)
        return;
    if (isFullScreen())
        toggleFullScreen();
    pf::Window::orderOut();
    endShowing(true);
}

void ZRLightBoxFullScreenWindow::endShowing(bool restoreFocus)
{
    if (ending_)
        return;
    ending_ = true;
    for (auto& cell : cells_) {
        cell->removeFromSuperview();
        // The cells outlive the showing, so they let go of their pictures now and not at the next
        // one.
        cell->setTevImage(nullptr);
    }
    if (record_) {
        // The pointer is copied before the reset destroys the record. With the record gone,
        // isShowing is already false for whatever the calls below set off.
        ZRLightBoxDividedView* focussed = record_->focussedView;
        record_.reset();
        if (container_)
            container_->setFullScreenMode(false);
        if (focussed && restoreFocus) {
            focussed->setFocus(true);
            if (auto* w = focussed->window()) {
                w->makeKeyAndOrderFront();
                w->makeFirstResponder(focussed->imageView().get());
            }
        }
    }
    ending_ = false;
}

void ZRLightBoxFullScreenWindow::keyDown(pf::Event& e)
{
    // A press keeps the screen; Escape ends it at once.
    if (e.keyCode == pf::KeyCode::Escape)
        orderOut();
}

void ZRLightBoxFullScreenWindow::keyUp(pf::Event&)
{
    orderOut();
}

void ZRLightBoxFullScreenWindow::mouseUp(pf::Event&)
{
    orderOut();
}

void ZRLightBoxFullScreenWindow::windowDidResignKey(pf::Window&)
{
    // A lost release must not leave the screen covered.
    if (isShowing())
        orderOut();
}

std::optional<bool> ZRLightBoxFullScreenWindow::windowShouldClose(pf::Window&)
{
    orderOut();
    // The close is refused because orderOut has already taken the window away, and the same window
    // can serve the next showing.
    return false;
}
