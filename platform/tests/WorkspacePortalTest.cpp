// The desktop picture and mail through a desktop portal, served on a private bus by
// a stand-in portal that answers the request first and approves or refuses later.
#include "FakeDesktopPortal.h"

#include "platform/FileManager.h"
#include "platform/Workspace.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <sys/stat.h>

using namespace pf;
using systest::readFile;
using systest::TempDir;
using systest::writeFile;

namespace {

struct PortalBus : ::testing::Test {
    TempDir tmp;
    systest::ScopedEnv env;
    systest::PortalOnPrivateBus bus;
    systest::FakeDesktopPortal* portal = nullptr;

    void SetUp() override
    {
        if (std::string why = bus.start(tmp, env); !why.empty())
            GTEST_SKIP() << why;
        portal = bus.portal;
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(systest::kPortal).value())
            GTEST_SKIP() << "this process was connected to another session bus already";
    }
};

TEST_F(PortalBus, DesktopPictureWaitsForThePortalsAnswer)
{
    auto& ws = Workspace::sharedWorkspace();
    const std::string record = tmp.file("record.txt");
    writeFile(tmp.file("set.sh"), "#!/bin/sh\necho ran >> '" + record + "'\n");
    ::chmod(tmp.file("set.sh").c_str(), 0755);
    ws.setDesktopImageCommands({{tmp.file("set.sh"), "%u"}});
    writeFile(tmp.file("Wall Paper.jpg"), "jpeg");
    const QString uri =
        QUrl::fromLocalFile(QString::fromStdString(FileManager::canonicalPath(tmp.file("Wall Paper.jpg"))))
            .toString(QUrl::FullyEncoded);

    struct Case {
        uint response;
        bool succeeds;
        int code;
    };
    const Case cases[] = {{0, true, 0}, {1, false, ECANCELED}, {2, false, EIO}};
    for (const Case& c : cases) {
        portal->responseCode = c.response;
        Status s = ws.setDesktopImageFile(tmp.file("Wall Paper.jpg"));
        EXPECT_EQ(s.ok(), c.succeeds) << "portal response " << c.response << ": " << s.errorMessage();
        if (!c.succeeds) {
            EXPECT_EQ(s.error().code, c.code) << s.errorMessage();
        }
    }
    {
        std::lock_guard lock(portal->mutex);
        EXPECT_EQ(portal->uris, QStringList({uri, uri, uri}));
    }
    // The portal answered each time, so the fallback command never ran.
    EXPECT_EQ(readFile(record), "");
    ws.setDesktopImageCommands({});
}

// Files handed to the mail composer: the portal reads exactly the files beneath the
// folder through their descriptors and its answer is told; without the portal's
// interface the mail command gets one "--attach" per file; a link or a way out of
// the folder is refused before anything is handed over.
TEST_F(PortalBus, MailAttachmentsReachThePortalOrTheMailCommand)
{
    auto& ws = Workspace::sharedWorkspace();
    ws.setPortalAnswerTime(std::chrono::milliseconds(400));
    const std::string folder = tmp.file("KL3 mail files");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::vector<std::string> names = {"a b.jpg", "line\nbreak.jpg", "-dash.jpg"};
    for (size_t i = 0; i < names.size(); ++i)
        writeFile(folder + "/" + names[i], "picture " + std::to_string(i));
    const std::string record = tmp.file("mail-args");
    const std::string script = tmp.file("mailer.sh");
    writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" + record + "'\n");
    ::chmod(script.c_str(), 0755);
    ws.setEmailCommand({script});

    struct Case {
        uint response;
        bool silent;
        EmailHandOver answer;
    };
    const Case cases[] = {
        {0, false, EmailHandOver::ComposerOpened},
        {1, false, EmailHandOver::Cancelled},
        {2, false, EmailHandOver::NoComposer},
        {0, true, EmailHandOver::NoComposer},
    };
    for (const Case& c : cases) {
        portal->responseCode = c.response;
        portal->silent = c.silent;
        auto r = ws.composeEmail_attachments(folder, names);
        ASSERT_TRUE(r) << r.errorMessage();
        EXPECT_EQ(*r, c.answer) << "response " << c.response << (c.silent ? " (silent)" : "");
    }
    portal->silent = false;
    {
        std::lock_guard lock(portal->mutex);
        ASSERT_EQ(portal->mails.size(), std::size(cases));
        EXPECT_EQ(portal->mails.front(), (std::vector<std::string> {"picture 0", "picture 1", "picture 2"}));
    }
    EXPECT_EQ(readFile(record), "") << "the portal answered, so the mail command never ran";

    // A bus whose portal has no mail interface: the command, each path one argument.
    portal->hasEmail = false;
    auto viaCommand = ws.composeEmail_attachments(folder, names);
    ASSERT_TRUE(viaCommand) << viaCommand.errorMessage();
    EXPECT_EQ(*viaCommand, EmailHandOver::ComposerOpened);
    std::string expected;
    for (const std::string& n : names)
        expected += std::string("--attach") + '\0' + folder + "/" + n + '\0';
    EXPECT_EQ(readFile(record), expected);

    // Neither a portal nor a command that works.
    ws.setEmailCommand({"/bin/false"});
    auto failing = ws.composeEmail_attachments(folder, names);
    ASSERT_TRUE(failing);
    EXPECT_EQ(*failing, EmailHandOver::NoComposer);
    ws.setEmailCommand({tmp.file("no-such-mailer")});
    auto missing = ws.composeEmail_attachments(folder, names);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, EmailHandOver::NoComposer);

    // Refused before anything is handed over.
    portal->hasEmail = true;
    writeFile(tmp.file("outside.jpg"), "secret");
    ASSERT_EQ(::symlink(tmp.file("outside.jpg").c_str(), (folder + "/link.jpg").c_str()), 0);
    const std::vector<std::string> refused[] = {{"a b.jpg", "link.jpg"}, {"../outside.jpg"}, {"gone.jpg"}};
    for (const auto& list : refused) {
        auto r = ws.composeEmail_attachments(folder, list);
        EXPECT_FALSE(r) << list.back();
    }
    {
        std::lock_guard lock(portal->mutex);
        EXPECT_EQ(portal->mails.size(), std::size(cases)) << "a refused mail reached the portal";
    }
    ws.setEmailCommand({"xdg-email"});
    ws.setPortalAnswerTime(std::chrono::seconds(120));
}

} // namespace
