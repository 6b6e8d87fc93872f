// The browse window's menus and keys as a Linux user meets them: the shortcuts the
// menus show, keys and clicks through the window system's events on a real
// folder, and the questions they lead to answered by script.
#include "app/browse/tests/BrowseTestSupport.h"
#include "sdk/core/ZRLocalizedCount.h"
#include "app/browse/tests/BrowseTestPictures.h"

#include "app/browse/ZRSelectionBoxController.h"
#include "platform/Timer.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPrivate.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRFilePasteboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <filesystem>
#include <functional>

using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;
using browsetest::writeTestJPEG;
namespace fs = std::filesystem;

namespace {

std::string text(const char* id) { return ZRAlertDialogController::localized(id); }

// A key as the window system delivers it: the shortcut check, then the key to the focused widget.
void pressKey(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& chars = {}) {
    QKeyEvent over(QEvent::ShortcutOverride, key, mods, chars);
    QApplication::sendEvent(to, &over);
    QKeyEvent press(QEvent::KeyPress, key, mods, chars);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, chars);
    QApplication::sendEvent(to, &release);
}

template <class T>
T* findSubview(pf::View& in, const std::function<bool(T&)>& match) {
    for (const auto& v : in.subviews()) {
        if (auto* t = dynamic_cast<T*>(v.get()); t && match(*t)) return t;
        if (auto* deeper = findSubview<T>(*v, match)) return deeper;
    }
    return nullptr;
}

class BrowseMenusAndKeys : public CatalogueFolderFixture {
protected:
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        if (HasFatalFailure()) return;
        pf::RunLoop::ensureApplication();
        for (const char* n : {"a.jpg", "b.jpg", "holiday.at.sea.jpg"}) ASSERT_TRUE(writeTestJPEG(path(n), 32, 24));
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 3; }));
        window_->window()->makeFirstResponder(&view());
    }
    void TearDown() override {
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    QWidget* thumbs() { return pf::ui::widgetOf(&view()); }
    void select(const char* name) {
        view().unselectAll();
        view().selectThumbnail_expandSelection_postNotification(view().thumbnailWithPath_ignoreFilter(path(name), true),
                                                                false, true);
    }
    pf::MenuItem* item(const std::function<bool(pf::MenuItem&)>& match) {
        for (const auto& top : window_->mainMenu()->itemArray())
            if (top->submenu())
                for (const auto& i : top->submenu()->itemArray())
                    if (match(*i)) return i.get();
        return nullptr;
    }
    pf::MenuItem* itemWithTag(long tag) {
        return item([tag](pf::MenuItem& i) { return i.tag() == tag && i.action() == "doPluginToolButton:"; });
    }
    pf::MenuItem* itemWithAction(const std::string& a) {
        return item([&a](pf::MenuItem& i) { return i.action() == a; });
    }
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(BrowseMenusAndKeys, MenuItemsShowTheirShortcuts) {
    struct Case {
        long tag;
        const char* action;
        const char* shown;
    } cases[] = {
        {2, nullptr, "Ctrl+W"},         {61, nullptr, "F2"},           {63, nullptr, "Del"},
        {0, "terminate:", "Ctrl+Q"},    {0, "undo:", "Ctrl+Z"},        {0, "cut:", "Ctrl+X"},
        {0, "copy:", "Ctrl+C"},         {0, "paste:", "Ctrl+V"},       {0, "selectAll:", "Ctrl+A"},
        {1000, nullptr, "Ctrl+,"},      {297, nullptr, "Ctrl+R"},
    };
    for (const auto& c : cases) {
        pf::MenuItem* i = c.action ? itemWithAction(c.action) : itemWithTag(c.tag);
        ASSERT_NE(i, nullptr) << c.shown;
        EXPECT_EQ(pf::ui::keyEquivalentDisplay(*i), c.shown) << i->title();
        EXPECT_NE(i->title(), "_NG_") << c.shown;
    }
    // The Edit menu is the one a function's insertEditMenu finds: it holds copy:.
    auto* edit = itemWithAction("copy:")->menu();
    EXPECT_EQ(edit->title(), text("IDGZ_EDIT"));
    // Clear Caches by Hand is in the Tools menu and acts; Edit Image has no function to open.
    pf::MenuItem* caches = itemWithTag(2272);
    ASSERT_NE(caches, nullptr);
    EXPECT_TRUE(window_->validateMenuItem(*caches).value_or(false));
    select("a.jpg");
    pf::MenuItem* editImage = itemWithTag(130);
    ASSERT_NE(editImage, nullptr);
    EXPECT_FALSE(window_->validateMenuItem(*editImage).value_or(true));
}

// Select All and Copy through their keys; Paste is offered once files are on the pasteboard.
TEST_F(BrowseMenusAndKeys, EditMenuActsOnTheThumbnails) {
    ZRPutFilesOnPasteboard({}, false);
    select("a.jpg");
    pf::MenuItem* paste = itemWithAction("paste:");
    pf::MenuItem* copy = itemWithAction("copy:");
    EXPECT_TRUE(window_->validateMenuItem(*copy).value_or(false));
    pressKey(thumbs(), Qt::Key_A, Qt::ControlModifier, "a");
    EXPECT_EQ(view().selectedThumbnailsSetIgnoreFilter(false).size(), 3u);
    pressKey(thumbs(), Qt::Key_C, Qt::ControlModifier, "c");
    EXPECT_EQ(ZRFilesOnPasteboard().paths.size(), 3u);
    EXPECT_TRUE(window_->validateMenuItem(*paste).value_or(false));
    // Undo has nothing to undo in the thumbnails: shown disabled.
    EXPECT_FALSE(window_->validateMenuItem(*itemWithAction("undo:")).value_or(true));
    view().unselectAll();
    EXPECT_FALSE(window_->validateMenuItem(*copy).value_or(true));
}

// F2 opens the rename dialog with the name chosen up to its extension; typing
// replaces that part and Return presses OK.
TEST_F(BrowseMenusAndKeys, F2RenamesAndReturnPressesOK) {
    select("holiday.at.sea.jpg");
    pf::testing::ModalScript script;
    std::pair<std::size_t, std::size_t> chosen;
    // Code 0: only Return can make the run answer OK.
    script.answer("ZRRenameFileDialog", 0, [&](pf::ModalWindow& w) {
        auto* d = dynamic_cast<pf::Window*>(&w);
        ASSERT_NE(d, nullptr);
        auto* name = findSubview<pf::TextField>(*d->contentView(), [](pf::TextField& f) { return f.isEditable(); });
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->stringValue(), "holiday.at.sea.jpg");
        chosen = name->selectedRange();
        name->insertText("trip");
        pressKey(pf::ui::widgetOf(name), Qt::Key_Return);
    });
    pressKey(thumbs(), Qt::Key_F2);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_EQ(chosen, (std::pair<std::size_t, std::size_t>(0, std::string("holiday.at.sea").size())));
    EXPECT_TRUE(fs::exists(path("trip.jpg")));
    EXPECT_FALSE(fs::exists(path("holiday.at.sea.jpg")));
}

