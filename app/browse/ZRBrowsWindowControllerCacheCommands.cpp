// Cache clearing and file-record commands.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRSelectionBoxController.h"
#include "platform/ui/MenuItem.h"

namespace {

constexpr ZRBrowseCommandTag kManualCacheClearTag = 2272;
constexpr const char* kManualCacheClearAction = "manualCacheClear:";

} // namespace

std::optional<bool> ZRBrowsWindowController::validateCacheFamilyCommand(pf::MenuItem& item)
{
    if (item.action() == kManualCacheClearAction || ZRBrowseCommandTag(item.tag()) == kManualCacheClearTag)
        return true;
    return std::nullopt;
}

bool ZRBrowsWindowController::performCacheFamilyCommand(ZRBrowseCommandTag tag, pf::Object* sender)
{
    if (tag != kManualCacheClearTag)
        return false;
    manualCacheClear(sender);
    return true;
}

bool ZRBrowsWindowController::performCacheFamilyAction(const std::string& action, pf::Object* sender)
{
    if (action != kManualCacheClearAction)
        return false;
    manualCacheClear(sender);
    return true;
}

bool ZRBrowsWindowController::respondsToCacheFamilyAction(const std::string& action) const
{
    return action == kManualCacheClearAction;
}

void ZRBrowsWindowController::manualCacheClear(pf::Object*)
{
    if (!owner_)
        return;
    std::vector<std::string> cleared;
    if (!owner_->runManualCacheClear(&cleared))
        return;
    doRefresh(nullptr);
    if (auto* boxes = existingSelectionBoxController(); boxes && !cleared.empty()) {
        boxes->unregistFilesByPath_fromWhich(cleared, 1);
        boxes->unregistFilesByPath_fromWhich(cleared, 2);
    }
}
