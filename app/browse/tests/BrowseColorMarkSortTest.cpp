// Colour marks, the colour-mark filter, sorting and the upload-flag filter of the
// browse window, on a real catalogue and real folders.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/browse/ZRBrowsSortFilter.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "platform/PropertyList.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/ui/ZRButton.h"

#include <QImageReader>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
using browsetest::writeTestJPEG;
namespace fs = std::filesystem;

namespace {

// Sets access and modification time to the same whole second. It returns false when utimes fails,
// for example on a path that does not exist, so callers can assert on it.
bool setModificationTime(const std::string& path, long seconds) {
    struct timeval tv[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimes(path.c_str(), tv) == 0;
}

// Passing false keeps the view's filters in force, so the result holds the visible files in
// display order. Comparing it with a list of names checks filtering and sorting together.
std::vector<std::string> shownNames(TevKV3ThumbnailView& v) {
    std::vector<std::string> names;
    for (const auto& t : v.thumbnailsIgnoreFilter(false)) names.push_back(t->fileName());
    return names;
}

// Tests call openFolder() first and show() second: show() opens whatever folder_ holds, and
// view(), thumb(), select(), send() and validate() dereference window_, which is null until then.
class BrowseMarksAndSort : public BrowseFixture {
protected:
    // The base set-up has to come first because the catalogue is created inside the test's
    // temporary folder. Each test thus starts with a catalogue of its own and cannot see marks
    // left by another.
    void SetUp() override {
        BrowseFixture::SetUp();
        auto st = TevDatabase::initializeLibrary(tempDir() + "/catalogue");
        ASSERT_TRUE(st.ok()) << st.errorMessage();
    }
    // The window goes away while the catalogue is still open, and the temporary folder is left to
    // the base class at the end. The sort file hook is static and would otherwise carry over into
    // the next test.
    void TearDown() override {
        window_.reset();
        TevDatabase::releaseLibrary();
        TevKV3ThumbnailDataSourceDirectory::setCustomSortInfoPathHook(nullptr);
        BrowseFixture::TearDown();
    }
    // A folder of JPEG files; the window opens on it and lists them.
    std::string openFolder(const std::vector<std::string>& names) {
        // Also remembers the folder for show(), thumb() and markOf(), which build their paths from
        // folder_.
        folder_ = tempDir() + "/pictures";
        fs::create_directories(folder_);
        for (const auto& n : names) EXPECT_TRUE(writeTestJPEG(folder_ + "/" + n)) << n;
        return folder_;
    }
    // The start folder is read from the defaults, so it must be stored before the window is made.
    // count is the full number of files, hidden ones included. The reference returned is good
    // until window_ is reset.
    ZRBrowsWindowController& show(std::size_t count) {
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto first = window_->firstThumbnailView();
        EXPECT_TRUE(first);
        // Listing goes on while the event loop spins. Both conditions are needed: a view that is
        // not loading may still lack files, and the right count alone does not say that loading
        // has ended.
        EXPECT_TRUE(spinUntil([&] { return !first->isLoading() && first->numberOfThumbnailsIgnoreFilter(true) == count; }));
        return *window_;
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    // Looks past the filters, so a file hidden by the colour mark filter is still found. The path
    // must be spelled exactly as openFolder() joined it.
    TevKV3ThumbnailRef thumb(const std::string& name) {
        return view().thumbnailWithPath_ignoreFilter(folder_ + "/" + name, true);
    }
    // Replaces the selection rather than adding to it: everything is unselected, then each file
    // extends the selection. The last argument suppresses the notification, so tests see what the
    // selection itself brings about.
    void select(const std::vector<std::string>& names) {
        view().unselectAll();
        for (const auto& n : names) view().selectThumbnail_expandSelection_postNotification(thumb(n), true, false);
    }
    // The sender is null, so this suits commands that work from the tag alone. The sort commands
    // 250 to 261 read their sender's menu and are sent with a real item instead.
    void send(ZRBrowseCommandTag tag) { window_->doPluginToolButton_tag(nullptr, tag); }
    // Validation writes the state and title into the item it is given, so a throwaway item
    // carrying just the tag is enough to read them back. A window that gives no answer counts as
    // disabled.
    bool validate(ZRBrowseCommandTag tag, int* state = nullptr, std::string* title = nullptr) {
        pf::MenuItem item("x", "doPluginToolButton:");
        item.setTag(tag);
        bool on = window_->validateMenuItem(item).value_or(false);
        if (state) *state = item.state();
        if (title) *title = item.title();
        return on;
    }
    // Reads the catalogue, not the thumbnail in the view. Tests compare it with
    // thumb(name)->colorMark() to see that both were updated.
    int markOf(const std::string& name) { return ZRDBColorMark::markNumForPath(folder_ + "/" + name); }

    std::string folder_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(BrowseMarksAndSort, ToolButtonsFollowTheSelectionAtOnce) {
    openFolder({"a.jpg", "b.jpg"});
    auto& c = show(2);
    // The shown strip: the function's tool view when it has one, else the window's own.
    auto button = [&](int tag) -> std::shared_ptr<pf::Button> {
        // The cast gives null both when the function has no tool view and when that view is of
        // another type. A bar without the tag also falls through to the window's own strip.
        if (auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(c.functionHost().toolView().get()))
            if (auto b = bar->buttonWithTag(tag)) return b;
        for (const auto& b : c.toolStripButtons())
            if (b->tag() == tag) return b;
        return nullptr;
    };
    for (int tag : {121, 63}) {
        auto b = button(tag);
        ASSERT_TRUE(b) << tag;
        // The button is fetched once and read straight after each change, with no spinning of the
        // event loop. An update put off to a later event would fail here.
        view().unselectAll();
        EXPECT_FALSE(b->isEnabled()) << tag << " with nothing selected";
        select({"a.jpg"});
        EXPECT_TRUE(b->isEnabled()) << tag << " with a picture selected";
    }
}

TEST_F(BrowseMarksAndSort, MarkCommandsToggleOnTheSelectionAndReachTheCatalogue) {
    openFolder({"a.jpg", "b.jpg", "c.jpg"});
    show(3);
    // With nothing selected there is no file to mark, so the command is disabled.
    EXPECT_FALSE(validate(700)) << "no selection";
    select({"a.jpg", "b.jpg"});
    EXPECT_TRUE(validate(700));
    EXPECT_TRUE(validate(703));
    // Tags 700, 701 and 702 stand for marks 1, 2 and 3, so the mark is the tag less 699. Tag 703
    // removes the mark.
    send(700);
    EXPECT_EQ(markOf("a.jpg"), 1);
    EXPECT_EQ(markOf("b.jpg"), 1);
    EXPECT_EQ(markOf("c.jpg"), 0);
    EXPECT_EQ(thumb("a.jpg")->colorMark(), 1);

    // Two of three have mark 1: all three get it; pressed again, all lose it.
    select({"a.jpg", "b.jpg", "c.jpg"});
    // At this point a.jpg and b.jpg have mark 1 and c.jpg has 0. A mark is taken away only when
    // the whole selection has it, so the first press fills in c.jpg and the second clears all
    // three.
    send(700);
    for (auto n : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_EQ(markOf(n), 1) << n;
    send(700);
    for (auto n : {"a.jpg", "b.jpg", "c.jpg"}) {
        EXPECT_EQ(markOf(n), 0) << n;
        EXPECT_EQ(thumb(n)->colorMark(), 0) << n;
    }

    // Another mark replaces the one a file has; 703 clears it.
    select({"b.jpg"});
    // b.jpg has no mark here and goes 0, 2, 3, 0. Asking for a different mark is not a toggle: 702
    // on a file with mark 2 gives 3 directly.
    send(701);
    EXPECT_EQ(markOf("b.jpg"), 2);
    send(702);
    EXPECT_EQ(markOf("b.jpg"), 3);
    send(703);
    EXPECT_EQ(markOf("b.jpg"), 0);
}

TEST_F(BrowseMarksAndSort, AMarkReachesThePairedFileAndGroupMembersToggleTogether) {
    openFolder({"p.jpg", "q.jpg"});
    auto& c = show(2);
    // No p.NEF is written to the folder. Marks are stored by path, so a thumbnail made from the
    // path is enough to follow the mark to the paired file.
    auto raw = TevKV3Thumbnail::thumbnailWithPath(folder_ + "/p.NEF");
    auto jpeg = thumb("p.jpg");
    jpeg->setPairedThumbnail(raw);
    // This call takes the mark number itself, not a command tag, and is given the JPEG alone. The
    // raw file is reached through the pairing.
    c.addColorMark_toThumbnails(1, {jpeg});
    EXPECT_EQ(ZRDBColorMark::markNumForPath(folder_ + "/p.NEF"), 1);
    EXPECT_EQ(raw->colorMark(), 1);

    // The toggle decision walks a group through its members.
    auto group = std::make_shared<TevKV3Thumbnail>();
    group->setKind(kTevThumbKindGroup);
    auto q = thumb("q.jpg");
    group->setMemberThumbnails({jpeg, q});
    // jpeg still has mark 1 from the step above, so both members are set to 2 to make the group
    // uniform. A request for 2 then yields 0, meaning remove.
    q->setColorMark(2);
    jpeg->setColorMark(2);
    EXPECT_EQ(ZRBrowsWindowController::newColorMarkWithRequest_thumbnails(2, {group}), 0);
    // With one member at 0 and the other at 2 the group is mixed, so the request stands and gives
    // 2. An empty list gives 0 for whatever mark is asked.
    q->setColorMark(0);
    EXPECT_EQ(ZRBrowsWindowController::newColorMarkWithRequest_thumbnails(2, {group}), 2);
    EXPECT_EQ(ZRBrowsWindowController::newColorMarkWithRequest_thumbnails(3, {}), 0);
}

TEST_F(BrowseMarksAndSort, TheFilterFlagFollowsTheCommandsAsATable) {
    struct Row {
        unsigned before;
        ZRBrowseCommandTag tag;
        unsigned after;
    };
    // Tags 1611 to 1614 flip the bits 1, 2, 4 and 64, and 1610 clears them all. When all four bits
    // would be on the flag returns to 0, since that shows the same files as no filter: 7 with 64
    // added is 71, which becomes 0. A tag outside the range, such as 1700, leaves the flag alone.
    const Row rows[] = {{0, 1611, 1}, {1, 1612, 3}, {3, 1613, 7}, {7, 1614, 0}, {0, 1614, 64},
                        {1, 1611, 0}, {5, 1610, 0}, {5, 1700, 5}, {64, 1612, 66}};
    for (const auto& r : rows)
        EXPECT_EQ(ZRBrowsWindowController::colorMarkFilterFlagAfterTag(r.before, r.tag), r.after)
            << r.before << " " << r.tag;
}

TEST_F(BrowseMarksAndSort, TheFilterShowsMarkedFilesFromTheCatalogue) {
    openFolder({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    // The marks are written before the window opens, so the thumbnails can have them only by
    // reading the catalogue during the listing. d.jpg stays without a mark for the bit 64.
    ASSERT_TRUE(ZRDBColorMark::mark_which({folder_ + "/a.jpg"}, 1));
    ASSERT_TRUE(ZRDBColorMark::mark_which({folder_ + "/b.jpg"}, 2));
    ASSERT_TRUE(ZRDBColorMark::mark_which({folder_ + "/c.jpg"}, 3));
    auto& c = show(4);
    // The listing's marks come from the catalogue.
    EXPECT_EQ(thumb("b.jpg")->colorMark(), 2);

    struct Step {
        ZRBrowseCommandTag tag;
        unsigned flag;
        std::vector<std::string> shown;
    };
    // The steps build on each other, since the flag is not reset between them: 0, 1, 3, 67, then
    // 1613 would complete all four bits and gives 0, the next 1613 gives 4, and 1610 clears it.
    // Reordering the rows changes the expected flags.
    const Step steps[] = {
        {1611, 1, {"a.jpg"}},
        {1612, 3, {"a.jpg", "b.jpg"}},
        {1614, 67, {"a.jpg", "b.jpg", "d.jpg"}},
        {1613, 0, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}},
        {1613, 4, {"c.jpg"}},
        {1610, 0, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(validate(s.tag));
        send(s.tag);
        EXPECT_EQ(view().colorMarkSelectionFlag(), s.flag) << s.tag;
        EXPECT_EQ(shownNames(view()), s.shown) << s.tag;
        // Buttons and menu check marks follow the flag.
        for (ZRBrowseCommandTag t = 1610; t <= 1614; ++t) {
            int state = -1;
            validate(t, &state);
            // Indexed by tag less 1610. The first entry is a filler, because 1610 has no bit of
            // its own and is on exactly when the flag is 0. With flag 67 the items 1611, 1612 and
            // 1614 are on.
            const unsigned bits[] = {0, 1, 2, 4, 64};
            const bool on = t == 1610 ? s.flag == 0 : (s.flag & bits[t - 1610]) != 0;
            EXPECT_EQ(state, on ? pf::OnState : pf::OffState) << s.tag << " item " << t;
            ASSERT_TRUE(c.colorMarkFilterButton(t));
            EXPECT_EQ(c.colorMarkFilterButton(t)->state(), on ? pf::OnState : pf::OffState) << s.tag << " button " << t;
            // The bezel is drawn in the state too.
            auto* drawn = dynamic_cast<ZRButton*>(c.colorMarkFilterButton(t));
            ASSERT_TRUE(drawn);
            // rfind with start position 0 can match only at the beginning, so a result of 0 means
            // the suffix starts with that text.
            EXPECT_EQ(drawn->currentStateSuffix().rfind(on ? "ON_" : "OFF_", 0), 0u) << s.tag << " button " << t;
        }
    }

}

TEST_F(BrowseMarksAndSort, FilterKeysTypedInTheThumbnailsReachTheFilterMenu) {
    openFolder({"a.jpg", "b.jpg"});
    auto& c = show(2);
    // The mark goes into the catalogue behind the window's back, after the listing. The refresh is
    // needed for the thumbnail to pick it up.
    ASSERT_TRUE(ZRDBColorMark::mark_which({folder_ + "/a.jpg"}, 2));
    c.doRefresh(nullptr);
    // During the reload thumb() may return null, so it is tested before its mark is read.
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && thumb("a.jpg") && thumb("a.jpg")->colorMark() == 2; }));
    // Backspace in the thumbnails deletes; files without a mark are picked from elsewhere.
    QWidget* thumbs = pf::ui::widgetOf(&view());
    QWidget* window = pf::ui::contentWidgetOf(c.getWindow());
    ASSERT_TRUE(thumbs && window);
    // The flag carries on from step to step. Key 2 gives 2 and shows a.jpg; key 1 adds bit 1 for a
    // flag of 3, still one file because none has mark 1; key 0 clears; Backspace gives 64 and
    // shows the unmarked b.jpg; key 0 clears again.
    struct Step {
        QWidget* to;
        int key;
        unsigned flag;
        std::size_t shown;
    } steps[] = {{thumbs, Qt::Key_2, 2, 1}, {thumbs, Qt::Key_1, 3, 1}, {thumbs, Qt::Key_0, 0, 2},
                 {window->window(), Qt::Key_Backspace, 64, 1}, {thumbs, Qt::Key_0, 0, 2}};
    for (const auto& s : steps) {
        // Qt's Ctrl corresponds to the menu items' CommandKeyMask, so the press is matched against
        // their key equivalents.
        QKeyEvent press(QEvent::KeyPress, s.key, Qt::ControlModifier);
        // sendEvent delivers the key before it returns and does not take ownership, so the event
        // can live on the stack and the flag can be read at once.
        QApplication::sendEvent(s.to, &press);
        EXPECT_EQ(view().colorMarkSelectionFlag(), s.flag) << s.key;
        EXPECT_EQ(view().numberOfThumbnails(), s.shown) << s.key;
    }
}

TEST_F(BrowseMarksAndSort, MarkNamesComeFromTheCatalogue) {
    openFolder({"a.jpg"});
    // The name belongs to mark 2, which appears under two tags: 1612 in the filter menus and 701
    // among the marking commands. Both have to show it.
    ASSERT_TRUE(ZRDBColorMark::colorMarkWhich(2)->setIdentifier("Keep"));
    auto& c = show(1);
    // Builds the pop-up's items from the catalogue's names, so it has to follow the renaming.
    c.setupColorMarkMenu();
    auto item = c.colorMarkPopMenu()->itemWithTag(1612);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "Keep");
    EXPECT_EQ(item->keyEquivalent(), "2");
    EXPECT_EQ(c.colorMarkPopMenu()->itemWithTag(1614)->keyEquivalent(), "\b");
    EXPECT_EQ(item->keyEquivalentModifierMask(), std::uint64_t(pf::CommandKeyMask));
    // The View menu's filter submenu carries the same names.
    pf::Menu* filter = nullptr;
    // The item with tag 1615 is the one that holds the filter submenu. It is searched for in each
    // top menu, so the test does not depend on its position. The plain pointer stays good because
    // the main menu keeps the submenu.
    for (const auto& top : c.mainMenu()->itemArray())
        if (top->submenu())
            if (auto holder = top->submenu()->itemWithTag(1615)) filter = holder->submenu().get();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->itemWithTag(1612)->title(), "Keep");
    std::string title;
    select({"a.jpg"});
    EXPECT_TRUE(validate(701, nullptr, &title));
    EXPECT_EQ(title, "Keep");

    // A swatch of three colours is 45 by 13 points.
    auto* b = c.colorMarkFilterButton(1611);
    ZRBrowsWindowController::setColors_to({pf::Color::colorWithSRGBRed(1, 0, 0), pf::Color::colorWithSRGBRed(0, 1, 0),
                                           pf::Color::colorWithSRGBRed(0, 0, 1)},
                                          b);
    ASSERT_TRUE(b->image());
    EXPECT_EQ(b->image()->size(), pf::Size(45, 13));
}

TEST_F(BrowseMarksAndSort, AMarkButtonOutsideTheSelectionMarksOnlyThatFile) {
    openFolder({"a.jpg", "b.jpg", "c.jpg"});
    auto& c = show(3);
    select({"a.jpg", "b.jpg"});
    // c.jpg lies outside the selection, so the click moves the selection to it and marks it alone.
    // The files selected before keep their marks.
    c.thumbnailView_clickedColorMarkOfThumbnail_markNumber(&view(), thumb("c.jpg"), 2);
    EXPECT_EQ(markOf("c.jpg"), 2);
    EXPECT_EQ(markOf("a.jpg"), 0);
    auto selected = view().selectedThumbnailsSetIgnoreFilter(false);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->fileName(), "c.jpg");
    EXPECT_EQ(thumb("c.jpg")->colorMark(), 2);

    // Inside the selection the whole selection is marked, without a toggle.
    select({"a.jpg", "c.jpg"});
    // c.jpg still has mark 2 from the first click and a.jpg has none. Both end with 2, and the
    // selection of two files stays as it was.
    c.thumbnailView_clickedColorMarkOfThumbnail_markNumber(&view(), thumb("a.jpg"), 2);
    EXPECT_EQ(markOf("a.jpg"), 2);
    EXPECT_EQ(markOf("c.jpg"), 2);
    EXPECT_EQ(view().selectedThumbnailsSetIgnoreFilter(false).size(), 2u);
}

TEST_F(BrowseMarksAndSort, SortKindsOrderGeneratedFilesAsATable) {
    // Names, formats and modification dates that each give a different order.
    struct File {
        const char* name;
        long mtime;
    };
    // By name the order is a, b, c, d; by date a, c, b, d; by extension bmp, jpg, png, tif, which
    // is d, c, a, b. As the three differ, a sort by the wrong key cannot pass.
    const File files[] = {{"b.tif", 3000}, {"a.png", 1000}, {"c.jpg", 2000}, {"d.bmp", 4000}};
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    openFolder(names);
    // Writing a file renews its date, so the dates are set after all files exist, and before
    // show() so that the listing reads them.
    for (const auto& f : files) ASSERT_TRUE(setModificationTime(folder_ + "/" + f.name, f.mtime));
    auto& c = show(4);

    struct Row {
        long kind;
        std::vector<std::string> order;
    };
    // An even kind is ascending and the odd kind after it is the same key descending, so each
    // right-hand list is the left-hand one reversed. 1000 goes by name, 1004 by format and 1006 by
    // modification date.
    const Row rows[] = {
        {1000, {"a.png", "b.tif", "c.jpg", "d.bmp"}}, {1001, {"d.bmp", "c.jpg", "b.tif", "a.png"}},
        {1004, {"d.bmp", "c.jpg", "a.png", "b.tif"}}, {1005, {"b.tif", "a.png", "c.jpg", "d.bmp"}},
        {1006, {"a.png", "c.jpg", "b.tif", "d.bmp"}}, {1007, {"d.bmp", "b.tif", "c.jpg", "a.png"}},
    };
    for (const auto& r : rows) {
        auto* pop = c.sortPopUpButton();
        // Picks the item as a user would, so the pop-up's action runs too. The index is looked up
        // by tag and not assumed.
        pop->userSelected(pop->indexOfItemWithTag(r.kind));
        EXPECT_EQ(view().sortKind(), r.kind);
        EXPECT_TRUE(spinUntil([&] { return shownNames(view()) == r.order; })) << r.kind;
        // 260 is the ascending item and 261 the descending one: kind 1004 checks 260, kind 1005
        // checks 261.
        EXPECT_EQ(c.sortFilter().checkedSortOptionMenu(), r.kind % 2 == 0 ? 260 : 261);
        EXPECT_EQ(c.sortFilter().thumbSortIndexAtFolder(), pop->indexOfSelectedItem());
        pf::MenuItem item("x", "doThumbSort:");
        item.setTag(r.kind);
        EXPECT_TRUE(c.validateMenuItem(item).value_or(false)) << r.kind;
        EXPECT_EQ(item.state(), pf::OnState) << r.kind;
    }
}

TEST_F(BrowseMarksAndSort, TheCustomOrderComesFromTheFoldersSortFile) {
    openFolder({"a.jpg", "b.jpg", "c.jpg"});
    const std::string sortFile = tempDir() + "/sortinfo/order.plist";
    // The hook sends the folder's sort file to a place inside the temporary folder. It is set
    // before show(), and it holds its own copy of the path because the static hook outlives this
    // statement.
    TevKV3ThumbnailDataSourceDirectory::setCustomSortInfoPathHook([sortFile](const std::string&) { return sortFile; });
    fs::create_directories(tempDir() + "/sortinfo");
    // The file is a plain array of names in the wanted order. c, a, b is neither the ascending nor
    // the descending name order, so it can come only from this file.
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(pf::Array{pf::Value("c.jpg"), pf::Value("a.jpg"), pf::Value("b.jpg")}),
                                              sortFile, pf::PropertyListFormat::XML, false)
                    .ok());
    // Custom sorting is switched on before the window opens; with it off, item 1008 is disabled,
    // as the end of this test shows.
    defaults().setBool_forKey(true, "zrUDUseThumbnailCustomSort");
    auto& c = show(3);
    pf::MenuItem custom("x", "doThumbSort:");
    custom.setTag(1008);
    EXPECT_TRUE(c.validateMenuItem(custom).value_or(false));
    // Index 8 is kind 1008, since the kind is 1000 plus the pop-up's index.
    c.sortPopUpButton()->userSelected(8);
    EXPECT_EQ(view().sortKind(), 1008);
    EXPECT_TRUE(spinUntil([&] { return shownNames(view()) == std::vector<std::string>{"c.jpg", "a.jpg", "b.jpg"}; }))
        << shownNames(view()).size();

    // Custom sort switched off while the pop-up shows the custom order: back to names.
    c.sortFilter().selectCustomOrder(true);
    // Switches custom sorting off. The order on show is then no longer available, so the pop-up,
    // the index remembered for the folder and the view's kind must all fall back together to 0 and
    // 1000.
    send(262);
    EXPECT_FALSE(c.sortFilter().useThumbnailCustomSort());
    EXPECT_EQ(c.sortPopUpButton()->indexOfSelectedItem(), 0);
    EXPECT_EQ(c.sortFilter().thumbSortIndexAtFolder(), 0);
    EXPECT_EQ(view().sortKind(), 1000);
    // The default is true here, so a window that gives no answer fails the check instead of
    // passing for a disabled item.
    EXPECT_FALSE(c.validateMenuItem(custom).value_or(true)) << "custom sort off";
    int state = -1;
    // Item 262 has its check mark while custom sorting is off.
    validate(262, &state);
    EXPECT_EQ(state, pf::OnState);
}

