// The external editor hand-off and the actions after a save.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/Path.h"
#include "platform/Workspace.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/export/TevExportImageWriter.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/shellparts/TevPSImportUtility.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A registered editor: a program path, a desktop entry, or a program on PATH.
bool editorExists(const std::string& app) {
    // Callers turn a missing setting into an empty string, so an editor that was never registered
    // ends here as not found.
    if (app.empty()) return false;
    // One slash anywhere makes the name a path, so neither the desktop-entry lookup nor the PATH
    // search runs for it.
    if (app.find('/') != std::string::npos) return fs::exists(app);
    // A bare desktop-entry name is looked up under "applications" in the two library folders, then
    // in the system directories. A miss ends the search here, because PATH holds programs and not
    // desktop entries.
    if (pf::FileManager::hasExtension(app, "desktop")) {
        for (auto kind : {pf::FolderDomain::User, pf::FolderDomain::Local}) {
            const std::string data = pf::folderPath(pf::FolderKind::Library, kind);
            if (!data.empty() && fs::exists(fs::path(data) / "applications" / app)) return true;
        }
        for (const char* dir : {"/usr/share/applications", "/usr/local/share/applications"})
            if (fs::exists(fs::path(dir) / app)) return true;
        return false;
    }
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "";
    std::size_t start = 0;
    // With PATH "/usr/bin:/bin" (13 characters) the first pass ends at 8 and the next starts at 9.
    // The second finds no colon, ends at 13 and moves start to 14, which stops the loop. An unset
    // or empty PATH gets one pass whose empty entry is skipped.
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        const std::string dir = p.substr(start, end - start);
        if (!dir.empty() && ::access((fs::path(dir) / app).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// "A missing use-key counts as on."
bool useKey(const pf::UserDefaults& d, const char* key) {
    // The nil test has to come first: it tells a key that was never stored, which answers true,
    // from one stored as off.
    return d.objectForKey(key).isNil() || d.boolForKey(key);
}

// True when the trimming rectangle really cuts something away and lies wholly inside the output
// image. For a 4000 x 3000 image, a rectangle at (0, 250) of 4000 x 2500 applies, since its last
// row is 2749. One of 4000 x 3000 does not, because it equals the whole image.
bool multiAspectRectApplies(const ZRExifInfo& info) {
    const pf::Rect r = info.multiAspectTrimmingRectApplyOrientation(false);
    const pf::Size s = info.outputImageSize();
    const double w = s.width, h = s.height;
    // Subtracting 1 turns origin plus size into the index of the last pixel, so a rectangle that
    // ends exactly on the image's edge still counts as inside.
    return (r.size.width != w || r.size.height != h) && r.origin.x >= 0 && r.origin.y >= 0 &&
           r.origin.x + r.size.width - 1 < w && r.size.height != 0 && r.size.width > 0 && r.origin.y + r.size.height - 1 < h;
}

// The kind fixes both the file extension and the bit depth of the copy; both TIFF kinds get "tif".
enum class CopyKind { Jpeg, Tiff8, Tiff16 };

// Writes a converted copy of source into the copy folder under a free name.
pf::Result<std::string> writeEditorCopy(const std::string& source, CopyKind kind, bool trim, bool embedProfile) {
    const std::string folder = ZRBrowsWindowController::externalEditorCopyFolder();
    std::error_code ec;
    // A folder that already exists is not an error here, so ec is set only when the folder really
    // cannot be made.
    fs::create_directories(folder, ec);
    if (ec) return pf::Error{ec.value(), "cannot make " + folder};
    const std::string ext = kind == CopyKind::Jpeg ? "jpg" : "tif";
    // Written under a temporary name and named only when whole.
    return tevexport::writeUnderFreeName(folder, tevexport::baseName(source), ext, [&](const std::string& temp) -> pf::Status {
        auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
            source, true, false, true, trim);
        // An error returned from inside this function becomes the outcome of the write, so each
        // step that yields nothing has to return one instead of going on with a null image.
        if (!image) return pf::Error{EIO, "cannot read " + source};
        auto bitmap = ZRImageFilter::bitmapImageRepWithITevImage(image->tevImage());
        if (!bitmap) return pf::Error{EIO, "cannot read " + source};
        FileSave saver;
        int32_t rc;
        // JPEG ignores embedProfile. Tiff16 forces the profile and the Exif IFD on whatever the
        // caller passed, while Tiff8 follows embedProfile and leaves the Exif IFD out.
        if (kind == CopyKind::Jpeg)
            rc = saver.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bitmap, source, temp, 0.99f, true);
        else
            rc = saver.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample_embedExifIFD(
                bitmap, source, temp, true, kind == CopyKind::Tiff16 || embedProfile,
                kind == CopyKind::Tiff16 ? 16 : 8, kind == CopyKind::Tiff16);
        if (rc != 0) return pf::Error{EIO, saver.lastError()};
        return {};
    });
}

} // namespace

