// The browse window's command table driven through the real window on a real
// folder: a command's tag and its action reach the same run, validation of a row
// agrees with what dispatch does, and every menu item and strip button has a row.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowsePluginTestSupport.h"

#include "app/browse/ZRBrowsCommand.h"
#include "app/browse/ZRBrowsSortFilter.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

using browsetest::PluginFunctionsFixture;
using browsetest::runPasses;
using browsetest::spinUntil;
using browsetest::writeTestJPEG;
using C = ZRBrowsCommand;
namespace fs = std::filesystem;

namespace {

// Puts a real window on a folder with two pictures and two subfolders, and gives it the fixture's
// plug-in provider. The tests then read rec_.log to see which calls the window passed on to the
// current function.
class BrowseCommandTable : public PluginFunctionsFixture {
protected:
    void SetUp() override {
        PluginFunctionsFixture::SetUp();
        // An ASSERT that fails in the base SetUp() leaves just that function, so without this
        // check the code would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        folder_ = tempDir() + "/pictures";
        for (const char* sub : {"a", "b"}) fs::create_directories(folder_ + "/" + sub);
        for (const char* n : {"one.jpg", "two.jpg", "a/three.jpg", "b/four.jpg"})
            ASSERT_TRUE(writeTestJPEG(folder_ + "/" + n, 32, 24));
        // Stored before the window is made, so that it opens on this folder. select() builds its
        // paths from the same folder_ and would otherwise look for files that are not listed.
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        // The provider and the function class are set before startBrowseFunction(), so that they
        // are in place when the first function starts.
        window_->setPluginBundleProvider(provider_);
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        // The tests select files right away, so SetUp() stops here if the listing did not arrive.
        ASSERT_TRUE(waitForListing());
    }
    void TearDown() override {
        // The recording function agrees to finish so that the window can let it go.
        if (window_ && window_->currentPluginInfo().pluginType != ZRPluginTypeBrowse) {
            rec_.set("willFinish", 1);
            window_->setPluginObj(nullptr);
        }
        // The base goes last: provider_ and rec_ belong to it, and the window still needs both
        // while it lets its function go.
        PluginFunctionsFixture::TearDown();
    }
    // Spins until loading and the thumbnail thread have both stopped. The check for more than zero
    // thumbnails is needed as well, because a view that has not started to load is not loading
    // either.
    bool waitForListing() {
        return spinUntil([&] {
            auto v = window_->firstThumbnailView();
            return v && !v->isLoading() && !v->isThumbThreadRunning() && v->numberOfThumbnails() > 0;
        }, 30);
    }
    // Dereferences without a check. This relies on SetUp(), whose wait succeeds once the window
    // has a first thumbnail view.
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    // Leaves the named file as the whole selection. The file is looked up with the filter ignored,
    // and the change is posted as a notification, so that listeners hear of it as they would after
    // a click.
    void select(const std::string& name) {
        view().unselectAll();
        view().selectThumbnail_expandSelection_postNotification(
            view().thumbnailWithPath_ignoreFilter(folder_ + "/" + name, true), false, true);
    }
    // An item as a menu carries the command: by its tag, or by its own action.
    struct Answer {
        bool enabled;
        long state;
        std::string title;
        // Compares state and title as well as enabled, so two routes that agree on enabling but
        // set a different check mark or title still count as different.
        bool operator==(const Answer&) const = default;
    };
    // Builds a new item for each call, with the same starting title. A difference between two
    // answers therefore comes from validation and not from something an earlier call left in the
    // item.
    Answer validate(const std::string& action, long tag) {
        pf::MenuItem item("probe", action);
        item.setTag(tag);
        // Runs before state and title are read, because validation may write both into the item.
        // If the window gives no answer, the item counts as enabled.
        const bool enabled = window_->validateMenuItem(item).value_or(true);
        return {enabled, long(item.state()), item.title()};
    }
    // Hands over the log and empties it, so that the next check sees just what was recorded since
    // this call.
    std::vector<std::string> takeLog() {
        auto l = *rec_.log;
        rec_.log->clear();
        return l;
    }
    // Compares whole entries. An entry that ends in a tag, such as validatePluginMenuItem:70, is
    // not matched by one with a longer number.
    static bool logged(const std::vector<std::string>& log, const std::string& what) {
        return std::find(log.begin(), log.end(), what) != log.end();
    }

