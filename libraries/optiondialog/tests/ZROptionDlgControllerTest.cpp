// The preferences dialog on real user defaults in a private folder, a real
// catalogue for the colour marks, and modal runs answered by script.
#include "libraries/optiondialog/ZROptionDlgController.h"
#include "libraries/optiondialog/ZRPhotoshopSearcher.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/Window.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/Folders.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/shellparts/ZRUtilsShell.h"

#include "platform/ui/ViewPrivate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using pf::testing::ModalScript;

namespace pf {
// GoogleTest looks this overload up through the namespace of the argument, so it has to stand in
// pf beside Value. Without it a failed comparison of two values would not print their description.
void PrintTo(const Value& v, std::ostream* os) { *os << v.description(); }
} // namespace pf

namespace {

// Gives the message as the loaded string table has it. The tests build the script's "alert:" keys
// from it, so they match what the dialog shows without repeating the wording. It needs the table
// that SetUp loads, so call it from inside a test.
std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape(id); }

// Makes a script handler that presses one button of the alert it is handed, counted from 0. In the
// questions below 0 agrees and 1 refuses. A fatal assertion inside returns from the handler alone,
// so the test itself goes on.
std::function<void(pf::ModalWindow&)> press(std::size_t index) {
    return [index](pf::ModalWindow& w) {
        pf::Alert* a = pf::Alert::forWindow(w);
        ASSERT_NE(a, nullptr);
        a->pressButtonAtIndex(index);
    };
}

// Notes the calls the dialog makes to the application, in order, so that a test can compare whole
// sequences: a live skin switch followed by Cancel must give exactly two entries.
struct Recorder : ZROptionDlgApplicationDelegate, pf::Object {
    std::vector<std::string> skins;
    // An empty vector means that no move was asked for, while an entry holding nullopt is a move
    // that names no old folder. The catalogue tests depend on telling the two apart.
    std::vector<std::optional<std::string>> moves;
    void skinChangeTo(const std::string& name) override { skins.push_back(name); }
    void moveDBLocation(const std::optional<std::string>& old) override { moves.push_back(old); }
};

// Gives each test its own temporary folder with a home, an open catalogue, an import folder and a
// settings file. The values seeded here are ones OK accepts, so a test has to change only what it
// is about.
class OptionDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the path is held in a modifiable
        // string and is taken over into dir only after the call has succeeded.
        std::string t = (fs::temp_directory_path() / "prefs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir = t;
        // The value is copied into a string because the pointer from getenv may no longer hold
        // once setenv has changed the variable.
        const char* home = std::getenv("HOME");
        savedHome = home ? home : "";
        fs::create_directories(dir + "/home");
        ::setenv("HOME", (dir + "/home").c_str(), 1);
        // The factory catalogue folder lies in the home, as on a user's system.
        const char* data = std::getenv("XDG_DATA_HOME");
        savedDataHome = data ? data : "";
        ::setenv("XDG_DATA_HOME", (dir + "/home/.local/share").c_str(), 1);
        pf::Application::sharedApplication();
        // text() and the dialog read their messages from this table, so it is loaded before a test
        // can ask for one.
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        // The same path is stored under TevUDDBDirectory below. The dialog then finds its folder
        // field equal to the stored catalogue, and a plain OK raises no question about moving.
        catalogue = dir + "/TEVARNE Lumio 3";
        ASSERT_TRUE(TevDatabase::initializeLibrary(catalogue).ok());
        // The marks as the application's start-up leaves them: palette colours 0, 3 and 5.
        const auto palette = ZRUtilsGetColorMarkColors();
        // Mark 1 gets palette entry 0, mark 2 entry 3 and mark 3 entry 5. The pop-ups select a
        // mark's colour by its place in the palette, so the tests expect the indexes 0, 3 and 5.
        for (int n = 1; n <= 3; ++n) {
            const pf::Color& c = palette[std::size_t(n == 1 ? 0 : n == 2 ? 3 : 5)];
            ASSERT_TRUE(ZRDBColorMark::colorMarkWhich(n)->setColor(ZRDBColor{c.red, c.green, c.blue, c.alpha}));
        }
        imports = dir + "/Imports";
        // The folder has to exist on disk, because OK refuses a missing import folder and keeps
        // the dialog open.
        fs::create_directories(imports);
        defaults = std::make_unique<pf::UserDefaults>("com.tevarne.prefs.test", dir + "/prefs.plist");
        defaults->setObject_forKey(pf::Value(imports), "zrUDGetImageTransferDestinationPath");
        defaults->setObject_forKey(pf::Value(catalogue), "TevUDDBDirectory");
        // Writes the seeds to the file now, so that a second reader finds them and the file
        // already has a modification time to compare with.
        defaults->synchronize();
        ZROptionDlgController::setApplicationDelegate(&delegate);
    }
    void TearDown() override {
        // The dialog class keeps the delegate in a static setting, whereas the recorder is a
        // member of this fixture and dies with the test. The setting is therefore cleared first.
        ZROptionDlgController::setApplicationDelegate(nullptr);
        TevDatabase::releaseLibrary();
        ::setenv("HOME", savedHome.c_str(), 1);
        // The saved string is empty both when the variable was unset and when it was set to
        // nothing. The XDG rules treat these two alike, so unsetting it serves for both.
        if (savedDataHome.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
        // The settings store what is left when they go: before their folder does.
        defaults.reset();
        fs::remove_all(dir);
    }
    // The defaults as another reader of the file sees them.
    std::unique_ptr<pf::UserDefaults> reread() const {
        // A new object on the same file has none of the values held in memory by defaults, so a
        // check through it shows what really reached the disk. Call it again after a later OK to
        // see the newer state.
        return std::make_unique<pf::UserDefaults>("com.tevarne.prefs.test", dir + "/prefs.plist");
    }
    // Runs the dialog once; the action works on the open dialog.
    bool run(const std::function<void(ZROptionDlgController&)>& action, int tab = -1) {
        // A new controller for each run means that nothing carries over from the dialog before
        // except through the settings, the catalogue and static state.
        auto c = std::make_shared<ZROptionDlgController>(*defaults);
        ModalScript script;
        // The script calls the action once the dialog is up. The action has to end the dialog
        // itself, with doOK, doCancel or the close box. Answers for nested alerts are added to
        // this same script through ModalScript::current(), which is valid only while run is
        // active.
        script.answer(ZROptionDlgController::kWindowIdentifier, 0, [&](pf::ModalWindow&) { action(*c); });
        // A negative tab opens the dialog the ordinary way, on the stored page; 0 or more asks for
        // that page. The result is true after an accepted OK and false after Cancel, and the tests
        // use it to tell which of them ended the dialog.
        const bool ok = tab < 0 ? c->doOptionDialog(nullptr) : c->doOptionDialogWithOption_tab_regist(nullptr, tab, true);
        // The streamed part is evaluated only when the expectation fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(script.problems().empty()) << script.problems().front();
        return ok;
    }
    // Has the signature run expects, for tests that press OK without touching anything.
    static void ok(ZROptionDlgController& c) { c.doOK(nullptr); }

    std::string dir, catalogue, imports, savedHome, savedDataHome;
    // Held by pointer so that TearDown can end the settings while their folder still exists,
    // instead of leaving that to the destruction of the members.
    std::unique_ptr<pf::UserDefaults> defaults;
    Recorder delegate;
};

} // namespace

