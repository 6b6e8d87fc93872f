// Thumbnail view: mouse, keyboard, cell buttons, groups and inline rename.
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewCellLayout_p.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceFaceFeaturePointGroup.h"

#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"
#include "sdk/ui/ZRUtilsDateFormat.h"
#include "sdk/ui/ZRFilePasteboard.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {
// Turns mouse, wheel and key events into selection changes, delegate calls and notifications. A
// press is mapped to a part of a cell by cellPartAtPoint_index; buttons go to clickCellPart, while
// image and caption presses select, open or begin a rename. Mouse and arrow keys share anchor_,
// the fixed end of a Shift range, and the last hit thumbnail, from which keyboard moves start.
// Switching a group or accepting a changed name makes the data source rearrange and then reloads
// the view, so cell indices must not be carried across those calls.
bool toggles(std::uint64_t flags)
{
    // Ctrl-click adds to or removes from the selection (Ctrl arrives as the Option flag).
    return (flags & (pf::CommandKeyMask | pf::AlternateKeyMask)) != 0;
}
} // namespace

// The order of the tests is the priority: the first rectangle that holds the point wins, so a
// button lying over the picture must be tested before the image. *index gets the cell, or
// kTevNotFound, even when the part is None.
TevKV3ThumbnailView::CellPart TevKV3ThumbnailView::cellPartAtPoint_index(const pf::Point& p, std::size_t* index) const
{
    const std::size_t i = thumbnailIndexAtPoint(p);
    if (index)
        *index = i;
    if (i == kTevNotFound)
        return CellPart::None;
    const auto& t = cells_[i];
    const TevThumbCellLayout L = cellLayoutForFrame(thumbFrameWithThumbnailIndex(i), t.get());
    auto in = [&](const pf::Rect& r) { return r.contains(p); };
    if (dispRemove_ && in(L.remove))
        return CellPart::Remove;
    if (dispEdit_ && in(L.edit))
        return CellPart::Edit;
    if (dataSource_ && dataSource_->thumbViewOption() && dataSource_->thumbViewOption()->checkStyle() == 1 &&
        in(L.checkBox))
        return CellPart::CheckBox;
    // The part is computed from Mark1, so Mark1 to Mark3 must stay consecutive in CellPart: m = 2
    // gives Mark3.
    if (L.hasButtonRow && !t->isDirectory() && !t->fullPath().empty())
        for (int m = 0; m < 3; ++m)
            if (in(L.mark[m]))
                return CellPart(int(CellPart::Mark1) + m);
    if (in(L.selectionA))
        return CellPart::SelectionA;
    if (in(L.selectionB))
        return CellPart::SelectionB;
    if (L.hasButtonRow && t->kind() == kTevThumbKindImage) {
        if (in(L.rotateLeft))
            return CellPart::RotateLeft;
        if (in(L.rotateRight))
            return CellPart::RotateRight;
    }
    if (dispFavorite_ && in(L.favorite) && !t->isDirectory())
        return CellPart::Favorite;
    if (dispUpload_ && t->snsUploadFlag() && in(L.upload))
        return CellPart::Upload;
    if (dispLinkSound_ && t->hasLinkSound() && in(L.linkSound))
        return CellPart::LinkSound;
    if (t->kind() == kTevThumbKindGroup && in(L.groupButton))
        return CellPart::GroupButton;
    if (dispPullDown_ && t->kind() == kTevThumbKindPerson && t->faceID() && in(L.pullDown))
        return CellPart::PersonPullDown;
    if (t->kind() == kTevThumbKindFaceGroup &&
        in(TevKV3FaceFeaturePointGroupThumbnail::selectPersonButtonRectWithCellFrame_imageDstRect(
            thumbFrameWithThumbnailIndex(i), L.image)))
        return CellPart::PersonPullDown;
    // Only the cell at toolTipIndex_ has a face button. It lies inside the image, so this test
    // must come before the image's.
    if (dispFaceButton_ && t->fileID() && i == toolTipIndex_ && in(faceButtonRectWithImageRect(L.image)))
        return CellPart::FaceButton;
    if (in(L.image))
        return CellPart::Image;
    if (in(L.optional[0]))
        return CellPart::OptionalLine1;
    if (in(L.optional[1]))
        return CellPart::OptionalLine2;
    // Whatever is left of the cell counts as caption, so a point in a cell never comes back as
    // None.
    return CellPart::Caption;
}

