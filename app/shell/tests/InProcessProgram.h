// The real program started in the test's own process: the application object
// with the application delegate, the real browse window made by the launch, the
// plug-ins of the build's PlugIns folder and the catalogue in a private home,
// offscreen. A test drives it as a user does: through the real main menu (find an
// item by tag, validate it, perform it), the window's tool strip and its context
// menus, and answers the program's alerts and dialogs with a modal script.
//
//     lumiotest::InProcessProgram program({.pictures = 3});
//     program.run([&](lumiotest::InProcessProgram& p) {
//         ASSERT_TRUE(p.waitForThumbnails(3));
//         EXPECT_TRUE(p.performMenuItem(297));
//     });
//
// The body runs on the main loop once the launch has shown the browse window;
// afterwards the program quits as the Quit command quits it (the delegate's
// orderly quit), unless the body quit it already. Every modal run takes its answer
// from `modal()`; one without an answer is noted in `modal().problems()` and
// stopped, so nothing waits for a user.
//
// The home (HOME and the XDG folders) is made once per process: the standard
// defaults and the catalogue live there. CTest runs every test in a process of its
// own; tests of one process share the home but each program gets its own pictures.
//
// A test target that includes this header links ZRShell (it holds the delegate).
#pragma once

#include "app/browse/ZRBrowsWindowController.h"
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRApplication.h"
#include "app/shell/ZRShellOutside.h"

#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/Workspace.h"
#include "platform/UserDefaults.h"
#include "platform/testing/TempFolders.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace lumiotest {

// A catalogue record for the file (as an import leaves one); answers its identifier, 0 when refused.
inline std::uint64_t addFileRecord(const std::string& path)
{
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4FileDBRecord> record;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK ||
        TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, record.put()) != kTevDB4_OK)
        return 0;
    record->SetFilePath(path);
    record->SetFileName(std::filesystem::path(path).filename().string());
    std::uint64_t id = 0;
    if (files->InsertFileRecord(record.get(), &id) != kTevDB4_OK || files->Commit(kTevDB4CommitAll) != kTevDB4_OK)
        return 0;
    return id;
}

