/*
 * Checks the settings a launch registers, resets and writes, by running the controller's two
 * registration steps on a settings file in a temporary home. A launch is played by building a new
 * defaults object on that file and calling the first step and, unless told otherwise, the second.
 * What one launch leaves in the file is what the next one finds, so tests chain launches to play
 * several runs of the program. Registered values answer from the object and stored ones from the
 * file; the tests tell the two apart by reading the file directly or through an object on which
 * nothing was registered.
 */
#include "app/shell/ZRAppController.h"

#include "platform/PropertyList.h"
#include "sdk/core/ZRInformation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

// Gives a test its own home folder and one settings file in it. The environment must point there
// before the first launch, because the registered folders are derived from it.
class RegisteredDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the name has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/zrshell-defaults-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The data folder lies inside the new home, which is why the registered catalogue folder
        // can be written with a tilde: home/.local/share becomes ~/.local/share.
        saveEnv("XDG_DATA_HOME", dir_ + "/home/.local/share");
        saveEnv("XDG_CONFIG_HOME", dir_ + "/home/.config");
        saveEnv("XDG_PICTURES_DIR", dir_ + "/home/Pictures");
        saveEnv("HOME", dir_ + "/home");
        file_ = dir_ + "/home/.config/TEVARNE/test.plist";
        // The folder is made but the file is not, so a test that stores nothing first launches as
        // a new user would.
        fs::create_directories(fs::path(file_).parent_path());
    }
    void TearDown() override
    {
        // The defaults object goes while its file and folder still exist, before the environment
        // is put back and the folder deleted.
        defaults_.reset();
        // A variable that was unset before the test is unset again; setting it to an empty string
        // would leave a different environment behind.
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
        // getenv answers a pointer that the setenv below may invalidate, so the old value is
        // copied into savedEnv_ first. A null pointer is kept as nullopt, which TearDown reads as
        // "was not set".
        const char* old = std::getenv(name.c_str());
        savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    // A launch: defaults read from the file, then both registration steps.
    pf::UserDefaults& launch(bool bothSteps = true)
    {
        // Destroys the previous object before the next one reads the file. A bare assignment would
        // build the new object while the old one was still alive.
        defaults_.reset();
        defaults_ = std::make_unique<pf::UserDefaults>("test", file_);
        // The controller lives for this call, while the registered values stay in defaults_ and
        // can be asked for afterwards.
        ZRAppController controller(*defaults_);
        controller.registerUserDefaultsFirst();
        if (bothSteps)
            controller.registerUserDefaults();
        // The reference holds until the next launch() or defaults_.reset(), which destroy the
        // object behind it. Tests that compare two launches copy the dictionary out first.
        return *defaults_;
    }
    // The keys a launch on no stored settings writes itself (the per-run resets and
    // the one-time switch-ons); the file is removed again.
    std::set<std::string> keysTheLaunchWrites()
    {
        // With no stored settings, whatever the file holds after the launch was written by the
        // launch itself.
        fs::remove(file_);
        launch();
        defaults_.reset();
        std::set<std::string> keys;
        auto stored = pf::PropertyList::readFromFile(file_);
        // A file that is missing or holds something other than a dictionary gives an empty set,
        // not a failure.
        if (stored && stored->isDictionary())
            for (const auto& [key, value] : stored->dictionaryValue())
                keys.insert(key);
        // Leaves the caller without stored settings again; otherwise its next launch would start
        // from the values written here.
        fs::remove(file_);
        return keys;
    }
    // Stores values as the user would have in an earlier run.
    void storeBeforeLaunch(const pf::Dictionary& values)
    {
        // A separate object with nothing registered writes the file and is gone at the end of this
        // function, so the following launch() meets the values as stored ones.
        pf::UserDefaults d("test", file_);
        for (const auto& [key, value] : values)
            d.setObject_forKey(value, key);
        ASSERT_TRUE(d.synchronize());
    }

    std::string dir_;
    std::string file_;
    // Held by pointer so that launch() can throw the object away and build a new one on the same
    // file.
    std::unique_ptr<pf::UserDefaults> defaults_;
    // Names with their values from before the test, nullopt where there was none. SetUp saves the
    // four variables it changes, so a test may set one of these again directly and TearDown still
    // restores it.
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

// Registered values keep their kind: booleans stay booleans, integers integers.
void expectSame(const pf::Value& actual, const pf::Value& expected, const std::string& key)
{
    // Kind and value are checked apart, so a failure shows whether a boolean came back as a number
    // or the value itself changed.
    EXPECT_EQ(actual.type(), expected.type()) << key << ": " << actual.description();
    EXPECT_EQ(actual, expected) << key << ": " << actual.description();
}

// A value of the same kind that differs from v.
pf::Value otherThan(const pf::Value& v)
{
    // The result differs but keeps its kind: true gives false, 60 gives 1060 and "a" gives
    // "a/mine".
    if (v.isBool())
        return pf::Value(!v.boolValue());
    if (v.isInteger())
        return pf::Value(v.integerValue() + 1000);
    if (v.isString())
        return pf::Value(v.stringValue() + "/mine");
    // What is left is taken for a dictionary, the fourth kind the first test below admits. Nil is
    // not meant to come here; the per-run test handles it before calling.
    return pf::Value(pf::Dictionary{{"mine", pf::Value(true)}});
}

// Launches with one step and then with both, and compares the registered dictionaries: the second
// step may add keys but may neither change nor drop what the first one registered.
TEST_F(RegisteredDefaultsTest, TheSecondStepAddsToTheFirstAndBothAnswerUntilStored)
{
    // Stored values answer before registered ones, so keys the launch writes itself must be left
    // out wherever an answer is compared with its registered value.
    const std::set<std::string> written = keysTheLaunchWrites();
    // The dictionary is copied because launch() below destroys the object it came from.
    const pf::Dictionary first = launch(false).registeredDefaults();
    ASSERT_FALSE(first.empty());
    // Nothing the user could not store: every factory value is a property-list value.
    for (const auto& [key, value] : first)
        EXPECT_TRUE(value.isBool() || value.isInteger() || value.isString() || value.isDictionary()) << key;

    pf::UserDefaults& d = launch();
    const pf::Dictionary both = d.registeredDefaults();
    // Counts keys that are registered by the second step alone. Without at least one, the check at
    // the end of this test would have nothing to look at.
    std::size_t added = 0;
    for (const auto& [key, value] : both) {
        auto inFirst = first.find(key);
        if (inFirst != first.end())
            expectSame(value, inFirst->second, key);
        else
            ++added;
        if (!written.count(key))
            expectSame(d.objectForKey(key), value, key);
    }
    for (const auto& [key, value] : first)
        EXPECT_TRUE(both.count(key)) << key << " was dropped by the second step";
    EXPECT_GT(added, 0u);

    // What only the second step registers answers nothing before it.
    defaults_.reset();
    // The full launch above has written to the file; with that left in place, a key could answer
    // from storage before the second step had run.
    fs::remove(file_);
    pf::UserDefaults& early = launch(false);
    for (const auto& [key, value] : both)
        if (!first.count(key) && !written.count(key)) {
            EXPECT_TRUE(early.objectForKey(key).isNil()) << key;
        }
}

// Reads the values after a full launch on an empty home, so the answers come from the launch and
// not from a user's settings.
TEST_F(RegisteredDefaultsTest, FactoryValuesOtherPartsRelyOn)
{
    pf::UserDefaults& d = launch();
    // Follows from XDG_PICTURES_DIR as SetUp set it, with the program's own folder name added.
    const std::string pictures = dir_ + "/home/Pictures/TEVARNE Lumio 3";
    EXPECT_EQ(d.stringForKey("zrUDGetImageTransferDestinationPath"), pictures);
    EXPECT_EQ(d.stringForKey("zrUDGetImageTransferDestinationPathFolder"), pictures);
    // The catalogue folder keeps its tilde; readers expand it.
    EXPECT_EQ(d.stringForKey("TevUDDBDirectory"), "~/.local/share/TEVARNE/TEVARNE Lumio 3");
    EXPECT_EQ(ZRAppController::defaultDBDirectory(), "~/.local/share/TEVARNE/TEVARNE Lumio 3");
    // The thumbnail background is one of the greys of the background menu.
    const auto back = d.optionalIntegerForKey("zrUDOptionThumbViewBackColorIndexKey");
    // The optional form tells a missing key from a stored 0, which is itself a valid index; the
    // range is 0 up to the count minus one.
    ASSERT_TRUE(back.has_value());
    EXPECT_GE(*back, 0);
    EXPECT_LT(*back, ZRInformation::kThumbViewBackColorCount);
    // Thumbnail sizes are sizes.
    for (const char* key : {"zrUDBrowsThumbSize20Key", "zrUDBrowsThumbSizeIndividual", "zrUDBrowsThumbSizeAlbum"})
        EXPECT_GT(d.integerForKey(key), 0) << key;
}

TEST_F(RegisteredDefaultsTest, CatalogueFolderOutsideHomeIsAbsolute)
{
    // The folder is now beside the home and not inside it, so no tilde can shorten it. The
    // function reads the environment when called, so no launch is needed, and SetUp has already
    // saved the old value for TearDown.
    setenv("XDG_DATA_HOME", (dir_ + "/elsewhere").c_str(), 1);
    EXPECT_EQ(ZRAppController::defaultDBDirectory(), dir_ + "/elsewhere/TEVARNE/TEVARNE Lumio 3");
}

TEST_F(RegisteredDefaultsTest, StoredValuesWinOverRegisteredOnes)
{
    // A copy, because the helper on the next line launches again and replaces the object. That
    // helper also leaves the file removed, so storing starts from nothing.
    const pf::Dictionary registered = launch().registeredDefaults();
    const std::set<std::string> written = keysTheLaunchWrites();
    // Marks the one-time switch-on of automatic updates as done. Without it the launch would
    // overwrite the 0 and 2 stored below with true and 1.
    pf::Dictionary stored{{"UDDidTurnOnAutoSoftwareUpdate", pf::Value(true)}};
    // Stores a differing value for the registered keys, except those the launch writes itself,
    // since their stored values would rightly be replaced.
    for (const auto& [key, value] : registered)
        if (!written.count(key))
            stored[key] = otherThan(value);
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
    // Each per-run state starts from a value of an earlier run that differs from its reset.
    const auto& resets = ZRAppController::perRunStates();
    // An empty list would let the loops below pass without checking anything.
    ASSERT_FALSE(resets.empty());
    pf::Dictionary before;
    for (const auto& r : resets) {
        EXPECT_TRUE(r.step == 1 || r.step == 2) << r.key;
        // A nil reset means the key is to be removed, so any stored value will do as the earlier
        // one; otherwise the value differs from the reset, such as true where the reset is false.
        before[r.key] = r.value.isNil() ? pf::Value("from an earlier run") : otherThan(r.value);
    }
    storeBeforeLaunch(before);

    launch(false);
    // The first step resets its states, the second's wait for it.
    for (const auto& r : resets)
        expectSame(defaults_->objectForKey(r.key), r.step == 1 ? r.value : before[r.key], r.key);

    launch();
    // What the next run finds on disk: the resets were stored by the closing synchronise.
    pf::UserDefaults next("test", file_);
    // Nothing was registered on this object, so its answers come from the file alone, and a state
    // reset to nil shows as a missing key.
    for (const auto& r : resets)
        expectSame(next.objectForKey(r.key), r.value, r.key);
}

TEST_F(RegisteredDefaultsTest, RegistrationDomainIsNotPersisted)
{
    launch();
    auto stored = pf::PropertyList::readFromFile(file_);
    ASSERT_TRUE(stored.ok()) << stored.errorMessage();
    ASSERT_TRUE(stored->isDictionary());
    // Taken from the object of the launch above, which is still alive, so the registered keys can
    // be set against the file that same launch wrote.
    const pf::Dictionary registered = defaults_->registeredDefaults();
    ASSERT_FALSE(registered.empty());
    // Only the few registered keys a launch writes itself (per-run resets and the
    // one-time switch-on of automatic updates) reach the file.
    std::size_t kept = 0;
    for (const auto& [key, value] : registered)
        if (stored->contains(key))
            ++kept;
    // A rough upper bound, so that adding one more reset does not break the test: with 100
    // registered keys, at most 24 may be in the file.
    EXPECT_LT(kept, registered.size() / 4) << kept << " of " << registered.size() << " registered keys stored";
    EXPECT_FALSE(stored->contains("TevUDDBDirectory"));
    EXPECT_EQ((*stored)["zrUDThumbSizeWidthSpread"], pf::Value(60));
    EXPECT_EQ((*stored)["TevUDCaptureSyncEnable"], pf::Value(true));
}

TEST_F(RegisteredDefaultsTest, FullScreenExtraPaletteFollowsTheMode)
{
    // An empty optional means the key is not stored at all, which is a different case from a
    // stored 0 or false.
    struct Case {
        std::optional<int> mode;
        std::optional<bool> storedPalette;
        bool expected;
    };
    // With no stored palette, mode 1 gives true while 0, 2 and a missing mode give false. A stored
    // palette wins in both directions: false stays false in mode 1, and true stays true in mode 0.
    const Case cases[] = {
        {1, std::nullopt, true}, {0, std::nullopt, false}, {std::nullopt, std::nullopt, false},
        {2, std::nullopt, false}, {1, false, false},        {0, true, true},
    };
    for (const Case& c : cases) {
        // Drops the previous case's mode and palette together with whatever its launch wrote, so
        // the cases do not depend on their order.
        fs::remove(file_);
        pf::Dictionary before;
        // Asks whether a mode is given, not whether it is nonzero, so mode 0 is stored as well.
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
    // The marker key is not stored, so this launch counts as the first for the account and
    // replaces the user's 0 and 2 with true and 1.
    storeBeforeLaunch({{"zrUDOptionAutoUpdateKey", pf::Value(0)}, {"zrUDOptionAutoUpdateIntervalKey", pf::Value(2)}});
    {
        // Kept in an inner block because the launch after it destroys the object this reference
        // points to.
        pf::UserDefaults& d = launch();
        EXPECT_TRUE(d.boolForKey("zrUDOptionAutoUpdateKey"));
        EXPECT_EQ(d.integerForKey("zrUDOptionAutoUpdateIntervalKey"), 1);
        EXPECT_TRUE(d.boolForKey("UDDidTurnOnAutoSoftwareUpdate"));
        // The user switches it off again; later launches keep his choice.
        d.setBool_forKey(false, "zrUDOptionAutoUpdateKey");
        d.setInteger_forKey(0, "zrUDOptionAutoUpdateIntervalKey");
        // The choice has to be in the file, since the next launch builds a new object from it. The
        // marker written by the first launch keeps the switch-on from running again.
        ASSERT_TRUE(d.synchronize());
    }
    pf::UserDefaults& again = launch();
    EXPECT_FALSE(again.boolForKey("zrUDOptionAutoUpdateKey"));
    EXPECT_EQ(again.integerForKey("zrUDOptionAutoUpdateIntervalKey"), 0);
}

TEST_F(RegisteredDefaultsTest, GridStoredVisibleReadsHiddenAfterTheNextLaunch)
{
    // Both grids are stored as visible, so a false answer afterwards can only come from the
    // launch. The first step is enough for it.
    storeBeforeLaunch({{"TevUDGridVisibleEdit", pf::Value(true)}, {"TevUDGridVisibleRaw", pf::Value(true)}});
    pf::UserDefaults& d = launch(false);
    EXPECT_FALSE(d.boolForKey("TevUDGridVisibleEdit"));
    EXPECT_FALSE(d.boolForKey("TevUDGridVisibleRaw"));
    EXPECT_TRUE(d.optionalBoolForKey("TevUDGridVisibleEdit").has_value()); // written, not merely registered
}

} // namespace