// An 18 by 18 square set 2 in from the image's minimum corner: an image at (100, 50) gives x 102
// to 120 and y 52 to 70.
pf::Rect TevKV3ThumbnailView::faceButtonRectWithImageRect(const pf::Rect& imageRect)
{
    constexpr double kSide = 18;
    return pf::Rect(imageRect.minX() + 2, imageRect.minY() + 2, kSide, kSide);
}

TevKV3ThumbnailRef TevKV3ThumbnailView::hoveredThumbnail() const
{
    return toolTipIndex_ < cells_.size() ? cells_[toolTipIndex_] : nullptr;
}

pf::Rect TevKV3ThumbnailView::imageRectOfThumbnail(const TevKV3Thumbnail* thumbnail) const
{
    const std::size_t i = thumbnail ? indexOfThumbnail(thumbnail) : kTevNotFound;
    if (i == kTevNotFound || i >= cells_.size())
        return pf::Rect();
    return cellLayoutForFrame(thumbFrameWithThumbnailIndex(i), thumbnail).image;
}

// Apart from the group button and the check box, which change state here even with no delegate, a
// part is only passed on to the delegate.
void TevKV3ThumbnailView::clickCellPart(CellPart part, const TevKV3ThumbnailRef& t, const pf::Event&)
{
    auto* d = delegate_;
    switch (part) {
    case CellPart::Favorite:
        if (d)
            d->thumbnailView_clickedFavoriteFlagOfThumbnail(this, t);
        break;
    case CellPart::Upload:
        if (d)
            d->thumbnailView_clickedUploadFlagOfThumbnail(this, t);
        break;
    case CellPart::RotateLeft:
    case CellPart::RotateRight:
        if (d)
            d->thumbnailView_clickedRotateOfThumbnail_isLeft(this, t, part == CellPart::RotateLeft);
        break;
    case CellPart::LinkSound:
        if (d)
            d->thumbnailView_clickedLinkSoundOfThumbnail(this, t);
        break;
    // The group is switched and the view reloaded before the delegate is called, so the delegate
    // finds the new state.
    case CellPart::GroupButton:
        if (t->isGroupOpened())
            closeGroup_applyToStorage_commit(t, true, true);
        else
            openGroup_applyToStorage_commit(t, true, true);
        if (d)
            d->thumbnailView_clickedGroupMovieButtonOfThumbnail(this, t);
        break;
    case CellPart::Mark1:
    case CellPart::Mark2:
    case CellPart::Mark3:
        if (d)
            d->thumbnailView_clickedColorMarkOfThumbnail_markNumber(this, t, int(part) - int(CellPart::Mark1) + 1);
        break;
    case CellPart::SelectionA:
        if (d)
            d->thumbnailView_clickedSelectionAOfThumbnail(this, t);
        break;
    case CellPart::SelectionB:
        if (d)
            d->thumbnailView_clickedSelectionBOfThumbnail(this, t);
        break;
    case CellPart::CheckBox:
        t->setChecked(!t->isChecked());
        setNeedsDisplay();
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            "ClickedThumbnailCheckBoxNotification", this, pf::Dictionary{{"thumbFullpath", pf::Value(t->fullPath())}});
        break;
    case CellPart::Edit:
        if (d)
            d->thumbnailView_clickedEditButtonOfThumbnail(this, t);
        break;
    case CellPart::OptionalLine1:
        if (d)
            d->thumbnailView_clickedOptionalLine1OfThumbnail(this, t);
        break;
    case CellPart::OptionalLine2:
        if (d)
            d->thumbnailView_clickedOptionalLine2OfThumbnail(this, t);
        break;
    case CellPart::Remove:
        if (d)
            d->thumbnailView_clickedRemoveButtonOfThumbnail(this, t);
        break;
    case CellPart::PersonPullDown:
        if (d)
            d->thumbnailView_clickedSelectPersonOfThumbnail(this, t);
        break;
    case CellPart::FaceButton:
        if (d)
            d->thumbnailViewPushedFaceThumbButton(this);
        break;
    default:
        break;
    }
}