// Stored values as the dialog loads them and writes them back at OK.
TEST_F(OptionDialog, StoredSettingsRoundTripThroughOK) {
    // Stored and expected are separate because loading can change a value. A monitor choice of 7,
    // for example, comes back as 1, and zrUDOptionUseThumbViewBackColorKey goes in as 0 and comes
    // out as 1.
    struct Case {
        const char* key;
        pf::Value stored;
        pf::Value expected;
    };
    const Case cases[] = {
        {"zrUDOptionDispQuickGuideKey", pf::Value(0), pf::Value(0)},
        {"zrUDOptionAutoUpdateKey", pf::Value(0), pf::Value(0)},
        {"zrUDOptionAutoUpdateIntervalKey", pf::Value(2), pf::Value(2)},
        {"zrUDOptionDispSubFInThumbViewKey", pf::Value(0), pf::Value(0)},
        {"zrUDOptionDispFileNameInThumbViewKey", pf::Value(1), pf::Value(1)},
        {"zrUDOptionDispShowToolTipInThumbViewKey", pf::Value(1), pf::Value(1)},
        {"zrUDOptionDispAddFrameInThumbViewKey", pf::Value(0), pf::Value(0)},
        {"zrUDOptionThumbViewBackColorIndexKey", pf::Value(3), pf::Value(3)},
        {"zrUDOptionUseThumbViewBackColorKey", pf::Value(0), pf::Value(1)},
        {"TevUDDontCreateGroupThumb", pf::Value(true), pf::Value(true)},
        {"TevUDCreateRawJpegGroupThumb", pf::Value(true), pf::Value(true)},
        {"TevUDRawJpegUseJpegAsMain", pf::Value(true), pf::Value(true)},
        {"TevUDAutoSelectDevice", pf::Value(true), pf::Value(true)},
        {"TevUDAgreeSendInfo", pf::Value(true), pf::Value(true)},
        {"TevUDDisplayMapInProperty", pf::Value(true), pf::Value(true)},
        {"zrUDBrowsStatusBarKey", pf::Value(true), pf::Value(true)},
        {"TevUDSupportRetinaDisplay", pf::Value(true), pf::Value(true)},
        {"TevUDCropMultiAspectFile", pf::Value(false), pf::Value(false)},
        {"TevUDSkinDesign", pf::Value("tsb2"), pf::Value("tsb2")},
        {"zrUDOptionSShowAutoPlayKey", pf::Value(1), pf::Value(1)},
        {"zrUDOptionSShowUseEffectKey", pf::Value(0), pf::Value(0)},
        {"zrUDOptionSShowPlayMovieKey", pf::Value(0), pf::Value(0)},
        {"zrUDOptionFullScreenMultiAspectTrimmingCheckKey", pf::Value(0), pf::Value(0)},
        {"zrUDOptionRetainDispMagnificationKey", pf::Value(1), pf::Value(1)},
        {"zrUDOptionHighlightWarnZoneKey", pf::Value(200), pf::Value(200)},
        {"zrUDOptionShadowWarnZoneKey", pf::Value(40), pf::Value(40)},
        {"zrUDOptionTransfer16bitKey", pf::Value(1), pf::Value(1)},
        {"zrUDOptionUseExEditMvKey", pf::Value(0), pf::Value(0)},
        {"zrUDOptionExEditMvKey", pf::Value("/opt/cut/bin/cut"), pf::Value("/opt/cut/bin/cut")},
        {"zrUDOptionSaveProfileKey", pf::Value(0), pf::Value(0)},
        {"TevUDConvertToSRGBEMail", pf::Value(true), pf::Value(true)},
        {"zrUDOptionMonitorProfilePathKey", pf::Value("/tmp/x.icc"), pf::Value("/tmp/x.icc")},
        {"TevUDUsePrinterProfile", pf::Value(0), pf::Value(0)},
        // A monitor choice out of range loads as the system profile.
        {"TevUDUseSytemMonitorProfile", pf::Value(7), pf::Value(1)},
        // Either of the two keys turns the combined check box on, which stores both.
        {"TevUDThumbShowRotate", pf::Value(true), pf::Value(true)},
        {"TevUDThumbShowFavorite", pf::Value(false), pf::Value(true)},
        // Without a stored version the RAW preview loads as tag 1.
        {"zrUDOptionRawPreviewQualityKey", pf::Value(0), pf::Value(1)},
    };
    // The whole table is set before a single run, so the rows share one dialog and must not
    // disturb each other. The two rotate and favourite rows belong together: true and false go in,
    // and both come out true.
    for (const auto& c : cases) defaults->setObject_forKey(c.stored, c.key);
    defaults->synchronize();
    ASSERT_TRUE(run(ok));
    auto d = reread();
    for (const auto& c : cases) EXPECT_EQ(d->objectForKey(c.key), c.expected) << c.key;
    // The two folders seeded by SetUp must pass through the dialog unchanged.
    EXPECT_EQ(d->stringForKey("zrUDGetImageTransferDestinationPath"), imports);
    EXPECT_EQ(d->stringForKey("TevUDDBDirectory"), catalogue);
    // OK has to record this version next to the quality. The second run below depends on it,
    // because a stored quality counts only when a version is stored as well.
    EXPECT_EQ(d->stringForKey("zrUDOptionSavedVersionNumberForRawPreviewQualityKey"),
              ZROptionDlgController::versionForRawPreviewQuality(ZRInformation::getInformationObject()->getVersion()));
    EXPECT_TRUE(d->objectForKey("TevUDMode").isNil()) << "the mode is written only when its pop-up was used";
    EXPECT_TRUE(delegate.moves.empty());

    // With the version stored, the RAW preview quality is read as stored.
    defaults->synchronize();
    // This is the same 0 that the table above saw turned into 1. In between, the first OK has
    // written the version key, so this time the radio box must show tag 0.
    defaults->setInteger_forKey(0, "zrUDOptionRawPreviewQualityKey");
    ASSERT_TRUE(run([](ZROptionDlgController& c) {
        EXPECT_EQ(c.rawPreviewQualityRadioBox->selectedTag(), 0);
        EXPECT_EQ(c.rawPreviewQuality(), 0);
        c.doCancel(nullptr);
    }) == false);
}

// Seeds settings, has the reset refused once and accepted once, then stores the result with OK.
// Seeds such as 0 for the quick guide and 170 for the highlight zone differ from the reset values
// 1 and 251, so a reset that did nothing would be noticed.
TEST_F(OptionDialog, ResetPutsTheResetValuesAndOKStoresThem) {
    for (const char* key : {"zrUDOptionDispQuickGuideKey", "zrUDOptionDispFileNameInThumbViewKey", "zrUDOptionSShowAutoHidePalletKey",
                            "zrUDOptionSaveProfileKey"})
        defaults->setInteger_forKey(0, key);
    for (const char* key : {"zrUDOptionDispShowToolTipInThumbViewKey", "zrUDOptionSShowAutoPlayKey", "zrUDOptionTransfer16bitKey"})
        defaults->setInteger_forKey(1, key);
    defaults->setInteger_forKey(0, "zrUDOptionThumbViewBackColorIndexKey");
    defaults->setInteger_forKey(170, "zrUDOptionHighlightWarnZoneKey");
    defaults->setInteger_forKey(30, "zrUDOptionShadowWarnZoneKey");
    defaults->setInteger_forKey(2, "TevUDUsePrinterProfile");
    // This music file does not exist. Reset empties the path field, so OK must store the empty
    // string in its place.
    defaults->setObject_forKey(pf::Value("/nowhere.mp3"), "zrUDOptionSShowBGMPathKey");
    defaults->setBool_forKey(false, "TevUDThumbShowFavorite");
    defaults->setBool_forKey(false, "TevUDThumbShowRotate");
    // The counterpart to the other seeds: reset has to leave this setting alone, so true is
    // expected back.
    defaults->setBool_forKey(true, "zrUDBrowsStatusBarKey");
    defaults->synchronize();

    // Filled inside the action, because the script lives only as long as run and cannot be asked
    // afterwards.
    bool askedTwice = false;
    ASSERT_TRUE(run([&](ZROptionDlgController& c) {
        ModalScript* script = ModalScript::current();
        // Cancel of the question changes nothing; OK of it resets.
        script->answer("alert:" + text("IDGM_KV2_OPTION_ALL_RESET"), pf::kModalResponseStop, press(1));
        c.doResetSettings(nullptr);
        // The question was just answered with button 1, so the check box must still show the
        // seeded 0.
        EXPECT_EQ(c.displayQuickGuideCheck->state(), 0);
        script->answer("alert:" + text("IDGM_KV2_OPTION_ALL_RESET"), pf::kModalResponseStop, press(0));
        c.doResetSettings(nullptr);
        // Read before the catalogue question is queued further down, since an answer still waiting
        // would make the script count as not fully consumed.
        askedTwice = script->isFullyConsumed();
        // The factory folder written out; OK needs it to exist and then asks to move there.
        EXPECT_EQ(c.dbLocationField->stringValue(), pf::expandTilde(ZRInformation::defaultDBDirectory()));
        // No catalogue lies in the factory folder here, so reset has nothing to ask about and
        // leaves the flag on. With a catalogue there, the flag depends on the answer to the
        // overwrite question.
        EXPECT_TRUE(c.overwriteDB());
        fs::create_directories(c.dbLocationField->stringValue());
        script->answer("alert:" + text("IDGM_KL3_MSG_DATABASE_CONVERTING"), pf::kModalResponseStop, press(0));
        // With one screen the second-monitor field is disabled; reset puts 2 in it.
        EXPECT_EQ(c.multiMonitorTextField->intValue(), 2);
        // SetUp gave the marks these same palette entries, so reset must end on 0, 3 and 5 and not
        // on an empty choice.
        EXPECT_EQ(c.colorMark1Pop->indexOfSelectedItem(), 0);
        EXPECT_EQ(c.colorMark2Pop->indexOfSelectedItem(), 3);
        EXPECT_EQ(c.colorMark3Pop->indexOfSelectedItem(), 5);
        EXPECT_EQ(c.colorMark1NameField->stringValue(), text("IDGZ_KV2_MARK_1"));
        c.doOK(nullptr);
    }));
    EXPECT_TRUE(askedTwice);
    auto d = reread();
    // What the file must hold after reset and OK. It covers more keys than were seeded: the update
    // interval and the monitor profile, for instance, come purely from the reset values.
    const std::pair<const char*, pf::Value> resets[] = {
        {"zrUDOptionDispQuickGuideKey", pf::Value(1)},        {"zrUDOptionDispFileNameInThumbViewKey", pf::Value(1)},
        {"zrUDOptionDispShowToolTipInThumbViewKey", pf::Value(0)}, {"zrUDOptionSShowAutoPlayKey", pf::Value(0)},
        {"zrUDOptionSShowAutoHidePalletKey", pf::Value(1)},   {"zrUDOptionTransfer16bitKey", pf::Value(0)},
        {"zrUDOptionSaveProfileKey", pf::Value(1)},           {"zrUDOptionThumbViewBackColorIndexKey", pf::Value(8)},
        {"zrUDOptionHighlightWarnZoneKey", pf::Value(251)},   {"zrUDOptionShadowWarnZoneKey", pf::Value(5)},
        {"zrUDOptionAutoUpdateIntervalKey", pf::Value(1)},    {"zrUDOptionSShowBGMPathKey", pf::Value("")},
        {"TevUDThumbShowFavorite", pf::Value(true)},          {"TevUDThumbShowRotate", pf::Value(true)},
        {"TevUDUsePrinterProfile", pf::Value(2)},             {"TevUDUseSytemMonitorProfile", pf::Value(1)},
        {"zrUDOptionMultiMonitorNoKey", pf::Value(2)},        {"zrUDOptionRawPreviewQualityKey", pf::Value(1)},
        {"TevUDCropMultiAspectFile", pf::Value(true)},        {"zrUDOptionUseExEditImgKey", pf::Value(0)},
        // Left as they were.
        {"zrUDBrowsStatusBarKey", pf::Value(true)},
        // The factory folder, which the move goes to.
        {"TevUDDBDirectory", pf::Value(pf::expandTilde(ZRInformation::defaultDBDirectory()))},
    };
    for (const auto& [key, value] : resets) EXPECT_EQ(d->objectForKey(key), value) << key;
    // Every format is on again.
    EXPECT_EQ(d->arrayForKey("zrUDOptionDisplayFormatInThumbViewKey").size(),
              ZRInformation::getInformationObject()->getDealedImageFileTypes().size() +
                  ZRInformation::getInformationObject()->getDealedMovieFileTypes().size() +
                  ZRInformation::getInformationObject()->getDealedSoundFileTypes().size());
}

