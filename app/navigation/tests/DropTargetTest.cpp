// The document area as a drop target: which drops it takes by tab and state,
// the offered operation by modifier, and where the files go.
#include "NavigationTestSupport.h"

#include "app/navigation/ZRDragAndDropView.h"

#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"

#include <gtest/gtest.h>

namespace {

// Puts drags to the drop view and checks whether it takes them, which operation it offers and
// which parent method receives the paths. Parent answers the view's questions from plain fields
// that a test changes between calls, and keeps the last list sent to each of its three receiving
// methods. The view follows such a change without being given the parent again, so it has to ask
// at the time of each call. drag() packs files, modifier flags and source into the dragging info
// that the view's methods take.
struct Parent : ZRDragAndDropViewParent {
    std::optional<std::string> tab = std::string("folder");
    std::optional<bool> sub, virtualFolder, search;
    std::vector<std::string> copied, moved, album;
    std::optional<std::string> getSelectedTabIdentifierInTreeTab() override { return tab; }
    std::optional<bool> isIncludeSubDirectoryInFolderTree() override { return sub; }
    std::optional<bool> isVirtualFolderSelected() override { return virtualFolder; }
    std::optional<bool> isInSearch() override { return search; }
    bool dropFilesToThumbnailViewForCopy(const std::vector<std::string>& p) override { copied = p; return true; }
    bool dropFilesToThumbnailViewForMove(const std::vector<std::string>& p) override { moved = p; return true; }
    void registerAlbum_defaultTargetAlbumID(const std::vector<std::string>& p) override { album = p; }
};

// The defaults describe a plain drag from another program: no modifier and no source object. Each
// drag gets a pasteboard of its own, so several can exist side by side in one test.
pf::DraggingInfo drag(const std::vector<std::string>& files, std::uint64_t flags = 0, pf::Object* source = nullptr) {
    pf::DraggingInfo info;
    info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
    info.pasteboard->declareTypes({pf::kPasteboardTypeFilenames});
    info.pasteboard->setFilenames(files);
    info.modifierFlags = flags;
    info.draggingSource = source;
    return info;
}

TEST(DropTarget, WhichDropsAreTaken) {
    navtest::setUpProcess();
    ZRDragAndDropView view(pf::Rect{0, 0, 100, 100});
    EXPECT_TRUE(view.canDragAndDrop()) << "no parent";
    Parent p;
    view.setParentObj(&p);
    struct Case {
        std::optional<std::string> tab;
        std::optional<bool> sub, vf, search;
        bool can;
    };
    // An empty optional, meaning no answer from the parent, blocks nothing. Including sub-folders
    // blocks the folder tab only: the album tab, or no tab at all, still takes the drop. On the
    // folder tab a virtual folder or a search each refuse it by themselves, and calendar is
    // refused without any flag.
    const Case cases[] = {
        {"folder", {}, {}, {}, true},     {"album", {}, {}, {}, true},       {"calendar", {}, {}, {}, false},
        {"folder", true, {}, {}, false},  {"album", true, {}, {}, true},     {"folder", false, {}, {}, true},
        {"folder", {}, true, {}, false},  {"folder", {}, {}, true, false},   {std::nullopt, true, {}, {}, true},
    };
    for (const auto& c : cases) {
        p.tab = c.tab;
        p.sub = c.sub;
        p.virtualFolder = c.vf;
        p.search = c.search;
        EXPECT_EQ(view.canDragAndDrop(), c.can) << c.tab.value_or("-");
    }
}

TEST(DropTarget, OperationsFollowTheModifiers) {
    navtest::setUpProcess();
    ZRDragAndDropView view;
    Parent p;
    view.setParentObj(&p);
    auto plain = drag({"/tmp/a.jpg"}), copy = drag({"/tmp/a.jpg"}, pf::AlternateKeyMask),
         both = drag({"/tmp/a.jpg"}, pf::AlternateKeyMask | pf::CommandKeyMask);
    EXPECT_EQ(view.draggingEntered(plain), pf::DragOperationMove);
    EXPECT_EQ(view.draggingEntered(copy), pf::DragOperationCopy);
    EXPECT_EQ(view.draggingUpdated(plain), pf::DragOperationMove);
    EXPECT_EQ(view.draggingUpdated(copy), pf::DragOperationCopy);
    EXPECT_EQ(view.draggingUpdated(both), pf::DragOperationMove) << "Command wins over Option";
    p.search = true;
    // The same drag was offered Copy a moment ago, so the state is looked at on each update and
    // not only on entry.
    EXPECT_EQ(view.draggingUpdated(copy), pf::DragOperationNone);
}

TEST(DropTarget, FilesGoToTheFolderOrTheAlbum) {
    navtest::setUpProcess();
    std::string dir = navtest::makeTempDir("drop");
    navtest::writeFile(dir + "/a.jpg", std::string("\xff\xd8\xff\xe0", 4));
    navtest::writeFile(dir + "/notes.txt", "text");
    ZRDragAndDropView view;
    Parent p;
    view.setParentObj(&p);
    auto moveDrag = drag({dir + "/a.jpg"});
    // Called without draggingEntered or prepareForDragOperation before it, so move or copy has to
    // follow from this drag's own flags.
    EXPECT_TRUE(view.performDragOperation(moveDrag));
    EXPECT_EQ(p.moved, (std::vector<std::string>{dir + "/a.jpg"}));
    auto copyDrag = drag({dir + "/a.jpg"}, pf::AlternateKeyMask);
    EXPECT_TRUE(view.performDragOperation(copyDrag));
    EXPECT_EQ(p.copied, (std::vector<std::string>{dir + "/a.jpg"}));
    // A drag of this program is refused.
    pf::Object self;
    // The file is one that was taken just before, so the refusal comes from the source object.
    auto inner = drag({dir + "/a.jpg"}, 0, &self);
    EXPECT_FALSE(view.prepareForDragOperation(inner));
    // The album tab: only when a supported file is among them.
    p.tab = "album";
    auto text = drag({dir + "/notes.txt"});
    EXPECT_FALSE(view.prepareForDragOperation(text));
    auto mixed = drag({dir + "/notes.txt", dir + "/a.jpg"});
    EXPECT_TRUE(view.performDragOperation(mixed));
    // One supported file lets the whole list through: notes.txt goes along, and the order is kept.
    EXPECT_EQ(p.album, (std::vector<std::string>{dir + "/notes.txt", dir + "/a.jpg"}));
    EXPECT_EQ(ZRDragAndDropView::countSupportedFilesInArray({dir + "/notes.txt", dir + "/a.jpg"}), 1);
    // An empty list does nothing.
    p.moved.clear();
    p.tab = "folder";
    auto empty = drag({});
    // A drop without files still answers true.
    EXPECT_TRUE(view.performDragOperation(empty));
    EXPECT_TRUE(p.moved.empty());
}

} // namespace
