// The sweep: in each state of a table, every main-menu item, tool-strip button and
// thumbnail context-menu item that validation enables is performed on the running
// program and must show an effect: a window, sheet, alert or menu; a notification;
// a change of settings, catalogue, files or view state; something handed to the
// desktop. An enabled item without one fails, named by its tag and the state.
#include "InProcessProgram.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "Fixtures.h"

#include "app/navigation/TevSourceListArea.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Event.h"
#include "platform/ui/MenuItem.h"
#include "platform/Task.h"
#include "platform/ui/Pasteboard.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include "platform/testing/ModalScript.h"
#include "platform/testing/PrivateKeyring.h"
#include "plugins/sharing/tests/FakeFlickr.h"
#include "platform/ui/Alert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using lumiotest::InProcessProgram;

namespace {

// Items whose effect this sweep cannot see, each with the reason.
struct KnownException {
    long tag;
    const char* state; // nullptr: every state
    const char* reason;
};
const KnownException kKnownExceptions[] = {
    {2, nullptr, "Close Window ends the program (the last window); the quit tests cover it"},
    {1610, nullptr, "All Files is the filter every state starts from; the filter tests cover the change back"},
    {297, nullptr, "Refresh reads the folder again; the folder watcher has shown every change already"},
    {3001, "image view", "the viewer opens fitted"},
    {1614, "image view", "every picture of the sweep is unmarked: the filter keeps what the strip shows"},
    {3002, "image view", "the sweep's pictures are smaller than the view, so actual size is the fitted size"},
    {200, "light box", "the light box covers the navigation area; the tree shows again when the function ends"},
    {1613, "light box", "no picture of the sweep carries mark 3: with marks 1 and 2 filtered the strip stays empty"},
    {130, "light box", "Edit Image opens the focused pane's file in the window's image view, leaving the light box"},
    {2101, "image view", "Upload to Facebook without a sign-in leaves the function after the sign-in window and comes "
                         "back to the browse view, not to the image view"},
    {2103, "image view", "Photo Sharing without a sign-in leaves the function after the sign-in and comes back to the "
                         "browse view, not to the image view"},
    {200, "map", "the map takes the whole display area: the navigation pane the item toggles is out of view"},
    {200, "photo sharing", "the function takes the whole display area: the navigation pane the item toggles is out of view"},
    {1614, "photo sharing", "every picture of the sweep is unmarked: the filter keeps what the browse pane shows"},
};

const KnownException* knownException(long tag, const std::string& state)
{
    for (const auto& k : kKnownExceptions)
        if (k.tag == tag && (!k.state || state == k.state))
            return &k;
    return nullptr;
}

// Everything an item can change, as one comparable text per part.
struct Snapshot {
    std::size_t modalRuns = 0;
    std::size_t notifications = 0;
    std::string settings, files, views, desktop;
    long pasteboard = 0;

    std::vector<std::string> differencesTo(const Snapshot& o) const
    {
        std::vector<std::string> d;
        if (modalRuns != o.modalRuns)
            d.push_back("window");
        if (notifications != o.notifications)
            d.push_back("notification");
        if (settings != o.settings)
            d.push_back("settings");
        if (files != o.files)
            d.push_back("files");
        if (views != o.views)
            d.push_back("view state");
        if (desktop != o.desktop)
            d.push_back("desktop");
        if (pasteboard != o.pasteboard)
            d.push_back("pasteboard");
        return d;
    }
};

void describeViews(pf::View* v, std::ostringstream& out, int depth)
{
    if (!v || depth > 40)
        return;
    const pf::Rect f = v->frame();
    out << v->className() << ' ' << long(f.origin.x) << ',' << long(f.origin.y) << ',' << long(f.size.width) << ','
        << long(f.size.height) << (v->isHidden() ? " hidden" : "");
    if (auto* c = dynamic_cast<pf::Control*>(v))
        out << " [" << c->stringValue() << '|' << c->isEnabled() << ']';
    if (auto* b = dynamic_cast<pf::Button*>(v))
        out << " state " << b->state();
    if (auto* t = dynamic_cast<TevKV3ThumbnailView*>(v)) {
        out << " thumbs " << t->numberOfThumbnails() << " sort " << t->sortKind() << " sel";
        for (auto i : t->selectedThumbnailsIndexesIgnoreFilter(false))
            out << ' ' << i;
        out << " size " << long(t->thumbnailSize().width);
        for (const auto& thumb : t->getAllThumbObj())
            out << ' ' << thumb->fullPath() << ':' << thumb->rotationAngle() << (thumb->isChecked() ? " checked" : "")
                << (thumb->lightBoxNumber() ? " pane " + std::to_string(thumb->lightBoxNumber()) : std::string());
    }
    out << '\n';
    if (v->isHidden())
        return;
    for (const auto& sub : v->subviews())
        describeViews(sub.get(), out, depth + 1);
}

std::string listing(const std::string& folder)
{
    std::ostringstream out;
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return {};
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        out << it->path().string();
        if (it->is_regular_file(ec))
            out << ' ' << it->file_size(ec) << ' ' << it->last_write_time(ec).time_since_epoch().count();
        out << '\n';
    }
    return out.str();
}