// HOME and the XDG folders of this process, in a temporary folder made on first use.
inline const std::string& inProcessHome()
{
    static const std::string root = [] {
        std::string r = pf::testing::makeFolderRemovedAtExit("lumio-program", "/tmp");
        namespace fs = std::filesystem;
        for (const char* sub : {"config", "data", "cache", "tmp", "runtime", "share", "Pictures", "Desktop"})
            fs::create_directories(r + "/" + sub);
        fs::permissions(r + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("HOME", r.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (r + "/cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (r + "/runtime").c_str(), 1);
        ::setenv("TMPDIR", (r + "/tmp").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (r + "/share").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!std::getenv("LUMIO_BUNDLE_PATH"))
            ::setenv("LUMIO_BUNDLE_PATH", LUMIO_BUILD_BUNDLE_DIR, 1);
        return r;
    }();
    return root;
}

// A grey JPEG of w by h pixels, written as the program writes its own.
inline bool writeProgramTestJPEG(const std::string& path, int w = 64, int h = 48, std::uint8_t shade = 120)
{
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp)
        return false;
    for (int y = 0; y < h; ++y)
        std::fill(bmp->row(y), bmp->row(y) + w * 3, shade);
    FileSave saver;
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.9f, false) == 0;
}

// The first view below `root` (itself included) that is a T and passes the test.
template <class T>
T* findView(pf::View* root, const std::function<bool(T&)>& test = [](T&) { return true; })
{
    if (!root)
        return nullptr;
    if (auto* t = dynamic_cast<T*>(root); t && test(*t))
        return t;
    for (const auto& sub : root->subviews())
        if (T* found = findView<T>(sub.get(), test))
            return found;
    return nullptr;
}

// The first such view in any window of the application, frontmost last.
template <class T>
T* findViewInWindows(const std::function<bool(T&)>& test = [](T&) { return true; })
{
    for (pf::Window* w : pf::Application::sharedApplication().windows())
        if (T* found = findView<T>(w->contentView().get(), test))
            return found;
    return nullptr;
}

// What the program finds at its start.
struct InProcessProgramOptions {
    // JPEG files "picture-1.jpg" ... in the folder the window opens on.
    int pictures = 0;
    // The first-run guide and the consent window were answered at an earlier launch.
    bool launchedBefore = true;
    // The window starts on the folder tab; false: on the tab an earlier program left.
    bool folderTab = true;
    // Settings stored before the launch (written over what an earlier program left).
    pf::Dictionary settings{};
    // Seconds after which a program that has not ended is stopped (the test then fails).
    double limitSeconds = 240;
};


class InProcessProgram {
public:
    using Options = InProcessProgramOptions;

    // The outside parts of the launch and quit as the program has them, except that the
    // helpers are not ended by name: other tests' helpers run on this machine meanwhile.
    class Outside : public ZRShellOutside {
    public:
        explicit Outside(InProcessProgram& p) : p_(p) {}
        void terminateFaceHelpers() override {}
        void terminateRedEyeHelpers() override {}
        void releaseFaceHelpers() override {}
        void releaseRedEyeHelpers() override {}
        void launchDidComplete() override
        {
            ZRShellOutside::launchDidComplete();
            p_.launched_ = true;
            pf::mainQueue().async([this] { p_.runBody(); });
        }
        void quitDidComplete() override
        {
            ZRShellOutside::quitDidComplete();
            p_.quitCompleted_ = true;
        }
        void launchWindowShown(const std::string& what) override
        {
            ZRShellOutside::launchWindowShown(what);
            p_.launchWindows_.push_back(what);
        }

    private:
        InProcessProgram& p_;
    };

    explicit InProcessProgram(Options options = {}) : options_(std::move(options))
    {
        (void)inProcessHome();
        static int serial = 0;
        pictures_ = inProcessHome() + "/Pictures/run-" + std::to_string(++serial);
        std::filesystem::create_directories(pictures_);
        for (int i = 1; i <= options_.pictures; ++i)
            writeProgramTestJPEG(picturePath(i), 64 + i, 48, std::uint8_t(40 + 20 * i));
        pf::UserDefaults& d = pf::UserDefaults::standardUserDefaults();
        if (options_.launchedBefore) {
            d.setBool_forKey(true, "TevUDDidShowFirstLaunchGuide");
            d.setBool_forKey(true, "TevUDAgreeSendInfo");
            d.setObject_forKey(pf::Value(currentVersion()), "TevUDLastAppVersion");
        } else {
            d.removeObjectForKey("TevUDDidShowFirstLaunchGuide");
            d.removeObjectForKey("TevUDLastAppVersion");
        }
        // What the program hands to the desktop (addresses and files to open, desktop
        // pictures, ejects) is written to a file instead of reaching the desktop.
        for (const char* kind : {"opened", "desktop", "ejected"})
            std::filesystem::remove(inProcessHome() + "/" + kind + ".txt");
        auto recorder = [](const std::string& kind) {
            return std::vector<std::string>{"/bin/sh", "-c", "printf '%s\\n' \"$0\" >> '" + inProcessHome() + "/" + kind + ".txt'"};
        };
        pf::Workspace& ws = pf::Workspace::sharedWorkspace();
        ws.setOpenerCommand(recorder("opened"));
        ws.setEjectCommand(recorder("ejected"));
        auto desktop = recorder("desktop");
        desktop.push_back("%u");
        ws.setDesktopImageCommands({desktop});
        d.setBool_forKey(true, "UDDidInstallSampleImages");
        d.setObject_forKey(pf::Value(pictures_), "zrBWOpenDirPathKey");
        if (options_.folderTab)
            d.setInteger_forKey(1, "TevUDManagementType");
        for (const auto& [key, value] : options_.settings)
            d.setObject_forKey(value, key);
        d.synchronize();
    }

    // Runs the program; the body runs once the browse window is shown. Answers the
    // program's exit code.
    int run(std::function<void(InProcessProgram&)> body)
    {
        body_ = std::move(body);
        auto controller = std::make_shared<ZRAppController>();
        controller_ = controller.get();
        controller->setOutside(std::make_shared<Outside>(*this));
        int code = 0;
        // The menu of an earlier program's window is gone with that window.
        pf::Application::sharedApplication().setMainMenu(nullptr);
        {
            ZRApplication application(controller);
            controller.reset();
            auto guard = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
                options_.limitSeconds, nullptr,
                [this](pf::Timer&) {
                    timedOut_ = true;
                    pf::abortAllModalRuns();
                    pf::RunLoop::quit(99);
                },
                false);
            pf::RunLoop::mainRunLoop().addTimer_forMode(guard, pf::kRunLoopCommonModes);
            code = application.run();
            guard->invalidate();
            ended_ = true;
            // The libraries a quit with the window shown left open end as with the process.
            if (code == 0 && application.appController())
                application.appController()->exitLibraries();
        }
        controller_ = nullptr;
        pf::Application::sharedApplication().setMainMenu(nullptr);
        return code;
    }

    // ---- The running program
    ZRAppController& app() const { return *controller_; }
    // The browse window controller the launch made (nullptr before).
    ZRBrowsWindowController* window() const { return ZRBrowsWindowController::sharedController(); }
    pf::testing::ModalScript& modal() { return modal_; }
    const std::string& picturesFolder() const { return pictures_; }
    std::string picturePath(int i) const { return pictures_ + "/picture-" + std::to_string(i) + ".jpg"; }
    // What the program asked the desktop to open (addresses and files), in order.
    static std::vector<std::string> openedItems() { return linesOf(inProcessHome() + "/opened.txt"); }
    static std::vector<std::string> desktopPictures() { return linesOf(inProcessHome() + "/desktop.txt"); }
    bool launched() const { return launched_; }
    bool quitCompleted() const { return quitCompleted_; }
    bool timedOut() const { return timedOut_; }
    // The windows of the launch that waited for the user ("first-run guide", "consent window").
    const std::vector<std::string>& launchWindows() const { return launchWindows_; }

    // Runs the main loop until the condition holds; false when the time ran out.
    static bool spinUntil(const std::function<bool()>& done, double seconds = 60)
    {
        return pf::testing::runMainLoopUntil(
            [&] {
                pf::Application::processEvents();
                return done();
            },
            seconds);
    }
    // Runs the main loop for a while.
    static void spin(double seconds = 0.2)
    {
        (void)spinUntil([] { return false; }, seconds);
    }

    // ---- The main menu
    static pf::Menu* mainMenu() { return pf::Application::sharedApplication().mainMenu().get(); }
    // The item with the tag in the main menu or its submenus (nullptr when none).
    static pf::MenuItem* menuItem(long tag) { return mainMenu() ? findItem(*mainMenu(), tag) : nullptr; }
    // Every item of the main menu's submenus that carries a command (not separators or holders).
    static std::vector<pf::MenuItem*> commandItems()
    {
        std::vector<pf::MenuItem*> out;
        if (mainMenu())
            collectItems(*mainMenu(), out);
        return out;
    }
    // The enabled state validation gives the item, as before its menu shows.
    static bool validate(pf::MenuItem& item)
    {
        pf::Menu* menu = item.menu();
        const bool on = menu ? menu->validateItem(item) : item.isEnabled();
        item.setEnabled(on);
        return on;
    }
    // Validates the item of the tag and, when enabled, performs it as a click does.
    // False when there is no such item or validation disables it.
    static bool performMenuItem(long tag)
    {
        pf::MenuItem* item = menuItem(tag);
        if (!item || !validate(*item))
            return false;
        (void)item->performAction();
        return true;
    }
    static bool isMenuItemEnabled(long tag)
    {
        pf::MenuItem* item = menuItem(tag);
        return item && validate(*item);
    }

    // ---- The window's thumbnails
    std::shared_ptr<TevKV3ThumbnailView> thumbnailView() const
    {
        return window() ? window()->activeThumbnailView() : nullptr;
    }
    // Waits until the active thumbnail view lists that many thumbnails.
    bool waitForThumbnails(std::size_t count, double seconds = 60) const
    {
        return spinUntil(
            [&] {
                auto v = thumbnailView();
                return v && v->numberOfThumbnails() == count;
            },
            seconds);
    }
    // Selects the thumbnails at the indexes, as clicks do (the selection is announced).
    bool selectThumbnails(const std::vector<std::size_t>& indexes) const
    {
        auto v = thumbnailView();
        if (!v)
            return false;
        v->selectThumbnailsAtIndexes_expandSelection_postNotification(indexes, false, true);
        spin(0.05);
        return v->getSelectedThumbObj().size() == indexes.size();
    }

    // Quits as the Quit command does; true when the program ended.
    bool quit()
    {
        pf::Application::sharedApplication().terminate(nullptr);
        return pf::Application::sharedApplication().isTerminating();
    }

    static std::string currentVersion();

private:
    static std::vector<std::string> linesOf(const std::string& file)
    {
        std::vector<std::string> out;
        std::istringstream in(pf::testing::readFileBytes(file));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    static pf::MenuItem* findItem(pf::Menu& menu, long tag)
    {
        for (const auto& item : menu.itemArray()) {
            if (item->submenu()) {
                if (pf::MenuItem* found = findItem(*item->submenu(), tag))
                    return found;
            } else if (!item->isSeparatorItem() && item->tag() == tag) {
                return item.get();
            }
        }
        return nullptr;
    }
    static void collectItems(pf::Menu& menu, std::vector<pf::MenuItem*>& out)
    {
        for (const auto& item : menu.itemArray()) {
            if (item->submenu())
                collectItems(*item->submenu(), out);
            else if (!item->isSeparatorItem() && !item->isHidden())
                out.push_back(item.get());
        }
    }
    void runBody()
    {
        if (body_)
            body_(*this);
        body_ = nullptr;
        auto& application = pf::Application::sharedApplication();
        if (!application.isTerminating())
            application.terminate(nullptr);
        // A quit the program refused still ends the test's run of it.
        if (!application.isTerminating()) {
            pf::abortAllModalRuns();
            pf::RunLoop::quit(0);
        }
    }

    Options options_;
    std::string pictures_;
    ZRAppController* controller_ = nullptr;
    std::function<void(InProcessProgram&)> body_;
    pf::testing::ModalScript modal_;
    std::vector<std::string> launchWindows_;
    bool launched_ = false;
    bool quitCompleted_ = false;
    bool timedOut_ = false;
    bool ended_ = false;
};

} // namespace lumiotest

inline std::string lumiotest::InProcessProgram::currentVersion()
{
    ZRInformation::createInformationObject();
    ZRInformation* info = ZRInformation::getInformationObject();
    return info ? info->getVersionForWeb() : std::string();
}
