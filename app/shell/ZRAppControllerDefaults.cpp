// The registered defaults and the per-run resets of the application delegate.
#include "app/shell/ZRAppController.h"

#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <initializer_list>

namespace {

// Writes the per-run states of one launch step.
void resetPerRunStates(pf::UserDefaults& d, int step)
{
    // Entries of the other step are skipped. A nil value is the mark for removing the key, whereas
    // false is a real value and is written: a grid flag ends up stored as false, a last selection
    // ends up with no stored entry.
    for (const auto& s : ZRAppController::perRunStates()) {
        if (s.step != step)
            continue;
        if (s.value.isNil())
            d.removeObjectForKey(s.key);
        else
            d.setObject_forKey(s.value, s.key);
    }
}

} // namespace

// Works on the shared standard settings. Both constructors subscribe to store failures, so that a
// failure during the later registration steps can already be reported.
ZRAppController::ZRAppController() : defaults_(pf::UserDefaults::standardUserDefaults()) { observeSettingsStores(); }

// Takes the given settings in place of the standard ones, for the registration, the resets and the
// failure notification alike.
ZRAppController::ZRAppController(pf::UserDefaults& defaults) : defaults_(defaults) { observeSettingsStores(); }

// The settings tell the first of a run of failed stores; the user hears of it once, on the main thread.
void ZRAppController::observeSettingsStores()
{
    // The filter on &defaults_ limits the observer to this controller's settings object. The
    // handler captures nothing, so the message it queues does not depend on the controller.
    pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(
        this,
        [](const pf::Notification& n) {
            // A notification without a reason still produces the message, with an empty text in
            // its place.
            const auto reason = n.userInfo().find("reason");
            const std::string why = reason != n.userInfo().end() ? reason->second.stringValue() : std::string();
            // The reason is copied into the block, because the block runs later on the main queue,
            // when the notification may be gone.
            pf::mainQueue().async([why] {
                const char* id = "IDGM_TEV_SETTINGS_NOT_STORED";
                auto* texts = ZRLocalize::getLocalizeObject();
                // Without a localisation object the message identifier itself is shown, so the
                // user still gets a dialog.
                ZRUtilitiesDialog::showMessage(ZRFormatString(texts ? texts->getLocalizedString(id) : std::string(id), {why}));
            });
        },
        pf::UserDefaults::kStoreDidFailNotification, &defaults_);
}

// The table behind both launch steps: each entry has a key, the value to write and the step that
// applies it. Step 1 is run by registerUserDefaultsFirst and step 2 by registerUserDefaults; an
// entry with another number would be applied by neither. Being a function static, the list is
// built once, on first use.
const std::vector<ZRAppController::PerRunState>& ZRAppController::perRunStates()
{
    static const std::vector<PerRunState> states = {
        // The property panel's sub-panes start collapsed.
        {"TevUDPropMapState", pf::Value(false), 1},
        {"TevUDPropDetailState", pf::Value(false), 1},
        {"TevUDPropPeopleState", pf::Value(false), 1},
        {"TevUDPropIndividualAblumState", pf::Value(false), 1},
        {"zrUDGetImageIPTCInfo", pf::Value(), 1},
        {"TevUDVisibleEditPalette", pf::Value(false), 1},
        // Last selections of the browse views and related positions describe the previous run only.
        {"TevUDBrowseExtensionAlbumsLastSelectedAlbums", pf::Value(), 1},
        {"TevUDBrowseExtensionPhotosLastSelectedFiles", pf::Value(), 1},
        {"TevUDBrowseExtensionPeoplesLastSelectedIndividuals", pf::Value(), 1},
        {"TevUDBrowseExtensionLastImportSelectedFilesFolder", pf::Value(), 1},
        {"TevUDBrowseExtensionLastImportSelectedFilesLibrary", pf::Value(), 1},
        {"TevUDBrowseExtensionUploadFlagLastSelectedFiles", pf::Value(), 1},
        {"TevUDBrowseExtensionFavoriteLastSelectedFiles", pf::Value(), 1},
        {"TevUDBrowseExtensionSelectionALastSelectedFiles", pf::Value(), 1},
        {"TevUDBrowseExtensionSelectionBLastSelectedFiles", pf::Value(), 1},
        {"TevUDBrowseExtensionPhotosTimeLineAutoRange", pf::Value(), 1},
        {"TevUDBrowseExtensionPhotosTimeLineRangeStart", pf::Value(), 1},
        {"TevUDBrowseExtensionPhotosTimeLineRangeLast", pf::Value(), 1},
        {"TevUDMapPluginLastSelectedLogDirectory", pf::Value(), 1},
        {"TevUDPropertyVisibleRectBrows", pf::Value(), 1},
        {"TevUDPropertyVisibleRectXLB", pf::Value(), 1},
        {"TevUDImportDeleteSrcFolder", pf::Value(), 1},
        {"TevUDImportDeleteSrcLibrary", pf::Value(), 1},
        {"TevUDCaptureSyncEnable", pf::Value(true), 1},
        {"TevUDDigitalShiftNotifyWarning", pf::Value(false), 1},
        {"TevUDGridPositionEdit", pf::Value(), 1},
        {"TevUDGridPositionRaw", pf::Value(), 1},
        // The editing grids start hidden at every launch.
        {"TevUDGridVisibleEdit", pf::Value(false), 1},
        {"TevUDGridVisibleRaw", pf::Value(false), 1},
        {"zrUDAsyncWindowIsVisible", pf::Value(false), 2},
        {"zrUDLastSaveDirEdit", pf::Value(), 2},
        {"zrUDLastSaveAlbumIDEdit", pf::Value(), 2},
        {"zrUDLastSaveDestinationTypeEdit", pf::Value(), 2},
        {"zrUDLastSaveDirRaw", pf::Value(), 2},
        {"zrUDLastSaveDestinationTypeRaw", pf::Value(), 2},
        {"zrUDThumbSizeWidthSpread", pf::Value(std::int64_t(60)), 2},
    };
    return states;
}