    std::string folder_;
};

} // namespace

// Walks the table once, collecting commands, tags and actions in sets to find duplicates, and asks
// the three lookups for each key on the way.
TEST_F(BrowseCommandTable, EveryTagAndEveryActionLeadsToItsOwnRow) {
    const auto& table = ZRBrowsWindowController::commandTable();
    ASSERT_FALSE(table.empty());
    std::set<ZRBrowseCommandTag> tags;
    std::set<std::string_view> actions;
    std::set<C> commands;
    for (const auto& row : table) {
        const auto value = int(row.command);
        // insert().second is false when the value was already there, so a duplicate is reported at
        // its second row, with its number.
        EXPECT_TRUE(commands.insert(row.command).second) << "command twice: " << value;
        EXPECT_EQ(row.tag, tagOf(row.command)) << value;
        EXPECT_FALSE(row.tag == 0 && row.action.empty()) << "a row nothing reaches: " << value;
        // Compares addresses, not contents: the lookup has to return this very row. If two rows
        // shared a command, the lookup could match one of them at most.
        EXPECT_EQ(ZRBrowsWindowController::commandRow(row.command), &row) << value;
        // Tag 0 stands for "no tag" and may occur in several rows, so it is kept out of the
        // uniqueness and lookup checks.
        if (row.tag) {
            EXPECT_TRUE(tags.insert(row.tag).second) << "tag twice: " << row.tag;
            EXPECT_EQ(ZRBrowsWindowController::commandRowForTag(row.tag), &row) << row.tag;
            // A row reached by tag decides its items.
            EXPECT_NE(row.isEnabled, nullptr) << row.tag;
        }
        if (!row.action.empty()) {
            EXPECT_TRUE(actions.insert(row.action).second) << "action twice: " << row.action;
            EXPECT_EQ(ZRBrowsWindowController::commandRowForAction(row.action), &row) << row.action;
            // This action is shared by items that are told apart by their tags. A row that claimed
            // it as its own would catch them regardless of tag.
            EXPECT_NE(row.action, ZRBrowsCommandAction);
            // Only a command that runs is offered to the responder chain.
            EXPECT_EQ(window_->respondsToAction(std::string(row.action)), row.run != nullptr) << row.action;
        }
    }
    // A failed lookup gives null. Tag 0 has to fail too, although a row without a tag stores 0;
    // otherwise an untagged item would end up at such a row.
    EXPECT_EQ(ZRBrowsWindowController::commandRowForTag(0), nullptr);
    EXPECT_EQ(ZRBrowsWindowController::commandRowForTag(999), nullptr);
    EXPECT_EQ(ZRBrowsWindowController::commandRowForAction("noSuchAction:"), nullptr);
    EXPECT_TRUE(window_->respondsToAction(std::string(ZRBrowsCommandAction)));
}

