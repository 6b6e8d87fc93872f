// Selection boxes A and B: membership by command, by key and by request from
// another thread, storage in the catalogue's virtual folders, and moving and
// copying a box's files into a folder, on a real catalogue and real files.
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/browse/tests/BrowseTestPictures.h"

#include "app/browse/ZRSelectionBoxController.h"
#include "app/navigation/ZRSelectionBoxPlaceHolderView.h"
#include "app/properties/TevPropertyViewController.h"
#include "platform/FileManager.h"
#include "platform/Workspace.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRSkin.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/ZRVirtualFolderView.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <atomic>
#include <thread>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// All test pictures are 64 by 48, so two of them differ only in shade. Tests that compare file
// bytes depend on that difference.
bool writeJPEG(const std::string& path, std::uint8_t shade) { return browsetest::writeTestJPEG(path, 64, 48, shade); }

// Reads in binary mode so that the bytes of pictures compare exactly. A file that cannot be opened
// reads as an empty string, so comparing two absent files would succeed; compare with known bytes
// where existence matters.
std::string contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Drops order and repeats, so a comparison through this set cannot notice a path that a box lists
// twice. Tests that care about repeats check the vector or its size.
std::set<std::string> asSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// Searches depth first, the view itself before its subviews, and returns the first button with
// exactly this title. The result is null when no view matches, so callers must test it before
// clicking.
pf::Button* buttonTitled(pf::View& v, const std::string& title) {
    if (auto* b = dynamic_cast<pf::Button*>(&v); b && b->title() == title) return b;
    for (const auto& s : v.subviews())
        if (auto* b = buttonTitled(*s, title)) return b;
    return nullptr;
}

class BrowseSelectionBoxes : public BrowseFixture {
protected:
    // The application object and the catalogue must exist before a window is made, so both are set
    // up here and the window waits for show(). The folder gets four pictures and the subfolder
    // "sub", which together are the five entries show() waits for.
    void SetUp() override {
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        auto st = TevDatabase::initializeLibrary(tempDir() + "/catalogue");
        ASSERT_TRUE(st.ok()) << st.errorMessage();
        ZRDBVirtualFolder::removeTemporaryFiles();
        folder_ = tempDir() + "/pictures";
        fs::create_directories(folder_ + "/sub");
        std::uint8_t shade = 30;
        // The shade is raised before it is used, so the files get 70, 110, 150 and 190. That keeps
        // the four pictures distinct and within the eight bits of the type; after two more files
        // it would wrap around.
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) ASSERT_TRUE(writeJPEG(folder_ + "/" + n, shade += 40));
    }
    // Undoes SetUp in reverse: the window goes first, while the catalogue behind its boxes is
    // still open, and the base fixture is torn down last.
    void TearDown() override {
        window_.reset();
        ZRDBVirtualFolder::removeTemporaryFiles();
        TevDatabase::releaseLibrary();
        BrowseFixture::TearDown();
    }
    // Opens a window on the picture folder and returns when its listing is complete. The folder is
    // passed through the user defaults, so it has to be stored before the window starts its browse
    // function. A second call replaces the window, and references obtained from the earlier one
    // must not be used again.
    ZRBrowsWindowController& show() {
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto first = window_->firstThumbnailView();
        // Five is the four pictures plus "sub". A test that puts more files into the folder before
        // calling show() would wait here in vain. EXPECT is used because ASSERT cannot return from
        // a function that has a result.
        EXPECT_TRUE(spinUntil([&] { return !first->isLoading() && first->numberOfThumbnailsIgnoreFilter(true) == 5; }));
        return *window_;
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    std::string at(const std::string& name) const { return folder_ + "/" + name; }
    // Replaces the selection of the window's thumbnails. Each name is added to those before it,
    // and the selection notification is switched off, so nothing that listens for it reacts to the
    // preparation of a test.
    void select(const std::vector<std::string>& names) {
        view().unselectAll();
        for (const auto& n : names)
            view().selectThumbnail_expandSelection_postNotification(view().thumbnailWithPath_ignoreFilter(at(n), true), true, false);
    }
    // Needs a window, so show() or an equivalent has to run first. The controller belongs to that
    // window and changes with it.
    ZRSelectionBoxController& boxes() { return *window_->selectionBoxController(); }
    // Reads the box from the catalogue, while pathsOfBox() asks the controller. Comparing the two
    // shows whether the display and the stored folder agree. Any number other than 1 reads box B.
    std::set<std::string> storedIn(int which) {
        return asSet((which == 1 ? ZRDBVirtualFolder::selectionA() : ZRDBVirtualFolder::selectionB())->allPaths());
    }
    // Answers the folder panel with a folder (empty: cancel).
    static void chooseFolder(pf::testing::ModalScript& script, const std::string& folder) {
        // The answer has to be registered before the command that opens the panel, because the
        // panel blocks until the script replies. The folder is captured by value, since the
        // handler runs after this function has returned.
        script.answer("openPanel", pf::kModalResponseStop, [folder](pf::ModalWindow& w) {
            if (folder.empty()) pf::SavePanel::forWindow(w)->cancel();
            else pf::SavePanel::forWindow(w)->choosePaths({folder});
        });
    }
    static void acknowledge(pf::testing::ModalScript& script, const std::string& textID) {
        // The alert is identified by its localized text, so the test holds in whatever language
        // the strings are loaded. Clicking the first button ends it.
        script.answer("alert:" + ZRLocalize::getLocalizeObject()->getLocalizedString(textID), pf::kModalResponseStop,
                      [](pf::ModalWindow& w) { pf::Alert::forWindow(w)->buttons()[0]->performClick(); });
    }
    std::string folder_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

// Tags 823 and 824 are the commands for boxes A and B. The command adds while at least one
// selected file is outside the box and removes once all of them are inside.
TEST_F(BrowseSelectionBoxes, CommandTogglesTheSelectionInBoxAAndTheCatalogueKeepsIt) {
    auto& w = show();
    pf::MenuItem item("Add to A", "doPluginToolButton:");
    item.setTag(823);
    EXPECT_FALSE(w.validateMenuItem(item).value_or(false)) << "nothing selected";
    select({"sub"});
    EXPECT_FALSE(w.validateMenuItem(item).value_or(false)) << "a folder";
    // With b already in the box, the selection of three is only partly inside. The first press
    // must therefore add a and c and leave b where it is, instead of toggling each file
    // separately.
    w.doAddFilesToSelectionBox_to({at("b.jpg")}, 1);
    select({"a.jpg", "b.jpg", "c.jpg"});
    EXPECT_TRUE(w.validateMenuItem(item).value_or(false));
    w.doPluginToolButton_tag(nullptr, 823);
    EXPECT_EQ(storedIn(1), (std::set<std::string>{at("a.jpg"), at("b.jpg"), at("c.jpg")}));
    EXPECT_EQ(asSet(boxes().pathsOfBox(1)), storedIn(1));
    EXPECT_TRUE(storedIn(2).empty());
    // Just the count is compared, because the size after the slash depends on how the pictures
    // were encoded.
    EXPECT_NE(boxes().countLabel(1)->stringValue().find("3 files / "), std::string::npos) << boxes().countLabel(1)->stringValue();
    // Pressed again: every selected file leaves box A.
    w.doPluginToolButton_tag(nullptr, 823);
    // Both the catalogue and the controller are checked, as a removal that reached one of them
    // would leave the window and the stored box out of step.
    EXPECT_TRUE(storedIn(1).empty());
    EXPECT_TRUE(boxes().pathsOfBox(1).empty());
    // B is its own box.
    w.doPluginToolButton_tag(nullptr, 824);
    // The three files are still selected after leaving box A, so the command for B takes the same
    // three.
    EXPECT_EQ(storedIn(2).size(), 3u);
    EXPECT_TRUE(storedIn(1).empty());
}

TEST_F(BrowseSelectionBoxes, MembershipCountsPicturesSoundsAndMoviesOnly) {
    auto& w = show();
    { std::ofstream(at("notes.txt")) << "text"; }
    // Box A gets a and b while box B stays empty, which is the state the table below is written
    // for.
    w.doAddFilesToSelectionBox_to({at("a.jpg"), at("b.jpg")}, 1);
    // A folder or a text file does not count against membership: "a, sub, notes.txt" is held by A
    // because a is. By the same rule a list with nothing countable, such as "sub" alone, is held
    // even by the empty box B. A box number other than 1 or 2 holds nothing.
    struct Case {
        int which;
        std::vector<std::string> paths;
        bool holds;
    } cases[] = {
        {1, {at("a.jpg"), at("b.jpg")}, true},
        {1, {at("a.jpg"), at("sub"), at("notes.txt")}, true},
        {1, {at("a.jpg"), at("c.jpg")}, false},
        {2, {at("a.jpg")}, false},
        {2, {at("sub")}, true},
        {3, {at("a.jpg")}, false},
    };
    // The rule is a static function and needs no controller, so it can answer for the boxes
    // without going through this window.
    for (const auto& c : cases)
        EXPECT_EQ(ZRSelectionBoxController::boxHoldsEveryFile(c.which, c.paths), c.holds) << c.which << " " << c.paths.back();
    // Without an application delegate the window toggles by that rule: a and the text file are
    // all in A, so the command takes a out.
    select({"a.jpg"});
    w.doPluginToolButton_tag(nullptr, 823);
    // b was not selected, so it stays although it is in the same box.
    EXPECT_EQ(storedIn(1), std::set<std::string>{at("b.jpg")});
}

TEST_F(BrowseSelectionBoxes, AddingSkipsMembersAndFoldersAndAnnouncesShowAndHide) {
    auto& w = show();
    // Collects the names in the order they are posted; the order is part of what is checked. A
    // null object in the registration accepts every sender.
    std::vector<std::string> heard;
    // The tokens are kept because the observers hold a reference to the local list of names and
    // must be removed before the test returns.
    std::vector<pf::ObserverToken> tokens;
    for (const char* name : {"zrVirtualFolderShowSelectionBox", "zrVirtualFolderHideSelectionBox", "zrSelectionBoxAddNotification"})
        tokens.push_back(pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            name, nullptr, [&heard](const pf::Notification& n) { heard.push_back(n.name()); }));
    // The rows run in order on the same box. The folder is dropped, but a path with no file behind
    // it is still added. In the second row a is already a member, so nothing is added, and in the
    // third a path given twice in one call goes in once.
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> added;
    } cases[] = {
        {{at("a.jpg"), at("sub"), tempDir() + "/gone.jpg"}, {at("a.jpg"), tempDir() + "/gone.jpg"}},
        {{at("a.jpg")}, {}},
        {{at("b.jpg"), at("b.jpg")}, {at("b.jpg")}},
    };
    // The result lists what was really added, in the order given, so a caller can tell new files
    // from those that were already there.
    for (const auto& c : cases) EXPECT_EQ(boxes().addFiles_from_to(c.paths, nullptr, 2), c.added);
    EXPECT_TRUE(boxes().addFiles_from_to({at("c.jpg")}, nullptr, 3).empty()) << "no such box";
    // The first file put into an empty box is announced before the request to show the pane.
    EXPECT_EQ(heard.front(), "zrSelectionBoxAddNotification");
    EXPECT_EQ(heard[1], "zrVirtualFolderShowSelectionBox");
    heard.clear();
    // Emptying the box in one call posts a single hide request, even though several files leave.
    boxes().unregistFilesByPath_fromWhich(boxes().pathsOfBox(2), 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"zrVirtualFolderHideSelectionBox"}));
    EXPECT_TRUE(storedIn(2).empty());
    // Must come before the end of the test: a later notification would otherwise reach a handler
    // whose list no longer exists.
    for (auto& t : tokens) pf::NotificationCenter::defaultCenter().removeObserver(t);
    (void)w;
}