// Walks through four dialogs on the same settings: Cancel after changes, the close box after a
// skin switch, Cancel without changes, and OK after a change of mode. The recorder is emptied
// between them, so each list of skins belongs to the steps just before it.
TEST_F(OptionDialog, CancelWritesNothingAndTakesBackALiveSkinChange) {
    defaults->setObject_forKey(pf::Value("tsb"), "TevUDSkinDesign");
    defaults->setInteger_forKey(0, "TevUDMode");
    defaults->setInteger_forKey(0, "zrUDOptionDispFileNameInThumbViewKey");
    defaults->synchronize();
    // Taken after synchronize, so the writing of the seeds does not count. An equal time
    // afterwards shows that Cancel did not even rewrite the file with the same content.
    const auto before = std::filesystem::last_write_time(dir + "/prefs.plist");
    EXPECT_FALSE(run([](ZROptionDlgController& c) {
        c.skinDesignPopup->selectItemWithTag(1);
        // The skin is applied as soon as the handler runs, before OK. That is why Cancel has to
        // call the delegate a second time, with the stored name, and why the list reads tsb2, then
        // tsb.
        c.chooseSkinDesign(c.skinDesignPopup.get());
        c.modePopup->selectItemWithTag(1);
        c.changeMode(c.modePopup.get());
        // The file name setting is stored as 0, yet the box is on: changing to mode 1 puts that
        // mode's values into the controls. They stay in the dialog until OK, so after Cancel the
        // file must still say 0.
        EXPECT_EQ(c.displayFilenameInThumbCheck->state(), 1);
        EXPECT_EQ(c.autoPlayCheck->state(), 0);
        c.doCancel(nullptr);
    }));
    EXPECT_EQ(delegate.skins, (std::vector<std::string>{"tsb2", "tsb"}));
    auto d = reread();
    EXPECT_EQ(d->stringForKey("TevUDSkinDesign"), "tsb");
    EXPECT_EQ(d->integerForKey("TevUDMode"), 0);
    EXPECT_EQ(d->integerForKey("zrUDOptionDispFileNameInThumbViewKey"), 0);
    // The page last shown is a setting like the others: it is stored by OK and not by Cancel.
    EXPECT_TRUE(d->objectForKey("zrUDOptionTabKey").isNil());
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/prefs.plist"), before);

    // The title bar's close box is Cancel as well: the live switch is taken back.
    delegate.skins.clear();
    EXPECT_FALSE(run([](ZROptionDlgController& c) {
        c.skinDesignPopup->selectItemWithTag(1);
        c.chooseSkinDesign(c.skinDesignPopup.get());
        QCloseEvent close;
        // sendEvent delivers the event before it returns and does not take ownership, so the event
        // can live on the stack. It goes to the top-level widget around the content, which is the
        // one a click on the close box reaches.
        QApplication::sendEvent(pf::ui::contentWidgetOf(c.window().get())->window(), &close);
    }));
    EXPECT_EQ(delegate.skins, (std::vector<std::string>{"tsb2", "tsb"}));
    EXPECT_EQ(reread()->stringForKey("TevUDSkinDesign"), "tsb");

    // Cancel without a switch leaves the skin alone; OK after the mode pop-up writes the mode.
    delegate.skins.clear();
    EXPECT_FALSE(run([](ZROptionDlgController& c) { c.doCancel(nullptr); }));
    EXPECT_TRUE(delegate.skins.empty());
    // The same mode change as in the first run, this time accepted. The checks after it expect the
    // mode itself and also the values it put into the controls, such as 1 for the file name where
    // 0 was stored.
    ASSERT_TRUE(run([](ZROptionDlgController& c) {
        c.modePopup->selectItemWithTag(1);
        c.changeMode(c.modePopup.get());
        c.doOK(nullptr);
    }));
    d = reread();
    EXPECT_EQ(d->integerForKey("TevUDMode"), 1);
    EXPECT_EQ(d->integerForKey("zrUDOptionDispFileNameInThumbViewKey"), 1);
    EXPECT_EQ(d->integerForKey("zrUDOptionSShowAutoPlayKey"), 0);
    EXPECT_TRUE(d->boolForKey("TevUDDisplayFullScreenExtraPalette"));
    EXPECT_TRUE(d->boolForKey("TevUDCreateRawJpegGroupThumb"));
    EXPECT_TRUE(delegate.skins.empty());
}

// Checks where the dialog opens: on the general page when nothing is stored, on the stored page
// after an OK, and on a page given by the caller even though another one is stored.
TEST_F(OptionDialog, OpensOnTheLastPageAndTheThumbnailCommandOnPageTwo) {
    ASSERT_TRUE(run([](ZROptionDlgController& c) {
        EXPECT_EQ(c.shownPageView(), c.generalView);
        // Selecting a row of the list shows its page at once, and the row number is what OK
        // stores: row 6 is the advanced page, and 6 ends up under zrUDOptionTabKey.
        c.optionTable->selectRowIndexes_byExtendingSelection({6}, false);
        EXPECT_EQ(c.shownPageView(), c.advancedView);
        EXPECT_EQ(c.helpTopic(), "IDH_OPTION_ADVANCED_SETTING");
        c.doOK(nullptr);
    }));
    EXPECT_EQ(reread()->integerForKey("zrUDOptionTabKey"), 6);
    EXPECT_FALSE(run([](ZROptionDlgController& c) {
        EXPECT_EQ(c.openTabNumber(), 6);
        EXPECT_EQ(c.shownPageView(), c.advancedView);
        EXPECT_EQ(c.optionTable->selectedRow(), 6);
        c.doCancel(nullptr);
    }));
    // Page 6 is stored at this point. The 2 passed to run has to win over it for this opening, and
    // the OK then stores 2 as the last page.
    ASSERT_TRUE(run(
        [](ZROptionDlgController& c) {
            EXPECT_EQ(c.shownPageView(), c.displayView);
            EXPECT_EQ(c.helpTopic(), "IDH_OPTION_DISPLAY");
            c.doOK(nullptr);
        },
        2));
    EXPECT_EQ(reread()->integerForKey("zrUDOptionTabKey"), 2);
    // Page numbers outside the list show nothing new.
    ZROptionDlgController c(*defaults);
    // Builds the window without a modal run, so the pages can be switched directly and no script
    // is needed.
    c.loadWindow();
    // Page 4 is the slideshow page. The calls with 9 and -1 must leave it showing, as no page has
    // those numbers.
    c.changeOptionViewWithTag(4);
    c.changeOptionViewWithTag(9);
    c.changeOptionViewWithTag(-1);
    EXPECT_EQ(c.shownPageView(), c.slideshowView);
}

