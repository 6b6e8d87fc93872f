// The backup function in the browse window: the real bundle opened by its command,
// the folder tree with check boxes beside it, ticked folders reaching the function,
// and the layout given back when the function is left.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "platform/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace browsetest;

namespace {

// Depth-first search that tests the view itself before its subviews and returns the first table
// owning a column with this identifier. The tests find a table by its column ("path" for the
// ticked folders, "name" for the albums), so they do not depend on where it sits in the layout. A
// null view gives nullptr, which covers the case of no function view.
pf::TableView* tableWithColumn(pf::View* v, const std::string& id) {
    if (!v) return nullptr;
    if (auto* t = dynamic_cast<pf::TableView*>(v); t && t->columnWithIdentifier(id) >= 0) return t;
    for (const auto& s : v->subviews())
        if (auto* t = tableWithColumn(s.get(), id)) return t;
    return nullptr;
}

class BrowseBackup : public BrowseFixture {
protected:
    // The steps depend on their order: the catalogue library, the bundle and the folders must
    // exist before the window is made and started. A failed ASSERT here ends SetUp and skips the
    // test body, but TearDown still runs.
    void SetUp() override {
        BrowseFixture::SetUp();
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_BUILD_BUNDLE_DIR) + "/PlugIns/TevBackup.plugin");
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
        for (const char* d : {"pictures/Trip", "pictures/Home"}) fs::create_directories(tempDir() + "/" + d);
        // Stored before makeWindow, so the path is already in the defaults when the window is
        // built and started.
        defaults().setObject_forKey(pf::Value(tempDir() + "/pictures"), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        // Only type 37 is answered with a bundle; every other type gets nullptr. The closure holds
        // its own shared_ptr, so the bundle lives at least as long as the provider.
        window_->setPluginBundleProvider([b = bundle_](std::int32_t type) { return type == 37 ? b : nullptr; });
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto first = window_->firstThumbnailView();
        ASSERT_TRUE(first);
        // The tests start from a window at rest: the first thumbnail view has stopped loading and
        // its thread has ended, so later changes come from the test's own commands.
        ASSERT_TRUE(spinUntil([&] { return !first->isLoading() && !first->isThumbThreadRunning(); }));
    }
    // The reverse of SetUp: the fixture's hold on the window is dropped before the library it may
    // read is released. Resetting an empty pointer is harmless, so this also works after a SetUp
    // that stopped early.
    void TearDown() override {
        window_.reset();
        TevDatabase::releaseLibrary();
        BrowseFixture::TearDown();
    }
    // Tag 373 is the command that brings up type 37. The three short turns of the run loop let
    // work queued by the command run before the caller looks at the window.
    void open() {
        window_->doPluginToolButton_tag(nullptr, 373);
        for (int i = 0; i < 3; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
    }
    // Tag 311 goes back to the browse function, type 3, with the same three turns for queued work.
    void leave() {
        window_->doPluginToolButton_tag(nullptr, 311);
        for (int i = 0; i < 3; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
    }
    // Reads the function's folder list through its data source, top row first. A missing function
    // or table yields the single entry "<no list>" instead of an empty vector, so a check for an
    // empty list cannot pass just because there is no list.
    std::vector<std::string> listedFolders() {
        std::vector<std::string> out;
        auto plugin = window_->currentPlugin();
        pf::TableView* t = plugin ? tableWithColumn(window_->functionHost().view().get(), "path") : nullptr;
        if (!t) return {"<no list>"};
        for (long r = 0; r < t->numberOfRows(); ++r) out.push_back(t->dataSource()->tableView_objectValueForTableColumn_row(*t, nullptr, r).stringValue());
        return out;
    }
    std::shared_ptr<pf::Bundle> bundle_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

// Two rounds in one window: the second proves that leaving put back everything that opening relies
// on, and that opening a second time gives the same layout.
TEST_F(BrowseBackup, TheCommandOpensTheFunctionBesideATreeWithCheckBoxes) {
    auto& c = *window_;
    // Frame and divider thickness are copied once, before the first opening. Both rounds compare
    // with these values, so a few points lost per round would show up instead of becoming the new
    // reference.
    const pf::Rect tree = c.treeView()->frame();
    const double thickness = c.getSplitView()->dividerThickness();
    for (int round = 0; round < 2; ++round) {
        open();
        ASSERT_EQ(c.getCurrentPluginType(), 37) << round;
        ASSERT_NE(c.backupPlaceholderView(), nullptr);
        EXPECT_EQ(c.treeViewParent()->frame().width(), 268);
        // The tree gives up 28 points of height while the function is open: a tree 500 high
        // becomes 472, and must be 500 again after leaving.
        EXPECT_EQ(c.treeView()->frame().height(), tree.height() - 28);
        ASSERT_NE(c.treeViewFolderButtonsParent(), nullptr);
        EXPECT_TRUE(c.treeViewFolderButtonsParent()->isHidden());
        ASSERT_NE(c.treeViewBackupAddButtonParentInFolder(), nullptr);
        EXPECT_FALSE(c.treeViewBackupAddButtonParentInFolder()->isHidden());
        // The concrete type is needed for the knob and collapse checks. The pointer is used again
        // after leave(), so the split view has to be the same object throughout the round.
        auto* split = dynamic_cast<ZRHorizontalSplitView*>(c.getSplitView().get());
        ASSERT_NE(split, nullptr);
        // Thickness 0, a hidden knob and no collapsing go together: while the function is open the
        // divider takes no room and the tree pane cannot be folded away.
        EXPECT_EQ(split->dividerThickness(), 0);
        EXPECT_TRUE(split->isKnobHidden());
        EXPECT_FALSE(split->canCollapse());
        FolderView* folders = c.bwcFolderView();
        ASSERT_NE(folders, nullptr);
        EXPECT_TRUE(folders->isCheckBoxMode());
        EXPECT_EQ(c.sourceListSelectedTabIdentifier(), "folder");

        // Ticks reach the function's list; the last untick empties it.
        const std::string trip = tempDir() + "/pictures/Trip", home = tempDir() + "/pictures/Home";
        // In the second round this also shows that nothing ticked in the first one is carried
        // over.
        EXPECT_TRUE(listedFolders().empty());
        ASSERT_TRUE(folders->setChecked(trip, true));
        ASSERT_TRUE(folders->setChecked(home, true));
        // The list keeps the order of ticking. Sorted by name, Home would come before Trip.
        EXPECT_EQ(listedFolders(), (std::vector<std::string>{trip, home}));
        // Ticking the parent replaces its ticked children: {Trip, Home} becomes {pictures}, so no
        // folder is listed both by itself and through its parent. Unticking the parent then leaves
        // nothing, and the two children do not come back.
        ASSERT_TRUE(folders->setChecked(tempDir() + "/pictures", true));
        EXPECT_EQ(listedFolders(), (std::vector<std::string>{tempDir() + "/pictures"}));
        ASSERT_TRUE(folders->setChecked(tempDir() + "/pictures", false));
        EXPECT_TRUE(listedFolders().empty());

        leave();
        EXPECT_EQ(c.getCurrentPluginType(), 3);
        EXPECT_EQ(c.backupPlaceholderView(), nullptr);
        EXPECT_EQ(c.treeView()->frame().width(), 260) << round;
        EXPECT_EQ(c.treeView()->frame().height(), tree.height()) << round;
        EXPECT_FALSE(c.treeViewFolderButtonsParent()->isHidden());
        EXPECT_TRUE(c.treeViewBackupAddButtonParentInFolder()->isHidden());
        // The folder view outlives the function and only changes mode, which is why the pointer
        // taken while it was open is still used here.
        EXPECT_FALSE(folders->isCheckBoxMode());
        EXPECT_TRUE(folders->checkedPaths().empty());
        EXPECT_EQ(split->dividerThickness(), thickness);
        EXPECT_FALSE(split->isKnobHidden());
        EXPECT_TRUE(split->canCollapse());
    }
}

// Covers the case where tree and function disagree: the tick stays in the tree while the
// function's list is empty, and only the button brings them together again.
TEST_F(BrowseBackup, TheAddButtonHandsTheTicksOverAgain) {
    auto& c = *window_;
    open();
    ASSERT_EQ(c.getCurrentPluginType(), 37);
    const std::string trip = tempDir() + "/pictures/Trip";
    ASSERT_TRUE(c.bwcFolderView()->setChecked(trip, true));
    // The function's list is emptied behind the tree's back, as a new session's is.
    c.currentPlugin()->setObjectPath_sender({}, nullptr);
    // Without this check the last expectation could be met by the entry from the tick itself, and
    // would say nothing about the button.
    EXPECT_TRUE(listedFolders().empty());
    pf::Button* add = nullptr;
    // Only direct subviews are searched, and the last button found is kept; the title check below
    // confirms that it is the right one.
    for (const auto& v : c.treeViewBackupAddButtonParentInFolder()->subviews())
        if (auto* b = dynamic_cast<pf::Button*>(v.get())) add = b;
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->title(), "Add Ticked Folders");
    add->performClick();
    EXPECT_EQ(listedFolders(), std::vector<std::string>{trip});
    leave();
}

namespace {
// Adds the design name as a parameter, so each TEST_P of this fixture runs once per skin with the
// full SetUp and TearDown of BrowseBackup.
class BrowseBackupLooks : public BrowseBackup, public ::testing::WithParamInterface<const char*> {};
} // namespace

// The backup layout as a user sees it; with LUMIO_SHOT_DIR set the window is written
// there as backup-function-<skin>.png.
TEST_P(BrowseBackupLooks, TheTreeAndTheFunctionShowTheirControls) {
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    // One album with a picture, so that the album table shows a row.
    const std::string picture = tempDir() + "/pictures/Trip/IMG_0001.JPG";
    ASSERT_TRUE(writeTestJPEG(picture, 320, 200));
    {
        // The references live in their own block and are gone before the function is opened.
        TevDB4Ref<ITevDB4AlbumDBMgr> albums;
        TevDB4Ref<ITevDB4FileDBMgr> files;
        TevDB4Ref<ITevDB4AlbumDBRecord> album;
        TevDB4Ref<ITevDB4FileDBRecord> file;
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()), kTevDB4_OK);
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()), kTevDB4_OK);
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4AlbumDBRecord, album.put()), kTevDB4_OK);
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, file.put()), kTevDB4_OK);
        album->SetName("Summer");
        std::uint64_t albumID = 0, fileID = 0;
        // The album goes in first because the call fills albumID, which the file record needs to
        // belong to that album.
        ASSERT_EQ(albums->AddAlbumRecord(album.get(), &albumID), kTevDB4_OK);
        file->SetFilePath(picture);
        file->SetFileName("IMG_0001.JPG");
        file->SetAlbumID(albumID);
        ASSERT_EQ(files->InsertFileRecord(file.get(), &fileID), kTevDB4_OK);
        // Committed before open(), so that both records are stored by the time the function fills
        // its album table.
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    auto& c = *window_;
    open();
    ASSERT_EQ(c.getCurrentPluginType(), 37);
    ASSERT_EQ(tableWithColumn(c.functionHost().view().get(), "name")->numberOfRows(), 1);
    c.bwcFolderView()->setChecked(tempDir() + "/pictures/Trip", true);
    // Lets pending layout and paint events finish before the window is grabbed.
    for (int i = 0; i < 5; ++i) pf::Application::processEvents();
    QImage shot = pf::ui::contentWidgetOf(c.window())->grab().toImage();
    // The picture is saved only when the variable is set; for the design "tsb" the name is
    // backup-function-tsb.png. The checks below run either way.
    if (const char* out = std::getenv("LUMIO_SHOT_DIR")) shot.save(QString::fromStdString(std::string(out) + "/backup-function-" + design + ".png"));
    // Every label and button text of the function fits its control.
    std::function<void(pf::View*)> check = [&](pf::View* v) {
        // Only fixed, non-empty labels are measured, since an editable field may hold text longer
        // than itself. One point of slack absorbs rounding: text 80.6 wide passes in a label 80
        // wide, text 81.5 wide does not.
        if (auto* t = dynamic_cast<pf::TextField*>(v); t && !t->isEditable() && !t->stringValue().empty()) {
            EXPECT_LE(t->font().sizeOfString(t->stringValue()).width, t->frame().width() + 1) << t->stringValue();
        }
        if (auto* b = dynamic_cast<pf::Button*>(v); b && !b->title().empty()) {
            // A button needs 16 points beyond its title for the borders: a title 70 wide asks for
            // a button of at least 86.
            EXPECT_LE(b->font().sizeOfString(b->title()).width + 16, b->frame().width()) << b->title();
        }
        // The lambda calls itself through the std::function it captures by reference; with auto it
        // could not name itself.
        for (const auto& s : v->subviews()) check(s.get());
    };
    check(c.functionHost().view().get());
    // The add button sits beside the folder tree, not in the function's own view, so it needs a
    // separate walk.
    if (auto* add = c.treeViewBackupAddButtonParentInFolder()) check(add);
    leave();
}

INSTANTIATE_TEST_SUITE_P(BothSkins, BrowseBackupLooks, ::testing::Values("tsb", "tsb2"));
