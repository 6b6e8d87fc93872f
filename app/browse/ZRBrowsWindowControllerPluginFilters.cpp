// File-type masks, the hand-over filter, the video service's movie limits, the
// function launchers and the commands that add the selection to the current function.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

// Decides which files a function accepts. A function type is turned into a bit mask, a path's file
// type code is matched against that mask, and the hand-over filter builds the accepted list from
// the results. Reasons for refusal are left in panoError_, missLink_ and ytFileSizeError_ or in
// the caller's isFiltered. The launchers only switch the function, and the two add commands pass
// thumbnails on without using the masks. An empty path counts as a missing file here, while a
// directory counts as existing.
bool fileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Each known code belongs to exactly one bit, so masks are sums of groups. Mask 6 is 0x02 + 0x04
// and takes codes 1, 2, 6, 21, 27 and 8; mask 14 adds 0x08 and with it codes 3, 18 and 19. A code
// without a case is refused by every mask that reaches this function.
bool codeMatchesMask(std::int32_t code, long mask)
{
    switch (code) {
    case 1: case 2: case 6: case 21: case 27: return mask & 0x02;
    case 8: return mask & 0x04;
    case 3: case 18: case 19: return mask & 0x08;
    case 20: return mask & 0x10;
    case 4: case 16: case 17: return mask & 0x20;
    case 5: return mask & 0x40;
    case 7: case 22: return mask & 0x80;
    default: return false;
    }
}

// Lists the function types for which a refused file of code 7 is reported through isFiltered. The
// hand-over filter handles code 7 apart from other refused files, so a type left out here gets no
// such report.
bool typeReportsFilteredCode7(std::int32_t type)
{
    switch (type) {
    case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 12: case 13: case 19: case 21: case 26: case 28:
    case 29: case 36:
        return true;
    default:
        return false;
    }
}

} // namespace

// This table is separate from the hand-over table and the two differ, so one cannot stand in for
// the other: type 15 gives 6 here but -1 there, and type 14 gives 256 here but 6 there. The
// trigger tag matters for type 41 alone.
long ZRBrowsWindowController::displayFileTypeMaskForPluginType_triggerTag(std::int32_t type, std::int32_t triggerTag)
{
    if ((type >= 4 && type <= 12) || type == 15 || type == 22 || type == 28 || type == 34 || type == 36 || type == 39)
        return 6;
    switch (type) {
    case 13: case 19: case 21: return 14;
    case 14: return 256;
    case 23: return 4;
    case 38: return 24;
    case 41: return triggerTag == 2103 ? 1024 : 6;
    default: return -1;
    }
}

long ZRBrowsWindowController::handOverFileTypeMaskForPluginType(std::int32_t type)
{
    // The table of types 4 to 39; every other type takes every existing file.
    static const long kMasks[36] = {
        6,  6,  6,  6,  6,  6,  6,  6,  6,  // 4..12
        -1,                                 // 13 placeholder, set below
        6,                                  // 14
        -1, -1, -1,                         // 15..17
        -1,                                 // 18
        14,                                 // 19
        -1,                                 // 20
        14,                                 // 21
        6,                                  // 22
        4,                                  // 23
        -1, -1,                             // 24, 25
        14,                                 // 26
        -1,                                 // 27
        6,  6,                              // 28, 29
        -1, -1, -1, -1, -1,                 // 30..34
        -1,                                 // 35
        6,                                  // 36
        -1,                                 // 37
        24,                                 // 38
        6,                                  // 39
    };
    // The bounds test keeps the index within the 36 entries. Type 4 reads entry 0 and type 39
    // entry 35; type 23, for example, reads entry 19, which is 4.
    if (type < 4 || type > 39)
        return -1;
    // Type 13 must be answered before the lookup, since its table entry is -1 and would lift the
    // restriction.
    if (type == 13)
        return 14;
    return kMasks[type - 4];
}