class Sweeper {
public:
    explicit Sweeper(InProcessProgram& p) : p_(p)
    {
        // Posted by every menu action to close the tool strip's overflow menu.
        noise_.insert("zrToolbarChevronMenuRequireCloseNotification");
        token_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            "", nullptr, [this](const pf::Notification& n) {
                if (!noise_.count(n.name())) {
                    ++notifications_;
                    names_.push_back(n.name());
                }
            });
    }
    ~Sweeper() { pf::NotificationCenter::defaultCenter().removeObserver(token_); }

    // What the program posts by itself while nobody does anything is no effect.
    void learnNoise()
    {
        std::set<std::string> seen;
        auto t = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            "", nullptr, [&](const pf::Notification& n) { seen.insert(n.name()); });
        InProcessProgram::spin(0.6);
        pf::NotificationCenter::defaultCenter().removeObserver(t);
        noise_.insert(seen.begin(), seen.end());
    }

    Snapshot snapshot()
    {
        Snapshot s;
        s.modalRuns = p_.modal().answeredWindows().size() + p_.modal().problems().size();
        s.notifications = notifications_;
        auto& d = pf::UserDefaults::standardUserDefaults();
        d.synchronize();
        s.settings = pf::testing::readFileBytes(d.filePath());
        const std::string& home = lumiotest::inProcessHome();
        s.files = listing(home + "/Pictures") + listing(home + "/data") + listing(home + "/Desktop");
        std::ostringstream views;
        for (pf::Window* w : pf::Application::sharedApplication().windows()) {
            if (!w->isVisible())
                continue;
            views << "window " << w->windowIdentifier() << '\n';
            describeViews(w->contentView().get(), views, 0);
        }
        if (auto* w = p_.window())
            views << "function " << w->curPluginInfo().pluginType << " mode " << w->browsMode() << " tab "
                  << w->sourceListSelectedTab() << " row " << w->sourceListArea()->sourceListSelectedItemTag() << " folder "
                  << w->lastSelectedPath() << '\n';
        s.views = views.str();
        for (const auto& item : InProcessProgram::openedItems())
            s.desktop += item + '\n';
        for (const auto& item : InProcessProgram::desktopPictures())
            s.desktop += item + '\n';
        s.pasteboard = pf::Pasteboard::generalPasteboard()->changeCount();
        return s;
    }

    // Performs the action and answers what it changed.
    std::vector<std::string> effectsOf(const std::function<void()>& perform)
    {
        const Snapshot before = snapshot();
        perform();
        std::vector<std::string> changed;
        // An effect may come late (a picture loads in the background); an item with one
        // answers as soon as it shows, only an item without one waits the whole time.
        InProcessProgram::spinUntil(
            [&] {
                changed = snapshot().differencesTo(before);
                return !changed.empty();
            },
            3.0);
        return changed;
    }

private:
    InProcessProgram& p_;
    pf::ObserverToken token_;
    std::set<std::string> noise_;
    std::size_t notifications_ = 0;

public:
    std::vector<std::string> names_;
};

struct SweepState {
    const char* name;
    int pictures;
    long launcherTag; // a function's menu item, 0 for the browse function's states
    // Brings the program into the state; false when this program cannot reach it.
    std::function<bool(InProcessProgram&)> establish;
};

