/*
 * Lays out a row of controls from left to right and turns clicks into calls on a delegate, which
 * does the real work. The display info is read once, while the bar is built; a control it leaves
 * out stays a null pointer, so later code tests each pointer before use. Most plain buttons meet
 * in one dispatcher that compares the sender with the stored pointers, while marks and selection
 * boxes send number tags. Stepping is handled here: it asks the delegate for the strip and the
 * current thumbnail, then selects the neighbour.
 */
#include "sdk/thumbnails/TevControlAreaViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

namespace {

// Without a localizer the ID itself is returned, so a control still gets some text.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

// In a bar 30 high, a button 22 high starts at (30 - 22) / 2 = 4, which centres it.
constexpr double kButtonHeight = 22, kGap = 2, kGroupGap = 10;

} // namespace

// A null info is replaced by the default set, so the building code can use info_ without a check.
// The delegate is a plain pointer that is not owned: it must outlive the controller or be cleared
// with setDelegate.
TevControlAreaViewController::TevControlAreaViewController(const TevControlAreaDispInfoRef& info,
                                                           TevControlAreaViewControllerDelegate* delegate)
    : info_(info ? info : TevControlAreaDispInfo::dispInfo()), delegate_(delegate)
{
}

// The timer's block captures this, so the timer has to be stopped before the members go away.
TevControlAreaViewController::~TevControlAreaViewController()
{
    stopAnimationOfISystemButton();
}

// Places the button at the layout cursor x_ and moves the cursor past it: the first button, 28
// wide at 4, leaves the cursor at 34. The handler passes the clicked control on as the sender,
// which command and addColorMark rely on to tell buttons apart.
std::shared_ptr<pf::Button> TevControlAreaViewController::addButton(
    const std::string& title, const std::string& tipID, double width,
    void (TevControlAreaViewController::*action)(pf::Object*), int tag)
{
    auto b = std::make_shared<pf::Button>(pf::Rect(x_, (kHeight - kButtonHeight) / 2, width, kButtonHeight));
    b->setTitle(title);
    if (!tipID.empty())
        b->setToolTip(text(tipID));
    b->setTag(tag);
    b->setHandler([this, action](pf::Control& c) { (this->*action)(&c); });
    bar_->addSubview(b);
    x_ += width + kGap;
    return b;
}