bool ZRBrowsWindowController::checkDisplayType_byPath(long mask, const std::string& path)
{
    // A mask of -1 means no restriction and returns before the disk is touched. With any other
    // mask the file must exist and its code must match.
    if (mask == -1)
        return true;
    if (!fileExists(path))
        return false;
    return codeMatchesMask(ZRUtilsGetFileType(path), mask);
}

// Both limits are inclusive: a file of exactly 2147483648 bytes passes, and so does a duration of
// 540000 at a time scale of 600, which is 900 seconds. A file that cannot be examined, or has no
// valid duration, is refused.
bool ZRBrowsWindowController::isPermitedMovieForYT(const std::string& path) const
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (std::uint64_t(st.st_size) > 2147483648ull)
        return false;
    const ZRTimeValue d = ZRUtilsGetMovieDurationTimeValue(path);
    if (!d.isValid())
        return false;
    return d.value / d.timeScale <= 900;
}

// Tests run on f, the original or paired file, but the returned list holds the matching entries of
// paths. filteredOriginals receives f for each accepted entry and is appended to, not cleared, so
// it lines up with the result only if the caller passes it in empty.
std::vector<std::string>
ZRBrowsWindowController::filterFileType_originalPaths_pairedThumbs_byPluginType_isFiltered_filteredOriginalPaths(
    const std::vector<std::string>& paths, const std::vector<std::string>* originals,
    const std::vector<std::string>* pairedPaths, std::int32_t type, bool* isFiltered,
    std::vector<std::string>* filteredOriginals)
{
    // The flags are cleared first so that they describe this call alone and not an earlier
    // hand-over.
    panoError_ = missLink_ = ytFileSizeError_ = false;
    if (isFiltered)
        *isFiltered = false;
    const long mask = handOverFileTypeMaskForPluginType(type);
    std::vector<std::string> accepted;
    for (size_t i = 0; i < paths.size(); ++i) {
        // If originals is absent or shorter than paths, the entry from paths is tested in its
        // place.
        std::string f = originals && i < originals->size() ? (*originals)[i] : paths[i];
        // A RAW+JPEG pair goes to RAW development as its RAW file.
        if (type == ZRPluginTypeRawDevelop && ZRUtilsGetFileType(f) != kZRFileTypeRAW && pairedPaths &&
            i < pairedPaths->size() && !(*pairedPaths)[i].empty() &&
            ZRUtilsGetFileType((*pairedPaths)[i]) == kZRFileTypeRAW)
            f = (*pairedPaths)[i];
        if (checkDisplayType_byPath(mask, f)) {
            // The size and length limits come after the type test. A movie refused here sets
            // ytFileSizeError_ and leaves isFiltered as it was.
            if (type == ZRPluginTypeVideoUpload && !isPermitedMovieForYT(f)) {
                ytFileSizeError_ = true;
                continue;
            }
            accepted.push_back(paths[i]);
            if (filteredOriginals)
                filteredOriginals->push_back(f);
            continue;
        }
        // A refused file of code 7 raises isFiltered for the listed types and panoError_ for
        // panorama; for other types it is dropped without a flag.
        if (fileExists(f) && ZRUtilsGetFileType(f) == 7) {
            if (typeReportsFilteredCode7(type) && isFiltered)
                *isFiltered = true;
            else if (type == ZRPluginTypePanorama)
                panoError_ = true;
            continue;
        }
        // What is left was refused either for its type or because it is not on disk. The two are
        // kept apart, so a missing file sets missLink_ and not isFiltered.
        if (fileExists(f)) {
            if (isFiltered)
                *isFiltered = true;
        } else {
            missLink_ = true;
        }
    }
    return accepted;
}