TEST_F(BrowseMarksAndSort, SortMenuCommandsPickKeyAndOrder) {
    openFolder({"a.jpg"});
    auto& c = show(1);
    // The sort commands read the on and off states of the items around their sender, so the test
    // builds a menu with the key items 250 to 254 and the order items 260 and 261, and keeps hold
    // of each to set its state.
    auto menu = pf::Menu::menuWithTitle("sort");
    std::map<long, pf::MenuItemRef> items;
    for (long t : {250, 251, 252, 253, 254, 260, 261}) {
        auto item = pf::MenuItem::itemWithTitle("x", "doPluginToolButton:");
        item->setTag(t);
        menu->addItem(item);
        items[t] = item;
    }
    struct Row {
        ZRBrowseCommandTag tag;
        std::vector<long> on; // items on before the command
        long index;           // pop-up index after
        long kind;
    };
    // The index is twice the key's place, plus 1 unless 260 is on: 251 has place 1, giving 2 with
    // 260 on and 3 without. The tags 252 and 253 are crossed, 252 leading to 6 and 7 and 253 to 4
    // and 5. An order command takes its key from the key item that is on, so 260 with 253 on gives
    // 4.
    const Row rows[] = {
        {251, {}, 3, 1003},    {251, {260}, 2, 1002}, {250, {260}, 0, 1000}, {252, {}, 7, 1007},
        {253, {260}, 4, 1004}, {261, {250}, 1, 1001}, {260, {253}, 4, 1004}, {254, {}, 8, 1008},
        {261, {}, 8, 1008}, // no key item on: the pop-up's current item again
    };
    for (const auto& r : rows) {
        // Each row starts from known item states, but the pop-up's index carries over. The last
        // row counts on the one before it having left index 8.
        for (auto& [t, item] : items) item->setState(std::count(r.on.begin(), r.on.end(), t) ? pf::OnState : pf::OffState);
        c.doPluginToolButton_tag(items[r.tag].get(), r.tag);
        EXPECT_EQ(c.sortPopUpButton()->indexOfSelectedItem(), r.index) << r.tag;
        EXPECT_EQ(view().sortKind(), r.kind) << r.tag;
    }
    EXPECT_EQ(c.sortPopUpButton()->indexOfSelectedItem(), 8);
    // Index 3 is an odd kind, 1003, so the descending item 261 is the one checked.
    c.sortPopUpButton()->userSelected(3);
    EXPECT_EQ(c.sortFilter().checkedSortOptionMenu(), 261);
    // Without a menu nothing happens.
    c.doPluginToolButton_tag(nullptr, 250);
    EXPECT_EQ(c.sortPopUpButton()->indexOfSelectedItem(), 3);
}

