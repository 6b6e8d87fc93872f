// ZROptionDlgController: the application's preferences dialog.
//
// A modal window with nine pages (general, start-up, display, formats,
// slideshow, colour marks, advanced, registered applications, colour
// management) chosen from a list on the left, and OK, Cancel, reset and help
// buttons. The controller is made for one run: doOptionDialog opens on the page
// shown last, doOptionDialogWithOption_tab_regist on a given page. Loading
// reads every setting from the user defaults; OK checks the paths, stores the
// settings, posts the change notifications and, for a new catalogue folder,
// hands the move to the application delegate; Cancel writes nothing and undoes
// a skin design switched while the dialog was open. The window's identifier,
// for test scripts, is "ZROptionDialog".
//
// The application delegate is found as the pf::Application's delegate when it
// implements ZROptionDlgApplicationDelegate (or set with setApplicationDelegate).
#pragma once

#include "libraries/optiondialog/ZROptionDlgApplicationDelegate.h"
#include "platform/Object.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Button;
class Matrix;
class PopUpButton;
class Stepper;
class TextField;
class TextView;
class View;
class Window;
} // namespace pf
class ZRLinkView;

// A text field tied to a stepper: either one changes the other, within bounds.
class TevStepperSet {
public:
    void set(std::shared_ptr<pf::TextField> field, std::shared_ptr<pf::Stepper> stepper, int minimum, int maximum);
    void setIntValue(int v);
    int intValue() const;
    void setRange(int minimum, int maximum);

private:
    std::shared_ptr<pf::TextField> field_;
    std::shared_ptr<pf::Stepper> stepper_;
    int min_ = 0, max_ = 0;
};

class ZROptionDlgController : public pf::Object, public pf::TableViewDataSource, public pf::TableViewDelegate {
public:
    static constexpr const char* kWindowIdentifier = "ZROptionDialog";
    static constexpr int kNumberOfPages = 9;
    // Posted by OK (object: the controller).
    static constexpr const char* kPushedOkButtonNotification = "zrOptionDlgPushedOkButtonNotification";
    // Posted on the distributed centre (object "Lumio2") after OK of doOptionDialog.
    static constexpr const char* kDistributedDefaultsChanged = "TevSLLumio2UserDefaultsDidChanged";

    // Works on the standard user defaults.
    ZROptionDlgController();
    // Works on the given defaults (kept by reference; they must outlive the controller).
    explicit ZROptionDlgController(pf::UserDefaults& defaults);
    ~ZROptionDlgController() override;
    std::string className() const override { return "ZROptionDlgController"; }

    static void setApplicationDelegate(ZROptionDlgApplicationDelegate* delegate);
    static ZROptionDlgApplicationDelegate* applicationDelegate();

    // ---- Building and running (ZROptionDlgControllerRun.cpp)
    // Builds the window once ("ZROptionDialog") and sets it up.
    void loadWindow();
    void awakeFromNib();
    bool doOptionDialog(pf::Object* ignored);
    bool doOptionDialogWithOption_tab_regist(pf::Object* ignored, int tab, bool regist);
    void doOK(pf::Object* sender);
    void doCancel(pf::Object* sender);
    void doResetSettings(pf::Object* sender);
    void changeOptionViewWithTag(int tag);
    bool makeDirectories(const std::string& path);
    // Two folder paths that name one folder (trailing slashes, "." and "..", links).
    static bool isSameFolder(const std::string& a, const std::string& b);
    // One folder inside the other (not the same): a catalogue moved there would land
    // inside itself or around itself.
    static bool isNestedFolder(const std::string& a, const std::string& b);
    int openTabNumber() const { return openTabNumber_; }
    bool saveTabNum() const { return saveTabNum_; }
    // The help topic of the page shown.
    const std::string& helpTopic() const { return helpTopic_; }
    static const char* pageTitleID(int page);
    static const char* pageHelpTopic(int page);
    const std::shared_ptr<pf::View>& pageView(int page) const;
    std::shared_ptr<pf::View> shownPageView() const;
    const std::shared_ptr<pf::Window>& window() const { return window_; }
    // The dialog whose modal run is going on, or null.
    static ZROptionDlgController* runningDialog();

    // ---- Settings (ZROptionDlgControllerSettings.cpp)
    void getDataFromUserDefaults();
    void setDataToUserDefaults();
    // The controls' reset values (nothing is written).
    void resetControls();

