// A catalogue at the folder of earlier builds comes to its place once, on real
// folders: by a rename on one file system, by a verified copy across two, and
// never over a catalogue already at the new place.
#include "app/shell/TevOldCatalogueFolder.h"

#include "ProgramSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string contentOf(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A catalogue folder with a database, a cache file in a sub-folder and a link.
void writeCatalogue(const fs::path& folder, const std::string& mark)
{
    fs::create_directories(folder / "Photos" / "2026");
    std::ofstream(folder / "TevDB4.sqlite", std::ios::binary) << "catalogue " << mark << std::string(100000, 'x');
    std::ofstream(folder / "Photos" / "2026" / "edit.jpg", std::ios::binary) << "edited " << mark;
    fs::create_symlink("Photos/2026", folder / "latest");
}

class OldCatalogueFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (std::string* d : {&disk, &otherDisk}) {
            std::string t = (d == &disk ? std::string("/tmp") : std::string("/dev/shm")) + "/oldcat-XXXXXX";
            ASSERT_NE(::mkdtemp(t.data()), nullptr);
            *d = t;
        }
    }
    void TearDown() override
    {
        fs::remove_all(disk);
        fs::remove_all(otherDisk);
    }
    std::string disk, otherDisk;
};

} // namespace

TEST_F(OldCatalogueFolder, MovesOnceWithEveryFileOnOneOrTwoFileSystems)
{
    using Outcome = TevOldCatalogueFolder::Outcome;
    struct Case {
        const char* what;
        bool acrossFileSystems;
        bool emptyFolderAtNewPlace;
    };
    const Case cases[] = {{"rename", false, false}, {"rename over an empty folder", false, true},
                          {"verified copy to another file system", true, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const fs::path base = k.acrossFileSystems ? fs::path(otherDisk) : fs::path(disk);
        const fs::path oldFolder = base / k.what / "Application Support/TEVARNE/TEVARNE Lumio 3";
        const fs::path newFolder = fs::path(disk) / k.what / "new/TEVARNE/TEVARNE Lumio 3";
        writeCatalogue(oldFolder, k.what);
        if (k.emptyFolderAtNewPlace)
            fs::create_directories(newFolder);
        const auto r = TevOldCatalogueFolder::moveToCurrentPlace(oldFolder, newFolder);
        EXPECT_EQ(r.outcome, Outcome::Moved) << r.reason;
        EXPECT_FALSE(fs::exists(oldFolder));
        // The emptied folders of the old place go with it.
        EXPECT_FALSE(fs::exists(base / k.what / "Application Support"));
        EXPECT_EQ(contentOf(newFolder / "TevDB4.sqlite"), std::string("catalogue ") + k.what + std::string(100000, 'x'));
        EXPECT_EQ(contentOf(newFolder / "latest" / "edit.jpg"), std::string("edited ") + k.what);
        EXPECT_TRUE(fs::is_symlink(newFolder / "latest"));
        EXPECT_FALSE(fs::exists(newFolder.string() + ".moving"));
        // Once: the next start finds nothing to move.
        EXPECT_EQ(TevOldCatalogueFolder::moveToCurrentPlace(oldFolder, newFolder).outcome, Outcome::NothingToMove);
    }
}

TEST_F(OldCatalogueFolder, LeavesTheOldCatalogueWhereItIsWhenTheMoveCannotBeSafe)
{
    using Outcome = TevOldCatalogueFolder::Outcome;
    // A catalogue already at the new place: neither is touched.
    const fs::path oldFolder = fs::path(disk) / "old/TEVARNE Lumio 3", newFolder = fs::path(disk) / "new/TEVARNE Lumio 3";
    writeCatalogue(oldFolder, "old");
    writeCatalogue(newFolder, "new");
    auto r = TevOldCatalogueFolder::moveToCurrentPlace(oldFolder, newFolder);
    EXPECT_EQ(r.outcome, Outcome::LeftInPlace);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_EQ(r.oldFolder, oldFolder.string());
    EXPECT_EQ(contentOf(oldFolder / "Photos/2026/edit.jpg"), "edited old");
    EXPECT_EQ(contentOf(newFolder / "Photos/2026/edit.jpg"), "edited new");

    // A new place that cannot be made (its parent is a file): the old one stays whole.
    const fs::path blocked = fs::path(otherDisk) / "blocked";
    std::ofstream(blocked) << "a file";
    r = TevOldCatalogueFolder::moveToCurrentPlace(oldFolder, blocked / "TEVARNE Lumio 3");
    EXPECT_EQ(r.outcome, Outcome::LeftInPlace);
    EXPECT_EQ(contentOf(oldFolder / "TevDB4.sqlite"), "catalogue old" + std::string(100000, 'x'));

    // Nothing at the old place, or the old place is the new one: nothing to do.
    EXPECT_EQ(TevOldCatalogueFolder::moveToCurrentPlace(fs::path(disk) / "none", newFolder).outcome, Outcome::NothingToMove);
    EXPECT_EQ(TevOldCatalogueFolder::moveToCurrentPlace(newFolder, newFolder.string() + "/").outcome,
              Outcome::NothingToMove);
    EXPECT_TRUE(fs::exists(newFolder / "TevDB4.sqlite"));
}

// The real program finds its catalogue at the old place, brings it to the new one
// before opening it, and the settings that named the old folder follow.
TEST(OldCatalogueFolderAtStart, TheProgramMovesItsCatalogueAndOpensItAtTheNewPlace)
{
    lumiotest::Sandbox box(LUMIO_PROGRAM_PATH);
    const std::string newFolder = box.root + "/data/TEVARNE/TEVARNE Lumio 3";
    const std::string oldFolder = box.root + "/data/Application Support/TEVARNE/TEVARNE Lumio 3";
    {
        // A first run makes a real catalogue; it is then put where earlier builds kept it.
        lumiotest::ProgramRun first(box);
        ASSERT_TRUE(first.waitForLine("launch complete: browse window shown")) << first.rest();
        first.terminate();
        ASSERT_EQ(first.wait(), 0);
    }
    ASSERT_TRUE(fs::exists(newFolder + "/TevDB4.sqlite"));
    fs::create_directories(fs::path(oldFolder).parent_path());
    fs::rename(newFolder, oldFolder);
    std::ofstream(oldFolder + "/mark.txt") << "kept";
    const std::string db = contentOf(oldFolder + "/TevDB4.sqlite");
    const std::string settings = box.root + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist";
    auto saved = pf::PropertyList::readFromFile(settings);
    ASSERT_TRUE(saved.ok());
    pf::Dictionary d = saved.value().dictionaryValue();
    d["TevUDDBDirectory"] = pf::Value("~/data/Application Support/TEVARNE/TEVARNE Lumio 3");
    auto bytes = pf::PropertyList::writeXML(pf::Value(d));
    std::ofstream(settings, std::ios::binary).write(reinterpret_cast<const char*>(bytes.value().data()),
                                                    std::streamsize(bytes.value().size()));

    lumiotest::ProgramRun second(box);
    ASSERT_TRUE(second.waitForLine("launch complete: browse window shown")) << second.rest();
    second.terminate();
    ASSERT_EQ(second.wait(), 0);
    EXPECT_FALSE(fs::exists(box.root + "/data/Application Support"));
    EXPECT_EQ(contentOf(newFolder + "/mark.txt"), "kept");
    EXPECT_GE(fs::file_size(newFolder + "/TevDB4.sqlite"), db.size() / 2);
    saved = pf::PropertyList::readFromFile(settings);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value().dictionaryValue().count("TevUDDBDirectory"), 0u);
}