// Takes the catalogue to another folder in two ways: typed into the field and then refused at the
// question, and chosen in the panel where a catalogue already lies and is kept.
TEST_F(OptionDialog, ANewCatalogueFolderIsAskedForAndHandedToTheMover) {
    const std::string other = dir + "/Elsewhere";
    fs::create_directories(other);
    const std::string question = "alert:" + text("IDGM_KL3_MSG_DATABASE_CONVERTING");
    // NO keeps the dialog open with the new folder in the field.
    EXPECT_FALSE(run([&](ZROptionDlgController& c) {
        c.dbLocationField->setStringValue(other);
        // The answer has to be queued before doOK, because doOK opens the question itself and does
        // not return until it has been answered.
        ModalScript::current()->answer(question, pf::kModalResponseStop, press(1));
        c.doOK(nullptr);
        // After a NO, doOK returns with the dialog still running, so the action has to end it with
        // doCancel.
        EXPECT_TRUE(c.window()->isVisible());
        EXPECT_EQ(c.dbLocationField->stringValue(), other);
        c.doCancel(nullptr);
    }));
    EXPECT_EQ(reread()->stringForKey("TevUDDBDirectory"), catalogue);

    // Choosing a folder that holds a catalogue asks whether to overwrite it; keeping it
    // moves with no old folder.
    std::ofstream(other + "/TevDB4.sqlite") << "catalogue";
    ASSERT_TRUE(run([&](ZROptionDlgController& c) {
        ModalScript* s = ModalScript::current();
        // selectDBLocation opens three modal runs one after the other: the warning, the folder
        // panel and the overwrite question. Their answers are queued in that order before the
        // call.
        s->answer("alert:" + text("IDGM_KL3_MSG_DATABASE_CONVERT_WARNNING"), pf::kModalResponseStop, press(0));
        s->answer("openPanel", pf::ModalResponseOK,
                  [&](pf::ModalWindow& w) { ASSERT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({other})); });
        // Rebuilds the question with the folder in place of %s, as the script matches the full
        // message. If the placeholder were missing from the string, replace would throw instead of
        // giving a wrong key.
        std::string overwrite = text("IDGM_EXISTING_OVERWRITE");
        overwrite.replace(overwrite.find("%s"), 2, other);
        s->answer("alert:" + overwrite, pf::kModalResponseStop, press(1));
        c.selectDBLocation(nullptr);
        // Button 1 keeps the catalogue found in the chosen folder, so the flag goes off. OK still
        // asks its own question, but the move then names no old folder.
        EXPECT_FALSE(c.overwriteDB());
        EXPECT_EQ(c.dbLocationField->stringValue(), other);
        s->answer(question, pf::kModalResponseStop, press(0));
        c.doOK(nullptr);
    }));
    EXPECT_EQ(reread()->stringForKey("TevUDDBDirectory"), other);
    // The move comes on the main run loop after the dialog has closed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Runs the loop in slices of 0.05 s and stops at the first move, so the 30 s are spent only
    // when none comes. The steady clock keeps the limit right if the system time is changed.
    while (delegate.moves.empty() && std::chrono::steady_clock::now() < until)
        pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.05));
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(delegate.moves.size(), 1u);
    EXPECT_EQ(delegate.moves[0], std::nullopt);
}

// The catalogue's own folder, however it is written, is no move: OK asks nothing.
TEST_F(OptionDialog, OKWithTheCataloguesOwnFolderAsksNothing) {
    // OK refuses a catalogue folder that does not exist, so the factory folder under the private
    // home is made for the last case. The check of the factory value further down ties this
    // spelled-out path to it.
    fs::create_directories(dir + "/home/.local/share/TEVARNE/TEVARNE Lumio 3");
    struct Case {
        // stored goes into the settings and shown is typed into the field. They name the same
        // folder in different spellings: with a closing slash, with a /./ step, or with the tilde
        // written out.
        std::string stored, shown;
    };
    const Case cases[] = {
        {catalogue, catalogue},
        {catalogue, catalogue + "/"},
        {catalogue, dir + "/./TEVARNE Lumio 3"},
        // The factory value as the defaults keep it, with its tilde.
        {ZRInformation::defaultDBDirectory(), pf::expandTilde(ZRInformation::defaultDBDirectory())},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.shown);
        defaults->setObject_forKey(pf::Value(k.stored), "TevUDDBDirectory");
        ASSERT_TRUE(run([&](ZROptionDlgController& c) {
            // The field shows the stored path with its tilde expanded, so comparing the two as
            // plain text would already differ for the factory folder.
            EXPECT_EQ(c.dbLocationField->stringValue(), pf::expandTilde(k.stored));
            c.dbLocationField->setStringValue(k.shown);
            c.doOK(nullptr);
            // No question ran: the script holds no problem and the dialog ended.
            EXPECT_TRUE(ModalScript::current()->problems().empty());
        }));
    }
    EXPECT_EQ(ZRInformation::defaultDBDirectory(), "~/.local/share/TEVARNE/TEVARNE Lumio 3");
    // Choosing the catalogue's own folder (it holds a catalogue) asks neither to overwrite nor to move.
    defaults->setObject_forKey(pf::Value(catalogue), "TevUDDBDirectory");
    // Append mode creates the file when it is missing and keeps what is already in it, so a
    // catalogue file in use is not cut to nothing.
    std::ofstream(catalogue + "/TevDB4.sqlite", std::ios::app) << "";
    ASSERT_TRUE(run([&](ZROptionDlgController& c) {
        ModalScript* s = ModalScript::current();
        s->answer("alert:" + text("IDGM_KL3_MSG_DATABASE_CONVERT_WARNNING"), pf::kModalResponseStop, press(0));
        s->answer("openPanel", pf::ModalResponseOK,
                  [&](pf::ModalWindow& w) { ASSERT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({catalogue + "/"})); });
        c.selectDBLocation(nullptr);
        // Only the warning and the panel have answers queued. The chosen path ends in a slash, and
        // it must still be recognised as the current folder without an overwrite question.
        EXPECT_TRUE(s->isFullyConsumed());
        c.doOK(nullptr);
        EXPECT_TRUE(s->problems().empty());
    }));
    // A move arrives through the run loop after the dialog has closed, so the loop is given up to
    // 0.4 s before the list is expected to be empty.
    pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.4));
    EXPECT_TRUE(delegate.moves.empty());
}

