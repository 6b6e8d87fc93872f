// The browse window of the shell: made by ZRShellMakeBrowseWindow from the
// interface file "ZRBrowsWindow" with the frame start-up chose, given the
// catalogue and set up; nullptr when it cannot be made.
#pragma once

#include "app/shell/ZRShellOutside.h"

#include <memory>

std::shared_ptr<ZRShellBrowseWindow> ZRShellMakeBrowseWindow(ZRAppController& controller, const pf::Rect& frame);