// Delete asks, naming the one file; No keeps it, Yes trashes it, and the status bar
// then neither counts nor names it.
TEST_F(BrowseMenusAndKeys, DeleteAsksNamingTheFileAndTheStatusBarFollows) {
    if (!window_->isStatusBarShow()) window_->doStatusBarShowHide(nullptr);
    select("a.jpg");
    ASSERT_TRUE(spinUntil([&] { return window_->statusBarShownText().find("a.jpg") != std::string::npos; }, 10))
        << window_->statusBarShownText();
    std::string message;
    for (long answer : {0L, 1L}) {
        pf::testing::ModalScript script;
        script.answer("ZRDeleteFilesDialog", answer, [&](pf::ModalWindow& w) {
            auto* d = dynamic_cast<pf::Window*>(&w);
            ASSERT_NE(d, nullptr);
            auto* label = findSubview<pf::TextField>(*d->contentView(),
                                                     [](pf::TextField& f) { return f.stringValue().find("Trash") != std::string::npos; });
            ASSERT_NE(label, nullptr);
            message = label->stringValue();
        });
        pressKey(thumbs(), Qt::Key_Delete);
        EXPECT_TRUE(script.isFullyConsumed()) << answer;
        EXPECT_EQ(message, "Move “a.jpg” to the Trash?");
        EXPECT_EQ(fs::exists(path("a.jpg")), answer == 0);
    }
    ASSERT_TRUE(spinUntil([&] { return window_->statusBarShownText().find("a.jpg") == std::string::npos; }, 10))
        << window_->statusBarShownText();
    EXPECT_EQ(window_->statusBarShownText().rfind(ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", 2), 0), 0u)
        << window_->statusBarShownText();
}

// Ctrl+W closes as the close box does: the window's own question first.
TEST_F(BrowseMenusAndKeys, CtrlWAsksAsTheCloseBoxDoes) {
    select("b.jpg");
    window_->doPluginToolButton_tag(nullptr, 823);
    ASSERT_FALSE(window_->selectionBoxController()->pathsOfBox(1).empty());
    for (std::size_t press : {1u, 0u}) {
        pf::testing::ModalScript script;
        script.answer("alert:" + text("IDGM_KV2_WARNING_SELECTION_CLOSE"), pf::kModalResponseStop,
                      [press](pf::ModalWindow& w) { pf::Alert::forWindow(w)->pressButtonAtIndex(press); });
        pressKey(thumbs(), Qt::Key_W, Qt::ControlModifier, "w");
        EXPECT_TRUE(script.isFullyConsumed()) << press;
        // Cancel keeps the window; OK closes it.
        EXPECT_EQ(window_->window()->isVisible(), press == 1);
    }
}

// A right click on empty space gives the folder's own menu, not the selection's.
TEST_F(BrowseMenusAndKeys, RightClickOnEmptySpaceGivesTheBackgroundMenu) {
    select("a.jpg");
    const pf::Rect last = view().thumbFrameWithThumbnailIndex(2);
    struct Case {
        pf::Point at;
        const char* menu;
    } cases[] = {
        {pf::Point{last.maxX() + 40, last.midY()}, "menu:thumbContextMenuFolder"},
        {pf::Point{view().thumbFrameWithThumbnailIndex(1).midX(), view().thumbFrameWithThumbnailIndex(1).midY()},
         "menu:thumbContextMenuFolderSingleSel"},
    };
    for (const auto& c : cases) {
        pf::testing::ModalScript script;
        script.answer(c.menu, -1);
        // The view is flipped: its points are Qt's.
        const QPointF at(c.at.x, view().isFlipped() ? c.at.y : view().bounds().height() - c.at.y);
        QMouseEvent down(QEvent::MouseButtonPress, at, thumbs()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                         Qt::NoModifier);
        QApplication::sendEvent(thumbs(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, thumbs()->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(thumbs(), &up);
        EXPECT_TRUE(script.isFullyConsumed()) << c.menu;
        EXPECT_TRUE(script.problems().empty()) << script.problems().front();
    }
    // The click on empty space let the selection go; the one on a picture chose it.
    EXPECT_EQ(view().selectedThumbnailsSetIgnoreFilter(false).size(), 1u);
}
