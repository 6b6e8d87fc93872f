// The browse window as start-up makes it: the browse function current from the first
// moment, functions found through the delegate's registry, and the slideshow leaving out
// what the delegate cannot show (LZW-compressed TIFF files).
#include "app/browse/ZRBrowsWindowController.h"
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRPluginModel.h"
#include "app/shell/ZRShellBrowseWindow.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "Fixtures.h"

#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include "platform/ui/Screen.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowZoom.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The folder comes from the build and is read from, never changed; tests use a copy in their own
// temporary folder.
const fs::path kBuiltTestPlugins = fs::path(LUMIO_TEST_BIN_DIR) / "PlugIns";

// Waits for work that finishes on other threads or in later events, and tells by its result
// whether the condition came true in time.
bool spinUntil(const std::function<bool()>& done)
{
    // A steady clock, so a change of the system time cannot cut the 60 seconds short or stretch
    // them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Both the run loop and the application's events are served, since a result may come
        // through either. Sleeping instead would keep the awaited work from being delivered.
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
        pf::Application::processEvents();
    }
    return true;
}

// Sets up the delegate with its own plug-in folder, settings and pictures. No window is made here,
// so a test can add pictures or look at the stored settings first.
class ShellBrowseFunctionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows and views need the application object, so it is made before anything else.
        pf::RunLoop::ensureApplication();
        std::string templ = (fs::temp_directory_path() / "shellbrowse-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        fs::create_directories(dir_ / "PlugIns");
        // Copies a single plug-in, so what the registry holds does not depend on what else the
        // build has put in its folder.
        fs::copy(kBuiltTestPlugins / "ZRTestSilent.plugin", dir_ / "PlugIns" / "ZRTestSilent.plugin",
                 fs::copy_options::recursive);
        fs::create_directories(dir_ / "pictures");
        defaults_ = std::make_unique<pf::UserDefaults>("test", (dir_ / "defaults.plist").string());
        // Makes the browse window open on the test's pictures; it must be stored before the window
        // is built.
        defaults_->setObject_forKey(pf::Value((dir_ / "pictures").string()), "zrBWOpenDirPathKey");
        app_ = std::make_unique<ZRAppController>(*defaults_);
        app_->setZRPluginModel(std::make_shared<ZRPluginModel>((dir_ / "PlugIns").string()));
    }
    void TearDown() override
    {
        // Released in the reverse order of their making: the window uses the app, and the app
        // refers to the defaults. The folder goes last.
        browse_.reset();
        app_.reset();
        defaults_.reset();
        std::error_code ec;
        // The form with an error code does not throw, so a folder that cannot be removed does not
        // end the test run.
        fs::remove_all(dir_, ec);
    }
    ZRBrowsWindowController* start()
    {
        browse_ = ZRShellMakeBrowseWindow(*app_, pf::Rect(0, 0, 1000, 700));
        if (!browse_)
            return nullptr;
        // Makes the browse function current, as start-up does. The pointer returned afterwards is
        // not an owner; browse_ keeps the window alive.
        browse_->setPluginObj_browse();
        return ZRBrowsWindowController::sharedController();
    }
    fs::path dir_;
    std::unique_ptr<pf::UserDefaults> defaults_;
    std::unique_ptr<ZRAppController> app_;
    std::shared_ptr<ZRShellBrowseWindow> browse_;
};

TEST_F(ShellBrowseFunctionTest, StartsInTheBrowseFunctionAndOpensRegisteredFunctions)
{
    ZRBrowsWindowController* window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->currentPluginInfo().pluginType, 3);
    ASSERT_NE(window->currentPlugin(), nullptr);
    EXPECT_EQ(window->currentPlugin()->className(), "ZRBrowseFunctionPlugin");

    // The e-mail command finds its function in the registry; back returns.
    pf::MenuItem mail("E-mail", "doPluginToolButton:");
    // The tag chooses the function: 840 is the e-mail command here, and 310 below leads back to
    // browsing.
    mail.setTag(840);
    // The answer may be empty. The fallback is the value that fails the check, false here and true
    // for the disabled command at the end, so no answer never passes as the right one.
    EXPECT_TRUE(window->validateMenuItem(mail).value_or(false));
    window->doPluginToolButton_tag(nullptr, 840);
    EXPECT_EQ(window->currentPluginInfo().pluginType, 10);
    EXPECT_EQ(window->currentPluginInfo().triggerTag, 840);
    window->doPluginToolButton_tag(nullptr, 310);
    EXPECT_EQ(window->currentPluginInfo().pluginType, 3);
    EXPECT_EQ(window->currentPlugin()->className(), "ZRBrowseFunctionPlugin");
    // A function the registry does not hold stays disabled.
    pf::MenuItem raw("RAW", "doPluginToolButton:");
    raw.setTag(370);
    EXPECT_FALSE(window->validateMenuItem(raw).value_or(true));
}

