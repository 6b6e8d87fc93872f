/*
 * Drives alerts, folder panels, link views, the progress dialog and section headers without a
 * user. For a modal window a test first queues an answer in a ModalScript, then makes the blocking
 * call; the callback inspects the window and presses its buttons while that call waits. The
 * closing checks on the script show that the expected windows came up. The progress test uses no
 * script and runs its modal session by hand. The opener command of the shared workspace outlives a
 * test, so tests that replace it set it back.
 */
#include "platform/ModalSession.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/SavePanel.h"
#include "platform/Workspace.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/KVSelectFolderDialog.h"
#include "sdk/ui/TevSectionHeaderView.h"
#include "sdk/ui/ZRLinkView.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using pf::testing::ModalScript;

namespace {
// The returned callback holds copies of both arguments, because it runs later, inside the modal
// call. A failed ASSERT leaves this callback alone and not the test, so the button is then not
// pressed.
std::function<void(pf::ModalWindow&)> press(size_t index, bool tick = false) {
    return [index, tick](pf::ModalWindow& w) {
        pf::Alert* a = pf::Alert::forWindow(w);
        ASSERT_NE(a, nullptr);
        if (tick) a->suppressionButton()->performClick();
        a->pressButtonAtIndex(index);
    };
}
} // namespace

TEST(Dialogs, AlertVariantsAnswerByTheButtonPressed) {
    ModalScript script;
    ZRAlertDialogController alert;
    script.answer("alert:Quit now?", pf::kModalResponseStop, press(0));
    EXPECT_TRUE(alert.doAlertWithYESorNO("Quit now?"));
    script.answer("alert:Quit now?", pf::kModalResponseStop, press(1));
    EXPECT_FALSE(alert.doAlertWithYESorNO("Quit now?"));
    script.answer("alert:Delete?", pf::kModalResponseStop, press(1));
    EXPECT_FALSE(alert.doAlertWithCancel("Delete?"));

    // Three buttons: right 1, centre 0, left 2.
    const std::pair<size_t, int> three[] = {{0, 1}, {1, 0}, {2, 2}};
    for (auto [button, answer] : three) {
        // The answer has to be queued before the alert call in the next line, which does not
        // return until a button has been pressed.
        script.answer("alert:Where from?", pf::kModalResponseStop, press(button));
        EXPECT_EQ(alert.doAlertThreeButton("Where from?"), answer);
    }
    bool checked = false;
    script.answer("alert:Warn", pf::kModalResponseStop, press(0, true));
    alert.doAlertWithCheck_isCheckResult("Warn", &checked);
    EXPECT_TRUE(checked);
    script.answer("alert:Warn", pf::kModalResponseStop, press(1, false));
    EXPECT_FALSE(alert.doAlertWithCancelAndCheck_isCheckResult("Warn", &checked));
    EXPECT_TRUE(checked); // the box kept its state

    // Line breaks of the tables become new lines in the alert.
    script.answer("alert:one\ntwo", pf::kModalResponseStop, press(0));
    // The pair \r\n has to become a single \n, since the identifier queued above holds just one.
    alert.doAlert("one\r\ntwo");
    EXPECT_TRUE(script.problems().empty());
    EXPECT_TRUE(script.isFullyConsumed());
}

TEST(Dialogs, UtilitiesDialogType11AndTextInput) {
    ModalScript script;
    ZRUtilitiesDialog d;
    // Holds as long as nothing in the test program registers a dialog for type 7.
    EXPECT_FALSE(d.loadDialogType(7));
    EXPECT_FALSE(d.doAlertWithCancel("ignored")); // no dialog: NO, nothing shown
    ASSERT_TRUE(d.loadDialogType(11));
    // The input field is the alert's accessory view and already shows the default text when the
    // window opens. The callback replaces it, so the answer must be the edited text and not the
    // default.
    script.answer("alert:Name?", pf::kModalResponseStop, [](pf::ModalWindow& w) {
        pf::Alert* a = pf::Alert::forWindow(w);
        auto field = std::dynamic_pointer_cast<pf::TextField>(a->accessoryView());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->stringValue(), "Untitled");
        field->setStringValue("Trip");
        a->pressButtonAtIndex(0);
    });
    EXPECT_EQ(d.doAlertWithInputText_defaultText("Name?", "Untitled"), std::optional<std::string>("Trip"));
    script.answer("alert:Name?", pf::kModalResponseStop, press(1));
    // Button 1 cancels, and nullopt lets a caller tell that from any text the user could have
    // entered.
    EXPECT_EQ(d.doAlertWithInputText_defaultText("Name?"), std::nullopt);
    EXPECT_TRUE(script.problems().empty());
}

