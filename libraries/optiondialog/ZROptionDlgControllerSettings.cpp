// The preferences' settings: loading from the user defaults, storing at OK, reset values.
#include "libraries/optiondialog/ZROptionDlgController.h"

#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRLinkView.h"

#include <optional>

namespace {

using Check = std::shared_ptr<pf::Button> ZROptionDlgController::*;

// A check box with one key. Integer keys store 0/1 as numbers, boolean keys as booleans.
// whenAbsent: the state when the key has no value (nullopt keeps the control as it is;
// boolean keys read NO). reset: nullopt leaves the control as it is.
struct CheckKey {
    const char* key;
    // A pointer to a member of the controller: the tables are constant and shared, and the button
    // is looked up in the controller at hand.
    Check check;
    bool isBoolean;
    std::optional<int> whenAbsent;
    std::optional<int> reset;
};

using C = ZROptionDlgController;

// In the order the store writes them: the thumbnail and start-up items first (step 1),
// then the slideshow (step 3), the advanced viewing (step 5), then the rest (step 6).
const CheckKey kFirstChecks[] = {
    {"TevUDDontCreateGroupThumb", &C::dontCreateGroupCheck, true, std::nullopt, std::nullopt},
    {"TevUDCreateRawJpegGroupThumb", &C::createRawJpegGroupCheck, true, std::nullopt, std::nullopt},
    {"TevUDUseFaceDetection", &C::useFaceDetectionCheck, true, std::nullopt, std::nullopt},
    {"zrUDOptionDispQuickGuideKey", &C::displayQuickGuideCheck, false, std::nullopt, 1},
    {"zrUDOptionAutoUpdateKey", &C::autoUpdateCheck, false, 1, 1},
    {"zrUDOptionDispSubFInThumbViewKey", &C::displaySubfolderInThumbCheck, false, std::nullopt, 1},
    {"zrUDOptionDispFileNameInThumbViewKey", &C::displayFilenameInThumbCheck, false, std::nullopt, 1},
    {"zrUDOptionDispDateInThumbViewKey", &C::displayDateInThumbCheck, false, std::nullopt, 1},
    {"zrUDOptionDispFileTypeIconInThumbViewKey", &C::displayFileTypeIconInThumbCheck, false, std::nullopt, 1},
    {"zrUDOptionDispLinkSoundIconInThumbViewKey", &C::displayLinksoundIconInThumbCheck, false, std::nullopt, 1},
    {"zrUDOptionDispShowToolTipInThumbViewKey", &C::displayShowToolTipInThumbCheck, false, std::nullopt, 0},
    {"zrUDOptionDispColorMarkAndRotateButtonKey", &C::displayColorMarkAndRotateCheck, false, std::nullopt, 1},
    {"zrUDOptionDispAddFrameInThumbViewKey", &C::displayAddFrameCheck, false, std::nullopt, 1},
};

// Autoplay and background music go off when their key is absent, and the aspect check goes on. The
// other rows leave the box as it stands.
const CheckKey kSlideshowChecks[] = {
    {"zrUDOptionSShowAutoPlayKey", &C::autoPlayCheck, false, 0, 0},
    {"zrUDOptionSShowAutoHidePalletKey", &C::autoHidePalletCheck, false, std::nullopt, 1},
    {"zrUDOptionSShowUseEffectKey", &C::useSlideEffectCheck, false, std::nullopt, 1},
    {"zrUDOptionSShowInfoKey", &C::showImageInfoCheck, false, std::nullopt, 1},
    {"zrUDOptionSShowPlayMovieKey", &C::playMovieCheck, false, std::nullopt, 1},
    {"zrUDOptionSShowPlayBGMKey", &C::playBGMCheck, false, 0, 0},
    {"zrUDOptionFullScreenMultiAspectTrimmingCheckKey", &C::slideshowUseAspectInfoCheck, false, 1, 1},
};

// Kept apart from the other tables because these are stored together with the external editors'
// paths.
const CheckKey kRegisteredAppChecks[] = {
    {"zrUDOptionTransfer16bitKey", &C::transfer16bitCheck, false, std::nullopt, 0},
    {"zrUDOptionRegisteredApplyMultiAspectTrimmingCheckKey", &C::exEditUseAspectInfoCheck, false, 1, 1},
};

// Without a stored value the second monitor is switched off, while the magnification box keeps its
// state.
const CheckKey kAdvancedChecks[] = {
    {"zrUDOptionRetainDispMagnificationKey", &C::displayRetainDispMagCheck, false, std::nullopt, 0},
    {"zrUDOptionUseMultiMonitorKey", &C::multiMonitorCheck, false, 0, 0},
};

// A row without a reset value is passed over by resetChecks. The full-screen palette is one of
// them, and resetControls sets it separately from the display mode.
const CheckKey kLastChecks[] = {
    {"zrUDOptionSaveProfileKey", &C::embedProfileWhenSaveImagesCheck, false, std::nullopt, 1},
    {"TevUDConvertToSRGBEMail", &C::convertToSRGBCheck, true, std::nullopt, 0},
    {"zrUDBrowsStatusBarKey", &C::visibleStatusBarCheck, true, std::nullopt, std::nullopt},
    {"TevUDVisibleColorMarksInControlArea", &C::visibleColorMarksInControlAreaCheck, true, std::nullopt, std::nullopt},
    {"TevUDDisplayMapInProperty", &C::displayMapInPropertyCheck, true, std::nullopt, std::nullopt},
    {"TevUDDisplayFullScreenExtraPalette", &C::displayFullScreenExtraPaletteCheck, true, std::nullopt, std::nullopt},
    {"TevUDSupportRetinaDisplay", &C::supportRetinaDisplayCheck, true, std::nullopt, std::nullopt},
    {"TevUDCropMultiAspectFile", &C::cropMultiAspectCheck, true, std::nullopt, 1},
    {"TevUDAgreeSendInfo", &C::sendInfoCheck, true, std::nullopt, std::nullopt},
    {"TevUDAutoSelectDevice", &C::autoSelectDeviceCheck, true, std::nullopt, std::nullopt},
};

// Dereferences each button without a test, so the window must have been built. The array reference
// carries the table's length, so a new row needs no count changed.
template <std::size_t N>
void loadChecks(C& c, pf::UserDefaults& d, const CheckKey (&table)[N]) {
    for (const auto& row : table) {
        pf::Button& b = *(c.*row.check);
        if (row.isBoolean) b.setState(d.boolForKey(row.key) ? 1 : 0);
        else if (d.objectForKey(row.key).isNil()) {
            if (row.whenAbsent) b.setState(*row.whenAbsent);
        } else b.setState(d.integerForKey(row.key) ? 1 : 0);
    }
}

// Writes each key in the kind loadChecks expects. A state other than 0 counts as on, so a mixed
// box would be stored as on too.
template <std::size_t N>
void storeChecks(C& c, pf::UserDefaults& d, const CheckKey (&table)[N]) {
    for (const auto& row : table) {
        const bool on = (c.*row.check)->state() != 0;
        if (row.isBoolean) d.setBool_forKey(on, row.key);
        else d.setInteger_forKey(on ? 1 : 0, row.key);
    }
}

// Changes the buttons only; the defaults keep their values until storeChecks runs.
template <std::size_t N>
void resetChecks(C& c, const CheckKey (&table)[N]) {
    for (const auto& row : table)
        if (row.reset) (c.*row.check)->setState(*row.reset);
}

// Builds the notification's colour data. The "color" entry, in the order red, green, blue, alpha,
// is left out when there is no information object or no colour for the index, so an observer must
// allow for its absence.
pf::Dictionary colorInfo(long index) {
    pf::Dictionary info{{"use", pf::Value(1)}};
    if (auto* information = ZRInformation::getInformationObject())
        if (auto color = information->getThumbViewBackColorByIndex(index))
            info["color"] = pf::Value(pf::Array{pf::Value(color->red), pf::Value(color->green), pf::Value(color->blue),
                                                pf::Value(color->alpha)});
    return info;
}

} // namespace

