// The application delegate's hand-over of files to an album: the browse window's album tool does the work.
#include "app/shell/ZRAppController.h"

#include "app/shell/ZRShellOutside.h"

void ZRAppController::registerAlbum_defaultTargetAlbumID(const std::vector<std::string>& paths, std::uint64_t albumID)
{
    if (browseWindow_)
        browseWindow_->registerAlbum_defaultTargetAlbumID(paths, albumID);
}
