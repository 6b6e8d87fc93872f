// Runs the real program offscreen with the quit-after-launch hook.
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Starts the built program as a child process and judges it from outside, by its exit code, its
// error output and the files it leaves behind. The launch test goes through runProgram with a
// throwaway set of XDG folders, then opens the property list that the run stored under the config
// folder. The library test goes through a shell instead and reads what the dynamic loader
// resolves. The child's environment is a merge of environ, declared here, with the entries a test
// passes in.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Returns the child's exit code, -1 when it could not be started or waited for, and 128 plus the
// signal number when a signal ended it, so signal 9 reads as 137. A run over the time limit comes
// back as 124, the code timeout uses for that.
int runProgram(const std::vector<std::string>& environment, int timeoutSeconds, const std::string& errorFile)
{
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // The '=' is part of the comparison, so an inherited TMP is not taken for a given TMPDIR
        // entry.
        for (const std::string& mine : environment)
            if (mine.compare(0, name.size() + 1, name + "=") == 0)
                replaced = true;
        if (!replaced)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    // Pointers are taken once env has its final size; a later push_back could move the strings and
    // leave envp dangling.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // A time limit so a program that never quits fails the test instead of hanging it.
    std::string program = LUMIO_PROGRAM_PATH;
    std::string timeoutProgram = "/usr/bin/timeout";
    std::string seconds = std::to_string(timeoutSeconds);
    std::vector<char*> argv{timeoutProgram.data(), seconds.data(), program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, timeoutProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Launch, ProgramRegistersItsDefaultsAndQuits)
{
    char tmpl[] = "/tmp/lumio3-launch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string config = dir + "/config";
    fs::create_directories(config);
    fs::create_directories(dir + "/tmp");
    fs::create_directories(dir + "/runtime");
    // The XDG rules want the runtime folder open to its owner alone, whatever the umask gave it.
    fs::permissions(dir + "/runtime", fs::perms::owner_all, fs::perm_options::replace);

    const int rc = runProgram({"QT_QPA_PLATFORM=offscreen", "LUMIO_QUIT_AFTER_LAUNCH=1", "XDG_CONFIG_HOME=" + config,
                               "XDG_DATA_HOME=" + dir + "/data", "XDG_CACHE_HOME=" + dir + "/cache",
                               "TMPDIR=" + dir + "/tmp", "XDG_RUNTIME_DIR=" + dir + "/runtime"},
                              60, dir + "/stderr.txt");
    EXPECT_EQ(rc, 0);
    std::ifstream errors(dir + "/stderr.txt");
    const std::string errorText((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_EQ(errorText.find("localisation table"), std::string::npos) << errorText;

    const std::string file = config + "/TEVARNE/com.tevarne.TEVARNELumio3.plist";
    ASSERT_TRUE(fs::exists(file)) << file;
    auto stored = pf::PropertyList::readFromFile(file);
    ASSERT_TRUE(stored.ok()) << stored.errorMessage();
    EXPECT_EQ((*stored)["zrUDThumbSizeWidthSpread"], pf::Value(60));
    EXPECT_EQ((*stored)["TevUDCaptureSyncEnable"], pf::Value(true));
    EXPECT_EQ((*stored)["UDDidTurnOnAutoSoftwareUpdate"], pf::Value(true));
    EXPECT_FALSE(stored->contains("zrUDBrowsThumbSize20Key")) << "registered values must not be stored";
    // Nothing of the run is left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(dir + "/tmp"));
    fs::remove_all(dir);
}

} // namespace

namespace {

TEST(Launch, ProgramLoadsTheCompatibilityLibraryFromItsFrameworks)
{
    // The loader's own list of what the program loads (what ldd shows).
    const std::string command = "env LD_TRACE_LOADED_OBJECTS=1 '" + std::string(LUMIO_PROGRAM_PATH) + "'";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string listing;
    char buf[4096];
    // Reading on to the end lets the child finish writing before pclose waits for it.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;)
        listing.append(buf, n);
    EXPECT_EQ(::pclose(out), 0);
    // The full path is compared, so a library of the same name found in a system folder does not
    // pass.
    const std::string frameworks = fs::path(LUMIO_PROGRAM_PATH).parent_path().string() + "/Frameworks/";
    EXPECT_NE(listing.find("libTevCompatibility.so => " + frameworks + "libTevCompatibility.so"), std::string::npos)
        << listing;
}

} // namespace
