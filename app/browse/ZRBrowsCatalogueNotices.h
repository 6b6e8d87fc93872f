// The browse window's answers to notices of files that left the last import or the
// catalogue, and of picture filters that failed while developing; shared by the
// window's source files, not for other modules.
#pragma once

#include "platform/NotificationCenter.h"

#include <string>
#include <vector>

class ZRBrowsWindowController;

namespace zrbrows {

// Handles the own observer's notice of these handlers; false for any other handler.
bool catalogueNotice(ZRBrowsWindowController& window, const std::string& handler, const pf::Notification& n);
// The files' thumbnails leave every thumbnail view of the window and the function's own.
void removeThumbnailsWithPaths(ZRBrowsWindowController& window, const std::vector<std::string>& paths);

} // namespace zrbrows
