// TevSwitchGroup: a set of buttons of which exactly one is on, like radio buttons
// that need not share a superview. Clicking a member does not switch the group by
// itself: whoever acts on the click makes that button the on-state button.
#pragma once

#include "platform/Object.h"
#include "platform/ui/Button.h"

#include <memory>
#include <vector>

class TevSwitchGroup : public pf::Object {
public:
    std::string className() const override { return "TevSwitchGroup"; }

    void addButton(const std::shared_ptr<pf::Button>& button);
    const std::vector<std::shared_ptr<pf::Button>>& buttons() const { return buttons_; }
    // The member that is on (null before one was set); a button not in the group is ignored.
    pf::Button* onStateButton() const { return on_; }
    void setOnStateButton(pf::Button* button);
    // The first member with the tag, null when none.
    pf::Button* buttonWithTag(long tag) const;

private:
    std::vector<std::shared_ptr<pf::Button>> buttons_;
    pf::Button* on_ = nullptr;
};