// The worker's call returns the finished answer, so it waits while the main thread does the work.
// Folders are left out here just as they are for a call on the main thread.
TEST_F(BrowseSelectionBoxes, RequestFromAnotherThreadIsCarriedOutOnTheMainThread) {
    auto& w = show();
    std::vector<std::string> answer;
    // Set by the worker after the answer is written, so once the main thread reads true the call
    // has returned.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = w.doAddFilesToSelectionBox_to({at("a.jpg"), at("sub"), at("d.jpg")}, 2);
        done = true;
    });
    // The main thread has to keep handling events here. Going straight to join() would block the
    // thread that is to carry out the request, and neither side could go on.
    ASSERT_TRUE(spinUntil([&] { return done.load(); }));
    worker.join();
    // "sub" is missing from the answer, and the two pictures keep the order in which they were
    // passed.
    EXPECT_EQ(answer, (std::vector<std::string>{at("a.jpg"), at("d.jpg")}));
    EXPECT_EQ(storedIn(2), asSet(answer));
    // And by notification.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "zrWantRemoveFilesFromSelectionBoxNotification", nullptr,
        {{"pathArray", pf::Value(pf::Array{pf::Value(at("a.jpg"))})}, {"which", pf::Value(2)}});
    // Polled, because the request may be carried out after the post has returned. d.jpg remaining
    // shows that just the named path was taken out.
    EXPECT_TRUE(spinUntil([&] { return storedIn(2) == std::set<std::string>{at("d.jpg")}; }));
}

