// State of the browse window's transfer commands, shared by their source files.
#pragma once

#include "app/browse/ZRBrowsWindowController.h"

#include <atomic>
#include <memory>
#include <string>

namespace pf {
class SoundPlayer;
class Timer;
class View;
}

struct ZRBrowsWindowController::TransferState {
    // The linked sound playing (at most one) and the path handed to the player.
    std::shared_ptr<pf::SoundPlayer> linkSoundPlayObj;
    std::string lastPlayingLinkSoundThumbPath;
    // The delayed reopening of the time-lapse export window after a cancelled preview.
    std::shared_ptr<pf::Timer> timeLapseReopenTimer;
    // The backup layout's pane around the folder tree.
    std::shared_ptr<pf::View> backupPlaceholder;
    // A develop-failure alert is due (the catalogue notices' filter failures).
    std::atomic<bool> failedFilterAvailable{false};
};

namespace zrtransfer {

// Shows a message of the English table in the window's alert.
void alert(pf::Window* window, const std::string& textID);
// The cancel alert of a message: true for OK.
bool confirm(pf::Window* window, const std::string& message);

} // namespace zrtransfer
