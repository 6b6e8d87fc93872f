// Taking over the older products' data: the first-run guide of the real program, and
// the guide's controller on the program's own defaults, catalogue and folders, with
// stand-in files of the older products written by Python's plistlib (XML and binary).
#include "app/shell/tests/InProcessProgram.h"

#include "app/shell/TevSelectModeWindowController.h"
#include "platform/Folders.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRShortcutCollection.h"
#include "sdk/ui/ZRShortcutView.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using lumiotest::InProcessProgram;
namespace fs = std::filesystem;

namespace {

std::string support(const std::string& sub) { return pf::folderPath(pf::FolderKind::ApplicationSupport) + "/TEVARNE/" + sub; }
// The product goes straight into the file name: "Lumio2" gives com.tevarne.TEVARNELumio2.plist.
std::string preferences(const std::string& product)
{
    return pf::folderPath(pf::FolderKind::Preferences) + "/TEVARNE/com.tevarne.TEVARNE" + product + ".plist";
}

// Writes a property list from a Python literal with plistlib, in XML or binary form.
void writePlist(const std::string& path, const std::string& pythonLiteral, bool binary)
{
    fs::create_directories(fs::path(path).parent_path());
    // The process id keeps test programs running at the same time from overwriting each other's
    // script.
    const std::string script = "/tmp/lumio-migration-plist-" + std::to_string(::getpid()) + ".py";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before Python reads it. The literal is pasted in as Python code and must
    // use Python's spelling, such as True and False.
    std::ofstream(script) << "import plistlib, sys\n"
                          << "with open(sys.argv[1], 'wb') as f:\n"
                          << "    plistlib.dump(" << pythonLiteral << ", f, fmt=plistlib."
                          << (binary ? "FMT_BINARY" : "FMT_XML") << ")\n";
    // The quotes carry paths with spaces, such as "TEVARNE Lumio 2", through the shell; a path
    // with a single quote in it would break the command. A failed assertion leaves this helper but
    // not the test that called it.
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + path + "'").c_str()), 0) << pythonLiteral;
    fs::remove(script);
}

void writeText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Clears the old products' files and also what a migration made from them, the MySettings folder
// of Lumio 3 and the shortcut store, so a test can tell new results from earlier ones. The error
// code keeps a missing file from throwing.
void clearOldProducts()
{
    std::error_code ec;
    fs::remove_all(pf::folderPath(pf::FolderKind::ApplicationSupport) + "/TEVARNE/TEVARNE Lumio 2", ec);
    fs::remove_all(support("MySettings"), ec);
    fs::remove(support("shortcut.plist"), ec);
    fs::remove_all(support("TEVARNE Lumio 3/MySettings"), ec);
    for (const char* p : {"Lumio2", "Atrel2", "Vistra2"})
        fs::remove(preferences(p), ec);
    fs::remove(ZRShortcutCollection::defaultStorePath(), ec);
}

using Apps = TevSelectModeWindowController::InstalledApps;
// The parameters come in another order than the members they fill: kl2 is the first argument here
// but the second check in InstalledApps. The fourth check answers no in every test that uses this
// helper.
Apps installed(bool kl2, bool ka2, bool kv2)
{
    return Apps {[ka2] { return ka2; }, [kl2] { return kl2; }, [kv2] { return kv2; }, [] { return false; }};
}

// Runs the migration once more on the program's defaults, as a first start does.
void migrate(InProcessProgram& p, const Apps& apps, TevSelectModeWindowController::OldAlbumRoot root = {},
             bool* showed = nullptr)
{
    // A finished migration sets this key and a set key stops the next one, so it has to be cleared
    // for the steps to run again.
    pf::UserDefaults::standardUserDefaults().setBool_forKey(false, "TevUDMigrateOldAppData");
    TevSelectModeWindowController guide(p.app(), apps);
    // The album source has to be in place before the migration starts; without one an empty
    // function is passed.
    guide.setOldAlbumRoot(std::move(root));
    guide.migrateDataFromOldApps();
    if (showed)
        *showed = guide.migrationShowedProgress();
}

