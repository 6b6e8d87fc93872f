/*
 * Checks how a page's script dialogs and file button are answered, by the delegate or, when it
 * gives no answer, by the view's own alerts. Each test writes a page to disk, loads it through a
 * Harness and drives it from script. A ModalScript needs its answers before the page's script
 * runs, because a dialog holds up that script until it is answered. The recorder keeps what the
 * delegate was asked, so a test can compare the questions with the values the page got back.
 */
#include "WebTestSupport.h"

#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/TextField.h"

#include "platform/ui/ViewPrivate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace pf;
using namespace webtest;

namespace {

// Presses button `index` of the alert named after msg, typing `text` into its field first.
void answerAlert(pf::testing::ModalScript& script, const std::string& msg, size_t index, std::optional<std::string> text = {}) {
    // The callback runs later, when the alert is up, so index and text are captured by value;
    // references to the parameters would dangle by then.
    script.answer("alert:" + msg, kModalResponseStop, [index, text](ModalWindow& w) {
        Alert* a = Alert::forWindow(w);
        ASSERT_NE(a, nullptr);
        if (text) {
            auto field = std::dynamic_pointer_cast<TextField>(a->accessoryView());
            ASSERT_NE(field, nullptr);
            field->setStringValue(*text);
        }
        ASSERT_LT(index, a->buttons().size());
        a->pressButtonAtIndex(index);
    });
}

} // namespace

TEST(WebViewPanels, PageDialogsAreTheViewsOwnAlertsWhenTheDelegateDoesNotAnswer) {
    writePage("dialogs.html", "<html><body>d</body></html>");
    Harness h;
    ASSERT_TRUE(h.loadAndWait(pageURL("dialogs.html")));
    pf::testing::ModalScript script;
    // Button 0 accepts and button 1 cancels: "Delete it?" pressed at 0 gives true below, "Delete
    // that?" pressed at 1 gives false.
    answerAlert(script, "Hello from the page", 0);
    answerAlert(script, "Delete it?", 0);
    answerAlert(script, "Delete that?", 1);
    answerAlert(script, "Your name?", 0, std::string("Ada \"L\""));
    answerAlert(script, "Your town?", 1, std::string("ignored"));
    // The script's last expression is what eval returns, so "after" shows that the page went on
    // once the alert was dismissed.
    EXPECT_TRUE(h.eval("alert('Hello from the page'); 'after'") == Value("after"));
    EXPECT_EQ(h.eval("confirm('Delete it?')"), Value(true));
    EXPECT_EQ(h.eval("confirm('Delete that?')"), Value(false));
    EXPECT_EQ(h.eval("prompt('Your name?', 'default')"), Value("Ada \"L\""));
    EXPECT_TRUE(h.eval("prompt('Your town?', 'x')").isNil()); // cancelled
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    // The delegate was asked first and did not answer.
    EXPECT_EQ(h.rec.alerts, std::vector<std::string>{"Hello from the page"});
    EXPECT_EQ(h.rec.confirms, (std::vector<std::string>{"Delete it?", "Delete that?"}));
    EXPECT_EQ(h.rec.prompts, (std::vector<std::string>{"Your name?", "Your town?"}));
}

TEST(WebViewPanels, AnsweringDelegateReplacesTheAlerts) {
    writePage("dialogs2.html", "<html><body>d</body></html>");
    Harness h;
    ASSERT_TRUE(h.loadAndWait(pageURL("dialogs2.html")));
    pf::testing::ModalScript script; // no answers: any alert shown would be a problem
    h.rec.handleAlerts = true;
    h.rec.confirmAnswer = false;
    h.rec.promptAnswer = std::optional<std::string>("typed");
    EXPECT_EQ(h.eval("alert('quiet'); 1"), Value(1));
    EXPECT_EQ(h.eval("confirm('sure?')"), Value(false));
    EXPECT_EQ(h.eval("prompt('text?', 'd')"), Value("typed"));
    // An empty optional still counts as an answer: the page gets nil and no alert comes up.
    h.rec.promptAnswer = std::optional<std::string>(); // answers "no text"
    EXPECT_TRUE(h.eval("prompt('again?', 'd')").isNil());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_EQ(h.rec.alerts, std::vector<std::string>{"quiet"});
}

TEST(WebViewPanels, FileButtonsGetOnlyWhatTheDelegateChooses) {
    writePage("file.html", "<html><body><input id='f' type='file'></body></html>");
    struct Chooser : Recorder {
        std::optional<std::vector<std::string>> files;
        int asked = 0;
        std::optional<std::vector<std::string>> webView_runOpenPanelForFileButtonWithResultListener(WebView*, bool) override {
            ++asked;
            return files;
        }
    };
    Harness h;
    Chooser chooser;
    h.web->setUIDelegate(&chooser);
    ASSERT_TRUE(h.loadAndWait(pageURL("file.html")));
    const std::string chosen = pagesFolder() + "/file.html";
    chooser.files = std::vector<std::string>{chosen};
    // Choosing needs a user's click: a real mouse click on the button.
    Value r = h.eval("(function () { var b = document.getElementById('f').getBoundingClientRect();"
                     " return [b.left + b.width / 2, b.top + b.height / 2]; })()");
    ASSERT_TRUE(r.isArray());
    auto* engine = qobject_cast<QWebEngineView*>(ui::widgetOf(h.web.get()));
    ASSERT_NE(engine, nullptr);
    // Qt WebEngine takes input in an inner widget that the view names as its focus proxy; a mouse
    // event sent to the outer view would not reach the page.
    QWidget* target = engine->focusProxy() ? engine->focusProxy() : engine;
    // The page's client coordinates serve unchanged as widget positions: a button at left 8 that
    // is 200 wide is hit at x = 108.
    const QPointF at(r.arrayValue()[0].realValue(), r.arrayValue()[1].realValue());
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    // The engine asks for files some time after the click, and the page's file list fills only
    // after the answer, hence two waits.
    ASSERT_TRUE(waitFor([&] { return chooser.asked > 0; }));
    ASSERT_TRUE(waitFor([&] { return h.eval("document.getElementById('f').files.length") == Value(1); }));
    EXPECT_EQ(h.eval("document.getElementById('f').files[0].name"), Value("file.html"));
    // chooser is declared after h and so destroyed before it; giving the view its recorder back
    // keeps it from pointing at a dead delegate.
    h.web->setUIDelegate(&h.rec);
}
