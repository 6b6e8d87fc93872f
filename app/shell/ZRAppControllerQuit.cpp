// The orderly quit of the application delegate.
#include "app/shell/ZRAppController.h"

pf::TerminateReply ZRAppController::applicationShouldTerminate(pf::Application&)
{
    return pf::TerminateReply::TerminateNow;
}

std::optional<bool> ZRAppController::applicationShouldTerminateAfterLastWindowClosed(pf::Application&)
{
    return false;
}