// With a null thumbnail, possible from the Delete and Return keys, only the modifier flags are
// sent, so receivers must allow for the thumbnail entries being absent.
static void postThumbEvent(TevKV3ThumbnailView* view, const std::string& name, const TevKV3ThumbnailRef& t,
                           std::uint64_t flags)
{
    pf::Dictionary info;
    info[kThumbEventKey] = pf::Value(std::int64_t(flags));
    if (t) {
        info[kThumbObjectKey] = pf::Value(t);
        info[kThumbFullpathKey] = pf::Value(t->fullPath());
        info[kThumbOrgFullpathKey] = pf::Value(t->imageOriginalPath());
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(name, view, info);
}

void TevKV3ThumbnailView::mouseDown(pf::Event& e)
{
    if (dontAcceptMouseDown_)
        return;
    // The rename ends before the hit test, because accepting a new name can reorder the cells and
    // the point must be looked up in the new order.
    if (editor_)
        endInlineEdit(true);
    if (window())
        window()->makeFirstResponder(this);
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    mouseDownPoint_ = p;
    dragStarted_ = false;
    std::size_t i = kTevNotFound;
    const CellPart part = cellPartAtPoint_index(p, &i);
    // Arms mouseDragged. Buttons and double clicks clear it again below, so moving the mouse after
    // those starts no drag.
    mouseDownInCell_ = i != kTevNotFound;
    if (i == kTevNotFound) {
        if (!(e.modifierFlags & (pf::ShiftKeyMask)) && !toggles(e.modifierFlags))
            unselectAll();
        return;
    }
    const auto t = cells_[i];
    if (part != CellPart::Image && part != CellPart::Caption && part != CellPart::None) {
        clickCellPart(part, t, e);
        mouseDownInCell_ = false;
        return;
    }
    // A double click on a selected thumbnail keeps the whole selection; an unselected one is
    // selected first, so listeners find it selected.
    if (e.clickCount >= 2) {
        if (!t->isSelected())
            selectThumbnail_expandSelection_postNotification(t, false, true);
        lastHit_ = t;
        postThumbEvent(this, kDoubleclickedThumbnailNotification, t, e.modifierFlags);
        mouseDownInCell_ = false;
        return;
    }
    // Renaming needs a plain click on the caption of the only selected thumbnail, which must also
    // be the last one hit. The first click on a caption therefore just selects; a later single
    // click opens the editor.
    if (part == CellPart::Caption && t->isSelected() && dispName_ && !toggles(e.modifierFlags) &&
        !(e.modifierFlags & pf::ShiftKeyMask) && selectedThumbnailsSetIgnoreFilter(false).size() == 1 &&
        lastHitThumbnail() == t) {
        beginInlineEditOfThumbnail(t);
        return;
    }
    if (e.modifierFlags & pf::ShiftKeyMask) {
        // Without an anchor the range is the clicked cell alone. An anchor past the end is clamped
        // to the last cell: 12 with 10 cells becomes 9. Both ends belong to the range.
        const std::size_t from = anchor_ == kTevNotFound ? i : std::min(anchor_, cells_.size() - 1);
        std::vector<TevKV3ThumbnailRef> range;
        for (std::size_t k = std::min(from, i); k <= std::max(from, i); ++k)
            range.push_back(cells_[k]);
        // Saved and put back, so the selection call cannot move the anchor. With the anchor at 5,
        // Shift-click on 7 takes 5 to 7, and then on 3 takes 3 to 5.
        const std::size_t keep = anchor_;
        selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(range, t, toggles(e.modifierFlags), true);
        anchor_ = keep == kTevNotFound ? i : keep;
    } else if (toggles(e.modifierFlags) || selectionMode_ == 1) {
        // In selection mode 1 a plain click toggles as well. The cell becomes the new anchor even
        // when this click deselects it.
        t->setSelected(!t->isSelected());
        lastHit_ = t;
        anchor_ = i;
        notifySelectionChanged(true, t->isSelected());
    } else if (!t->isSelected()) {
        selectThumbnail_expandSelection_postNotification(t, false, true);
    } else {
        // The selection is left whole, so pressing one of several selected thumbnails to drag them
        // does not drop the others. notifyMouseDownInSelected_ decides whether listeners hear of
        // it.
        lastHit_ = t;
        anchor_ = i;
        if (notifyMouseDownInSelected_)
            notifySelectionChanged(true, true);
    }
    postThumbEvent(this, kClickedThumbnailNotification, t, e.modifierFlags);
}

void TevKV3ThumbnailView::mouseDragged(pf::Event& e)
{
    if (dontAcceptMouseDown_ || !mouseDownInCell_ || dragStarted_ || !needDrag_)
        return;
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    // Less than 4 units of movement is still a click: an offset of (3, 2) is about 3.6 and
    // ignored, (3, 3) is about 4.2 and starts the drag.
    if (std::hypot(p.x - mouseDownPoint_.x, p.y - mouseDownPoint_.y) < 4)
        return;
    dragStarted_ = true;
    startDragFromEvent(e);
}

void TevKV3ThumbnailView::mouseUp(pf::Event&)
{
    mouseDownInCell_ = false;
}

void TevKV3ThumbnailView::rightMouseDown(pf::Event& e)
{
    if (dontAcceptMouseDown_)
        return;
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    const std::size_t i = thumbnailIndexAtPoint(p);
    // The thumbnail under the pointer is selected before the base class gets the event, so a menu
    // chosen by selection covers it. A press inside the selection leaves it unchanged.
    if (i != kTevNotFound && !cells_[i]->isSelected())
        selectThumbnail_expandSelection_postNotification(cells_[i], false, true);
    pf::View::rightMouseDown(e);
}

std::shared_ptr<pf::Menu> TevKV3ThumbnailView::menuForEvent(const pf::Event& e)
{
    const std::size_t selected = selectedThumbnailsSetIgnoreFilter(false).size();
    // Slot 0 serves an empty selection, 1 a single thumbnail and 2 two or more: five selected give
    // min(5, 2) = 2. An empty slot leaves the choice to the delegate, then to the base class.
    if (const auto& lent = lentMenus_[std::min<std::size_t>(selected, 2)])
        return lent;
    if (delegate_)
        if (auto answer = delegate_->thumbnailView_needMenuForEvent(this, e))
            return *answer;
    return pf::View::menuForEvent(e);
}

void TevKV3ThumbnailView::setVisibleScrollPopUp(bool on)
{
    // Repeating the current state must not add a second observer, or each scroll would be handled
    // twice.
    if (on == scrollPopUp_)
        return;
    scrollPopUp_ = on;
    auto& nc = pf::NotificationCenter::defaultCenter();
    if (!on) {
        nc.removeObserver_name_object(this, pf::ClipView::kBoundsDidChangeNotification, nullptr);
        if (scrollPopUpController_)
            scrollPopUpController_->hideWindow(false);
        return;
    }
    // Every clip view tells; the one around this view counts.
    nc.addObserver_selector_name_object(
        this,
        [this](const pf::Notification& n) {
            // The scroll view is looked up at each notification, so the filter stays right when
            // the view moves into another one. The block holds a plain this, so the observer must
            // be removed before the view is destroyed.
            auto* scroll = enclosingScrollView();
            if (scroll && n.object() == scroll->contentView().get())
                scrollPositionChanged();
        },
        pf::ClipView::kBoundsDidChangeNotification, nullptr);
}

TevKV3ScrollPopUpWindowController& TevKV3ThumbnailView::scrollPopUpWindowController()
{
    if (!scrollPopUpController_)
        scrollPopUpController_ = std::make_unique<TevKV3ScrollPopUpWindowController>();
    return *scrollPopUpController_;
}

// Takes the first cell in index order that touches the visible rectangle. If it has no usable
// shooting date the text is empty; later cells are not tried, and scrollPositionChanged then
// leaves the pop-up alone.
std::string TevKV3ThumbnailView::scrollPopUpText() const
{
    const pf::Rect vis = visibleRectInView();
    if (vis.size.height <= 0)
        return {};
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (!thumbFrameWithThumbnailIndex(i).intersects(vis))
            continue;
        const std::uint64_t shot = cells_[i] ? cells_[i]->shootingDateTime() : 0;
        auto c = shot ? TevKV3Date::dateComponentsWithUllValue(shot) : std::nullopt;
        if (!c)
            return {};
        return ZRUtilsFormatDateComponentsWithPattern(ZRUtilsGetLocalizedDateFormatString(1), c->year, c->month, c->day);
    }
    return {};
}