// Both letter cases work, and each key affects its own box. The result says whether the key was
// used, so that an unused key can be passed on.
TEST_F(BrowseSelectionBoxes, KeysAAndBToggleWhereTheBoxesBelong) {
    auto& w = show();
    select({"a.jpg", "c.jpg"});
    // The rows build on each other. "a" fills box A, "B" fills box B with the same two files, "A"
    // finds both files in box A and takes them out, and "x" is reported as unused and changes
    // nothing.
    struct Case {
        std::string key;
        bool used;
        std::set<std::string> inA, inB;
    } cases[] = {
        {"a", true, {at("a.jpg"), at("c.jpg")}, {}},
        {"B", true, {at("a.jpg"), at("c.jpg")}, {at("a.jpg"), at("c.jpg")}},
        {"A", true, {}, {at("a.jpg"), at("c.jpg")}},
        {"x", false, {}, {at("a.jpg"), at("c.jpg")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(w.thumbnailKeyDown_inView(c.key, &view()), c.used) << c.key;
        EXPECT_EQ(storedIn(1), c.inA) << c.key;
        EXPECT_EQ(storedIn(2), c.inB) << c.key;
    }
    // The notification carries the key's characters.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "zrThumbnailKeyDownNotification", &view(), {{"zrThumbanilKeyDownEventKey", pf::Value("a")}});
    // The row with "A" left box A empty, so two files here can only come from this notification.
    EXPECT_TRUE(spinUntil([&] { return storedIn(1).size() == 2; }));
    // In the e-mail function the key goes on to the view.
    w.setCurPluginInfo(ZRPluginInfo{10, 3, 0, 0});
    EXPECT_FALSE(w.thumbnailKeyDown_inView("a", &view()));
    // A toggle would have emptied the box, since both selected files are in it. The unchanged
    // count shows that the key was not acted on.
    EXPECT_EQ(storedIn(1).size(), 2u);
}

// The return value has the sense of "the key goes on": true leaves it for others, false means it
// has been used, even where the source list stays as it was.
TEST_F(BrowseSelectionBoxes, SpaceBarShowsAndHidesTheSourceList) {
    auto& w = show();
    // The expected values are relative to the state at the start, so the test does not depend on
    // whether the list is open by default.
    const bool tree = w.isTreeShow();
    // Every row uses key code 49, also the one with "x", so it is the characters that make a key
    // count as a space.
    auto key = [](const char* chars, std::uint64_t mods) { return pf::Event::keyEvent(pf::Event::Type::KeyDown, 49, chars, mods); };
    // The state carries over from row to row. Shift with Command toggles the list, plain Shift
    // toggles it back, and the last row, a bare space, uses the key without changing the list.
    // Control-space is used up in the same way.
    struct Case {
        const char* chars;
        std::uint64_t mods;
        bool goesOn, treeShown;
    } cases[] = {
        {"x", 0, true, tree},
        {" ", pf::ControlKeyMask, false, tree},
        {" ", pf::ShiftKeyMask | pf::CommandKeyMask, false, !tree},
        {" ", pf::ShiftKeyMask, false, tree},
        {" ", 0, false, tree},
    };
    for (const auto& c : cases) {
        // A return value alone would not tell a used key from a toggle, so the source list is
        // checked after each key as well.
        EXPECT_EQ(w.handleKeyDown(key(c.chars, c.mods)), c.goesOn) << c.mods;
        EXPECT_EQ(w.isTreeShow(), c.treeShown) << c.mods;
    }
}

namespace {

// A key typed on the window, as the window system delivers it to the focused widget.
void typeKey(pf::View& focus, int qtKey, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Events go to the Qt widget behind the view. The assertion ends this helper only; the calling
    // test goes on and fails at its next check.
    QWidget* w = pf::ui::widgetOf(&focus);
    ASSERT_NE(w, nullptr);
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    // Delivery is synchronous, so the effect can be checked on the next line. Qt offers a key that
    // a widget ignores to its parent, and this is the way from the thumbnails up to the window.
    QApplication::sendEvent(w, &press);
}

// A browse function that keeps the space bar for itself while told so.
class SpaceKeepingFunction : public browsetest::TestBrowseFunction {
public:
    std::string className() const override { return "SpaceKeepingFunction"; }
    // An empty result leaves the decision to the window. A value is final and has the window's own
    // sense: false for the space bar means used, true lets any other key go on.
    std::optional<bool> handleKeyDown(const pf::Event& e) override {
        // Counted before the decision, so the count tells whether the function was asked at all,
        // whatever it answered.
        ++asked;
        if (!keepsSpace) return std::nullopt;
        return e.characters != " ";
    }
    // Static, because the window creates the function from its class object and the test never
    // holds the instance. The values outlive a test, so they are set before use and the flag is
    // cleared afterwards.
    static inline bool keepsSpace = false;
    static inline int asked = 0;
};

} // namespace

TEST_F(BrowseSelectionBoxes, TypedSpaceReachesTheWindowUnlessAViewOrTheFunctionUsesIt) {
    // Static, because the window uses this class object and is destroyed in TearDown, after the
    // test body has ended.
    static ZRPluginClassOf<SpaceKeepingFunction> functionClass("SpaceKeepingFunction");
    defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
    window_ = makeWindow();
    // The class has to be set between making the window and starting the browse function, which is
    // why show() cannot be used here.
    window_->setBrowseFunctionClass(&functionClass);
    window_->showWindow(nullptr);
    window_->startBrowseFunction();
    auto& w = *window_;
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnailsIgnoreFilter(true) == 5; }));
    const bool tree = w.isTreeShow();
    SpaceKeepingFunction::keepsSpace = false;
    // Starts the count after the window is up, so it covers the typed keys alone.
    SpaceKeepingFunction::asked = 0;
    // From the thumbnails the key travels up to the window: Shift-space toggles the source list.
    typeKey(view(), Qt::Key_Space, " ", Qt::ShiftModifier);
    EXPECT_EQ(w.isTreeShow(), !tree);
    // The function is asked first even when it declines, and the window acts on the key
    // afterwards.
    EXPECT_EQ(SpaceKeepingFunction::asked, 1);
    typeKey(view(), Qt::Key_Space, " ", Qt::ShiftModifier);
    EXPECT_EQ(w.isTreeShow(), tree);
    // A text field being edited in the window keeps its spaces.
    auto field = std::make_shared<pf::TextField>(pf::Rect(10, 10, 200, 22));
    // The field must be editable, or it would not take the space as text.
    field->setEditable(true);
    w.window()->contentView()->addSubview(field);
    typeKey(*field, Qt::Key_Space, " ", Qt::ShiftModifier);
    EXPECT_EQ(field->stringValue(), " ");
    EXPECT_EQ(w.isTreeShow(), tree);
    field->removeFromSuperview();
    // Still two after three typed spaces: the text field kept its key, so neither the function nor
    // the window saw it.
    EXPECT_EQ(SpaceKeepingFunction::asked, 2);
    // A function that uses the key first leaves the window's alone.
    SpaceKeepingFunction::keepsSpace = true;
    typeKey(view(), Qt::Key_Space, " ", Qt::ShiftModifier);
    EXPECT_EQ(w.isTreeShow(), tree);
    // The count went up while the list stayed, so it was the function's answer that held the
    // window back and not a lost key.
    EXPECT_EQ(SpaceKeepingFunction::asked, 3);
    // Put back so that the static flag does not carry over to whatever uses this class next.
    SpaceKeepingFunction::keepsSpace = false;
}

// The boxes live in the catalogue and not in the window, so a new controller must fill its views
// from there.
TEST_F(BrowseSelectionBoxes, BoxesComeBackWhenTheWindowIsMadeAgain) {
    show();
    boxes().addFiles_from_to({at("a.jpg"), at("b.jpg")}, nullptr, 1);
    boxes().addFiles_from_to({at("c.jpg")}, nullptr, 2);
    // The window has to go before the catalogue it uses is released.
    window_.reset();
    // The catalogue reopened, as after an ended run whose clean-up did not happen.
    TevDatabase::releaseLibrary();
    ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
    // From here on boxes() is the controller of the new window, so what it lists was read from the
    // reopened catalogue.
    show();
    EXPECT_EQ(asSet(boxes().pathsOfBox(1)), (std::set<std::string>{at("a.jpg"), at("b.jpg")}));
    EXPECT_EQ(asSet(boxes().pathsOfBox(2)), (std::set<std::string>{at("c.jpg")}));
}

// A move has to take along everything that belongs to a picture: its memo, its colour mark and its
// place in the box. A name that is taken in the target is replaced by a numbered one.
TEST_F(BrowseSelectionBoxes, MoveIntoAFolderThatHoldsSomeNamesNeverOverwrites) {
    show();
    const std::string target = tempDir() + "/target";
    fs::create_directories(target);
    // "a.jpg" is taken in the target; a's memo has the upper-case extension.
    { std::ofstream(target + "/a.jpg") << "keep me"; }
    { std::ofstream(at("a.WAV")) << "memo"; }
    // Read before the move, because the source files are gone when the results are compared.
    const std::string aBytes = contents(at("a.jpg")), bBytes = contents(at("b.jpg"));
    ASSERT_TRUE(ZRDBColorMark::mark_which({at("a.jpg")}, 2));
    boxes().addFiles_from_to({at("a.jpg"), at("b.jpg")}, nullptr, 1);
    // Collects the paths sent with the removal notification. These turn out to be the new places
    // of the files, not the old ones, so a listener can follow them.
    std::vector<std::string> removedPaths;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "zrSelectionBoxRemoveNotification", nullptr, [&](const pf::Notification& n) {
            // The dictionary may come without the paths, and at() would throw on an absent key.
            if (n.userInfo().count("paths"))
                for (const auto& p : n.userInfo().at("paths").arrayValue()) removedPaths.push_back(p.stringValue());
        });
    {
        // The script lives just for this block, so its answers cannot be used up by anything that
        // follows.
        pf::testing::ModalScript script;
        chooseFolder(script, target);
        pf::Button sender(pf::Rect(), pf::ButtonType::MomentaryPushIn);
        // The command reads the box number from the sender's tag, as it would from the box's own
        // button.
        sender.setTag(1);
        boxes().doMove(&sender);
        EXPECT_TRUE(script.problems().empty()) << script.problems().front();
    }
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(contents(target + "/a.jpg"), "keep me");
    // "a.jpg" is taken, so the picture becomes "a 2.jpg". Its memo must share the new stem to stay
    // paired and becomes "a 2.WAV", although "a.WAV" would have been free; the extension keeps its
    // case.
    EXPECT_EQ(contents(target + "/a 2.jpg"), aBytes);
    EXPECT_EQ(contents(target + "/a 2.WAV"), "memo");
    EXPECT_EQ(contents(target + "/b.jpg"), bBytes);
    EXPECT_FALSE(fs::exists(at("a.jpg")));
    EXPECT_FALSE(fs::exists(at("a.WAV")));
    EXPECT_FALSE(fs::exists(at("b.jpg")));
    // The mark follows the file to its actual new name; the moved files left the box.
    EXPECT_EQ(ZRDBColorMark::markNumForPath(target + "/a 2.jpg"), 2);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(at("a.jpg")), 0);
    EXPECT_TRUE(boxes().pathsOfBox(1).empty());
    EXPECT_TRUE(storedIn(1).empty());
    // b.jpg had no clash and keeps its name, while a is reported under the name it was really
    // given.
    EXPECT_EQ(asSet(removedPaths), (std::set<std::string>{target + "/a 2.jpg", target + "/b.jpg"}));
}

