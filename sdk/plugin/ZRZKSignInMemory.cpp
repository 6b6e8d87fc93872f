/*
 * Looks up the sign-in memory by casting the application's delegate to this interface.
 */
#include "sdk/plugin/ZRZKSignInMemory.h"

#include "platform/ui/Application.h"

ZRZKSignInMemory* ZRZKSignInMemory::applicationMemory()
{
    return dynamic_cast<ZRZKSignInMemory*>(pf::Application::sharedApplication().applicationDelegate());
}