TEST_F(BrowseMarksAndSort, SortValidationByTabAndVisibleTypes) {
    openFolder({"a.jpg"});
    auto& c = show(1);
    // Index 2 is kind 1002: key 251 in ascending order. So 251 and 260 are on and the other key,
    // 250, is off.
    c.sortPopUpButton()->userSelected(2);
    int state = -1;
    EXPECT_TRUE(validate(251, &state));
    EXPECT_EQ(state, pf::OnState);
    EXPECT_TRUE(validate(260, &state));
    EXPECT_EQ(state, pf::OnState);
    EXPECT_TRUE(validate(250, &state));
    EXPECT_EQ(state, pf::OffState);

    pf::MenuItem item("x", "doThumbSort:");
    item.setTag(1005);
    EXPECT_TRUE(c.validateMenuItem(item).value_or(false));
    EXPECT_EQ(item.title(), "File Format, Descending");
    auto info = TevControlAreaDispInfo::dispInfo();
    // The mask has one setting per kind and not per key: with 0x7F kind 1004 stays enabled while
    // 1005, the same key descending, does not.
    info->setVisibleSortTypes(0x7F);
    c.thumbnailToolViewFolder()->setDispInfo(info);
    EXPECT_FALSE(c.validateMenuItem(item).value_or(true));
    item.setTag(1004);
    EXPECT_TRUE(c.validateMenuItem(item).value_or(false));

}