// A move out of one box would pull the files away from the other, so files held by both are copied
// after a warning and both boxes stay as they are.
TEST_F(BrowseSelectionBoxes, MoveOfFilesInBothBoxesCopiesThemAndTheyStay) {
    show();
    const std::string target = tempDir() + "/target";
    fs::create_directories(target);
    boxes().addFiles_from_to({at("c.jpg"), at("d.jpg")}, nullptr, 2);
    boxes().addFiles_from_to({at("c.jpg"), at("d.jpg")}, nullptr, 1);
    pf::testing::ModalScript script;
    // The answers are given in the order the windows appear: first the warning, then the folder
    // panel.
    acknowledge(script, "IDGM_KV2_WARNING_SELECTION_MOVING");
    chooseFolder(script, target);
    pf::Button sender(pf::Rect(), pf::ButtonType::MomentaryPushIn);
    // Starts the move from box B; both of its files are in box A too.
    sender.setTag(2);
    boxes().doMove(&sender);
    EXPECT_TRUE(script.problems().empty());
    // Shows that the warning and the panel both appeared. Without this check a move that skipped
    // the warning could go unnoticed.
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(fs::exists(at("c.jpg")));
    EXPECT_TRUE(fs::exists(target + "/c.jpg"));
    EXPECT_TRUE(fs::exists(target + "/d.jpg"));
    EXPECT_EQ(storedIn(2).size(), 2u);
    EXPECT_EQ(storedIn(1).size(), 2u);
}

// Where a thumbnail has an edited version, its bytes are copied under the original's name; the
// original file is not changed.
TEST_F(BrowseSelectionBoxes, CopyWritesTheEditedVersionAndCancelTouchesNothing) {
    show();
    const std::string target = tempDir() + "/target";
    fs::create_directories(target);
    boxes().addFiles_from_to({at("a.jpg"), at("b.jpg")}, nullptr, 1);
    const std::string edited = tempDir() + "/edited-a.jpg";
    ASSERT_TRUE(writeJPEG(edited, 250));
    // The edited path is set on box A's own thumbnail, because the copy works from the box's view
    // and not from the window's listing.
    boxes().getSelectionBoxThumbnailViewA()->thumbnailWithPath_ignoreFilter(at("a.jpg"), true)->setCacheFullPath(edited);
    pf::Button sender(pf::Rect(), pf::ButtonType::MomentaryPushIn);
    sender.setTag(1);
    {
        pf::testing::ModalScript script;
        // An empty folder makes the script cancel the panel, which must leave the target and the
        // box untouched.
        chooseFolder(script, "");
        boxes().doCopy(&sender);
    }
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(storedIn(1).size(), 2u);
    {
        pf::testing::ModalScript script;
        chooseFolder(script, target);
        boxes().doCopy(&sender);
        EXPECT_TRUE(script.problems().empty());
    }
    // a arrives with the edited bytes, while b has no edited version and is copied as it is.
    EXPECT_EQ(contents(target + "/a.jpg"), contents(edited));
    EXPECT_EQ(contents(target + "/b.jpg"), contents(at("b.jpg")));
    EXPECT_TRUE(fs::exists(at("a.jpg")));
    // The copied files left the box.
    EXPECT_TRUE(storedIn(1).empty());
    EXPECT_TRUE(boxes().pathsOfBox(1).empty());
}

// A free name is returned unchanged; otherwise a number starting at 2 is put before the extension
// and raised until the name is free.
TEST_F(BrowseSelectionBoxes, UniquePathsTable) {
    const std::string d = tempDir() + "/names";
    fs::create_directories(d);
    for (const char* n : {"x.jpg", "x 2.jpg", "noext", ".hidden"}) std::ofstream(d + "/" + n) << "1";
    // "x.jpg" and "x 2.jpg" both exist, so the next free name is "x 3.jpg". The leading dot of
    // ".hidden" does not start an extension, so the number goes at the end, as it does for
    // "noext".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"free.jpg", "free.jpg"}, {"x.jpg", "x 3.jpg"}, {"noext", "noext 2"}, {".hidden", ".hidden 2"}};
    for (const auto& c : cases)
        EXPECT_EQ(ZRSelectionBoxController::makeUniquePath(d + "/" + c.in), d + "/" + c.out) << c.in;
}

// One file is "1 file"; the size switches from kilobytes at one megabyte.
TEST_F(BrowseSelectionBoxes, CountLabelSwitchesFromKilobytesAtOneMegabyte) {
    show();
    // Kilobytes are cut off and not rounded: 1048575 / 1024 is just under 1024 and shows as 1023.
    // One byte more is exactly 1024 * 1024 and shows as 1.0 MB.
    struct Case {
        std::size_t bytes;
        const char* tail;
    } cases[] = {{1048575, "1 file / 1023 KB"}, {1048576, "1 file / 1.0 MB"}};
    for (const auto& c : cases) {
        // The file is only filler bytes with a picture's extension; the label needs its size and
        // not an image.
        const std::string p = tempDir() + "/blob" + std::to_string(c.bytes) + ".jpg";
        { std::ofstream(p, std::ios::binary) << std::string(c.bytes, 'x'); }
        boxes().addFiles_from_to({p}, nullptr, 2);
        EXPECT_EQ(boxes().countLabelOfBox(2), c.tail);
        // Taken out again so that the next row counts its own file alone.
        boxes().unregistFilesByPath_fromWhich({p}, 2);
    }
}

// The pane as a user sees it, in both skins.
class SelectionPaneLooks : public BrowseSelectionBoxes, public ::testing::WithParamInterface<const char*> {};

// The pictures saved here are for looking at; the checks cover the marks on the cells, the buttons
// and the labels.
TEST_P(SelectionPaneLooks, BothBoxesShowTheirFilesAndButtons) {
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    // The design is loaded before the window is made, so that the views are built with the skin
    // under test.
    ASSERT_TRUE(skin->loadDesign(design).ok());
    auto& w = show();
    select({"a.jpg", "b.jpg"});
    w.doPluginToolButton_tag(nullptr, 823);
    select({"c.jpg"});
    w.doPluginToolButton_tag(nullptr, 824);
    ASSERT_NE(boxes().getSelectionBoxPaneView()->window(), nullptr) << "the pane opens with the first file";
    auto a = boxes().getSelectionBoxThumbnailViewA();
    // Waits for the images, as a window grabbed earlier could show empty cells. The count makes
    // sure that both files have arrived, since the loop alone would pass for an empty box.
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& t : a->thumbnailsIgnoreFilter(false))
            if (!t->isCompleteLoadImage()) return false;
        return a->numberOfThumbnails() == 2;
    }));
    view().setNeedDisplayColorMarkRotateButton(true);
    // A few rounds of events give pending layout and drawing the chance to finish before the
    // window is grabbed.
    for (int i = 0; i < 5; ++i) pf::Application::processEvents();
    // The design is part of the name, so the two runs do not overwrite each other's picture.
    browsetest::grabWindow(w.window(), "selection-boxes-" + design);
    // The A and B buttons on the cells are drawn from the thumbnails' marks.
    auto* cells = pf::ui::widgetOf(&view());
    // Serves as the reference for both comparisons below. d.jpg is in neither box, so its cell
    // starts without a mark.
    const QImage before = cells->grab().toImage();
    // Sets the mark on the thumbnail alone and leaves the catalogue as it is, so a change in the
    // picture comes from the thumbnail.
    view().thumbnailWithPath_ignoreFilter(at("d.jpg"), true)->setIsSelectionB(true);
    view().display();
    EXPECT_NE(cells->grab().toImage(), before);
    view().thumbnailWithPath_ignoreFilter(at("d.jpg"), true)->setIsSelectionB(false);
    view().display();
    // Getting the first picture back exactly shows that the difference came from the mark and not
    // from some other redrawing.
    EXPECT_EQ(cells->grab().toImage(), before);
    // Box A closed: its header only, box B takes the rest.
    boxes().placeHolder(1)->clickTriangle();
    for (int i = 0; i < 5; ++i) pf::Application::processEvents();
    browsetest::grabWindow(w.window(), "selection-boxes-closed-" + design);
    EXPECT_EQ(boxes().moveButton(1)->title(), "Move");
    EXPECT_TRUE(boxes().copyButton(2)->isEnabled());
    EXPECT_TRUE(boxes().eraseButton(1)->isEnabled());
    EXPECT_NE(boxes().countLabel(2)->stringValue().find("1 file / "), std::string::npos);
}

