// Files on the general pasteboard, copied or cut, for a paste in this program or in a
// file manager.
#pragma once

#include <string>
#include <vector>

// The keys of a paste request ("PasetFileToThumbnailViewNotification"): its paths, and
// whether they were cut.
inline constexpr const char* kThumbPasteFilenameKey = "zrThumbPasteFilenameKey";
inline constexpr const char* kThumbPasteCutFilesKey = "zrThumbPasteCutFilesKey";

// The pasteboard's string when its file names were cut, not copied.
inline constexpr const char* kZRPasteboardCutToken = "zrPasteBoardJudgeStringForCut";

// Puts the paths with our cut token (when cut) and in the file managers' form; NO for none.
bool ZRPutFilesOnPasteboard(const std::vector<std::string>& paths, bool cut);

struct ZRPasteboardFiles {
    std::vector<std::string> paths;
    // Only our own token or a file manager's cut flag make a cut.
    bool cut = false;
};
ZRPasteboardFiles ZRFilesOnPasteboard();
