// Moving files from the browse window on real files and a catalogue on disk: the
// selection into a chosen folder (a RAW+JPEG pair together, a taken name numbered),
// the files into another album, the tree's folder nowhere when it is there already.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/folderview/FolderView.h"

#include <fstream>

using namespace librarytest;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// Adds to the library fixture what a move needs: albums, a selection, and scripted answers to the
// two choosers. The tests run the command by its action name, moveSelectedFiles:, with the answers
// already queued.
class BrowseMove : public LibraryPages {
protected:
    // Stores and commits an album and returns its id, which the tests hand to addFile. The checks
    // are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    std::uint64_t addAlbum(const std::string& name) {
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        auto rec = make<ITevDB4AlbumDBRecord>(IID_ITevDB4AlbumDBRecord);
        rec->SetName(name);
        std::uint64_t id = 0;
        EXPECT_EQ(albums->AddAlbumRecord(rec.get(), &id), kTevDB4_OK);
        EXPECT_EQ(albums->Commit(kTevDB4CommitAll), kTevDB4_OK);
        return id;
    }
    // Gives null once the view no longer holds the file, which the tests use to see that a moved
    // file has gone.
    TevKV3ThumbnailRef thumb(const std::string& n) { return view().thumbnailWithPath_ignoreFilter(path(n), true); }
    // Each name is added to the selection, so the old one is cleared first. The view is then made
    // first responder because the move acts on what has the focus: the thumbnails here, the folder
    // tree in the last test.
    void select(const std::vector<std::string>& names) {
        view().unselectAll();
        for (const auto& n : names) {
            ASSERT_TRUE(thumb(n)) << n;
            view().selectThumbnail_expandSelection_postNotification(thumb(n), true, false);
        }
        window_->window()->makeFirstResponder(&view());
    }
    // A throwaway item with the right action is enough to ask the window. No answer from
    // validateMenuItem counts as disabled.
    bool moveEnabled() {
        pf::MenuItem item("x", "moveSelectedFiles:");
        return window_->validateMenuItem(item).value_or(false);
    }
    // Must be called before the command, which runs the panel modally. An empty folder presses
    // Cancel. The name is captured by value because the handler runs after this function has
    // returned.
    static void chooseFolder(pf::testing::ModalScript& script, const std::string& folder) {
        script.answer("openPanel", pf::kModalResponseStop, [folder](pf::ModalWindow& w) {
            if (folder.empty()) pf::SavePanel::forWindow(w)->cancel();
            else pf::SavePanel::forWindow(w)->choosePaths({folder});
        });
    }
    // Picks the album of the title in the chooser and presses OK (empty: Cancel).
    static void chooseAlbum(pf::testing::ModalScript& script, const std::string& title) {
        // The code 0 is not an OK, so the outcome has to come from the button that the handler
        // presses.
        script.answer("ZRAlbumSelectDialog", 0, [title](pf::ModalWindow& w) {
            for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews()) {
                // Selecting and pressing happen in one pass over the subviews, so the pop-up has
                // to come before the OK button among them for the choice to count.
                if (auto* pop = dynamic_cast<pf::PopUpButton*>(v.get()); pop && !title.empty()) pop->selectItemWithTitle(title);
                if (auto* b = dynamic_cast<pf::Button*>(v.get()))
                    if (b->title() == ZRLocalize::getLocalizeObject()->getLocalizedString(title.empty() ? "IDGZ_CANCEL" : "IDGZ_OK"))
                        b->performClick();
            }
        });
    }
};

} // namespace