TEST(Dialogs, CancelHideChoosesTheButtons) {
    ModalScript script;
    ZRAlertDialogController alert;
    struct Case { bool hide; size_t press; size_t buttons; bool answer; };
    // With Cancel hidden one button is left and it answers true. With Cancel shown there are two,
    // and index 1 answers false.
    const Case cases[] = {{true, 0, 1, true}, {false, 0, 2, true}, {false, 1, 2, false}};
    for (const Case& c : cases) {
        // Capturing the case by reference works because the alert is shown and answered within the
        // same pass of the loop.
        script.answer("alert:Already chosen", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            pf::Alert* a = pf::Alert::forWindow(w);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->buttons().size(), c.buttons);
            a->pressButtonAtIndex(c.press);
        });
        EXPECT_EQ(alert.doAlert_isCancelHide("Already chosen", c.hide), c.answer) << c.hide << " " << c.press;
    }
    EXPECT_TRUE(script.problems().empty());
    EXPECT_TRUE(script.isFullyConsumed());
}

TEST(Dialogs, ALinkThatCannotBeOpenedSaysWhy) {
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    ModalScript script;
    // No opener program on this system, as where xdg-utils are missing.
    pf::Workspace::sharedWorkspace().setOpenerCommand({"/nonexistent/no-such-opener"});
    std::string told;
    // The alert's full text is not spelled out beforehand, so this answer names no window. The
    // callback keeps the identifier it finds, and the checks at the end look in it for the address
    // and for the name of the opener that failed.
    script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        told = w.windowIdentifier();
        press(0)(w);
    }});
    ZRLinkView link;
    link.setLinkString_urlString("Help", "https://127.0.0.1:9/help");
    pf::Event click = pf::Event::mouseEvent(pf::Event::Type::LeftMouseUp, pf::Point{2, 2});
    link.mouseUp(click);
    // The workspace is shared by the whole process, so the opener is set back before later tests
    // use it.
    pf::Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"});
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_NE(told.find("https://127.0.0.1:9/help"), std::string::npos) << told;
    EXPECT_NE(told.find("no-such-opener"), std::string::npos) << told;
}

TEST(Dialogs, MessageAlertSitsOnItsWindowTakesItsSizeAndOpensItsLink) {
    ModalScript script;
    // The process ID in the name keeps runs at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("link-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The shell command below gets this path as $0 and the address appended by the opener as $1,
    // so the file ends up holding exactly the address that was passed on.
    const std::string opened = (dir / "opened").string();
    // The opener records the address it was given instead of starting a browser.
    pf::Workspace::sharedWorkspace().setOpenerCommand({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", opened});

    auto win = pf::Window::windowWithContentRect(pf::Rect(100, 100, 900, 600), pf::TitledWindowMask);
    ZRUtilitiesDialog d;
    ASSERT_TRUE(d.loadDialogType(11));
    d.setFromWindow(win.get());
    d.setWindowWidth(560);
    d.setWindowHeight(300);
    d.setLinkViewWithString_urlString("Register", "https://127.0.0.1:9/sign-up?x=1");
    script.answer("alert:No introduction", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        pf::Alert* a = pf::Alert::forWindow(w);
        ASSERT_NE(a, nullptr);
        pf::Rect f = a->window()->frame();
        // The alert has to share the window's horizontal middle; one point of tolerance leaves
        // room for rounding.
        EXPECT_NEAR(f.midX(), win->frame().midX(), 1);
        // The requested 560 by 300 is a lower bound, as the alert may need more room for its
        // contents. The height is measured on the content view, so a title bar does not count
        // towards it.
        EXPECT_GE(f.width(), 560);
        EXPECT_GE(a->window()->contentView()->frame().height(), 300);
        auto link = std::dynamic_pointer_cast<ZRLinkView>(a->accessoryView());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->linkString(), "Register");
        EXPECT_GT(link->frame().width(), 20);
        pf::Event up = pf::Event::mouseEvent(pf::Event::Type::LeftMouseUp, pf::Point{2, 2});
        link->mouseUp(up); // as a click does
        a->pressButtonAtIndex(0);
    });
    EXPECT_TRUE(d.doAlertWithCancel("No introduction"));
    std::string got;
    // The opener is a separate process and may finish after the alert has closed, so the file is
    // polled: 100 rounds of 20 ms wait about two seconds at most, and the loop stops at the first
    // text read.
    for (int i = 0; i < 100 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(opened);
        std::stringstream ss;
        ss << in.rdbuf();
        got = ss.str();
    }
    EXPECT_EQ(got, "https://127.0.0.1:9/sign-up?x=1");

    // Addresses that are not web addresses are refused and start nothing.
    std::filesystem::remove(opened);
    // The list has schemes other than http and https, and also a web scheme with no host behind
    // it.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "https:", "", "ftp://127.0.0.1/x"}) {
        ZRLinkView v;
        v.setLinkString_urlString("x", url);
        EXPECT_FALSE(v.openLink().ok()) << url;
    }
    // A missing file proves something only after a wrongly started process has had time to write
    // it, hence the wait before looking.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(opened));

    // Without its window the alert is centred on the screen again.
    win.reset();
    // The dialog was given a plain pointer to the window and is used again here after the owner
    // let go of it.
    script.answer("alert:Alone", pf::kModalResponseStop, press(0));
    d.doAlert("Alone");
    EXPECT_TRUE(script.problems().empty());
    pf::Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"});
    std::filesystem::remove_all(dir);
}