std::vector<std::string> storedShortcutPaths()
{
    // A store that cannot be read gives an empty list, the same as a store without shortcuts.
    auto c = ZRShortcutCollection::collectionWithContentsOfFile(ZRShortcutCollection::defaultStorePath());
    std::vector<std::string> paths;
    if (c->read())
        for (const auto& s : c->shortcuts())
            paths.push_back(s.path);
    return paths;
}

// Gives a list with one shortcut as Python source for writePlist. The path is put between single
// quotes and must not hold one itself.
std::string shortcutsLiteral(const std::string& path)
{
    return "[{'path': '" + path + "', 'title': 'old'}]";
}

} // namespace

// The guide's own way out on a computer with TEVARNE Lumio 2 (a real desktop entry):
// its shortcuts reach the browse window's list, the key is set, no dialog is shown.
TEST(Migration, TheFirstRunGuideTakesOverLumio2sShortcuts)
{
    (void)lumiotest::inProcessHome();
    clearOldProducts();
    const std::string apps = pf::folderPath(pf::FolderKind::ApplicationSupport) + "/applications";
    writeText(apps + "/tevarne-lumio2.desktop", "[Desktop Entry]\nType=Application\nName=TEVARNE Lumio 2\nExec=/bin/true\n");
    writePlist(support("TEVARNE Lumio 2/shortcut.plist"), shortcutsLiteral("/srv/photos/lumio2"), true);
    // A competing shared file with another path: the single expected entry at the end shows that
    // Lumio 2's own file is preferred and that the two lists are not merged.
    writePlist(support("shortcut.plist"), shortcutsLiteral("/srv/photos/shared"), false);

    InProcessProgram program({.pictures = 1, .launchedBefore = false});
    // The answers are queued before the program runs, because the guide is modal and the test gets
    // no turn while it is open. The callback reaches the controller through the window's delegate
    // and presses the real button, so the button's own action is exercised.
    program.modal().answer("SelectModeWindow", pf::kModalResponseContinue, [](pf::ModalWindow& w) {
        auto* window = dynamic_cast<pf::Window*>(&w);
        ASSERT_NE(window, nullptr);
        auto* guide = dynamic_cast<TevSelectModeWindowController*>(window->delegate());
        ASSERT_NE(guide, nullptr);
        guide->launchKL3Button()->performClick();
    });
    program.modal().answer("AskSendInfoWindow", 1);
    std::vector<std::string> listed;
    bool keySet = false;
    program.run([&](InProcessProgram& p) {
        keySet = pf::UserDefaults::standardUserDefaults().boolForKey("TevUDMigrateOldAppData");
        auto* view = lumiotest::findView<ZRShortcutView>(p.window()->window()->contentView().get());
        ASSERT_NE(view, nullptr);
        // The list may fill some time after launch, so the test waits for it with a limit. If
        // nothing arrives, the comparison after the run fails on an empty list.
        InProcessProgram::spinUntil([&] { return !view->shortcuts().empty(); }, 5);
        listed = view->shortcuts();
    });
    // The entry goes before the checks, so this made-up installation does not outlast the test. A
    // failed assertion inside the callbacks above leaves just the callback, and this line is still
    // reached.
    fs::remove(apps + "/tevarne-lumio2.desktop");
    EXPECT_TRUE(keySet);
    EXPECT_EQ(listed, std::vector<std::string> {"/srv/photos/lumio2"});
    EXPECT_TRUE(program.modal().problems().empty());
}