// Each design runs as a test of its own, with a fresh catalogue and window.
INSTANTIATE_TEST_SUITE_P(BothSkins, SelectionPaneLooks, ::testing::Values("tsb", "tsb2"));

// Erasing goes through the delete dialog and moves the files to the trash. A file that is in both
// boxes disappears from both.
TEST_F(BrowseSelectionBoxes, EraseDeletesTheBoxsFilesAfterAskingAndEmptiesBothBoxes) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    // XDG_DATA_HOME is then turned to the temporary folder, so the trash of the user running the
    // test is not touched.
    const std::string oldData = old ? old : "";
    ::setenv("XDG_DATA_HOME", (tempDir() + "/data").c_str(), 1);
    show();
    boxes().addFiles_from_to({at("a.jpg"), at("b.jpg")}, nullptr, 1);
    // b is put in both boxes on purpose: erasing box A must also take it out of box B and leave c
    // there.
    boxes().addFiles_from_to({at("b.jpg"), at("c.jpg")}, nullptr, 2);
    ASSERT_EQ(storedIn(1), (std::set<std::string>{at("a.jpg"), at("b.jpg")}));
    {
        // Cancelled in the delete dialog: nothing changes.
        pf::testing::ModalScript script;
        // The dialog result 0 cancels and 1 confirms. No handler is needed, because the result
        // alone decides.
        script.answer("ZRDeleteFilesDialog", 0);
        boxes().eraseButton(1)->performClick();
        EXPECT_EQ(script.answeredWindows(), std::vector<std::string>{"ZRDeleteFilesDialog"});
        EXPECT_TRUE(fs::exists(at("a.jpg")));
        EXPECT_EQ(storedIn(1).size(), 2u);
    }
    pf::testing::ModalScript script;
    script.answer("ZRDeleteFilesDialog", 1);
    boxes().eraseButton(1)->performClick();
    EXPECT_FALSE(fs::exists(at("a.jpg")));
    EXPECT_FALSE(fs::exists(at("b.jpg")));
    // The file was moved to the trash below XDG_DATA_HOME, not deleted outright.
    EXPECT_TRUE(fs::exists(tempDir() + "/data/Trash/files/a.jpg"));
    EXPECT_TRUE(fs::exists(at("c.jpg"))) << "only box A's files";
    EXPECT_TRUE(storedIn(1).empty());
    EXPECT_EQ(storedIn(2), std::set<std::string>{at("c.jpg")}) << "a deleted file leaves the other box too";

    // A function's erase command works on box B unless box A's view has the focus.
    pf::MenuItem erase("Erase", "doPluginToolButton:");
    erase.setTag(11002);
    pf::testing::ModalScript again;
    again.answer("ZRDeleteFilesDialog", 1);
    window_->window()->makeFirstResponder(&view()); // Erase above gave box A the focus
    boxes().doPluginToolButton(&erase);
    // The window's own thumbnails have the focus, so the command falls to box B and erases its
    // last file. d.jpg is in neither box and stays.
    EXPECT_FALSE(fs::exists(at("c.jpg")));
    EXPECT_TRUE(storedIn(2).empty());
    EXPECT_TRUE(fs::exists(at("d.jpg")));
    // An empty old value is handled like an unset one, which the XDG rules also treat as the same.
    if (oldData.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

// The source of a drag decides what a drop means: the other box moves or copies, the same view
// refuses, and a drag without a source view is taken as files from outside.
TEST_F(BrowseSelectionBoxes, DragsBetweenBoxesMoveOrCopyAndADropOnItselfIsRefused) {
    show();
    boxes().addFiles_from_to({at("a.jpg"), at("b.jpg")}, nullptr, 2);
    auto& a = *boxes().getSelectionBoxThumbnailViewA();
    auto& b = *boxes().getSelectionBoxThumbnailViewB();
    // Builds the drag as box B would start it. Each one gets a pasteboard of its own, so that
    // drags do not see each other's contents.
    auto dragFromB = [&](const std::string& name, unsigned mask) {
        pf::DraggingInfo info;
        info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
        EXPECT_TRUE(b.writeThumbnails_toPasteboard({b.thumbnailWithPath_ignoreFilter(at(name), true)}, info.pasteboard));
        info.draggingSource = &b;
        info.sourceOperationMask = mask;
        return info;
    };
    // When the source allows both, the box offers a move and the file leaves B. When it allows a
    // copy alone, the file ends up in both boxes. The second row also leaves b in B for the drop
    // onto itself below.
    struct Case {
        const char* name;
        unsigned mask;
        std::uint64_t offered;
        bool stillInB;
    } cases[] = {{"a.jpg", pf::DragOperationCopy | pf::DragOperationMove, pf::DragOperationMove, false},
                 {"b.jpg", pf::DragOperationCopy, pf::DragOperationCopy, true}};
    for (const auto& c : cases) {
        auto info = dragFromB(c.name, c.mask);
        // 99 stands for "no answer", so a view that declined to handle the drag would fail the
        // comparison and not pass as operation 0.
        EXPECT_EQ(boxes().thumbnailView_draggingUpdated(&a, info).value_or(99), c.offered) << c.name;
        EXPECT_EQ(boxes().thumbnailView_performDragOperation(&a, info), std::optional<bool>(true)) << c.name;
        EXPECT_TRUE(storedIn(1).count(at(c.name))) << c.name;
        EXPECT_EQ(storedIn(2).count(at(c.name)) == 1, c.stillInB) << c.name;
    }
    // Onto the view it came from: refused.
    auto self = dragFromB("b.jpg", pf::DragOperationEvery);
    // The result false means handled and refused. It differs from an empty result, which hands the
    // drop back to the view.
    EXPECT_EQ(boxes().thumbnailView_performDragOperation(&b, self), std::optional<bool>(false));
    // Files of another program are added.
    pf::DraggingInfo files;
    files.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
    // No dragging source is set here, which is how a drag from another program looks to the box.
    files.pasteboard->setFilenames({at("c.jpg")});
    EXPECT_EQ(boxes().thumbnailView_draggingUpdated(&b, files).value_or(99), std::uint64_t(pf::DragOperationCopy));
    EXPECT_EQ(boxes().thumbnailView_performDragOperation(&b, files), std::optional<bool>(true));
    EXPECT_TRUE(storedIn(2).count(at("c.jpg")));
    // Views that are not boxes are left to their own handling.
    EXPECT_FALSE(boxes().thumbnailView_performDragOperation(&view(), files).has_value());
}

// The files on disk are not touched; the notifications alone must bring the views and the
// catalogue up to date.
TEST_F(BrowseSelectionBoxes, RenamedFilesAreShownUnderTheirNewNamesAndDeletedOnesLeaveBothBoxes) {
    show();
    boxes().addFiles_from_to({at("a.jpg"), at("b.jpg")}, nullptr, 1);
    boxes().addFiles_from_to({at("a.jpg")}, nullptr, 2);
    // The dictionary maps each old path to its new one.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "zrThumbInfoChangedNotification", nullptr,
        {{"paths", pf::Value(pf::Dictionary{{at("b.jpg"), pf::Value(at("renamed.jpg"))}})}});
    // Waits for the view to take over the new name; the thumbnail and the catalogue are checked
    // afterwards.
    ASSERT_TRUE(spinUntil([&] {
        const auto p = boxes().pathsOfBox(1);
        return std::find(p.begin(), p.end(), at("renamed.jpg")) != p.end();
    }));
    EXPECT_EQ(boxes().getSelectionBoxThumbnailViewA()->thumbnailWithPath_ignoreFilter(at("renamed.jpg"), true)->fileName(),
              "renamed.jpg");
    EXPECT_EQ(storedIn(1), (std::set<std::string>{at("a.jpg"), at("renamed.jpg")})) << "the box holds the new name";
    // Put in again under its new name: nothing is added twice.
    EXPECT_TRUE(boxes().addFiles_from_to({at("renamed.jpg")}, nullptr, 1).empty());
    EXPECT_EQ(boxes().pathsOfBox(1).size(), 2u);
    // Collects the box number from every change notification, to see how many are posted as well
    // as what they say.
    std::vector<std::int64_t> changed;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "zrSelectionBoxFilesHadBeenChanged", nullptr,
        [&](const pf::Notification& n) { changed.push_back(n.userInfo().at("which").integerValue()); });
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "zrFilesHadBeenRemovedFromHDNotification", nullptr, {{"files", pf::Value(pf::Array{pf::Value(at("a.jpg"))})}});
    ASSERT_TRUE(spinUntil([&] { return !changed.empty(); }));
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    // a.jpg was in both boxes, and a single notification with 3 covers them: 1 for A plus 2 for B.
    EXPECT_EQ(changed, (std::vector<std::int64_t>{3}));
    EXPECT_FALSE(storedIn(1).count(at("a.jpg")));
    EXPECT_TRUE(storedIn(2).empty());
    EXPECT_TRUE(boxes().pathsOfBox(2).empty());
    // The labels are recounted a moment later.
    EXPECT_TRUE(boxes().hasPendingRecount());
    // The recount is delayed, so the numbers on the headers can be read once nothing is pending.
    // Box A then counts the renamed file alone.
    ASSERT_TRUE(spinUntil([&] { return !boxes().hasPendingRecount(); }));
    EXPECT_EQ(boxes().placeHolder(2)->itemNum(), 0);
    EXPECT_EQ(boxes().placeHolder(1)->itemNum(), 1);
}