namespace {
// Counts the calls instead of keeping a flag, so that a cancel reported twice would show.
class CancelWatcher : public ZRProgress2DlgDelegate {
public:
    int cancels = 0;
    void progressDidCancel(ZRProgress2DlgController&) override { ++cancels; }
};
} // namespace

TEST(Dialogs, ProgressSessionIsPumpedUntilCancelled) {
    auto dlg = std::make_shared<ZRProgress2DlgController>();
    CancelWatcher watcher;
    dlg->setDelegate(&watcher);
    dlg->setWindowTitle("Copy");
    dlg->setMessage1("Copying");
    dlg->setIndeterminate(false);
    TevGeneralProgressUserInfo info;
    // The info object holds the dialog and its session together, which lets one advance() call
    // move the bar and run the session.
    info.progressDialog = dlg;
    info.modalSession = dlg->showProgressWithCancel();
    info.totalItemCount = 4;
    ASSERT_NE(info.modalSession, nullptr);
    EXPECT_TRUE(dlg->window()->isVisible());
    EXPECT_TRUE(pf::isModal());
    // One item of four is done after this call: percent() gives 25, while the dialog's own value
    // is the item count, 1.
    EXPECT_EQ(info.advance(), pf::kModalResponseContinue);
    EXPECT_EQ(info.percent(), 25);
    EXPECT_EQ(dlg->doubleValue(), 1);
    dlg->doCancel(); // as the cancel button does
    EXPECT_TRUE(dlg->isCancel());
    EXPECT_EQ(watcher.cancels, 1);
    // Cancelling does not end the session by itself. The next run of it reports the abort, and
    // CloseProgress() then ends the modal state and hides the window.
    EXPECT_EQ(pf::runModalSession(info.modalSession), pf::kModalResponseAbort);
    dlg->CloseProgress();
    EXPECT_FALSE(pf::isModal());
    EXPECT_FALSE(dlg->window()->isVisible());

    // Without automatic stop the caller decides; the cancel flag tells it.
    auto quiet = std::make_shared<ZRProgress2DlgController>();
    quiet->setStopModal(false);
    auto session = quiet->showProgressSimple();
    quiet->doCancel();
    // The same cancel as above, but with automatic stop off the session goes on answering
    // Continue, so a caller's loop has to ask isCancel().
    EXPECT_EQ(pf::runModalSession(session), pf::kModalResponseContinue);
    EXPECT_TRUE(quiet->isCancel());
    quiet->CloseProgress();
    EXPECT_TRUE(session->isEnded());
}

TEST(Dialogs, OverallProgressCombinesItemsAndTheCurrentStep) {
    struct Case { long total, processed; double current, overall; };
    // The overall value is (processed + current / 100) / total in percent, with the step held to
    // 0..100 and the result to at most 100. For 4 items, 1 done and a step at 50, that is 1.5 / 4
    // = 37.5. Without a total the step's own value is the answer: 42 stays 42.
    const Case cases[] = {
        {7, 0, 0, 0},      {7, 7, 0, 100},    {4, 1, 50, 37.5}, {4, 3, 100, 100},
        {2, 0, 150, 50},   {2, 1, -20, 50},   {0, 0, 42, 42},   {3, 9, 0, 100}, // clamped
    };
    for (const Case& c : cases) {
        TevGeneralProgressUserInfo info;
        info.totalItemCount = c.total;
        info.processedItemCount = c.processed;
        EXPECT_DOUBLE_EQ(info.calcProgressValueWithCurItemValue(c.current), c.overall)
            << c.total << " " << c.processed << " " << c.current;
    }
}

