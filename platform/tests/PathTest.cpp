/*
 * Checks how paths are split, joined and matched by extension, using tables in which each row
 * gives an input and the result expected from it. A failed row prints its input.
 */
#include "platform/Path.h"

#include <gtest/gtest.h>

namespace path = pf::path;

TEST(Path, PartsOfAPath)
{
    struct Case {
        const char* path;
        const char* parent;
        const char* last;
        const char* extension;
        const char* withoutExtension;
    };
    // A trailing slash is dropped before splitting, so "/a/b/" has the parent "/a" and the last
    // part "b", while a path of slashes alone stays "/". The last dot decides the extension, but
    // not when it begins or ends the name: "y.tar.gz" gives "gz", while ".profile" and "name."
    // give nothing.
    const Case cases[] = {
        {"/a/b.jpg", "/a", "b.jpg", "jpg", "/a/b"},
        {"/a/b/", "/a", "b", "", "/a/b"},
        {"/a", "/", "a", "", "/a"},
        {"/", "/", "/", "", "/"},
        {"b.jpg", "", "b.jpg", "jpg", "b"},
        {"", "", "", "", ""},
        {"/x/y.tar.gz", "/x", "y.tar.gz", "gz", "/x/y.tar"},
        {"/x/.profile", "/x", ".profile", "", "/x/.profile"},
        {"/x.d/file", "/x.d", "file", "", "/x.d/file"},
        {"/x/name.", "/x", "name.", "", "/x/name."},
        {"//", "/", "/", "", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path::parent(c.path), c.parent) << c.path;
        EXPECT_EQ(path::lastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(path::extension(c.path), c.extension) << c.path;
        EXPECT_EQ(path::withoutExtension(c.path), c.withoutExtension) << c.path;
    }
    // A bare name has no folder unless the caller names one.
    EXPECT_EQ(path::parent("b.jpg", "."), ".");
    // The fallback is ignored as soon as the path has a folder of its own.
    EXPECT_EQ(path::parent("/a/b", "."), "/a");
}

TEST(Path, JoinAndExtensionsWithoutCase)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    };
    // One slash stands between the parts whether or not the folder ends in one. An empty folder
    // adds none, so a relative name stays relative.
    const Case cases[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/", "b", "/b"}, {"", "b", "b"}, {"rel", "b", "rel/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path::join(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    // The parent of a joined path is the folder again.
    EXPECT_EQ(path::parent(path::join("/a/b", "c.jpg")), "/a/b");

    // Case is ignored on both sides, and an empty extension matches a name that has none.
    EXPECT_TRUE(path::hasExtension("/a/IMG.JPG", "jpg"));
    EXPECT_TRUE(path::hasExtension("b.Wav", "WAV"));
    EXPECT_FALSE(path::hasExtension("c.jpeg", "jpg"));
    EXPECT_FALSE(path::hasExtension(".profile", "profile"));
    EXPECT_TRUE(path::hasExtension("noext", ""));
}
