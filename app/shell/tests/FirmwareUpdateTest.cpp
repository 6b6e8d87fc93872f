// The firmware updater and the helper programs, started from real desktop entries.
#include "ShellTestSupport.h"
#include "app/shell/ZRAppController.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/Workspace.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <csignal>
#include <thread>

namespace fs = std::filesystem;
using namespace shelltest;

namespace {

// The tests run real processes: installEntry() puts a program and its desktop entry in place, the
// application starts it, and running() counts it in the list of processes.
class FirmwareUpdate : public ::testing::Test {
protected:
    PrivateHome home;
    std::unique_ptr<pf::UserDefaults> defaults;
    std::unique_ptr<ZRAppController> app;
    std::string apps;
    void SetUp() override
    {
        pf::Application::sharedApplication();
        // Needed before alertId() can look up the texts of the alerts.
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        ZRInformation::createInformationObject();
        // The application is built on these defaults. They are declared before it, so they are
        // destroyed after it.
        defaults = std::make_unique<pf::UserDefaults>("firmtest", home.root + "/firm.plist");
        app = std::make_unique<ZRAppController>(*defaults);
        apps = home.root + "/data/applications";
        fs::create_directories(apps);
    }
    // A desktop entry whose program is a copy of sleep, so its processes are told apart.
    std::string installEntry(const std::string& id, const std::string& name, const std::string& program,
                             const std::string& seconds)
    {
        // Every entry has a copy of its own under the private home, so running() can count by path
        // without meeting another sleep on the machine.
        const std::string exe = home.root + "/" + program;
        fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
        // The program path is quoted in case the home folder contains spaces. %U stands for the
        // files or addresses to open and disappears when there are none, which leaves sleep with
        // its seconds alone.
        std::ofstream(apps + "/" + id + ".desktop") << "[Desktop Entry]\nType=Application\nName=" << name
                                                    << "\nExec=\"" << exe << "\" " << seconds << " %U\n";
        return exe;
    }
    static std::string alertId(const char* id)
    {
        // The script knows an alert by its localized text, so the name is built from the same
        // table the application uses.
        return "alert:" + ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape(id);
    }
    static int running(const std::string& exe)
    {
        int n = 0;
        // The comparison adds 1 for each process of this program and 0 for the others.
        for (const auto& a : pf::Workspace::sharedWorkspace().runningApplications())
            n += a.executablePath == exe;
        return n;
    }
};

} // namespace

// Started twice while it runs: one updater watch; it ends within 0.5 s of the updater's exit.
TEST_F(FirmwareUpdate, TheUpdaterIsWatchedByOneTimerUntilItEnds)
{
    // The program lives for 1.5 seconds: longer than the 0.8 seconds the loop is turned below, and
    // short enough to see it end.
    const std::string exe = installEntry(ZRAppController::kFirmUpdaterBundleID, ZRAppController::kFirmUpdaterName,
                                         "corvane", "1.5");
    pf::testing::ModalScript script;
    app->doFirmUpdate(nullptr);
    ASSERT_NE(app->timerToWatchFirmUpdater(), nullptr);
    // Held as an object, so that the second start can be shown to keep this very timer and its end
    // can be checked after the slot is cleared.
    const auto first = app->timerToWatchFirmUpdater();
    app->doFirmUpdate(nullptr);
    EXPECT_EQ(app->timerToWatchFirmUpdater(), first);
    // The updater runs meanwhile: the watch goes on.
    pf::RunLoop::currentRunLoop().runUntilDate(pf::Date::fromUnix(pf::Date::now().unixSeconds() + 0.8));
    EXPECT_GE(running(exe), 1);
    EXPECT_NE(app->timerToWatchFirmUpdater(), nullptr);
    // The last one ends at about 1.5 s + the second start; the slot is clear within 0.5 s of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The main loop has to turn while waiting, because the watching timer fires on it. The count
    // reaches 0 only when all copies of the program have ended.
    while (running(exe) > 0 && std::chrono::steady_clock::now() < deadline)
        pf::RunLoop::currentRunLoop().runUntilDate(pf::Date::fromUnix(pf::Date::now().unixSeconds() + 0.02));
    ASSERT_EQ(running(exe), 0);
    const auto ended = std::chrono::steady_clock::now();
    while (app->timerToWatchFirmUpdater() && std::chrono::steady_clock::now() < ended + std::chrono::seconds(2))
        pf::RunLoop::currentRunLoop().runUntilDate(pf::Date::fromUnix(pf::Date::now().unixSeconds() + 0.02));
    EXPECT_EQ(app->timerToWatchFirmUpdater(), nullptr);
    // The wait above allows 2 seconds so that a late timer is reported with its time. The limit is
    // the promised 0.5 seconds plus 0.1 for turning the loop.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count(), 0.6);
    // Clearing the slot is not enough: the timer itself must have been stopped.
    EXPECT_FALSE(first->isValid());
    // No alert came up, since the updater was found both times.
    EXPECT_TRUE(script.problems().empty());
}