TEST(Dialogs, FolderChooserStartsAtAFolderAndAnswersOne) {
    ModalScript script;
    auto dir = std::filesystem::temp_directory_path() / ("pick-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "album");
    auto chooser = std::make_shared<KVSelectFolderDialog>();
    chooser->setPath(dir.string());
    script.answer("openPanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        auto* p = pf::SavePanel::forWindow(w);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->directory(), dir.string());
        // A path that does not exist is refused and the panel stays open, so the choice that
        // follows can still be made.
        EXPECT_FALSE(p->choosePaths({(dir / "nothing-here").string()}));
        EXPECT_TRUE(p->choosePaths({(dir / "album").string()}));
    });
    EXPECT_EQ(chooser->runModal(), 1);
    // The chooser answers the resolved path, so the expected one is made canonical too; the
    // temporary folder may lie behind a symbolic link.
    EXPECT_EQ(chooser->path(), std::filesystem::canonical(dir / "album").string());

    // Shown, the include-sub-folders box sits above the caller's accessory and keeps the user's choice.
    auto extra = std::make_shared<pf::View>(pf::Rect(0, 0, 200, 40));
    chooser->setAccessoryView(extra);
    chooser->includeSubDirCheck()->setHidden(false);
    chooser->includeSubDirCheck()->setState(pf::OnState);
    script.answer("openPanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        auto* p = pf::SavePanel::forWindow(w);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->accessoryView(), nullptr);
        const auto& parts = p->accessoryView()->subviews();
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0], chooser->includeSubDirCheck());
        EXPECT_EQ(parts[1], extra);
        // The y axis points up here, so the upper view is the one with the larger y.
        EXPECT_GT(parts[0]->frame().minY(), parts[1]->frame().maxY());
        chooser->includeSubDirCheck()->performClick();
        EXPECT_TRUE(p->choosePaths({dir.string()}));
    });
    EXPECT_EQ(chooser->runModal(), 1);
    // The box went in as On and was clicked once in the panel, so Off shows that the click
    // outlived the run.
    EXPECT_EQ(chooser->includeSubDirCheck()->state(), pf::OffState);
    EXPECT_EQ(chooser->path(), std::filesystem::canonical(dir).string());
    // The caller's view must be taken out of the combined accessory after the run; the next run
    // shows it directly.
    EXPECT_EQ(extra->superview(), nullptr);
    // Hidden, only the caller's accessory is shown.
    chooser->includeSubDirCheck()->setHidden(true);
    script.answer("openPanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        EXPECT_EQ(pf::SavePanel::forWindow(w)->accessoryView(), extra);
        pf::SavePanel::forWindow(w)->cancel();
    });
    EXPECT_EQ(chooser->runModal(), 0);
    auto select = std::make_shared<ZRSelectDialogController>();
    select->setShowEditField(false);
    select->setPath("/no/such/folder"); // starts at home instead
    script.answer("openPanel", pf::kModalResponseStop, [](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->cancel(); });
    EXPECT_EQ(select->runModal(), 0);
    // A cancelled panel leaves the selection empty and does not answer the folder it started in.
    EXPECT_TRUE(select->selectedPath().empty());
    EXPECT_TRUE(script.problems().empty());
    std::filesystem::remove_all(dir);
}

namespace {
// Asks the header for its state during the call, so the list shows that the state has already
// changed when the delegate is told.
class HeaderWatcher : public TevSectionHeaderViewDelegate {
public:
    std::vector<bool> states;
    void sectionHeaderExpandedChanged(TevSectionHeaderView& h) override { states.push_back(h.isExpanded()); }
};
} // namespace

TEST(Dialogs, SectionHeaderTogglesAndTellsItsDelegate) {
    auto h = std::make_shared<TevSectionHeaderView>(pf::Rect(0, 0, 200, 30));
    HeaderWatcher w;
    h->setDelegate(&w);
    h->setSkinText(true);
    h->createTextLabelWithFrame(pf::Rect(25, 0, 175, 20));
    h->setTitle("IDGZ_ZR5_DETAILS");
    EXPECT_EQ(h->title(), "IDGZ_ZR5_DETAILS");
    EXPECT_EQ(h->currentDisclosureKey(), "TEV_IDC_PROP_HEADER_BTN_OPEN");
    pf::Event click = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, pf::Point{10, 15});
    h->mouseDown(click);
    EXPECT_EQ(h->currentDisclosureKey(), "TEV_IDC_PROP_HEADER_BTN_CLOSE");
    h->setExpanded(true);
    // The header starts expanded, so the click gives false. The later setExpanded(true) reports as
    // well: the delegate hears of changes made by code and not just of clicks.
    EXPECT_EQ(w.states, (std::vector<bool>{false, true}));
}