// Puts the folder's pictures back as they were made: an item may have deleted,
// renamed, rotated or added files.
void restorePictures(InProcessProgram& p, int count)
{
    std::error_code ec;
    std::set<std::string> made;
    for (int i = 1; i <= count; ++i)
        made.insert(fs::path(p.picturePath(i)).filename().string());
    for (const auto& entry : fs::directory_iterator(p.picturesFolder(), ec))
        if (!made.count(entry.path().filename().string()))
            fs::remove_all(entry.path(), ec);
    for (int i = 1; i <= count; ++i) {
        const std::string path = p.picturePath(i);
        const auto size = fs::file_size(path, ec);
        if (ec || size == 0 || pf::testing::readFileBytes(path).substr(0, 2) != "\xff\xd8") {
            fs::remove(path, ec);
            lumiotest::writeProgramTestJPEG(path, 64 + i, 48, std::uint8_t(40 + 20 * i));
        }
    }
}

// Items such as filters stay on; the state is made with all files showing.
void showAllFiles(InProcessProgram& p)
{
    p.window()->turnVisibleOnlySNSUploadFlaggedFilesTo(0);
    p.window()->doColorMarkSelectTag(1610);
}

bool inFolder(InProcessProgram& p, const std::string& folder, std::size_t thumbnails)
{
    auto* w = p.window();
    showAllFiles(p);
    if (w->curPluginInfo().pluginType != 3) {
        // A function that asks before it is left (the e-mail list, say) is answered OK.
        pf::testing::ModalScript leaving;
        leaving.answer(pf::AlertFirstButtonReturn);
        w->setPluginObjWithPluginType_triggerTag(3, 0);
    }
    // Back to the thumbnails as the user goes: the View menu's Thumbnails.
    if (w->browsMode() != 1 && !(p.performMenuItem(210) && p.spinUntil([&] { return w->browsMode() == 1; }, 10)))
        return false;
    if (w->sourceListSelectedTab() != 1)
        w->setSourceListSelectedTab(1);
    if (w->lastSelectedPath() != folder && !w->goToDirectory(folder))
        return false;
    return p.waitForThumbnails(thumbnails, 20);
}

bool selected(InProcessProgram& p, const std::vector<std::size_t>& indexes)
{
    if (!inFolder(p, p.picturesFolder(), 3))
        return false;
    p.thumbnailView()->unselectAll();
    if (indexes.empty() || p.selectThumbnails(indexes))
        return true;
    // A refresh still due from the function just left may reload the view and drop a fresh
    // selection: once the view has settled, select again.
    InProcessProgram::spin(0.5);
    return p.waitForThumbnails(3, 20) && p.selectThumbnails(indexes);
}

bool function(InProcessProgram& p, long menuTag, std::int32_t type)
{
    if (p.window()->curPluginInfo().pluginType == type) {
        showAllFiles(p);
        return true;
    }
    if (!selected(p, {0, 1}))
        return false;
    if (!p.performMenuItem(menuTag))
        return false;
    return p.spinUntil([&] { return p.window()->curPluginInfo().pluginType == type; }, 20);
}

// Photo sharing through Flickr, signed in to a Flickr server on 127.0.0.1 with the
// tokens in a key store of the sweep's own; a sign-out is signed in again.
bool sharingFunction(InProcessProgram& p)
{
    static std::unique_ptr<pf::testing::PrivateKeyring> keyring;
    static std::unique_ptr<sharingtest::FakeFlickr> flickr;
    if (!keyring) {
        keyring = std::make_unique<pf::testing::PrivateKeyring>();
        flickr = std::make_unique<sharingtest::FakeFlickr>();
        std::atexit([] {
            flickr.reset();
            keyring.reset();
        });
    }
    if (!keyring->ready())
        return false;
    sharingtest::pointDefaultsAt(*flickr);
    if (p.window()->curPluginInfo().pluginType != ZRPluginTypePhotoSharing &&
        !(keyring->store(kTevUDSNSToken2, "acc-token") && keyring->store(kTevUDSNSToken3, "acc-secret")))
        return false;
    if (p.window()->curPluginInfo().pluginType == ZRPluginTypePhotoSharing)
        return function(p, 2102, ZRPluginTypePhotoSharing);
    // A fresh visit signs in 0.1 s after it shows and asks for the user under a modal
    // progress: the state holds once that has ended.
    const std::size_t before = flickr->requests().size();
    if (!function(p, 2102, ZRPluginTypePhotoSharing) ||
        !p.spinUntil([&] { return flickr->requests().size() > before && !pf::isModal(); }, 20))
        return false;
    InProcessProgram::spin(0.2);
    return !pf::isModal();
}

