// The delegate's preferences command and the catalogue move's hand-off, in a private home.
#include "ShellTestSupport.h"
#include "app/shell/ZRAppController.h"
#include "libraries/optiondialog/ZROptionDlgController.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace shelltest;

namespace {

// Each test gets a fresh controller on its own defaults file inside a private home. SetUp loads
// the localized strings, writes the folder settings and then builds the controller on them. The
// tests queue answers in a ModalScript before the step that brings up a modal window, and
// afterwards check the settings, the recorded notifications and the files left on disk.
class OptionCommand : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the controller first, then the defaults it was built
    // on, the home last.
    PrivateHome home;
    std::unique_ptr<pf::UserDefaults> defaults;
    std::unique_ptr<ZRAppController> app;
    void SetUp() override {
        pf::Application::sharedApplication();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // app. The strings are needed because the tests know alerts by their localized text.
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        defaults = std::make_unique<pf::UserDefaults>("optiontest", home.root + "/option.plist");
        fs::create_directories(home.root + "/catalogue");
        defaults->setObject_forKey(pf::Value(home.root), "zrUDGetImageTransferDestinationPath");
        defaults->setObject_forKey(pf::Value(home.root + "/catalogue"), "TevUDDBDirectory");
        app = std::make_unique<ZRAppController>(*defaults);
    }
    // Builds the handler that a script runs while the preferences dialog is up. The open tab is
    // stored before the click, as the click ends the dialog; page is kept as a pointer, so it must
    // outlive the run. Names other than "OK" press Cancel.
    static std::function<void(pf::ModalWindow&)> press(const char* button, int* page = nullptr) {
        return [button, page](pf::ModalWindow&) {
            auto* d = ZROptionDlgController::runningDialog();
            ASSERT_NE(d, nullptr);
            if (page) *page = d->openTabNumber();
            (std::string(button) == "OK" ? d->okButton : d->cancelButton)->performClick();
        };
    }
};

} // namespace

TEST_F(OptionCommand, PreferencesAreAnnouncedAroundTheDialog) {
    std::vector<std::string> seen;
    std::vector<pf::Value> results;
    auto& center = pf::NotificationCenter::defaultCenter();
    auto a = center.addObserverForName_object_usingBlock("zrOptionDialogWillOpen", nullptr, [&](const pf::Notification& n) {
        seen.push_back(n.name());
        // Announced before the dialog runs.
        EXPECT_EQ(ZROptionDlgController::runningDialog(), nullptr);
    });
    auto b = center.addObserverForName_object_usingBlock("zrOptionDialogDidClose", nullptr, [&](const pf::Notification& n) {
        seen.push_back(n.name());
        results.push_back(n.userInfo().at("zrOptionDialogResult"));
    });
    // Full-screen windows go below the dialog and come back after it.
    auto c = center.addObserverForName_object_usingBlock("zrFullScreenWindowShouldSetLevelToNormal", nullptr,
                                                         [&](const pf::Notification& n) { seen.push_back(n.name()); });
    auto e = center.addObserverForName_object_usingBlock("zrFullScreenWindowShouldSetLevelToOverlay", nullptr,
                                                         [&](const pf::Notification& n) { seen.push_back(n.name()); });
    pf::testing::ModalScript script;
    script.answer(ZROptionDlgController::kWindowIdentifier, 0, press("OK"));
    EXPECT_TRUE(app->performAction("doOption:", nullptr));
    script.answer(ZROptionDlgController::kWindowIdentifier, 0, press("Cancel"));
    app->doOption(nullptr);
    // A page asked for: no announcements, the result answered.
    int page = -1;
    // The page starts at -1, so reading 6 proves that the handler ran and that the dialog opened
    // on the page asked for.
    script.answer(ZROptionDlgController::kWindowIdentifier, 0, press("OK", &page));
    EXPECT_TRUE(app->doOptionWithTab(6));
    EXPECT_EQ(page, 6);
    script.answer(ZROptionDlgController::kWindowIdentifier, 0, press("Cancel"));
    EXPECT_FALSE(app->doOptionWithTab(6));
    // The blocks capture locals of this test by reference, while the default center lives on after
    // it.
    center.removeObserver(a);
    center.removeObserver(b);
    center.removeObserver(c);
    center.removeObserver(e);
    EXPECT_TRUE(script.problems().empty());
    const std::string normal = "zrFullScreenWindowShouldSetLevelToNormal", overlay = "zrFullScreenWindowShouldSetLevelToOverlay";
    // The two plain runs log four names each and the two runs with a page log two each, normal and
    // overlay: 4 + 4 + 2 + 2 = 12 entries.
    EXPECT_EQ(seen, (std::vector<std::string>{normal, "zrOptionDialogWillOpen", "zrOptionDialogDidClose", overlay,
                                              normal, "zrOptionDialogWillOpen", "zrOptionDialogDidClose", overlay,
                                              normal, overlay, normal, overlay}));
    EXPECT_EQ(results, (std::vector<pf::Value>{pf::Value(true), pf::Value(false)}));
    EXPECT_EQ(defaults->integerForKey("zrUDOptionTabKey"), 6);
    EXPECT_TRUE(app->respondsToAction("doOption:"));
}