std::string ZRBrowsWindowController::externalEditorCopyFolder() {
    // The fallback name covers both a missing information object and an empty application name.
    // Without it the copies would land directly in the Pictures folder.
    std::string name = ZRInformation::getInformationObject() ? ZRInformation::getInformationObject()->getApplicationName() : "";
    if (name.empty()) name = "TEVARNE Lumio 3";
    return (fs::path(pf::folderPath(pf::FolderKind::Pictures)) / name).string();
}

// Answers from settings and selection alone. Whether the registered editor exists is tested only
// when a file is handed over, so a command can be enabled and still end in the not-found alert.
bool ZRBrowsWindowController::canOpenWithExternalApp() const {
    auto settingsAllow = [&](const char* use, const char* app) {
        if (!useKey(*defaults_, use)) return false;
        return !defaults_->optionalStringForKey(app).value_or("").empty();
    };
    // While the light box plug-in has a container view, its current image decides and the
    // thumbnail selection is not consulted. No image path means nothing to open.
    if (functionHost_->info().pluginType == ZRPluginTypeLightBox && functionHost_->plugin() && functionHost_->plugin()->containerView()) {
        if (!functionHost_->plugin()->imagePath()) return false;
        return settingsAllow("zrUDOptionUseExEditImgKey", "zrUDOptionExEditImgKey");
    }
    const auto sel = transferTargetThumbnails(false);
    // Exactly one target is needed here, although the export below accepts a list; the saved-file
    // hand-off goes around this check.
    if (sel.size() != 1) return false;
    // Kinds 1 and 3 each have their own pair of settings, and the export method splits on the same
    // two numbers. A new kind has to be added in both places.
    switch (ZRUtilsGetFileKind(sel[0]->fullPath())) {
    case 1: return settingsAllow("zrUDOptionUseExEditImgKey", "zrUDOptionExEditImgKey");
    case 3: return settingsAllow("zrUDOptionUseExEditMvKey", "zrUDOptionExEditMvKey");
    default: return false;
    }
}

void ZRBrowsWindowController::doExportExternalApp(pf::Object*) {
    // The condition is tested again so that the action does nothing when it arrives without a menu
    // validation before it.
    if (!canOpenWithExternalApp()) return;
    exportThumbToExtenalApp_withUI(transferTargetThumbnails(false), true);
}

void ZRBrowsWindowController::exportThumbToExtenalApp_withUI(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs,
                                                             bool withUI) {
    for (const auto& t : thumbs) {
        if (!t) continue;
        // The first failure switches the alerts off for the rest of the list. With five files of
        // which three fail, the user sees one alert and the other files are still tried.
        if (!exportThumbWithOriginalPath_editCachePath_withUI(t->fullPath(), t->cacheFullPath(), withUI)) withUI = false;
    }
}

