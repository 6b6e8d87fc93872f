// Start-up in two stages and the orderly quit, run in this process with a
// recording stand-in for every outside part.
#include "InProcessProgram.h"
#include "ShellTestSupport.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "platform/ui/Alert.h"

#include "app/shell/TevAskSendInfoWindowController.h"
#include "app/shell/ZRAboutWindowController.h"
#include "platform/MainQueue.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/ZRUtilsShell.h"

#include "sdk/operations/tests/TevGateOperation.h"

#include "platform/ui/ViewPrivate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>

using namespace shelltest;

namespace {

pf::Application& app() { return pf::Application::sharedApplication(); }

// A launch in a private home whose defaults say the program ran before.
class LaunchedBefore : public ::testing::Test {
protected:
    // Declared first, so it is made before the recorder and the controller and destroyed after
    // them. The environment then points into the private folders before any setting is touched,
    // and the folders go only when the fixture has let the other two go.
    PrivateHome home;
    std::shared_ptr<RecordingOutside> out = std::make_shared<RecordingOutside>();
    std::shared_ptr<ZRAppController> c;
    void SetUp() override
    {
        presetLaunchedBefore();
        c = makeController(out);
    }
};
class ShellStartupLaunchedBefore : public LaunchedBefore {};
class ShellQuitLaunchedBefore : public LaunchedBefore {};

} // namespace

