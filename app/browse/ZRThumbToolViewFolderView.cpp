/*
 * Lays out a bar of controls in two groups that grow from the left and right edges towards each
 * other. A layout pass drops the old separators, builds both lists from the display information
 * and the colour-mark setting, places them by width, then hides controls until the groups no
 * longer collide. New controls, new display information, confirmed preferences and a changed size
 * each start such a pass. The lists hold raw pointers: the controls struct, the two extra view
 * members and the separator array keep the views alive. The sort pop-up is refilled from a saved
 * copy of its items.
 */
#include "app/browse/ZRThumbToolViewFolderView.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevSkinImageComposer.h"

#include <algorithm>
#include <cmath>

namespace {

// A null view counts as not listed, so callers can ask about controls the window never supplied.
bool contains(const std::vector<pf::View*>& list, const pf::View* v) {
    return v && std::find(list.begin(), list.end(), v) != list.end();
}

double maxX(const pf::View* v) { return v->frame().maxX(); }

} // namespace

ZRThumbToolViewFolderView::ZRThumbToolViewFolderView(const pf::Rect& frame) : TevKV3View(frame) {
    // Confirmed preferences may have changed the colour-mark setting.
    optionsObserver_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "zrOptionDlgPushedOkButtonNotification", nullptr, [this](const pf::Notification&) { changedApplicationOptions(); });
}

// The observer's block captures this bar, so it must be taken off before the bar is gone.
ZRThumbToolViewFolderView::~ZRThumbToolViewFolderView() { pf::NotificationCenter::defaultCenter().removeObserver(optionsObserver_); }

// Only the address of the defaults is kept, so they must outlive the bar.
void ZRThumbToolViewFolderView::setControls(Controls c, pf::UserDefaults& defaults) {
    c_ = std::move(c);
    defaults_ = &defaults;
    for (const ViewRef& v : std::initializer_list<ViewRef>{
             c_.thumbSizeSliderParentView, c_.sortPopParentView, c_.markButtonsParentView, c_.atrelButtonsParentView,
             c_.rotateCCWButton, c_.rotateCWButton, c_.deleteButton, c_.favoriteButton, c_.queryWithSNSUploadFlagButton,
             c_.turnOffSNSUploadFlagButton, c_.turnOffFavoriteButton, c_.focusFrameButton})
        if (v && v->superview() != this) addSubview(v);
    // The full item list is saved here because adjustSortPopupMenu empties the menu; without it a
    // kind once left out could not come back.
    if (c_.sortPop) {
        sortMenuItems_ = c_.sortPop->menu()->itemArray();
    }
    layoutControls();
}

// Nothing is placed here: the view gets its position and visibility in the next layout pass.
void ZRThumbToolViewFolderView::setFaceThumbButtonsParentView(const ViewRef& v) {
    faceParent_ = v;
    if (v && v->superview() != this) addSubview(v);
}

void ZRThumbToolViewFolderView::setSuggestionButton(const ViewRef& b) {
    suggestion_ = b;
    if (b && b->superview() != this) addSubview(b);
}

void ZRThumbToolViewFolderView::setDispInfo(const TevControlAreaDispInfoRef& info) {
    // info_ starts out null, so without infoSet_ a first call with null would look like a repeat
    // and skip the layout.
    if (infoSet_ && info == info_) return;
    info_ = info;
    infoSet_ = true;
    layoutControls();
    adjustSortPopupMenu();
    // A null view means no selection, so the selection buttons stay disabled until a thumbnail
    // view reports one.
    selectedThumbnailsChangedInView(nullptr);
}

// The button's own state decides when there is a button; focusFrame_ only remembers the last value
// passed to the setter.
bool ZRThumbToolViewFolderView::focusFrameButtonState() const {
    return c_.focusFrameButton ? c_.focusFrameButton->state() == pf::OnState : focusFrame_;
}

void ZRThumbToolViewFolderView::setFocusFrameButtonState(bool on) {
    focusFrame_ = on;
    if (c_.focusFrameButton) c_.focusFrameButton->setState(on ? pf::OnState : pf::OffState);
}

