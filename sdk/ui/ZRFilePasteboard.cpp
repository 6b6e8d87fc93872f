/*
 * Writes a file list to the general pasteboard in two forms and reads back whichever is there,
 * along with whether the files were cut.
 */
#include "sdk/ui/ZRFilePasteboard.h"

#include "platform/ui/Pasteboard.h"

bool ZRPutFilesOnPasteboard(const std::vector<std::string>& paths, bool cut)
{
    if (paths.empty())
        return false;
    auto pb = pf::Pasteboard::generalPasteboard();
    // The string type is declared only for a cut, since a copy writes no token.
    pb->declareTypes(cut ? std::vector<std::string>{pf::kPasteboardTypeFilenames, pf::kPasteboardTypeString}
                         : std::vector<std::string>{pf::kPasteboardTypeFilenames});
    pb->setFilenames(paths);
    if (cut)
        pb->setString_forType(kZRPasteboardCutToken, pf::kPasteboardTypeString);
    pb->setFilesForFileManager(paths, cut);
    return true;
}

ZRPasteboardFiles ZRFilesOnPasteboard()
{
    auto pb = pf::Pasteboard::generalPasteboard();
    ZRPasteboardFiles files;
    if (pb->availableTypeFromArray({pf::kPasteboardTypeFilenames}))
        files.paths = pb->filenames();
    auto manager = pb->filesForFileManager();
    // The file manager's list is a fallback, used only when the file names gave no paths.
    if (files.paths.empty() && manager)
        files.paths = manager->first;
    files.cut = pb->stringForType(pf::kPasteboardTypeString) == std::string(kZRPasteboardCutToken) ||
                (manager && manager->second);
    return files;
}
