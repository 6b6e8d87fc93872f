// A red-eye kit for the tests that loads but never makes a session, as a kit
// that refuses to start or runs out of memory does.
#include "frameworks/redeye-kit/kit/IRISS.h"

extern "C" {

IRISSSessionRef IRISSCreateSession(void)
{
    return nullptr;
}

uint32_t IRISSDeleteSession(IRISSSessionRef)
{
    return 0;
}

} // extern "C"
