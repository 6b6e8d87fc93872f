// ZRWaitForEditCaches: brings the edited copies of pictures up to date before a function
// shows them. Each original's cache update is asked of the shared queue (any pending one
// cancelled first) and waited for under an indeterminate progress dialog with Cancel, each
// for at most `limit` seconds; an update that ends without its file ends that wait.
#pragma once

#include <string>
#include <vector>

// NO when the user cancelled; YES otherwise (also when a copy did not come in time).
bool ZRWaitForEditCaches(const std::vector<std::string>& originals, const std::vector<std::string>& caches,
                         double limit);