// Without the updater: the alert; with a site it offers the page, which opens with Ctry and Lang.
TEST_F(FirmwareUpdate, AMissingUpdaterOffersTheDownloadPage)
{
    // A small script takes the place of the browser and writes the address it is given to this
    // file. printf adds no line end, so the file can be compared with the address exactly.
    const std::string opened = home.root + "/opened.txt";
    const std::string opener = home.root + "/opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    // The workspace is shared by the whole process, so the usual command is put back at the end of
    // the test.
    pf::Workspace::sharedWorkspace().setOpenerCommand({opener});
    ::setenv("LANG", "de_DE.UTF-8", 1);

    // An expectOpened of null means that nothing may be opened. The region DE in LANG is where
    // Ctry=276 in the expected address comes from.
    struct Case {
        const char* site;
        int button; // index pressed
        const char* expectOpened;
    } cases[] = {
        {nullptr, 0, nullptr},
        {"https://fw.tevarne.test/", 1, nullptr}, // Cancel
        {"https://fw.tevarne.test/", 0, "https://fw.tevarne.test/ns/lsCameraFirmwareUpdateDispatcher/index?Ctry=276&Lang=ENU"},
        {"file:///etc/passwd", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site ? c.site : "no site");
        // Removes what an earlier case opened, which would otherwise pass for this one's result.
        fs::remove(opened);
        if (c.site)
            defaults->setObject_forKey(pf::Value(c.site), ZRAppController::kFirmwareUpdateSiteKey);
        else
            defaults->removeObjectForKey(ZRAppController::kFirmwareUpdateSiteKey);
        std::vector<std::string> buttons;
        pf::testing::ModalScript script;
        // The answer has to be in place before doFirmUpdate() brings up the alert. The callback
        // notes the button titles for the checks below and then presses one itself.
        script.answer(alertId("IDGM_KL2_MSG_CAMERA_UPDATER_NOT_FOUND"), pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            pf::Alert* a = pf::Alert::forWindow(w);
            ASSERT_NE(a, nullptr);
            for (const auto& b : a->buttons())
                buttons.push_back(b->title());
            // The index is held within the buttons there are: with a single button, 1 becomes 0.
            a->pressButtonAtIndex(std::min<int>(c.button, int(buttons.size()) - 1));
        });
        app->doFirmUpdate(nullptr);
        EXPECT_TRUE(script.problems().empty());
        // Shows that the alert did appear; otherwise the answer would be left over.
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(app->timerToWatchFirmUpdater(), nullptr);
        const bool withPage = c.site && std::string(c.site).rfind("https://", 0) == 0;
        EXPECT_EQ(buttons.size(), withPage ? 2u : 1u);
        if (!buttons.empty()) {
            EXPECT_EQ(buttons.front(), withPage ? "Open Download Page" : "Cancel");
        }
        // The opener is a process of its own: its file may exist before its line is written.
        std::error_code ec;
        // Waits up to 500 times 20 ms, 10 seconds in all, and not at all when nothing is to be
        // opened.
        for (int i = 0; i < 500 && c.expectOpened && !(fs::exists(opened, ec) && fs::file_size(opened, ec) > 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (c.expectOpened) {
            std::ifstream in(opened);
            std::string url((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(url, c.expectOpened);
        } else {
            // There is no event to wait for when nothing should happen, so an opener started by
            // mistake gets 100 ms to show itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(fs::exists(opened));
        }
    }
    pf::Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"});
}

// The assisted-GPS utility and the camera control: on when installed, started from their entries.
TEST_F(FirmwareUpdate, HelperProgramsStartFromTheirEntries)
{
    EXPECT_FALSE(app->canLaunchAGPSUtility());
    app->launchAGPSUtility(nullptr); // nothing installed: silently nothing
    // The program runs for one second, which the check every 10 ms below is quick enough to catch.
    const std::string exe = installEntry("jp.tevarne-imaging.TevGPSAssist", "TEVARNE GPS Assist", "gpsassist", "1");
    EXPECT_TRUE(app->canLaunchAGPSUtility());
    app->launchAGPSUtility(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (running(exe) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(running(exe), 1);
    // Menu items reach these methods by name, so the names have to be known to the application.
    EXPECT_TRUE(app->respondsToAction("launchAGPSUtility:"));
    EXPECT_TRUE(app->respondsToAction("doFirmUpdate:"));
}

// The camera control is the application's own Kaf: on, and started from the bundle.
TEST_F(FirmwareUpdate, TheCameraControlStartsKafFromTheBundle)
{
    const std::string kaf = pf::Bundle::mainBundle()->resourcePath() + "/Kaf.app/Kaf";
    ASSERT_TRUE(fs::exists(kaf));
    EXPECT_TRUE(app->canLaunchCameraControl());
    // A mark in the environment tells this test's Kaf from any other.
    const std::string mark = "LUMIO_KAF_TEST_MARK=" + std::to_string(::getpid());
    ::setenv("LUMIO_KAF_TEST_MARK", std::to_string(::getpid()).c_str(), 1);
    // A child process takes its environment at the start, so the mark is set just before the
    // launch and removed right after it.
    app->launchCameraControl();
    ::unsetenv("LUMIO_KAF_TEST_MARK");
    auto marked = [&] {
        std::vector<pid_t> out;
        for (const auto& a : pf::Workspace::sharedWorkspace().runningApplications()) {
            // The process list gives the resolved path, so the expected one is resolved as well
            // before comparing.
            if (a.executablePath != fs::canonical(kaf).string())
                continue;
            // The kernel lists a process's starting environment here as NAME=value entries, each
            // ended by a zero byte.
            std::ifstream in("/proc/" + std::to_string(a.processIdentifier) + "/environ", std::ios::binary);
            const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The zero byte belongs to the search: without it, a mark ending in 12 would also be
            // found in one ending in 123.
            if (env.find(mark + '\0') != std::string::npos)
                out.push_back(a.processIdentifier);
        }
        return out;
    };
    std::vector<pid_t> started;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The new process may take a moment to appear in the list, so it is looked for every 20 ms for
    // up to 5 seconds.
    while ((started = marked()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(started.size(), 1u);
    // Kaf does not end by itself as the sleep copies do, so the test ends the ones that carry its
    // mark.
    for (pid_t pid : started)
        ::kill(pid, SIGTERM);
}

// The numeric region codes come from iso-codes.
TEST(FirmwareRegion, RegionsHaveTheirNumericCodes)
{
    // The codes come without leading zeros, so AF, 004 in the standard, is "4". An unknown region,
    // an empty one and a three-letter code give "0".
    struct Case {
        const char* alpha2;
        const char* numeric;
    } cases[] = {{"DE", "276"}, {"JP", "392"}, {"AF", "4"}, {"US", "840"}, {"ZZ", "0"}, {"", "0"}, {"DEU", "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(ZRInformation::geoIDStringOfRegion(c.alpha2), c.numeric) << c.alpha2;
    // When the table cannot be read, even a known region gives "0".
    EXPECT_EQ(ZRInformation::geoIDStringOfRegion("DE", "/nonexistent.json"), "0");
}
