// What the private scheme opens for an address, without a web view: only regular
// files beneath the served folder, never through a link, even while a folder on
// the way is being swapped for a link to somewhere else.
#include "platform/web/WebResourceScheme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Makes a temporary tree of which only pages is served, under the host schemetest. The files
// beside that folder hold the text "outside", so the bytes of an opened file tell where it came
// from.
struct ServedFolder {
    fs::path root;
    ServedFolder()
    {
        std::string t = (fs::temp_directory_path() / "pf-scheme-XXXXXX").string();
        root = mkdtemp(t.data());
        fs::create_directories(root / "pages" / "sub");
        fs::create_directories(root / "elsewhere");
        std::ofstream(root / "pages" / "sub" / "page.js") << "inside";
        std::ofstream(root / "pages" / "top.js") << "top";
        std::ofstream(root / "elsewhere" / "page.js") << "outside";
        std::ofstream(root / "secret.txt") << "outside";
        pf::WebResourceScheme::setFolder_forHost((root / "pages").string(), "schemetest");
    }
    ~ServedFolder()
    {
        pf::WebResourceScheme::setFolder_forHost("", "schemetest");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Reads from the descriptor's current position until read gives 0 at the end or -1 on an error, so
// a second call finds nothing left.
std::string contentsOf(pf::OwnedDescriptor& fd)
{
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0)
        out.append(buf, std::size_t(n));
    return out;
}

TEST(WebResourceScheme, OpensOnlyRegularFilesBeneathTheFolder)
{
    ServedFolder f;
    const fs::path pages = f.root / "pages";
    // The first two links lead out of the folder; alias.js leads to top.js inside it and must be
    // refused too, wherever a link ends.
    fs::create_symlink(f.root / "secret.txt", pages / "out.js");
    fs::create_symlink(f.root / "elsewhere", pages / "outdir");
    fs::create_symlink("top.js", pages / "alias.js");
    // A plain open of a FIFO for reading blocks until a writer comes, and none does here, so a
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo((pages / "pipe.js").c_str(), 0600), 0);

    for (const char* good : {"top.js", "/top.js", "sub/page.js", "./sub//page.js"}) {
        auto fd = pf::WebResourceScheme::openResource("schemetest", good);
        ASSERT_TRUE(fd) << good << ": " << fd.errorMessage();
        EXPECT_NE(contentsOf(*fd), "outside") << good;
    }
    struct Bad {
        const char* host;
        const char* path;
    };
    // A path that begins inside can still leave: sub/../../secret.txt climbs from pages/sub to
    // pages, then to the root where secret.txt lies.
    const Bad bad[] = {
        {"schemetest", "../secret.txt"}, {"schemetest", "sub/../../secret.txt"}, {"schemetest", "out.js"},
        {"schemetest", "outdir/page.js"}, {"schemetest", "alias.js"},           {"schemetest", "pipe.js"},
        {"schemetest", "sub"},            {"schemetest", ""},                    {"schemetest", "missing.js"},
        {"nohost", "top.js"},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(pf::WebResourceScheme::openResource(b.host, b.path)) << b.host << "/" << b.path;
}

TEST(WebResourceScheme, AFolderSwappedForALinkServesNothingFromOutside)
{
    ServedFolder f;
    const fs::path sub = f.root / "pages" / "sub", kept = f.root / "pages" / "sub.kept";
    std::atomic<bool> stop {false};
    std::thread swapper([&] {
        // The folder and a link to the outside take turns under the one name.
        while (!stop) {
            ::rename(sub.c_str(), kept.c_str());
            ::symlink((f.root / "elsewhere").c_str(), sub.c_str());
            ::unlink(sub.c_str());
            ::rename(kept.c_str(), sub.c_str());
        }
    });
    int inside = 0, outside = 0;
    // The name sub is missing for moments between the swapper's steps, so a failed open is
    // expected and skipped.
    for (int i = 0; i < 20000 && outside == 0; ++i) {
        auto fd = pf::WebResourceScheme::openResource("schemetest", "sub/page.js");
        if (!fd)
            continue;
        const std::string text = contentsOf(*fd);
        inside += text == "inside";
        outside += text == "outside";
    }
    // The swapper looks at stop only between rounds, so after the join the real folder is back
    // under the name sub and nothing changes the tree while it is removed.
    stop = true;
    swapper.join();
    EXPECT_EQ(outside, 0) << "a file from outside the folder was served";
    // Without this the test would also pass if every open had been refused.
    EXPECT_GT(inside, 0);
}

} // namespace