// Strips ASCII letters from both ends and keeps those in the middle: "v1.2b" gives "1.2", and
// "1.2b3" stays whole. A string of letters alone gives an empty result, since the second loop
// stops where the first one ended.
std::string ZROptionDlgController::versionForRawPreviewQuality(const std::string& version) {
    auto isLetter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
    std::size_t b = 0, e = version.size();
    while (b < e && isLetter(version[b])) ++b;
    while (e > b && isLetter(version[e - 1])) --e;
    return version.substr(b, e - b);
}

// Fills the controls from the defaults. Many keys are read as optional, and a missing one leaves
// its control as it was, so the window must be loaded first and start from sensible states.
void ZROptionDlgController::getDataFromUserDefaults() {
    auto& d = defaults_;
    if (auto* loc = ZRLocalize::getLocalizeObject())
        privacyLinkView->setLinkString_urlString(loc->getLocalizedStringWithReplaceEscape("IDGZ_KV2_TEVARNE_ATREL_PRIVACY_POLICY"), "");
    if (auto tab = d.optionalIntegerForKey("zrUDOptionTabKey")) openTabNumber_ = int(*tab);

    if (auto s = d.optionalStringForKey("zrUDGetImageTransferDestinationPath")) imageTransferDstPathField->setStringValue(*s);
    loadChecks(*this, d, kFirstChecks);
    // The click handler is called here as well, after the box has its loaded state. The monitor
    // and printer choices further down do the same.
    changeCreateRawJpegGroups(createRawJpegGroupCheck.get());
    rawJpegMainFormatMatrix->selectCellWithTag(d.boolForKey("TevUDRawJpegUseJpegAsMain") ? 1 : 0);
    didShowFaceDetectNextTime_ = d.boolForKey("TevUDUseFaceDetection");
    if (auto i = d.optionalIntegerForKey("zrUDOptionAutoUpdateIntervalKey")) autoUpdateIntervalPopup->selectItemAtIndex(long(*i));

    setupThumbBackColorPop();
    const auto backIndex = d.optionalIntegerForKey("zrUDOptionThumbViewBackColorIndexKey");
    // Without a stored index the ninth item is selected, the same one resetControls picks.
    thumbBackColorPop->selectItemAtIndex(backIndex ? long(*backIndex) : 8);
    // One box stands for two keys and is checked if either is on. OK writes both, so a pair stored
    // as on and off comes back as on and on.
    thumbShowFavoriteAndRotateCheck->setState(d.boolForKey("TevUDThumbShowFavorite") || d.boolForKey("TevUDThumbShowRotate"));
    // Tag 1 stands for "tsb2"; another name, or none, selects tag 0.
    skinDesignPopup->selectItemWithTag(d.stringForKey("TevUDSkinDesign") == "tsb2" ? 1 : 0);
    if (auto mode = d.optionalIntegerForKey("TevUDMode")) modePopup->selectItemWithTag(long(*mode));

    // A value that is not an array is ignored, and the format tables keep their checks.
    const pf::Value formats = d.objectForKey("zrUDOptionDisplayFormatInThumbViewKey");
    if (formats.isArray()) setCheckedArray(formats.arrayValue());

    loadChecks(*this, d, kSlideshowChecks);
    if (auto s = d.optionalStringForKey("zrUDOptionSShowBGMPathKey")) bgmPathField->setStringValue(*s);

    if (auto s = d.optionalStringForKey("TevUDDBDirectory")) {
        // The field shows the expanded path, while curDBDirectory_ keeps the stored spelling. doOK
        // expands that one too before it decides whether the folder has changed.
        dbLocationField->setStringValue(pf::expandTilde(*s));
        curDBDirectory_ = *s;
    }
    loadChecks(*this, d, kAdvancedChecks);
    // The stored quality counts only when a version was saved along with it. Without that key tag
    // 1 is selected, even if a quality is present.
    if (d.objectForKey("zrUDOptionSavedVersionNumberForRawPreviewQualityKey").isNil())
        rawPreviewQualityRadioBox->selectCellWithTag(1);
    else
        rawPreviewQualityRadioBox->selectCellWithTag(long(d.optionalIntegerForKey("zrUDOptionRawPreviewQualityKey").value_or(1)));
    rawPreviewQuality_ = int(rawPreviewQualityRadioBox->selectedTag());
    // Goes through the stepper set, so a stored value outside the limits is clamped: a highlight
    // zone of 100 becomes 155.
    if (auto v = d.optionalIntegerForKey("zrUDOptionHighlightWarnZoneKey")) highlightStepperSet_.setIntValue(int(*v));
    if (auto v = d.optionalIntegerForKey("zrUDOptionShadowWarnZoneKey")) shadowStepperSet_.setIntValue(int(*v));
    // Field and stepper are set separately here, since this pair is not joined by a TevStepperSet.
    if (auto v = d.optionalIntegerForKey("zrUDOptionMultiMonitorNoKey")) {
        multiMonitorTextField->setIntValue(int(*v));
        multiMonitorStepper->setIntValue(int(*v));
    }

    useExtImageAppMatrix->selectCellWithTag(long(d.optionalIntegerForKey("zrUDOptionUseExEditImgKey").value_or(0)));
    const pf::Dictionary editor = d.dictionaryForKey("zrUDOptionExEditImgDataKey");
    // Gives a nil value for a missing entry, so an absent or partly filled dictionary needs no
    // special case below.
    auto entry = [&](const char* key) {
        auto it = editor.find(key);
        return it == editor.end() ? pf::Value() : it->second;
    };
    usePhotoshopMatrix->selectCellWithTag(entry("zrPhotoshopFlagKey").isNil() ? 0 : long(entry("zrPhotoshopFlagKey").integerValue()));
    // The editor is found by the path attached to its menu item, not by title or position. If the
    // stored path is no longer in the list, the selection stays as it is.
    if (const pf::Value path = entry("zrPhotoshopPathKey"); path.isString())
        for (long i = 0; i < photoshopPop->numberOfItems(); ++i)
            if (const pf::Value& rep = photoshopPop->itemAtIndex(i)->representedObject();
                rep.isString() && rep.stringValue() == path.stringValue())
                photoshopPop->selectItemAtIndex(i);
    if (const pf::Value other = entry("zrOtherAppPathKey"); other.isString()) exeditImgPath->setStringValue(other.stringValue());
    loadChecks(*this, d, kRegisteredAppChecks);
    useExtMovieAppMatrix->selectCellWithTag(long(d.optionalIntegerForKey("zrUDOptionUseExEditMvKey").value_or(0)));
    if (auto s = d.optionalStringForKey("zrUDOptionExEditMvKey")) exeditMvPath->setStringValue(*s);

    loadChecks(*this, d, kLastChecks);
    const std::int64_t monitor = d.integerForKey("TevUDUseSytemMonitorProfile");
    // Only 0 to 2 have a radio button; a stored 3 or -1 selects tag 1.
    monitorProfileRadioBox->selectCellWithTag(monitor >= 0 && monitor <= 2 ? long(monitor) : 1);
    changeMonitorProfileOption(monitorProfileRadioBox.get());
    if (auto s = d.optionalStringForKey("zrUDOptionMonitorProfilePathKey")) monitorProfileTextField->setStringValue(*s);
    // A missing key is passed as -1, to keep it apart from 0, which is the tag of a real choice.
    setPrinterGroup(d.objectForKey("TevUDUsePrinterProfile").isNil() ? -1 : long(d.integerForKey("TevUDUsePrinterProfile")));
    const auto system = d.optionalIntegerForKey("zrUDOptionUseSystemPrinterProfileKey");
    // Key and tag run opposite ways: a stored 0 selects tag 1, the profile file, and a missing key
    // or another number selects tag 0, the system profile. setDataToUserDefaults turns it round
    // again.
    printerProfileRadioBox->selectCellWithTag(system && *system == 0 ? 1 : 0);
    doPrinterProfileSwitch(printerProfileRadioBox.get());
    if (auto s = d.optionalStringForKey("zrUDOptionPrinterProfilePathKey")) printerProfileTextField->setStringValue(*s);
    fillPrinterProfilePop();
    if (auto i = d.optionalIntegerForKey("zrUDOptionPrinterProfileMethodKey")) matchingMethodPop->selectItemAtIndex(long(*i));
    adjustScreenControls();
}

