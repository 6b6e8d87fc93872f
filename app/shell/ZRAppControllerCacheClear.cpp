// The cache clearings the delegate starts: the trimming of the quit, the
// manual clearing of the browse window's menu command and the daily free-space check.
#include "app/shell/TevAutoCacheClearCommand.h"
#include "app/shell/TevFreeSpaceCheckCommand.h"
#include "app/shell/TevManualCacheClearCommand.h"
#include "app/shell/ZRAppController.h"

void ZRAppController::trimEditCacheAtQuit()
{
    auto command = std::make_shared<TevAutoCacheClearCommand>();
    command->main();
}

bool ZRAppController::runManualCacheClear(std::vector<std::string>* clearedVirtualFolderFiles)
{
    auto command = std::make_shared<TevManualCacheClearCommand>();
    if (!command->main())
        return false;
    if (clearedVirtualFolderFiles)
        *clearedVirtualFolderFiles = command->clearVirtualFolderFiles().value_or(std::vector<std::string>());
    return true;
}

void ZRAppController::runDailyFreeSpaceCheck()
{
    auto command = std::make_shared<TevFreeSpaceCheckCommand>();
    command->main();
}

void ZRShellOutside::checkDailyFreeSpace(ZRAppController& controller) { controller.runDailyFreeSpaceCheck(); }
