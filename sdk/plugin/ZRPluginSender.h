// The command tag of a sender (menu item, control or view); 0 for nil or untagged.
#pragma once

#include "platform/Object.h"

long ZRPluginSenderTag(const pf::Object* sender);
