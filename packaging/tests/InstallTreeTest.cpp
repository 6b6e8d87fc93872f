// The installed program: `cmake --install` into a scratch prefix lays out exactly the files the
// install rules name, every program and library of it loads with its own run paths, and the
// installed program starts and quits.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kBundle = LUMIO_INSTALL_BUNDLE_DIR; // relative to the prefix

struct CommandResult {
    int status = -1;
    std::string output;
};

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command line; its standard output and error together.
CommandResult shell(const std::string& command)
{
    CommandResult r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    std::array<char, 4096> buf;
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
        r.output.append(buf.data(), n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool isElf(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in.gcount() == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// One installation for the whole suite: copying the tree takes a while.
class InstallTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/lumio3-install-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        prefix_ = root_ + "/usr";
        install_ = shell(shellQuoted(LUMIO_CMAKE_COMMAND) + " --install " + shellQuoted(LUMIO_BUILD_DIR) + " --prefix " + shellQuoted(prefix_));
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A failed installation says why in its last lines.
    void SetUp() override { ASSERT_EQ(install_.status, 0) << lastLines(install_.output, 30); }
    static std::string lastLines(const std::string& text, int count)
    {
        std::size_t at = text.size();
        for (int i = 0; i <= count && at != std::string::npos && at > 0; ++i)
            at = text.rfind('\n', at - 1);
        return at == std::string::npos ? text : text.substr(at + 1);
    }

    // Files and links below the prefix, relative to it.
    static std::set<std::string> installedFiles()
    {
        std::set<std::string> out;
        for (auto it = fs::recursive_directory_iterator(prefix_); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_symlink() || it->is_regular_file())
                out.insert(it->path().lexically_relative(prefix_).string());
        return out;
    }

    static inline std::string root_, prefix_;
    static inline CommandResult install_;
};

TEST_F(InstallTree, HoldsExactlyTheFilesTheRulesName)
{
    std::set<std::string> named;
    std::ifstream list(std::string(LUMIO_BUILD_DIR) + "/installed-files.txt");
    for (std::string line; std::getline(list, line);)
        if (!line.empty())
            named.insert(line);
    ASSERT_FALSE(named.empty());
    const std::set<std::string> installed = installedFiles();
    for (const auto& f : named)
        EXPECT_TRUE(installed.count(f)) << "named but not installed: " << f;
    for (const auto& f : installed)
        EXPECT_TRUE(named.count(f)) << "installed but named by no rule: " << f;

    // What a user's system needs of the program, wherever its rule lives.
    const std::string sizes[] = {"16", "22", "24", "32", "48", "64", "128", "256", "512"};
    std::vector<std::string> wanted = {
        "bin/tevarne-lumio3",
        "share/applications/com.tevarne.TEVARNELumio3.desktop",
        "share/metainfo/com.tevarne.TEVARNELumio3.metainfo.xml",
        "share/icons/hicolor/scalable/apps/com.tevarne.TEVARNELumio3.svg",
        "share/man/man1/tevarne-lumio3.1.gz",
        "share/doc/tevarne-lumio3/copyright",
        "share/doc/tevarne-lumio3/changelog.gz",
        kBundle + "/TEVARNE Lumio 3",
        kBundle + "/Resources/Info.plist",
        kBundle + "/Resources/AppIcon.png",
        kBundle + "/Resources/localizeStrings.tlc",
        kBundle + "/Resources/Skins/tsb.zrs",
        kBundle + "/Resources/Skins/tsb2.zrs",
        kBundle + "/Frameworks/libpf.so",
        kBundle + "/Frameworks/libpfui.so",
        kBundle + "/Frameworks/libZRShell.so",
        kBundle + "/Frameworks/libTevMap.so",
        kBundle + "/Frameworks/libTevRedEye.so",
        kBundle + "/Frameworks/libTevCompatibility.so",
        kBundle + "/Frameworks/Pixology IRISS 011.framework/Pixology IRISS 011",
        kBundle + "/PlugIns/TevBackup.plugin/TevBackup.so",
        kBundle + "/PlugIns/TevBackup.plugin/Info.plist",
        kBundle + "/Helpers/Klf",
        kBundle + "/Helpers/Klr.app/Klr",
        kBundle + "/Helpers/Klr.app/Info.plist",
        kBundle + "/Helpers/Elevon2",
        kBundle + "/Helpers/com.tevarne.Elevon2.helper",
        kBundle + "/Helpers/elevon2-install-helper",
        kBundle + "/Helpers/Elevon2-system/com.tevarne.Elevon2.helper.service",
        kBundle + "/Helpers/Elevon2-system/com.tevarne.Elevon2.helper.socket",
        kBundle + "/Helpers/Elevon2-system/com.tevarne.Elevon2.policy",
    };
    for (const auto& s : sizes)
        wanted.push_back("share/icons/hicolor/" + s + "x" + s + "/apps/com.tevarne.TEVARNELumio3.png");
    for (const auto& f : wanted)
        EXPECT_TRUE(installed.count(f)) << "missing: " << f;

    // Nothing of the tests, the benchmarks or the build.
    for (const auto& f : installed) {
        for (const char* part : {"pftesting", "ZRTest", "PfTestPlugin", "pf_test_peer", "_tests", "bench_", "/tests/",
                                 "include/", "CMakeFiles"})
            EXPECT_EQ(f.find(part), std::string::npos) << f;
        EXPECT_NE(fs::path(f).extension(), ".a") << f;
    }

    // Every program, library and plug-in the build puts in the application folder is installed.
    const fs::path built = fs::path(LUMIO_BUILD_DIR) / "TEVARNE Lumio 3";
    for (const char* folder : {"Frameworks", "PlugIns", "Helpers"})
        for (auto& e : fs::recursive_directory_iterator(built / folder)) {
            const std::string rel = e.path().lexically_relative(built).string();
            // The tests' own support libraries (libpftesting*) stay in the build.
            if (e.is_regular_file() && isElf(e.path()) && rel.rfind("Frameworks/libpftesting", 0) != 0) {
                EXPECT_TRUE(installed.count(kBundle + "/" + rel)) << "built but not installed: " << rel;
            }
        }

    // The launcher is a relative link to the program.
    const fs::path launcher = fs::path(prefix_) / "bin/tevarne-lumio3";
    ASSERT_TRUE(fs::is_symlink(launcher));
    EXPECT_TRUE(fs::read_symlink(launcher).is_relative());
    EXPECT_EQ(fs::canonical(launcher), fs::canonical(fs::path(prefix_) / kBundle / "TEVARNE Lumio 3"));
    // Programs and scripts can be run; data files cannot.
    for (const std::string& f : {kBundle + "/TEVARNE Lumio 3", kBundle + "/Helpers/elevon2-install-helper", kBundle + "/Helpers/Klf"})
        EXPECT_EQ(::access((prefix_ + "/" + f).c_str(), X_OK), 0) << f;
    for (const std::string& f : {kBundle + "/Resources/Info.plist", std::string("share/applications/com.tevarne.TEVARNELumio3.desktop")})
        EXPECT_NE(::access((prefix_ + "/" + f).c_str(), X_OK), 0) << f;
}

TEST_F(InstallTree, EveryProgramAndLibraryLoadsWithItsInstalledRunPaths)
{
    const std::string frameworks = prefix_ + "/" + kBundle + "/Frameworks/";
    int binaries = 0;
    for (auto& e : fs::recursive_directory_iterator(prefix_)) {
        // The launcher link is the program itself, checked at its own place.
        if (e.is_symlink() || !e.is_regular_file() || !isElf(e.path()))
            continue;
        ++binaries;
        const std::string path = e.path().string();
        // CommandResult paths: only ones relative to the file itself, never a folder of the build.
        const CommandResult dyn = shell("readelf -d " + shellQuoted(path));
        ASSERT_EQ(dyn.status, 0) << dyn.output;
        std::istringstream lines(dyn.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("(RUNPATH)") == std::string::npos && line.find("(RPATH)") == std::string::npos)
                continue;
            const auto open = line.find('['), close = line.rfind(']');
            ASSERT_NE(open, std::string::npos) << line;
            std::stringstream entries(line.substr(open + 1, close - open - 1));
            for (std::string entry; std::getline(entries, entry, ':');)
                EXPECT_EQ(entry.rfind("$ORIGIN", 0), 0u) << path << ": " << entry;
            EXPECT_EQ(line.find(LUMIO_BUILD_DIR), std::string::npos) << path << ": " << line;
        }
        // The loader finds every library, ours from the installed folder.
        const CommandResult ldd = shell("env -u LD_LIBRARY_PATH ldd " + shellQuoted(path));
        ASSERT_EQ(ldd.status, 0) << path << "\n" << ldd.output;
        EXPECT_EQ(ldd.output.find("not found"), std::string::npos) << path << "\n" << ldd.output;
        EXPECT_EQ(ldd.output.find(LUMIO_BUILD_DIR), std::string::npos) << path << "\n" << ldd.output;
        std::istringstream deps(ldd.output);
        for (std::string line; std::getline(deps, line);) {
            const auto arrow = line.find("=> ");
            if (arrow == std::string::npos)
                continue;
            const std::string name = line.substr(0, arrow);
            const std::string lib = name.substr(name.find_first_not_of(" \t"), name.find_last_not_of(" \t") + 1);
            if (fs::exists(frameworks + lib)) {
                EXPECT_NE(line.find(frameworks), std::string::npos) << path << ": " << line;
            }
        }
    }
    EXPECT_GT(binaries, 20);
}

TEST_F(InstallTree, TheInstalledProgramStartsAndQuits)
{
    const std::string home = root_ + "/home";
    for (const char* sub : {"config", "data", "cache", "tmp", "runtime"})
        fs::create_directories(home + "/" + sub);
    fs::permissions(home + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The launcher on the path, as a desktop starts it; nothing points at the build.
    const CommandResult run = shell("cd " + shellQuoted(home) + " && env -u LUMIO_BUNDLE_PATH -u LD_LIBRARY_PATH PATH=" +
                          shellQuoted(prefix_ + "/bin:/usr/bin:/bin") +
                          " QT_QPA_PLATFORM=offscreen LUMIO_QUIT_AFTER_LAUNCH=1 LUMIO_TRACE_STARTUP=1 HOME=" + shellQuoted(home) +
                          " XDG_CONFIG_HOME=" + shellQuoted(home + "/config") + " XDG_DATA_HOME=" + shellQuoted(home + "/data") +
                          " XDG_CACHE_HOME=" + shellQuoted(home + "/cache") + " XDG_RUNTIME_DIR=" + shellQuoted(home + "/runtime") +
                          " TMPDIR=" + shellQuoted(home + "/tmp") + " timeout 120 tevarne-lumio3");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("quit complete"), std::string::npos) << run.output;
    // Its resources came from the installed folder: the localisation table was found.
    EXPECT_EQ(run.output.find("localisation table"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(home + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist"));
}

// The image editor's import plug-in is installed where the program searches (a computer-wide
// data folder): its package's program is a relative link to the installed helper, which runs
// from there with the installed libraries.
TEST_F(InstallTree, TheImportPluginsPackageRunsTheInstalledHelper)
{
    const fs::path package = fs::path(prefix_) / "share/TEVARNE/TEVARNE Lumio 3/TEVARNE PSImport.plugin";
    std::ifstream info(package / "Info.plist");
    const std::string plist((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    EXPECT_NE(plist.find("<string>com.tevarne.psimport</string>"), std::string::npos) << plist;
    const fs::path link = package / "psimport";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::read_symlink(link).is_relative());
    EXPECT_EQ(fs::canonical(link), fs::canonical(fs::path(prefix_) / kBundle / "Helpers/psimport"));

    // A file that cannot be developed reaches the editor as it is; the editor records its arguments.
    const std::string work = root_ + "/psimport";
    fs::create_directories(work + "/home");
    std::ofstream(work + "/notes.txt") << "not a picture\n";
    std::ofstream(work + "/editor") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << work << "/editor-args.txt'\n";
    fs::permissions(work + "/editor", fs::perms::owner_all);
    const CommandResult run = shell("env -u LUMIO_BUNDLE_PATH -u LD_LIBRARY_PATH HOME=" + shellQuoted(work + "/home") +
                                    " XDG_CONFIG_HOME=" + shellQuoted(work + "/home/config") + " timeout 60 " +
                                    shellQuoted(link.string()) + " --editor " + shellQuoted(work + "/editor") + " -- " +
                                    shellQuoted(work + "/notes.txt"));
    EXPECT_EQ(run.status, 0) << run.output;
    std::string args;
    for (int i = 0; i < 200 && args.empty(); ++i) {
        std::ifstream in(work + "/editor-args.txt");
        args.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (args.empty())
            ::usleep(50000);
    }
    EXPECT_EQ(args, work + "/notes.txt\n") << run.output;
}

} // namespace
