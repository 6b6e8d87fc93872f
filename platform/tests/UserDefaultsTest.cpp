/*
 * Checks a settings store that ranks stored values above registered fallbacks and saves the stored
 * ones as an XML property list. The usual path is to write through one instance, call synchronize,
 * then look through a second instance, through PropertyList or at the raw bytes, which separates
 * what is in memory from what is on disk. The fixture gives each of its tests a scratch directory
 * of its own. Change and failure notices go through the process-wide notification centre, so a
 * test that listens names its sender or collects the senders, and removes its observer when done.
 */
#include "platform/UserDefaults.h"

#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // Root of the scratch area. TearDown deletes it with its contents, including the copies of
    // damaged files set aside next to the settings file.
    fs::path dir;
    std::string file;

    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer and not a
        // string literal.
        std::string t = (fs::temp_directory_path() / "pf-defaults-XXXXXX").string();
        dir = mkdtemp(t.data());
        // The folder between dir and the file is not created here. A successful save has to make
        // it, and a test that plants a file there first must create it itself.
        file = (dir / "TEVARNE" / "com.example.Test.plist").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Reads the bytes without newline translation. A file that cannot be opened gives an empty
    // string, so an empty result does not tell missing from empty.
    static std::string slurp(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// Follows one key through the lookup order: stored value, then registered value, then the zero
// value of the getter's type.
TEST_F(UserDefaultsTest, StoredValuesWinOverRegisteredOnesAndAbsentDiffersFromZero)
{
    pf::UserDefaults d("com.example.Test", file);
    d.registerDefaults({{"thumbSize", 160}, {"showFavorite", true}, {"skin", "tsb"}});
    EXPECT_EQ(d.integerForKey("thumbSize"), 160);
    EXPECT_TRUE(d.boolForKey("showFavorite"));

    // A stored zero is a real value. It has to hide the registered 160 and give a filled optional,
    // not count as absent.
    d.setInteger_forKey(0, "thumbSize");
    EXPECT_EQ(d.integerForKey("thumbSize"), 0);
    ASSERT_TRUE(d.optionalIntegerForKey("thumbSize").has_value());
    EXPECT_EQ(*d.optionalIntegerForKey("thumbSize"), 0);
    // A later registration does not overwrite a stored value.
    d.registerDefaults({{"thumbSize", 200}});
    EXPECT_EQ(d.integerForKey("thumbSize"), 0);
    d.removeObjectForKey("thumbSize");
    // Removing the stored zero uncovers the registration, which is now 200 because the second
    // registerDefaults replaced 160.
    EXPECT_EQ(d.integerForKey("thumbSize"), 200);

    // With nothing stored or registered, the plain getters answer a zero or empty value and the
    // optional ones answer no value. A caller that must tell "not set" from 0 or false needs the
    // optional form.
    EXPECT_TRUE(d.objectForKey("missing").isNil());
    EXPECT_FALSE(d.optionalBoolForKey("missing").has_value());
    EXPECT_FALSE(d.optionalIntegerForKey("missing").has_value());
    EXPECT_FALSE(d.optionalDoubleForKey("missing").has_value());
    EXPECT_FALSE(d.optionalStringForKey("missing").has_value());
    EXPECT_FALSE(d.boolForKey("missing"));
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_EQ(d.doubleForKey("missing"), 0.0);
    EXPECT_EQ(d.stringForKey("missing"), "");
    EXPECT_TRUE(d.arrayForKey("missing").empty());
    EXPECT_TRUE(d.dictionaryForKey("missing").empty());
    EXPECT_TRUE(d.dataForKey("missing").empty());
    // Setting nil removes.
    d.setObject_forKey(pf::Value("x"), "k");
    d.setObject_forKey(pf::Value(), "k");
    EXPECT_TRUE(d.objectForKey("k").isNil());
}

TEST_F(UserDefaultsTest, GettersConvertAsThePlatformDoes)
{
    // One stored value with the answers expected from the bool, integer, double and string
    // getters, in that order.
    struct Case {
        pf::Value stored;
        bool b;
        std::int64_t i;
        double r;
        std::string s;
    };
    // Fractions are cut towards zero: 2.75 gives 2 and "-3.5" gives -3. Text is read as far as it
    // looks like a number, so " 12abc" gives 12 and "abc" gives 0. The words "YES" and "true"
    // count as 1 for the integer getter but 0.0 for the double getter. The string getter returns
    // text unchanged, with its leading space.
    const Case cases[] = {
        {true, true, 1, 1.0, "1"},
        {false, false, 0, 0.0, "0"},
        {42, true, 42, 42.0, "42"},
        {2.75, true, 2, 2.75, "2.75"},
        {"YES", true, 1, 0.0, "YES"},
        {"true", true, 1, 0.0, "true"},
        {"no", false, 0, 0.0, "no"},
        {" 12abc", true, 12, 12.0, " 12abc"},
        {"-3.5", true, -3, -3.5, "-3.5"},
        {"abc", false, 0, 0.0, "abc"},
        {pf::Array{1}, false, 0, 0.0, ""},
    };
    pf::UserDefaults d("com.example.Test", file);
    for (const auto& c : cases) {
        // Rows share one key, so each replaces the one before; the description in the messages
        // tells which row failed.
        d.setObject_forKey(c.stored, "v");
        EXPECT_EQ(d.boolForKey("v"), c.b) << c.stored.description();
        EXPECT_EQ(d.integerForKey("v"), c.i) << c.stored.description();
        EXPECT_EQ(d.doubleForKey("v"), c.r) << c.stored.description();
        EXPECT_EQ(d.stringForKey("v"), c.s) << c.stored.description();
    }
    EXPECT_FALSE(d.optionalBoolForKey("v").has_value()); // an array is neither number nor string
    // This and the check above rely on the array being the last row, since the loop leaves that
    // one stored.
    EXPECT_EQ(d.arrayForKey("v"), (pf::Array{1}));
}

TEST_F(UserDefaultsTest, ValuesPersistAcrossInstancesButRegistrationsDoNot)
{
    // Holds bytes such as 0 and 255 that are not plain text, to show that binary data survives the
    // XML form.
    const pf::Data blob{0, 1, 2, 254, 255};
    {
        // Instance a ends with this block, so what b reads later can only have come from the file.
        pf::UserDefaults a("com.example.Test", file);
        a.registerDefaults({{"registered", 7}});
        a.setObject_forKey(pf::Value("~/Library/Application Support/TEVARNE/TEVARNE Lumio 3"), "TevUDDBDirectory");
        // False must be written out, not dropped as a default; b checks this through the optional
        // getter.
        a.setBool_forKey(false, "TevUDGridVisibleEdit");
        a.setDouble_forKey(0.5, "ratio");
        a.setObject_forKey(pf::Dictionary{{"zrIPTCCreateDateTypeKey", "zrIPTCCreateDateRadioBoxCreateDate"}},
                           "zrUDOptionDefaultIPTCInfoKey");
        a.setObject_forKey(blob, "selection");
        a.setNSRect_forKey(pf::Rect{10, 20, 800, 600.5}, "zrUDBrowsWindowFrameIntel64Key");
        ASSERT_TRUE(a.synchronize()) << a.storeError();
    }
    ASSERT_TRUE(fs::exists(file));
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the file
    // starts with this declaration.
    EXPECT_EQ(slurp(file).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    auto onDisk = pf::PropertyList::readFromFile(file);
    ASSERT_TRUE(onDisk.ok()) << onDisk.errorMessage();
    // Registrations live in the instance that made them. If they were saved, an old fallback would
    // later pass for a choice of the user.
    EXPECT_FALSE(onDisk->contains("registered"));
    // A rectangle is stored as text, origin first and then size. Whole numbers carry no decimal
    // point, while 600.5 keeps its fraction.
    EXPECT_EQ((*onDisk)["zrUDBrowsWindowFrameIntel64Key"].stringValue(), "{{10, 20}, {800, 600.5}}");

    pf::UserDefaults b("com.example.Test", file);
    EXPECT_EQ(b.stringForKey("TevUDDBDirectory"), "~/Library/Application Support/TEVARNE/TEVARNE Lumio 3");
    ASSERT_TRUE(b.optionalBoolForKey("TevUDGridVisibleEdit").has_value());
    EXPECT_FALSE(*b.optionalBoolForKey("TevUDGridVisibleEdit"));
    EXPECT_EQ(b.doubleForKey("ratio"), 0.5);
    EXPECT_EQ(b.dictionaryForKey("zrUDOptionDefaultIPTCInfoKey").at("zrIPTCCreateDateTypeKey"),
              pf::Value("zrIPTCCreateDateRadioBoxCreateDate"));
    EXPECT_EQ(b.dataForKey("selection"), blob);
    EXPECT_EQ(b.NSRect_forKey("zrUDBrowsWindowFrameIntel64Key"), (pf::Rect{10, 20, 800, 600.5}));
    EXPECT_TRUE(b.objectForKey("registered").isNil());
    EXPECT_TRUE(b.loadError().empty());
}

TEST_F(UserDefaultsTest, SynchronizeMergesWhatAnotherWriterStored)
{
    // Both instances open before the file exists, so neither starts out with the other's values.
    pf::UserDefaults a("com.example.Test", file), b("com.example.Test", file);
    a.setInteger_forKey(1, "fromA");
    ASSERT_TRUE(a.synchronize());
    // b sees the saved value without a synchronize of its own.
    EXPECT_EQ(b.integerForKey("fromA"), 1);

    b.setInteger_forKey(2, "fromB");
    // A removal must reach the file like a write does. Otherwise the merge in a would bring fromA
    // back.
    b.removeObjectForKey("fromA");
    ASSERT_TRUE(b.synchronize());

    // Counts only notices sent by a, because &a is given as the sender to listen for. The checks
    // directly after each call also require delivery before that call returns.
    int notices = 0;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        pf::UserDefaults::kDidChangeNotification, &a, [&](const pf::Notification&) { ++notices; });
    a.setInteger_forKey(3, "alsoFromA"); // a pending write of its own
    EXPECT_EQ(notices, 1);
    // One call saves a's pending alsoFromA and takes in both changes by b, yet adds a single
    // notice, from 1 to 2.
    ASSERT_TRUE(a.synchronize());
    EXPECT_EQ(notices, 2); // the other writer's changes came in
    EXPECT_EQ(a.integerForKey("fromB"), 2);
    EXPECT_TRUE(a.objectForKey("fromA").isNil());
    EXPECT_EQ(a.integerForKey("alsoFromA"), 3);
    ASSERT_TRUE(a.synchronize());
    EXPECT_EQ(notices, 2); // nothing changed since
    pf::NotificationCenter::defaultCenter().removeObserver(token);

    // A fresh instance shows that a's save kept fromB in the file and did not write back only what
    // a knew.
    pf::UserDefaults c("com.example.Test", file);
    EXPECT_EQ(c.integerForKey("fromB"), 2);
    EXPECT_EQ(c.integerForKey("alsoFromA"), 3);
}

TEST_F(UserDefaultsTest, DamagedFileIsKeptAndSetAsideBeforeItIsReplaced)
{
    fs::create_directories(fs::path(file).parent_path());
    // Cut off inside a key, so there is no complete entry to read.
    const std::string junk = "<?xml version=\"1.0\"?><plist><dict><key>half";
    std::ofstream(file, std::ios::binary) << junk;

    {
        pf::UserDefaults d("com.example.Test", file);
        // Damage does not stop construction. The store starts without stored values and tells the
        // reason through loadError.
        EXPECT_FALSE(d.loadError().empty());
        EXPECT_TRUE(d.objectForKey("half").isNil());
        // Reading and synchronising without writes leave the file alone.
        ASSERT_TRUE(d.synchronize());
        EXPECT_EQ(slurp(file), junk);
    }
    // Destroying the instance must not write either, as nothing was changed.
    EXPECT_EQ(slurp(file), junk);

    pf::UserDefaults d("com.example.Test", file);
    // The first real change is what allows the file to be replaced, and the old bytes have to be
    // in the ".damaged" copy by then.
    d.setBool_forKey(true, "fresh");
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(slurp(file + ".damaged"), junk);
    auto now = pf::PropertyList::readFromFile(file);
    ASSERT_TRUE(now.ok()) << now.errorMessage();
    EXPECT_EQ((*now)["fresh"], pf::Value(true));

    // A second damage does not overwrite the first copy.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "garbage";
    pf::UserDefaults e("com.example.Test", file);
    EXPECT_FALSE(e.loadError().empty());
    e.setBool_forKey(true, "again");
    ASSERT_TRUE(e.synchronize());
    EXPECT_EQ(slurp(file + ".damaged"), junk);
    // The plain ".damaged" name is taken by the first copy, so the second gets a counter.
    EXPECT_EQ(slurp(file + ".damaged-1"), "garbage");

    // A property list whose root is not a dictionary is damaged settings too.
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Array{1}, file).ok());
    // The file parses this time, so the error has to come from the check of the root's type.
    pf::UserDefaults f("com.example.Test", file);
    EXPECT_NE(f.loadError().find("not a dictionary"), std::string::npos) << f.loadError();
}

