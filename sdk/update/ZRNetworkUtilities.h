// ZRNetworkUtilities: whether this computer can reach a network at all.
//
// isNetworkConnected answers YES when an interface other than loopback is up
// and running; it sends nothing.
#pragma once

#include "platform/Object.h"

#include <string>

class ZRNetworkUtilities : public pf::Object {
public:
    std::string className() const override { return "ZRNetworkUtilities"; }
    bool isNetworkConnected() const;
};
