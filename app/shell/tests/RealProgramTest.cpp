// Runs the real program offscreen: to its browse window, a second start while it
// runs, and the quit asked by the session (SIGTERM).
//
// The program runs from a private copy of its folder without helpers, so its
// clean-up of helpers left from earlier runs cannot touch the helpers of tests
// running at the same time.
#include "ProgramSandbox.h"

#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumiotest;


TEST(RealProgram, StartsToItsBrowseWindowRefusesASecondStartAndQuitsInOrder)
{
    Sandbox box(LUMIO_PROGRAM_PATH);
    ProgramRun first(box);
    ASSERT_TRUE(first.waitForLine("launch complete: browse window shown")) << first.rest();

    // A second start while the first runs ends quietly, without a window.
    ProgramRun second(box);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_FALSE(second.waitForLine("launch complete: browse window shown", 1));

    first.terminate();
    EXPECT_TRUE(first.waitForLine("quit complete")) << first.rest();
    EXPECT_EQ(first.wait(), 0);

    auto saved = pf::PropertyList::readFromFile(box.root + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist");
    ASSERT_TRUE(saved.ok());
    const pf::Dictionary& d = saved.value().dictionaryValue();
    EXPECT_EQ(d.at("TevUDLastAppVersion").stringValue(), "3.0.0");
    EXPECT_TRUE(fs::exists(box.root + "/data/TEVARNE/TEVARNE Lumio 3/TevDB4.sqlite"));
    // The registration of the batch saver is gone with the quit.
    EXPECT_TRUE(fs::is_empty(box.root + "/runtime/TEVARNE/KVBatchProcess/clients"));
}

TEST(RealProgram, AFirstStartWaitsInItsGuideAndStillQuitsInOrder)
{
    Sandbox box(LUMIO_PROGRAM_PATH);
    fs::remove(box.root + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist");
    ProgramRun run(box);
    // The guide is modal and waits for the user; the session's quit reaches it.
    ASSERT_TRUE(run.waitForLine("first-run guide shown")) << run.rest();
    run.terminate();
    EXPECT_TRUE(run.waitForLine("quit complete")) << run.rest();
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "launch complete: browse window shown"), 0);
    // The guide was not finished: it comes again at the next start.
    auto saved = pf::PropertyList::readFromFile(box.root + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist");
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value().dictionaryValue().count("TevUDDidShowFirstLaunchGuide"), 0u);
}