TEST_F(BrowseMarksAndSort, TheUploadFlagFilterToggles) {
    openFolder({"a.jpg", "b.jpg"});
    auto& c = show(2);
    // One of the two files has the flag, so the filter shows 1 file when on and 2 when off.
    thumb("a.jpg")->setSNSUploadFlag(1);
    struct Row {
        int before, after;
        std::size_t shown;
    };
    // A value of 1 turns to 0, and both 0 and 2 turn to 1. Only the value 1 counts as on for the
    // button and the menu item.
    const Row rows[] = {{0, 1, 1}, {1, 0, 2}, {2, 1, 1}};
    for (const auto& r : rows) {
        // Puts every view at the row's starting value, so a row does not depend on the one before
        // it.
        for (const auto& v : c.thumbsViewArray()) v->setSnsUploadFlagVisibility(r.before);
        EXPECT_TRUE(validate(16000));
        send(16000);
        EXPECT_EQ(view().snsUploadFlagVisibility(), r.after);
        EXPECT_EQ(view().numberOfThumbnails(), r.shown);
        ASSERT_TRUE(c.sortFilter().visibleOnlySNSUploadFlaggedFilesButton());
        EXPECT_EQ(c.sortFilter().visibleOnlySNSUploadFlaggedFilesButton()->state(), r.after == 1 ? pf::OnState : pf::OffState);
        auto* drawn = dynamic_cast<ZRButton*>(c.sortFilter().visibleOnlySNSUploadFlaggedFilesButton().get());
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->currentStateSuffix().rfind(r.after == 1 ? "ON_" : "OFF_", 0), 0u);
        int state = -1;
        validate(16000, &state);
        EXPECT_EQ(state, r.after == 1 ? pf::OnState : pf::OffState);
    }
    // The last row left the filter at 1. Setting 1 again must keep it, where a toggle would give
    // 0.
    c.turnVisibleOnlySNSUploadFlaggedFilesTo(1);
    EXPECT_EQ(view().snsUploadFlagVisibility(), 1);
    EXPECT_EQ(c.sortFilter().visibleOnlySNSUploadFlaggedFilesButton()->state(), pf::OnState);
}