TEST_F(BrowseCommandTable, ATagAndItsActionReachTheSameRun) {
    // Commands that ask the user: the question by tag and by action is the same one.
    struct Case {
        C command;
        const char* file;
        const char* question;
    };
    const Case cases[] = {
        {C::deleteFiles, "one.jpg", "ZRDeleteFilesDialog"},
        {C::rename, "two.jpg", "ZRRenameFileDialog"},
        {C::saveFileAs, "one.jpg", "savePanel"},
    };
    for (const auto& c : cases) {
        const ZRBrowsCommandRow* row = ZRBrowsWindowController::commandRow(c.command);
        ASSERT_NE(row, nullptr);
        // A command with just one of the two routes would leave nothing to compare.
        ASSERT_TRUE(row->tag && !row->action.empty()) << c.question;
        select(c.file);
        for (bool byTag : {true, false}) {
            // Made anew for each pass, so answeredWindows() holds the questions of that pass alone
            // and has to equal a list with one name.
            pf::testing::ModalScript script;
            // Cancelling keeps the file for the second pass and for later cases: one.jpg serves
            // both the delete and the save case.
            script.answer(c.question, pf::ModalResponseCancel);
            if (byTag) window_->doPluginToolButton_tag(nullptr, row->tag);
            else EXPECT_TRUE(window_->performAction(std::string(row->action), nullptr));
            EXPECT_EQ(script.answeredWindows(), std::vector<std::string>{c.question}) << row->action << " by tag " << byTag;
        }
        // Cancelled both times: the file is where it was.
        EXPECT_TRUE(fs::exists(folder_ + "/" + c.file)) << c.question;
    }

    // History: back and forward by tag and by action walk the same list.
    ASSERT_TRUE(window_->goToDirectory(folder_ + "/a"));
    // The history now ends with a and then b, and b is current. Below, back by tag gives a,
    // forward by action b, back by action a and forward by tag b. This works out only if both
    // routes move one shared position.
    ASSERT_TRUE(window_->goToDirectory(folder_ + "/b"));
    const auto back = tagOf(C::goBack), forward = tagOf(C::goForward);
    // The item with its own action carries tag 0, and the other carries the shared action plus the
    // tag, so each can be recognised in one way only.
    EXPECT_EQ(validate("doGoBack:", 0), validate(std::string(ZRBrowsCommandAction), back));
    window_->doPluginToolButton_tag(nullptr, back);
    EXPECT_EQ(window_->lastSelectedPath(), folder_ + "/a");
    EXPECT_TRUE(window_->performAction("doGoForward:", nullptr));
    EXPECT_EQ(window_->lastSelectedPath(), folder_ + "/b");
    EXPECT_TRUE(window_->performAction("doGoBack:", nullptr));
    EXPECT_EQ(window_->lastSelectedPath(), folder_ + "/a");
    window_->doPluginToolButton_tag(nullptr, forward);
    EXPECT_EQ(window_->lastSelectedPath(), folder_ + "/b");
    EXPECT_EQ(validate("doGoForward:", 0), validate(std::string(ZRBrowsCommandAction), forward));
    EXPECT_FALSE(validate("doGoForward:", 0).enabled) << "at the newest entry";
}

TEST_F(BrowseCommandTable, ValidationOfARowAgreesByTagAndByAction) {
    const std::string byTag(ZRBrowsCommandAction);
    // The browse thumbnails without and with a selection, then another function.
    const std::function<void()> states[] = {
        [&] { view().unselectAll(); },
        [&] { select("one.jpg"); },
        [&] {
            // This state comes last because nothing in the loop switches back to the browse
            // function.
            window_->doPluginToolButton_tag(nullptr, tagOf(C::shareFacebook));
            ASSERT_EQ(window_->currentPluginInfo().pluginType, ZRPluginTypePhotoSharing);
        },
    };
    int compared = 0;
    for (const auto& enter : states) {
        enter();
        for (const auto& row : ZRBrowsWindowController::commandTable()) {
            // Rows with a single route have no second answer to compare with.
            if (!row.tag || row.action.empty()) continue;
            EXPECT_EQ(validate(std::string(row.action), 0), validate(byTag, row.tag)) << row.action;
            ++compared;
        }
    }
    // Without this count the test would also pass if the loop had skipped every row.
    EXPECT_GT(compared, 0);

    // An action without rules of its own is validated by the tag its item carries.
    for (const auto& row : ZRBrowsWindowController::commandTable()) {
        // The first test demands isEnabled for a row with a tag, so the rows that get past this
        // line are those reached by their action alone.
        if (row.action.empty() || row.isEnabled) continue;
        // The tag 999 has no row, so the agreement is also checked where the lookup by tag finds
        // nothing.
        for (auto tag : {tagOf(C::slideshow), tagOf(C::showHideStatusBar), ZRBrowseCommandTag(999)})
            EXPECT_EQ(validate(std::string(row.action), tag), validate(byTag, tag)) << row.action << " " << tag;
    }
}