// False until setControls has supplied the defaults, which keeps both colour-mark groups out of
// the bar.
bool ZRThumbToolViewFolderView::colorMarksInBar() const {
    return defaults_ && defaults_->boolForKey("TevUDVisibleColorMarksInControlArea");
}

void ZRThumbToolViewFolderView::selectedThumbnailsChangedInView(TevKV3ThumbnailView* view) {
    const bool any = view && !view->selectedThumbnailsSetIgnoreFilter(true).empty();
    for (auto* b : {c_.favoriteButton.get(), c_.turnOffFavoriteButton.get(), c_.deleteButton.get(),
                    c_.turnOffSNSUploadFlagButton.get()})
        if (b) b->setEnabled(any);
}

void ZRThumbToolViewFolderView::adjustSortPopupMenu() {
    if (!c_.sortPop) return;
    auto& pop = *c_.sortPop;
    // The tag has to be read before the menu is emptied. Tag 0 is a valid choice, so -1 stands for
    // no selection.
    const long selected = pop.selectedItem() ? pop.selectedTag() : -1;
    pop.removeAllItems();
    // Without display information the mask has bits 0 to 8 set, and an item stays when its kind's
    // bit is among them.
    const unsigned allowed = info_ ? info_->visibleSortTypes() : 0x1FFu;
    for (const auto& item : sortMenuItems_)
        if (TevKV3SortKindVisibilityBit(int(item->tag())) & allowed) pop.menu()->addItem(item);
    pop.synchronizeTitleAndSelectedItem();
    if (selected >= 0) pop.selectItemWithTag(selected);
}

