/*
 * Runs alerts, plain dialogs and file panels through real modal runs with nobody at the screen.
 * Each test queues an answer on a ModalScript under a window's name, such as "alert:" plus the
 * message text, and then calls runModal. The queued handler works the window from inside the run,
 * by clicks, key events or chosen paths, and the code that runModal returns is compared
 * afterwards. An answer therefore has to be queued before the run it serves, and whatever a
 * handler captures by reference must outlive that run.
 */
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewPrivate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace pf;
namespace fs = std::filesystem;

TEST(ModalPanels, AlertButtonsAnswerTheirCodes) {
    // `press` counts the buttons from 0 in the order they are added, and `code` is what the run
    // must then return: index 2 of Save, Cancel, Don't Save gives AlertThirdButtonReturn.
    struct Case { std::vector<std::string> buttons; size_t press; ModalResponse code; };
    const Case cases[] = {
        {{"OK"}, 0, AlertFirstButtonReturn},
        {{"Yes", "No"}, 1, AlertSecondButtonReturn},
        {{"Save", "Cancel", "Don't Save"}, 2, AlertThirdButtonReturn},
    };
    for (const auto& c : cases) {
        pf::testing::ModalScript script;
        auto alert = std::make_shared<Alert>();
        alert->setMessageText("Delete the file?");
        alert->setAlertStyle(AlertStyle::Critical);
        for (auto& b : c.buttons) alert->addButtonWithTitle(b);
        size_t press = c.press;
        script.answer("alert:Delete the file?", kModalResponseStop, [press](ModalWindow& w) {
            Alert* a = Alert::forWindow(w);
            // A fatal assertion returns from this lambda only. That keeps a null pointer from
            // being used below, while the test goes on to the checks after runModal.
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(w.isVisible());
            a->buttons()[press]->performClick();
        });
        // The button's own code comes back, not the kModalResponseStop handed to the script, so
        // the click inside the handler is what settles the run.
        EXPECT_EQ(alert->runModal(), c.code);
        EXPECT_TRUE(script.problems().empty());
        // The alert has no window once the run is over, so anything that needs the window has to
        // happen inside the handler.
        EXPECT_EQ(alert->window(), nullptr);
    }
}