// Reset then OK: at the factory folder the catalogue stays; elsewhere it moves there
// (taking the old one along), or, with a catalogue already there, overwrites it only when asked.
TEST_F(OptionDialog, ResetThenOKKeepsOrReallyMovesTheCatalogue) {
    const std::string factory = pf::expandTilde(ZRInformation::defaultDBDirectory());
    const std::string reset = "alert:" + text("IDGM_KV2_OPTION_ALL_RESET");
    const std::string question = "alert:" + text("IDGM_KL3_MSG_DATABASE_CONVERTING");
    std::string overwrite = text("IDGM_EXISTING_OVERWRITE");
    overwrite.replace(overwrite.find("%s"), 2, factory);
    // One starting point for reset and OK, with the questions that must come up and the call the
    // mover must get.
    struct Case {
        const char* what;
        std::string stored;             // the catalogue folder before
        bool catalogueAtFactory;        // the factory folder already holds a catalogue
        int overwriteAnswer;            // -1: not asked; else the button pressed
        // The outer optional says whether a move comes at all, the inner one whether it names an
        // old folder. An empty inner value has to be written as std::optional<std::string>(),
        // since a plain std::nullopt would mean no move.
        std::optional<std::optional<std::string>> move; // the mover's old folder; nullopt: no move
    };
    const Case cases[] = {
        {"at the factory folder (stored with its tilde)", ZRInformation::defaultDBDirectory(), true, -1, std::nullopt},
        {"at the factory folder (written out)", factory, true, -1, std::nullopt},
        {"elsewhere, the factory folder empty", catalogue, false, -1, std::optional<std::string>(catalogue)},
        {"elsewhere, a catalogue there kept", catalogue, true, 1, std::optional<std::string>()},
        {"elsewhere, a catalogue there overwritten", catalogue, true, 0, std::optional<std::string>(catalogue)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts with an empty factory folder, so a catalogue file from the case before
        // cannot bring up an overwrite question.
        fs::remove_all(factory);
        fs::create_directories(factory);
        if (k.catalogueAtFactory) std::ofstream(factory + "/TevDB4.sqlite") << "catalogue";
        defaults->setObject_forKey(pf::Value(k.stored), "TevUDDBDirectory");
        defaults->synchronize();
        delegate.moves.clear();
        ASSERT_TRUE(run([&](ZROptionDlgController& c) {
            ModalScript* s = ModalScript::current();
            s->answer(reset, pf::kModalResponseStop, press(0));
            // The answer is queued only where the question is expected. The check for a fully
            // consumed script then catches a question that did not come, and the problem check in
            // run covers one without an answer.
            if (k.overwriteAnswer >= 0) s->answer("alert:" + overwrite, pf::kModalResponseStop, press(std::size_t(k.overwriteAnswer)));
            c.doResetSettings(nullptr);
            EXPECT_EQ(c.dbLocationField->stringValue(), factory);
            // Tests the outer optional, so the question is also expected in the case where the
            // catalogue there is kept and the move names no old folder.
            if (k.move) s->answer(question, pf::kModalResponseStop, press(0));
            c.doOK(nullptr);
            EXPECT_TRUE(s->isFullyConsumed());
        }));
        // The first case starts from a value with a tilde, so the stored text is expanded before
        // it is compared with the written-out folder.
        EXPECT_EQ(pf::expandTilde(reread()->stringForKey("TevUDDBDirectory")), factory);
        // An expected move ends the wait as soon as it comes, with 30 s as the limit. That no move
        // comes can only be shown by waiting, and 1 s is spent on that.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(k.move ? 30 : 1);
        while (delegate.moves.empty() && std::chrono::steady_clock::now() < until)
            pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.05));
        if (k.move) {
            ASSERT_EQ(delegate.moves.size(), 1u);
            EXPECT_EQ(delegate.moves[0], *k.move);
        } else {
            EXPECT_TRUE(delegate.moves.empty());
        }
    }
}

// A folder inside the catalogue's or one that holds it is refused; the dialog stays open.
TEST_F(OptionDialog, TheCatalogueIsNeverMovedIntoOrAroundItself) {
    const std::string refused = "alert:" + text("IDGM_KL3_ERR_DATABASE_MOVE_INTO_ITSELF");
    fs::create_directories(catalogue + "/Inside");
    // The targets are a folder inside the catalogue, the folder that holds it, and the inner
    // folder again written with a detour through its parent. The last one has to be refused in
    // this spelling too.
    for (const std::string& target : {catalogue + "/Inside", dir, catalogue + "/Inside/../Inside"}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(run([&](ZROptionDlgController& c) {
            c.dbLocationField->setStringValue(target);
            ModalScript::current()->answer(refused, pf::kModalResponseStop, press(0));
            c.doOK(nullptr);
            EXPECT_TRUE(ModalScript::current()->isFullyConsumed());
            EXPECT_TRUE(c.window()->isVisible());
            c.doCancel(nullptr);
        }));
        EXPECT_EQ(reread()->stringForKey("TevUDDBDirectory"), catalogue);
    }
    // The first two pairs show that the order of the folders does not matter. A closing slash
    // names the same folder and is not nesting, and catalogue-2 is a neighbour although its text
    // begins with the catalogue's path.
    const struct {
        std::string a, b;
        bool nested;
    } pairs[] = {{catalogue, catalogue + "/x", true}, {catalogue + "/x", catalogue, true},
                 {catalogue, catalogue + "/", false}, {catalogue, catalogue + "-2", false}, {dir + "/a", dir + "/b", false}};
    for (const auto& p : pairs) EXPECT_EQ(ZROptionDlgController::isNestedFolder(p.a, p.b), p.nested) << p.a << " " << p.b;
}

// The privacy-policy link shows the policy over the dialog.
TEST_F(OptionDialog, ThePrivacyPolicyIsShown) {
    ASSERT_FALSE(run([&](ZROptionDlgController& c) {
        ModalScript::current()->answer("alert:" + text("IDGM_KL3_PRIVACY_POLICY"), pf::kModalResponseStop, press(0));
        c.doPrivacyPolicy(nullptr);
        EXPECT_TRUE(ModalScript::current()->isFullyConsumed());
        c.doCancel(nullptr);
    }));
}

// Breaks one path at a time in a dialog that OK would otherwise accept, so the message that comes
// up belongs to that path. At the end an editor that exists goes through and is stored.
TEST_F(OptionDialog, MissingPathsKeepTheDialogOpen) {
    // The editor message is put together from the section, the name of the option and the error
    // text. The script matches the whole text, so the separators and the line break count as well.
    const std::string missingEditor = text("IDGZ_ZR5_EXTERNAL_APP") + " - " + text("IDGZ_KV2_EDIT_IMAGE_WITH") + "\n" +
                                      text("IDGM_ZR5_ERR_REGAPP_NOTFOUND");
    const std::string missingMovieEditor = text("IDGZ_ZR5_EXTERNAL_APP") + " - " + text("IDGZ_KV2_EDIT_MOVIES_WITH") +
                                           "\n" + text("IDGM_ZR5_ERR_REGAPP_NOTFOUND");
    struct Case {
        const char* what;
        std::function<void(ZROptionDlgController&)> change;
        std::string message;
    };
    const std::string gone = dir + "/gone";
    // Each message names what is missing.
    auto naming = [](const char* id, const std::string& path) {
        std::string m = text(id);
        m.replace(m.find("%@"), 2, path);
        return m;
    };
    const Case cases[] = {
        {"import folder", [&](auto& c) { c.imageTransferDstPathField->setStringValue(gone); },
         naming("IDGM_ZR5_ERR_NOTFOUND_FOLDER_NAMED", gone)},
        {"empty import folder", [&](auto& c) { c.imageTransferDstPathField->setStringValue(""); },
         text("IDGM_ZR5_ERR_NOTFOUND_SELECT_FOLDER")},
        {"catalogue folder", [&](auto& c) { c.dbLocationField->setStringValue("~/gone/TEVARNE Lumio 3"); },
         naming("IDGM_ZR5_ERR_NOTFOUND_FOLDER_NAMED", dir + "/home/gone/TEVARNE Lumio 3")},
        {"music", [&](auto& c) { c.playBGMCheck->setState(1); c.bgmPathField->setStringValue(gone + ".mp3"); },
         naming("IDGM_FILE_NOT_FOUND_NAMED", gone + ".mp3")},
        {"monitor profile", [&](auto& c) { c.monitorProfileRadioBox->selectCellWithTag(2); c.monitorProfileTextField->setStringValue(gone); },
         naming("IDGM_FILE_NOT_FOUND_NAMED", gone)},
        {"photo editor", [&](auto& c) {
             // Two switches have to be set before the typed path counts: tag 1 of the first turns
             // the external editor on, and tag 1 of the second takes the path field instead of the
             // pop-up of found editors.
             c.useExtImageAppMatrix->selectCellWithTag(1);
             c.usePhotoshopMatrix->selectCellWithTag(1);
             c.exeditImgPath->setStringValue(gone);
         }, missingEditor},
        {"movie editor", [&](auto& c) { c.useExtMovieAppMatrix->selectCellWithTag(1); c.exeditMvPath->setStringValue(gone); },
         missingMovieEditor},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(run([&](ZROptionDlgController& c) {
            k.change(c);
            ModalScript::current()->answer("alert:" + k.message, pf::kModalResponseStop, press(0));
            c.doOK(nullptr);
            EXPECT_TRUE(ModalScript::current()->isFullyConsumed());
            // A refused OK returns with the dialog still open, so each case ends it with Cancel,
            // and run must then report false.
            EXPECT_TRUE(c.window()->isVisible());
            c.doCancel(nullptr);
        }));
    }
    // An editor that exists passes.
    const std::string editor = dir + "/editor";
    std::ofstream(editor) << "#!/bin/sh\n";
    fs::permissions(editor, fs::perms::owner_all);
    ASSERT_TRUE(run([&](ZROptionDlgController& c) {
        c.useExtImageAppMatrix->selectCellWithTag(1);
        // Selecting a cell does not by itself update the controls that depend on it, so the switch
        // handlers are called as a click would. After both, the path field is enabled and the
        // pop-up is not.
        c.doRegExeSwitch(nullptr);
        c.usePhotoshopMatrix->selectCellWithTag(1);
        c.doPhotoshopSwitch(nullptr);
        EXPECT_TRUE(c.exeditImgPath->isEnabled());
        EXPECT_FALSE(c.photoshopPop->isEnabled());
        c.exeditImgPath->setStringValue(editor);
        c.doOK(nullptr);
    }));
    auto d = reread();
    EXPECT_EQ(d->stringForKey("zrUDOptionExEditImgKey"), editor);
    // Beside the plain path, OK stores a dictionary that keeps how the editor was chosen: flag 1
    // for a path of the user's own, together with that path.
    const pf::Dictionary data = d->dictionaryForKey("zrUDOptionExEditImgDataKey");
    EXPECT_EQ(data.at("zrPhotoshopFlagKey"), pf::Value(1));
    EXPECT_EQ(data.at("zrOtherAppPathKey"), pf::Value(editor));
}