// Picks what the editor receives: the original, the edited cache file or a converted copy. A kind
// other than 1 or 3, or a use setting that is off, returns success without opening anything, so
// callers must not read success as "the editor was started".
pf::Status ZRBrowsWindowController::exportThumbWithOriginalPath_editCachePath_withUI(const std::string& originalPath,
                                                                              const std::string& editCachePath,
                                                                              bool withUI) {
    // Each failure has a text for the user, shown here when asked.
    auto fail = [&](const std::string& text) -> pf::Status {
        if (withUI) showMessageAlertText(text);
        return pf::Error::withMessage(text);
    };
    if (originalPath.empty() || !fs::exists(originalPath)) {
        return fail(zrbrows::text("IDGM_KV2_ERR_ACTION_FILE"));
    }
    const int kind = ZRUtilsGetFileKind(originalPath);
    auto& ws = pf::Workspace::sharedWorkspace();
    // Passes a successful start through and turns a failed one into the user's text, built from
    // the file's last path component and the workspace's own error message.
    auto started = [&](const pf::Status& opened, const std::string& file) -> pf::Status {
        if (opened) return {};
        return fail(ZRFormatString(zrbrows::text("IDGM_TEV_EDITOR_NOT_STARTED"), {pf::path::lastComponent(file), opened.errorMessage()}));
    };
    if (kind == 3) {
        if (!useKey(*defaults_, "zrUDOptionUseExEditMvKey")) return {};
        const std::string app = defaults_->optionalStringForKey("zrUDOptionExEditMvKey").value_or("");
        if (!editorExists(app)) {
            return fail(zrbrows::text("IDGM_ZR5_ERR_REGAPP_NOTFOUND"));
        }
        // Files of kind 3 are passed as they are; the edit cache path and the copy settings play
        // no part for them.
        return started(ws.openFile_withApplication(originalPath, app), originalPath);
    }
    // As in the menu's validation, a missing use setting counts as on.
    if (kind != 1 || !useKey(*defaults_, "zrUDOptionUseExEditImgKey")) return {};
    const std::string app = defaults_->optionalStringForKey("zrUDOptionExEditImgKey").value_or("");
    // The editor is checked before any conversion below, so a missing editor leaves no unused copy
    // in the copy folder.
    if (!editorExists(app)) {
        return fail(zrbrows::text("IDGM_ZR5_ERR_REGAPP_NOTFOUND"));
    }

    // The information may be missing. Format then becomes 0 and the composite list empty, which
    // makes the RAW, TIFF and trimming conditions false, and the file goes out as its cache file
    // or as it is.
    auto info = ZRExifInfo::initWithPath(originalPath);
    const unsigned format = info ? info->format() : 0;
    const bool raw = format == 8;
    const auto composite = info ? info->compositeInfo() : std::vector<uint32_t>{};
    // The empty test guards the access to element 0, since a RAW file may carry no composite
    // information.
    const bool highResRaw = raw && !composite.empty() && composite[0] == 8;
    // The limit applies to the value bitDepth() returns: 32 still takes the ordinary route, 33 or
    // 48 the deep one.
    const bool deepTiff = (format == 2 || format == 10) && info && info->bitDepth() >= 33;
    // An empty cache path, as passed after a save, or one equal to the original means there is no
    // separate edited version.
    const bool edited = !editCachePath.empty() && editCachePath != originalPath;
    const bool transfer16 = defaults_->boolForKey("zrUDOptionTransfer16bitKey");
    const bool trimSetting = defaults_->boolForKey("zrUDOptionRegisteredApplyMultiAspectTrimmingCheckKey");
    const bool saveProfile = defaults_->boolForKey("zrUDOptionSaveProfileKey");
    const bool rectApplies = info && multiAspectRectApplies(*info);

    // An editor from the Photoshop list gets composite RAW files through its import plug-in.
    const pf::Dictionary registration = defaults_->dictionaryForKey("zrUDOptionExEditImgDataKey");
    const auto flag = registration.find("zrPhotoshopFlagKey");
    // Only a stored number 0 takes this route. A missing flag, another type or another number
    // falls through to the ordinary open, where a composite RAW goes out as the original.
    if (highResRaw && flag != registration.end() && flag->second.isNumber() && flag->second.integerValue() == 0) {
        TevPSImportUtility handOff;
        handOff.setPhotoshopPath(app);
        handOff.openHighResRawFileInArray({originalPath});
        return {};
    }

    std::string target = originalPath;
    // Left empty when no conversion is wanted, which keeps that case apart from a conversion that
    // was tried and failed.
    std::optional<pf::Result<std::string>> copy;
    // This test must precede the general RAW branch, because a composite RAW also satisfies raw
    // and would be converted there.
    if (highResRaw) {
        target = originalPath;
    } else if (raw || deepTiff) {
        // The first matching line wins. An unedited RAW with transfer16 off and no trimming to
        // apply matches none of them, so target stays the original; so does an unedited deep TIFF
        // with transfer16 off.
        if (edited && transfer16) target = editCachePath;
        else if (edited) copy = writeEditorCopy(originalPath, CopyKind::Tiff16, trimSetting, true);
        else if (raw && transfer16) copy = writeEditorCopy(originalPath, CopyKind::Jpeg, trimSetting, false);
        else if (raw && trimSetting && rectApplies) copy = writeEditorCopy(originalPath, CopyKind::Tiff16, true, true);
        else if (deepTiff && transfer16) copy = writeEditorCopy(originalPath, CopyKind::Tiff8, trimSetting, saveProfile);
    } else if (edited) {
        // The cache file is used directly, without the trimming test below, which is reached only
        // for unedited files.
        target = editCachePath;
    } else if (trimSetting && rectApplies) {
        copy = writeEditorCopy(originalPath, CopyKind::Jpeg, true, false);
    }
    if (copy) {
        // A copy that could not be made is a failure: the editor is not started on nothing.
        if (!copy->ok()) {
            // The reason from the copy step goes on a second line under the general text, so the
            // alert also says what went wrong.
            return fail(zrbrows::text("IDGM_KV2_ERR_ACTION_FILE") + "\n" + copy->errorMessage());
        }
        target = copy->value();
    }
    // The failure text names target, which may be the copy under its own free name, not the file
    // the user picked.
    return started(ws.openFile_withApplication(target, app), target);
}