// The title bar carries the alert's title (the application's name by default), and
// the texts, however long, wrap inside the window.
TEST(ModalPanels, AlertTitleInTheTitleBarAndTextsWrappedInTheWindow) {
    const std::string longText =
        "Usage information contains only counts of the functions used, the application version and the system "
        "version; it never contains pictures, file names, any user or computer identifier, and it is never sold or shared.";
    struct Case { std::string title, message, informative; };
    const Case cases[] = {
        {"", "Quit?", ""},
        {"Privacy policy", longText, ""},
        {"", "Delete?", "The 12 selected files go to the Trash; their colour marks and box places go with them. " + longText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        pf::testing::ModalScript script;
        auto alert = std::make_shared<Alert>();
        alert->setTitle(c.title);
        alert->setMessageText(c.message);
        alert->setInformativeText(c.informative);
        // Counted outside the handler so that it can be checked after the run; without the count,
        // a window that shows no text at all would pass the loop below.
        int texts = 0;
        script.answer("alert:" + c.message, kModalResponseStop, [&](ModalWindow& w) {
            auto& window = dynamic_cast<Window&>(w);
            // With an empty title these two checks prove that some default is shown and that it
            // isn't the message; only a title set by the test can be compared exactly.
            EXPECT_NE(window.title(), c.message);
            EXPECT_FALSE(window.title().empty());
            if (!c.title.empty()) { EXPECT_EQ(window.title(), c.title); }
            EXPECT_LE(window.frame().width(), 600);
            // Subview frames are in the content view's coordinates, the space that its bounds
            // describe, so the two can be compared without converting.
            const Rect content = window.contentView()->bounds();
            for (const auto& v : window.contentView()->subviews()) {
                if (v->className() != "AlertText") continue;
                const Rect f = v->frame();
                EXPECT_TRUE(content.contains(f)) << texts;
                // Every line of the wrapped text has room.
                const bool isMessage = texts++ == 0;
                // The first text met among the subviews is taken for the message and measured in
                // bold, the next for the informative text in the small font. The check depends on
                // that order of the subviews.
                const Font font = isMessage ? Font::boldSystemFontOfSize(0) : Font::systemFontOfSize(Font::smallSystemFontSize());
                // One point of slack is allowed: a text measured at 48.6 still passes in a frame
                // 48 high.
                EXPECT_GE(f.height() + 1, font.heightOfString_forWidth(isMessage ? c.message : c.informative, f.width()));
            }
            // No case adds a button, yet index 0 is pressed: the alert has to supply one itself,
            // and it answers as the first button.
            Alert::forWindow(w)->buttons()[0]->performClick();
        });
        EXPECT_EQ(alert->runModal(), AlertFirstButtonReturn);
        EXPECT_EQ(texts, c.informative.empty() ? 1 : 2);
    }
}

// The close box of a running alert or dialog and Escape end its modal run as Cancel
// (abort), through the window system's events.
TEST(ModalPanels, TheCloseBoxAndEscapeEndAModalRun) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        Window dialog(Rect(100, 100, 300, 200), TitledWindowMask | ClosableWindowMask);
        dialog.setIdentifier("a dialog");
        ModalResponse answer = 0;
        pf::testing::ModalScript script;
        script.answer("a dialog", 1, [&](ModalWindow&) {
            // The content widget lies inside the window; window() climbs to the top-level widget,
            // which is where a close request from the window system arrives.
            QWidget* top = ui::contentWidgetOf(&dialog)->window();
            if (escape) {
                QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // sendEvent delivers at once and takes no ownership, so the event can live on the
                // stack and has been handled when the call returns.
                QApplication::sendEvent(top, &e);
            } else {
                QCloseEvent e;
                QApplication::sendEvent(top, &e);
            }
        });
        answer = Application::sharedApplication().runModalForWindow(dialog);
        EXPECT_EQ(answer, kModalResponseAbort);
        EXPECT_FALSE(dialog.isVisible());
        // A one-button alert closed the same way is simply gone.
        auto alert = std::make_shared<Alert>();
        alert->setMessageText("Done.");
        // This run gets a close event in both passes, whatever `escape` says.
        script.answer("alert:Done.", 1, [&](ModalWindow& w) {
            QWidget* top = ui::contentWidgetOf(dynamic_cast<Window*>(&w))->window();
            QCloseEvent e;
            QApplication::sendEvent(top, &e);
        });
        // Closing isn't the same as pressing the only button: the caller sees kModalResponseAbort
        // and not AlertFirstButtonReturn.
        EXPECT_EQ(alert->runModal(), kModalResponseAbort);
        EXPECT_TRUE(script.problems().empty());
    }
}

// With a second button titled "No", Escape answers as that button and not as an abort, and Return
// answers as the first. The keys go straight to the window's keyDown here, without passing through
// Qt. The same alert is run twice, with an answer queued for each run.
TEST(ModalPanels, KeysPressTheDefaultAndCancelButtons) {
    pf::testing::ModalScript script;
    auto alert = std::make_shared<Alert>();
    alert->setMessageText("Quit?");
    alert->addButtonWithTitle("Yes");
    alert->addButtonWithTitle("No");
    script.answer("alert:Quit?", kModalResponseStop, [](ModalWindow& w) {
        Event esc = Event::keyEvent(Event::Type::KeyDown, KeyCode::Escape, "\x1b");
        dynamic_cast<Window&>(w).keyDown(esc);
    });
    EXPECT_EQ(alert->runModal(), AlertSecondButtonReturn);
    script.answer("alert:Quit?", kModalResponseStop, [](ModalWindow& w) {
        Event ret = Event::keyEvent(Event::Type::KeyDown, KeyCode::Return, "\r");
        dynamic_cast<Window&>(w).keyDown(ret);
    });
    EXPECT_EQ(alert->runModal(), AlertFirstButtonReturn);
}

