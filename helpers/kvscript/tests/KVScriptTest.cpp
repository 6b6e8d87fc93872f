// The mail helper as the e-mail function runs it: a process on a private bus with a
// stand-in Email portal, or with the mail command of the settings in its place.
#include "FakeDesktopPortal.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pf;
using systest::readFile;
using systest::TempDir;
using systest::writeFile;

namespace {

// Runs the built helper as a child process against a portal that this process serves. The
// temporary folder is declared first and so destroyed last, after the environment and the bus that
// were set up with it.
struct KVScriptHelper : ::testing::Test {
    TempDir tmp;
    systest::ScopedEnv env;
    systest::PortalOnPrivateBus bus;
    systest::FakeDesktopPortal* portal = nullptr;
    std::string helper;

    void SetUp() override
    {
        helper = Bundle::mainBundle()->helpersPath() + "/KVScript.app/KVScript";
        ASSERT_EQ(::access(helper.c_str(), X_OK), 0) << helper;
        // Points the configuration folder into the temporary one, so that the test stays away from
        // the user's own settings.
        env.set("XDG_CONFIG_HOME", tmp.file("config"));
        // Where no private bus can be started the test is skipped with the reason, not failed.
        if (std::string why = bus.start(tmp, env); !why.empty())
            GTEST_SKIP() << why;
        portal = bus.portal;
    }

    void setMailCommand(const std::vector<std::string>& command)
    {
        UserDefaults d(UserDefaults::kApplicationDomain, UserDefaults::filePathForDomain(UserDefaults::kApplicationDomain));
        Array a;
        for (const auto& c : command)
            a.push_back(Value(c));
        d.setObject_forKey(Value(a), "KVScriptMailCommand");
        // Shortens the wait from the default of 120 seconds, so that an unanswered request ends
        // well within the 20 seconds run() allows.
        d.setDouble_forKey(2.0, "KVScriptPortalAnswerTime");
        // The settings must be on disk before the helper starts, since it reads them from another
        // process.
        ASSERT_TRUE(d.synchronize());
    }

    // The helper's exit code, with the Qt loop of this process turning so the portal answers.
    int run(const std::vector<std::string>& arguments)
    {
        Task t;
        t.setLaunchPath(helper);
        t.setArguments(arguments);
        t.setStandardOutput(Task::Stream::Null);
        t.setStandardError(Task::Stream::Null);
        // The value -1 stands for a helper that did not start or did not exit by itself; it cannot
        // be mistaken for one of the exit codes 0 to 3.
        if (!t.launch())
            return -1;
        systest::spinUntil([&] { return !t.isRunning(); }, 20000);
        if (t.isRunning())
            t.terminate(1.0);
        return t.terminationReason() == Task::TerminationReason::Exit ? t.terminationStatus() : -1;
    }
};

// The stages build on each other: two runs through the portal, two through the mail command, then
// the refused ones. The count of two mails at the end relies on that order.
TEST_F(KVScriptHelper, HandsTheWrittenFilesToTheComposerAndTellsWhatBecameOfThem)
{
    const std::string folder = tmp.file("KL3 mail files");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::vector<std::string> files = {folder + "/one.jpg", folder + "/two three.jpg"};
    writeFile(files[0], "first");
    writeFile(files[1], "second");
    const std::string record = tmp.file("mail-args");
    const std::string script = tmp.file("mailer.sh");
    // Ends each argument with a zero byte, so the space in "two three.jpg" cannot be taken for a
    // boundary. Appending makes an unexpected second run show up in the record.
    writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" + record + "'\n");
    ::chmod(script.c_str(), 0755);
    setMailCommand({script});

    std::vector<std::string> args = {"--"};
    args.insert(args.end(), files.begin(), files.end());
    portal->responseCode = 0;
    EXPECT_EQ(run(args), 0);
    portal->responseCode = 1;
    EXPECT_EQ(run(args), 1);
    {
        // The block gives the lock back before the next run, during which the portal has to be
        // able to answer.
        std::lock_guard lock(portal->mutex);
        // The cancelled run counts too: its mail reached the portal before the answer was given.
        ASSERT_EQ(portal->mails.size(), 2u);
        EXPECT_EQ(portal->mails.front(), (std::vector<std::string> {"first", "second"}));
    }
    // The command was configured all along, so an empty record shows that the portal takes
    // precedence.
    EXPECT_EQ(readFile(record), "");

    // Without the portal's mail interface the command of the settings runs.
    portal->hasEmail = false;
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(readFile(record), std::string("--attach") + '\0' + files[0] + '\0' + "--attach" + '\0' + files[1] + '\0');
    // A command that exits with failure counts as no composer, hence code 2.
    setMailCommand({"/bin/false"});
    EXPECT_EQ(run(args), 2);

    // Refused input: nothing reaches the composer.
    portal->hasEmail = true;
    // The file really exists, so the link and the other folder are refused for what they are and
    // not because a file is missing.
    writeFile(tmp.file("elsewhere.jpg"), "other");
    ASSERT_EQ(::symlink(tmp.file("elsewhere.jpg").c_str(), (folder + "/link.jpg").c_str()), 0);
    const std::vector<std::string> refused[] = {
        {"--"},
        {files[0]},                                   // no "--"
        {"--", files[0], folder + "/link.jpg"},       // a link
        {"--", files[0], tmp.file("elsewhere.jpg")}, // another folder
        {"--", "one.jpg"},                            // not absolute
        {"--", folder + "/missing.jpg"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(run(r), 3) << r.back();
    std::lock_guard lock(portal->mutex);
    EXPECT_EQ(portal->mails.size(), 2u);
}

} // namespace