TEST_F(ShellBrowseFunctionTest, ASlideshowOfCompressedTiffFilesOnlyGivesTheAlert)
{
    // The only picture is an LZW-compressed TIFF, so nothing is left for the slideshow once such
    // files are taken out.
    fixtures::writeTIFF((dir_ / "pictures" / "lzw.tif").string(), *fixtures::quadrants(16, 16), true);
    ZRBrowsWindowController* window = start();
    ASSERT_NE(window, nullptr);
    // The slideshow works from the thumbnails, so the command waits until the file is listed and
    // the thumbnail thread has finished.
    ASSERT_TRUE(spinUntil([&] {
        auto v = window->firstThumbnailView();
        return v && v->numberOfThumbnails() == 1 && !v->isThumbThreadRunning();
    }));
    pf::testing::ModalScript script;
    // Queued before the command, because the alert is modal and the command does not return until
    // it is answered.
    script.answer(1000);
    window->doPluginToolButton_tag(nullptr, 343);
    // A used-up script proves that the alert really came; the missing controller shows that no
    // slideshow was started behind it.
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(window->slideshowController(), nullptr);
}

// The first start (no stored frame) opens the window zoomed: wholly inside the
// screen's work area, menu bar and title included.
TEST_F(ShellBrowseFunctionTest, TheFirstWindowFitsTheScreensWorkArea)
{
    // The precondition of this test: with a stored frame the window would not open zoomed.
    ASSERT_TRUE(defaults_->objectForKey("zrUDBrowsWindowFrameIntel64Key").isNil());
    app_->showMenuOrBrowseWindow();
    ASSERT_TRUE(app_->browseWindowController());
    pf::Window* w = app_->browseWindowController()->window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    const pf::Rect work = pf::Screen::mainScreen().visibleFrame();
    // The zoomed size may settle only after some events, so the lower edge is awaited. Half a
    // point of tolerance absorbs rounding.
    ASSERT_TRUE(spinUntil([&] { return w->frame().maxY() <= work.maxY() + 0.5; })) << w->frame().maxY() << " " << work.maxY();
    EXPECT_TRUE(pf::isWindowZoomed(*w));
    EXPECT_GE(w->frame().minY(), work.minY() - 0.5);
    EXPECT_LE(w->frame().width(), work.width() + 0.5);
    // A stored frame is kept as the user left it.
    defaults_->setObject_forKey(pf::Value(pf::stringFromRect(pf::Rect(40, 50, 700, 500))), "zrUDBrowsWindowFrameIntel64Key");
    // The frame is read when a window is made, so a second window is needed to see the stored one
    // take effect.
    browse_ = app_->createBrowsWindow();
    ASSERT_TRUE(browse_);
    EXPECT_FALSE(pf::isWindowZoomed(*browse_->window()));
}

// File > Quit and Ctrl+Q take the orderly quit with its questions: here the
// selection boxes' question, answered Cancel, keeps the program and its window.
TEST_F(ShellBrowseFunctionTest, CtrlQTakesTheOrderlyQuitWithItsQuestions)
{
    // The script below recognises the alert by its localised text, so the strings must be loaded
    // before the question is looked up.
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    fixtures::writeTIFF((dir_ / "pictures" / "kept.tif").string(), *fixtures::quadrants(16, 16), false);
    app_->showMenuOrBrowseWindow();
    ZRBrowsWindowController* window = ZRBrowsWindowController::sharedController();
    ASSERT_NE(window, nullptr);
    auto& app = pf::Application::sharedApplication();
    // Quitting goes through the application object, which has to know the delegate to ask its
    // questions.
    app.setApplicationDelegate(app_.get());
    app.setDelegate(app_.get());
    ASSERT_TRUE(spinUntil([&] {
        auto v = window->firstThumbnailView();
        return v && v->numberOfThumbnails() == 1 && !v->isThumbThreadRunning();
    }));
    auto view = window->firstThumbnailView();
    view->selectThumbnail_expandSelection_postNotification(view->thumbnailAtIndex(0), false, true);
    window->doPluginToolButton_tag(nullptr, 823); // into selection box A
    // The question comes up because a box holds something; with both empty, the quit would have
    // nothing to ask and would go on.
    ASSERT_TRUE(window->selectionBoxController() && !window->selectionBoxController()->pathsOfBox(1).empty());
    pf::testing::ModalScript script;
    const std::string question = ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape("IDGM_KV2_WARNING_SELECTION_CLOSE");
    // Answers the alert with exactly this text. The action presses the button itself, and its
    // index counts from 0, so 1 is the second button.
    script.answer("alert:" + question, pf::kModalResponseStop, [](pf::ModalWindow& w) {
        // Cancel: the second button.
        pf::Alert* a = pf::Alert::forWindow(w);
        ASSERT_NE(a, nullptr);
        a->pressButtonAtIndex(1);
    });
    QWidget* thumbs = pf::ui::widgetOf(view.get());
    ASSERT_NE(thumbs, nullptr);
    window->window()->makeFirstResponder(view.get());
    // Qt offers a key as a shortcut override before it sends the press, so both are sent in that
    // order. sendEvent returns after the event was handled, so the question has been answered by
    // the time the checks below run.
    QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier, "q");
    QApplication::sendEvent(thumbs, &over);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "q");
    QApplication::sendEvent(thumbs, &press);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    // Cancel must take the application out of its quitting state again, not merely leave the
    // window open.
    EXPECT_FALSE(app.isTerminating());
    EXPECT_TRUE(window->window()->isVisible());
    // The application object outlives this test, while app_ is destroyed in TearDown, so its
    // pointers to the delegate are cleared here.
    app.setApplicationDelegate(nullptr);
    app.setDelegate(nullptr);
}

} // namespace