// The pop-up follows the scrolling of the view that holds the top of what is on screen.
void TevKV3ThumbnailView::scrollPositionChanged()
{
    if (!scrollPopUp_)
        return;
    // The data source's option can veto the pop-up, but only when validInfo marks that setting as
    // given; otherwise the view's own flag decides.
    if (auto ds = dataSource_ ? dataSource_->thumbViewOption() : nullptr)
        if ((ds->validInfo() & TevKV3ThumbnailViewOption::kValidScrollPopUp) && !ds->visibleScrollPopUp())
            return;
    auto* scroll = enclosingScrollView();
    if (!scroll || isHidden() || !window())
        return;
    const pf::Rect shown = scroll->documentVisibleRect();
    const pf::Rect mine = frame();
    // The start is included and the end is not, so of two stacked views only one answers: with
    // frames 0 to 500 and 500 to 900, a top of 500 belongs to the second.
    if (shown.origin.y < mine.origin.y || shown.origin.y >= mine.maxY())
        return;
    const std::string text = scrollPopUpText();
    if (text.empty())
        return;
    double position = 0;
    // Fraction of the scrollable distance: a document 2000 high, shown 500 at a time and scrolled
    // to 750, gives 750 / 1500 = 0.5. A document that fits keeps 0, which avoids dividing by zero.
    if (auto doc = scroll->documentView(); doc && doc->frame().height() > shown.height())
        position = shown.origin.y / (doc->frame().height() - shown.height());
    scrollPopUpWindowController().showText_inScrollView_position(text, *scroll, position);
}