// Writes the thumbnail group first and announces it, then stores the rest. Called from doOK after
// its checks, so the values are not checked for existence here.
void ZROptionDlgController::setDataToUserDefaults() {
    auto& d = defaults_;
    // Thumbnail items, start-up and formats.
    if (saveTabNum_) d.setInteger_forKey(openTabNumber_, "zrUDOptionTabKey");
    d.setObject_forKey(pf::Value(imageTransferDstPathField->stringValue()), "zrUDGetImageTransferDestinationPath");
    storeChecks(*this, d, kFirstChecks);
    d.setInteger_forKey(autoUpdateIntervalPopup->indexOfSelectedItem(), "zrUDOptionAutoUpdateIntervalKey");
    d.setInteger_forKey(1, "zrUDOptionUseThumbViewBackColorKey");
    // Read once, so that the stored index and the colour sent out below belong to the same choice.
    const long backIndex = thumbBackColorPop->indexOfSelectedItem();
    d.setInteger_forKey(backIndex, "zrUDOptionThumbViewBackColorIndexKey");
    const pf::Array formats = getCheckedArray();
    d.setObject_forKey(pf::Value(formats), "zrUDOptionDisplayFormatInThumbViewKey");
    // The thumbnail settings must be in the defaults before the notifications, so that an observer
    // reading them gets the new values. Keys written further down, such as the skin design, still
    // have their old values at that moment.
    d.synchronize();

    auto& center = pf::NotificationCenter::defaultCenter();
    center.postNotificationName_object_userInfo("zrThumbBackColorChangeNotification", this, colorInfo(backIndex));
    center.postNotificationName_object_userInfo(
        "zrThumbnailShowItemsStateChangedNotification", this,
        pf::Dictionary{{"subFolder", pf::Value(displaySubfolderInThumbCheck->state())},
                       {"fileName", pf::Value(displayFilenameInThumbCheck->state())},
                       {"shootingDate", pf::Value(displayDateInThumbCheck->state())},
                       {"kindicon", pf::Value(displayFileTypeIconInThumbCheck->state())},
                       {"linkSound", pf::Value(displayLinksoundIconInThumbCheck->state())},
                       {"colorMarkAndRotate", pf::Value(displayColorMarkAndRotateCheck->state())},
                       {"ShowToolTip", pf::Value(displayShowToolTipInThumbCheck->state())},
                       {"types", pf::Value(formats)}});
    // These two carry no data of their own, unlike the two before them.
    center.postNotificationName_object("zrThumbnailShadowStateChangedNotification", this);
    center.postNotificationName_object("zrThumbnailFrameStateChangedNotification", this);

    // Registered applications.
    const long editorFlag = usePhotoshopMatrix->selectedTag();
    const std::string popupPath = photoEditorPath();
    d.setInteger_forKey(useExtImageAppMatrix->selectedTag(), "zrUDOptionUseExEditImgKey");
    // Both paths are kept whichever one is in use, so switching between the listed editor and the
    // other application does not lose the path not chosen.
    d.setObject_forKey(pf::Value(pf::Dictionary{{"zrPhotoshopFlagKey", pf::Value(editorFlag)},
                                                {"zrPhotoshopPathKey", pf::Value(popupPath)},
                                                {"zrOtherAppPathKey", pf::Value(exeditImgPath->stringValue())}}),
                       "zrUDOptionExEditImgDataKey");
    // The path actually in use under a single key: the typed one when the flag is not 0, otherwise
    // the one from the pop-up.
    d.setObject_forKey(pf::Value(editorFlag != 0 ? exeditImgPath->stringValue() : popupPath), "zrUDOptionExEditImgKey");
    storeChecks(*this, d, kRegisteredAppChecks);
    d.setInteger_forKey(useExtMovieAppMatrix->selectedTag(), "zrUDOptionUseExEditMvKey");
    d.setObject_forKey(pf::Value(exeditMvPath->stringValue()), "zrUDOptionExEditMvKey");

    // Slideshow.
    storeChecks(*this, d, kSlideshowChecks);
    d.setObject_forKey(pf::Value(bgmPathField->stringValue()), "zrUDOptionSShowBGMPathKey");

    storeColorMarks();

    // Advanced viewing.
    storeChecks(*this, d, kAdvancedChecks);
    d.setInteger_forKey(rawPreviewQualityRadioBox->selectedTag(), "zrUDOptionRawPreviewQualityKey");
    // Saved beside the quality because loading tests for this key. Without an information object
    // the key is left as it was.
    if (auto* information = ZRInformation::getInformationObject())
        d.setObject_forKey(pf::Value(versionForRawPreviewQuality(information->getVersion())),
                           "zrUDOptionSavedVersionNumberForRawPreviewQualityKey");
    // The getter clamps, so a number typed but not yet confirmed is still stored within its
    // limits.
    d.setInteger_forKey(highlightStepperSet_.intValue(), "zrUDOptionHighlightWarnZoneKey");
    d.setInteger_forKey(shadowStepperSet_.intValue(), "zrUDOptionShadowWarnZoneKey");
    d.setInteger_forKey(multiMonitorTextField->intValue(), "zrUDOptionMultiMonitorNoKey");

    // Colour management, catalogue folder, display and the rest.
    d.setInteger_forKey(monitorProfileRadioBox->selectedTag(), "TevUDUseSytemMonitorProfile");
    d.setObject_forKey(pf::Value(monitorProfileTextField->stringValue()), "zrUDOptionMonitorProfilePathKey");
    const long printer = printerGroupTag();
    d.setInteger_forKey(printer, "TevUDUsePrinterProfile");
    // Tag 1 is printing with colours managed by the application. For the other choices the
    // profile, its path and the matching method are not written, so the earlier values return when
    // tag 1 is chosen again.
    if (printer == 1) {
        d.setInteger_forKey(printerProfileRadioBox->selectedTag() == 0 ? 1 : 0, "zrUDOptionUseSystemPrinterProfileKey");
        d.setObject_forKey(pf::Value(printerProfileTextField->stringValue()), "zrUDOptionPrinterProfilePathKey");
        d.setInteger_forKey(matchingMethodPop->indexOfSelectedItem(), "zrUDOptionPrinterProfileMethodKey");
    }
    // An empty or relative path is not stored and the key keeps its value. doOK applies the same
    // test before it offers to move the catalogue.
    if (const std::string db = dbLocationField->stringValue(); !db.empty() && db[0] == '/')
        d.setObject_forKey(pf::Value(db), "TevUDDBDirectory");
    d.setObject_forKey(pf::Value(skinDesignPopup->selectedTag() == 1 ? "tsb2" : "tsb"), "TevUDSkinDesign");
    const bool both = thumbShowFavoriteAndRotateCheck->state() != 0;
    d.setBool_forKey(both, "TevUDThumbShowFavorite");
    d.setBool_forKey(both, "TevUDThumbShowRotate");
    // The mode is written only after a change in this dialog, so an unset key stays unset when the
    // pop-up merely shows its first item.
    if (changedMode_) d.setInteger_forKey(modePopup->selectedTag(), "TevUDMode");
    storeChecks(*this, d, kLastChecks);
    d.setBool_forKey(rawJpegMainFormatMatrix->selectedTag() == 1, "TevUDRawJpegUseJpegAsMain");
    d.synchronize();
}