// The whole first launch and its quit, step by step.
TEST(ShellStartup, TwoStagesAndTheQuitRunInTheirOrder)
{
    PrivateHome home;
    auto out = std::make_shared<RecordingOutside>();
    auto c = makeController(out);
    pf::testing::ModalScript script;
    bool splashGoneAtGuide = false;
    bool splashShownAfterStage1 = false;
    // The windows are answered by their identifier, and each callback writes into the same log as
    // the recorder. That puts the two modal runs in one sequence with the outside calls, so the
    // table below also checks where they fall.
    script.answer("SelectModeWindow", 1, [&](pf::ModalWindow&) {
        out->record("modal:SelectModeWindow");
        splashGoneAtGuide = c->splashController() == nullptr;
    });
    script.answer("AskSendInfoWindow", 1, [&](pf::ModalWindow&) { out->record("modal:AskSendInfoWindow"); });
    // Stage 2 is queued: the first block after stage 1 sees the splash.
    auto t = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        pf::kApplicationDidFinishLaunchingNotification, nullptr, [&](const pf::Notification&) {
            // The splash must still be up here. Together with the guide's callback, which expects
            // it gone, this brackets its life: it outlasts stage 1 and is removed in stage 2
            // before the first modal window.
            splashShownAfterStage1 = c->splashController() && c->splashController()->window() &&
                                     c->splashController()->window()->isVisible();
            out->record("stage 1 returned");
        });
    // The camera detector is the delegate's, reachable by everyone, while the program runs.
    std::shared_ptr<TevDeviceDetector> detectorAtLaunch;
    // The recorder posts this to the main queue, so it runs as a block of its own after
    // launchDidComplete has returned. The detector is fetched here because the quit gives it up;
    // the copy kept outside the lambda lets the test count its owners afterwards.
    out->onLaunchComplete = [&] {
        detectorAtLaunch = TevDeviceDetector::sharedDetector();
        app().terminate(nullptr);
    };
    bool timedOut = false;
    // Exit code 0 means that the run ended by the quit; the guard timer in runApplication would
    // end it with 99.
    EXPECT_EQ(runApplication(c, &timedOut), 0);
    // The observer captures locals of this test by reference and the default centre outlives the
    // test, so it has to be removed before they go.
    pf::NotificationCenter::defaultCenter().removeObserver(t);
    EXPECT_FALSE(timedOut);
    // The text after the macro is evaluated only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(script.problems().empty()) << script.problems().front();

    struct Step {
        const char* stage;
        const char* call;
    };
    // The log has to match this table entry for entry, so a call that is not listed must not
    // happen at all. No question, no critical alert and no "TevDatabase releaseLibrary" belongs to
    // this run. A new call through the recorder, or a changed order, needs its row here at the
    // exact place.
    const Step steps[] = {
        {"stage 1", "seedRandomNumbers"},
        {"stage 1", "KVBatchProcessFileSaver initializeClientID"},
        {"stage 1", "TevKlfManager terminateAllClients"},
        {"stage 1", "TevKlrManager terminateAllClients"},
        {"stage 1", "TevDebugParam SkipCheckSystemEnvironment"},
        {"stage 1", "system information"},
        {"stage 1", "TevOperationQueue new"},
        {"stage 1", "ZRUtilsSetMainThread"},
        {"stage 1", "ZRImageFilter initLibrary"},
        {"stage 1", "ZRFileManagerWrapper createInstance"},
        {"stage 1", "running applications"},
        {"stage 1", "single-instance lock"},
        {"stage 1", "TevFaceDetector new"},
        {"stage 1", "TevFaceRecognizer new"},
        {"stage 1", "ZRInformation createInformationObject"},
        {"stage 1", "stage 1 returned"},
        {"stage 2", "TevDirectoryWatcher sharedDirectoryWatcher"},
        {"stage 2", "ZRSkin load"},
        {"stage 2", "TevSharedGUIParts new"},
        {"stage 2", "ZRThumbIconDataSourceFramework create"},
        {"stage 2", "ZRHelpDataSource create"},
        {"stage 2", "ZRPluginModel new"},
        {"stage 2", "TevDatabase initializeLibrary"},
        {"stage 2", "TevAppDataUpdater updateDatabase"},
        {"stage 2", "ZRDB initWithParentDirectory"},
        {"stage 2", "KVDB initWithParentDirectory"},
        {"stage 2", "ZRUtilsGetColorMarkColors"},
        // A new catalogue's marks have their colours and get their names.
        {"stage 2", "ZRDBColorMark colorMarkWhich 1"},
        {"stage 2", "ZRDBColorMark setIdentifier 1"},
        {"stage 2", "ZRDBColorMark colorMarkWhich 2"},
        {"stage 2", "ZRDBColorMark setIdentifier 2"},
        {"stage 2", "ZRDBColorMark colorMarkWhich 3"},
        {"stage 2", "ZRDBColorMark setIdentifier 3"},
        {"stage 2", "TevRawProcedure initializeLibraries"},
        {"stage 2", "ZRDBVirtualFolder lastSearchResult"},
        {"stage 2", "TevDCComPelkHandler new"},
        {"stage 2", "TevDCComPTPHandler createPTPHandler"},
        {"stage 2", "browse:create"},
        // The guide applies its preselected design and management type as it loads.
        {"stage 2", "ZRSkin load"},
        {"stage 2", "browse:setSourceListSelectedTab 2"},
        {"stage 2", "modal:SelectModeWindow"},
        {"stage 2", "TevAccessLogDB setAccessLogIsReady"},
        {"stage 2", "modal:AskSendInfoWindow"},
        {"stage 2", "browse:setPluginObj"},
        {"stage 2", "browse:showWindow"},
        {"stage 2", "browse:refreshTreeView"},
        {"stage 2", "browse:restoreSourceList"},
        {"stage 2", "browse:showDataAvailableInLibrary"},
        {"stage 2", "KVBatchProcessFileSaver quitKle"},
        {"stage 2", "launch complete"},
        {"quit", "TevConstellationInfo save"},
        {"quit", "browse:checkBackgroundExport"},
        {"quit", "TevAutoCacheClearCommand main"},
        {"quit", "TevExportJobProgressWindowController releaseSharedController"},
        {"quit", "folder store saveIfChanged clearSharedData"},
        {"quit", "browse:windowShouldClose"},
        {"quit", "ZRDBVirtualFolder removeTemporaryFiles"},
        {"quit", "TevTemporaryFileManager deleteTemporaryFiles"},
        {"quit", "KVBatchProcessFileSaver releaseClientID"},
        {"quit", "TevKlfManager terminateAllClients releaseSharedManager"},
        {"quit", "TevKlrManager terminateAllClients releaseSharedManager"},
        {"quit", "TevDirectoryWatcher stop release"},
        {"quit", "TevDBChangesNotifyQueue releaseSharedQueue"},
        {"quit", "quit complete"},
    };
    std::vector<std::string> expected;
    for (const Step& s : steps)
        expected.push_back(s.call);
    // Stops the test on a different length, since the loop below indexes the log with positions of
    // the expected list.
    ASSERT_EQ(out->log.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(out->log[i], expected[i]) << "step " << i << " of " << steps[i].stage;

    EXPECT_TRUE(splashShownAfterStage1);
    EXPECT_TRUE(splashGoneAtGuide);
    EXPECT_TRUE(c->isFirstLaunch());
    EXPECT_TRUE(c->isStartupComplete());
    EXPECT_EQ(ZRAppController::getZRAppController(), c.get());
    pf::UserDefaults& d = pf::UserDefaults::standardUserDefaults();
    // regex_match wants the whole string to fit, so the stored launch date must have the form of
    // 2026-01-01 10:00:00 +0000, with a zero offset and nothing before or after it.
    EXPECT_TRUE(std::regex_match(d.stringForKey("zrUDBrowseCurrentAppLaunchDateKey"),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000)")));
    // This flag, the version and the launch date are the keys that presetLaunchedBefore writes, so
    // after this run the home holds what makes the next launch a later one.
    EXPECT_TRUE(d.boolForKey("TevUDDidShowFirstLaunchGuide"));
    EXPECT_TRUE(d.boolForKey("TevUDAgreeSendInfo")); // the box is on when the window opens
    EXPECT_EQ(d.stringForKey("TevUDLastAppVersion"), ZRInformation::getInformationObject()->getVersionForWeb());
    EXPECT_EQ(c->operationQueue(), nullptr);
    EXPECT_EQ(c->pelkHandler(), nullptr);
    EXPECT_EQ(c->ptpHandler(), nullptr);
    ASSERT_NE(detectorAtLaunch, nullptr);
    EXPECT_EQ(c->sharedDeviceDetector(), nullptr);
    // The one owner left is the local pointer above. A higher count would mean that something
    // still holds the detector after the quit.
    EXPECT_EQ(detectorAtLaunch.use_count(), 1); // released by the quit
}

// The fixture stores the running version as the last one and leaves the agreement unset. That is
// the second case of ConsentIsOfferedByVersionAndAgreement, same version and no agreement, for
// which no consent is asked.
TEST_F(ShellStartupLaunchedBefore, ALaunchAfterTheFirstSkipsGuideAndConsent)
{
    pf::testing::ModalScript script; // no answers: any modal run would be a problem
    out->onLaunchComplete = [&] { app().terminate(nullptr); };
    EXPECT_EQ(runApplication(c), 0);
    EXPECT_TRUE(script.problems().empty());
    EXPECT_FALSE(c->isFirstLaunch());
    EXPECT_EQ(out->count("browse:showWindow"), 1);
    EXPECT_EQ(out->count("quit complete"), 1);
}

TEST(ShellStartup, SupportedSystems)
{
    struct Case {
        ZRSystemDescription system;
        bool supported;
    };
    // The limit is Linux 5.8, and the major number decides before the minor: 6.1 passes although 1
    // is below 8, while 4.11 and 3.19 fail although their minors are above it. FreeBSD 14.0 and an
    // empty name with 6.1 fail on the name alone.
    const Case cases[] = {
        {{"Linux", 6, 1, ""}, true},  {{"Linux", 5, 8, ""}, true}, {{"Linux", 5, 7, ""}, false},
        {{"Linux", 5, 0, ""}, false}, {{"Linux", 4, 11, ""}, false}, {{"Linux", 4, 10, ""}, false}, {{"Linux", 3, 19, ""}, false}, {{"Linux", 0, 0, ""}, false},
        {{"FreeBSD", 14, 0, ""}, false}, {{"", 6, 1, ""}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZRAppController::isSupportedSystem(c.system), c.supported)
            << c.system.systemName << " " << c.system.kernelMajor << "." << c.system.kernelMinor;
}

namespace {
// A launch that one of its checks ends in stage 1: nothing of stage 2 runs.
std::shared_ptr<RecordingOutside> launchEndedInStage1(const std::function<void(RecordingOutside&)>& setup)
{
    // The caller must already hold a PrivateHome, as the launch works with the settings. Only the
    // recorder is handed back; the helper's own pointer to the controller goes when it returns.
    auto out = std::make_shared<RecordingOutside>();
    setup(*out);
    auto c = makeController(out);
    bool timedOut = false;
    EXPECT_EQ(runApplication(c, &timedOut), 0);
    EXPECT_FALSE(timedOut);
    // The face detector is the first object made after the last of the three checks (system, older
    // products, single instance), so a count of 0 fits a stop at whichever of them the setup made
    // fail. The watcher is the first call of stage 2.
    EXPECT_EQ(out->count("TevFaceDetector new"), 0);
    EXPECT_EQ(out->count("TevDirectoryWatcher sharedDirectoryWatcher"), 0);
    return out;
}
} // namespace

TEST(ShellStartup, AnUnsupportedSystemIsToldAndNothingMoreRuns)
{
    PrivateHome home;
    auto out = launchEndedInStage1([](RecordingOutside& o) { o.system = {"Linux", 3, 10, "Old"}; });
    EXPECT_EQ(out->count("critical alert"), 1);
    ASSERT_EQ(out->alerts.size(), 1u);
    EXPECT_NE(out->alerts[0].find("5.8"), std::string::npos);
    // The queue is made right after the system check, so nothing beyond that check has run; the
    // unset database folder shows that no such default was written either.
    EXPECT_EQ(out->count("TevOperationQueue new"), 0);
    EXPECT_TRUE(pf::UserDefaults::standardUserDefaults().objectForKey("TevUDDBDirectory").isNil());
    EXPECT_EQ(out->count("quit complete"), 1); // the quit ran on the partly made delegate
}

TEST_F(ShellStartupLaunchedBefore, TheSkipSwitchPassesAnySystem)
{
    out->system = {"Linux", 2, 6, "Ancient"};
    out->skipCheck = true;
    out->onLaunchComplete = [&] { app().terminate(nullptr); };
    EXPECT_EQ(runApplication(c), 0);
    EXPECT_EQ(out->count("critical alert"), 0);
    EXPECT_EQ(out->count("system information"), 0);
    EXPECT_EQ(out->count("launch complete"), 1);
}

TEST(ShellStartup, OlderProductsRule)
{
    struct Case {
        std::vector<std::string> running;
        bool forbids;
    };
    // Two matching entries are needed, and two copies of one program count as two, as the fourth
    // case shows. Names must match exactly: in the fifth, neither the version 3 name nor the
    // lower-case one counts, which leaves a single match and lets the launch go on.
    const Case cases[] = {
        {{}, false},
        {{"TEVARNE Vistra 2"}, false},
        {{"TEVARNE Vistra", "TEVARNE Atrel 2"}, true},
        {{"TEVARNE Vistra 2", "bash", "TEVARNE Vistra 2"}, true},
        {{"TEVARNE Vistra 3", "tevarne vistra", "TEVARNE Atrel 2"}, false},
        {{"TEVARNE Lumio 3", "TEVARNE Atrel 2"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZRAppController::isOtherKVLaunchedIn(c.running), c.forbids) << c.running.size();
}

TEST(ShellStartup, TwoOlderProductsEndTheLaunchWithoutAMessage)
{
    PrivateHome home;
    auto out = launchEndedInStage1(
        [](RecordingOutside& o) { o.running = {"TEVARNE Vistra", "firefox", "TEVARNE Atrel 2"}; });
    EXPECT_EQ(out->count("critical alert"), 0);
    EXPECT_EQ(out->count("quit complete"), 1);
}

TEST(ShellStartup, ASecondInstanceEndsQuietly)
{
    PrivateHome home;
    auto out = launchEndedInStage1([](RecordingOutside& o) { o.singleInstance = false; });
    EXPECT_EQ(out->count("critical alert"), 0);
    // The helper's controller is gone by now, so the global accessor must give null and not a
    // pointer to it.
    EXPECT_EQ(ZRAppController::getZRAppController(), nullptr);
}

TEST_F(ShellStartupLaunchedBefore, ASkinDesignWithoutAFileFallsBackToTsb)
{
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value("nosuchdesign"), "TevUDSkinDesign");
    out->onLaunchComplete = [&] { app().terminate(nullptr); };
    EXPECT_EQ(runApplication(c), 0);
    // "/tsb.zrs" has 8 characters. Without this check a shorter path would make size() - 8 wrap
    // around, since it is unsigned, and substr would throw.
    ASSERT_GE(out->skinFileLoaded.size(), 8u);
    EXPECT_EQ(out->skinFileLoaded.substr(out->skinFileLoaded.size() - 8), "/tsb.zrs");
    ASSERT_NE(c->getSkinObject(), nullptr);
    EXPECT_EQ(pf::UserDefaults::standardUserDefaults().stringForKey("zrUDOptionSkinKey"), "Pro");
}

TEST_F(ShellStartupLaunchedBefore, ColourMarksGetOnlyWhatTheyLack)
{
    out->fakeColorMarks = true;
    const pf::Color mine = pf::Color::fromRGB(0x123456);
    // Each mark lacks something else: the first nothing, the second its name, the third its
    // colour. The launch may fill only the gaps, so marks 1 and 2 must keep the test's colour and
    // mark 3 its name.
    out->marks[1] = {mine, "Keep"};
    out->marks[2] = {mine, ""};
    out->marks[3] = {std::nullopt, "Named"};
    out->onLaunchComplete = [&] { app().terminate(nullptr); };
    EXPECT_EQ(runApplication(c), 0);
    const auto palette = ZRUtilsGetColorMarkColors();
    EXPECT_EQ(out->marks[1].name, "Keep");
    EXPECT_EQ(*out->marks[1].color, mine);
    EXPECT_EQ(*out->marks[2].color, mine);
    EXPECT_EQ(out->marks[2].name, "Mark 2");
    // The default for mark 3 is entry 5 of the palette, so the mark number is not the index; a
    // change to that mapping shows up here.
    EXPECT_EQ(*out->marks[3].color, palette[5]);
    EXPECT_EQ(out->marks[3].name, "Named");
    // Counts cannot be negative, so a sum of 0 means that neither setter was called for the
    // complete mark. Looking at its values alone would miss a setter that wrote the same value
    // again.
    EXPECT_EQ(out->count("ZRDBColorMark setColor 1") + out->count("ZRDBColorMark setIdentifier 1"), 0);
}

TEST(ShellStartup, ConsentIsOfferedByVersionAndAgreement)
{
    struct Case {
        std::optional<std::string> stored;
        std::string current;
        bool agreed;
        bool asks;
    };
    // Without agreement, a missing or different stored version brings the question and the same
    // version does not. With agreement the stored version has to be old enough: against 1300, 1199
    // asks again and 1200 does not; 2.5 against 3.0.0 asks as well.
    const Case cases[] = {
        {std::nullopt, "3.0.0", false, true}, {std::string("3.0.0"), "3.0.0", false, false},
        {std::string("1199"), "1300", true, true}, {std::string("1200"), "1300", true, false},
        {std::string("1200"), "1300", false, true}, {std::string("2.5"), "3.0.0", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZRAppController::shouldAskSendInfo(c.stored, c.current, c.agreed), c.asks)
            << c.stored.value_or("(none)") << " " << c.current << " " << c.agreed;
}

TEST(ShellStartup, ConsentWindowStartsAgreedAndAnswersTheBox)
{
    PrivateHome home;
    pf::Application::sharedApplication();
    TevAskSendInfoWindowController ask;
    ask.showWindow(nullptr);
    ASSERT_NE(ask.window(), nullptr);
    EXPECT_TRUE(ask.isAgreed());
    EXPECT_NE(ask.messageField2()->stringValue().find("\n\n"), std::string::npos);
    pf::testing::ModalScript script;
    // Has to be scripted first, because doPrivacyPolicy runs the policy modally and returns only
    // when that run has ended.
    script.answer(pf::kModalResponseStop); // the privacy policy over the window
    ask.doPrivacyPolicy(nullptr);
    EXPECT_EQ(ask.privacyPolicyShownCount(), 1);
    EXPECT_TRUE(ask.window()->isVisible());
    ask.agreeCheck()->setState(0);
    EXPECT_FALSE(ask.isAgreed());
}

// ---- the quit

TEST_F(ShellQuitLaunchedBefore, ARefusedImportQuestionCancelsAndTheImportGoesOn)
{
    out->answers = {false};
    auto scan = std::make_shared<TevGateOperation<>>();
    // Each flag starts at the value that fails its check. A failed ASSERT inside the lambda leaves
    // only the lambda, so these values then report that the steps after it were not reached.
    bool stillRunning = false, acceptsAgain = false, scanCancelled = true;
    out->onLaunchComplete = [&] {
        ASSERT_TRUE(c->operationQueue()->addImportOperations(scan, nullptr));
        // The quit must find the import running, not merely queued, so the test waits until the
        // operation has begun.
        ASSERT_TRUE(scan->waitStarted());
        app().terminate(nullptr);
        stillRunning = !app().isTerminating();
        acceptsAgain = !TevOperationQueue::sharedQueue()->dontAccept() && !c->operationQueue()->dontNotify();
        scanCancelled = scan->isCancelled();
        scan->release();
        // Without this wait the second quit could still find the import and ask again, and the
        // count of questions below would be 2.
        c->operationQueue()->waitUntilDone();
        app().terminate(nullptr); // nothing imports now: no question
    };
    EXPECT_EQ(runApplication(c), 0);
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(acceptsAgain);
    EXPECT_FALSE(scanCancelled);
    EXPECT_FALSE(scan->endedByCancel());
    ASSERT_EQ(out->questions.size(), 1u);
    EXPECT_EQ(out->count("quit complete"), 1);
}

TEST_F(ShellQuitLaunchedBefore, UploadsThenFailedUploadsAreAskedInThatOrder)
{
    auto pending = std::make_shared<TevGateOperation<TevUploadOperation>>();
    auto failed = std::make_shared<TevGateOperation<TevUploadOperation>>();
    out->onLaunchComplete = [&] {
        auto q = c->operationQueue();
        // Marked as failed and released before it is added, so it runs straight to its end.
        // Waiting for it before the second upload is added gives the quit one finished failure and
        // one upload still running.
        failed->setFailed(true);
        failed->release();
        ASSERT_TRUE(q->addUploadOperation(failed));
        failed->waitUntilFinished();
        ASSERT_TRUE(q->addUploadOperation(pending));
        ASSERT_TRUE(pending->waitStarted());
        app().terminate(nullptr);
    };
    EXPECT_EQ(runApplication(c), 0);
    const auto* l = ZRLocalize::getLocalizeObject();
    EXPECT_EQ(out->questions, (std::vector<std::string> {l->getLocalizedString("IDGM_KL3_MSG_EXIT_UPLOAD_TASK"),
                                                         l->getLocalizedString("IDGM_KL3_UPLOAD_FAILED_CHECK_STATUS")}));
    EXPECT_TRUE(pending->isFinished());
    // The test does not release this upload, so only the quit's cancel can have ended it.
    EXPECT_TRUE(pending->endedByCancel());
}

TEST_F(ShellQuitLaunchedBefore, TheWindowRefusingLeavesTheProgramWorkingOnItsQueue)
{
    // A file left in selection box A: the window warns at its close, and the user cancels.
    const std::string picture = home.root + "/Pictures/kept.jpg";
    ASSERT_TRUE(lumiotest::writeProgramTestJPEG(picture));
    pf::testing::ModalScript script;
    script.answer(pf::AlertSecondButtonReturn);
    // Counts a notification that belongs to a refused quit: two attempts are made, one is refused,
    // and the expected count is 1.
    int restarts = 0;
    auto t = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "kTevRestartAllAsyncOperations", nullptr, [&](const pf::Notification&) { ++restarts; });
    std::shared_ptr<TevOperationQueue> before, after;
    bool running = false, sharedAccepts = false, queueWorks = false;
    out->onLaunchComplete = [&] {
        auto* window = ZRBrowsWindowController::sharedController();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->selectionBoxController()->addFiles_from_to({picture}, nullptr, 1).size(), 1u);
        before = c->operationQueue();
        app().terminate(nullptr);
        running = !app().isTerminating();
        after = c->operationQueue();
        sharedAccepts = !TevOperationQueue::sharedQueue()->dontAccept();
        auto work = std::make_shared<TevGateOperation<>>();
        // Released in advance, so the operation ends as soon as the queue runs it; it is there
        // only to show that the queue takes and finishes work after the refusal.
        work->release();
        queueWorks = after && after->addGeneralOperation(work) && !after->dontNotify();
        if (after)
            after->waitUntilDone();
        // Second attempt, with the window hidden (start menu): the libraries are let go once.
        out->browse->window()->orderOut();
        app().terminate(nullptr);
    };
    EXPECT_EQ(runApplication(c), 0);
    pf::NotificationCenter::defaultCenter().removeObserver(t);
    ASSERT_EQ(script.answeredWindows().size(), 1u);
    EXPECT_EQ(script.answeredWindows()[0],
              "alert:" + ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KV2_WARNING_SELECTION_CLOSE"));
    EXPECT_TRUE(running);
    EXPECT_EQ(restarts, 1);
    // One queue: the delegate's is the one the exports and the backup use, and it works again.
    EXPECT_EQ(before, TevOperationQueue::sharedQueue());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(sharedAccepts);
    EXPECT_TRUE(queueWorks);
    EXPECT_EQ(out->count("browse:windowShouldClose"), 1); // hidden the second time: not asked
    EXPECT_EQ(out->count("TevDatabase releaseLibrary"), 1);
    // Calling it again after the quit must not release the catalogue library a second time.
    c->exitLibraries();
    EXPECT_EQ(out->count("TevDatabase releaseLibrary"), 1);
    EXPECT_EQ(out->count("quit complete"), 1);
}

TEST_F(ShellQuitLaunchedBefore, AQuitWithADialogOpenAndWorkQueuedEndsBoth)
{
    auto work = std::make_shared<TevGateOperation<>>();
    pf::ModalResponse dialogAnswer = 0;
    out->onLaunchComplete = [&] {
        ASSERT_TRUE(c->operationQueue()->addGeneralOperation(work));
        ASSERT_TRUE(work->waitStarted());
        // The quit arrives while a modal dialog waits for the user.
        auto quit = pf::Timer::timerWithTimeInterval_target_repeats(
            0.01, nullptr, [](pf::Timer&) { app().terminate(nullptr); }, false);
        // Added only for the modal mode, the timer cannot fire before the dialog's own loop runs.
        // The quit therefore arrives while the dialog is open, whatever the speed of the machine.
        pf::RunLoop::mainRunLoop().addTimer_forMode(quit, pf::kModalPanelRunLoopMode);
        pf::Window dialog(pf::Rect(200, 200, 300, 120), pf::TitledWindowMask);
        dialog.setIdentifier("a dialog");
        // Blocks here until the quit ends the dialog from inside the nested loop. The response
        // must be the abort one, which tells a dialog ended by force from one the user answered.
        dialogAnswer = app().runModalForWindow(dialog);
    };
    bool timedOut = false;
    EXPECT_EQ(runApplication(c, &timedOut), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(dialogAnswer, pf::kModalResponseAbort);
    EXPECT_TRUE(work->isFinished());
    EXPECT_TRUE(work->endedByCancel());
    EXPECT_EQ(out->count("quit complete"), 1);
}

// The start-up windows closed by the title bar's close box or by Escape, through the
// window system's events: each counts as its Cancel or No and the start goes on.
TEST(ShellStartup, ClosingAStartUpWindowCountsAsCancelAndTheStartGoesOn)
{
    struct Case {
        const char* how;
        std::function<void(QWidget*)> close;
    };
    const Case cases[] = {
        {"close box", [](QWidget* w) {
             QCloseEvent e;
             QApplication::sendEvent(w, &e);
         }},
        {"Escape", [](QWidget* w) {
             QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(w, &e);
         }},
    };
    // Each way of closing gets a complete launch and quit in its own home, so settings stored in
    // the first round cannot decide the second.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.how);
        PrivateHome home;
        auto out = std::make_shared<RecordingOutside>();
        auto c = makeController(out);
        pf::testing::ModalScript script;
        std::vector<std::string> closed;
        // The lambda copies id, because the loop variable is gone when the window comes up; the
        // rest is taken by reference and lives until the run is over.
        for (const char* id : {"SelectModeWindow", "AskSendInfoWindow"})
            script.answer(id, 1, [&, id](pf::ModalWindow& w) {
                auto* window = dynamic_cast<pf::Window*>(&w);
                ASSERT_NE(window, nullptr);
                // The event goes to the top-level widget around the content, as one from the
                // window system would. Only a window that the event has really hidden is entered
                // in the list.
                k.close(pf::ui::contentWidgetOf(window)->window());
                if (!window->isVisible())
                    closed.push_back(id);
            });
        out->onLaunchComplete = [&] { app().terminate(nullptr); };
        bool timedOut = false;
        EXPECT_EQ(runApplication(c, &timedOut), 0);
        EXPECT_FALSE(timedOut);
        EXPECT_TRUE(script.problems().empty());
        EXPECT_EQ(closed, (std::vector<std::string> {"SelectModeWindow", "AskSendInfoWindow"}));
        // The browse window came, and the quit ran only at the end.
        EXPECT_EQ(out->count("browse:showWindow"), 1);
        EXPECT_EQ(out->count("launch complete"), 1);
        EXPECT_EQ(out->count("quit complete"), 1);
        pf::UserDefaults& d = pf::UserDefaults::standardUserDefaults();
        // The guide chose nothing and comes again; the consent was not given.
        EXPECT_FALSE(d.boolForKey("TevUDDidShowFirstLaunchGuide"));
        // boolForKey gives false for an absent key as well, so this check is needed to show that a
        // refusal was stored.
        EXPECT_FALSE(d.objectForKey("TevUDAgreeSendInfo").isNil());
        EXPECT_FALSE(d.boolForKey("TevUDAgreeSendInfo"));
    }
}

TEST_F(ShellQuitLaunchedBefore, ClosingTheLastWindowQuitsOnlyAfterStartUp)
{
    // Before the launch the answer must be no: the guide and the consent window close before the
    // browse window is shown, and a yes would end the program between them.
    EXPECT_FALSE(c->applicationShouldTerminateAfterLastWindowClosed(app()).value());
    out->onLaunchComplete = [&] { out->browse->window()->close(); };
    bool timedOut = false;
    EXPECT_EQ(runApplication(c, &timedOut), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(c->applicationShouldTerminateAfterLastWindowClosed(app()).value());
    EXPECT_EQ(out->count("quit complete"), 1);
}