namespace {
class LightBoxPlugin : public ZRPlugin {
public:
    std::vector<int> marks;
    int adjustedUploadButton = 0;
    ZRBrowsWindowController* window = nullptr;
    void doAddColorMarkFirst(pf::Object*) override { marks.push_back(1); }
    void doRemoveColorMark(pf::Object*) override { marks.push_back(0); }
    // Calls back into the window, as a function may.
    void adjustVisibleOnlySNSUploadFlaggedFilesButton() override {
        // Counted before the call back into the window, so a second round through the window would
        // show up as 2.
        ++adjustedUploadButton;
        if (window) window->adjustVisibleOnlySNSUploadFlaggedFilesButton();
    }
};
} // namespace

TEST_F(BrowseMarksAndSort, UnderTheLightBoxMarkCommandsGoToTheFunction) {
    openFolder({"a.jpg"});
    auto& c = show(1);
    select({"a.jpg"});
    auto plugin = std::make_shared<LightBoxPlugin>();
    plugin->window = &c;
    c.setPluginObject(plugin);
    // The plugin type in the current info makes the window hand the mark commands to the function,
    // so both the object and this info are set before the first command.
    c.setCurPluginInfo(ZRPluginInfo{ZRPluginTypeLightBox, 1, 0, 0});
    send(700);
    send(702); // the function has no third-mark command: nothing happens
    send(703);
    EXPECT_EQ(plugin->marks, (std::vector<int>{1, 0}));
    EXPECT_EQ(markOf("a.jpg"), 0) << "the browse thumbnails are left alone";
    // The function hears the button adjustment once, not again from inside.
    plugin->adjustedUploadButton = 0;
    c.adjustVisibleOnlySNSUploadFlaggedFilesButton();
    EXPECT_EQ(plugin->adjustedUploadButton, 1);
}