// The destination already holds an a.jpg, and only p.jpg of the pair is selected. This covers the
// numbering of a taken name and the partner that follows along.
TEST_F(BrowseMove, TheSelectionGoesIntoTheChosenFolderWithItsPartnersAndRecords) {
    for (const char* n : {"a.jpg", "p.jpg", "p.nef", "stay.jpg"}) addFile(n);
    const std::string dest = tempDir() + "/dest";
    fs::create_directories(dest);
    std::ofstream(dest + "/a.jpg") << "taken";
    auto& w = open(4);
    // The pair is set by hand, so the test does not depend on how the view finds partners.
    thumb("p.jpg")->setPairedThumbnail(thumb("p.nef"));
    select({"a.jpg", "p.jpg"});
    ASSERT_TRUE(moveEnabled());
    {
        // A cancelled chooser moves nothing.
        pf::testing::ModalScript script;
        chooseFolder(script, "");
        w.performAction("moveSelectedFiles:", nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(fs::exists(path("a.jpg")));
    }
    pf::testing::ModalScript script;
    chooseFolder(script, dest);
    w.performAction("moveSelectedFiles:", nullptr);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    // a.jpg becomes a_0.jpg because its name is taken, while the pair finds its names free and
    // keeps them.
    struct Where {
        const char* name;
        std::string now;
    } files[] = {{"a.jpg", dest + "/a_0.jpg"}, {"p.jpg", dest + "/p.jpg"}, {"p.nef", dest + "/p.nef"}};
    for (const auto& f : files) {
        EXPECT_FALSE(fs::exists(path(f.name))) << f.name;
        // The id at the new path must be the one the file had before: its record moved with it and
        // was not made anew.
        EXPECT_EQ(TevDatabase::fileIDOfFile(f.now), ids_[f.name]) << f.name;
    }
    // The file that was there first keeps its content, so the move did not overwrite it.
    std::ifstream taken(dest + "/a.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "taken");
    EXPECT_EQ(thumb("a.jpg"), nullptr);
    EXPECT_EQ(thumb("p.jpg"), nullptr);
    EXPECT_TRUE(thumb("stay.jpg"));
}

// Here the same command asks for an album instead of a folder. It changes the album in the
// catalogue and leaves the files where they are on disk.
TEST_F(BrowseMove, InTheLibraryTheFilesChangeAlbumAndOnlyThoseThatLeaveGo) {
    const std::uint64_t summer = addAlbum("Summer"), winter = addAlbum("Winter");
    addFile("s1.jpg", {.album = summer});
    addFile("s2.jpg", {.album = summer});
    addFile("w1.jpg", {.album = winter});
    auto& w = open(3);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    ASSERT_TRUE(spinUntil([&] { return shown({"s1.jpg", "s2.jpg", "w1.jpg"}); }));
    // The selection mixes a file that has to change album with one that is already in the target.
    select({"s1.jpg", "w1.jpg"});
    ASSERT_TRUE(moveEnabled());
    {
        pf::testing::ModalScript script;
        chooseAlbum(script, "");
        w.performAction("moveSelectedFiles:", nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(albumOfFile("s1.jpg"), summer);
    }
    pf::testing::ModalScript script;
    chooseAlbum(script, "Winter");
    w.performAction("moveSelectedFiles:", nullptr);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(albumOfFile("s1.jpg"), winter);
    // s2.jpg was not selected, so it stays in Summer although s1.jpg from the same album left.
    EXPECT_EQ(albumOfFile("s2.jpg"), summer);
    EXPECT_EQ(albumOfFile("w1.jpg"), winter);
    for (const char* n : {"s1.jpg", "s2.jpg", "w1.jpg"}) EXPECT_TRUE(fs::exists(path(n))) << n;
}

// With the focus in the tree the command moves the selected folder. The first move names the
// parent it is already in, the second a folder elsewhere.
TEST_F(BrowseMove, TheTreesFolderStaysWhereItIsOrGoesWithItsRecords) {
    fs::create_directories(folder_ + "/trip");
    // x.jpg is written straight to disk without a catalogue record, so it is checked by its path
    // alone; y.jpg, added later, is checked by its record.
    std::ofstream(folder_ + "/trip/x.jpg") << "x";
    addFile("here.jpg");
    auto& w = open(1);
    auto* tree = w.bwcFolderView();
    ASSERT_TRUE(tree);
    ASSERT_TRUE(tree->select(folder_ + "/trip"));
    w.window()->makeFirstResponder(tree);
    ASSERT_TRUE(moveEnabled());
    pf::testing::ModalScript script;
    // The chosen folder already contains trip, namely the folder being moved. Treating that as a
    // taken name would give trip_0, which the check below rules out.
    chooseFolder(script, folder_);
    w.performAction("moveSelectedFiles:", nullptr);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_TRUE(fs::exists(folder_ + "/trip/x.jpg"));
    EXPECT_FALSE(fs::exists(folder_ + "/trip_0"));
    // Into another folder: the folder goes with the records below it.
    addFile("trip/y.jpg");
    const std::string dest = tempDir() + "/dest";
    fs::create_directories(dest);
    // The folder is selected and the tree focused again, so the second move does not rely on what
    // the first one left behind.
    ASSERT_TRUE(tree->select(folder_ + "/trip"));
    w.window()->makeFirstResponder(tree);
    chooseFolder(script, dest);
    w.performAction("moveSelectedFiles:", nullptr);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_FALSE(fs::exists(folder_ + "/trip"));
    EXPECT_TRUE(fs::exists(dest + "/trip/x.jpg"));
    // The record of a file below the moved folder must be found under the new path with its old
    // id.
    EXPECT_EQ(TevDatabase::fileIDOfFile(dest + "/trip/y.jpg"), ids_["trip/y.jpg"]);
}