TEST(Migration, StepsFollowTheInstalledProductsAndRunOnce)
{
    (void)lumiotest::inProcessHome();
    InProcessProgram program({.pictures = 1});
    program.run([&](InProcessProgram& p) {
        pf::UserDefaults& d = pf::UserDefaults::standardUserDefaults();
        // Nothing installed: every step skips, quickly and without a dialog.
        clearOldProducts();
        // The shared file is there although no product is installed, which shows that finding a
        // file is not enough to take it over.
        writePlist(support("shortcut.plist"), shortcutsLiteral("/srv/shared"), false);
        // Starts as true so that the false expected below must have come from the migration.
        bool showed = true;
        migrate(p, installed(false, false, false), {}, &showed);
        EXPECT_FALSE(showed);
        EXPECT_TRUE(storedShortcutPaths().empty());
        EXPECT_TRUE(d.boolForKey("TevUDMigrateOldAppData"));
        // A second start does nothing: the key is set.
        {
            // Built directly, since migrate() would clear the key first. Atrel 2 counts as
            // installed here, so the shared file would be taken over if the key were ignored.
            TevSelectModeWindowController again(p.app(), installed(false, true, false));
            again.migrateDataFromOldApps();
        }
        EXPECT_TRUE(storedShortcutPaths().empty());

        // Atrel 2: the shared shortcut file.
        migrate(p, installed(false, true, false));
        EXPECT_EQ(storedShortcutPaths(), std::vector<std::string> {"/srv/shared"});

        // A damaged or linked old file leaves the store as it is.
        writeText(support("TEVARNE Lumio 2/shortcut.plist"), "not a list");
        // The store still holds "/srv/shared" from the step before, so a damaged file that emptied
        // or replaced it would show.
        migrate(p, installed(true, false, false));
        EXPECT_EQ(storedShortcutPaths(), std::vector<std::string> {"/srv/shared"});
        writePlist(support("elsewhere.plist"), shortcutsLiteral("/srv/linked"), false);
        // The damaged file has to go first, as a link cannot be created over an existing name.
        fs::remove(support("TEVARNE Lumio 2/shortcut.plist"));
        // The link leads to a valid list, so "/srv/linked" would turn up in the store if the link
        // were followed.
        fs::create_symlink(support("elsewhere.plist"), support("TEVARNE Lumio 2/shortcut.plist"));
        migrate(p, installed(true, false, false));
        EXPECT_EQ(storedShortcutPaths(), std::vector<std::string> {"/srv/shared"});
        // clearOldProducts() does not know this file, so it is removed here; the link goes with
        // the Lumio 2 folder at the next clearing.
        fs::remove(support("elsewhere.plist"));
    });
}

TEST(Migration, MySettingsFromLumio2WinOverSharedOnesAndExistingOnesStay)
{
    (void)lumiotest::inProcessHome();
    InProcessProgram program({.pictures = 1});
    program.run([&](InProcessProgram& p) {
        clearOldProducts();
        const std::string target = support("TEVARNE Lumio 3/MySettings");
        // Each name stands for one mix of sources: a.set is shared and in Lumio 2, b.set is in
        // those two and the target, c.set is shared and in the target, and folder/inner.set is
        // shared alone, one level down.
        writeText(support("MySettings/a.set"), "shared a");
        writeText(support("MySettings/b.set"), "shared b");
        writeText(support("MySettings/c.set"), "shared c");
        writeText(support("MySettings/folder/inner.set"), "shared inner");
        writeText(support("TEVARNE Lumio 2/MySettings/a.set"), "lumio2 a");
        writeText(support("TEVARNE Lumio 2/MySettings/b.set"), "lumio2 b");
        // A file beside the MySettings folders, reached through nothing but the link below.
        writeText(support("secret"), "outside");
        fs::create_symlink(support("secret"), support("TEVARNE Lumio 2/MySettings/link.set"));
        writeText(target + "/b.set", "mine b");
        writeText(target + "/c.set", "mine c");
        migrate(p, installed(true, false, false));
        EXPECT_EQ(readText(target + "/a.set"), "lumio2 a");
        EXPECT_EQ(readText(target + "/b.set"), "lumio2 b"); // Lumio 2's replace
        EXPECT_EQ(readText(target + "/c.set"), "mine c");   // shared ones never do
        EXPECT_EQ(readText(target + "/folder/inner.set"), "shared inner");
        // symlink_status looks at the link itself, so a link copied as a link would be noticed
        // even if its target were gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(target + "/link.set")));
        // A name with a leading dot here would be a hidden leftover of the copying. The loop looks
        // at the top level of the target and does not go into folders.
        for (const auto& e : fs::directory_iterator(target))
            EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
        fs::remove(support("secret"));
    });
}