// The dialog shows image and movie formats in separate tables, but one array stores the formats
// that are on. The test follows that array through an empty list, a partial list and one click.
TEST_F(OptionDialog, FormatListsKeepTheStoredChoice) {
    auto* info = ZRInformation::getInformationObject();
    const pf::Array images = info->getDealedImageFileTypes(), movies = info->getDealedMovieFileTypes();
    // The sizes are checked first because the test reads images[1] and movies[0] further down.
    ASSERT_GE(images.size(), 2u);
    ASSERT_GE(movies.size(), 1u);
    const std::size_t all = images.size() + movies.size() + info->getDealedSoundFileTypes().size();
    // An empty stored list leaves every format on.
    defaults->setObject_forKey(pf::Value(pf::Array{}), "zrUDOptionDisplayFormatInThumbViewKey");
    ASSERT_TRUE(run([&](ZROptionDlgController& c) {
        EXPECT_EQ(c.getCheckedArray().size(), all);
        c.doOK(nullptr);
    }));
    EXPECT_EQ(reread()->arrayForKey("zrUDOptionDisplayFormatInThumbViewKey").size(), all);

    // A stored list turns on only its formats; a click in the movie list turns one off.
    defaults->synchronize();
    // The second image format is used and not the first, so a dialog that simply turned on the
    // first row would not pass.
    defaults->setObject_forKey(pf::Value(pf::Array{images[1], movies[0]}), "zrUDOptionDisplayFormatInThumbViewKey");
    ASSERT_TRUE(run([&](ZROptionDlgController& c) {
        EXPECT_EQ(c.getCheckedArray(), (pf::Array{images[1], movies[0]}));
        auto* check = c.movieFormatTable->tableColumnWithIdentifier("check");
        EXPECT_EQ(c.movieFormatTable->objectValueAt(0, 0), pf::Value(true));
        // Sets the value through the table, as a click on the check box does. Row 0 is movies[0],
        // which was on, so afterwards images[1] is the one format left to store.
        c.movieFormatTable->setObjectValueAt(pf::Value(false), c.movieFormatTable->columnWithIdentifier("check"), 0);
        EXPECT_NE(check, nullptr);
        EXPECT_EQ(c.imageFormatTable->numberOfRows(), long(images.size()));
        c.doOK(nullptr);
    }));
    EXPECT_EQ(reread()->arrayForKey("zrUDOptionDisplayFormatInThumbViewKey"), (pf::Array{images[1]}));
}

// A catalogue made now offers its marks' colours as choices of the palette.
TEST_F(OptionDialog, ANewCataloguesMarksAreChoicesOfThePalette) {
    // The catalogue from SetUp is released before another is opened, since the marks are read from
    // the library that is open. The new one does not get SetUp's colours, so the indexes 0, 3 and
    // 5 must come from the colours it was made with.
    TevDatabase::releaseLibrary();
    ASSERT_TRUE(TevDatabase::initializeLibrary(dir + "/fresh").ok());
    // Shows that the action really ran, as its expectations would otherwise be passed over in
    // silence.
    bool checked = false;
    run([&](ZROptionDlgController& c) {
        EXPECT_EQ(c.colorMark1Pop->indexOfSelectedItem(), 0);
        EXPECT_EQ(c.colorMark2Pop->indexOfSelectedItem(), 3);
        EXPECT_EQ(c.colorMark3Pop->indexOfSelectedItem(), 5);
        checked = true;
        c.doCancel(nullptr);
    });
    EXPECT_TRUE(checked);
}

// Follows what OK announces and writes for the colour marks in three runs: a changed name, a
// colour chosen from the palette, and a colour the palette does not have.
TEST_F(OptionDialog, OKPostsTheThumbnailNotificationsAndColourMarkChanges) {
    std::vector<pf::Notification> seen;
    auto& center = pf::NotificationCenter::defaultCenter();
    // The four observers write into one vector, so it records the order across the different names
    // as well. They hold references to local variables and are therefore removed once the run is
    // over.
    std::vector<pf::ObserverToken> tokens;
    for (const char* name : {"zrThumbBackColorChangeNotification", "zrThumbnailShowItemsStateChangedNotification",
                             "zrColorMarkChangeNotification", "zrOptionDlgPushedOkButtonNotification"})
        tokens.push_back(center.addObserverForName_object_usingBlock(name, nullptr, [&](const pf::Notification& n) { seen.push_back(n); }));
    auto mark2 = ZRDBColorMark::colorMarkWhich(2);
    ASSERT_TRUE(mark2);
    const ZRDBColor color2 = mark2->color();
    ASSERT_TRUE(run([](ZROptionDlgController& c) {
        c.displayDateInThumbCheck->setState(1);
        c.colorMark2NameField->setStringValue("Keepers");
        c.doOK(nullptr);
    }));
    for (auto& t : tokens) center.removeObserver(t);
    std::vector<std::string> names;
    for (const auto& n : seen) names.push_back(n.name());
    EXPECT_EQ(names, (std::vector<std::string>{"zrThumbBackColorChangeNotification", "zrThumbnailShowItemsStateChangedNotification",
                                               "zrColorMarkChangeNotification", "zrOptionDlgPushedOkButtonNotification"}));
    // The checks that follow index up to seen[2], so a wrong count has to stop the test here.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].userInfo().at("shootingDate"), pf::Value(1));
    EXPECT_TRUE(seen[1].userInfo().at("types").isArray());
    EXPECT_EQ(seen[0].userInfo().at("use"), pf::Value(1));
    // Only the name of mark 2 was changed, so the notice lists 2 under identifiers and has no
    // entry for colours. The checks on the mark itself confirm the new name and the old colour.
    EXPECT_EQ(seen[2].userInfo().at("identifiers"), pf::Value(pf::Array{pf::Value(2)}));
    EXPECT_EQ(seen[2].userInfo().count("colors"), 0u);
    EXPECT_EQ(ZRDBColorMark::colorMarkWhich(2)->identifier(), "Keepers");
    EXPECT_EQ(ZRDBColorMark::colorMarkWhich(2)->color(), color2);

    // A colour chosen from the palette is written to the catalogue's mark.
    seen.clear();
    tokens = {center.addObserverForName_object_usingBlock("zrColorMarkChangeNotification", nullptr,
                                                          [&](const pf::Notification& n) { seen.push_back(n); })};
    const auto palette = ZRUtilsGetColorMarkColors();
    ASSERT_GE(palette.size(), 5u);
    ASSERT_TRUE(run([](ZROptionDlgController& c) {
        EXPECT_EQ(c.colorMark2NameField->stringValue(), "Keepers");
        // Mark 3 was on index 5, so index 4 is a real change, and the notice must list mark 3
        // under colors.
        c.colorMark3Pop->selectItemAtIndex(4);
        c.doOK(nullptr);
    }));
    // Removed before the next run, so seen still holds the notice of the palette choice when its
    // content is checked further down.
    center.removeObserver(tokens[0]);
    ASSERT_EQ(seen.size(), 1u);
    // A mark colour outside the palette is shown without a choice and kept at OK.
    const ZRDBColor own{0.1, 0.2, 0.3, 1};
    ASSERT_TRUE(ZRDBColorMark::colorMarkWhich(1)->setColor(own));
    ASSERT_TRUE(run([](ZROptionDlgController& c) {
        // An index of -1 means that nothing is selected. OK must then leave the mark's colour
        // alone, which the comparison with own confirms.
        EXPECT_EQ(c.colorMark1Pop->indexOfSelectedItem(), -1);
        c.doOK(nullptr);
    }));
    EXPECT_EQ(ZRDBColorMark::colorMarkWhich(1)->color(), own);
    EXPECT_EQ(seen[0].userInfo().at("colors"), pf::Value(pf::Array{pf::Value(3)}));
    const ZRDBColor c3 = ZRDBColorMark::colorMarkWhich(3)->color();
    EXPECT_NEAR(c3.red, palette[4].red, 1e-6);
    EXPECT_NEAR(c3.blue, palette[4].blue, 1e-6);
}