// The menu command works on the selection inside the box's view, which is separate from the
// selection in the window.
TEST_F(BrowseSelectionBoxes, BoxMenuTakesTheSelectedFilesOutAndADoubleClickReachesTheWindow) {
    show();
    boxes().addFiles_from_to({at("a.jpg"), at("b.jpg"), at("c.jpg")}, nullptr, 1);
    auto& a = *boxes().getSelectionBoxThumbnailViewA();
    a.unselectAll();
    for (const char* n : {"a.jpg", "c.jpg"})
        a.selectThumbnail_expandSelection_postNotification(a.thumbnailWithPath_ignoreFilter(at(n), true), true, false);
    auto menu = boxes().thumbnailView_needMenuForEvent(&a, pf::Event());
    // Two things are checked: that the controller answered for this view, and that the answer
    // contains a menu.
    ASSERT_TRUE(menu && *menu);
    auto item = (*menu)->itemWithTag(11010);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "Remove from Selection Box");
    EXPECT_TRUE(item->isEnabled());
    item->performAction();
    // b was not selected, so it is the one file left, both in the catalogue and in the view.
    EXPECT_EQ(storedIn(1), (std::set<std::string>{at("b.jpg")}));
    EXPECT_EQ(boxes().pathsOfBox(1), (std::vector<std::string>{at("b.jpg")}));
    EXPECT_EQ(boxes().thumbnailView_needMenuForEvent(&view(), pf::Event()).value_or(nullptr), nullptr) << "not a box view";
    std::vector<std::string> reposted;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "zrSelectionBoxDoubleclickedThumbnailNotification", nullptr, [&](const pf::Notification& n) {
            reposted.push_back(n.userInfo().count("thumbFullpath") ? n.userInfo().at("thumbFullpath").stringValue() : "");
        });
    // The double click is posted with the box's view as its sender. The controller passes the path
    // on under another name, and the result is compared directly, without waiting.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "DoubleclickedThumbnailNotification", &a, {{"thumbFullpath", pf::Value(at("b.jpg"))}});
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(reposted, (std::vector<std::string>{at("b.jpg")}));
}

TEST_F(BrowseSelectionBoxes, MembershipMarksFollowTheBoxesOnTheWindowsThumbnails) {
    auto& w = show();
    auto thumb = [&](const char* n) { return view().thumbnailWithPath_ignoreFilter(at(n), true); };
    // The flags are bits: 1 for box A, 2 for box B, so 3 means both and 0 means neither.
    auto marks = [&](const char* n) { return thumb(n)->selectionBoxFlags(); };
    // A RAW twin of a.jpg outside the listing.
    fs::create_directories(tempDir() + "/raw");
    std::ofstream(tempDir() + "/raw/a.NEF") << "raw";
    auto raw = TevKV3Thumbnail::thumbnailWithPath(tempDir() + "/raw/a.NEF");
    // Pairs the RAW file with the listed a.jpg. It is never selected itself, so whatever happens
    // to it below comes from the pairing.
    thumb("a.jpg")->setPairedThumbnail(raw);

    w.doAddFilesToSelectionBox_to({at("b.jpg")}, 1);
    // The request names a path and not a thumbnail, yet the thumbnail in the window's listing has
    // to pick up the mark.
    EXPECT_EQ(marks("b.jpg"), 1) << "a file put in by request";
    select({"a.jpg", "b.jpg", "c.jpg"});
    w.doPluginToolButton_tag(nullptr, 823);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_TRUE(thumb(n)->isSelectionA()) << n;
    EXPECT_TRUE(raw->isSelectionA()) << "the paired file";
    // The paired file is stored in the box too, and not merely marked.
    EXPECT_TRUE(storedIn(1).count(tempDir() + "/raw/a.NEF"));
    EXPECT_EQ(marks("d.jpg"), 0);
    w.doPluginToolButton_tag(nullptr, 823);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_EQ(marks(n), 0) << n;
    EXPECT_FALSE(raw->isSelectionA());

    // The B button of a file outside the selection acts on that file alone.
    select({"a.jpg"});
    // d.jpg is outside the selection, so the click first makes it the selection. Otherwise a.jpg
    // would go into box B with it.
    w.thumbnailView_clickedSelectionBOfThumbnail(&view(), thumb("d.jpg"));
    EXPECT_EQ(storedIn(2), std::set<std::string>{at("d.jpg")});
    EXPECT_EQ(marks("d.jpg"), 2);
    EXPECT_EQ(marks("a.jpg"), 0);
    EXPECT_TRUE(thumb("d.jpg")->isSelected());
    EXPECT_FALSE(thumb("a.jpg")->isSelected());
    w.thumbnailView_clickedSelectionAOfThumbnail(&view(), thumb("d.jpg"));
    EXPECT_EQ(marks("d.jpg"), 3) << "in both boxes";

    // Taken out through the box's menu: the window's thumbnail loses its B mark only.
    auto& b = *boxes().getSelectionBoxThumbnailViewB();
    b.unselectAll();
    // Without expanding, this replaces the selection, so the menu command applies to d.jpg alone.
    b.selectThumbnail_expandSelection_postNotification(b.thumbnailWithPath_ignoreFilter(at("d.jpg"), true), false, false);
    auto menu = boxes().thumbnailView_needMenuForEvent(&b, pf::Event());
    ASSERT_TRUE(menu && *menu);
    auto remove = (*menu)->itemWithTag(11010);
    ASSERT_TRUE(remove);
    remove->performAction();
    EXPECT_TRUE(storedIn(2).empty());
    // 3 without the bit for B leaves 1: the file is still in box A.
    EXPECT_EQ(marks("d.jpg"), 1);

    // A thumbnail made afresh reads its marks with its data.
    auto fresh = TevKV3Thumbnail::thumbnailWithPath(at("d.jpg"));
    // The marks are not known when a thumbnail is made; they are read from the catalogue together
    // with its data.
    EXPECT_EQ(fresh->selectionBoxFlags(), 0);
    fresh->loadThumbnailData();
    EXPECT_TRUE(fresh->isSelectionA());
    EXPECT_FALSE(fresh->isSelectionB());
}

