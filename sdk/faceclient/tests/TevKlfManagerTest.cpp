/*
 * Exercises the face client against real helper processes over the session bus, and skips where
 * there is no bus. The direct tests launch clients in this process and check results, timeouts,
 * file removal and shutdown. Cases that need another main bundle or that release the shared
 * manager run in a child process: runChild passes a scenario name and a bundle path in the
 * environment, and FaceClientChild.Scenario acts on them. The child's exit status carries the
 * outcome back.
 */
#include "sdk/faceclient/TevKlfManager.h"

#include "sdk/helperipc/testing/FaceTestImages.h"
#include "platform/testing/TestChild.h"

#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "platform/testing/TempFolders.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

// Follows one client through its life: launch, detection, extraction, comparison and release. The
// later steps use the earlier results, which is why most of the early checks are ASSERTs.
TEST(TevKlfManager, DetectsExtractsAndComparesThroughItsHelper)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    auto client = TevKlfManager::sharedManager()->launchClient();
    ASSERT_TRUE(client);
    // The bus name must belong to the very process that was launched, not merely to some process
    // that answers.
    EXPECT_EQ(client->klf()->ownerProcessIdentifier(), client->task()->processIdentifier());
    auto img = faceTestPhoto(1);
    ASSERT_TRUE(img);
    auto faces = client->detectFacesInImage(*img);
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->faceCount(), 3);
    // Both extraction methods of the helper must keep the same contract: one blob per face, in
    // face order.
    for (bool each : {false, true}) {
        auto blobs = client->extractFeaturePointDatasInImage_withFaces(*img, *faces, each);
        ASSERT_TRUE(blobs);
        ASSERT_EQ(blobs->size(), 3u);
        EXPECT_NEAR(client->pairFacesWithRefData_probeData((*blobs)[0], (*blobs)[0]), 1.0, 1e-6);
        const double s = client->pairFacesWithRefData_probeData((*blobs)[0], (*blobs)[2]);
        EXPECT_GT(s, 0.0);
        EXPECT_LT(s, 1.0);
    }
    EXPECT_EQ(client->pairFacesWithRefData_probeData({}, {}), 0.0);
    // Every exchange file is gone.
    EXPECT_TRUE(fs::is_empty(client->workingDirectory()));
    // An image the helper cannot analyse gives nothing.
    TevFaceRecognizerImage empty;
    EXPECT_FALSE(client->detectFacesInImage(empty));

    // The folder and process id are copied out now, because the client that holds them is gone
    // after the reset.
    const std::string dir = client->workingDirectory();
    const pid_t pid = client->task()->processIdentifier();
    client.reset();
    EXPECT_FALSE(fs::exists(dir));
    // Signal 0 delivers nothing and only asks whether the process exists. A process that has
    // exited but was not waited for still counts as existing, so this also shows that it was
    // reaped.
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST(TevKlfManager, AHelperThatStopsAnsweringFailsTheCallInTime)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    auto client = TevKlfManager::sharedManager()->launchClient();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->callTimeout(), TevKlfClient::kDefaultCallTimeout);
    client->setCallTimeout(1.0);
    auto img = faceTestPhoto(1);
    ASSERT_TRUE(img);
    const pid_t pid = client->task()->processIdentifier();
    // SIGSTOP cannot be caught or ignored. The helper stays alive but runs no code, which is a
    // hang rather than a crash.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->detectFacesInImage(*img));
    EXPECT_EQ(client->pairFacesWithRefData_probeData(pf::Data{1, 2}, pf::Data{1, 2}), 0.0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Two calls that each give up after 1 second take about 2 seconds together. The limit of 5
    // leaves room for a slow machine and is still far under the default of 60.
    EXPECT_LT(waited, 5.0);
    ::kill(pid, SIGCONT);
    // Going on again, the helper answers.
    client->setCallTimeout(TevKlfClient::kDefaultCallTimeout);
    // The same client is used on purpose: a timeout must not make its connection useless.
    auto faces = client->detectFacesInImage(*img);
    ASSERT_TRUE(faces);
    EXPECT_EQ(faces->faceCount(), 3);
}

TEST(TevKlfManager, TwoClientsHaveTheirOwnNamesAndFolders)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    auto a = TevKlfManager::sharedManager()->launchClient();
    auto b = TevKlfManager::sharedManager()->launchClient();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->clientName(), b->clientName());
    EXPECT_NE(a->workingDirectory(), b->workingDirectory());
    EXPECT_NE(a->task()->processIdentifier(), b->task()->processIdentifier());
    // The mask removes the set-id and sticky bits before comparing, so exactly mode 0700 is
    // expected.
    EXPECT_EQ(fs::status(a->workingDirectory()).permissions() & fs::perms::all, fs::perms::owner_all);
}