TEST_F(BrowseMarksAndSort, SizeStepsMoveTheSliderToTheNextFixedSize) {
    struct Row {
        long from;
        bool larger;
        long to;
    };
    // A step goes to the next fixed size in its direction, not to the nearest one: 61 down gives
    // 60, 480 down gives 320 and 300 up gives 320. At the ends, 60 and 640, the size stays.
    const Row rows[] = {{60, false, 60},   {61, false, 60},  {100, false, 80}, {700, false, 640}, {480, false, 320},
                        {639, true, 640}, {640, true, 640}, {60, true, 80},   {160, true, 240},  {300, true, 320}};
    openFolder({"a.jpg"});
    auto& c = show(1);
    for (const auto& r : rows) {
        // The row that starts at 700 needs a longer slider. The maximum stays at 1000 for the rows
        // after it, so 640 up staying at 640 shows that the list of sizes is the limit and not the
        // slider.
        if (r.from > 640) c.thumbnailSizeSlider()->setMaxValue(1000);
        c.thumbnailSizeSlider()->setDoubleValue(double(r.from));
        if (r.larger) c.doThumbSizeIncrement(nullptr);
        else c.doThumbSizeDecrement(nullptr);
        EXPECT_EQ(long(c.thumbnailSizeSlider()->doubleValue()), r.to) << r.from << (r.larger ? " up" : " down");
        // The view's size is compared just for rows where the step moved the slider; otherwise
        // there is no new size to pass on.
        if (r.from != r.to && r.to >= 60 && r.to <= 640) {
            EXPECT_EQ(view().thumbnailSize(), pf::Size(double(r.to), double(r.to))) << r.from;
        }
    }
}

