// TevFileRotation: pictures turned by right angles on disk, with what belongs to them.
//
// A file is turned by its Exif orientation tag, or by rewriting its picture (lossless
// for JPEG where the MCU size allows, else decoded, turned and written again at 0.99
// with the metadata kept). A rewritten picture is written into a new file beside it
// that must read back at the turned size before it takes the file's name: the
// original is never removed first, and a full disk leaves it as it was. The
// catalogue's stored thumbnail, face frames and edit frame turn with the file, its
// folder cache entry goes, and its edited copy turns too: by its tag, or when that
// cannot be written, by its pixels on the shared queue (so the user's edit stays).
//
// Which way a file turns follows the setting "zrUDOptionImageRotateTypeKey" (0: by
// its tag where the format allows) and, for pictures with a trimming frame of an
// aspect setting, the user's answer, which the caller asks (once a batch).
#pragma once

#include "platform/Result.h"

#include "app/fileops/TevFileReport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Why files cannot be turned; None when they can.
enum class TevRotationRefusal {
    None,
    NotRotatable,  // "IDGM_KV2_SELECT_NOT_ROTATE_FILES"
    NotAllRotatable, // "IDGM_INVALID_ROTATE_ALL"
    Unreadable,    // a file of several cannot be read
};

struct TevRotationSettings {
    std::int64_t rotateType = 0; // the setting: 0 by the tag where the format allows, else by the pixels
    // The answer for a picture with an aspect trimming frame: 0 cancels the batch, 1 turns
    // it by its tag, 2 rewrites the whole picture (its frame turned with it), 4 skips it.
    std::function<int()> askTrimming;
    // Told on the main thread when an edited copy was turned in the background.
    std::function<void(const std::string& copy)> copyTurnedInBackground;
};

struct TevRotation {
    TevFileOutcome outcome = TevFileOutcome::Failed;
    std::string reason;         // skipped or failed: a message ID
    std::string detail;         // failed: what went wrong, for the user
    bool byPixels = false;      // the picture was rewritten, not its tag
    std::vector<std::string> changed; // the files whose pictures changed (the file, its edited copy)
};

class TevFileRotation {
public:
    static std::uint32_t angleForOrientationTag(std::uint32_t tag);
    static std::uint16_t orientationTagForAngle(std::int64_t angle);

    // Whether the files may be turned: one alone, or several together.
    static TevRotationRefusal refusalOfOneFile(const std::string& path);
    static TevRotationRefusal refusalOfSeveralFiles(const std::vector<std::string>& paths);
    // LZW-compressed TIFF files are never turned.
    static bool isLZWTiff(const std::string& path);

    // No background rebuild of these files' edited copies may write old pixels after a turn.
    static void cancelPendingRebuilds(const std::vector<std::string>& paths);

    // One file turned by angle (clockwise, a multiple of 90) as the settings say.
    static TevRotation rotateFile(const std::string& path, std::uint32_t angle, const TevRotationSettings& settings);

    // The tag turned by angle; the folder cache entry goes.
    static pf::Status rotateByOrientation(const std::string& path, std::uint32_t angle);
    // The picture rewritten turned in place (its edited copy follows); changed gets the files touched.
    static pf::Status rotatePixelsInPlace(const std::string& path, std::uint32_t angle, const TevRotationSettings& settings,
                                          std::vector<std::string>* changed = nullptr);
    // The picture turned into dst, another file, checked to read back at the turned size.
    static pf::Status rotatePixelsInto(const std::string& path, std::uint32_t angle, const std::string& dst);
    // The picture turned into a new file beside it named name (claimed first, never
    // replacing one); the reason, and nothing left behind, when it cannot be made.
    static pf::Status rotatePixelsIntoNewFile(const std::string& path, std::uint32_t angle, const std::string& dst);
    // The catalogue follows a turn: stored thumbnail, face frames, edit frame.
    static void turnCatalogueRecord(const std::string& path, std::uint32_t angle);
    // The edited copy of a file turns with it; answers the copy's path when it has one.
    static std::string turnEditedCopy(const std::string& path, std::uint32_t angle, const TevRotationSettings& settings);
    // The file's entry in its folder's cache goes.
    static void clearFolderCacheForFile(const std::string& path);
};