    // ---- Paths and choosers (ZROptionDlgControllerPaths.cpp)
    bool checkPaths();
    // The registered-application check of OK; YES when it passes.
    bool checkRegisteredApplications();
    void chooseImageTransferDstPath(pf::Object* sender);
    void selectDBLocation(pf::Object* sender);
    // Puts a catalogue folder into the field by the chooser's rule: the catalogue's
    // own folder is no move; a folder that holds a catalogue is overwritten only
    // when the user says so.
    void takeDBFolder(const std::string& path);
    // By the sender's tag (2 to 6).
    void doChoose(pf::Object* sender);
    void doChooseWithTag(int tag);
    // Whether a chosen file fits a chooser tag.
    static bool isAcceptedFileForTag(const std::string& path, int tag);
    void doEditDefaultIPTCInfo(pf::Object* sender);
    bool overwriteDB() const { return overwriteDB_; }
    const std::string& curDBDirectory() const { return curDBDirectory_; }

    // ---- Format lists (ZROptionDlgControllerFormats.cpp)
    void setCheckedArray(const pf::Array& stored);
    pf::Array getCheckedArray() const;
    void setAllToCheckedArray();
    const pf::Array& fileTypesArray() const { return fileTypes_; }
    const std::vector<bool>& fileTypesChecksArray() const { return fileTypeChecks_; }
    long numberOfRowsInTableView(pf::TableView& table) override;
    pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn* column, long row) override;
    void tableView_setObjectValue_forTableColumn_row(pf::TableView& table, const pf::Value& value,
                                                     pf::TableColumn* column, long row) override;
    std::optional<bool> tableView_shouldEditTableColumn_row(pf::TableView& table, pf::TableColumn* column,
                                                            long row) override;
    void tableViewSelectionDidChange(pf::TableView& table) override;

    // ---- Control actions (ZROptionDlgControllerControls.cpp)
    void changeCreateRawJpegGroups(pf::Object* sender);
    void toggleManagePerson(pf::Object* sender);
    void doSelectRawPreviewQuality(pf::Object* sender);
    void chooseSkinDesign(pf::Object* sender);
    void changeMode(pf::Object* sender);
    void doRegExeSwitch(pf::Object* sender);
    void doPhotoshopSwitch(pf::Object* sender);
    void doRefreshPhotoshopButton(pf::Object* sender);
    void setupPhotoshopPopup();
    void changeMonitorProfileOption(pf::Object* sender);
    // The printer switching rule for one of the three printer groups.
    void changePrinterProfileOption(pf::Matrix* group);
    void doPrinterProfileSwitch(pf::Object* sender);
    // The printer-profile pop-up lists the output profiles of the colour folders
    // (XDG data folders' "icc" and "color/icc", colord's); a choice fills the profile field.
    void fillPrinterProfilePop();
    void doSelectPrinterProfile();
    static std::vector<std::string> outputProfileFolders();
    void changeColorManagement(pf::Object* sender);
    void adjustScreenControls();
    void setupThumbBackColorPop();
    void doDeleteAllMarks(pf::Object* sender);
    void doPrivacyPolicy(pf::Object* sender);
    // The colour-mark pop-ups and names from the catalogue's marks.
    void setupColorMarks();
    // The colours the mark pop-ups offer.
    static std::vector<pf::Color> colorMarkColors();
    bool changedSkin() const { return changedSkin_; }
    bool changedMode() const { return changedMode_; }
    int rawPreviewQuality() const { return rawPreviewQuality_; }
    // The application's version for the RAW preview quality: letters trimmed from both ends.
    static std::string versionForRawPreviewQuality(const std::string& version);

    // ---- Outlets (made by loadWindow)
    std::shared_ptr<pf::TableView> optionTable, imageFormatTable, movieFormatTable, soundFormatTable;
    std::shared_ptr<pf::View> optionArea;
    std::shared_ptr<pf::Button> okButton, cancelButton, resetButton, helpButton;
    std::shared_ptr<pf::View> generalView, startupView, displayView, formatView, slideshowView, colorMarkView,
        advancedView, registAppView, colorManagementView, fullScreenView;
    // General
    std::shared_ptr<pf::TextField> imageTransferDstPathField;
    std::shared_ptr<pf::Button> imageTransferDstPathButton, dontCreateGroupCheck, createRawJpegGroupCheck,
        useFaceDetectionCheck, autoSelectDeviceCheck, editIPTCInfoButton;
    std::shared_ptr<pf::Matrix> rawJpegMainFormatMatrix;
    // Start-up
    std::shared_ptr<pf::Button> displayQuickGuideCheck, autoUpdateCheck, sendInfoCheck;
    std::shared_ptr<pf::PopUpButton> autoUpdateIntervalPopup;
    std::shared_ptr<pf::TextView> sendInfoMessage2;
    std::shared_ptr<ZRLinkView> privacyLinkView;
    // Display
    std::shared_ptr<pf::Button> displaySubfolderInThumbCheck, displayFilenameInThumbCheck, displayDateInThumbCheck,
        displayFileTypeIconInThumbCheck, displayLinksoundIconInThumbCheck, displayShowToolTipInThumbCheck,
        displayColorMarkAndRotateCheck, displayAddFrameCheck, thumbShowFavoriteAndRotateCheck,
        displayMapInPropertyCheck, visibleStatusBarCheck, visibleColorMarksInControlAreaCheck,
        displayFullScreenExtraPaletteCheck, supportRetinaDisplayCheck, cropMultiAspectCheck;
    std::shared_ptr<pf::TextView> cropMultiAspectField;
    std::shared_ptr<pf::PopUpButton> thumbBackColorPop, skinDesignPopup, modePopup;
    // Slideshow
    std::shared_ptr<pf::Button> autoPlayCheck, autoHidePalletCheck, useSlideEffectCheck, showImageInfoCheck,
        playMovieCheck, playBGMCheck, bgmPathButton, slideshowUseAspectInfoCheck;
    std::shared_ptr<pf::TextField> bgmPathField;
    // Colour marks
    std::shared_ptr<pf::PopUpButton> colorMark1Pop, colorMark2Pop, colorMark3Pop;
    std::shared_ptr<pf::TextField> colorMark1NameField, colorMark2NameField, colorMark3NameField;
    std::shared_ptr<pf::Button> deleteAllMarksButton;
    // Advanced
    std::shared_ptr<pf::TextField> dbLocationField, highlightWarningZoneTextField, shadowWarningZoneTextField,
        multiMonitorTextField;
    std::shared_ptr<pf::Button> dbLocationButton, displayRetainDispMagCheck, multiMonitorCheck;
    std::shared_ptr<pf::Matrix> rawPreviewQualityRadioBox;
    std::shared_ptr<pf::Stepper> highlightWarningZoneStepper, shadowWarningZoneStepper, multiMonitorStepper;
    // Registered applications
    std::shared_ptr<pf::Matrix> useExtImageAppMatrix, usePhotoshopMatrix, useExtMovieAppMatrix;
    std::shared_ptr<pf::PopUpButton> photoshopPop;
    std::shared_ptr<pf::TextField> exeditImgPath, exeditMvPath;
    std::shared_ptr<pf::Button> exeditImgButton, exeditMvButton, refreshPhotoshopButton, transfer16bitCheck,
        exEditUseAspectInfoCheck;
    // Colour management
    std::shared_ptr<pf::Button> embedProfileWhenSaveImagesCheck, colorManagementCheck, convertToSRGBCheck,
        monitorProfileButton, printerProfileButton;
    std::shared_ptr<pf::Matrix> monitorProfileRadioBox, printerByApplicationMatrix, printerByPrinterMatrix,
        printerNoneMatrix, printerProfileRadioBox;
    std::shared_ptr<pf::TextField> monitorProfileTextField, printerProfileTextField;
    std::shared_ptr<pf::PopUpButton> printerProfilePop, matchingMethodPop;