TEST_F(BrowseMarksAndSort, SizeStepsAreInTheViewMenuWithTheirKeys) {
    openFolder({"a.jpg"});
    auto& c = show(1);
    ASSERT_TRUE(c.mainMenu());
    const auto& viewMenu = c.mainMenu()->itemArray().at(2)->submenu();
    ASSERT_TRUE(viewMenu);
    // Both items are found by position after the item with tag 234, so their place in the menu is
    // checked as well. A missing item must stop the test, as the offsets would then point at
    // unrelated items.
    const long presets = viewMenu->indexOfItemWithTag(234);
    ASSERT_GE(presets, 0);
    auto smaller = viewMenu->itemAtIndex(presets + 1), larger = viewMenu->itemAtIndex(presets + 2);
    ASSERT_TRUE(smaller && larger);
    EXPECT_EQ(smaller->title(), "Smaller Thumbnails");
    EXPECT_EQ(larger->title(), "Larger Thumbnails");
    // Ctrl and the key, through the menu as the window passes keys.
    auto press = [](const char* key) {
        return pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::Unknown, key, pf::CommandKeyMask);
    };
    // Each row sets its own starting size. At 60 there is nothing smaller, so the item is disabled
    // and the key is reported as not handled.
    struct Step {
        const char* key;
        long from, to;
        bool enabled;
    } steps[] = {{"=", 160, 240, true}, {"-", 240, 160, true}, {"-", 61, 60, true}, {"-", 60, 60, false}};
    for (const auto& s : steps) {
        c.thumbnailSizeSlider()->setDoubleValue(double(s.from));
        auto* item = std::string(s.key) == "-" ? smaller.get() : larger.get();
        EXPECT_EQ(c.validateMenuItem(*item).value_or(true), s.enabled) << s.key << s.from;
        EXPECT_EQ(pf::Menu::performKeyEquivalentForEvent(press(s.key)), s.enabled) << s.key << s.from;
        EXPECT_EQ(long(c.thumbnailSizeSlider()->doubleValue()), s.to) << s.key << s.from;
        if (s.from != s.to) { EXPECT_EQ(view().thumbnailSize(), pf::Size(double(s.to), double(s.to))); }
    }
    // In the image view the size stays.
    c.thumbnailSizeSlider()->setDoubleValue(160);
    c.setBrowsMode(2);
    EXPECT_FALSE(c.validateMenuItem(*larger).value_or(true));
}