// Puts factory values into the controls without storing them. The import folder, the RAW and JPEG
// main format, the skin design and the display mode have no reset value here and stay as shown.
void ZROptionDlgController::resetControls() {
    resetChecks(*this, kFirstChecks);
    resetChecks(*this, kSlideshowChecks);
    resetChecks(*this, kAdvancedChecks);
    resetChecks(*this, kRegisteredAppChecks);
    resetChecks(*this, kLastChecks);
    autoUpdateIntervalPopup->selectItemAtIndex(1);
    thumbBackColorPop->selectItemAtIndex(8);
    thumbShowFavoriteAndRotateCheck->setState(1);
    // Follows the mode now shown in the pop-up: on for tag 1, off otherwise. It comes after the
    // tables, whose row for this box has no reset value.
    displayFullScreenExtraPaletteCheck->setState(modePopup->selectedTag() == 1 ? 1 : 0);
    setAllToCheckedArray();
    bgmPathField->setStringValue("");
    dbLocationField->setStringValue(ZRInformation::defaultDBDirectory());
    rawPreviewQualityRadioBox->selectCellWithTag(1);
    // Kept in step with the radio button, as after a load.
    rawPreviewQuality_ = 1;
    // Both values lie inside the ranges set in awakeFromNib, 155 to 255 and 0 to 50, so clamping
    // leaves them unchanged.
    highlightStepperSet_.setIntValue(251);
    shadowStepperSet_.setIntValue(5);
    multiMonitorTextField->setIntValue(2);
    multiMonitorStepper->setIntValue(2);
    useExtImageAppMatrix->selectCellWithTag(0);
    usePhotoshopMatrix->selectCellWithTag(0);
    exeditImgPath->setStringValue("");
    useExtMovieAppMatrix->selectCellWithTag(0);
    exeditMvPath->setStringValue("");
    monitorProfileRadioBox->selectCellWithTag(1);
    // Selecting a tag in code is followed by the handler a click would run, as in
    // getDataFromUserDefaults.
    changeMonitorProfileOption(monitorProfileRadioBox.get());
    monitorProfileTextField->setStringValue("");
    colorManagementCheck->setState(1);
    printerProfileRadioBox->selectCellWithTag(0);
    printerProfileTextField->setStringValue("");
    matchingMethodPop->selectItemAtIndex(0);
    // Passes the matrix as if its button had been clicked, which makes printing by the printer,
    // tag 2, the choice to apply.
    changePrinterProfileOption(printerByPrinterMatrix.get());
    auto* loc = ZRLocalize::getLocalizeObject();
    // Without a localiser the identifier itself is shown, so the name fields are not left empty.
    auto text = [&](const char* id) { return loc ? loc->getLocalizedStringWithReplaceEscape(id) : std::string(id); };
    colorMark1NameField->setStringValue(text("IDGZ_KV2_MARK_1"));
    colorMark2NameField->setStringValue(text("IDGZ_KV2_MARK_2"));
    colorMark3NameField->setStringValue(text("IDGZ_KV2_MARK_3"));
    // Items 0, 3 and 5 must exist by now, so the colour lists have to be filled before a reset;
    // awakeFromNib sees to that when the window is loaded.
    colorMark1Pop->selectItemAtIndex(0);
    colorMark2Pop->selectItemAtIndex(3);
    colorMark3Pop->selectItemAtIndex(5);
    doRegExeSwitch(useExtImageAppMatrix.get());
}
