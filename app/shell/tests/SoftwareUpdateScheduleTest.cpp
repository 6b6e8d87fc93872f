// When the launch's software-update check asks and what the user's answers leave behind.
#include "ShellTestSupport.h"
#include "app/shell/ZRAppController.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/update/ZRUpdate.h"

#include "app/shell/TevDateDescription.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace shelltest;

namespace {

// Drives the controller's launch check for updates against a private defaults file and a scripted
// alert, then looks at whether the question came up and which last date was left stored. Each test
// sets the interval, the switch, the manifest address or the last date directly in the defaults,
// calls runCancelling once per check and reads the date back. The members depend on their order:
// they are destroyed in reverse, so the controller goes before the defaults it was given, and both
// go before the home whose folder holds their file.
class SoftwareUpdateSchedule : public ::testing::Test {
protected:
    PrivateHome home;
    std::unique_ptr<pf::UserDefaults> defaults;
    std::unique_ptr<ZRAppController> app;
    void SetUp() override
    {
        pf::Application::sharedApplication();
        // question() looks its text up in this table, so it has to be loaded before a script is
        // built.
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        ZRInformation::createInformationObject();
        defaults = std::make_unique<pf::UserDefaults>("updatetest", home.root + "/update.plist");
        app = std::make_unique<ZRAppController>(*defaults);
    }
    static std::string question()
    {
        return "alert:" + ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape("IDGM_KV2_AUTO_SOFTUPDATE");
    }
    // Runs the check, cancelling its question; answers whether it was asked.
    bool runCancelling()
    {
        pf::testing::ModalScript script;
        // The script answers the question by pressing the second button, index 1, which declines,
        // so no request goes out.
        script.answer(question(), pf::kModalResponseStop, [](pf::ModalWindow& w) {
            pf::Alert* a = pf::Alert::forWindow(w);
            ASSERT_NE(a, nullptr);
            a->pressButtonAtIndex(1);
        });
        app->doAutoUpdateOnlineServices();
        EXPECT_TRUE(script.problems().empty());
        // The one scripted answer is used up only if the alert appeared, so this also tells
        // whether the check asked.
        return script.isFullyConsumed();
    }
};

} // namespace

TEST_F(SoftwareUpdateSchedule, TheIntervalDecidesWhetherToAsk)
{
    // Nothing listens there: a request would fail, a cancelled question sends none.
    defaults->setObject_forKey(pf::Value("https://127.0.0.1:9/manifest.plist"), kZRUpdateManifestURLKey);
    // The check reads the clock itself a little later, so the elapsed time can only grow. The
    // quiet cases therefore keep 60 s of room (604800 - 60 = 604740), while 1 s past the limit is
    // enough for the asking ones.
    const std::time_t now = std::time(nullptr);
    // Interval 1 and a missing interval both mean 604800 s (7 days), 0 means 86400 s (1 day) and 2
    // means 2592000 s (30 days). With 5 even 99999999 s do not bring the question, but a missing
    // last date still does.
    struct Case {
        pf::Value interval;
        std::optional<long> secondsAgo; // none: no last date
        bool asks;
    } cases[] = {
        {pf::Value(1), 604800 - 60, false},  {pf::Value(1), 604800 + 1, true},
        {pf::Value(), 604800 - 60, false},   {pf::Value(), 604800 + 1, true},
        {pf::Value(0), 86400 - 60, false},   {pf::Value(0), 86400 + 1, true},
        {pf::Value(2), 2592000 - 60, false}, {pf::Value(2), 2592000 + 1, true},
        {pf::Value(5), 99999999, false},     {pf::Value(5), std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval.description() + " " + (c.secondsAgo ? std::to_string(*c.secondsAgo) : "none"));
        if (c.interval.isNil())
            defaults->removeObjectForKey("zrUDOptionAutoUpdateIntervalKey");
        else
            defaults->setObject_forKey(c.interval, "zrUDOptionAutoUpdateIntervalKey");
        // Both keys are set or removed in every round, so a date renewed by an asking case does
        // not reach the next one.
        const std::string before = c.secondsAgo ? TevDateDescription(now - *c.secondsAgo) : std::string();
        if (c.secondsAgo)
            defaults->setObject_forKey(pf::Value(before), "zrUDBrowseLastUpdateDateKey");
        else
            defaults->removeObjectForKey("zrUDBrowseLastUpdateDateKey");
        EXPECT_EQ(runCancelling(), c.asks);
        const std::string after = defaults->stringForKey("zrUDBrowseLastUpdateDateKey");
        if (c.asks) {
            // Renewed before the question, whatever the answer.
            ASSERT_FALSE(after.empty());
            EXPECT_NE(after, before);
        } else
            EXPECT_EQ(after, before);
    }
    // The renewed date is the check's moment: the next one waits a full interval.
    defaults->setObject_forKey(pf::Value(1), "zrUDOptionAutoUpdateIntervalKey");
    // The last case asked and so stored a fresh date; only moments of the 604800 s have passed.
    EXPECT_FALSE(runCancelling());
}

TEST_F(SoftwareUpdateSchedule, SwitchedOffOrWithoutAddressNothingIsAsked)
{
    // No last date is stored in this test, which by itself would call for the question, so only
    // the switch can hold it back here.
    defaults->setObject_forKey(pf::Value(0), "zrUDOptionAutoUpdateKey");
    defaults->setObject_forKey(pf::Value("https://127.0.0.1:9/manifest.plist"), kZRUpdateManifestURLKey);
    EXPECT_FALSE(runCancelling());
    // A check that does not ask must leave the date unset, or it would delay the first real
    // question by an interval.
    EXPECT_TRUE(defaults->objectForKey("zrUDBrowseLastUpdateDateKey").isNil());
    defaults->setObject_forKey(pf::Value(true), "zrUDOptionAutoUpdateKey");
    defaults->removeObjectForKey(kZRUpdateManifestURLKey);
    EXPECT_FALSE(runCancelling());
    EXPECT_TRUE(defaults->objectForKey("zrUDBrowseLastUpdateDateKey").isNil());
    defaults->setObject_forKey(pf::Value("https://127.0.0.1:9/manifest.plist"), kZRUpdateManifestURLKey);
    // With switch and address both in place the same defaults do ask, which shows that each of
    // them alone caused the silence above.
    EXPECT_TRUE(runCancelling());
}

// Parts compare as numbers, so 3.0.10 is above 3.0.9 although it sorts lower as text, and a
// missing part counts as 0, making 3.0 equal to 3.0.0. The result must be exactly 1, 0 or -1, not
// just have the right sign.
TEST(SoftwareUpdateVersions, NewerIsNumericPerPart)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {{"3.0.1", "3.0.0", 1}, {"3.0", "3.0.0", 0}, {"3.0.10", "3.0.9", 1},
                 {"2.9.9", "3.0.0", -1}, {"10.0", "9.9", 1},  {"", "3.0.0", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ZRUpdate::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}