std::string ZRAppController::defaultDBDirectory()
{
    return ZRInformation::defaultDBDirectory();
}

// First launch step: registers the fallback values, among them the catalogue folder, then applies
// the step 1 resets.
void ZRAppController::registerUserDefaultsFirst()
{
    pf::UserDefaults& d = defaults_;
    // Registered values answer only for keys the user has not stored, so changing a number here
    // does not alter a setting somebody has already made.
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

    // Needed besides the registration, since a fallback can't displace a stored value. If the last
    // run stored true for TevUDGridVisibleEdit, registering false leaves that true in force; the
    // reset writes false over it.
    resetPerRunStates(d, 1);
}

// Second launch step: registers the remaining fallbacks, makes the one-time change to the update
// check, applies the step 2 resets and then synchronizes the settings.
void ZRAppController::registerUserDefaults()
{
    pf::UserDefaults& d = defaults_;
    // The table is a local dictionary because the import paths are added below before it is
    // registered. zrUDOptionThumbViewBackColorIndexKey also stands in the first step with the same
    // 8; change both together. The TevUDDisplayFullScreenExtraPalette entry reads TevUDMode while
    // the table is built, so a later change of mode does not move this fallback until the
    // registration runs again.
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
    // With a pictures folder of /home/me/Pictures both keys get that path, a slash and the
    // application's name. When the folder is unknown neither key gets a fallback, so readers must
    // cope with an unset destination.
    if (!pictures.empty()) {
        const std::string destination = pictures + "/" + TevApplicationName;
        table["zrUDGetImageTransferDestinationPath"] = pf::Value(destination);
        table["zrUDGetImageTransferDestinationPathFolder"] = pf::Value(destination);
    }
    d.registerDefaults(table);

    // Switches the automatic update check on, weekly, once per user account.
    if (!d.boolForKey("UDDidTurnOnAutoSoftwareUpdate")) {
        // These are stored values, not fallbacks, so they replace even an earlier choice by the
        // user, but only once. On the first launch the flag reads false and all three are written;
        // afterwards it reads true, the block is skipped, and a user who switches the check off
        // keeps it off.
        d.setBool_forKey(true, "UDDidTurnOnAutoSoftwareUpdate");
        d.setBool_forKey(true, "zrUDOptionAutoUpdateKey");
        d.setInteger_forKey(1, "zrUDOptionAutoUpdateIntervalKey");
    }
    // Comes after the registration, so keys removed here, such as the last save folders, start the
    // run without the previous run's value.
    resetPerRunStates(d, 2);
    // Placed last so that the one-time flag and the resets are all included.
    d.synchronize();
}