void ZRBrowsWindowController::savePostProcessNotification(const pf::Notification& n) {
    const auto& info = n.userInfo();
    // A missing key yields an empty value, so the lines below can test the type without checking
    // for the end of the map each time.
    auto get = [&](const char* key) -> pf::Value {
        auto it = info.find(key);
        return it == info.end() ? pf::Value() : it->second;
    };
    const long action = long(get("savePostProcess").integerValue());
    if (action == 0) return;
    pf::Value path = get("destFilePath");
    // The second key is a fallback for notifications that carry the path under the plug-in's name.
    // If neither holds a string, the empty path makes the next method return at once.
    if (!path.isString()) path = get("kKVRawDevPluginDestFilePath");
    savePostProcess_processType(path.isString() ? path.stringValue() : std::string(), action);
}

void ZRBrowsWindowController::savePostProcess_processType(const std::string& path, long action) {
    if (path.empty()) return;
    // The empty cache path makes the export treat the saved file as unedited, and with the UI off
    // a failure goes to stderr instead of an alert.
    if (action == 1) {
        // The saved file goes to the editor when one is set up; a batch asks no questions.
        if (auto opened = exportThumbWithOriginalPath_editCachePath_withUI(path, "", false); !opened)
            std::fprintf(stderr, "saved file not handed to the editor: %s\n", opened.errorMessage().c_str());
    } else if (action == 2 || action == 3) {
        pf::Dictionary info;
        info["pathArray"] = pf::Value(pf::Array{pf::Value(path)});
        // Action 2 is sent as box 1 and action 3 as box 2. Action numbers other than 1, 2 and 3
        // are ignored.
        info["which"] = pf::Value(std::int64_t(action - 1));
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            ZRBrowsNotification::zrWantAddFilesToSelectionBoxNotification, this, info);
    }
}

void ZRBrowsWindowController::batchProcessFileSaver_didProcessAllItems(pf::Object*, const pf::Array& items) {
    // Only the first item's destination is read, so its parent folder stands for the whole batch.
    std::string saved;
    if (!items.empty() && items.front().isDictionary()) {
        auto it = items.front().dictionaryValue().find("destFilePath");
        if (it != items.front().dictionaryValue().end() && it->second.isString())
            saved = fs::path(it->second.stringValue()).parent_path().string();
    }
    // The block runs later on the main queue, when the window may already be gone; the weak
    // reference neither keeps the controller alive nor leaves a dangling pointer.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    pf::mainQueue().async([weak, saved] {
        auto self = std::static_pointer_cast<ZRBrowsWindowController>(weak.lock());
        if (!self || self->navigationTab() != "folder") return;
        std::string current;
        if (auto* folders = self->bwcFolderView())
            if (auto node = folders->getSelectedNode()) current = node->getPath();
        // The refresh depends on the folder selected when the block runs, not when the batch
        // ended. Both paths are compared as plain text.
        if (current == saved) self->doRefresh(nullptr);
    });
}