TEST_F(UserDefaultsTest, NotificationIsPostedOnEveryChange)
{
    pf::UserDefaults d("com.example.Test", file);
    std::vector<pf::Object*> senders;
    // The name is spelled out here, which pins the text other observers may rely on. A null sender
    // listens to any store, so a notice from elsewhere would show up in the list.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "NSUserDefaultsDidChangeNotification", nullptr, [&](const pf::Notification& n) {
            // Observers may read the defaults while being told.
            EXPECT_GE(d.integerForKey("n"), 0);
            senders.push_back(n.object());
        });
    d.setInteger_forKey(1, "n");
    d.setNSRect_forKey(pf::Rect{0, 0, 1, 1}, "r");
    d.removeObjectForKey("n");
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    // Two writes and one removal make three notices. The rectangle counts once although it is
    // turned into text on the way.
    ASSERT_EQ(senders.size(), 3u);
    for (auto* s : senders) EXPECT_EQ(s, &d);
}

TEST_F(UserDefaultsTest, RectanglesAndUnstorableValues)
{
    pf::UserDefaults d("com.example.Test", file);
    // An absent rectangle is no value, not a rectangle of zeros. Text that cannot be parsed, as
    // further down, gives the same answer.
    EXPECT_FALSE(d.NSRect_forKey("frame").has_value());
    d.setNSRect_forKey(pf::Rect{-5, 0, 1024.25, 768}, "frame");
    EXPECT_EQ(d.stringForKey("frame"), "{{-5, 0}, {1024.25, 768}}");
    EXPECT_EQ(d.NSRect_forKey("frame"), (pf::Rect{-5, 0, 1024.25, 768}));
    d.setObject_forKey(pf::Value("not a rectangle"), "frame");
    EXPECT_FALSE(d.NSRect_forKey("frame").has_value());

    // Values the settings file cannot hold are refused, so later saves still work.
    d.setObject_forKey(pf::Value(std::make_shared<pf::Object>()), "object");
    // XML 1.0 does not allow the character 0x07 even in escaped form, so this string has no place
    // in the file.
    d.setObject_forKey(pf::Value(std::string("bell\x07")), "control");
    EXPECT_TRUE(d.objectForKey("object").isNil());
    EXPECT_TRUE(d.objectForKey("control").isNil());
    EXPECT_TRUE(d.synchronize());
}