void TevControlAreaViewController::addControlsToView(const std::shared_ptr<pf::View>& parent)
{
    // An existing bar ends the call, as a second run would add the controls again and continue
    // from the old cursor.
    if (bar_ || !parent)
        return;
    bar_ = std::make_shared<pf::View>(pf::Rect(0, 0, parent->bounds().width(), kHeight));
    bar_->setAutoresizingMask(pf::ViewWidthSizable);
    parent->addSubview(bar_);
    using C = TevControlAreaViewController;
    auto toggle = [](const std::shared_ptr<pf::Button>& b) { b->setButtonType(pf::ButtonType::PushOnPushOff); };

    // The order of these blocks is the order on screen. A group that is left out does not move the
    // cursor, so the next one takes its place.
    if (info_->visibleThumbnailNavigationView()) {
        previous_ = addButton("\u25C0", "IDGZ_KV2_PREVIOUS_IMAGE", 28, &C::goPrevious, kPreviousTag);
        position_ = pf::TextField::labelWithString("");
        position_->setFrame(pf::Rect(x_, (kHeight - 16) / 2, 70, 16));
        position_->setAlignment(pf::TextAlignment::Center);
        bar_->addSubview(position_);
        x_ += 70 + kGap;
        next_ = addButton("\u25B6", "IDGZ_KV2_NEXT_IMAGE", 28, &C::goNext, kNextTag);
        x_ += kGroupGap;
    }
    if (info_->visibleScaleScrollButtons()) {
        // Radio mode keeps one tool chosen at a time. The cell tags 0 to 2 follow the order of the
        // two text tables, so titles, tips and tool numbers must be changed together.
        tools_ = std::make_shared<pf::Matrix>(pf::Rect(x_, (kHeight - kButtonHeight) / 2, 3 * 30 + 2, kButtonHeight),
                                              pf::MatrixMode::Radio, pf::ButtonType::PushOnPushOff, 1, 3);
        tools_->setCellSize(pf::Size(30, kButtonHeight));
        static const char* titles[] = {"+", "\u2212", "\u2725"};
        static const char* tips[] = {"IDGZ_KV2_TOOL_ZOOM_IN", "IDGZ_KV2_TOOL_ZOOM_OUT", "IDGZ_KV2_TOOL_HAND"};
        for (long i = 0; i < 3; ++i) {
            auto cell = tools_->cellAtRow_column(0, i);
            cell->setTitle(titles[i]);
            cell->setTag(i);
            cell->setToolTip(text(tips[i]));
        }
        tools_->setHandler([this](pf::Control&) {
            if (delegate_)
                delegate_->controlAreaViewControllerSelectedTool(*this);
        });
        bar_->addSubview(tools_);
        x_ += tools_->frame().width() + kGroupGap;
    }
    if (info_->visibleFitActualSizeButtons()) {
        fit_ = addButton(text("IDGZ_KV2_FIT"), "IDGZ_KV2_FIT_TIP", 44, &C::command);
        actual_ = addButton("100%", "IDGZ_KV2_ACTUAL_SIZE_TIP", 48, &C::command);
        x_ += kGroupGap;
    }
    if (info_->visibleHiliteShadowButtons()) {
        hilite_ = addButton("\u25D0", "IDGZ_KV2_SHOW_HILITE_TIP", 32, &C::command);
        shadow_ = addButton("\u25D1", "IDGZ_KV2_SHOW_SHADOW_TIP", 32, &C::command);
        toggle(hilite_);
        toggle(shadow_);
        x_ += kGroupGap;
    }
    if (info_->visibleRotateButtons()) {
        rotateCCW_ = addButton("\u21BA", "IDGZ_ROTATE_COUNTERCLOCKWISE", 28, &C::command);
        rotateCW_ = addButton("\u21BB", "IDGZ_ROTATE_CLOCKWISE", 28, &C::command);
        x_ += kGroupGap;
    }
    if (info_->visibleFocusFrameButton()) {
        focus_ = addButton("\u25A3", "IDGZ_KV2_FOCUS_FRAME_TIP", 28, &C::command);
        toggle(focus_);
    }
    // The grid button is built whatever the info says, and starts hidden until
    // setVisibleGridLineButton shows it. It keeps its place in the row while hidden, so showing it
    // moves nothing else.
    grid_ = addButton("#", "IDGZ_KV2_GRID_TIP", 28, &C::command);
    toggle(grid_);
    grid_->setHidden(true);
    x_ += kGroupGap;
    if (info_->visibleMarkButtons()) {
        // Buttons 1, 2 and 3 get tags 700, 701 and 702, and the remove button gets 703.
        // addColorMark accepts just this range.
        for (int i = 0; i < 3; ++i)
            marks_.push_back(addButton(std::string(1, char('1' + i)), "IDGZ_KV2_COLOR_MARK_TIP", 24, &C::addColorMark, 700 + i));
        marks_.push_back(addButton("\u00D7", "IDGZ_KV2_REMOVE_COLOR_MARK_TIP", 24, &C::addColorMark, 703));
        x_ += kGroupGap;
        selA_ = addButton("A", "IDGZ_KV2_SELECTION_A_TIP", 24, &C::addOrRemoveSelectionA, 823);
        selB_ = addButton("B", "IDGZ_KV2_SELECTION_B_TIP", 24, &C::addOrRemoveSelectionB, 824);
        x_ += kGroupGap;
    }
    if (info_->visibleXLBButtons()) {
        screenLink_ = addButton(text("IDGZ_XLB_LINK"), "IDGZ_XLB_SCREEN_LINK", 52, &C::command);
        toggle(screenLink_);
        xlbLayout_ = std::make_shared<pf::PopUpButton>(pf::Rect(x_, (kHeight - kButtonHeight) / 2, 150, kButtonHeight));
        static const std::pair<int, const char*> layouts[] = {
            {21, "IDGZ_XLB_LAYOUT_21"}, {31, "IDGZ_XLB_LAYOUT_31"}, {12, "IDGZ_XLB_LAYOUT_12"},
            {13, "IDGZ_XLB_LAYOUT_13"}, {22, "IDGZ_XLB_LAYOUT_22"}};
        for (const auto& [tag, id] : layouts) {
            // Each tag is set on the item just added, so the delegate can read the chosen layout
            // from the tag and not from the translated title.
            xlbLayout_->addItemWithTitle(text(id));
            xlbLayout_->lastItem()->setTag(tag);
        }
        xlbLayout_->setToolTip(text("IDGZ_XLB_LAYOUT_TIP"));
        xlbLayout_->setHandler([this](pf::Control&) {
            if (delegate_)
                delegate_->controlAreaViewControllerChangeXLBLayout(*this);
        });
        bar_->addSubview(xlbLayout_);
        x_ += 150 + kGroupGap;
    }
    if (info_->visibleISystemButton()) {
        iSystem_ = addButton("HQ", "IDGZ_KV2_HIGH_RES_TIP", 36, &C::command, 830);
        iSystem_->setAutoresizingMask(pf::ViewMinXMargin);
    }
    // No thumbnail is known yet, so the navigation, mark and selection buttons start disabled.
    updateControlsWithThumbnail_thumbIndex_thumbCount(nullptr, kTevNotFound, 0);
}