namespace {

// Runs a scenario in a child of this test program with another main bundle.
int runChild(const std::string& scenario, const std::string& bundle)
{
    // A child process is needed because a released manager cannot come back within the same
    // process, which would break the tests that run after it.
    return runTestChild("FaceClientChild.Scenario",
                        {{"LUMIO_FACE_TEST_SCENARIO", scenario}, {"LUMIO_BUNDLE_PATH", bundle}});
}

// A bundle with a copy of the helper, so that only this test's helpers are ended.
// The bundle goes with the test, also after a failed assertion.
std::unique_ptr<pf::testing::TempFolder> copyBundle(bool withHelper)
{
    auto bundle = std::make_unique<pf::testing::TempFolder>(withHelper ? "face-bundle-a" : "face-bundle-b");
    const std::string& root = bundle->path();
    // The Helpers folder is made in both cases. Without the copy it stays empty, which is what the
    // "missing" scenario relies on.
    fs::create_directories(root + "/Helpers");
    if (withHelper) {
        fs::copy_file(std::string(LUMIO_BUILD_BUNDLE_DIR) + "/Helpers/Klf", root + "/Helpers/Klf",
                      fs::copy_options::overwrite_existing);
        if (!fs::exists(root + "/Frameworks"))
            fs::create_directory_symlink(std::string(LUMIO_BUILD_BUNDLE_DIR) + "/Frameworks", root + "/Frameworks");
    }
    return bundle;
}

// A bundle whose Helpers/Klf is a script standing in for the helper.
std::unique_ptr<pf::testing::TempFolder> scriptBundle(const std::string& tag, const std::string& script)
{
    auto bundle = std::make_unique<pf::testing::TempFolder>("face-script-bundle-" + tag);
    const std::string& root = bundle->path();
    fs::create_directories(root + "/Helpers");
    {
        // The inner block closes the stream before the script is used. Until then its text may
        // still sit in the buffer, and Linux refuses to execute a file that is open for writing.
        std::ofstream f(root + "/Helpers/Klf");
        f << "#!/bin/sh\n" << script << "\n";
    }
    fs::permissions(root + "/Helpers/Klf", fs::perms::owner_all);
    return bundle;
}

} // namespace

TEST(FaceClientChild, Scenario)
{
    // In an ordinary run of the test program the variable is not set, so this test skips itself.
    const char* s = std::getenv("LUMIO_FACE_TEST_SCENARIO");
    if (!s)
        GTEST_SKIP() << "runs only as a child of the tests below";
    pf::RunLoop::ensureApplication();
    const std::string scenario = s;
    if (scenario == "terminate") {
        // This reference is taken before the release further down and is used after it.
        auto held = TevKlfManager::sharedManager();
        auto a = held->launchClient();
        auto b = TevKlfManager::sharedManager()->launchClient();
        ASSERT_TRUE(a && b);
        TevKlfManager::sharedManager()->terminateAllClients();
        // The helpers are ended by program path and not through their clients, so the test waits
        // up to 5 seconds for each task to notice.
        EXPECT_TRUE(a->task()->waitUntilExitWithTimeout(5));
        EXPECT_TRUE(b->task()->waitUntilExitWithTimeout(5));
        TevKlfManager::releaseSharedManager();
        EXPECT_EQ(TevKlfManager::sharedManager(), nullptr);
        // A caller that took the manager before the release still has a working one.
        EXPECT_FALSE(held->klfPath().empty());
    } else if (scenario == "late") {
        auto c = TevKlfManager::sharedManager()->launchClient();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->klf()->ownerProcessIdentifier(), c->task()->processIdentifier());
        // The helper answers: a plain grey image has a detection result without faces.
        auto grey = recordOfMat(cv::Mat(64, 64, CV_8UC3, cv::Scalar(90, 90, 90)));
        auto none = c->detectFacesInImage(*grey);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->faceCount(), 0);
    } else if (scenario == "lookalike") {
        EXPECT_FALSE(TevKlfManager::sharedManager()->launchClient());
    } else if (scenario == "missing") {
        EXPECT_TRUE(TevKlfManager::sharedManager()->klfPath().empty());
        EXPECT_FALSE(TevKlfManager::sharedManager()->launchClient());
    } else {
        // A misspelt scenario name has to fail, or the parent would take a child that did nothing
        // for a success.
        FAIL() << scenario;
    }
}

TEST(TevKlfManager, TerminateAllClientsEndsHelpersAndAReleasedManagerIsGone)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    // The temporary bundle lives until the whole expression has been evaluated, so its folder is
    // still there while the child runs.
    EXPECT_EQ(runChild("terminate", copyBundle(true)->path()), 0);
    EXPECT_EQ(runChild("missing", copyBundle(false)->path()), 0);
}

TEST(TevKlfManager, ALateHelperIsFoundAndALookAlikeIsRefused)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    // The first script uses exec, so the helper takes over the process id that was launched. The
    // second starts it in the background, which gives it a different id from the launched shell,
    // and its trap passes TERM on so that the real helper does not outlive the script.
    const std::string klf = std::string(LUMIO_BUILD_BUNDLE_DIR) + "/Helpers/Klf";
    // Registers its name after a second, in the process that was started.
    EXPECT_EQ(runChild("late", scriptBundle("late", "sleep 1\nexec \"" + klf + "\" \"$@\"")->path()), 0);
    // Another process takes the name: the started one never answers, so no client.
    EXPECT_EQ(runChild("lookalike", scriptBundle("lookalike", "\"" + klf +
                                                                 "\" \"$@\" &\nchild=$!\ntrap 'kill $child' TERM\nwait")
                                        ->path()),
              0);
}