// RAW development takes RAW files: a DNG joins the pictures, and only it is selected.
// Each item starts from a fresh visit: the function keeps checks and files per visit.
bool rawFunction(InProcessProgram& p)
{
    if (p.window()->curPluginInfo().pluginType == ZRPluginTypeRawDevelop) {
        p.window()->doPluginToolButton_tag(nullptr, 310);
        if (!p.spinUntil([&] { return p.window()->curPluginInfo().pluginType == ZRPluginTypeBrowse; }, 10))
            return false;
    }
    showAllFiles(p);
    const std::string dng = p.picturesFolder() + "/picture-raw.dng";
    if (!fs::exists(dng))
        fixtures::writeDNG(dng, 96, 64, true);
    if (!inFolder(p, p.picturesFolder(), 4))
        return false;
    // The folder watcher may list the new file again: select until the selection holds.
    const bool selected = p.spinUntil(
        [&] {
            auto view = p.thumbnailView();
            auto raw = view ? view->thumbnailWithPath_ignoreFilter(dng, false) : nullptr;
            if (!raw)
                return false;
            if (!raw->isSelected() || view->getSelectedThumbObj().size() != 1)
                view->selectThumbnail_expandSelection_postNotification(raw, false, true);
            InProcessProgram::spin(0.05);
            const auto now = view->getSelectedThumbObj();
            return now.size() == 1 && now.front()->fullPath() == dng;
        },
        10);
    if (!selected || !p.performMenuItem(370))
        return false;
    return p.spinUntil([&] { return p.window()->curPluginInfo().pluginType == ZRPluginTypeRawDevelop; }, 20);
}

// The map function needs the network: its check, the tiles and the web services go to a
// server on 127.0.0.1 (the map tests' own), started once for the process.
bool mapFunction(InProcessProgram& p)
{
    static std::string origin = [] {
        static pf::Task server;
        static const std::string dir = std::string(std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "/var/tmp") +
                                "/sweep-map-" + std::to_string(::getpid());
        fs::create_directories(dir);
        std::ofstream(dir + "/answers.json") << "{}";
        server.setLaunchPath("/usr/bin/python3");
        server.setArguments({std::string(LUMIO_SOURCE_DIR) + "/frameworks/map/testdata/map_test_server.py", "--port-file",
                             dir + "/port", "--log", dir + "/requests.log", "--answers", dir + "/answers.json"});
        if (!server.launch())
            return std::string();
        int port = 0;
        for (int i = 0; i < 500 && !port; ++i) {
            std::ifstream(dir + "/port") >> port;
            if (!port)
                InProcessProgram::spin(0.01);
        }
        std::atexit([] {
            server.terminate();
            std::error_code ec;
            fs::remove_all(dir, ec);
        });
        return port ? "127.0.0.1:" + std::to_string(port) : std::string();
    }();
    if (origin.empty())
        return false;
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.setObject_forKey(pf::Value("http://" + origin + "/tiles/0/0/0.png"), "TevUDInternetCheckURL");
    d.setObject_forKey(pf::Value("http://" + origin + "/tiles/{z}/{x}/{y}.png"), "TevUDMapTileURLTemplate");
    d.setObject_forKey(pf::Value(origin), "TevUDMapWebServiceHost");
    d.setBool_forKey(true, "TevUDMapGuideDisplayed"); // the guide has tests of its own
    // Each item from a fresh visit with all files shown: the function keeps pins and edits per visit.
    if (p.window()->curPluginInfo().pluginType == ZRPluginTypeMap) {
        p.window()->doPluginToolButton_tag(nullptr, 310);
        if (!p.spinUntil([&] { return p.window()->curPluginInfo().pluginType == ZRPluginTypeBrowse; }, 10))
            return false;
    }
    showAllFiles(p);
    return function(p, 2214, ZRPluginTypeMap);
}

