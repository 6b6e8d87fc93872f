/*
 * Holds its members by shared pointer and the one that is on as a plain pointer to one of them.
 */
#include "sdk/ui/TevSwitchGroup.h"

void TevSwitchGroup::addButton(const std::shared_ptr<pf::Button>& button) {
    if (!button) return;
    for (const auto& b : buttons_)
        if (b == button) return;
    buttons_.push_back(button);
    button->setState(button.get() == on_ ? pf::OnState : pf::OffState);
}

void TevSwitchGroup::setOnStateButton(pf::Button* button) {
    bool member = false;
    for (const auto& b : buttons_) member = member || b.get() == button;
    // Members are never null, so a null button is refused here too.
    if (!member) return;
    on_ = button;
    // Set on each member even when the same button is chosen again, because a click may have
    // altered a state.
    for (const auto& b : buttons_) b->setState(b.get() == on_ ? pf::OnState : pf::OffState);
}

pf::Button* TevSwitchGroup::buttonWithTag(long tag) const {
    for (const auto& b : buttons_)
        if (b->tag() == tag) return b.get();
    return nullptr;
}