TEST_F(BrowseMarksAndSort, RotateButtonsOnAThumbnailTurnTheClickedFileOrTheSelectionHoldingIt) {
    openFolder({"a.jpg", "b.jpg", "c.jpg"});
    show(3);
    // Reads the size from the file on each call, so it shows what was written and not what a
    // thumbnail remembers. QImageReader gives the stored dimensions without applying an
    // orientation tag, so swapped sides mean that the pixels were turned.
    auto sizeOf = [&](const std::string& name) {
        QImageReader r(QString::fromStdString(folder_ + "/" + name));
        return std::make_pair(r.size().width(), r.size().height());
    };
    // The test pictures are 64 by 48, and a quarter turn swaps the sides. Left and right give the
    // same size, so these checks do not tell the direction.
    const auto upright = std::make_pair(64, 48), turned = std::make_pair(48, 64);
    // Outside the selection: only the clicked file turns, and it is selected afterwards.
    select({"a.jpg", "b.jpg"});
    // Made before the first turn so that it covers both; a question asked by either would be
    // recorded in it.
    pf::testing::ModalScript script;
    window_->thumbnailView_clickedRotateOfThumbnail_isLeft(&view(), thumb("c.jpg"), true);
    EXPECT_EQ(sizeOf("c.jpg"), turned);
    EXPECT_EQ(sizeOf("a.jpg"), upright);
    auto selected = view().selectedThumbnailsSetIgnoreFilter(false);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->fileName(), "c.jpg");
    // Inside the selection: every selected file turns.
    select({"a.jpg", "b.jpg"});
    // a.jpg was left upright by the first turn, so both selected files start at 64 by 48 and must
    // end at 48 by 64.
    window_->thumbnailView_clickedRotateOfThumbnail_isLeft(&view(), thumb("a.jpg"), false);
    EXPECT_EQ(sizeOf("a.jpg"), turned);
    EXPECT_EQ(sizeOf("b.jpg"), turned);
    EXPECT_EQ(view().selectedThumbnailsSetIgnoreFilter(false).size(), 2u);
    EXPECT_TRUE(script.answeredWindows().empty()) << "no edited copy with inserted text: no question";
    EXPECT_EQ(markOf("a.jpg"), 0) << "turning leaves the marks";
}

TEST_F(BrowseMarksAndSort, TheSortPopUpShowsEveryKindsTitleWithItsArrow) {
    openFolder({"a.jpg"});
    auto& c = show(1);
    auto* pop = c.sortPopUpButton();
    ASSERT_TRUE(pop);
    auto* widget = qobject_cast<QPushButton*>(pf::ui::widgetOf(pop));
    ASSERT_TRUE(widget);
    // Indices 0 to 7 are the four keys in both directions, whose titles have the key, a comma and
    // the direction. The custom order at index 8 has no direction and is left out.
    for (long index = 0; index < 8; ++index) {
        // The menu's validation gives the items their titles, as opening it does.
        for (const auto& item : pop->menu()->itemArray()) (void)c.validateMenuItem(*item);
        pop->selectItemAtIndex(index);
        const std::string shown = widget->text().toStdString();
        EXPECT_NE(shown.find(", "), std::string::npos) << shown;
        // The size hint is the width the button wants for its present text. If it exceeded the
        // pop-up's frame, the end of the title would be cut off.
        EXPECT_LE(widget->sizeHint().width(), int(pop->frame().width())) << shown;
    }
}
