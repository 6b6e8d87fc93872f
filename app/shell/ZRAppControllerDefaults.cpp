// The registered defaults and the per-run resets of the application delegate.
#include "app/shell/ZRAppController.h"

#include "platform/Folders.h"
#include "sdk/core/ZRInformation.h"

#include <initializer_list>

namespace {

void setBools(pf::UserDefaults& d, bool value, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        d.setBool_forKey(value, key);
}

void removeKeys(pf::UserDefaults& d, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        d.removeObjectForKey(key);
}

// The home folder written as "~", as the stored defaults keep it.
std::string withTilde(const std::string& path)
{
    const std::string home = pf::homeDirectory();
    if (!home.empty() && home != "/" && path.compare(0, home.size() + 1, home + "/") == 0)
        return "~" + path.substr(home.size());
    return path;
}

} // namespace

ZRAppController::ZRAppController() : defaults_(pf::UserDefaults::standardUserDefaults()) {}

ZRAppController::ZRAppController(pf::UserDefaults& defaults) : defaults_(defaults) {}

std::string ZRAppController::defaultDBDirectory()
{
    std::string support = pf::folderPath(pf::FolderKind::ApplicationSupport);
    if (support.empty())
        support = pf::homeDirectory() + "/.local/share";
    return withTilde(support + "/" + TevVendorName + "/" + TevApplicationName);
}

void ZRAppController::registerUserDefaultsFirst()
{
    pf::UserDefaults& d = defaults_;
    d.registerDefaults({
        {"TevUDDBDirectory", pf::Value(defaultDBDirectory())},
        {"TevUDUseSytemMonitorProfile", pf::Value(1)},
        {"TevUDUsePrinterProfile", pf::Value(2)},
        {"zrUDBrowsThumbSize20Key", pf::Value(160)},
        {"zrUDBrowsThumbSizeIndividual", pf::Value(160)},
        {"zrUDBrowsThumbSizeAlbum", pf::Value(128)},
        {"zrUDOptionThumbViewBackColorIndexKey", pf::Value(8)},
        {"TevUDThumbShowFavorite", pf::Value(true)},
        {"TevUDThumbShowRotate", pf::Value(true)},
        {"TevUDEditShowNavigator", pf::Value(true)},
        {"TevUDRawShowNavigator", pf::Value(true)},
        {"zrUDOptionDispSubFInThumbViewKey", pf::Value(true)},
        {"zrUDUseThumbnailCustomSort", pf::Value(true)},
        {"zrUDOptionDispFileTypeIconInThumbViewKey", pf::Value(true)},
        {"zrUDOptionDispLinkSoundIconInThumbViewKey", pf::Value(true)},
        {"TevUDDisplayMapInProperty", pf::Value(false)},
        {"TevUDGPSLogManagerIsVisible", pf::Value(true)},
        {"TevUDGPSLogAutoCatTimeInterval", pf::Value(28800)},
        {"TevUDExportNotifyWithPopupMessage", pf::Value(true)},
        {"TevUDAutoSelectDevice", pf::Value(true)},
        {"TevUDGridVisibleEdit", pf::Value(false)},
        {"TevUDGridVisibleRaw", pf::Value(false)},
    });

    // The property panel's sub-panes start collapsed.
    setBools(d, false,
             {"TevUDPropMapState", "TevUDPropDetailState", "TevUDPropPeopleState", "TevUDPropIndividualAblumState"});
    d.removeObjectForKey("zrUDGetImageIPTCInfo");
    d.setBool_forKey(false, "TevUDVisibleEditPalette");
    // Last selections of the browse views and related positions describe the previous run only.
    removeKeys(d, {"TevUDBrowseExtensionAlbumsLastSelectedAlbums",
                   "TevUDBrowseExtensionPhotosLastSelectedFiles",
                   "TevUDBrowseExtensionPeoplesLastSelectedIndividuals",
                   "TevUDBrowseExtensionLastImportSelectedFilesFolder",
                   "TevUDBrowseExtensionLastImportSelectedFilesLibrary",
                   "TevUDBrowseExtensionUploadFlagLastSelectedFiles",
                   "TevUDBrowseExtensionFavoriteLastSelectedFiles",
                   "TevUDBrowseExtensionSelectionALastSelectedFiles",
                   "TevUDBrowseExtensionSelectionBLastSelectedFiles",
                   "TevUDBrowseExtensionPhotosTimeLineAutoRange",
                   "TevUDBrowseExtensionPhotosTimeLineRangeStart",
                   "TevUDBrowseExtensionPhotosTimeLineRangeLast",
                   "TevUDMapPluginLastSelectedLogDirectory",
                   "TevUDPropertyVisibleRectBrows",
                   "TevUDPropertyVisibleRectXLB",
                   "TevUDImportDeleteSrcFolder",
                   "TevUDImportDeleteSrcLibrary"});
    d.setBool_forKey(true, "TevUDCaptureSyncEnable");
    d.setBool_forKey(false, "TevUDDigitalShiftNotifyWarning");
    removeKeys(d, {"TevUDGridPositionEdit", "TevUDGridPositionRaw"});
    // The editing grids start hidden at every launch.
    setBools(d, false, {"TevUDGridVisibleEdit", "TevUDGridVisibleRaw"});
}