TEST_F(UserDefaultsTest, FailedSaveAnswersWhyIsReportedOnceAndKeepsTheValuesForTheNextOne)
{
    // A plain file where the settings folder belongs: the save cannot succeed.
    const fs::path folder = fs::path(file).parent_path();
    // A regular file in the folder's place blocks the save whatever the user's rights are, so this
    // also works when the tests run as root.
    std::ofstream(folder, std::ios::binary) << "in the way";
    pf::UserDefaults d("com.example.Test", file);
    std::vector<std::string> reasons;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        pf::UserDefaults::kStoreDidFailNotification, &d,
        [&](const pf::Notification& n) { reasons.push_back(n.userInfo().at("reason").stringValue()); });
    d.setInteger_forKey(42, "answer");
    EXPECT_FALSE(d.synchronize());
    EXPECT_FALSE(d.storeError().empty());
    // A failed save must not lose the value: memory still answers 42, and the file in the way is
    // untouched.
    EXPECT_EQ(d.integerForKey("answer"), 42);
    EXPECT_EQ(slurp(folder), "in the way");
    // Stores that keep failing are not reported again.
    d.setInteger_forKey(43, "answer");
    EXPECT_FALSE(d.synchronize());
    // Two saves have failed, with 42 and then 43, but only the first was announced.
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], d.storeError());

    // Once the folder can be made, the next save stores what the failed ones could not.
    fs::remove(folder);
    // No setter runs between the failure and this call, so the store itself must remember that 43
    // is still unsaved.
    ASSERT_TRUE(d.synchronize()) << d.storeError();
    EXPECT_EQ(d.storeError(), "");
    auto stored = pf::PropertyList::readFromFile(file);
    ASSERT_TRUE(stored.ok()) << stored.errorMessage();
    EXPECT_EQ((*stored)["answer"], pf::Value(43));

    // A failure after a success is news again.
    fs::remove_all(folder);
    std::ofstream(folder, std::ios::binary) << "in the way";
    // A new change gives the save something to write, and the success before it has reset the
    // "already reported" state, so the count goes to 2.
    d.setInteger_forKey(44, "answer");
    EXPECT_FALSE(d.synchronize());
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(reasons.size(), 2u);
    fs::remove(folder);
    EXPECT_TRUE(d.synchronize()) << d.storeError();
}

