#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/OperationQueue.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
using pf::testing::ModalScript;

namespace {

// A function that records what the host asks of it.
class RecordingPlugin : public ZRPlugin {
public:
    // Three states: empty means the function gives no answer, false refuses to finish, true
    // agrees.
    std::optional<bool> finishAnswer;
    int finishAsked = 0;
    // Plain pointers, kept only to compare addresses; the sender belongs to the test.
    std::vector<pf::Object*> menuSelects;
    std::optional<bool> validation;
    std::optional<bool> pluginWillFinish() override {
        ++finishAsked;
        return finishAnswer;
    }
    void doPluginMenuSelect(pf::Object* sender) override { menuSelects.push_back(sender); }
    std::optional<bool> validatePluginMenuItem(pf::MenuItem&) override { return validation; }
};

// An operation that runs until it is cancelled or released.
class BlockingOperation : public pf::Operation {
public:
    // Atomic because the operation sets them on its own thread while the test polls them.
    std::atomic<bool> started{false}, finished{false};
    void release() {
        std::lock_guard<std::mutex> g(m_);
        released_ = true;
        cv_.notify_all();
    }
    void main() override {
        started = true;
        // The wait is limited to 20 ms because cancelling does not signal the condition variable;
        // the loop has to wake by itself to see isCancelled().
        std::unique_lock<std::mutex> l(m_);
        while (!released_ && !isCancelled()) cv_.wait_for(l, std::chrono::milliseconds(20));
        finished = true;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
};

// Makes a handler for a scripted alert that presses the button at this index, counted from 0. The
// ASSERT leaves only the handler, not the test that scripted it.
std::function<void(pf::ModalWindow&)> press(std::size_t index) {
    return [index](pf::ModalWindow& w) {
        pf::Alert* a = pf::Alert::forWindow(w);
        ASSERT_NE(a, nullptr);
        a->pressButtonAtIndex(index);
    };
}

} // namespace

TEST_F(BrowseFixture, AFunctionThatRefusesToFinishKeepsTheQueuedWorkRunning) {
    auto queue = TevOperationQueue::sharedQueue();
    queue->setDontAccept(false);
    auto c = makeWindow();
    c->startBrowseFunction();
    auto plugin = std::make_shared<RecordingPlugin>();
    plugin->finishAnswer = false;
    c->setPluginObject(plugin);

    auto work = std::make_shared<BlockingOperation>();
    ASSERT_TRUE(queue->addGeneralOperation(work));
    ASSERT_TRUE(spinUntil([&] { return work->started.load(); }));

    // The function must be asked before the queue is touched. If work were cancelled first, a
    // refusal would leave the window open with its work lost.
    EXPECT_EQ(c->windowShouldClose(*c->window()), std::optional<bool>(false));
    EXPECT_EQ(plugin->finishAsked, 1);
    EXPECT_FALSE(work->isCancelled());
    EXPECT_FALSE(queue->dontAccept());
    // A queue that still accepts a second operation proves more than the flag alone.
    auto more = std::make_shared<BlockingOperation>();
    EXPECT_TRUE(queue->addGeneralOperation(more));

    // Agreeing, the work is cancelled and the queue takes no more.
    plugin->finishAnswer = true;
    EXPECT_EQ(c->windowShouldClose(*c->window()), std::optional<bool>(true));
    EXPECT_TRUE(work->isCancelled());
    EXPECT_TRUE(queue->dontAccept());
    EXPECT_FALSE(queue->addGeneralOperation(std::make_shared<BlockingOperation>()));
    // Cancelling only sets a mark; the operation ends at its next wake-up, so its end is waited
    // for and not expected at once.
    EXPECT_TRUE(spinUntil([&] { return work->finished.load(); }));
    queue->waitUntilDone();
    queue->setDontAccept(false);
}

TEST_F(BrowseFixture, ClosingDuringAnImportAsksFirst) {
    auto queue = TevOperationQueue::sharedQueue();
    queue->setDontAccept(false);
    auto c = makeWindow();
    c->startBrowseFunction();
    auto scan = std::make_shared<BlockingOperation>();
    auto import = std::make_shared<BlockingOperation>();
    ASSERT_TRUE(queue->addImportOperations(scan, import));
    // Only the scan is waited for; the import is never required to have started, yet it must be
    // cancelled as well.
    ASSERT_TRUE(spinUntil([&] { return scan->started.load(); }));
    ASSERT_TRUE(queue->isImporting());

    ModalScript script;
    const std::string asked = "alert:" + ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape(
                                             "IDGM_KL3_IMPORTING_CANCEL_MSG");
    // Button 1 is No: the close is refused and the scan goes on, which leaves the import in place
    // for the second question.
    script.answer(asked, pf::kModalResponseStop, press(1)); // No
    EXPECT_EQ(c->windowShouldClose(*c->window()), std::optional<bool>(false));
    EXPECT_FALSE(scan->isCancelled());
    EXPECT_TRUE(queue->isImporting());

    script.answer(asked, pf::kModalResponseStop, press(0)); // Yes
    EXPECT_EQ(c->windowShouldClose(*c->window()), std::optional<bool>(true));
    EXPECT_TRUE(scan->isCancelled());
    EXPECT_TRUE(import->isCancelled());
    // Both slots must be empty after Yes, not merely hold cancelled operations.
    EXPECT_EQ(queue->importOperation(), nullptr);
    EXPECT_EQ(queue->scanImportOperation(), nullptr);
    EXPECT_TRUE(script.problems().empty());
    EXPECT_TRUE(script.isFullyConsumed());
    queue->waitUntilDone();
    queue->setDontAccept(false);
}

// The window passes on a tag it does not know together with the original sender, so the function
// can read the tag from the item itself.
TEST_F(BrowseFixture, UnknownCommandsGoToTheFunction) {
    auto c = makeWindow();
    c->startBrowseFunction();
    auto plugin = std::make_shared<RecordingPlugin>();
    c->setPluginObject(plugin);
    auto item = pf::MenuItem::itemWithTitle("x", "doPluginToolButton:");
    item->setTag(999);
    c->doPluginToolButton(item.get());
    ASSERT_EQ(plugin->menuSelects.size(), 1u);
    EXPECT_EQ(plugin->menuSelects[0], item.get());
    // Commands of the window itself, and those built later, never reach it.
    c->doPluginToolButton_tag(nullptr, 90);
    c->doPluginToolButton_tag(nullptr, 63);
    EXPECT_EQ(plugin->menuSelects.size(), 1u);

    // Validation of an unknown tag: the function's answer, NO when it does not answer.
    EXPECT_FALSE(c->validateMenuItem(*item).value_or(true));
    plugin->validation = true;
    EXPECT_TRUE(c->validateMenuItem(*item).value_or(false));
    plugin->validation = false;
    EXPECT_FALSE(c->validateMenuItem(*item).value_or(true));
    // With no function set, an unknown tag is still answered NO.
    c->setPluginObject(nullptr);
    EXPECT_FALSE(c->validateMenuItem(*item).value_or(true));
}

TEST_F(BrowseFixture, WorkerThreadNoticesAreHandledOnTheMainThread) {
    auto c = makeWindow();
    // Making the window may already dispatch notices, so the later check compares with this count
    // and not with zero.
    const auto constructed = c->dispatchedNotifications().size();
    std::thread worker([] {
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrNeedUpdateThumbnails", nullptr);
        pf::NotificationCenter::defaultCenter().postNotificationName_object("kTevStatusBarNeedUpdateNotification", nullptr);
    });
    // Joined before the main run loop turns, so the next two checks see the moment when both
    // notices are posted but not yet handled.
    worker.join();
    // Nothing ran on the worker; the main thread's queue carries both.
    EXPECT_EQ(c->dispatchedNotifications().size(), constructed);
    EXPECT_TRUE(c->handledOwnNotifications().empty());
    auto count = [](const std::vector<std::string>& v, const char* name) { return std::count(v.begin(), v.end(), name); };
    ASSERT_TRUE(spinUntil([&] {
        return count(c->dispatchedNotifications(), "zrNeedUpdateThumbnails") &&
               count(c->handledOwnNotifications(), "kTevStatusBarNeedUpdateNotification");
    }));
    // The wait ends as soon as each notice has arrived at least once; these counts make sure that
    // neither was handled twice.
    EXPECT_EQ(count(c->dispatchedNotifications(), "zrNeedUpdateThumbnails"), 1);
    EXPECT_EQ(count(c->handledOwnNotifications(), "kTevStatusBarNeedUpdateNotification"), 1);
}

namespace {
class RefreshCountingPlugin : public ZRPlugin {
public:
    int refreshes = 0;
    std::optional<bool> canSelect;
    void doRefresh(pf::Object*) override { ++refreshes; }
    std::optional<bool> canSelectAnotherThumbnail() override { return canSelect; }
};
} // namespace

TEST_F(BrowseFixture, RefreshAndSelectionGuardsFollowTheFunction) {
    auto c = makeWindow();
    auto plugin = std::make_shared<RefreshCountingPlugin>();
    c->setPluginObject(plugin);
    struct Case {
        int type, mode, refreshes;
    };
    // The browse function's thumbnails are the window's own; its image view and other
    // functions refresh themselves; the light box twice.
    const Case cases[] = {{3, 1, 0}, {3, 2, 1}, {23, 1, 1}, {34, 1, 2}};
    for (const auto& k : cases) {
        // The same function object serves every case, so its counter starts afresh. For {34, 1, 2}
        // one command 297 must raise it from 0 to 2.
        plugin->refreshes = 0;
        c->setCurPluginInfo(ZRPluginInfo{k.type, 1, 0, 0});
        c->setBrowsMode(k.mode);
        c->doPluginToolButton_tag(nullptr, 297);
        EXPECT_EQ(plugin->refreshes, k.refreshes) << k.type << "/" << k.mode;
    }
    // Video upload and the image view let the function veto a change of selection.
    plugin->canSelect = false;
    c->setCurPluginInfo(ZRPluginInfo{38, 1, 0, 0});
    EXPECT_FALSE(c->canSelectAnotherThumbnail());
    c->setCurPluginInfo(ZRPluginInfo{3, 1, 0, 0});
    c->setBrowsMode(2);
    EXPECT_FALSE(c->canSelectAnotherThumbnail());
    // The function still answers false here, but in mode 1 of type 3 its answer does not count.
    c->setBrowsMode(1);
    EXPECT_TRUE(c->canSelectAnotherThumbnail());
    plugin->canSelect.reset();
    c->setCurPluginInfo(ZRPluginInfo{38, 1, 0, 0});
    EXPECT_TRUE(c->canSelectAnotherThumbnail()); // a function without the question allows it
    // In the very state where the plain question is answered yes, the mouse-up variant answers no;
    // the two are not interchangeable.
    EXPECT_FALSE(c->mouseButtonUpWithCanSelectAnotherThumbnail());
}
