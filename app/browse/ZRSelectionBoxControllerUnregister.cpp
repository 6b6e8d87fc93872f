// Removal of files from a selection box.
#include "app/browse/ZRSelectionBoxController.h"

#include "platform/NotificationCenter.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"

// The catalogue folder is changed first and the notifications follow, so an observer that reads
// the folder finds the paths already gone. An empty list or a box number other than 1 and 2
// changes and posts nothing.
void ZRSelectionBoxController::unregistFilesByPath_fromWhich(const std::vector<std::string>& paths, int which)
{
    if (paths.empty() || (which != 1 && which != 2))
        return;
    if (auto folder = which == 1 ? ZRDBVirtualFolder::selectionA() : ZRDBVirtualFolder::selectionB()) {
        folder->restrainCreateDBOn();
        for (const auto& p : paths)
            folder->removePath(p);
        folder->restrainCreateDBOff();
    }
    // The posted list holds the paths as handed in, without a check that the folder held them, and
    // goes out even when there is no folder.
    pf::Array list;
    list.reserve(paths.size());
    for (const auto& p : paths)
        list.emplace_back(p);
    auto& center = pf::NotificationCenter::defaultCenter();
    center.postNotificationName_object_userInfo("zrSelectionBoxRemoveNotification", this,
                                                {{"which", pf::Value(std::int64_t(which))},
                                                 {"paths", pf::Value(std::move(list))}});
    center.postNotificationName_object_userInfo("zrSelectionBoxFilesHadBeenChanged", this,
                                                {{"which", pf::Value(std::int64_t(which))}});
}