// The index counts from zero and the text from one: index 2 of 5 shows "3 / 5". With no valid
// index the text is "- / 5", and it is empty when the strip is empty.
void TevControlAreaViewController::updateControlsWithThumbnail_thumbIndex_thumbCount(const TevKV3ThumbnailRef& t,
                                                                                    std::size_t index,
                                                                                    std::size_t count)
{
    const bool found = t && index != kTevNotFound && index < count;
    if (position_)
        position_->setStringValue(found ? std::to_string(index + 1) + " / " + std::to_string(count)
                                        : (count ? "- / " + std::to_string(count) : std::string()));
    if (previous_)
        previous_->setEnabled(found && index > 0);
    if (next_)
        next_->setEnabled(found && index + 1 < count);
    // Marks and selection boxes depend on the thumbnail alone, not on its index: it needs a path
    // and must not be a folder.
    const bool file = t && !t->fullPath().empty() && !t->isDirectory();
    for (const auto& m : marks_)
        m->setEnabled(file);
    if (selA_)
        selA_->setEnabled(file);
    if (selB_)
        selB_->setEnabled(file);
}

// Asks the delegate for the strip and thumbnail at each step, so no position is stored here that
// could go stale. It stops at both ends without wrapping.
void TevControlAreaViewController::step(int delta)
{
    if (!delegate_)
        return;
    TevKV3ThumbnailView* strip = delegate_->controlAreaViewControllerNeedThumbnailView(*this);
    TevKV3ThumbnailRef current = delegate_->controlAreaViewControllerNeedCurThumbnail(*this);
    if (!strip || !current)
        return;
    const std::size_t index = strip->indexOfThumbnail(current.get());
    const std::size_t count = strip->numberOfThumbnails();
    // The test for index 0 comes before the subtraction below, since an unsigned 0 - 1 would
    // become a huge number. With 5 thumbnails, index 4 gives 5 >= 5 and stops the forward step.
    if (index == kTevNotFound || (delta < 0 && index == 0) || (delta > 0 && index + 1 >= count))
        return;
    auto target = strip->thumbnailAtIndex(delta < 0 ? index - 1 : index + 1);
    if (!target)
        return;
    // The selection is replaced, not extended, and its notice is posted here, so observers may
    // hear of the change before the delegate does.
    strip->selectThumbnail_expandSelection_postNotification(target, false, true);
    strip->scrollToThumbnail(target);
    delegate_->controlAreaViewController_didMoveToThumbnail(*this, target);
}