// Box A's share of the height is remembered as a ratio. Closing a box, growing the pane or moving
// the divider meanwhile must not lose it.
TEST_F(BrowseSelectionBoxes, TriangleClosesOneBoxAtATimeAndReopeningRestoresBoxAsShare) {
    show();
    auto* split = boxes().selectionBoxSplitView();
    auto* a = boxes().placeHolder(1);
    auto* b = boxes().placeHolder(2);
    // The divider takes part of the height, so the two boxes share what is left. The heights below
    // are worked out from this value.
    const double usable = split->frame().height() - split->dividerThickness();
    const double header = ZRSelectionBoxPlaceHolderView::kHeaderHeight;
    EXPECT_TRUE(a->isOpen() && b->isOpen());
    EXPECT_NEAR(a->frame().height(), usable / 2, 1);
    split->setPosition_ofDividerAtIndex(200, 0);
    // The following numbers all start from this height, so the test stops here if the divider did
    // not take its position.
    ASSERT_EQ(a->frame().height(), 200);

    b->clickTriangle();
    EXPECT_FALSE(b->isOpen());
    EXPECT_EQ(b->frame().height(), header);
    EXPECT_EQ(a->frame().height(), usable - header);
    EXPECT_TRUE(b->contentView()->isHidden());
    // The ratio keeps the share from before the closing, not the larger one that box A has now.
    EXPECT_NEAR(boxes().aRatio(), 200 / usable, 1e-4);
    // The only open box stays open.
    a->clickTriangle();
    EXPECT_TRUE(a->isOpen());
    EXPECT_EQ(a->frame().height(), usable - header);

    b->clickTriangle();
    EXPECT_TRUE(b->isOpen());
    EXPECT_EQ(a->frame().height(), 200);
    EXPECT_EQ(b->frame().height(), usable - 200);

    // Closed, box A keeps its header height when the pane grows, and its divider stays.
    a->clickTriangle();
    EXPECT_EQ(a->frame().height(), header);
    auto* pane = boxes().getSelectionBoxPaneView();
    // Grows the pane while box A is closed; all of the additional height must go to box B.
    pane->setFrameSize(pf::Size(pane->frame().width(), pane->frame().height() + 100));
    const double grown = split->frame().height() - split->dividerThickness();
    EXPECT_EQ(grown, usable + 100);
    EXPECT_EQ(a->frame().height(), header);
    EXPECT_EQ(b->frame().height(), grown - header);
    split->setPosition_ofDividerAtIndex(300, 0);
    // Moving the divider to 300 has no effect while box A is closed, neither on its height nor on
    // the remembered ratio.
    EXPECT_EQ(a->frame().height(), header);
    a->clickTriangle();
    // The share comes back in proportion to the new height. With a usable height of 400, for
    // example, 200 is one half, and after growing to 500 box A would reopen at 250. One point is
    // allowed for rounding.
    EXPECT_NEAR(a->frame().height(), grown * 200 / usable, 1);
}

// The commands are checked by their effects: a recording script stands in for the file manager,
// and real files are written by saving and exporting.
TEST_F(BrowseSelectionBoxes, BoxMenuRevealsSavesAndExportsTheFocusedBoxsSelection) {
    show();
    const std::string recorder = tempDir() + "/record.sh", calls = tempDir() + "/calls.txt";
    // Writes each argument it is called with on a line of its own and appends, so later calls do
    // not erase earlier ones.
    std::ofstream(recorder) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << calls << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    pf::Workspace::sharedWorkspace().setOpenerCommand({recorder});
    // The edited version lies in a folder of its own, so the two reveal commands can be told apart
    // by the folder they open.
    const std::string edited = tempDir() + "/cache/b.jpg";
    fs::create_directories(tempDir() + "/cache");
    ASSERT_TRUE(writeJPEG(edited, 200));
    boxes().addFiles_from_to({at("a.jpg"), at("b.jpg"), at("c.jpg")}, nullptr, 1);
    auto& a = *boxes().getSelectionBoxThumbnailViewA();
    a.thumbnailWithPath_ignoreFilter(at("b.jpg"), true)->setCacheFullPath(edited);
    // Selects the names in box A and asks for a new menu each time, because what is enabled
    // depends on the selection at the moment the menu is made.
    auto pick = [&](const std::vector<std::string>& names) {
        a.unselectAll();
        for (const auto& n : names)
            a.selectThumbnail_expandSelection_postNotification(a.thumbnailWithPath_ignoreFilter(at(n), true), true, false);
        auto menu = boxes().thumbnailView_needMenuForEvent(&a, pf::Event());
        EXPECT_TRUE(menu && *menu);
        return menu ? *menu : nullptr;
    };
    // Which items a selection enables.
    struct Case {
        std::vector<std::string> names;
        bool original, edited, save, remove;
    } cases[] = {{{}, false, false, false, false},
                 {{"a.jpg"}, true, false, true, true},
                 {{"b.jpg"}, true, true, true, true},
                 {{"a.jpg", "b.jpg"}, false, false, true, true}};
    for (const auto& c : cases) {
        auto menu = pick(c.names);
        ASSERT_TRUE(menu);
        const std::string what = std::to_string(c.names.size()) + " selected";
        EXPECT_EQ(menu->itemWithTag(2211)->isEnabled(), c.original) << what;
        EXPECT_EQ(menu->itemWithTag(2212)->isEnabled(), c.edited) << what;
        EXPECT_EQ(menu->itemWithTag(2216)->isEnabled(), c.save) << what;
        EXPECT_EQ(menu->itemWithTag(2213)->isEnabled(), c.save) << what;
        EXPECT_EQ(menu->itemWithTag(11010)->isEnabled(), c.remove) << what;
    }
    // The view of box B gets no menu items of box A's selection.
    auto& b = *boxes().getSelectionBoxThumbnailViewB();
    auto menuB = boxes().thumbnailView_needMenuForEvent(&b, pf::Event());
    ASSERT_TRUE(menuB && *menuB);
    EXPECT_FALSE((*menuB)->itemWithTag(2211)->isEnabled());

    // Reveal: the original, then the edited version.
    auto lines = [&] {
        const std::string text = contents(calls);
        return std::count(text.begin(), text.end(), '\n');
    };
    pick({"b.jpg"})->itemWithTag(2211)->performAction();
    // The opener runs as a separate process, so its record may appear some time after the command
    // has returned.
    ASSERT_TRUE(spinUntil([&] { return lines() >= 1; }));
    pick({"b.jpg"})->itemWithTag(2212)->performAction();
    ASSERT_TRUE(spinUntil([&] { return lines() >= 2; }));
    // Kept for two uses: to look for both folders now, and to show later that nothing more was
    // recorded.
    const std::string shown = contents(calls);
    EXPECT_NE(shown.find(fs::canonical(folder_).string()), std::string::npos) << shown;
    EXPECT_NE(shown.find(fs::canonical(tempDir() + "/cache").string()), std::string::npos) << shown;
    // A file that is gone: the message, nothing opened.
    fs::remove(at("c.jpg"));
    {
        pf::testing::ModalScript script;
        acknowledge(script, "IDGM_KV2_LINKED_FILE_MISSING");
        pick({"c.jpg"})->itemWithTag(2211)->performAction();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    // The record is unchanged, so the opener was not started for the file that is gone.
    EXPECT_EQ(contents(calls), shown);

    // Save as: copies of the box's selection.
    const std::string out = tempDir() + "/out";
    fs::create_directories(out);
    {
        pf::testing::ModalScript script;
        // The name typed in the panel, "copies", is not used for the files. Its folder is what
        // counts, and each file is saved there under its own name.
        script.answer("savePanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            ASSERT_NE(pf::SavePanel::forWindow(w), nullptr);
            EXPECT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({out + "/copies"}));
        });
        pick({"a.jpg", "b.jpg"})->itemWithTag(2216)->performAction();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator(out)) written.insert(e.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(fs::exists(at("a.jpg"))) << "the original stays";

    // Export: a job for the box's selection.
    std::shared_ptr<TevExportJobInfo> job;
    {
        pf::testing::ModalScript script;
        script.answer("TevExportWindow", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_NE(window, nullptr);
            auto* start = buttonTitled(*window->contentView(), ZRLocalize::getLocalizeObject()->getLocalizedString("IDS_KL3_EXPORT_START"));
            ASSERT_NE(start, nullptr);
            start->performClick();
        });
        // The queue is shared by the whole process, so the number of jobs is compared with the one
        // before and not with zero.
        const auto before = TevOperationQueue::sharedQueue()->exportJobManager()->jobs().size();
        pick({"a.jpg"})->itemWithTag(2213)->performAction();
        EXPECT_TRUE(script.isFullyConsumed());
        const auto jobs = TevOperationQueue::sharedQueue()->exportJobManager()->jobs();
        ASSERT_EQ(jobs.size(), before + 1);
        job = jobs.back();
    }
    // The export runs on its own after the window has closed; the folders can be searched once it
    // is finished.
    job->operation()->waitUntilFinished();
    std::vector<std::string> exported;
    // Looks through the whole temporary folder, as the exported file may lie in a subfolder. A
    // name counts when it is "a.jpg" or starts with "a-".
    for (const auto& e : fs::recursive_directory_iterator(tempDir()))
        if (e.path().filename().string().rfind("a-", 0) == 0 || e.path().filename() == "a.jpg") exported.push_back(e.path().string());
    EXPECT_EQ(exported.size(), 3u) << "the original, the saved copy and the exported one";
    // The workspace is shared as well, so the opener is put back before the script's folder is
    // removed.
    pf::Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"});
}

