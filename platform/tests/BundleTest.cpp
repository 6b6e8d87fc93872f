/*
 * Checks how Bundle finds folders, resources, executables and libraries, using the built
 * application folder, a built test plugin and bundles written into temporary folders. Asking again
 * for the same path or library name gives the same bundle, so whether the plugin is loaded is
 * state that tests in one process share. The loading test expects to start with the plugin not
 * loaded, so a test running before it must not load it. Expected paths are mostly built from
 * canonicalPath, since a bundle answers with resolved paths.
 */
#include "platform/Bundle.h"

#include "platform/FileManager.h"
#include "platform/Task.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pf;
using systest::TempDir;
using systest::writeFile;

namespace {
const std::string kPluginPath = std::string(LUMIO_TEST_BIN_DIR) + "/PlugIns/PfTestPlugin.plugin";
}

TEST(Bundle, MainBundleIsTheApplicationFolder)
{
    auto main = Bundle::mainBundle();
    ASSERT_TRUE(main);
    // The tests run outside the application folder: the environment or the build names it.
    EXPECT_EQ(FileManager::lastPathComponent(main->bundlePath()), kApplicationFolderName);
    // samePath compares the places rather than the spelling, so the build may name the folder in
    // another way than the bundle does.
    EXPECT_TRUE(FileManager::samePath(main->bundlePath(), LUMIO_BUILD_BUNDLE_DIR));
    EXPECT_EQ(main->frameworksPath(), main->bundlePath() + "/Frameworks");
    EXPECT_EQ(main->privateFrameworksPath(), main->frameworksPath());
    EXPECT_EQ(main->builtInPlugInsPath(), main->bundlePath() + "/PlugIns");
    EXPECT_EQ(main->helpersPath(), main->bundlePath() + "/Helpers");
    EXPECT_EQ(main->resourcePath(), main->bundlePath() + "/Resources");
    EXPECT_TRUE(FileManager::defaultManager().isDirectoryAtPath(main->frameworksPath()));
    EXPECT_EQ(main, Bundle::mainBundle());
}