void TevControlAreaViewController::goNext(pf::Object*)
{
    step(+1);
}

void TevControlAreaViewController::goPrevious(pf::Object*)
{
    step(-1);
}

// A sender that is not a button, or has a tag outside 700 to 703, is ignored, so other tags cannot
// reach the delegate this way.
void TevControlAreaViewController::addColorMark(pf::Object* sender)
{
    auto* b = dynamic_cast<pf::Button*>(sender);
    if (b && delegate_ && b->tag() >= 700 && b->tag() <= 703)
        delegate_->controlAreaViewController_command(*this, int(b->tag()));
}

// The tag is fixed and the sender unused, so this can be called from something other than the
// button.
void TevControlAreaViewController::addOrRemoveSelectionA(pf::Object*)
{
    if (delegate_)
        delegate_->controlAreaViewController_command(*this, 823);
}

void TevControlAreaViewController::addOrRemoveSelectionB(pf::Object*)
{
    if (delegate_)
        delegate_->controlAreaViewController_command(*this, 824);
}

void TevControlAreaViewController::command(pf::Object* sender)
{
    // The null check also guards the comparisons below: a button that was not built is a null
    // pointer, and a null sender would match the first such one.
    if (!delegate_ || !sender)
        return;
    auto& d = *delegate_;
    if (sender == fit_.get())
        d.controlAreaViewControllerFit(*this);
    else if (sender == actual_.get())
        d.controlAreaViewControllerActualSize(*this);
    else if (sender == hilite_.get())
        d.controlAreaViewControllerShowHilite(*this);
    else if (sender == shadow_.get())
        d.controlAreaViewControllerShowShadow(*this);
    else if (sender == rotateCW_.get())
        d.controlAreaViewControllerRotateCW(*this);
    else if (sender == rotateCCW_.get())
        d.controlAreaViewControllerRotateCCW(*this);
    else if (sender == focus_.get())
        d.controlAreaViewControllerToggleFocusFrame(*this);
    else if (sender == grid_.get())
        d.controlAreaViewControllerShowHideGridLine(*this);
    else if (sender == iSystem_.get())
        d.controlAreaViewControllerShowHighResImage(*this);
    else if (sender == screenLink_.get())
        d.controlAreaViewControllerToggleScreenLink(*this);
}

// Menu items follow the state last given to the buttons, and are off when the buttons were not
// built. An empty result means the tag is not handled here, which differs from false.
std::optional<bool> TevControlAreaViewController::validateMenuItem(pf::MenuItem& item) const
{
    if (item.tag() == kNextTag)
        return next_ && next_->isEnabled();
    if (item.tag() == kPreviousTag)
        return previous_ && previous_->isEnabled();
    return std::nullopt;
}

void TevControlAreaViewController::setVisibleGridLineButton(bool on)
{
    if (grid_)
        grid_->setHidden(!on);
}

// Enables the button and starts the blinking afresh, so a second call changes the pace instead of
// adding a second timer. An interval of zero or less becomes 0.07.
void TevControlAreaViewController::startAnimationOfISystemButtonWithInterval(double seconds)
{
    if (!iSystem_)
        return;
    if (!iSystem_->isEnabled())
        iSystem_->setEnabled(true);
    stopAnimationOfISystemButton();
    blink_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        seconds > 0 ? seconds : 0.07, this,
        [this](pf::Timer&) {
            // Each tick flips the state, so the first one dims the button and a full cycle takes
            // two intervals, 0.14 at the default pace.
            blinkOn_ = !blinkOn_;
            if (iSystem_)
                iSystem_->setAlphaValue(blinkOn_ ? 0.45 : 1.0);
        },
        true);
}

void TevControlAreaViewController::stopAnimationOfISystemButton()
{
    if (blink_) {
        blink_->invalidate();
        blink_.reset();
    }
    // The state and opacity are reset even when no timer runs, so the button is never left dimmed
    // and the next start begins from the bright phase.
    blinkOn_ = false;
    if (iSystem_)
        iSystem_->setAlphaValue(1.0);
}