TEST(Migration, PreferencesOfTheFirstInstalledProductThatCanBeRead)
{
    (void)lumiotest::inProcessHome();
    // One migration from a clean start: which products count as installed, what their preference
    // files hold, and what the program's defaults must answer afterwards.
    struct Case {
        const char* what;
        bool kl2, ka2;
        std::string lumio2, atrel2; // Python literals; empty: no file
        bool binary;
        std::map<std::string, pf::Value> expected; // Nil: stays missing (keys without a registered value)
    };
    // A default-made value is Nil and marks a key that must have no value after the migration.
    const pf::Value missing;
    // A complete colour set, shared by two cases: one where it must be ignored and one where it
    // must be converted. The monitor switch becomes a number: with colour management on, False is
    // expected as 2 here and True as 1 in the last case, while colour management off gives 0.
    const std::string fullAtrel =
        "{'zrUDOptionApplyCMSKey': 1, 'zrUDOptionSaveProfileKey': False, 'zrUDOptionUseSystemMonitorProfileKey': False,"
        " 'zrUDOptionMonitorProfilePathKey': '/icc/monitor.icc', 'zrUDOptionUseSystemPrinterProfileKey': True,"
        " 'zrUDOptionApplyPrinterProfileByKVKey': 1, 'zrUDOptionApplyPrinterProfileByPrinterKey': 0,"
        " 'zrUDOptionConvertProfileAtEMailKey': 1, 'zrUDOptionPrinterProfileMethodKey': 2,"
        " 'zrUDOptionPrinterProfilePathKey': '/icc/printer.icc', 'zrUDOptionExEditImgKey': '/usr/bin/gimp'}";
    const std::vector<Case> cases = {
        {"Lumio 2 without colour keys answers YES: Atrel 2's file is not read", true, true,
         "{'zrUDOptionExEditMvKey': '/usr/bin/vlc', 'zrUDOptionUseExEditMvKey': True}", fullAtrel, true,
         {{"zrUDOptionExEditMvKey", pf::Value("/usr/bin/vlc")}, {"zrUDOptionUseExEditMvKey", pf::Value(true)},
          {"zrUDOptionExEditImgKey", missing}, {"zrUDOptionMonitorProfilePathKey", missing},
          {"TevUDUseSytemMonitorProfile", pf::Value(1)}}}, // the registered value stays
        {"an unreadable Lumio 2 file passes to Atrel 2", true, true, "", fullAtrel, false,
         {{"zrUDOptionExEditImgKey", pf::Value("/usr/bin/gimp")}, {"zrUDOptionSaveProfileKey", pf::Value(false)},
          {"TevUDUseSytemMonitorProfile", pf::Value(2)}, {"zrUDOptionMonitorProfilePathKey", pf::Value("/icc/monitor.icc")},
          {"TevUDUsePrinterProfile", pf::Value(1)}, {"TevUDConvertToSRGBEMail", pf::Value(true)},
          {"zrUDOptionPrinterProfileMethodKey", pf::Value(2)},
          {"zrUDOptionPrinterProfilePathKey", pf::Value("/icc/printer.icc")},
          {"zrUDOptionUseSystemPrinterProfileKey", pf::Value(true)}}},
        {"colour management off writes only the three values", false, true, "",
         "{'zrUDOptionApplyCMSKey': 0, 'zrUDOptionMonitorProfilePathKey': '/icc/m.icc',"
         " 'zrUDOptionConvertProfileAtEMailKey': 1}",
         true,
         {{"zrUDOptionSaveProfileKey", pf::Value(false)}, {"TevUDUseSytemMonitorProfile", pf::Value(0)},
          {"TevUDUsePrinterProfile", pf::Value(0)}, {"zrUDOptionMonitorProfilePathKey", missing},
          {"TevUDConvertToSRGBEMail", missing}}},
        {"Lumio 2 keeps the printer switch unconverted, values of a wrong kind are skipped", true, false,
         "{'zrUDOptionApplyCMSKey': 1, 'zrUDOptionUseSystemPrinterProfileKey': False,"
         " 'zrUDOptionMonitorProfilePathKey': 5, 'zrUDOptionExEditImgKey': ['a'], 'zrUDOptionTransfer16bitKey': 'yes',"
         " 'zrUDOptionUseSystemMonitorProfileKey': True}",
         "", false,
         {{"TevUDUsePrinterProfile", pf::Value(2)}, {"zrUDOptionUseSystemPrinterProfileKey", pf::Value(false)},
          {"zrUDOptionMonitorProfilePathKey", missing}, {"zrUDOptionExEditImgKey", missing},
          {"zrUDOptionTransfer16bitKey", missing}, {"TevUDUseSytemMonitorProfile", pf::Value(1)}}},
    };
    InProcessProgram program({.pictures = 1});
    program.run([&](InProcessProgram& p) {
        pf::UserDefaults& d = pf::UserDefaults::standardUserDefaults();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            clearOldProducts();
            // Values of the case before must not leak into this one: the second case stores
            // "/usr/bin/gimp" under zrUDOptionExEditImgKey, and the fourth expects that key to be
            // missing. Removing a key brings back its registered value where it has one, which is
            // why the first case can expect 1 for a key the migration leaves alone.
            for (const auto& [key, value] : c.expected)
                d.removeObjectForKey(key);
            // An installed Lumio 2 without a literal gets a damaged file rather than none, so the
            // second case tests a file that is present but cannot be parsed.
            if (!c.lumio2.empty())
                writePlist(preferences("Lumio2"), c.lumio2, c.binary);
            else if (c.kl2)
                writeText(preferences("Lumio2"), "<plist>damaged");
            // No file is written for an empty literal, even if Atrel 2 counted as installed.
            if (!c.atrel2.empty())
                writePlist(preferences("Atrel2"), c.atrel2, c.binary);
            migrate(p, installed(c.kl2, c.ka2, false));
            for (const auto& [key, value] : c.expected) {
                const pf::Value got = d.objectForKey(key);
                // The expected value picks the comparison: Nil asks for absence, a string for the
                // same text, and the rest for a number.
                if (value.isNil()) {
                    EXPECT_TRUE(got.isNil()) << key;
                } else if (value.isString()) {
                    // A value of another kind is turned into an empty string, so it fails the
                    // comparison with the expected path.
                    EXPECT_EQ(got.isString() ? got.stringValue() : "", value.stringValue()) << key;
                } else {
                    EXPECT_TRUE(got.isNumber()) << key;
                    // Numbers and switches are compared as integers, so the test does not depend
                    // on whether a switch was stored as 1 or as true.
                    EXPECT_EQ(got.integerValue(), value.integerValue()) << key;
                }
            }
        }
    });
}