TEST(Bundle, PluginInfoAndResources)
{
    auto b = Bundle::bundleWithPath(kPluginPath);
    ASSERT_TRUE(b) << kPluginPath;
    // A trailing slash does not make a second bundle: both spellings lead to the same object.
    EXPECT_EQ(b, Bundle::bundleWithPath(kPluginPath + "/"));
    EXPECT_EQ(b->bundleIdentifier(), "com.tevarne.test.PfTestPlugin");
    EXPECT_EQ(b->objectForInfoDictionaryKey("PfTestNumber").integerValue(), 42);
    EXPECT_TRUE(b->objectForInfoDictionaryKey("Missing").isNil());
    // Counts the keys of the plugin's Info.plist, so adding or removing one there means changing
    // this number too.
    EXPECT_EQ(b->infoDictionary().size(), 4u);
    EXPECT_EQ(b->executablePath(), FileManager::canonicalPath(kPluginPath) + "/PfTestPlugin.so");

    std::string res = FileManager::canonicalPath(kPluginPath) + "/Resources";
    struct Case { std::string name, type, sub, expected; };
    // The extension may stand in the name, in the type or in both, and is not doubled:
    // "greeting.txt" with type "txt" still finds greeting.txt. The last two cases try to climb out
    // of Resources, once through the name and once through the folder, and must get an empty path.
    const Case cases[] = {
        {"greeting", "txt", "", res + "/greeting.txt"},
        {"greeting.txt", "", "", res + "/greeting.txt"},
        {"greeting.txt", "txt", "", res + "/greeting.txt"},
        {"de", "txt", "strings", res + "/strings/de.txt"},
        {"en", "TXT", "strings", res + "/strings/en.TXT"},
        {"en", "txt", "strings", ""}, // names are case-sensitive on Linux
        {"greeting", "png", "", ""},
        {"../Info", "plist", "", ""},
        {"Info", "plist", "..", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b->pathForResource_ofType_inDirectory(c.name, c.type, c.sub), c.expected) << c.name << "." << c.type;
    // Listing by type ignores case, unlike the lookup by name above: "txt" also brings en.TXT. The
    // vectors are compared in order, so the result has to come sorted.
    EXPECT_EQ(b->pathsForResourcesOfType_inDirectory("txt", "strings"),
              (std::vector<std::string>{res + "/strings/de.txt", res + "/strings/en.TXT"}));
    EXPECT_TRUE(b->pathsForResourcesOfType_inDirectory("txt", "nothing").empty());
}

TEST(Bundle, LoadsThePluginAndFindsItsPrincipalClassAndSymbols)
{
    auto b = Bundle::bundleWithPath(kPluginPath);
    ASSERT_TRUE(b);
    // Asking for a symbol does not load the library, so the answer is null even though the plugin
    // exports this function.
    EXPECT_EQ(b->symbolNamed("pf_test_plugin_add"), nullptr); // not loaded yet
    // No load() comes before this: asking for the principal class loads the plugin by itself, as
    // isLoaded() confirms below.
    Class* cls = b->principalClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(b->isLoaded());
    EXPECT_EQ(cls->name(), "PfTestPrincipal");
    auto instance = cls->createInstance();
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->className(), "PfTestPrincipal");
    // The symbol comes back as a plain address, so the type in this cast must match the function
    // in the plugin; the compiler cannot check it.
    auto add = reinterpret_cast<int (*)(int, int)>(b->symbolNamed("pf_test_plugin_add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(40, 2), 42);
    EXPECT_EQ(b->symbolNamed("no_such_symbol"), nullptr);
    EXPECT_TRUE(b->load()); // again: nothing changes
}

TEST(Bundle, BrokenBundlesFailWithReasons)
{
    TempDir tmp;
    EXPECT_EQ(Bundle::bundleWithPath(tmp.file("Missing.plugin")), nullptr);

    // No executable.
    ::mkdir(tmp.file("Empty.plugin").c_str(), 0755);
    // A folder with neither an Info.plist nor an executable still makes a bundle. The failure
    // comes only from load(), with its reason in the status.
    auto empty = Bundle::bundleWithPath(tmp.file("Empty.plugin"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->infoDictionary().empty());
    auto s = empty->load();
    ASSERT_FALSE(s);
    EXPECT_NE(s.errorMessage().find("no executable"), std::string::npos);
    EXPECT_EQ(empty->principalClass(), nullptr);

    // A library that is not one, and an Info.plist that is damaged.
    ::mkdir(tmp.file("Bad.plugin").c_str(), 0755);
    writeFile(tmp.file("Bad.plugin/Bad.so"), "not an ELF file");
    // The closing tags are missing, so no identifier can be read. The error below still names
    // Bad.so, which shows that the library is then looked for under the folder's own name.
    writeFile(tmp.file("Bad.plugin/Info.plist"), "<plist><dict><key>x</key>");
    auto bad = Bundle::bundleWithPath(tmp.file("Bad.plugin"));
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->bundleIdentifier().empty());
    auto badLoad = bad->load();
    ASSERT_FALSE(badLoad);
    EXPECT_NE(badLoad.errorMessage().find("Bad.so"), std::string::npos);

    // An executable name that leads out of the bundle is refused.
    ::mkdir(tmp.file("Escape.plugin").c_str(), 0755);
    // The path leads to the Bad.so written above, which exists, so the empty answer comes from the
    // refusal and not from a missing file. Keep this step after the one that makes Bad.plugin.
    writeFile(tmp.file("Escape.plugin/Info.plist"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
              "<string>../Bad.plugin/Bad.so</string></dict></plist>\n");
    auto escape = Bundle::bundleWithPath(tmp.file("Escape.plugin"));
    ASSERT_TRUE(escape);
    EXPECT_EQ(escape->executablePath(), "");
}

TEST(Bundle, MainBundleFromTheProgramsFolderThenEnvironment)
{
    TempDir tmp;
    std::string app = tmp.file(kApplicationFolderName);
    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(app + "/Helpers", true));
    std::string inside = app + "/Helpers/pf_test_peer";
    // The same helper program runs from two places: this copy inside the application folder and,
    // further down, the built one outside it. The copy has to stay executable, or the first task
    // cannot start.
    ASSERT_TRUE(FileManager::defaultManager().copyItemAtPath_toPath(systest::helperPath("pf_test_peer"), inside));
    std::string elsewhere = tmp.file("elsewhere");
    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(elsewhere, false));

    // Inside the application folder the program's own place wins over the environment.
    Task t;
    t.setLaunchPath(inside);
    t.setArguments({"mainbundle"});
    // Names a folder that exists, so the environment's value would be usable here; the result
    // shows that it loses to the program's own place.
    t.setEnvironment({{"LUMIO_BUNDLE_PATH", elsewhere}});
    auto text = systest::outputOf(t);
    ASSERT_TRUE(text) << text.errorMessage();
    // The helper prints the path of its main bundle and a line end.
    EXPECT_EQ(*text, FileManager::canonicalPath(app) + "\n");

    // Outside it, the environment names the bundle.
    Task outside;
    outside.setLaunchPath(systest::helperPath("pf_test_peer"));
    outside.setArguments({"mainbundle"});
    outside.setEnvironment({{"LUMIO_BUNDLE_PATH", elsewhere}});
    auto text2 = systest::outputOf(outside);
    ASSERT_TRUE(text2) << text2.errorMessage();
    // An empty folder with an ordinary name is enough when the environment names it: neither
    // kApplicationFolderName nor any content is asked for.
    EXPECT_EQ(*text2, FileManager::canonicalPath(elsewhere) + "\n");
}

TEST(Bundle, ApplicationFolderInfoFromResources)
{
    TempDir tmp;
    std::string app = tmp.file(kApplicationFolderName);
    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(app + "/Resources", true));
    // The application folder keeps its Info.plist in Resources, while the plugins written above
    // have theirs at the top of the bundle.
    writeFile(app + "/Resources/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
              "<string>com.tevarne.TEVARNELumio3</string></dict></plist>\n");
    // The plist names no executable, so the file called like the folder is taken, without the .so
    // ending of a plugin.
    writeFile(app + "/" + kApplicationFolderName, "#!/bin/sh\n");
    auto b = Bundle::bundleWithPath(app);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bundleIdentifier(), "com.tevarne.TEVARNELumio3");
    EXPECT_EQ(b->executablePath(), FileManager::canonicalPath(app) + "/" + kApplicationFolderName);
    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(app + "/Helpers", true));
    writeFile(app + "/Helpers/Klr", "#!/bin/sh\n");
    // The file is there but may not be executed yet, so it does not count as a helper. After the
    // chmod the same bundle finds it, so the earlier empty answer must not be remembered.
    EXPECT_EQ(b->pathForAuxiliaryExecutable("Klr"), "");
    ::chmod((app + "/Helpers/Klr").c_str(), 0755);
    EXPECT_EQ(b->pathForAuxiliaryExecutable("Klr"), FileManager::canonicalPath(app) + "/Helpers/Klr");
    // A name that climbs out of Helpers gets an empty path.
    EXPECT_EQ(b->pathForAuxiliaryExecutable("../Resources/Info.plist"), "");
}

TEST(Bundle, FrameworkLibrariesAreFoundByNameInTheApplicationsFrameworks)
{
    const std::string frameworks = FileManager::canonicalPath(Bundle::mainBundle()->frameworksPath());
    auto base = Bundle::frameworkLibraryNamed("pfbase");
    ASSERT_TRUE(base);
    // The bare name gains "lib" in front and ".so" behind: "pfbase" becomes libpfbase.so.
    EXPECT_EQ(base->executablePath(), frameworks + "/libpfbase.so");
    EXPECT_EQ(base, Bundle::frameworkLibraryNamed("pfbase"));
    EXPECT_TRUE(base->load());
    EXPECT_TRUE(base->isLoaded());
    // The bundle stands for a single library file, which has no Info.plist, so its dictionary is
    // empty and loading works without one.
    EXPECT_TRUE(base->infoDictionary().empty());
    // Refused are an empty name, an unknown one, names holding a path, even one that leads back to
    // the real library, and a name that already has its ending.
    for (const char* name : {"", "NoSuchLibrary", "../Frameworks/libpfbase", "pfbase.so", "/pfbase"})
        EXPECT_EQ(Bundle::frameworkLibraryNamed(name), nullptr) << name;
}