// The video upload function: a movie joins the pictures (its launcher needs one) and the
// service's sign-in, data, upload and pages go to the function's test server on 127.0.0.1,
// started once for the process. Each item starts from a fresh visit.
bool videoFunction(InProcessProgram& p)
{
    static const std::string dir = std::string(std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "/var/tmp") +
                                   "/sweep-video-" + std::to_string(::getpid());
    static const bool started = [] {
        static pf::Task server;
        fs::create_directories(dir);
        server.setLaunchPath("/usr/bin/python3");
        server.setArguments({std::string(LUMIO_SOURCE_DIR) + "/plugins/videoupload/testdata/yt_test_server.py", "--dir", dir});
        const std::string make =
            "ffmpeg -loglevel quiet -y -f lavfi -i color=c=blue:s=64x48:d=1 -pix_fmt yuv420p '" + dir + "/movie.mp4'";
        if (std::system(make.c_str()) != 0 || !server.launch())
            return false;
        std::atexit([] {
            server.terminate();
            std::error_code ec;
            fs::remove_all(dir, ec);
        });
        return true;
    }();
    if (!started)
        return false;
    int port = 0;
    for (int i = 0; i < 500 && !port; ++i) {
        std::ifstream(dir + "/port") >> port;
        if (!port)
            InProcessProgram::spin(0.01);
    }
    if (!port)
        return false;
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    auto& d = pf::UserDefaults::standardUserDefaults();
    for (const char* k : {"TevUDYTOAuthURL", "TevUDYTDataAPIURL", "TevUDYTUploadURL", "TevUDYTAccountTestURL",
                          "TevUDYTHelpCenterURL", "TevUDYTSignupURL"})
        d.setObject_forKey(pf::Value(origin), k);
    d.setObject_forKey(pf::Value(origin + "/my_videos"), "TevUDYTMyVideosURL");
    d.setObject_forKey(pf::Value(origin + "/my_videos"), "TevUDInternetCheckURL");
    d.setBool_forKey(true, "zrYTPluginUserDefualtsHideStartupMessage"); // the notice has tests of its own
    showAllFiles(p);
    const std::string movie = p.picturesFolder() + "/picture-movie.mp4";
    std::error_code ec;
    if (!fs::exists(movie))
        fs::copy_file(dir + "/movie.mp4", movie, ec);
    // Back through the browse function (a fresh visit), on the folder.
    if (ec || !inFolder(p, p.picturesFolder(), 4))
        return false;
    // The folder watcher lists the movie anew after each restore: wait until the view shows it.
    const bool listed = p.spinUntil(
        [&] {
            auto view = p.thumbnailView();
            auto t = view && !view->isLoading() ? view->thumbnailWithPath_ignoreFilter(movie, false) : nullptr;
            return t && t->kind() == kTevThumbKindMovie;
        },
        10);
    if (!listed || !p.selectThumbnails({0, 1}) || !p.performMenuItem(2100))
        return false;
    return p.spinUntil([&] { return p.window()->curPluginInfo().pluginType == ZRPluginTypeVideoUpload; }, 20);
}

const SweepState kStates[] = {
    {"folder with pictures", 3, 0, [](InProcessProgram& p) { return selected(p, {}); }},
    {"one selected", 3, 0, [](InProcessProgram& p) { return selected(p, {0}); }},
    {"several selected", 3, 0, [](InProcessProgram& p) { return selected(p, {0, 1, 2}); }},
    {"empty folder", 3, 0,
     [](InProcessProgram& p) {
         const std::string empty = p.picturesFolder() + "-empty";
         fs::create_directories(empty);
         return inFolder(p, empty, 0);
     }},
    {"library tab", 3, 0,
     [](InProcessProgram& p) {
         if (!selected(p, {}))
             return false;
         p.window()->setSourceListSelectedTab(2);
         InProcessProgram::spin(0.1);
         return p.window()->sourceListSelectedTab() == 2;
     }},
    {"image view", 3, 0,
     [](InProcessProgram& p) {
         // Opened anew each time, on the first picture and fitted.
         if (!selected(p, {0}))
             return false;
         if (!p.performMenuItem(211))
             return false;
         // The first picture is 65 pixels wide: the status bar names its size once it shows.
         return p.spinUntil([&] { return p.window()->browsMode() == 2; }, 10) &&
                p.spinUntil([&] { return p.window()->statusBarShownText().find("65 x 48") != std::string::npos; }, 10);
     }},
    {"light box", 3, 347, [](InProcessProgram& p) { return function(p, 347, ZRPluginTypeLightBox); }},
    {"RAW development", 3, 370, rawFunction},
    {"map", 3, 2214, mapFunction},
    {"e-mail", 3, 840, [](InProcessProgram& p) { return function(p, 840, ZRPluginTypeMail); }},
    {"photo sharing", 3, 2102, sharingFunction},
    // Its launcher is enabled only once the state has put a movie in the folder.
    {"video upload", 3, 0, videoFunction},
    {"backup", 3, 373, [](InProcessProgram& p) { return function(p, 373, ZRPluginTypeBackup); }},
};