TEST(ModalPanels, SuppressionBoxAndTextInputKeepTheirValues) {
    pf::testing::ModalScript script;
    auto alert = std::make_shared<Alert>();
    alert->setMessageText("Name the album");
    alert->addButtonWithTitle("OK");
    alert->addButtonWithTitle("Cancel");
    alert->setShowsSuppressionButton(true);
    auto input = std::make_shared<TextField>(Rect(0, 0, 200, 22));
    alert->setAccessoryView(input);
    script.answer("alert:Name the album", kModalResponseStop, [&](ModalWindow& w) {
        Alert* a = Alert::forWindow(w);
        a->suppressionButton()->performClick();
        // While the alert runs, the accessory field sits in the alert's own window.
        EXPECT_EQ(input->window(), a->window());
        input->insertText("Holidays");
        a->pressButtonAtIndex(0);
    });
    EXPECT_EQ(alert->runModal(), AlertFirstButtonReturn);
    // Both values are read after the run has ended, so neither the tick nor the typed text may
    // depend on the alert's window still being there.
    EXPECT_EQ(alert->suppressionButton()->state(), OnState);
    EXPECT_EQ(input->stringValue(), "Holidays");
    // An unexpected alert is a problem of the script, never a hang.
    pf::testing::ModalScript empty;
    // The inner script is the one in force although `script` is still alive: the run that nothing
    // answers is recorded there as one problem and ends with kModalResponseStop.
    auto other = std::make_shared<Alert>();
    other->setMessageText("Unexpected");
    EXPECT_EQ(other->runModal(), kModalResponseStop);
    EXPECT_EQ(empty.problems().size(), 1u);
}

TEST(ModalPanels, ChoosersAcceptOnlyAllowedChoices) {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("pfui-panels-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // panel looks at it.
    std::ofstream(dir / "a.JPG") << "x";
    std::ofstream(dir / "b.txt") << "x";

    pf::testing::ModalScript script;
    auto open = OpenPanel::openPanel();
    // The type is given in lower case and the file is "a.JPG", so accepting it shows that case is
    // ignored.
    open->setAllowedFileTypes({"jpg"});
    open->setAllowsMultipleSelection(false);
    auto accessory = std::make_shared<View>(Rect(0, 0, 200, 30));
    open->setAccessoryView(accessory);
    std::vector<bool> results;
    // All four choices are tried in one run. A refused choice returns false and leaves the panel
    // running for the next; the fourth is accepted and ends the run with ModalResponseOK.
    script.answer("openPanel", kModalResponseContinue, [&](ModalWindow& w) {
        SavePanel* p = SavePanel::forWindow(w);
        ASSERT_NE(p, nullptr);
        results.push_back(p->choosePaths({(dir / "b.txt").string()}));                               // wrong type
        results.push_back(p->choosePaths({(dir / "a.JPG").string(), (dir / "a.JPG").string()}));     // not multiple
        results.push_back(p->choosePaths({(dir / "sub").string()}));                                 // folders not allowed
        results.push_back(p->choosePaths({(dir / "a.JPG").string()}));
    });
    EXPECT_EQ(open->runModal(), ModalResponseOK);
    EXPECT_EQ(results, (std::vector<bool>{false, false, false, true}));
    // The temporary folder may be reached through a symbolic link, so the expected path is
    // resolved before it is compared.
    EXPECT_EQ(open->path(), fs::canonical(dir / "a.JPG").string());

    auto folder = OpenPanel::openPanel();
    folder->setCanChooseFiles(false);
    folder->setCanChooseDirectories(true);
    script.answer("openPanel", kModalResponseStop, [&](ModalWindow& w) { SavePanel::forWindow(w)->choosePaths({(dir / "sub").string()}); });
    EXPECT_EQ(folder->runModal(), ModalResponseOK);
    EXPECT_EQ(folder->path(), fs::canonical(dir / "sub").string());
    // The same panel chose "sub" in the run before; a cancelled run must not leave that older
    // choice in paths().
    script.answer("openPanel", kModalResponseStop, [&](ModalWindow& w) { SavePanel::forWindow(w)->cancel(); });
    EXPECT_EQ(folder->runModal(), ModalResponseCancel);
    EXPECT_TRUE(folder->paths().empty());

    auto save = SavePanel::savePanel();
    save->setAllowedFileTypes({"jpg", "jpeg"});
    script.answer("savePanel", kModalResponseStop, [&](ModalWindow& w) { SavePanel::forWindow(w)->choosePaths({(dir / "out").string()}); });
    EXPECT_EQ(save->runModal(), ModalResponseOK);
    // A name without an extension gets the first allowed type, so "out" with jpg and jpeg becomes
    // "out.jpg". The path isn't made canonical here because the file doesn't exist, and
    // fs::canonical would throw.
    EXPECT_EQ(save->path(), (dir / "out.jpg").string());
    EXPECT_TRUE(script.problems().empty());
    fs::remove_all(dir);
}
