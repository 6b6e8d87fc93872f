/*
 * Turns a source folder into import items and hands them to the base class's import. main checks
 * the settings, then scanItemsInDirectory works through a list of folders still to visit and has
 * listFolder read them one at a time. The whole walk is finished before the first item is
 * imported.
 */
#include "sdk/catalogue/TevKV3ScanImportOperation.h"

#include "platform/Path.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool importable(const std::string& path)
{
    const int kind = ZRUtilsGetFileKind(path);
    return kind == kZRFileKindImage || kind == kZRFileKindMovie;
}

// Walks one folder: its pictures into files, its folders into folders (neither
// follows a link, hidden entries are left out).
void listFolder(const std::string& folder, std::vector<std::string>& files, std::vector<std::string>& folders)
{
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened leaves both lists empty, so the walk passes over it and goes
    // on.
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // This also drops "." and "..", which would otherwise keep a walk with sub-folders going
        // round for ever.
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = pf::path::join(folder, name);
        struct stat st {};
        // lstat describes a link itself, so a link passes neither the directory nor the
        // regular-file test below.
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            folders.push_back(path);
        else if (S_ISREG(st.st_mode) && importable(path))
            files.push_back(path);
    }
    ::closedir(dir);
    // readdir gives names in no set order; sorting makes the result the same from run to run.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
}

} // namespace

std::vector<std::shared_ptr<TevKV3ImportItem>>
TevKV3ScanImportOperation::scanItemsInDirectory(const std::string& top, bool subDirectories,
                                                const std::function<bool()>& cancelled)
{
    std::vector<std::shared_ptr<TevKV3ImportItem>> items;
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
        // Asked once per folder, not per file. The empty answer looks the same as a folder without
        // pictures, so main asks isCancelled again afterwards.
        if (cancelled && cancelled())
            return {};
        // Taken as a copy, because the erase below destroys the front element.
        const std::string folder = pending.front();
        pending.erase(pending.begin());
        std::vector<std::string> files, folders;
        listFolder(folder, files, folders);
        if (!files.empty()) {
            auto item = std::make_shared<TevKV3ImportItem>();
            item->setAlbumName(pf::path::lastComponent(folder));
            item->setSrcFileArray(std::move(files));
            items.push_back(std::move(item));
        }
        // Sub-folders go to the front of the list, so a branch is finished before its next
        // sibling: a top with a and b, where a holds x, is visited as top, a, a/x, b.
        if (subDirectories)
            pending.insert(pending.begin(), folders.begin(), folders.end());
    }
    return items;
}

void TevKV3ScanImportOperation::main()
{
    struct stat st {};
    // stat follows links, so the source folder itself may be one, unlike the folders below it. A
    // path that names a plain file is also reported with ENOENT.
    if (srcTop_.empty() || ::stat(srcTop_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fail(pf::Error{ENOENT, "import " + srcTop_ + ": no such folder"});
        return;
    }
    // Only a copying import needs a destination; a linking one goes on without it.
    if (copyFiles() && dstDirectory().empty()) {
        fail(pf::Error{EINVAL, "import " + srcTop_ + ": no destination folder"});
        return;
    }
    auto items = scanItemsInDirectory(srcTop_, subDirectories_, [this] { return isCancelled(); });
    if (isCancelled())
        return;
    setImportItemArray(std::move(items));
    importItems();
}