void TevKV3ThumbnailView::scrollWheel(pf::Event& e)
{
    auto* scroll = enclosingScrollView();
    if (!scroll || !scroll->documentView() || e.deltaY == 0 || rowTops_.size() < 2) {
        pf::View::scrollWheel(e);
        return;
    }
    // One notch of the wheel (a delta of 1) moves one row.
    const double row = lineHeightOfRow(0);
    pf::Point o = scroll->contentView()->bounds().origin;
    // The sign follows the clip view's axis. With rows 120 high and a delta of 1, origin.y drops
    // by 120 in a flipped view and rises by 120 otherwise; both move towards the top.
    o.y -= e.deltaY * row * (scroll->contentView()->isFlipped() ? 1 : -1);
    scroll->scrollToPoint(o);
    requestVisiblePictures();
}

bool TevKV3ThumbnailView::becomeFirstResponder()
{
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kTevKV3ThumbnailViewBecomeFirstResponder, this);
    if (delegate_)
        delegate_->thumbnailViewBecomeFirstResponder(this);
    return true;
}

void TevKV3ThumbnailView::keyDown(pf::Event& e)
{
    // While a name is being edited the view swallows the keys it gets, so Delete or an arrow
    // cannot act on the thumbnails behind the editor. Escape drops the edit.
    if (editor_) {
        if (e.keyCode == pf::KeyCode::Escape)
            endInlineEdit(false);
        return;
    }
    const bool browse = (displayAttribute_ & kTevThumbDisplayBrowse) != 0;
    switch (e.keyCode) {
    case pf::KeyCode::Delete:
    case pf::KeyCode::ForwardDelete:
        // Nothing is deleted here: the key is only announced, under a name that depends on the
        // browse attribute.
        postThumbEvent(this, browse ? kDeleteKeyDownInThumbnailNotification : kDeleteKeyDownInExtThumbnailNotification,
                       lastHitThumbnail(), e.modifierFlags);
        return;
    case pf::KeyCode::Return:
    case pf::KeyCode::Enter: {
        // The first selected thumbnail stands in when there is no last hit. In browse mode
        // listeners get the same notification as for a double click.
        auto t = lastHitThumbnail();
        if (!t) {
            auto sel = selectedThumbnailsSetIgnoreFilter(false);
            if (!sel.empty())
                t = sel.front();
        }
        postThumbEvent(this, browse ? kDoubleclickedThumbnailNotification : kEnterKeyDownInExtThumbnailNotification, t,
                       e.modifierFlags);
        return;
    }
    case pf::KeyCode::LeftArrow:
    case pf::KeyCode::RightArrow:
    case pf::KeyCode::UpArrow:
    case pf::KeyCode::DownArrow:
    case pf::KeyCode::Home:
    case pf::KeyCode::End:
    case pf::KeyCode::PageUp:
    case pf::KeyCode::PageDown: {
        if (cells_.empty())
            return;
        // Signed arithmetic is needed: Up from cell 2 with 5 columns gives -3, which the clamp
        // below turns into 0, where an unsigned index would wrap round.
        const long last = long(cells_.size()) - 1;
        std::size_t i = lastHitThumbnailIndex();
        // Stays 0 when nothing was hit before, so the first arrow or page key goes to the first
        // thumbnail.
        long next = 0;
        if (e.keyCode == pf::KeyCode::Home) {
            next = 0;
        } else if (e.keyCode == pf::KeyCode::End) {
            next = last;
        } else if (i != kTevNotFound) {
            long step = long(columns_);
            if (e.keyCode == pf::KeyCode::LeftArrow || e.keyCode == pf::KeyCode::RightArrow)
                step = 1;
            if (e.keyCode == pf::KeyCode::PageUp || e.keyCode == pf::KeyCode::PageDown) {
                // As many rows as the screen shows.
                const double row = std::max(1.0, lineHeightOfRow(0));
                step = long(columns_) * std::max(1L, long(std::floor(visibleRectInView().size.height / row)));
            }
            const long dir = (e.keyCode == pf::KeyCode::LeftArrow || e.keyCode == pf::KeyCode::UpArrow ||
                              e.keyCode == pf::KeyCode::PageUp)
                                 ? -1
                                 : 1;
            // Moves stop at the ends instead of wrapping: Down from index 7 of 10 cells with 5
            // columns asks for 12 and lands on 9.
            next = std::clamp(long(i) + dir * step, 0L, last);
        }
        const auto t = cells_[std::size_t(next)];
        if (e.modifierFlags & pf::ShiftKeyMask) {
            // Shift extends from the anchor to the new thumbnail.
            const std::size_t from = anchor_ == kTevNotFound || anchor_ >= cells_.size() ? std::size_t(next) : anchor_;
            std::vector<TevKV3ThumbnailRef> range;
            for (std::size_t k = std::min(from, std::size_t(next)); k <= std::max(from, std::size_t(next)); ++k)
                range.push_back(cells_[k]);
            selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(range, t, false, true);
            // Put back as in mouseDown, so the range can shrink again: from anchor 4, reaching 6
            // selects 4 to 6 and returning to 5 selects 4 to 5.
            anchor_ = from;
        } else {
            selectThumbnail_expandSelection_postNotification(t, false, true);
        }
        scrollToThumbnail(t);
        return;
    }
    default:
        break;
    }
    const bool command = (e.modifierFlags & (pf::CommandKeyMask | pf::ControlKeyMask)) != 0;
    if (command && e.keyCode == pf::KeyCode::A) {
        selectAll();
        return;
    }
    // A shortcut that returns false, such as paste with no files on the pasteboard, goes on to the
    // base class.
    if (command && ((e.keyCode == pf::KeyCode::C && copy(this)) || (e.keyCode == pf::KeyCode::X && cut(this)) ||
                    (e.keyCode == pf::KeyCode::V && paste(this))))
        return;
    // Typed keys are announced (the window's A and B keys for the selection boxes);
    // the event goes on up the responder chain as well.
    if (!command && !e.characters.empty())
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            kThumbnailKeyDownNotification, this, pf::Dictionary{{kThumbnailKeyDownEventKey, pf::Value(e.characters)}});
    pf::View::keyDown(e);
}

