/*
 * Checks how folderPath turns a folder kind and domain into a path from environment variables, the
 * user-dirs.dirs file and built-in fallbacks, and how expandTilde resolves a leading tilde. The
 * environment belongs to the whole process, so the tests change it through ScopedEnv before they
 * call. Most expected paths lie under a TempDir used as HOME, and only the returned text is
 * compared. The runtime folder is the exception: it must exist on disk, with its mode set, once
 * the call returns.
 */
#include "platform/Folders.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pf;
using systest::ScopedEnv;
using systest::TempDir;

TEST(Folders, BaseFoldersFollowXdgVariables)
{
    TempDir tmp;
    ScopedEnv env;
    env.set("HOME", tmp.path());
    env.set("XDG_DATA_HOME", tmp.file("data"));
    // The trailing slash must not survive: "cache/" is expected back as "cache", so callers can
    // append "/name" without doubling it.
    env.set("XDG_CACHE_HOME", tmp.file("cache/"));
    env.set("XDG_CONFIG_HOME", tmp.file("config"));
    env.set("TMPDIR", tmp.file("t"));
    struct Case { FolderKind kind; std::string expected; };
    const Case cases[] = {
        {FolderKind::Library, tmp.file("data")},
        {FolderKind::ApplicationSupport, tmp.file("data")},
        {FolderKind::Caches, tmp.file("cache")},
        {FolderKind::Preferences, tmp.file("config")},
        {FolderKind::Trash, tmp.file("data") + "/Trash"},
        {FolderKind::Temporary, tmp.file("t")},
    };
    // The streamed number is the enum value, which tells the rows apart when one of them fails.
    for (const auto& c : cases)
        EXPECT_EQ(folderPath(c.kind), c.expected) << static_cast<int>(c.kind);
}

TEST(Folders, FallbacksUnderHomeWhenVariablesMissingOrRelative)
{
    TempDir tmp;
    ScopedEnv env;
    env.set("HOME", tmp.path());
    env.unset("XDG_DATA_HOME");
    env.set("XDG_CACHE_HOME", "relative/cache"); // not absolute: ignored
    env.unset("XDG_CONFIG_HOME");
    // A value inherited from the session that runs the tests would win over the fallback under
    // HOME.
    env.unset("XDG_PICTURES_DIR");
    env.unset("XDG_VIDEOS_DIR");
    EXPECT_EQ(folderPath(FolderKind::Library), tmp.file(".local/share"));
    EXPECT_EQ(folderPath(FolderKind::Caches), tmp.file(".cache"));
    EXPECT_EQ(folderPath(FolderKind::Preferences), tmp.file(".config"));
    EXPECT_EQ(folderPath(FolderKind::Pictures), tmp.file("Pictures"));
    EXPECT_EQ(folderPath(FolderKind::Movies), tmp.file("Videos"));
    EXPECT_EQ(folderPath(FolderKind::Music), tmp.file("Music"));
    EXPECT_EQ(folderPath(FolderKind::Desktop), tmp.file("Desktop"));
}

TEST(Folders, UserDirsFileAndVariablesOverride)
{
    TempDir tmp;
    ScopedEnv env;
    env.set("HOME", tmp.path());
    env.set("XDG_CONFIG_HOME", tmp.file("cfg"));
    env.unset("XDG_PICTURES_DIR");
    env.unset("XDG_DOWNLOAD_DIR");
    env.unset("XDG_DOCUMENTS_DIR");
    ::mkdir(tmp.file("cfg").c_str(), 0700);
    // The file is looked up under XDG_CONFIG_HOME. Its entries cover a $HOME prefix to expand, a
    // trailing slash to drop and a relative path to reject.
    systest::writeFile(tmp.file("cfg/user-dirs.dirs"),
                       "# written by xdg-user-dirs-update\n"
                       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                       "XDG_DOWNLOAD_DIR=\"/srv/downloads/\"\n"
                       "XDG_DOCUMENTS_DIR=\"relative\"\n");
    EXPECT_EQ(folderPath(FolderKind::Pictures), tmp.file("Bilder"));
    EXPECT_EQ(folderPath(FolderKind::Downloads), "/srv/downloads");
    EXPECT_EQ(folderPath(FolderKind::Documents), tmp.file("Documents")); // invalid entry ignored
    // The variable outranks the file, which still says Bilder. The change comes after a first
    // lookup, so an answer remembered from that lookup would fail here.
    env.set("XDG_PICTURES_DIR", tmp.file("Fotos"));
    EXPECT_EQ(folderPath(FolderKind::Pictures), tmp.file("Fotos"));
}

TEST(Folders, LocalDomainAndTilde)
{
    ScopedEnv env;
    env.set("XDG_DATA_DIRS", "/opt/share:/usr/share");
    env.set("HOME", "/home/someone");
    // Of a colon-separated list, the first entry is the answer.
    EXPECT_EQ(folderPath(FolderKind::ApplicationSupport, FolderDomain::Local), "/opt/share");
    // A kind without a machine-wide folder answers an empty string.
    EXPECT_EQ(folderPath(FolderKind::Pictures, FolderDomain::Local), "");
    env.unset("XDG_DATA_DIRS");
    EXPECT_EQ(folderPath(FolderKind::ApplicationSupport, FolderDomain::Local), "/usr/local/share");
    EXPECT_EQ(expandTilde("~/Pictures"), "/home/someone/Pictures");
    EXPECT_EQ(expandTilde("~"), "/home/someone");
    EXPECT_EQ(expandTilde("/abs/~x"), "/abs/~x");
}

TEST(Folders, RuntimeFolderIsPrivateWithoutXdgRuntimeDir)
{
    TempDir tmp;
    ScopedEnv env;
    env.unset("XDG_RUNTIME_DIR");
    env.set("TMPDIR", tmp.path());
    std::string dir = folderPath(FolderKind::Runtime);
    ASSERT_FALSE(dir.empty());
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits, leaving the permissions: owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