class ProgramSweep : public ::testing::TestWithParam<std::size_t> {};

std::string stateName(const ::testing::TestParamInfo<std::size_t>& info)
{
    std::string n;
    for (char c : std::string(kStates[info.param].name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

// Everything of the state that a user can choose: the main menu's commands, the
// tool strip's and the function tool view's buttons, the thumbnail context menu.
struct Choice {
    std::string what;
    long tag;
    std::function<bool()> enabled;
    std::function<void()> perform;
};

// The tool strip's buttons and the current function's tool-view buttons, as they are now.
std::vector<pf::Button*> buttonsOf(InProcessProgram& p)
{
    std::vector<pf::Button*> buttons;
    for (const auto& b : p.window()->toolStripButtons())
        buttons.push_back(b.get());
    std::function<void(pf::View*)> walk = [&](pf::View* v) {
        if (auto* b = dynamic_cast<pf::Button*>(v); b && !b->isHidden())
            buttons.push_back(b);
        for (const auto& sub : v->subviews())
            walk(sub.get());
    };
    if (pf::View* tool = p.window()->functionHost().toolView().get())
        walk(tool);
    return buttons;
}

std::vector<Choice> choicesOf(InProcessProgram& p)
{
    std::vector<Choice> out;
    for (pf::MenuItem* item : InProcessProgram::commandItems()) {
        // Quitting and closing the window end the program; the quit tests cover them.
        if (item->action() == "terminate:" || item->action() == "performClose:")
            continue;
        // Found again by action and tag: a function's own menu is made anew with the function.
        auto find = [action = item->action(), tag = item->tag()]() -> pf::MenuItem* {
            for (pf::MenuItem* now : InProcessProgram::commandItems())
                if (now->tag() == tag && now->action() == action)
                    return now;
            return nullptr;
        };
        out.push_back({"menu \"" + item->title() + "\"", item->tag(),
                       [find] {
                           pf::MenuItem* now = find();
                           return now && InProcessProgram::validate(*now);
                       },
                       [find] {
                           if (pf::MenuItem* now = find())
                               (void)now->performAction();
                       }});
    }
    // A button is found again by its place and title: a function switch makes new ones.
    const auto buttons = buttonsOf(p);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const std::string title = buttons[i]->title();
        auto find = [&p, i, title]() -> pf::Button* {
            const auto now = buttonsOf(p);
            return i < now.size() && now[i]->title() == title ? now[i] : nullptr;
        };
        out.push_back({"button \"" + title + "\"", buttons[i]->tag(),
                       [&p, find] {
                           p.window()->validateControlBarButtons();
                           pf::Button* b = find();
                           return b && b->isEnabled() && !b->isHiddenOrHasHiddenAncestor();
                       },
                       [find] {
                           if (pf::Button* b = find())
                               b->performClick();
                       }});
    }
    return out;
}

// The thumbnail context menu as a right click on the first thumbnail (or on the
// empty view) asks for it.
std::shared_ptr<pf::Menu> contextMenu(InProcessProgram& p)
{
    auto view = p.thumbnailView();
    if (!view || !view->window())
        return nullptr;
    pf::Point at{20, view->frame().height() - 20};
    if (view->numberOfThumbnails() > 0) {
        const pf::Rect f = view->imageFrameInCellFrame(view->thumbFrameWithThumbnailIndex(0));
        at = pf::Point{f.midX(), f.midY()};
    }
    const pf::Point inWindow = view->convertPoint_toView(at, nullptr);
    auto menu = p.window()->thumbnailView_needMenuForEvent(
        view.get(), pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, inWindow, 0, view->window(), 1));
    return menu ? *menu : nullptr;
}

void collectMenu(const std::shared_ptr<pf::Menu>& menu, std::vector<pf::MenuItemRef>& out)
{
    if (!menu)
        return;
    for (const auto& item : menu->itemArray()) {
        if (item->isSeparatorItem() || item->isHidden())
            continue;
        if (item->submenu())
            collectMenu(item->submenu(), out);
        else
            out.push_back(item);
    }
}

} // namespace