private:
    void buildWindow();
    std::shared_ptr<pf::View> buildGeneralView();
    std::shared_ptr<pf::View> buildStartupView();
    std::shared_ptr<pf::View> buildDisplayView();
    std::shared_ptr<pf::View> buildFormatView();
    std::shared_ptr<pf::View> buildSlideshowView();
    std::shared_ptr<pf::View> buildColorMarkView();
    std::shared_ptr<pf::View> buildAdvancedView();
    std::shared_ptr<pf::View> buildRegistAppView();
    std::shared_ptr<pf::View> buildColorManagementView();
    void fitLabels();
    void loadFileTypes();
    void reloadFormatTables();
    long formatOffsetOfTable(const pf::TableView& table) const;
    long formatCountOfTable(const pf::TableView& table) const;
    bool runOK();
    std::string photoEditorPath() const;
    void storeColorMarks();
    void setPrinterGroup(long tag);
    long printerGroupTag() const;
    pf::UserDefaults& defaults_;
    std::shared_ptr<pf::Window> window_;
    std::vector<std::shared_ptr<pf::View>> pages_;
    std::string helpTopic_;
    int openTabNumber_ = 0;
    bool saveTabNum_ = false;
    bool changedSkin_ = false;
    std::string savedSkinName_;
    bool changedMode_ = false;
    std::string curDBDirectory_;
    bool overwriteDB_ = false;
    bool didShowFaceDetectNextTime_ = false;
    int rawPreviewQuality_ = -1;
    pf::Array fileTypes_;
    std::vector<bool> fileTypeChecks_;
    long numImageTypes_ = 0, numMovieTypes_ = 0, numSoundTypes_ = 0;
    TevStepperSet shadowStepperSet_, highlightStepperSet_;
    bool awoken_ = false;
};