// Copy, cut and paste of files.

namespace {

// Folders and thumbnails without a path are left out, so the list can be shorter than the
// selection, or empty.
std::vector<std::string> selectedFilePaths(const std::vector<TevKV3ThumbnailRef>& selection)
{
    std::vector<std::string> paths;
    for (const auto& t : selection)
        if (t && !t->isDirectory() && !t->fullPath().empty())
            paths.push_back(t->fullPath());
    return paths;
}

} // namespace

bool TevKV3ThumbnailView::copy(pf::Object*)
{
    return ZRPutFilesOnPasteboard(selectedFilePaths(selectedThumbnailsSetIgnoreFilter(false)), false);
}

bool TevKV3ThumbnailView::cut(pf::Object*)
{
    return ZRPutFilesOnPasteboard(selectedFilePaths(selectedThumbnailsSetIgnoreFilter(false)), true);
}

// The view does not touch the files itself: listeners get the paths and the cut flag, which tells
// a move from a copy. False means there was nothing to paste.
bool TevKV3ThumbnailView::paste(pf::Object*)
{
    const ZRPasteboardFiles files = ZRFilesOnPasteboard();
    if (files.paths.empty())
        return false;
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        kPasetFileToThumbnailViewNotification, this,
        pf::Dictionary{{kThumbPasteFilenameKey, pf::Value(pf::Array(files.paths.begin(), files.paths.end()))},
                       {kThumbPasteCutFilesKey, pf::Value(files.cut)}});
    return true;
}

