/*
 * Asks the system for its interface list, stops at the first entry that qualifies, and answers
 * false when the list cannot be had.
 */
#include "sdk/update/ZRNetworkUtilities.h"

#include <ifaddrs.h>
#include <net/if.h>

bool ZRNetworkUtilities::isNetworkConnected() const
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return up;
}