// Queues exactly the warnings that should come up and calls the handlers more often than that, so
// a warning shown once too often would find no answer.
TEST_F(OptionDialog, FaceDetectionAndRawPreviewWarnings) {
    defaults->setBool_forKey(false, "TevUDUseFaceDetection");
    defaults->synchronize();
    ASSERT_TRUE(run([](ZROptionDlgController& c) {
        ModalScript* s = ModalScript::current();
        // Turning face detection on tells once per run that people are searched again.
        c.useFaceDetectionCheck->setState(1);
        s->answer("alert:" + text("IDGM_KL3_SEACH_PERSON_AGAIN"), pf::kModalResponseStop, press(0));
        c.toggleManagePerson(nullptr);
        // Turning it off asks; NO turns it back on.
        c.useFaceDetectionCheck->setState(0);
        s->answer("alert:" + text("IDGM_KL3_CONNOT_USE_MANAGE_PERSON"), pf::kModalResponseStop, press(1));
        c.toggleManagePerson(nullptr);
        EXPECT_EQ(c.useFaceDetectionCheck->state(), 1);
        // The box is on again after the NO, but the notice about searching again was already given
        // in this dialog, so this call has to pass without an alert.
        c.toggleManagePerson(nullptr);
        // The full-quality RAW preview warns when chosen from another quality.
        s->answer("alert:" + text("IDGM_KV2_CPU_USAGE_STANDARD_WARNING"), pf::kModalResponseStop, press(0));
        c.rawPreviewQualityRadioBox->selectCellWithTag(0);
        c.doSelectRawPreviewQuality(nullptr);
        // Full quality is already chosen at the second call, so the single queued warning must be
        // enough for both.
        c.doSelectRawPreviewQuality(nullptr);
        EXPECT_TRUE(s->isFullyConsumed());
        c.doOK(nullptr);
    }));
    EXPECT_TRUE(reread()->boolForKey("TevUDUseFaceDetection"));
    EXPECT_EQ(reread()->integerForKey("zrUDOptionRawPreviewQualityKey"), 0);
}

// Builds three desktop entries of which one qualifies, then follows that editor into the pop-up
// and the settings, and finally checks the dialog when no editor is found.
TEST_F(OptionDialog, InstalledPhotoEditorsFillThePopUp) {
    const std::string apps = dir + "/data/applications", bin = dir + "/bin";
    fs::create_directories(apps);
    fs::create_directories(bin);
    std::ofstream(bin + "/painter") << "#!/bin/sh\n";
    fs::permissions(bin + "/painter", fs::perms::owner_all);
    // Qualifies on all counts: an application in the raster graphics category that opens images
    // and whose program exists. The viewer entry lacks the category, and the third names a program
    // that was never made.
    std::ofstream(apps + "/painter.desktop") << "[Desktop Entry]\nType=Application\nName=Painter\nExec=" << bin
                                             << "/painter %F\nCategories=Graphics;RasterGraphics;\nMimeType=image/png;image/jpeg;\n";
    std::ofstream(apps + "/viewer.desktop") << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" << bin
                                            << "/painter\nCategories=Graphics;Viewer;\nMimeType=image/png;\n";
    std::ofstream(apps + "/gone.desktop") << "[Desktop Entry]\nType=Application\nName=Gone\nExec=" << bin
                                          << "/gone\nCategories=RasterGraphics;\nMimeType=image/png;\n";
    const char* oldHome = std::getenv("XDG_DATA_HOME");
    const std::string keep = oldHome ? oldHome : "";
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir + "/none").c_str(), 1);
    const pf::Array found = ZRPhotoshopSearcher::searchPhotoshop();
    // The variable for the shared data folders points to a folder that does not exist, so editors
    // installed on the machine cannot add to this count.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].dictionaryValue().at("name"), pf::Value("Painter"));
    // The path is the program alone, without the %F that stands for the files in the Exec line.
    EXPECT_EQ(found[0].dictionaryValue().at("path"), pf::Value(bin + "/painter"));
    ASSERT_TRUE(run([&](ZROptionDlgController& c) {
        EXPECT_EQ(c.photoshopPop->numberOfItems(), 1);
        c.doRefreshPhotoshopButton(nullptr);
        c.doRefreshPhotoshopButton(nullptr);
        // A refresh adds what it finds to the entries already listed: one from opening the dialog
        // and one from each of the two refreshes gives three.
        EXPECT_EQ(c.photoshopPop->itemTitles(), (std::vector<std::string>{"Painter", "Painter", "Painter"}));
        c.useExtImageAppMatrix->selectCellWithTag(1);
        // Tag 0 takes the editor selected in the pop-up, so its path has to be stored although
        // nothing was typed.
        c.usePhotoshopMatrix->selectCellWithTag(0);
        c.doOK(nullptr);
    }));
    EXPECT_EQ(reread()->stringForKey("zrUDOptionExEditImgKey"), bin + "/painter");
    // Without editors the pop-up is empty and stores the empty string.
    ::setenv("XDG_DATA_HOME", (dir + "/none").c_str(), 1);
    ASSERT_TRUE(run([&](ZROptionDlgController& c) {
        EXPECT_EQ(c.photoshopPop->numberOfItems(), 0);
        c.useExtImageAppMatrix->selectCellWithTag(0);
        c.doOK(nullptr);
    }));
    if (oldHome) ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    auto d = reread();
    EXPECT_EQ(d->stringForKey("zrUDOptionExEditImgKey"), "");
    EXPECT_EQ(d->dictionaryForKey("zrUDOptionExEditImgDataKey").at("zrPhotoshopPathKey"), pf::Value(""));
}

// Each refused choice takes two modal runs, the panel and then the error, and must leave the field
// as it was. Tag 6 chooses the music and tag 4 the monitor profile.
TEST_F(OptionDialog, ChoosersAcceptOnlyTheirKindOfFile) {
    // The underscore keeps this variable from hiding the helper text(), which is called further
    // down in the same test.
    const std::string wav = dir + "/tune.wav", text_ = dir + "/notes.txt";
    {
        // A PCM WAV file of a few samples.
        std::ofstream out(wav, std::ios::binary);
        const unsigned char header[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                        0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 0, 0, 0};
        // The stream closes at the end of this block, so the file is complete on disk before the
        // dialog examines it.
        out.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    std::ofstream(text_) << "not music\n";
    ASSERT_TRUE(run([&](ZROptionDlgController& c) {
        ModalScript* s = ModalScript::current();
        c.bgmPathField->setStringValue("");
        s->answer("openPanel", pf::ModalResponseOK, [&](pf::ModalWindow& w) { ASSERT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({text_})); });
        s->answer("alert:" + text("IDGM_ZR5_ERR_SELECT_FILES_DIFF_FUNCTION"), pf::kModalResponseStop, press(0));
        c.doChooseWithTag(6);
        EXPECT_EQ(c.bgmPathField->stringValue(), "");
        s->answer("openPanel", pf::ModalResponseOK, [&](pf::ModalWindow& w) { ASSERT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({wav})); });
        c.doChooseWithTag(6);
        EXPECT_EQ(c.bgmPathField->stringValue(), wav);
        // Turns the music on, so that OK checks the path just chosen and has to accept it.
        c.playBGMCheck->setState(1);
        // A text file is no profile.
        s->answer("openPanel", pf::ModalResponseOK, [&](pf::ModalWindow& w) { ASSERT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({text_})); });
        s->answer("alert:" + text("IDGM_ZR5_ERR_SELECT_FILES_DIFF_FUNCTION"), pf::kModalResponseStop, press(0));
        c.doChooseWithTag(4);
        EXPECT_EQ(c.monitorProfileTextField->stringValue(), "");
        EXPECT_TRUE(s->isFullyConsumed());
        c.doOK(nullptr);
    }));
    EXPECT_EQ(reread()->stringForKey("zrUDOptionSShowBGMPathKey"), wav);
    EXPECT_EQ(reread()->integerForKey("zrUDOptionSShowPlayBGMKey"), 1);
}