// Groups.

bool TevKV3ThumbnailView::openGroup_applyToStorage_commit(const TevKV3ThumbnailRef& group, bool applyToStorage,
                                                          bool commit)
{
    return setGroup_opened_applyToStorage_commit(group, true, applyToStorage, commit);
}

bool TevKV3ThumbnailView::closeGroup_applyToStorage_commit(const TevKV3ThumbnailRef& group, bool applyToStorage,
                                                           bool commit)
{
    return setGroup_opened_applyToStorage_commit(group, false, applyToStorage, commit);
}

// Serves both opening and closing. The result is false for null or a thumbnail that is no group,
// and true otherwise whatever the catalogue answers, since the state in the view has changed by
// then.
bool TevKV3ThumbnailView::setGroup_opened_applyToStorage_commit(const TevKV3ThumbnailRef& group, bool open,
                                                                bool applyToStorage, bool commit)
{
    if (!group || group->kind() != kTevThumbKindGroup)
        return false;
    group->setGroupOpened(open);
    if (applyToStorage && group->groupID()) {
        ITevDB4FileDBMgr* mgr = nullptr;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &mgr) == kTevDB4_OK && mgr) {
            ITevDB4FileGroupRecord* rec = nullptr;
            if (mgr->GetGroupRecordByID(group->groupID(), &rec) == kTevDB4_OK && rec) {
                rec->SetOpenState(open);
                // The commit follows only a successful update. A caller passing false for commit
                // has to commit later for the state to last.
                if (mgr->UpdateGroupRecord(group->groupID(), rec) == kTevDB4_OK && commit)
                    mgr->Commit(kTevDB4CommitGroupStates);
                rec->Release();
            }
            mgr->Release();
        }
    }
    // Closing deselects the members, so none stays selected while out of sight.
    if (!open)
        for (const auto& m : group->memberThumbnails())
            m->setSelected(false);
    if (dataSource_) {
        // The source has to rebuild its order first; only then is the view told to take over the
        // result.
        dataSource_->rearrange();
        dataSourceDidPrepare(dataSource_);
    }
    return true;
}