TEST_F(BrowseCommandTable, ACommandBuiltLaterIsDisabledAndGoesNowhere) {
    // Under a function that takes the tags the window leaves: what it is handed shows.
    window_->doPluginToolButton_tag(nullptr, tagOf(C::shareFacebook));
    ASSERT_EQ(window_->currentPluginInfo().pluginType, ZRPluginTypePhotoSharing);
    // Lets work still pending from the switch of functions run first. The log is then emptied, so
    // that what it holds after the loop comes from the loop.
    runPasses();
    takeLog();
    const std::string byTag(ZRBrowsCommandAction);
    int later = 0;
    for (const auto& row : ZRBrowsWindowController::commandTable()) {
        // A row without a run function is a command to be built later; the others are left to the
        // checks further down.
        if (row.run) continue;
        ++later;
        if (row.tag) {
            EXPECT_FALSE(validate(byTag, row.tag).enabled) << row.tag;
            window_->doPluginToolButton_tag(nullptr, row.tag);
            EXPECT_TRUE(ZRBrowsWindowController::isLaterCommand(row.tag));
        }
        if (!row.action.empty()) {
            EXPECT_FALSE(validate(std::string(row.action), 0).enabled) << row.action;
            // False means that nobody took the action. It matches respondsToAction(), which the
            // first test ties to the same run pointer.
            EXPECT_FALSE(window_->performAction(std::string(row.action), nullptr)) << row.action;
        }
    }
    // Fails once the table has no row without a run function, so building the last such command
    // means changing this test too.
    EXPECT_GT(later, 0);
    auto log = takeLog();
    EXPECT_FALSE(logged(log, "doPluginMenuSelect")) << "a later command reached the function";
    // Tests for a prefix, because the entry ends in the tag that was asked about, which can differ
    // from row to row.
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("validatePluginMenuItem", 0) == 0; }));

    // A tag without a row, and a row that hands its tag on, go to the function; so do
    // their items' validation.
    for (ZRBrowseCommandTag tag : {ZRBrowseCommandTag(999), tagOf(C::mail360), tagOf(C::pageSetup)}) {
        // takeLog() empties the log on each pass, so each tag has to produce an entry of its own.
        window_->doPluginToolButton_tag(nullptr, tag);
        EXPECT_TRUE(logged(takeLog(), "doPluginMenuSelect")) << tag;
    }
    validate(byTag, 999);
    EXPECT_TRUE(logged(takeLog(), "validatePluginMenuItem:999"));
    validate(byTag, tagOf(C::pageSetup));
    // The number after the colon is the tag as the function received it, so this also pins the tag
    // of pageSetup to 70.
    EXPECT_TRUE(logged(takeLog(), "validatePluginMenuItem:70"));
    // A command the window runs itself is not handed on.
    window_->doPluginToolButton_tag(nullptr, tagOf(C::showHideStatusBar));
    EXPECT_FALSE(logged(takeLog(), "doPluginMenuSelect"));
}