// The default IPTC information and the removal of all colour marks act at once,
// whatever ends the dialog.
TEST_F(OptionDialog, DefaultIPTCAndMarkRemovalAreWrittenAtOnce) {
    // The two files are not created: the marks are kept by path in the catalogue. They get
    // different marks, 1 and 3, so that removing just one kind would be noticed.
    const std::string a = dir + "/a.jpg", b = dir + "/b.jpg";
    ASSERT_TRUE(ZRDBColorMark::mark_which({a}, 1));
    ASSERT_TRUE(ZRDBColorMark::mark_which({b}, 3));
    defaults->setObject_forKey(pf::Value(pf::Dictionary{{"City", pf::Value("Bergen")}}), "zrUDOptionDefaultIPTCInfoKey");
    // A second, older set of IPTC values. Editing the default information must drop this key,
    // which is why it is expected to be nil afterwards.
    defaults->setObject_forKey(pf::Value(pf::Dictionary{{"City", pf::Value("old")}}), "zrUDGetImageIPTCInfo");
    EXPECT_FALSE(run([&](ZROptionDlgController& c) {
        ModalScript::current()->answer("ZRIPTCDialog", 1, [](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_NE(window, nullptr);
            // The fields in the order of the dialog: the city is the eighth.
            std::vector<pf::TextField*> fields;
            // Collects the editable text fields in the order of the subviews and leaves out fixed
            // labels, so index 7 is the eighth field a user can type in. The pointers are borrowed
            // from the window and are used only inside this handler.
            for (const auto& v : window->contentView()->subviews())
                if (auto* f = dynamic_cast<pf::TextField*>(v.get()); f && f->isEditable()) fields.push_back(f);
            ASSERT_GE(fields.size(), 8u);
            EXPECT_EQ(fields[7]->stringValue(), "Bergen");
            fields[7]->setStringValue("Tromsø");
        });
        c.doEditDefaultIPTCInfo(nullptr);
        c.doDeleteAllMarks(nullptr);
        // The dialog is cancelled on purpose: the new city and the removed marks must remain
        // although no OK followed.
        c.doCancel(nullptr);
    }));
    auto d = reread();
    EXPECT_EQ(d->dictionaryForKey("zrUDOptionDefaultIPTCInfoKey").at("City"), pf::Value("Tromsø"));
    EXPECT_TRUE(d->objectForKey("zrUDGetImageIPTCInfo").isNil());
    EXPECT_EQ(ZRDBColorMark::markNumForPath(a), 0);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(b), 0);
}


// Applications are chosen by their desktop entries, starting in the XDG application
// folders; the printer-profile pop-up lists the colour folders' output profiles.
TEST_F(OptionDialog, AppChoosersTakeDesktopEntriesAndThePrinterPopUpListsOutputProfiles) {
    // Both folders lie under the data home that SetUp has set, where the dialog looks for
    // applications and colour profiles.
    const std::string apps = dir + "/home/.local/share/applications", icc = dir + "/home/.local/share/icc";
    fs::create_directories(apps);
    fs::create_directories(icc);
    const std::string entry = apps + "/org.example.Editor.desktop", noExec = apps + "/broken.desktop";
    const std::string notes = dir + "/notes.txt", profile = icc + "/test-srgb.icc";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true %F\n";
    std::ofstream(noExec) << "[Desktop Entry]\nType=Application\nName=Broken\n";
    std::ofstream(notes) << "not a program\n";
    const std::string srgb = KVZRProfile::colorSyncProfileFilePathWithColorSpace(false);
    // The profile is copied from the one the program itself uses, so the test needs that file and
    // stops here if there is none.
    ASSERT_FALSE(srgb.empty());
    fs::copy_file(srgb, profile);
    // Has the ending of a profile but text inside, so acceptance by file name alone would show up
    // both in the table below and in the pop-up.
    std::ofstream(icc + "/notes.icc") << "not a profile\n";
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::string savedDirs = dataDirs ? dataDirs : "";
    ::setenv("XDG_DATA_DIRS", (dir + "/share").c_str(), 1);

    // Tags 2 and 3 take programs and tag 5 takes profiles. A desktop entry counts as a program
    // only if it has an Exec line, and a plain executable such as /bin/true is accepted directly.
    const struct {
        std::string path;
        int tag;
        bool accepted;
    } files[] = {{entry, 2, true}, {noExec, 2, false}, {notes, 3, false}, {"/bin/true", 3, true},
                 {profile, 5, true}, {notes, 5, false}, {icc + "/notes.icc", 5, false}};
    for (const auto& f : files)
        EXPECT_EQ(ZROptionDlgController::isAcceptedFileForTag(f.path, f.tag), f.accepted) << f.path << " " << f.tag;

    run([&](ZROptionDlgController& c) {
        ModalScript* s = ModalScript::current();
        s->answer("openPanel", pf::ModalResponseOK, [&](pf::ModalWindow& w) {
            auto* panel = pf::SavePanel::forWindow(w);
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->directory(), apps);
            ASSERT_TRUE(panel->choosePaths({entry}));
        });
        c.doChooseWithTag(2);
        // The field keeps the path of the desktop entry itself, not the program named in its Exec
        // line.
        EXPECT_EQ(c.exeditImgPath->stringValue(), entry);
        // The titles are the descriptions found in the profiles, not file names.
        // doSelectPrinterProfile then has to lead from the chosen title back to the path of the
        // file.
        EXPECT_EQ(c.printerProfilePop->itemTitles(), std::vector<std::string>{KVZRProfile::colorSyncProfileWithFile(profile)->description()});
        c.printerProfilePop->selectItemAtIndex(0);
        c.doSelectPrinterProfile();
        EXPECT_EQ(c.printerProfileTextField->stringValue(), profile);
        EXPECT_TRUE(s->isFullyConsumed());
        c.doCancel(nullptr);
    });
    ::setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
}

// OK tells other processes of the user that the settings changed; Cancel tells nobody.
TEST_F(OptionDialog, OKTellsAnotherProcessThatTheSettingsChanged) {
    // A bus of the test's own: the suite's other tests post the same notice on the shared one.
    pf::Task daemon;
    auto daemonOut = pf::Pipe::pipe();
    daemon.setLaunchPath("/usr/bin/dbus-daemon");
    // The daemon stays in the foreground so that it can be ended as a child process, and it prints
    // its address to standard output, where the pipe picks it up.
    daemon.setArguments({"--session", "--nofork", "--print-address=1"});
    daemon.setStandardOutput(daemonOut);
    if (!daemon.launch()) GTEST_SKIP() << "no dbus-daemon to start a private bus";
    std::string address;
    // The address may arrive in pieces, so the text is collected until a line end shows that it is
    // complete, for at most 10 s.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         address.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until;) {
        auto d = daemonOut->readAvailableData(50);
        if (d && !d->empty()) address.append(d->begin(), d->end());
    }
    ASSERT_NE(address.find('\n'), std::string::npos) << "the private bus told no address";
    address.erase(address.find('\n'));
    // Nothing in this process has used the session bus yet: its first connection goes here.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    pf::Task observer;
    auto in = pf::Pipe::pipe(), out = pf::Pipe::pipe();
    observer.setLaunchPath(std::string(LUMIO_TEST_BIN_DIR) + "/pf_test_peer");
    observer.setArguments({"observe", ZROptionDlgController::kDistributedDefaultsChanged});
    observer.setStandardInput(in);
    observer.setStandardOutput(out);
    // Started after the bus address has been put into the environment, so the observer inherits it
    // and listens on the same private bus.
    ASSERT_TRUE(observer.launch());
    // Lines the observer printed until `want` came or 10 s passed.
    std::string heard;
    // Adds to heard across calls and returns everything so far, so a later expectation has to
    // include the earlier lines. It also runs the main loop, which lets this process do its own
    // part of the exchange while it waits.
    auto hear = [&](const std::string& want) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (heard.find(want) == std::string::npos && std::chrono::steady_clock::now() < until) {
            pf::RunLoop::mainRunLoop().runForTimeInterval(0.01);
            auto d = out->readAvailableData(20);
            if (d && !d->empty()) heard.append(d->begin(), d->end());
        }
        return heard;
    };
    // The observer has to be listening before the first dialog runs, or a notice could go out
    // unheard.
    ASSERT_EQ(hear("ready\n"), "ready\n");

    // Makes the same change as the run after it, but cancels. If Cancel sent a notice too, the
    // line would appear twice in the text or too early.
    ASSERT_FALSE(run([](ZROptionDlgController& c) {
        c.displayDateInThumbCheck->setState(1);
        c.doCancel(nullptr);
    }));
    ASSERT_TRUE(run([](ZROptionDlgController& c) {
        c.displayDateInThumbCheck->setState(1);
        c.doOK(nullptr);
    }));
    // Notices of one sender arrive in order: a notice of the Cancel would come first.
    EXPECT_EQ(hear("Lumio2\n"), "ready\nLumio2\n");
    // The settings are on disk when the notice comes.
    EXPECT_TRUE(reread()->boolForKey("zrUDOptionDispDateInThumbViewKey"));
    // Closes the observer's input and gives it 10 s to end by itself before it is terminated. The
    // bus goes last, so the observer does not lose its connection while it is closing.
    in->closeWriting();
    if (!observer.waitUntilExitWithTimeout(10)) observer.terminate();
    daemon.terminate();
    daemon.waitUntilExitWithTimeout(5);
}