void TevKV3ThumbnailView::openAllGroups_applyToStorage(bool applyToStorage)
{
    for (const auto& t : thumbnailsIgnoreFilter(true))
        if (t->kind() == kTevThumbKindGroup && !t->isGroupOpened())
            openGroup_applyToStorage_commit(t, applyToStorage, true);
}

void TevKV3ThumbnailView::closeAllGroups_applyToStorage(bool applyToStorage)
{
    for (const auto& t : thumbnailsIgnoreFilter(true))
        if (t->kind() == kTevThumbKindGroup && t->isGroupOpened())
            closeGroup_applyToStorage_commit(t, applyToStorage, true);
}

// Inline rename.

bool TevKV3ThumbnailView::beginInlineEditOfThumbnail(const TevKV3ThumbnailRef& t)
{
    // Only a thumbnail with a cell in this view can be edited, and only while names are shown. A
    // refusal leaves an edit already running untouched.
    const std::size_t i = indexOfThumbnail(t.get());
    if (i == kTevNotFound || !dispName_)
        return false;
    if (editor_)
        endInlineEdit(true);
    const TevThumbCellLayout L = cellLayoutForFrame(thumbFrameWithThumbnailIndex(i), t.get());
    editor_ = std::make_shared<TevInlineTextEditor>(
        pf::Rect{L.caption.origin, pf::Size{L.caption.size.width, 18}});
    editor_->setEditable(true);
    // The editor keeps the text it starts with, so the end can tell a change.
    editor_->beginEditingWithString(t->title().empty() ? t->fileName() : t->title());
    editing_ = t;
    // The editor must be in the window before it can become first responder. The delegate comes
    // last, when text and selection are set, so it can still adjust them.
    addSubview(editor_);
    if (window())
        window()->makeFirstResponder(editor_.get());
    editor_->selectText();
    if (delegate_)
        delegate_->thumbnailView_beginInlineEdit_thumbnail_withEditor(this, std::int64_t(i), t, editor_.get());
    return true;
}

void TevKV3ThumbnailView::endInlineEdit(bool accept)
{
    auto editor = editor_;
    auto t = editing_.lock();
    // The members are cleared first and the work goes on with local references. If removing the
    // editor or calling the delegate leads back here, the second call finds no editor and returns,
    // so one edit is not applied twice.
    editor_.reset();
    editing_.reset();
    if (!editor)
        return;
    const std::string text = editor->stringValue();
    editor->removeFromSuperview();
    bool accepted = false;
    if (accept && t) {
        const std::string old = t->title().empty() ? t->fileName() : t->title();
        // Unchanged text counts as accepted without a rename. Changed text counts only if the
        // rename succeeds, so the delegate can be told false although accept was true.
        accepted = text == old || t->setFileName_applyToStorage_commit(text, true, true);
        if (accepted && text != old && dataSource_)
            dataSource_->rearrange();
    }
    const std::size_t i = t ? indexOfThumbnail(t.get()) : kTevNotFound;
    if (delegate_ && t)
        delegate_->thumbnailView_endInlineEdit_thumbnail_withEditor_accept(this, std::int64_t(i), t, editor.get(),
                                                                           accepted);
    // The reload waits until the delegate has been told; a refused or cancelled edit needs only
    // the redraw.
    if (dataSource_ && accepted)
        dataSourceDidPrepare(dataSource_);
    setNeedsDisplay();
}