void ZRAppController::registerUserDefaults()
{
    pf::UserDefaults& d = defaults_;
    pf::Dictionary table{
        {"zrUDOptionShadowWarnZoneKey", pf::Value(5)},
        {"zrUDOptionHighlightWarnZoneKey", pf::Value(251)},
        {"zrUDOptionSaveProfileKey", pf::Value(1)},
        {"zrUDOptionUseSystemPrinterProfileKey", pf::Value(1)},
        {"zrUDAsyncWindowPopUpCompleteDialog", pf::Value(false)},
        {"zrUDOptionKeepRAWDevSettingKey", pf::Value(true)},
        {"zrUDOptionSShowPlayMovieKey", pf::Value(true)},
        {"zrUDOptionImageRotateTypeKey", pf::Value(0)},
        {"zrUDOptionAutoUpdateKey", pf::Value(1)},
        {"zrUDOptionDispFileNameInThumbViewKey", pf::Value(0)},
        {"zrUDOptionDispDateInThumbViewKey", pf::Value(0)},
        {"zrUDOptionUseThumbViewBackColorKey", pf::Value(1)},
        {"zrUDOptionThumbViewBackColorIndexKey", pf::Value(8)},
        {"zrUDOptionDispAddShadowInThumbViewKey", pf::Value(1)},
        {"zrUDOptionDispAddFrameInThumbViewKey", pf::Value(1)},
        {"zrUDOptionDispColorMarkAndRotateButtonKey", pf::Value(0)},
        {"TevUDVisibleColorMarksInControlArea", pf::Value(false)},
        {"zrUDOptionSShowUseEffectKey", pf::Value(1)},
        {"zrUDOptionRawPreviewQualityKey", pf::Value(1)},
        {"zrUDBrowsSelectionBoxBrowseStateKey", pf::Value(0)},
        {"zrUDBrowsSelectionBoxXLBStateKey", pf::Value(1)},
        {"TevUDManagementType", pf::Value(std::int64_t(2))},
        {"zrGetOldVersionAppsDB", pf::Value(0)},
        {"zrUDEditShowHistoryKey", pf::Value(true)},
        {"zrUDOptionDefaultIPTCInfoKey",
         pf::Value(pf::Dictionary{{"zrIPTCCreateDateTypeKey", pf::Value("zrIPTCCreateDateRadioBoxCreateDate")}})},
        {"zrUDOptionDispShowToolTipInThumbViewKey", pf::Value(0)},
        {"zrUDGetImageCreateDateSubFolder", pf::Value(false)},
        {"zrUDNavigationShortCutPaletteState", pf::Value(true)},
        {"TevUDCropMultiAspectFile", pf::Value(true)},
        {"zrUDOptionFullScreenMultiAspectTrimmingCheckKey", pf::Value(1)},
        {"zrUDOptionRegisteredApplyMultiAspectTrimmingCheckKey", pf::Value(1)},
        {"zrUDOptionAutoUpdateIntervalKey", pf::Value(1)},
        {"UDOptionDispSNSUploadFlagIconInThumbViewKey", pf::Value(true)},
        {"zrUDGetImageUseOriginalFileName", pf::Value(true)},
        {"zrUDGetImageAddSeqNumToDup", pf::Value(true)},
        {"TevUDDontCreateGroupThumb", pf::Value(false)},
        {"TevUDCreateRawJpegGroupThumb", pf::Value(true)},
        {"TevUDUseFaceDetection", pf::Value(true)},
        {"zrUDBrowsStatusBarKey", pf::Value(false)},
        {"TevUDDisplayFullScreenExtraPalette", pf::Value(d.integerForKey("TevUDMode") == 1)},
    };
    // The import destination: the user's pictures folder and the application's name.
    const std::string pictures = pf::folderPath(pf::FolderKind::Pictures);
    if (!pictures.empty()) {
        const std::string destination = pictures + "/" + TevApplicationName;
        table["zrUDGetImageTransferDestinationPath"] = pf::Value(destination);
        table["zrUDGetImageTransferDestinationPathFolder"] = pf::Value(destination);
    }
    d.registerDefaults(table);

    // Switches the automatic update check on, weekly, once per user account.
    if (!d.boolForKey("UDDidTurnOnAutoSoftwareUpdate")) {
        d.setBool_forKey(true, "UDDidTurnOnAutoSoftwareUpdate");
        d.setBool_forKey(true, "zrUDOptionAutoUpdateKey");
        d.setInteger_forKey(1, "zrUDOptionAutoUpdateIntervalKey");
    }
    d.setBool_forKey(false, "zrUDAsyncWindowIsVisible");
    removeKeys(d, {"zrUDLastSaveDirEdit", "zrUDLastSaveAlbumIDEdit", "zrUDLastSaveDestinationTypeEdit",
                   "zrUDLastSaveDirRaw", "zrUDLastSaveDestinationTypeRaw"});
    d.setInteger_forKey(60, "zrUDThumbSizeWidthSpread");
    (void)d.synchronize();
}
