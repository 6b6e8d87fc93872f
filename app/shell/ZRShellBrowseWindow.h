// The browse window of the shell: ZRShellMakeBrowseWindow makes the browse
// window controller from the interface file "ZRBrowsWindow" with the frame
// start-up chose, gives it the catalogue and sets it up; nullptr when it cannot
// be made. The controller is the shared one while the answer lives.
#pragma once

#include "app/shell/ZRShellOutside.h"

#include <memory>

std::shared_ptr<ZRShellBrowseWindow> ZRShellMakeBrowseWindow(ZRAppController& controller, const pf::Rect& frame);
