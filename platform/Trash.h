// Trash: moving items to the freedesktop trash instead of deleting them.
//
// An item goes to the home trash ($XDG_DATA_HOME/Trash) when it lies on the
// same file system; an item on another volume goes to that volume's
// "$topdir/.Trash-$uid" so no copy is needed, and when that cannot be made,
// to the home trash by copying. Each trashed item gets files/<name> and
// info/<name>.trashinfo (original path, deletion date); names already in the
// trash get a number ("photo.2.jpg"), reserved with O_EXCL so two trashers
// never take one name. The answer is the path the item now has.
#pragma once

#include "platform/Result.h"

#include <string>

namespace pf {

class Trash {
public:
    static Result<std::string> trashItemAtPath(const std::string& path);

    // The home trash's folder (its "files" and "info" folders lie below it).
    static std::string homeTrashPath();
};

} // namespace pf