TEST_F(BrowseCommandTable, EveryMenuItemAndStripButtonHasARow) {
    // Plain pointers to items that the menus own. They hold as long as the main menu is not
    // rebuilt, and nothing below does that.
    std::vector<pf::MenuItem*> items;
    // A std::function, so that the lambda can call itself by name. Items that open a submenu are
    // entered but not collected, and separators are dropped, since neither stands for a command.
    std::function<void(pf::Menu&)> walk = [&](pf::Menu& m) {
        for (const auto& i : m.itemArray()) {
            if (i->hasSubmenu()) walk(*i->submenu());
            else if (!i->isSeparatorItem()) items.push_back(i.get());
        }
    };
    walk(*window_->mainMenu());
    ASSERT_FALSE(items.empty());
    for (auto* i : items) {
        // Quit belongs to the application delegate.
        if (i->action() == "terminate:") continue;
        const ZRBrowsCommandRow* row = ZRBrowsWindowController::commandRowForItem(*i);
        ASSERT_NE(row, nullptr) << i->title() << " " << i->tag() << " " << i->action();
        // Either key will do here, since a menu item may carry its command by tag or by action.
        EXPECT_TRUE(row->tag == i->tag() || row->action == i->action()) << i->title();
    }
    ASSERT_FALSE(window_->toolStripButtons().empty());
    for (const auto& b : window_->toolStripButtons()) {
        // The lookup takes a menu item, so a probe with the button's title, action and tag stands
        // in for the button.
        pf::MenuItem probe(b->title(), b->action());
        probe.setTag(b->tag());
        const ZRBrowsCommandRow* row = ZRBrowsWindowController::commandRowForItem(probe);
        ASSERT_NE(row, nullptr) << b->title();
        // Stricter than for menu items: a button has to be matched by its tag.
        EXPECT_EQ(row->tag, b->tag()) << b->title();
    }
}

TEST_F(BrowseCommandTable, TheViewMenuIsFoundByItsTagWhateverStandsBeforeIt) {
    // A function's own menu goes in after the first menu of the main menu.
    window_->doPluginToolButton_tag(nullptr, tagOf(C::shareFacebook));
    ASSERT_EQ(window_->currentPluginInfo().pluginType, ZRPluginTypePhotoSharing);
    pf::Menu* view = window_->mainMenuSubmenu(ZRBrowsMainMenu::view);
    ASSERT_NE(view, nullptr);
    // Guards the read of position 2 on the next line.
    ASSERT_GT(window_->mainMenu()->numberOfItems(), 2);
    // Shows that the test means something: position 2 holds another menu, so a lookup by that
    // fixed position would go wrong here.
    ASSERT_NE(window_->mainMenu()->itemArray()[2]->submenu().get(), view) << "the function's menu stands before it";
    // Setting the window's View items up again finds the View menu and adds nothing twice.
    window_->sortFilter().installSortControls(window_.get());
    window_->installColorMarkFilterControls();
    window_->installThumbSizeStepItems();
    // Looks through the items directly inside each top-level menu, not deeper. It returns the
    // number of matches and leaves the menu of the last one in where. Without a match where stays
    // null, and the comparison with the View menu fails as well.
    auto count = [&](const std::function<bool(const pf::MenuItem&)>& match, pf::Menu** where) {
        int n = 0;
        for (const auto& top : window_->mainMenu()->itemArray())
            if (top->submenu())
                for (const auto& i : top->submenu()->itemArray())
                    if (match(*i)) {
                        ++n;
                        *where = top->submenu().get();
                    }
        return n;
    };
    struct Case {
        const char* what;
        std::function<bool(const pf::MenuItem&)> match;
    } cases[] = {
        {"custom order", [](const pf::MenuItem& i) { return i.tag() == tagOf(C::sortNotUseCustom); }},
        {"upload filter", [](const pf::MenuItem& i) { return i.tag() == tagOf(C::uploadFlaggedFilesOnly); }},
        {"colour-mark filter", [](const pf::MenuItem& i) { return i.tag() == 1615; }},
        {"smaller step", [](const pf::MenuItem& i) { return i.action() == "doThumbSizeDecrement:"; }},
    };
    for (const auto& c : cases) {
        pf::Menu* where = nullptr;
        EXPECT_EQ(count(c.match, &where), 1) << c.what;
        EXPECT_EQ(where, view) << c.what;
    }
    // The File menu is looked up in the same way. Its close item carries the shared action, so its
    // tag decides what it does.
    EXPECT_EQ(window_->mainMenuSubmenu(ZRBrowsMainMenu::file)->itemWithTag(tagOf(C::closeWindow))->action(),
              ZRBrowsCommandAction);
}