// A cut hides files from the boxes' views before they have gone anywhere, so the catalogue must
// keep them until the cut is completed.
TEST_F(BrowseSelectionBoxes, CutFilesLeaveTheViewsAndAFocusedBoxFeedsThePropertyPanel) {
    auto& w = show();
    boxes().addFiles_from_to({at("a.jpg"), at("b.jpg")}, nullptr, 1);
    boxes().addFiles_from_to({at("a.jpg")}, nullptr, 2);
    // Cut: out of both views, while the catalogue keeps them.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "zrSelectionBoxThumbRemoveForCutNotification", nullptr,
        {{"zrSelectionBoxPathArrayForCutKey", pf::Value(pf::Array{pf::Value(at("a.jpg"))})}});
    ASSERT_TRUE(spinUntil([&] { return boxes().pathsOfBox(2).empty(); }));
    EXPECT_EQ(boxes().pathsOfBox(1), std::vector<std::string>{at("b.jpg")});
    EXPECT_EQ(storedIn(1).size(), 2u);
    EXPECT_EQ(storedIn(2), std::set<std::string>{at("a.jpg")});
    // The headers count what the views show: one file in A and none in B, although the catalogue
    // still has two and one.
    EXPECT_EQ(boxes().placeHolder(1)->itemNum(), 1);
    EXPECT_EQ(boxes().placeHolder(2)->itemNum(), 0);

    auto& a = *boxes().getSelectionBoxThumbnailViewA();
    auto* panel = w.propertyViewController();
    ASSERT_NE(panel, nullptr);
    // Starts from an empty panel, so that any thumbnail shown later must have come from box A.
    panel->setThumbnail(nullptr);
    // Not focused: the panel is left alone.
    a.selectThumbnail_expandSelection_postNotification(a.thumbnailWithPath_ignoreFilter(at("b.jpg"), true), false, false);
    EXPECT_EQ(panel->thumbnail(), nullptr);
    w.window()->makeFirstResponder(&a);
    // b is already selected from the step before. Clearing the selection first makes the next line
    // a real change that the panel can react to.
    a.unselectAll();
    a.selectThumbnail_expandSelection_postNotification(a.thumbnailWithPath_ignoreFilter(at("b.jpg"), true), false, false);
    EXPECT_EQ(panel->thumbnail(), a.thumbnailWithPath_ignoreFilter(at("b.jpg"), true));
    a.unselectAll();
    EXPECT_EQ(panel->thumbnail(), nullptr);

    // Another controller of the same boxes for a function that shows them itself, with the window's options.
    for (bool grouped : {true, false}) {
        defaults().setBool_forKey(grouped, "TevUDCreateRawJpegGroupThumb");
        // The window hands the new controller back through this dictionary, under the key "view".
        pf::Dictionary out;
        w.allocSelectionBoxController(out);
        auto other = out["view"].objectAs<ZRSelectionBoxController>();
        ASSERT_TRUE(other);
        EXPECT_NE(other.get(), &boxes());
        // The new controller fills its boxes from the catalogue, so it also lists a.jpg, which the
        // cut had taken out of the window's own view.
        EXPECT_EQ(asSet(other->pathsOfBox(1)), storedIn(1));
        ASSERT_EQ(w.shouldCreateRawJpegGroups(), grouped) << "a folder is shown";
        // The option must reach both the controller and its view, for true as well as for false.
        EXPECT_EQ(other->createRawJpegGroups(), grouped);
        EXPECT_EQ(other->getSelectionBoxThumbnailViewA()->createRawJpegGroup(), grouped);
    }
}

// Opening from a box switches the window to that box's virtual folder, so that the image view
// pages through the box and not through the folder shown before.
TEST_F(BrowseSelectionBoxes, ADoubleClickInABoxOpensTheImageViewOnThatBox) {
    // The kind is the number of the virtual folder page: 2 for box A and 3 for box B, one more
    // than the box number.
    struct Case {
        int which;
        long kind;
        const char* clicked;
    } cases[] = {{1, 2, "b.jpg"}, {2, 3, "d.jpg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        // This test needs the real browse function, which has an image view. As the class is set
        // before the start, the steps of show() are written out here.
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnailsIgnoreFilter(true) == 5; }));
        boxes().addFiles_from_to({at("a.jpg"), at("b.jpg")}, nullptr, 1);
        boxes().addFiles_from_to({at("c.jpg"), at("d.jpg")}, nullptr, 2);
        auto& box = c.which == 1 ? *boxes().getSelectionBoxThumbnailViewA() : *boxes().getSelectionBoxThumbnailViewB();
        box.unselectAll();
        box.selectThumbnail_expandSelection_postNotification(box.thumbnailWithPath_ignoreFilter(at(c.clicked), true), false, false);
        // Posted the way the box's view reports a double click, with the view as sender and the
        // clicked path as information.
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            "DoubleclickedThumbnailNotification", &box, {{"thumbFullpath", pf::Value(at(c.clicked))}});
        // The box is the page shown, and the image view shows the clicked file.
        EXPECT_EQ(window_->sourceListArea()->virtualFolderView()->selectedVirtualFolderKind(), c.kind);
        auto top = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(window_->currentThumbnailDataSource());
        ASSERT_NE(top, nullptr);
        // The data source has to belong to the same box, not merely to some virtual folder.
        EXPECT_EQ(top->virtualFolder(), c.which == 1 ? ZRDBVirtualFolder::selectionA() : ZRDBVirtualFolder::selectionB());
        EXPECT_EQ(window_->getBrowsMode(), 2);
        ASSERT_NE(window_->currentPlugin(), nullptr);
        EXPECT_EQ(window_->currentPlugin()->imageOriginalPath().value_or(""), at(c.clicked));
        window_->close();
        window_.reset();
        // The catalogue stays open for the next row, and a new window would bring the old files
        // back. Emptying both boxes lets each row start from the same state.
        for (int which : {1, 2}) (which == 1 ? ZRDBVirtualFolder::selectionA() : ZRDBVirtualFolder::selectionB())->removeAllPaths();
    }
}
