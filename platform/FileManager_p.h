// Internal: the mount table as the file manager and the workspace's mount
// watcher read it (the /proc/self/mountinfo format).
#pragma once

#include "platform/MountTable.h"

#include <functional>
#include <string>

namespace pf {
// Tests: called with the destination when a copy is complete under its temporary
// name, just before it is named (nullptr: no hook).
void setBeforeCopyIsNamedHookForTesting(std::function<void(const std::string& destination)> hook);
} // namespace pf
