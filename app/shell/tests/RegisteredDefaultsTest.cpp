#include "app/shell/ZRAppController.h"

#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

class RegisteredDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zrshell-defaults-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        saveEnv("XDG_DATA_HOME", dir_ + "/home/.local/share");
        saveEnv("XDG_CONFIG_HOME", dir_ + "/home/.config");
        saveEnv("XDG_PICTURES_DIR", dir_ + "/home/Pictures");
        saveEnv("HOME", dir_ + "/home");
        file_ = dir_ + "/home/.config/TEVARNE/test.plist";
        fs::create_directories(fs::path(file_).parent_path());
    }
    void TearDown() override
    {
        defaults_.reset();
        for (auto& [name, value] : savedEnv_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(dir_);
    }
    void saveEnv(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    // A launch: defaults read from the file, then both registration steps.
    pf::UserDefaults& launch(bool bothSteps = true)
    {
        defaults_.reset();
        defaults_ = std::make_unique<pf::UserDefaults>("test", file_);
        ZRAppController controller(*defaults_);
        controller.registerUserDefaultsFirst();
        if (bothSteps)
            controller.registerUserDefaults();
        return *defaults_;
    }
    // Stores values as the user would have in an earlier run.
    void storeBeforeLaunch(const pf::Dictionary& values)
    {
        pf::UserDefaults d("test", file_);
        for (const auto& [key, value] : values)
            d.setObject_forKey(value, key);
        ASSERT_TRUE(d.synchronize().ok());
    }

    std::string dir_;
    std::string file_;
    std::unique_ptr<pf::UserDefaults> defaults_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

struct Registered {
    const char* key;
    pf::Value value;
    bool secondStep;
};

std::vector<Registered> registeredTable()
{
    const pf::Value yes(true), no(false);
    return {
        {"TevUDUseSytemMonitorProfile", pf::Value(1), false},
        {"TevUDUsePrinterProfile", pf::Value(2), false},
        {"zrUDBrowsThumbSize20Key", pf::Value(160), false},
        {"zrUDBrowsThumbSizeIndividual", pf::Value(160), false},
        {"zrUDBrowsThumbSizeAlbum", pf::Value(128), false},
        {"zrUDOptionThumbViewBackColorIndexKey", pf::Value(8), false},
        {"TevUDThumbShowFavorite", yes, false},
        {"TevUDThumbShowRotate", yes, false},
        {"TevUDEditShowNavigator", yes, false},
        {"TevUDRawShowNavigator", yes, false},
        {"zrUDOptionDispSubFInThumbViewKey", yes, false},
        {"zrUDUseThumbnailCustomSort", yes, false},
        {"zrUDOptionDispFileTypeIconInThumbViewKey", yes, false},
        {"zrUDOptionDispLinkSoundIconInThumbViewKey", yes, false},
        {"TevUDDisplayMapInProperty", no, false},
        {"TevUDGPSLogManagerIsVisible", yes, false},
        {"TevUDGPSLogAutoCatTimeInterval", pf::Value(28800), false},
        {"TevUDExportNotifyWithPopupMessage", yes, false},
        {"TevUDAutoSelectDevice", yes, false},
        {"zrUDOptionShadowWarnZoneKey", pf::Value(5), true},
        {"zrUDOptionHighlightWarnZoneKey", pf::Value(251), true},
        {"zrUDOptionSaveProfileKey", pf::Value(1), true},
        {"zrUDOptionUseSystemPrinterProfileKey", pf::Value(1), true},
        {"zrUDAsyncWindowPopUpCompleteDialog", no, true},
        {"zrUDOptionKeepRAWDevSettingKey", yes, true},
        {"zrUDOptionSShowPlayMovieKey", yes, true},
        {"zrUDOptionImageRotateTypeKey", pf::Value(0), true},
        {"zrUDOptionDispFileNameInThumbViewKey", pf::Value(0), true},
        {"zrUDOptionDispDateInThumbViewKey", pf::Value(0), true},
        {"zrUDOptionUseThumbViewBackColorKey", pf::Value(1), true},
        {"zrUDOptionDispAddShadowInThumbViewKey", pf::Value(1), true},
        {"zrUDOptionDispAddFrameInThumbViewKey", pf::Value(1), true},
        {"zrUDOptionDispColorMarkAndRotateButtonKey", pf::Value(0), true},
        {"TevUDVisibleColorMarksInControlArea", no, true},
        {"zrUDOptionSShowUseEffectKey", pf::Value(1), true},
        {"zrUDOptionRawPreviewQualityKey", pf::Value(1), true},
        {"zrUDBrowsSelectionBoxBrowseStateKey", pf::Value(0), true},
        {"zrUDBrowsSelectionBoxXLBStateKey", pf::Value(1), true},
        {"TevUDManagementType", pf::Value(2), true},
        {"zrGetOldVersionAppsDB", pf::Value(0), true},
        {"zrUDEditShowHistoryKey", yes, true},
        {"zrUDOptionDefaultIPTCInfoKey",
         pf::Value(pf::Dictionary{{"zrIPTCCreateDateTypeKey", pf::Value("zrIPTCCreateDateRadioBoxCreateDate")}}), true},
        {"zrUDOptionDispShowToolTipInThumbViewKey", pf::Value(0), true},
        {"zrUDGetImageCreateDateSubFolder", no, true},
        {"zrUDNavigationShortCutPaletteState", yes, true},
        {"TevUDCropMultiAspectFile", yes, true},
        {"zrUDOptionFullScreenMultiAspectTrimmingCheckKey", pf::Value(1), true},
        {"zrUDOptionRegisteredApplyMultiAspectTrimmingCheckKey", pf::Value(1), true},
        {"UDOptionDispSNSUploadFlagIconInThumbViewKey", yes, true},
        {"zrUDGetImageUseOriginalFileName", yes, true},
        {"zrUDGetImageAddSeqNumToDup", yes, true},
        {"TevUDDontCreateGroupThumb", no, true},
        {"TevUDCreateRawJpegGroupThumb", yes, true},
        {"TevUDUseFaceDetection", yes, true},
        {"zrUDBrowsStatusBarKey", no, true},
        {"TevUDDisplayFullScreenExtraPalette", no, true},
    };
}

// Registered values keep their kind: booleans stay booleans, integers integers.
void expectSame(const pf::Value& actual, const pf::Value& expected, const std::string& key)
{
    EXPECT_EQ(actual.type(), expected.type()) << key << ": " << actual.description();
    EXPECT_EQ(actual, expected) << key << ": " << actual.description();
}

TEST_F(RegisteredDefaultsTest, FactoryValuesOfBothSteps)
{
    pf::UserDefaults& d = launch();
    for (const Registered& r : registeredTable())
        expectSame(d.objectForKey(r.key), r.value, r.key);

    const std::string pictures = dir_ + "/home/Pictures/TEVARNE Lumio 3";
    EXPECT_EQ(d.stringForKey("zrUDGetImageTransferDestinationPath"), pictures);
    EXPECT_EQ(d.stringForKey("zrUDGetImageTransferDestinationPathFolder"), pictures);
    // The catalogue folder keeps its tilde; readers expand it.
    EXPECT_EQ(d.stringForKey("TevUDDBDirectory"), "~/.local/share/TEVARNE/TEVARNE Lumio 3");
    EXPECT_EQ(ZRAppController::defaultDBDirectory(), "~/.local/share/TEVARNE/TEVARNE Lumio 3");
}

TEST_F(RegisteredDefaultsTest, CatalogueFolderOutsideHomeIsAbsolute)
{
    setenv("XDG_DATA_HOME", (dir_ + "/elsewhere").c_str(), 1);
    EXPECT_EQ(ZRAppController::defaultDBDirectory(), dir_ + "/elsewhere/TEVARNE/TEVARNE Lumio 3");
}

TEST_F(RegisteredDefaultsTest, SecondTableIsInForceOnlyAfterTheSecondStep)
{
    pf::UserDefaults& d = launch(false);
    for (const Registered& r : registeredTable()) {
        if (r.secondStep) {
            EXPECT_TRUE(d.objectForKey(r.key).isNil()) << r.key;
        } else {
            expectSame(d.objectForKey(r.key), r.value, r.key);
        }
    }
}

TEST_F(RegisteredDefaultsTest, StoredValuesWinOverRegisteredOnes)
{
    pf::Dictionary stored{{"UDDidTurnOnAutoSoftwareUpdate", pf::Value(true)}};
    for (const Registered& r : registeredTable()) {
        pf::Value other;
        if (r.value.isBool())
            other = pf::Value(!r.value.boolValue());
        else if (r.value.isInteger())
            other = pf::Value(r.value.integerValue() + 1000);
        else
            other = pf::Value(pf::Dictionary{{"zrIPTCCreateDateTypeKey", pf::Value("mine")}});
        stored[r.key] = other;
    }
    stored["zrUDOptionThumbViewBackColorIndexKey"] = pf::Value(0); // a user value of 0 survives
    stored["zrUDGetImageTransferDestinationPath"] = pf::Value("/media/photos");
    stored["TevUDDBDirectory"] = pf::Value("/data/catalogue");
    stored["zrUDOptionAutoUpdateKey"] = pf::Value(0);
    stored["zrUDOptionAutoUpdateIntervalKey"] = pf::Value(2);
    storeBeforeLaunch(stored);

    pf::UserDefaults& d = launch();
    for (const auto& [key, value] : stored)
        EXPECT_EQ(d.objectForKey(key), value) << key;
    EXPECT_EQ(d.integerForKey("zrUDOptionThumbViewBackColorIndexKey"), 0);
}

TEST_F(RegisteredDefaultsTest, PerRunStatesAreResetAtEveryLaunch)
{
    struct Reset {
        const char* key;
        pf::Value before;
        pf::Value after; // nil: removed
    };
    const std::vector<Reset> resets = {
        {"TevUDPropMapState", pf::Value(true), pf::Value(false)},
        {"TevUDPropDetailState", pf::Value(true), pf::Value(false)},
        {"TevUDPropPeopleState", pf::Value(true), pf::Value(false)},
        {"TevUDPropIndividualAblumState", pf::Value(true), pf::Value(false)},
        {"zrUDGetImageIPTCInfo", pf::Value("iptc"), pf::Value()},
        {"TevUDVisibleEditPalette", pf::Value(true), pf::Value(false)},
        {"TevUDBrowseExtensionAlbumsLastSelectedAlbums", pf::Value(pf::Array{pf::Value(3)}), pf::Value()},
        {"TevUDBrowseExtensionPhotosLastSelectedFiles", pf::Value("x"), pf::Value()},
        {"TevUDBrowseExtensionPeoplesLastSelectedIndividuals", pf::Value("x"), pf::Value()},
        {"TevUDBrowseExtensionLastImportSelectedFilesFolder", pf::Value("x"), pf::Value()},
        {"TevUDBrowseExtensionLastImportSelectedFilesLibrary", pf::Value("x"), pf::Value()},
        {"TevUDBrowseExtensionUploadFlagLastSelectedFiles", pf::Value("x"), pf::Value()},
        {"TevUDBrowseExtensionFavoriteLastSelectedFiles", pf::Value("x"), pf::Value()},
        {"TevUDBrowseExtensionSelectionALastSelectedFiles", pf::Value("x"), pf::Value()},
        {"TevUDBrowseExtensionSelectionBLastSelectedFiles", pf::Value("x"), pf::Value()},
        {"TevUDBrowseExtensionPhotosTimeLineAutoRange", pf::Value(true), pf::Value()},
        {"TevUDBrowseExtensionPhotosTimeLineRangeStart", pf::Value(1.0), pf::Value()},
        {"TevUDBrowseExtensionPhotosTimeLineRangeLast", pf::Value(2.0), pf::Value()},
        {"TevUDMapPluginLastSelectedLogDirectory", pf::Value("/logs"), pf::Value()},
        {"TevUDPropertyVisibleRectBrows", pf::Value("{{0, 0}, {1, 1}}"), pf::Value()},
        {"TevUDPropertyVisibleRectXLB", pf::Value("{{0, 0}, {1, 1}}"), pf::Value()},
        {"TevUDImportDeleteSrcFolder", pf::Value(true), pf::Value()},
        {"TevUDImportDeleteSrcLibrary", pf::Value(true), pf::Value()},
        {"TevUDCaptureSyncEnable", pf::Value(false), pf::Value(true)},
        {"TevUDDigitalShiftNotifyWarning", pf::Value(true), pf::Value(false)},
        {"TevUDGridPositionEdit", pf::Value("{1, 2}"), pf::Value()},
        {"TevUDGridPositionRaw", pf::Value("{1, 2}"), pf::Value()},
        {"TevUDGridVisibleEdit", pf::Value(true), pf::Value(false)},
        {"TevUDGridVisibleRaw", pf::Value(true), pf::Value(false)},
        {"zrUDAsyncWindowIsVisible", pf::Value(true), pf::Value(false)},
        {"zrUDLastSaveDirEdit", pf::Value("/out"), pf::Value()},
        {"zrUDLastSaveAlbumIDEdit", pf::Value(7), pf::Value()},
        {"zrUDLastSaveDestinationTypeEdit", pf::Value(1), pf::Value()},
        {"zrUDLastSaveDirRaw", pf::Value("/out"), pf::Value()},
        {"zrUDLastSaveDestinationTypeRaw", pf::Value(1), pf::Value()},
        {"zrUDThumbSizeWidthSpread", pf::Value(99), pf::Value(60)},
    };
    pf::Dictionary before;
    for (const Reset& r : resets)
        before[r.key] = r.before;
    storeBeforeLaunch(before);

    launch();
    // What the next run finds on disk: the resets were stored by the closing synchronise.
    pf::UserDefaults next("test", file_);
    for (const Reset& r : resets)
        expectSame(next.objectForKey(r.key), r.after, r.key);
}

TEST_F(RegisteredDefaultsTest, RegistrationDomainIsNotPersisted)
{
    launch();
    auto stored = pf::PropertyList::readFromFile(file_);
    ASSERT_TRUE(stored.ok()) << stored.errorMessage();
    ASSERT_TRUE(stored->isDictionary());
    for (const Registered& r : registeredTable()) {
        if (std::string(r.key) != "zrUDOptionAutoUpdateIntervalKey") { // written by the one-time switch-on
            EXPECT_FALSE(stored->contains(r.key)) << r.key;
        }
    }
    EXPECT_FALSE(stored->contains("TevUDDBDirectory"));
    EXPECT_EQ((*stored)["zrUDThumbSizeWidthSpread"], pf::Value(60));
    EXPECT_EQ((*stored)["TevUDCaptureSyncEnable"], pf::Value(true));
}

TEST_F(RegisteredDefaultsTest, FullScreenExtraPaletteFollowsTheMode)
{
    struct Case {
        std::optional<int> mode;
        std::optional<bool> storedPalette;
        bool expected;
    };
    const Case cases[] = {
        {1, std::nullopt, true}, {0, std::nullopt, false}, {std::nullopt, std::nullopt, false},
        {2, std::nullopt, false}, {1, false, false},        {0, true, true},
    };
    for (const Case& c : cases) {
        fs::remove(file_);
        pf::Dictionary before;
        if (c.mode)
            before["TevUDMode"] = pf::Value(*c.mode);
        if (c.storedPalette)
            before["TevUDDisplayFullScreenExtraPalette"] = pf::Value(*c.storedPalette);
        storeBeforeLaunch(before);
        pf::UserDefaults& d = launch();
        EXPECT_EQ(d.boolForKey("TevUDDisplayFullScreenExtraPalette"), c.expected)
            << "mode " << c.mode.value_or(-1) << " stored " << c.storedPalette.value_or(false);
    }
}

TEST_F(RegisteredDefaultsTest, AutomaticUpdateIsSwitchedOnOncePerAccount)
{
    storeBeforeLaunch({{"zrUDOptionAutoUpdateKey", pf::Value(0)}, {"zrUDOptionAutoUpdateIntervalKey", pf::Value(2)}});
    {
        pf::UserDefaults& d = launch();
        EXPECT_TRUE(d.boolForKey("zrUDOptionAutoUpdateKey"));
        EXPECT_EQ(d.integerForKey("zrUDOptionAutoUpdateIntervalKey"), 1);
        EXPECT_TRUE(d.boolForKey("UDDidTurnOnAutoSoftwareUpdate"));
        // The user switches it off again; later launches keep his choice.
        d.setBool_forKey(false, "zrUDOptionAutoUpdateKey");
        d.setInteger_forKey(0, "zrUDOptionAutoUpdateIntervalKey");
        ASSERT_TRUE(d.synchronize().ok());
    }
    pf::UserDefaults& again = launch();
    EXPECT_FALSE(again.boolForKey("zrUDOptionAutoUpdateKey"));
    EXPECT_EQ(again.integerForKey("zrUDOptionAutoUpdateIntervalKey"), 0);
}

TEST_F(RegisteredDefaultsTest, GridStoredVisibleReadsHiddenAfterTheNextLaunch)
{
    storeBeforeLaunch({{"TevUDGridVisibleEdit", pf::Value(true)}, {"TevUDGridVisibleRaw", pf::Value(true)}});
    pf::UserDefaults& d = launch(false);
    EXPECT_FALSE(d.boolForKey("TevUDGridVisibleEdit"));
    EXPECT_FALSE(d.boolForKey("TevUDGridVisibleRaw"));
    EXPECT_TRUE(d.optionalBoolForKey("TevUDGridVisibleEdit").has_value()); // written, not merely registered
}

} // namespace