TEST_P(ProgramSweep, EveryEnabledItemShowsAnEffect)
{
    const SweepState& state = kStates[GetParam()];
    InProcessProgram program({.pictures = state.pictures, .limitSeconds = 280});
    std::vector<std::string> failures, performed;
    bool notInstalled = false;
    program.run([&](InProcessProgram& p) {
        // The network test of a service's sign-in stays on this machine (a refused port).
        pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value("http://127.0.0.1:9/"), "TevUDInternetCheckURL");
        Sweeper sweeper(p);
        // A function whose bundle is not installed has a disabled launcher: nothing to sweep.
        if (state.launcherTag && selected(p, {0, 1}) && !InProcessProgram::isMenuItemEnabled(state.launcherTag)) {
            notInstalled = true;
            return;
        }
        ASSERT_TRUE(state.establish(p)) << "cannot bring the program into the state " << state.name;
        sweeper.learnNoise();
        // Each choice in turn, the state made again before each.
        const auto choices = choicesOf(p);
        std::set<std::string> done;
        for (const Choice& c : choices) {
            const std::string key = c.what + " " + std::to_string(c.tag);
            if (done.count(key) || knownException(c.tag, state.name))
                continue;
            done.insert(key);
            restorePictures(p, state.pictures);
            if (!state.establish(p)) {
                failures.push_back("the state is lost after " + (performed.empty() ? std::string("the start") : performed.back()));
                break;
            }
            if (!c.enabled())
                continue;
            performed.push_back(key);
            sweeper.names_.clear();
            const auto effects = sweeper.effectsOf(c.perform);
            // LUMIO_SWEEP_TRACE=1 lists every item performed with what it changed.
            if (std::getenv("LUMIO_SWEEP_TRACE")) {
                std::fprintf(stderr, "sweep %s: %s (mode %d) ->", state.name, key.c_str(), int(p.window()->browsMode()));
                for (const auto& e : effects)
                    std::fprintf(stderr, " %s", e.c_str());
                for (const auto& n : sweeper.names_)
                    std::fprintf(stderr, " [%s]", n.c_str());
                if (auto v = p.thumbnailView())
                    std::fprintf(stderr, " {%zu shown, %zu in all, tree %d}", v->numberOfThumbnails(),
                                 v->numberOfThumbnailsIgnoreFilter(true), int(p.window()->isTreeShow()));
                std::fprintf(stderr, "\n");
            }
            if (effects.empty())
                failures.push_back(c.what + " (tag " + std::to_string(c.tag) + ") is enabled and shows no effect");
            // Whatever it left open is closed again (modal runs were answered already).
            for (pf::Window* w : pf::Application::sharedApplication().windows())
                if (w != p.window()->window() && w->isVisible())
                    w->close();
        }
        // The thumbnail context menu.
        restorePictures(p, state.pictures);
        if (!state.establish(p))
            return;
        std::vector<pf::MenuItemRef> items;
        collectMenu(contextMenu(p), items);
        for (std::size_t i = 0; i < items.size(); ++i) {
            restorePictures(p, state.pictures);
            if (!state.establish(p)) {
                failures.push_back("the state is lost after context-menu item " + std::to_string(i));
                break;
            }
            // A fresh menu each time: it is built for the selection of the moment.
            std::vector<pf::MenuItemRef> now;
            collectMenu(contextMenu(p), now);
            if (i >= now.size())
                break;
            const pf::MenuItemRef item = now[i];
            if (knownException(item->tag(), state.name))
                continue;
            pf::Menu* menu = item->menu();
            if (!(menu ? menu->validateItem(*item) : item->isEnabled()))
                continue;
            const std::string key = "context menu \"" + item->title() + "\" (tag " + std::to_string(item->tag()) + ")";
            performed.push_back(key);
            if (sweeper.effectsOf([&] { (void)item->performAction(); }).empty())
                failures.push_back(key + " is enabled and shows no effect");
            for (pf::Window* w : pf::Application::sharedApplication().windows())
                if (w != p.window()->window() && w->isVisible())
                    w->close();
        }
    });
    EXPECT_FALSE(program.timedOut());
    if (notInstalled)
        GTEST_SKIP() << "no bundle of the function " << state.name << " is installed";
    EXPECT_FALSE(performed.empty()) << "nothing was enabled in the state " << state.name;
    for (const auto& f : failures)
        ADD_FAILURE() << state.name << ": " << f;
}

INSTANTIATE_TEST_SUITE_P(States, ProgramSweep, ::testing::Range<std::size_t>(0, std::size(kStates)), stateName);
