// The hand-off of composite RAW files to the image editor: the plug-in search on real
// folders, editor bundles of versions 11.0.2 and 12.0 and a desktop entry with its
// AppStream metainfo, each a script that records what it gets; the real plug-in program
// developing an eight-shot composite DNG into a 16-bit TIFF; and the browse window's
// editor command in the running program.
#include "app/shell/tests/InProcessProgram.h"

#include "Fixtures.h"
#include "platform/Folders.h"
#include "sdk/shellparts/TevPSImportUtility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using lumiotest::InProcessProgram;
namespace fs = std::filesystem;

namespace {

const fs::path kPackage = LUMIO_PSIMPORT_PACKAGE;

// A temporary folder for one test, deleted with its contents at the end of the scope. The
// error_code overload keeps the destructor from throwing when something cannot be removed.
struct Scratch {
    fs::path root;
    Scratch()
    {
        // mkdtemp writes the unique letters over the XXXXXX, so it needs a writable array rather
        // than a string literal.
        char tmpl[] = "/tmp/lumio-psimport-XXXXXX";
        root = ::mkdtemp(tmpl);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// An editor bundle folder whose program writes each call's arguments into calls/<n>.txt.
fs::path writeEditor(const fs::path& where, const std::string& version, const fs::path& calls)
{
    const fs::path bundle = where / ("Editor " + version + ".app");
    fs::create_directories(bundle);
    fs::create_directories(calls);
    std::ofstream(bundle / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                         << "<key>CFBundleVersion</key><string>" << version << "</string>"
                                         << "<key>CFBundleExecutable</key><string>editor</string></dict></plist>\n";
    // Each call's file appears whole: written under a hidden name, then renamed.
    std::ofstream(bundle / "editor") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << calls.string() << "'/.call-$$ && mv '"
                                     << calls.string() << "'/.call-$$ '" << calls.string() << "'/call-$$.txt\n";
    // A file made by ofstream has no execute permission, and the script could not be started
    // without it.
    fs::permissions(bundle / "editor", fs::perms::owner_all);
    return bundle;
}

// The calls the editor received so far (each its arguments), once `count` came in.
std::vector<std::vector<std::string>> waitForCalls(const fs::path& calls, std::size_t count, double seconds = 60)
{
    // Each pass reads the folder afresh, so a call is not counted twice. When the time runs out,
    // what is there is returned, possibly fewer calls than asked for, and the caller's comparison
    // has to notice.
    std::vector<std::vector<std::string>> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        got.clear();
        // With an error_code, a folder that cannot be opened gives no entries instead of an
        // exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(calls, ec)) {
            // The script's unfinished files start with a dot, so "call-" is not found at position
            // 0.
            if (e.path().filename().string().rfind("call-", 0) != 0)
                continue; // still being written
            std::ifstream in(e.path());
            std::vector<std::string> args;
            for (std::string line; std::getline(in, line);)
                args.push_back(line);
            got.push_back(args);
        }
        // The count is a minimum: calls that come in after this pass are not in the result.
        if (got.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    // Folder order is unspecified and the names depend on process ids, so sorting by arguments
    // gives the tests a fixed order: first.dng before second.dng.
    std::sort(got.begin(), got.end());
    return got;
}

// The package ends up as a folder inside the target, under its own name. Without an overwrite
// option fs::copy fails on files that already exist, so a test that uses the shared plug-in folder
// empties it first. Links in the package stay links.
void installPackage(const fs::path& into)
{
    fs::create_directories(into);
    fs::copy(kPackage, into / kPackage.filename(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// A CFA DNG marked as a composite of eight shots.
void writeCompositeDNG(const fs::path& path)
{
    // The width of 96 comes back in the check of the developed TIFF. A failed ASSERT on the tag
    // leaves just this helper, not the calling test.
    fixtures::writeDNG(path.string(), 96, 64, false);
    ASSERT_TRUE(fixtures::exiftoolWrite(path.string(), {"-CompositeImageCount=8 8"}));
}

// The plug-in folder of this process: the first XDG data folder's.
fs::path pluginFolder()
{
    // Callers empty this folder with remove_all, and they call inProcessHome() before asking for
    // it. If the utility names no folders, the result is an empty path.
    TevPSImportUtility u;
    const auto folders = u.pluginFolderArray();
    return folders.empty() ? fs::path() : fs::path(folders.front());
}

} // namespace

// Each case lays out its own folder and is searched by a new utility, so neither files nor a path
// found earlier carry over.
TEST(PSImport, ThePluginIsFoundOnlyWhereASearchWithoutLinksOrPackagesReachesIt)
{
    Scratch s;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> lay;
        bool found;
    };
    const std::vector<Case> cases = {
        {"at the top", [](const fs::path& d) { installPackage(d); }, true},
        {"in a sub-folder", [](const fs::path& d) { installPackage(d / "Extras" / "Import"); }, true},
        {"inside another package",
         [](const fs::path& d) {
             // Its own Info.plist makes this folder a package, and the search must not look for
             // plug-ins inside one.
             fs::create_directories(d / "Other.plugin");
             std::ofstream(d / "Other.plugin" / "Info.plist")
                 << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                    "<string>com.example.other</string></dict></plist>";
             installPackage(d / "Other.plugin");
         },
         false},
        {"behind a link, with a link loop",
         [&](const fs::path& d) {
             // The package is real but can be reached from d only through a link. The second link
             // leads d back to itself, so a search that followed links would keep returning to the
             // same folder.
             installPackage(s.root / "elsewhere");
             fs::create_directories(d);
             fs::create_directory_symlink(s.root / "elsewhere", d / "linked");
             fs::create_directory_symlink(d, d / "loop");
         },
         false},
        {"a folder that cannot be read", [](const fs::path&) {}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folders are case-1, case-2 and so on. The last case lays nothing, so its folder does
        // not exist.
        const fs::path dir = s.root / ("case-" + std::to_string(++n));
        c.lay(dir);
        TevPSImportUtility u;
        EXPECT_EQ(u.isPluginInstalledInDirectory(dir.string()), c.found);
        if (c.found) {
            EXPECT_EQ(fs::path(u.psImportPath()).filename(), kPackage.filename());
            EXPECT_TRUE(fs::exists(fs::path(u.psImportPath()) / "Info.plist"));
        } else {
            EXPECT_TRUE(u.psImportPath().empty());
        }
    }
}

TEST(PSImport, TheEditorsVersionFromItsBundleOrItsMetainfo)
{
    Scratch s;
    const fs::path data = s.root / "data";
    fs::create_directories(data / "metainfo");
    fs::create_directories(data / "applications");
    // Copied into a string because a later setenv may invalidate what getenv returned.
    const std::string oldDirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
    std::ofstream(data / "applications" / "org.example.Editor.desktop")
        << "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true %F\n";
    // 12.1 is expected although it stands in the middle of the list, between 11.5 and 9.0, so
    // taking the first or the last release would give a wrong answer.
    std::ofstream(data / "metainfo" / "org.example.Editor.metainfo.xml")
        << "<component><releases><release version=\"11.5\" date=\"2024-01-01\"/>"
           "<release version=\"12.1\" date=\"2025-01-01\"/><release version=\"9.0\"/></releases></component>";
    // This entry has no metainfo beside it, so its version is empty, and an unknown version counts
    // as not compatible.
    std::ofstream(data / "applications" / "org.example.Plain.desktop")
        << "[Desktop Entry]\nType=Application\nName=Plain\nExec=/bin/true\n";
    struct Case {
        std::string editor;
        std::string version;
        bool compatible;
    };
    const std::vector<Case> cases = {
        {writeEditor(s.root, "11.0.2", s.root / "c1").string(), "11.0.2", false},
        {writeEditor(s.root, "12.0", s.root / "c2").string(), "12.0", true},
        {(data / "applications" / "org.example.Editor.desktop").string(), "12.1", true},
        {(data / "applications" / "org.example.Plain.desktop").string(), "", false},
        {"/bin/true", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        TevPSImportUtility u;
        u.setPhotoshopPath(c.editor);
        EXPECT_EQ(u.editorVersion(), c.version);
        EXPECT_EQ(u.isCompatibleVersion(), c.compatible);
    }
    ::setenv("XDG_DATA_DIRS", oldDirs.c_str(), 1);
}

// 11.0.2: each file goes to the editor by itself; 12.0 with the plug-in: the plug-in's
// program develops them and the editor gets 16-bit TIFF files with a profile.
TEST(PSImport, AnOldEditorGetsTheFilesAndANewOneThePluginsTIFFs)
{
    (void)lumiotest::inProcessHome();
    Scratch s;
    const fs::path folder = pluginFolder();
    ASSERT_FALSE(folder.empty());
    std::error_code ec;
    fs::remove_all(folder, ec);
    // Installed one level down, so the search has to enter a sub-folder.
    installPackage(folder / "Import");
    const fs::path raw1 = s.root / "first.dng", raw2 = s.root / "second.dng";
    writeCompositeDNG(raw1);
    writeCompositeDNG(raw2);

    {
        TevPSImportUtility u;
        u.setPhotoshopPath(writeEditor(s.root, "11.0.2", s.root / "calls-11").string());
        // The plug-in is installed at this point, so the editor's version alone makes it unusable.
        EXPECT_FALSE(u.isHighResRawPluginUsable());
        u.openHighResRawFileInArray({raw1.string(), raw2.string()});
        const auto calls = waitForCalls(s.root / "calls-11", 2);
        EXPECT_EQ(calls, (std::vector<std::vector<std::string>> {{raw1.string()}, {raw2.string()}}));
    }

    TevPSImportUtility u;
    u.setPhotoshopPath(writeEditor(s.root, "12.0", s.root / "calls-12").string());
    ASSERT_TRUE(u.isHighResRawPluginUsable());
    EXPECT_EQ(fs::path(u.psImportPath()), folder / "Import" / kPackage.filename());
    u.openHighResRawFileInArray({raw1.string(), raw2.string()});
    // Both TIFFs arrive as two arguments of one call, unlike the one call per file above.
    const auto calls = waitForCalls(s.root / "calls-12", 1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 2u);
    const fs::path copies = fs::path(pf::folderPath(pf::FolderKind::Pictures)) / TevApplicationName;
    std::set<std::string> names;
    for (const auto& tiff : calls[0]) {
        SCOPED_TRACE(tiff);
        EXPECT_EQ(fs::path(tiff).parent_path(), copies);
        EXPECT_EQ(fs::path(tiff).extension(), ".tif");
        names.insert(fs::path(tiff).stem().string());
        const auto info = fixtures::run({"tiffinfo", tiff});
        ASSERT_EQ(info.exitCode, 0) << info.out;
        EXPECT_NE(info.out.find("Bits/Sample: 16"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("ICC Profile"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Image Width: 96"), std::string::npos) << info.out;
        EXPECT_EQ(fixtures::exiftoolTag(tiff, "CompositeImageCount"), "8 8");
    }
    EXPECT_EQ(names, (std::set<std::string> {"first", "second"}));
    fs::remove_all(folder, ec);
}

// A plug-in whose program does not start: the editor opens the files as they are.
TEST(PSImport, APluginThatCannotStartLeavesTheFilesToTheEditor)
{
    (void)lumiotest::inProcessHome();
    Scratch s;
    const fs::path folder = pluginFolder();
    std::error_code ec;
    fs::remove_all(folder, ec);
    installPackage(folder);
    // Just the program goes; the package folder and its Info.plist stay. The search therefore
    // still reports the plug-in as usable, and the failure comes at the launch.
    fs::remove(folder / kPackage.filename() / "psimport");
    const fs::path raw = s.root / "shot.dng";
    writeCompositeDNG(raw);
    TevPSImportUtility u;
    u.setPhotoshopPath(writeEditor(s.root, "12.0", s.root / "calls").string());
    ASSERT_TRUE(u.isHighResRawPluginUsable());
    u.openHighResRawFileInArray({raw.string()});
    EXPECT_EQ(waitForCalls(s.root / "calls", 1), (std::vector<std::vector<std::string>> {{raw.string()}}));
    fs::remove_all(folder, ec);
}

// The browse window's editor command on a composite DNG with an editor chosen from the
// Photoshop list: the plug-in develops it and the editor opens the TIFF.
TEST(PSImport, TheEditorCommandOfTheRunningProgramHandsACompositeRAWToThePlugin)
{
    (void)lumiotest::inProcessHome();
    Scratch s;
    const fs::path folder = pluginFolder();
    std::error_code ec;
    fs::remove_all(folder, ec);
    installPackage(folder);
    const fs::path editor = writeEditor(s.root, "12.0", s.root / "calls");
    // With no pictures of its own the program shows just the composite file, which makes it
    // thumbnail 0 below.
    InProcessProgram program({.pictures = 0,
                              .settings = {{"zrUDOptionUseExEditImgKey", pf::Value(true)},
                                           {"zrUDOptionExEditImgKey", pf::Value(editor.string())},
                                           {"zrUDOptionExEditImgDataKey",
                                            pf::Value(pf::Dictionary {{"zrPhotoshopFlagKey", pf::Value(0)}})}}});
    writeCompositeDNG(fs::path(program.picturesFolder()) / "composite.dng");
    program.run([&](InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(1));
        ASSERT_TRUE(p.selectThumbnails({0}));
        ASSERT_TRUE(p.performMenuItem(131));
    });
    // The editor is a separate process and can finish after run has returned, so its call is
    // waited for.
    const auto calls = waitForCalls(s.root / "calls", 1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 1u);
    EXPECT_EQ(fs::path(calls[0][0]).filename(), "composite.tif");
    const auto info = fixtures::run({"tiffinfo", calls[0][0]});
    EXPECT_NE(info.out.find("Bits/Sample: 16"), std::string::npos) << info.out;
    EXPECT_TRUE(program.modal().problems().empty());
    fs::remove_all(folder, ec);
}

// A package installs the plug-in into /usr/share, which is seldom the first data folder:
// every absolute entry of XDG_DATA_DIRS is searched, in order.
TEST(PSImport, EveryComputerWideDataFolderIsSearchedInOrder)
{
    Scratch s;
    // After the setenv calls this pointer serves just to tell whether the variable was set; its
    // value is kept in saved. The end can thus restore an unset variable as unset rather than
    // empty.
    const char* old = std::getenv("XDG_DATA_DIRS");
    const std::string saved = old ? old : "";
    const std::string tail = std::string("/") + TevVendorName + "/" + TevApplicationName;
    ::unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(TevPSImportUtility().pluginFolderArray(),
              (std::vector<std::string> {"/usr/local/share" + tail, "/usr/share" + tail}));

    // The list is first, relative/share, an empty entry, second. The relative and the empty entry
    // are dropped and the other two keep their order.
    const fs::path first = s.root / "local", second = s.root / "share";
    ::setenv("XDG_DATA_DIRS", (first.string() + ":relative/share::" + second.string()).c_str(), 1);
    EXPECT_EQ(TevPSImportUtility().pluginFolderArray(),
              (std::vector<std::string> {first.string() + tail, second.string() + tail}));
    // Installed in the second folder only, while the first does not exist: the search has to go on
    // past a missing folder.
    installPackage(second.string() + tail);
    TevPSImportUtility u;
    u.setPhotoshopPath(writeEditor(s.root, "12.0", s.root / "calls").string());
    EXPECT_TRUE(u.isHighResRawPluginUsable());
    EXPECT_EQ(fs::path(u.psImportPath()), fs::path(second.string() + tail) / kPackage.filename());
    if (old)
        ::setenv("XDG_DATA_DIRS", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_DIRS");
}