TEST_F(UserDefaultsTest, ConcurrentWritersAndReaders)
{
    pf::UserDefaults d("com.example.Test", file);
    std::vector<std::thread> threads;
    // Four threads write 200 keys each. The thread number is part of the key, so no two threads
    // write the same key and each has one expected value.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&d, t] {
            for (int k = 0; k < 200; ++k) {
                d.setInteger_forKey(k, "t" + std::to_string(t) + "-" + std::to_string(k));
                (void)d.integerForKey("t0-0");
                // Saves at k = 0, 50, 100 and 150, in the middle of the other threads' writes.
                if (k % 50 == 0) d.synchronize();
            }
        });
    }
    // The writers must be finished before the last save, or that save could miss some of their
    // keys.
    for (auto& th : threads) th.join();
    ASSERT_TRUE(d.synchronize());
    pf::UserDefaults check("com.example.Test", file);
    // Samples k = 0, 37, 74, 111, 148 and 185 for each thread.
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 200; k += 37) EXPECT_EQ(check.integerForKey("t" + std::to_string(t) + "-" + std::to_string(k)), k);
}

TEST(UserDefaultsLocation, FileLivesUnderTheConfigFolder)
{
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // A copy is needed because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/pf-config-test", 1);
    EXPECT_EQ(pf::UserDefaults::filePathForDomain("com.tevarne.TEVARNELumio3"),
              "/tmp/pf-config-test/TEVARNE/com.tevarne.TEVARNELumio3.plist");
    // A variable that was unset must become unset again, not empty, since later tests in this
    // process share the environment.
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(pf::UserDefaults::standardUserDefaults().domainName(), "com.tevarne.TEVARNELumio3");
}

} // namespace