// The real mover refuses these moves: one alert each, the folder setting goes back
// (removed for a nil old folder), the catalogue stays and the program keeps running.
TEST_F(OptionCommand, ARefusedMoveRestoresTheFolderSetting) {
    ZRLocalize* l = ZRLocalize::getLocalizeObject();
    auto pressOK = [](pf::ModalWindow& w) {
        pf::Alert* a = pf::Alert::forWindow(w);
        ASSERT_NE(a, nullptr);
        a->pressButtonAtIndex(0);
    };
    // A regular file in the path makes it impossible to create the folder "a file/new" below it.
    std::ofstream(home.root + "/a file") << "in the way";
    std::ofstream(home.root + "/catalogue/TevDB4.sqlite") << "the catalogue";
    struct Case {
        const char* name;
        std::string target;
        std::optional<std::string> old;
        const char* alert;
    };
    const Case cases[] = {
        {"a file where the folder belongs", home.root + "/a file/new", home.root + "/catalogue",
         "IDGM_KL3_ERR_DATABASE_CONVERT_CREATE_FOLDER"},
        {"inside the catalogue", home.root + "/catalogue/inner", home.root + "/catalogue", "IDGM_KL3_ERR_DATABASE_CONVERT"},
        {"the catalogue at the new place kept, none can be made", home.root + "/a file/new", std::nullopt,
         "IDGM_KL3_ERR_DATABASE_CONVERT_CREATE_FOLDER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf::testing::ModalScript script;
        // The new folder reaches moveDBLocation through the setting and the old one as its
        // argument. The setting has to be written first, and again for each case, because the case
        // before has put it back.
        defaults->setObject_forKey(pf::Value(c.target), "TevUDDBDirectory");
        // The identifier holds the alert's text, so this answer also pins down which message
        // appears.
        script.answer("alert:" + l->getLocalizedStringWithReplaceEscape(c.alert), pf::kModalResponseStop, pressOK);
        app->moveDBLocation(c.old);
        if (c.old)
            EXPECT_EQ(defaults->stringForKey("TevUDDBDirectory"), *c.old);
        else
            EXPECT_TRUE(defaults->objectForKey("TevUDDBDirectory").isNil());
        EXPECT_TRUE(defaults->objectForKey("TevUDThumbnailCacheDirectory").isNil());
        // gtest evaluates the streamed part only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(script.problems().empty()) << script.problems().front();
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_FALSE(pf::Application::sharedApplication().isTerminating());
    }
    std::ifstream kept(home.root + "/catalogue/TevDB4.sqlite");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "the catalogue");
}

// Settings that cannot be stored are said once, until a store succeeds again.
TEST_F(OptionCommand, SettingsThatCannotBeStoredAreSaidOnce) {
    const fs::path folder = home.root + "/settings";
    std::ofstream(folder) << "in the way"; // a file where the settings folder belongs
    pf::UserDefaults blocked("blockedtest", (folder / "blocked.plist").string());
    ZRAppController controller(blocked);
    pf::testing::ModalScript script;
    std::vector<std::string> told;
    auto answer = [&] {
        script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            told.push_back(w.windowIdentifier());
            if (auto* a = pf::Alert::forWindow(w)) a->pressButtonAtIndex(0);
        }});
    };
    auto spin = [] { pf::RunLoop::mainRunLoop().runForTimeInterval(0.2); };
    // Two answers are queued although the loop should use one. A repeated alert would take the
    // second and make told.size() 2 at the check; otherwise the second serves the failure after
    // the recovery.
    answer();
    answer();
    for (int i = 0; i < 3; ++i) {
        // The values 0, 1 and 2 differ, so there is something new to store in each round.
        blocked.setInteger_forKey(i, "count");
        EXPECT_FALSE(blocked.synchronize());
        spin();
    }
    ASSERT_EQ(told.size(), 1u) << "one alert for the run of failures";
    const std::string text = ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_TEV_SETTINGS_NOT_STORED");
    // rfind with position 0 matches only at the start, so this tests a prefix: "alert:" and the
    // message up to its first full stop. The store's own error is looked for separately, anywhere
    // in the text.
    EXPECT_EQ(told[0].rfind("alert:" + text.substr(0, text.find('.')), 0), 0u) << told[0];
    EXPECT_NE(told[0].find(blocked.storeError()), std::string::npos) << told[0];
    // Stored again, then failing again: said again.
    fs::remove(folder);
    EXPECT_TRUE(blocked.synchronize()) << blocked.storeError();
    // The successful store has made a real folder with the plist in it, and remove would fail on a
    // folder that is not empty.
    fs::remove_all(folder);
    std::ofstream(folder) << "in the way";
    blocked.setInteger_forKey(9, "count");
    EXPECT_FALSE(blocked.synchronize());
    spin();
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(script.problems().empty());
    // The other controller's settings are not its concern.
    EXPECT_TRUE(defaults->synchronize());
    fs::remove(folder);
}