TEST(Migration, AlbumsOfTheOlderCatalogueBecomeLibraryAlbumsWhenTheUserAgrees)
{
    (void)lumiotest::inProcessHome();
    InProcessProgram program({.pictures = 3});
    program.run([&](InProcessProgram& p) {
        clearOldProducts();
        using Album = TevSelectModeWindowController::OldAlbum;
        // The tree is built from the leaves up, because an album takes its children when it is
        // made. Picture 1 lies in "2012", pictures 2 and 3 in its child "Trip", and "Empty" has
        // neither pictures nor children.
        auto trip = std::make_shared<Album>(Album {"Trip", {p.picturePath(2), p.picturePath(3)}, {}});
        auto year = std::make_shared<Album>(Album {"2012", {p.picturePath(1)}, {trip}});
        auto empty = std::make_shared<Album>(Album {"Empty", {}, {}});
        auto root = std::make_shared<Album>(Album {"", {}, {year, empty}});
        // Follows a picture to its album in the program's own catalogue: path to file record,
        // record to album number, number to album record, then its name. The chain stops at the
        // first step that fails, and an album number of 0 counts as no album. Every such end gives
        // "none", so the names expected after the user agrees also show that the lookup itself
        // works.
        auto albumOf = [](const std::string& path) {
            TevDB4Ref<ITevDB4FileDBMgr> files;
            TevDB4Ref<ITevDB4FileDBRecord> record;
            TevDB4Ref<ITevDB4AlbumDBMgr> albums;
            TevDB4Ref<ITevDB4AlbumDBRecord> album;
            std::uint64_t albumID = 0;
            std::string name;
            if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK ||
                files->GetFileRecordByPath(path, record.put(), nullptr) != kTevDB4_OK || !record ||
                record->GetAlbumID(&albumID) != kTevDB4_OK || !albumID ||
                TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK ||
                albums->GetAlbumRecordByID(albumID, album.put()) != kTevDB4_OK || !album)
                return std::string("none");
            album->GetName(&name);
            return name;
        };
        // The alert is recognised by its text, so the key is built from the localised string and
        // holds in whatever language the program runs.
        const std::string question = "alert:" + ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KL3_TAKING_OVER_THE_DATA");
        // Lumio 2 alone is not asked: its albums are not the older catalogue's.
        migrate(p, installed(true, false, false), [root] { return root; });
        // The user says no: nothing is imported.
        p.modal().answer(question, pf::AlertSecondButtonReturn);
        // The product differs from the one in the next round, so between them the two rounds show
        // that either kv2 or ka2 is enough to bring up the question.
        migrate(p, installed(false, false, true), [root] { return root; });
        EXPECT_EQ(albumOf(p.picturePath(1)), "none");
        // Yes: "2012" under the root keeps its name, "Trip" gets its parent's.
        p.modal().answer(question, pf::AlertFirstButtonReturn);
        // The same tree is offered again after the refusal; migrate() has cleared the key, so the
        // question comes a second time.
        migrate(p, installed(false, true, false), [root] { return root; });
        EXPECT_EQ(albumOf(p.picturePath(1)), "2012");
        // The name is the album's own, then " - ", then its parent's. "2012" was left alone above
        // because its parent is the root, whose name is empty.
        EXPECT_EQ(albumOf(p.picturePath(2)), "Trip - 2012");
        EXPECT_EQ(albumOf(p.picturePath(3)), "Trip - 2012");
        // Two answers were queued and both must have been used, one for the refusal and one for
        // the consent.
        EXPECT_TRUE(p.modal().isFullyConsumed());
        EXPECT_TRUE(p.modal().problems().empty());
        // Albums without paths are not offered.
        auto bare = std::make_shared<Album>(Album {"", {}, {empty}});
        // The question of availability is put to the controller directly, without a migration, so
        // no alert needs an answer here.
        TevSelectModeWindowController guide(p.app(), installed(false, true, false));
        guide.setOldAlbumRoot([bare] { return bare; });
        EXPECT_FALSE(guide.isOldAppAlbumAvailable());
        // The same controller gets another source and must now answer yes, so its reply has to
        // follow the current source and not an earlier result.
        guide.setOldAlbumRoot([root] { return root; });
        EXPECT_TRUE(guide.isOldAppAlbumAvailable());
    });
}