// The line is 1 wide at x 2 in a holder 5 wide, which leaves 2 on either side. The holder is
// recorded in separators_ so that removeSeparator can find it; adding it to the bar is the
// caller's part.
std::shared_ptr<TevKV3View> ZRThumbToolViewFolderView::createSeparatorView() {
    auto sep = std::make_shared<TevKV3View>(pf::Rect(0, 0, 5, bounds().height()));
    sep->addLayoutManager(std::make_shared<TevAlignLayoutManager>(2, 2));
    auto line = std::make_shared<TevKV3View>(pf::Rect(2, 0, 1, 22));
    line->setImageComposer(TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDC_CNTRL_AREA_SEPARATOR"));
    sep->addSubview(line);
    sep->layoutSubviewsWithLayoutManager();
    separators_.push_back(sep);
    return sep;
}

void ZRThumbToolViewFolderView::removeSeparator() {
    for (const auto& s : separators_) s->removeFromSuperview();
    separators_.clear();
}

void ZRThumbToolViewFolderView::insertSeparatorBefore(std::vector<pf::View*>& list, pf::View* next) {
    auto sep = createSeparatorView();
    addSubview_positioned_relativeTo(sep, pf::WindowOrderingMode::Above, next);
    list.push_back(sep.get());
}

// This is more than a query: it creates separators and adds them to the bar. removeSeparator has
// to run before each call, or the separators of the last pass pile up. Without display information
// the delete, rotate, favourite and mark controls can still appear, while the others need it to
// ask for them.
std::vector<pf::View*> ZRThumbToolViewFolderView::leftAlignedViews() {
    using I = TevControlAreaDispInfo;
    std::vector<pf::View*> list;
    const bool none = !info_;
    if (c_.deleteButton && (none || shown(&I::visibleDeleteButton))) list.push_back(c_.deleteButton.get());
    if (c_.turnOffSNSUploadFlagButton && shown(&I::visibleTurnOffSNSUploadFlagButton))
        list.push_back(c_.turnOffSNSUploadFlagButton.get());
    if (c_.turnOffFavoriteButton && shown(&I::visibleTurnOffFavoriteButton)) list.push_back(c_.turnOffFavoriteButton.get());
    if (c_.rotateCCWButton && c_.rotateCWButton && (none || shown(&I::visibleRotateButtons))) {
        if (!list.empty()) insertSeparatorBefore(list, c_.rotateCCWButton.get());
        list.push_back(c_.rotateCCWButton.get());
        list.push_back(c_.rotateCWButton.get());
    }
    // Favourite and marks share one separator when favourite already has one in front: delete,
    // line, favourite, marks. If favourite opens the list it has none, so the marks bring their
    // own: favourite, line, marks.
    bool favoriteSeparator = false;
    if (c_.favoriteButton && (none || shown(&I::visibleFavoriteButton))) {
        if (!list.empty()) {
            insertSeparatorBefore(list, c_.favoriteButton.get());
            favoriteSeparator = true;
        }
        list.push_back(c_.favoriteButton.get());
    }
    // No separator is left standing before a group that is not taken.
    if (colorMarksInBar() && c_.atrelButtonsParentView && (none || shown(&I::visibleMarkButtons))) {
        if (!favoriteSeparator && !list.empty()) insertSeparatorBefore(list, c_.atrelButtonsParentView.get());
        list.push_back(c_.atrelButtonsParentView.get());
    }
    if (suggestion_ && shown(&I::visibleSuggestionButton)) {
        if (!list.empty()) insertSeparatorBefore(list, suggestion_.get());
        list.push_back(suggestion_.get());
    }
    // rightAlignedViews tests the same flag negated, so the button lands in at most one of the two
    // groups.
    if (c_.queryWithSNSUploadFlagButton && shown(&I::visibleQuerySNSUploadFlagButton) && shown(&I::snsUploadFlagButtonIsLeft))
        list.push_back(c_.queryWithSNSUploadFlagButton.get());
    if (!list.empty() && std::any_of(separators_.begin(), separators_.end(),
                                     [&](const std::shared_ptr<TevKV3View>& s) { return s.get() == list.back(); }))
        list.pop_back();
    return list;
}

// The order runs from the right edge inwards: the slider comes first and stands outermost, the
// face switch comes last and stands nearest the left group.
std::vector<pf::View*> ZRThumbToolViewFolderView::rightAlignedViews() const {
    using I = TevControlAreaDispInfo;
    const bool none = !info_;
    std::vector<pf::View*> list;
    if (c_.thumbSizeSliderParentView && (none || shown(&I::visibleThumbnailSizeSlider)))
        list.push_back(c_.thumbSizeSliderParentView.get());
    if (c_.markButtonsParentView && colorMarksInBar() && (none || shown(&I::visibleQueryMarkButtons)))
        list.push_back(c_.markButtonsParentView.get());
    if (c_.focusFrameButton && (none || shown(&I::visibleFocusFrameButton))) list.push_back(c_.focusFrameButton.get());
    if (c_.queryWithSNSUploadFlagButton && (none || shown(&I::visibleQuerySNSUploadFlagButton)) &&
        !shown(&I::snsUploadFlagButtonIsLeft))
        list.push_back(c_.queryWithSNSUploadFlagButton.get());
    if (c_.sortPopParentView && (none || shown(&I::visibleSortPopUp))) list.push_back(c_.sortPopParentView.get());
    if (faceParent_ && shown(&I::visibleFaceThumbButtons)) list.push_back(faceParent_.get());
    return list;
}

// Containers are swapped for the controls inside them at the same index; a container without a
// known inner control stays as it is.
std::vector<pf::View*> ZRThumbToolViewFolderView::rightAlignedControls() const {
    std::vector<pf::View*> list = rightAlignedViews();
    for (auto& v : list) {
        if (v == c_.thumbSizeSliderParentView.get() && c_.thumbSizeSliderView) v = c_.thumbSizeSliderView.get();
        else if (v == c_.markButtonsParentView.get() && c_.markButtons) v = c_.markButtons.get();
        else if (v == c_.sortPopParentView.get() && c_.sortPop) v = c_.sortPop.get();
    }
    return list;
}

void ZRThumbToolViewFolderView::relocateLeftAlignedViews(const std::vector<pf::View*>& views) {
    double x = bounds().origin.x;
    for (auto* v : views) {
        v->setFrameOrigin(pf::Point(x, v->frame().origin.y));
        x += v->frame().width();
    }
}

// The first view ends at the right edge and the next ones go to its left. In a bar 500 wide,
// widths 100 and 40 give origins 400 and 360.
void ZRThumbToolViewFolderView::relocateRightAlignedViews(const std::vector<pf::View*>& views) {
    double x = bounds().origin.x + bounds().width();
    for (auto* v : views) {
        x -= v->frame().width();
        v->setFrameOrigin(pf::Point(x, v->frame().origin.y));
    }
}

// Hides base and everything further in, then returns the left edge of the view just outside it.
// With views at 400, 360 and 300 and the second as base, the last two vanish and 400 comes back.
// If base is outermost or not listed, the result is the bar's right edge. Fractions are cut off.
long ZRThumbToolViewFolderView::adjustVisibleOfRightAlignedControls_withBaseView(const std::vector<pf::View*>& right,
                                                                                  pf::View* base) {
    const long edge = long(bounds().origin.x + bounds().width());
    auto it = std::find(right.begin(), right.end(), base);
    if (it == right.end()) return edge;
    for (auto at = it; at != right.end(); ++at) (*at)->setHidden(true);
    return it == right.begin() ? edge : long((*(it - 1))->frame().origin.x);
}

// The mirror image: base and all views after it are hidden, and the right edge of the view before
// it is returned. A separator counts as that view: with delete at 0 to 30, a separator at 30 to 35
// and then base, the result is 35. An unlisted base hides nothing and gives 0.
long ZRThumbToolViewFolderView::adjustVisibleOfLeftAlignedControls_withBaseView(const std::vector<pf::View*>& left,
                                                                                 pf::View* base) {
    auto it = std::find(left.begin(), left.end(), base);
    if (it == left.end() || it == left.begin()) {
        if (it == left.begin() && it != left.end())
            for (auto at = it; at != left.end(); ++at) (*at)->setHidden(true);
        return 0;
    }
    for (auto at = it; at != left.end(); ++at) (*at)->setHidden(true);
    return long(maxX(*(it - 1)));
}

// Expects both lists already placed, since the fit is judged by frames. L is the right end of the
// left group and R the limit for it; both move as controls give way.
void ZRThumbToolViewFolderView::adjustVisibleOfRightAlignedControls_withRightAlignedViews_leftAlignedViews(
    const std::vector<pf::View*>& controls, const std::vector<pf::View*>& right, const std::vector<pf::View*>& left) {
    double L = left.empty() ? 0 : maxX(left.back());
    // R starts at the outermost right view, not the innermost: the right steps below run first and
    // lower or keep it, so the left group yields only to what they could not clear.
    double R = right.empty() ? bounds().width() : right.front()->frame().origin.x;
    // Everything listed is shown again first, so controls hidden in a narrow bar return once it is
    // wide enough.
    for (auto* v : right) v->setHidden(false);
    for (auto* v : left) v->setHidden(false);
    auto fitsRight = [&](const pf::View* v) { return v->frame().origin.x >= L; };
    auto fitsLeft = [&](const pf::View* v) { return maxX(v) <= R; };
    pf::View* face = faceParent_.get();
    pf::View* suggestion = suggestion_.get();
    const bool faceListed = contains(right, face);
    const bool suggestionListed = contains(left, suggestion);
    // The hiding call before this also hid the face switch, as it is last in the list, so it must
    // be shown again. With R at 400 and a width of 60 it goes to 340, which becomes the new R.
    auto replaceFace = [&] {
        face->setHidden(false);
        R -= face->frame().width();
        face->setFrameOrigin(pf::Point(R, face->frame().origin.y));
        R = face->frame().origin.x;
    };
    auto replaceSuggestion = [&] {
        suggestion->setFrameOrigin(pf::Point(L, suggestion->frame().origin.y));
        L = maxX(suggestion);
        suggestion->setHidden(false);
    };
    // A right control gives way; the face switch moves into its place.
    auto rightStep = [&](pf::View* container) {
        if (!contains(right, container)) return;
        if (!fitsRight(container)) {
            R = double(adjustVisibleOfRightAlignedControls_withBaseView(right, container));
            if (faceListed) replaceFace();
        } else if (faceListed && !fitsRight(face)) {
            // The container itself fits, but the face switch beyond it does not, so the container
            // is given up to keep the switch.
            R = double(adjustVisibleOfRightAlignedControls_withBaseView(right, container));
            replaceFace();
        }
    };
    // A left control gives way; the suggestion button moves into its place.
    auto leftStep = [&](pf::View* v) {
        if (!contains(left, v)) return;
        if (!fitsLeft(v)) {
            L = double(adjustVisibleOfLeftAlignedControls_withBaseView(left, v));
            if (suggestionListed) replaceSuggestion();
        } else if (suggestionListed && !fitsLeft(suggestion)) {
            // The same trade on the left: a control that fits is dropped so that the suggestion
            // button can stay.
            L = double(adjustVisibleOfLeftAlignedControls_withBaseView(left, v));
            replaceSuggestion();
        }
    };
    // The right controls and the right views name the same places: the controls
    // decide membership, their containers the fit.
    auto listed = [&](pf::View* control) { return control && contains(controls, control); };
    // Steps go from the inner controls outwards, and the slider has none. Say L is 300, with focus
    // frames at 360, sort at 280 and a face switch 60 wide at 220: sort is hidden, R becomes 360
    // and the switch moves to 300, where it just fits.
    rightStep(c_.sortPopParentView.get());
    if (listed(c_.queryWithSNSUploadFlagButton.get())) rightStep(c_.queryWithSNSUploadFlagButton.get());
    if (listed(c_.focusFrameButton.get())) rightStep(c_.focusFrameButton.get());
    if (listed(c_.markButtons.get())) rightStep(c_.markButtonsParentView.get());
    leftStep(c_.atrelButtonsParentView.get());
    leftStep(c_.favoriteButton.get());
    if (suggestionListed && !fitsLeft(suggestion)) {
        adjustVisibleOfLeftAlignedControls_withBaseView(left, suggestion);
        // The button's own origin is used, not the returned edge: after a move its neighbour in
        // the list may be a hidden view, while the visible group ends where the button began.
        L = suggestion->frame().origin.x;
    }
    pf::View* ccw = c_.rotateCCWButton.get();
    pf::View* cw = c_.rotateCWButton.get();
    if (contains(left, ccw) && !fitsLeft(ccw)) {
        L = double(adjustVisibleOfLeftAlignedControls_withBaseView(left, ccw));
    } else if (contains(left, cw) && !fitsLeft(cw)) {
        // When only the second rotate button is too far right, one of the pair survives: cw takes
        // the place of ccw. Both enter the list together, so ccw is not null here.
        L = double(adjustVisibleOfLeftAlignedControls_withBaseView(left, cw));
        ccw->setHidden(true);
        cw->setHidden(false);
        cw->setFrameOrigin(ccw->frame().origin);
    }
    // Checked after the left steps, because they may have lowered L enough for the switch to stay.
    if (faceListed && face->frame().origin.x < L) R = double(adjustVisibleOfRightAlignedControls_withBaseView(right, face));
    for (pf::View* v : {static_cast<pf::View*>(c_.turnOffSNSUploadFlagButton.get()),
                        static_cast<pf::View*>(c_.turnOffFavoriteButton.get()), static_cast<pf::View*>(c_.deleteButton.get())})
        if (contains(left, v) && !fitsLeft(v)) L = double(adjustVisibleOfLeftAlignedControls_withBaseView(left, v));
}

void ZRThumbToolViewFolderView::layoutControls() {
    // Stops a call that comes back in while views are moved or added; a nested pass would drop the
    // separators that the lists of the outer pass still point to.
    if (laying_) return;
    laying_ = true;
    removeSeparator();
    const auto left = leftAlignedViews();
    const auto right = rightAlignedViews();
    const auto controls = rightAlignedControls();
    // Placing comes before the fit check, which reads the new frames and may move the face switch,
    // the suggestion button or cw once more.
    relocateLeftAlignedViews(left);
    relocateRightAlignedViews(right);
    adjustVisibleOfRightAlignedControls_withRightAlignedViews_leftAlignedViews(controls, right, left);
    // Subviews in neither list were not taken this time. They are only hidden, not removed, so a
    // later pass can list and show them again.
    for (const auto& v : subviews())
        if (!contains(left, v.get()) && !contains(right, v.get())) v->setHidden(true);
    laying_ = false;
}

void ZRThumbToolViewFolderView::frameSizeDidChange(const pf::Size& old) {
    TevKV3View::frameSizeDidChange(old);
    layoutControls();
}
