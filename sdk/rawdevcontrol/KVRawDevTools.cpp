/*
 * Turns mouse and key events from the preview into scroll and zoom calls on its view. The multi
 * tool picks a tool once, at the press, and keeps it in active_ until mouseUp, so letting go of a
 * key in mid-drag doesn't change tools. Space is tracked through key events, while Alt and Shift
 * are read from the press itself.
 */
#include "sdk/rawdevcontrol/KVRawDevTools.h"

#include "platform/ui/Event.h"
#include "sdk/rawdevcontrol/KVRawDevView.h"

void KVRawDevHandTool::mouseDown(KVRawDevView& view, pf::Event& e) { last_ = view.pointOfEvent(e); }

void KVRawDevHandTool::mouseDragged(KVRawDevView& view, pf::Event& e)
{
    const pf::Point p = view.pointOfEvent(e);
    // The picture follows the mouse: a drag to the right shows more of the left.
    view.scrollBy(pf::Point(last_.x - p.x, last_.y - p.y));
    // Each drag event scrolls only by the step since the last one, so last_ must move along.
    last_ = p;
}

void KVRawDevZoomTool::mouseDown(KVRawDevView& view, pf::Event& e)
{
    const pf::Point p = view.pointOfEvent(e);
    pf::Point before;
    if (!view.convertViewPoint_toImagePoint_calcWithScreenImage(p, &before, false))
        return;
    // Alt reverses the direction: with direction 1 and Alt both sides are true, so the click zooms
    // in.
    if (((e.modifierFlags & pf::AlternateKeyMask) != 0) != (direction_ == 1))
        view.onZoomOut();
    else
        view.onZoomIn();
    // The clicked picture point stays under the mouse.
    pf::Point after;
    if (view.convertViewPoint_toImagePoint_calcWithScreenImage(p, &after, false)) {
        // Read after the zoom, since the shift is in view units at the new magnification.
        const double m = view.magnificationForOriginal();
        view.scrollBy(pf::Point((before.x - after.x) * m, (before.y - after.y) * m));
    }
}

void KVRawDevMultiTool::setTool_forSlot(const std::shared_ptr<KVRawDevTool>& tool, int slot)
{
    if (slot >= 0 && slot < int(slots_.size()))
        slots_[std::size_t(slot)] = tool;
}

std::shared_ptr<KVRawDevTool> KVRawDevMultiTool::toolForSlot(int slot) const
{
    return slot >= 0 && slot < int(slots_.size()) ? slots_[std::size_t(slot)] : nullptr;
}

int KVRawDevMultiTool::slotForModifierFlags(uint64_t flags) const
{
    int slot = kSlotPlain;
    // Alt wins over Shift, and Shift over Space, when several are held.
    if (flags & pf::AlternateKeyMask)
        slot = kSlotAlt;
    else if (flags & pf::ShiftKeyMask)
        slot = kSlotShift;
    else if (space_)
        slot = kSlotSpace;
    return slots_[std::size_t(slot)] ? slot : kSlotPlain;
}

void KVRawDevMultiTool::mouseDown(KVRawDevView& view, pf::Event& e)
{
    active_ = slots_[std::size_t(slotForModifierFlags(e.modifierFlags))];
    if (active_)
        active_->mouseDown(view, e);
}

void KVRawDevMultiTool::mouseDragged(KVRawDevView& view, pf::Event& e)
{
    if (active_)
        active_->mouseDragged(view, e);
}

void KVRawDevMultiTool::mouseUp(KVRawDevView& view, pf::Event& e)
{
    if (active_)
        active_->mouseUp(view, e);
    // The drag is over, so a drag event without a new press reaches no tool.
    active_.reset();
}

bool KVRawDevMultiTool::keyDown(KVRawDevView&, pf::Event& e)
{
    if (e.keyCode != pf::KeyCode::Space)
        return false;
    space_ = true;
    return true;
}

bool KVRawDevMultiTool::keyUp(KVRawDevView&, pf::Event& e)
{
    if (e.keyCode != pf::KeyCode::Space)
        return false;
    space_ = false;
    return true;
}

std::shared_ptr<KVRawDevMultiTool> TevIVCreateMultiTool() { return std::make_shared<KVRawDevMultiTool>(); }
std::shared_ptr<KVRawDevHandTool> TevIVCreateHandTool() { return std::make_shared<KVRawDevHandTool>(); }
std::shared_ptr<KVRawDevZoomTool> KVCreateRawDevZoomTool() { return std::make_shared<KVRawDevZoomTool>(); }