// Several tags can stand for one type: 320, 321, 323 and 324 all map to 1, so any of them matches
// while type 1 is current. A tag without a case never matches.
bool ZRBrowsWindowController::isTagEqualToCurrentPluginType(ZRBrowseCommandTag tag) const
{
    std::int32_t type = -1;
    switch (tag) {
    case 320: case 321: case 323: case 324: type = 1; break;
    case 330: type = 4; break;
    case 331: type = 5; break;
    case 332: type = 7; break;
    case 333: type = 6; break;
    case 334: type = 9; break;
    case 335: type = 8; break;
    case 340: type = 14; break;
    case 341: type = 15; break;
    case 342: type = 11; break;
    case 343: case 357: type = 13; break;
    case 344: type = 19; break;
    case 345: type = 21; break;
    case 346: type = 12; break;
    case 347: type = 34; break;
    case 348: type = 35; break;
    case 349: type = 36; break;
    case 350: type = 24; break;
    case 351: type = 25; break;
    case 355: type = 26; break;
    case 356: type = 27; break;
    case 360: case 840: type = 10; break;
    case 370: type = 23; break;
    case 371: type = 16; break;
    case 372: type = 22; break;
    case 373: type = 37; break;
    case 380: type = 28; break;
    case 390: type = 29; break;
    case 2214: type = 43; break;
    default: return false;
    }
    return functionHost_->info().pluginType == type;
}

void ZRBrowsWindowController::doMail(pf::Object*)
{
    setPluginObjWithPluginType_triggerTag(ZRPluginTypeMail, 0);
}

void ZRBrowsWindowController::doRawConvert(pf::Object*)
{
    setPluginObjWithPluginType_triggerTag(ZRPluginTypeRawDevelop, 0);
    // launchFunction does not raise the window for this type, so the command does it itself.
    if (window_)
        window_->makeKeyAndOrderFront();
}

void ZRBrowsWindowController::doLightBox(pf::Object*)
{
    setPluginObjWithPluginType_triggerTag(ZRPluginTypeLightBox, 0);
    if (window_)
        window_->makeKeyAndOrderFront();
}

void ZRBrowsWindowController::openMapPlugin(pf::Object*)
{
    setPluginObjWithPluginType_triggerTag(ZRPluginTypeMap, 0);
}

namespace {

// Working paths (cacheFullPath) and file paths (fullPath) of thumbnails, "" where missing.
std::pair<ZRPathArray, ZRPathArray> handOverPathsOf(const std::vector<TevKV3ThumbnailRef>& thumbs)
{
    // Both lists grow together and a null thumbnail is skipped in both, so an index means the same
    // image in each.
    ZRPathArray working, files;
    for (const auto& t : thumbs) {
        if (!t)
            continue;
        working.push_back(t->cacheFullPath());
        files.push_back(t->fullPath());
    }
    return {working, files};
}

} // namespace

// The selection of the command's target view goes to the function as it is, unfiltered by type.
void ZRBrowsWindowController::doThumbAdd(pf::Object*)
{
    if (!functionHost_->plugin())
        return;
    auto view = cmdTargetThumbnailView();
    auto [working, files] = handOverPathsOf(view ? view->selectedThumbnailsSetIgnoreFilter(false)
                                                 : std::vector<TevKV3ThumbnailRef>{});
    // A missing view and an empty selection both end here, with the alert and without a call to
    // the function.
    if (working.empty()) {
        showMessageAlert("IDGM_IMG_NOT_SELECTED");
        return;
    }
    // The function is offered the same working paths through two calls, first paired with the file
    // paths and then alone.
    functionHost_->plugin()->addObjectPaths_originalPaths_sender(working, files, this);
    functionHost_->plugin()->addObjectPath_sender(working, this);
}

// Every thumbnail the target view shows; with none the function gets empty lists.
void ZRBrowsWindowController::doThumbAllAdd(pf::Object*)
{
    if (!functionHost_->plugin())
        return;
    auto view = cmdTargetThumbnailView();
    auto [working, files] = handOverPathsOf(view ? view->thumbnailsIgnoreFilter(false) : std::vector<TevKV3ThumbnailRef>{});
    functionHost_->plugin()->addObjectPaths_originalPaths_sender(working, files, this);
    functionHost_->plugin()->addObjectPath_sender(working, this);
}
