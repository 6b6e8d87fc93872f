// The video upload function as the user reaches it: the real bundle opened from the
// Tools menu in the browse window on a folder of movies made by ffmpeg and a picture;
// the upload list, its admission limits, the settings pane and leaving the function.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "plugins/videoupload/KVYTPlugin.h"
#include "plugins/videoupload/KVYTSettings.h"
#include "plugins/videoupload/tests/KVYTFunctionFixture.h"
#include "sdk/shellparts/TevMoviePreviewWindowController.h"

#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/secret/SecretStore.h"
#include "platform/testing/PrivateKeyring.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/RecordingHTTPServer.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using pf::testing::RecordedRequest;
using pf::testing::RecordingHTTPServer;
using pf::testing::Reply;

namespace {

// Answers the next alert and keeps its text.
struct Alerts {
    // The queued callbacks hold this object's address, so an Alerts must stay where it was made,
    // neither copied nor moved, while answers are pending.
    pf::testing::ModalScript script;
    std::vector<std::string> texts;
    void expect(int count, pf::ModalResponse code = pf::AlertFirstButtonReturn)
    {
        // Queues one answer per expected alert, all with the same response code. With a count of 0
        // nothing is queued, which is how a case says that no alert is due.
        for (int i = 0; i < count; ++i)
            script.push({std::nullopt, code, [this](pf::ModalWindow& w) {
                             // A modal window that is not an alert uses up its answer but adds no
                             // text, so the comparison of texts still shows the mismatch.
                             if (auto* a = pf::Alert::forWindow(w))
                                 texts.push_back(a->messageText());
                         }});
    }
};

// Puts a local HTTP server in the place of the video service. The function finds it through the
// API address in the user defaults, so nothing in the function itself has to be replaced.
class VideoUpload : public kvyttest::FunctionFixture {
protected:
    void SetUp() override
    {
        // Only the category request gets real data; every other path is answered with a plain 200.
        // Both categories are assignable, so a test can expect exactly two entries in the popup.
        service_ = std::make_unique<RecordingHTTPServer>([](const RecordedRequest& r) {
            if (r.path == "/youtube/v3/videoCategories")
                return Reply::json("{\"items\":[{\"id\":\"1\",\"snippet\":{\"title\":\"Film & Animation\",\"assignable\":true}},"
                                   "{\"id\":\"24\",\"snippet\":{\"title\":\"Entertainment\",\"assignable\":true}}]}");
            return Reply::text(200, "ok");
        });
        // The settings are registered and the address points at the local server before the base
        // fixture is set up, so it is in place by the time the function opens and asks for its
        // categories.
        kvyt::registerSettings();
        pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(service_->origin()), kTevUDYTDataAPIURL);
        FunctionFixture::SetUp();
    }
    void TearDown() override
    {
        // The base fixture goes first, while the server still answers and the address is still
        // set. Dropping the server earlier would leave a request made during the teardown without
        // its peer.
        FunctionFixture::TearDown();
        auto& d = pf::UserDefaults::standardUserDefaults();
        // These defaults are shared by the whole process. The last public status is not set by the
        // fixture; it is removed as well so that a value written during a run cannot reach the
        // next test.
        for (const char* k : {kTevUDYTDataAPIURL, kTevUDYTLastPublicStatus})
            d.removeObjectForKey(k);
        service_.reset();
    }
    // EXPECT rather than ASSERT, because a function that returns a value cannot use the ASSERT
    // macros, which return nothing.
    std::string jpeg(const std::string& name)
    {
        const std::string p = folder_ + "/" + name;
        EXPECT_TRUE(browsetest::writeTestJPEG(p, 64, 48, 90));
        return p;
    }
    // Looks through the top level of the Tools menu only. A missing menu and a missing item both
    // give null, so callers need a single check.
    std::shared_ptr<pf::MenuItem> toolsItem(long tag) const
    {
        auto* tools = window_->mainMenuSubmenu(ZRBrowsMainMenu::tools);
        if (!tools)
            return nullptr;
        for (const auto& i : tools->itemArray())
            if (i->tag() == tag)
                return i;
        return nullptr;
    }
    // Takes the user's way in: the menu item must exist and be valid, then the command runs and
    // the plugin is awaited. False means that one of these steps failed or ran out of time, so
    // callers wrap it in ASSERT_TRUE.
    bool open()
    {
        // An undecided validation counts as a refusal here: an empty optional becomes false.
        auto item = toolsItem(2100);
        if (!item || !window_->validateMenuItem(*item).value_or(false))
            return false;
        window_->doPluginToolButton_tag(nullptr, 2100);
        if (!spinUntil([&] { return plugin() != nullptr; }, 30))
            return false;
        // A view that has not begun to load also says that it is not loading. Five turns of 0.02
        // s, about 0.1 s in all, let the loading start before its end is awaited.
        for (int i = 0; i < 5; ++i)
            pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
        return spinUntil([&] { return !plugin()->pluginThumbnailView()->isLoading(); }, 60);
    }
    // Selects the given paths and posts the change, which the buttons and the settings pane are
    // then checked against. The paths must not be empty, since the first thumbnail is passed as
    // the one hit.
    void selectIn(TevKV3ThumbnailView& view, const std::vector<std::string>& paths)
    {
        std::vector<TevKV3ThumbnailRef> thumbs;
        for (const auto& p : paths)
            if (auto t = view.thumbnailWithPath_ignoreFilter(p, false))
                thumbs.push_back(t);
        // A path that the view does not show is skipped above and caught here by the count. The
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(thumbs.size(), paths.size());
        view.selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(thumbs, thumbs.front(), false, true);
    }
    // The list shows its movies by name.
    std::vector<std::string> listed() const
    {
        // Sorted by path, so expected lists must be written in that order too: b.mp4 comes before
        // big.mp4 because '.' sorts before 'i', whatever the order of adding was.
        auto paths = plugin()->uploadThumbnailView()->getAllThumbFullPath();
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // Held by pointer so that it can be made before the base setup and released after the base
    // teardown.
    std::unique_ptr<RecordingHTTPServer> service_;
};

} // namespace

TEST_F(VideoUpload, ToolsOpensTheFunctionOnTheHostsMoviesWithTheServicesCategories)
{
    const std::string a = movie("a.mp4"), b = movie("b.mov");
    jpeg("c.jpg");
    // The number matches the files just made, the picture included: the browse window shows all
    // three, while the function's strip later shows two.
    openWindow(3);
    auto item = toolsItem(2100);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "Upload to YouTube");
    ASSERT_TRUE(open());
    EXPECT_EQ(window_->getCurrentPluginType(), 38);
    EXPECT_EQ(plugin()->funcNameHeaderField()->stringValue(), "Upload to YouTube");
    EXPECT_EQ(window_->window()->title(), "TEVARNE Lumio 3 - Upload to YouTube");
    EXPECT_EQ(plugin()->thumbnailView()->numberOfThumbnails(), 2u) << "the strip shows the movies, not the picture";
    EXPECT_FALSE(plugin()->addButton()->isEnabled());
    EXPECT_FALSE(plugin()->deleteButton()->isEnabled());
    EXPECT_FALSE(plugin()->previewButton()->isEnabled());
    // The categories arrive over HTTP after the function has opened, so their number is awaited
    // before the titles are read. Entertainment is the second entry, so its selection cannot come
    // from simply taking the first.
    auto popup = plugin()->settingAreaController()->categoryPopup();
    ASSERT_TRUE(spinUntil([&] { return popup->numberOfItems() == 2; }, 20)) << "the categories came from the service";
    EXPECT_EQ(popup->itemTitles(), (std::vector<std::string>{"Film & Animation", "Entertainment"}));
    EXPECT_EQ(popup->titleOfSelectedItem(), "Entertainment") << "24 is the default";
    // The server's own record shows that the address from the defaults was really used, and not
    // just that the popup has fitting titles.
    bool asked = false;
    for (const auto& r : service_->requests())
        asked = asked || r.path == "/youtube/v3/videoCategories";
    EXPECT_TRUE(asked);
}

TEST_F(VideoUpload, MoviesEnterTheListOnceWithinTheLimitsAndLeaveByButtonAndKey)
{
    // Despite its name, big.mp4 is an ordinary movie with no padding and no length given. It is
    // kept back for the check with the missing file.
    const std::string a = movie("a.mp4"), b = movie("b.mp4"), big = movie("big.mp4");
    // The limit is 15 minutes, that is 900 s. A movie of 902 s stays above it even after its
    // fraction is cut off.
    const std::string longer = movie("long.mp4", 902);
    // 900.9 s: the duration counts in whole seconds, so 900 passes.
    const std::string edge = movie("edge.mp4", 900.9);
    // Padded without data to the limit: 2147483648 bytes pass, one more does not.
    const std::string atLimit = movie("limit.mp4"), over = movie("over.mp4");
    // 2 GB here means 2 * 1024^3 = 2147483648, which is also the first value that a signed 32-bit
    // integer cannot hold. The pair therefore checks both the inclusive limit and that the size is
    // not handled in a narrower type.
    fs::resize_file(atLimit, 2147483648ULL);
    fs::resize_file(over, 2147483649ULL);
    openWindow(7);
    ASSERT_TRUE(open());
    auto strip = plugin()->thumbnailView();

    // The first addition goes through the strip's selection and the Add button; the cases further
    // down call the method behind it with paths, so they need no selection.
    selectIn(*strip, {a, b});
    EXPECT_TRUE(plugin()->addButton()->isEnabled());
    plugin()->addButton()->performClick();
    EXPECT_EQ(listed(), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(plugin()->settingAreaController()->paramStore()->dictForPath(a)) << "a new movie gets its defaults";

    // The cases share one list and build on each other: each "after" holds the whole list, with
    // what earlier cases added, so their order matters.
    struct Case {
        const char* what;
        std::vector<std::string> add;
        std::vector<std::string> alerts;
        std::vector<std::string> after;
    };
    // The last case mixes three paths: b and a are both listed already, over is too large. Three
    // refusals give two alerts, one for each reason, the duplicates first, and the list stays as
    // it was.
    const Case cases[] = {
        {"a listed movie", {a}, {"Some pictures are in the list already."}, {a, b}},
        {"2147483648 bytes", {atLimit}, {}, {a, b, atLimit}},
        {"one byte more", {over}, {"Movies larger than 2 GB or longer than 15 minutes cannot be uploaded."}, {a, b, atLimit}},
        {"900.9 seconds", {edge}, {}, {a, b, edge, atLimit}},
        {"902 seconds", {longer}, {"Movies larger than 2 GB or longer than 15 minutes cannot be uploaded."}, {a, b, edge, atLimit}},
        {"a duplicate and a refusal, each told once", {b, over, a},
         {"Some pictures are in the list already.", "Movies larger than 2 GB or longer than 15 minutes cannot be uploaded."},
         {a, b, edge, atLimit}},
    };
    for (const auto& c : cases) {
        Alerts alerts;
        // Exactly as many answers as expected texts are queued. The check that all are used up
        // then fails if an alert did not come, while the texts show which ones did and in what
        // order.
        alerts.expect(int(c.alerts.size()));
        plugin()->addThumbnailWithPathArray(c.add);
        EXPECT_EQ(alerts.texts, c.alerts) << c.what;
        EXPECT_TRUE(alerts.script.isFullyConsumed()) << c.what;
        EXPECT_EQ(listed(), c.after) << c.what;
    }

    // A missing file is told and never listed.
    {
        // A fresh Alerts for this check, so its texts start empty and its script ends with the
        // block.
        Alerts alerts;
        alerts.expect(1);
        // The missing path does not hold back its neighbour: big.mp4 from the same call is in the
        // list checked next.
        plugin()->addObjectPaths_originalPaths_sender({folder_ + "/gone.mp4", big}, {folder_ + "/gone.mp4", big}, nullptr);
        EXPECT_EQ(alerts.texts, std::vector<std::string>{"Some of the selected files could not be found and were not added."});
    }
    EXPECT_EQ(listed(), (std::vector<std::string>{a, b, big, edge, atLimit}));

    auto list = plugin()->uploadThumbnailView();
    selectIn(*list, {b});
    EXPECT_TRUE(plugin()->deleteButton()->isEnabled());
    EXPECT_TRUE(plugin()->previewButton()->isEnabled()) << "one movie with a video track";
    // With nothing entered yet, the title of a movie is its file name, extension included.
    EXPECT_EQ(plugin()->settingAreaController()->titleTextField()->stringValue(), "b.mp4");
    plugin()->deleteButton()->performClick();
    EXPECT_EQ(listed(), (std::vector<std::string>{a, big, edge, atLimit}));
    selectIn(*list, {a, big});
    EXPECT_FALSE(plugin()->previewButton()->isEnabled()) << "preview takes one movie";
    // The Delete key reaches the function as a notification whose object is the view it was
    // pressed in, so posting it with the list stands for the key. It takes out the whole
    // selection, here a.mp4 and big.mp4.
    pf::NotificationCenter::defaultCenter().postNotificationName_object("DeleteKeyDownInThumbnailNotification", list.get());
    EXPECT_EQ(listed(), (std::vector<std::string>{edge, atLimit}));
    EXPECT_TRUE(plugin()->settingAreaController()->paramStore()->dictForPath(a)) << "removing keeps the parameters";
    // a.mp4 comes back after its removal and meets its kept parameters, so the pane must show its
    // title again.
    plugin()->addThumbnailWithPathArray({a});
    selectIn(*list, {a});
    EXPECT_EQ(plugin()->settingAreaController()->titleTextField()->stringValue(), "a.mp4");
}

TEST_F(VideoUpload, TheContextMenusAndTheirValidationFollowTheSelection)
{
    const std::string a = movie("a.mp4"), b = movie("b.mp4");
    openWindow(2);
    ASSERT_TRUE(open());
    auto strip = plugin()->thumbnailView();
    auto list = plugin()->uploadThumbnailView();
    // Separators become -1, so one comparison covers the items, their order and their grouping.
    auto tags = [](const std::shared_ptr<pf::Menu>& m) {
        std::vector<long> t;
        for (const auto& i : m->itemArray())
            t.push_back(i->isSeparatorItem() ? -1 : i->tag());
        return t;
    };
    // Nothing is selected in the strip yet, so only the entries that need no selection are there.
    EXPECT_EQ(tags(plugin()->contextMenuFor(strip.get())), (std::vector<long>{1615, -1, 114, 297}));
    selectIn(*strip, {a});
    auto menu = plugin()->contextMenuFor(strip.get());
    // The item with tag 0 is offered for a single movie; with two selected it is gone, together
    // with one separator, as the comparison further down shows.
    EXPECT_EQ(tags(menu), (std::vector<long>{770, -1, 829, 823, 824, -1, 1615, -1, 0, -1, 114, 297}));
    EXPECT_TRUE(plugin()->validatePluginMenuItem(*menu->itemWithTag(770)).value_or(false));
    menu->itemWithTag(770)->performAction();
    EXPECT_EQ(listed(), std::vector<std::string>{a});
    selectIn(*strip, {a, b});
    EXPECT_EQ(tags(plugin()->contextMenuFor(strip.get())), (std::vector<long>{770, -1, 829, 823, 824, -1, 1615, -1, 114, 297}));
    EXPECT_EQ(tags(plugin()->contextMenuFor(list.get())), (std::vector<long>{114, 297}));
    selectIn(*list, {a});
    // The menu is built for the selection at the time of the call, so it must be fetched again
    // after each change. The list with nothing selected gave another one just before.
    menu = plugin()->contextMenuFor(list.get());
    EXPECT_EQ(tags(menu), (std::vector<long>{772, -1, 2222}));
    EXPECT_TRUE(plugin()->validatePluginMenuItem(*menu->itemWithTag(2222)).value_or(false));
    menu->itemWithTag(772)->performAction();
    EXPECT_TRUE(listed().empty());
    // The fallback is true here, the opposite of the checks above, so an undecided validation
    // fails this check as well. The list is empty now, and removing must be refused.
    EXPECT_FALSE(plugin()->validatePluginMenuItem(*menu->itemWithTag(772)).value_or(true));
}

TEST_F(VideoUpload, BackLeavesTheFunctionAfterTheLightBoxFoundNoPictureInIt)
{
    movie("a.mp4");
    jpeg("b.jpg");
    openWindow(2);
    auto lightBox = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/ZRLightBoxPlugin.plugin");
    ASSERT_TRUE(lightBox);
    // The window asks for plugin bundles by type. Both bundles are captured by value, so the
    // provider keeps its own references; other types get none.
    window_->setPluginBundleProvider([b = bundle_, lightBox](std::int32_t type) {
        return type == 38 ? b : type == ZRPluginTypeLightBox ? lightBox : nullptr;
    });
    ASSERT_TRUE(open());
    Alerts alerts;
    // Only one alert is due. The two spare answers make sure that a second one would be answered
    // and counted in the texts, which is why the script is not checked for being used up.
    alerts.expect(3);
    window_->doLightBox(nullptr);
    // The condition never holds, so this turns the run loop for the full half second and gives a
    // late alert or a late change of function time to show.
    spinUntil([] { return false; }, 0.5);
    EXPECT_EQ(window_->getCurrentPluginType(), 38);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], "There are no files this function can use.");
    // The alerts are still being recorded here. Their number stays at one, so leaving with an
    // empty upload list asks nothing.
    leave();
    EXPECT_TRUE(spinUntil([&] { return window_->getCurrentPluginType() == ZRPluginTypeBrowse; }, 10))
        << window_->getCurrentPluginType();
    EXPECT_EQ(alerts.texts.size(), 1u);
}

TEST_F(VideoUpload, PreviewPlaysTheSelectedMovieInItsWindowUntilItIsClosed)
{
    // A moving test pattern of 2 s at 320x240 and 10 frames a second, long enough for the position
    // of 0.5 s awaited below to lie well within it.
    const std::string moving = movie("moving.mp4", 2, "testsrc=s=320x240:r=10");
    openWindow(1);
    ASSERT_TRUE(open());
    plugin()->addThumbnailWithPathArray({moving});
    auto list = plugin()->uploadThumbnailView();
    selectIn(*list, {moving});
    ASSERT_TRUE(plugin()->previewButton()->isEnabled());
    auto menu = plugin()->contextMenuFor(list.get());
    ASSERT_TRUE(menu && menu->itemWithTag(2222));

    // Both ways in must behave alike, so each one runs through the same checks, and the second run
    // also shows that the preview can be opened again after closing.
    struct Case {
        const char* how;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"the Preview button", [&] { plugin()->previewButton()->performClick(); }},
        {"the list's Preview item", [&] { menu->itemWithTag(2222)->performAction(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::string title;
        double playedTo = 0;
        bool pictured = false, playing = false;
        pf::testing::ModalScript script;
        // The callback runs while the preview window is modal. What it sees goes into locals and
        // is checked after the window has closed; an ASSERT inside leaves only the callback, not
        // the test.
        script.answer(TevMoviePreviewWindowController::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(window);
            auto* preview = dynamic_cast<TevMoviePreviewWindowController*>(window->delegate());
            ASSERT_TRUE(preview);
            title = window->title();
            auto movieController = preview->movieController();
            // The movie starts by itself once the modal run turns.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The modal loop waits for this callback to return, so the callback has to turn the
            // loop itself, in the modal mode and in steps of 0.01 s, or the movie would not
            // advance. The 20 s deadline keeps a movie that never plays from hanging the test.
            while (movieController->currentTime() < 0.5 && std::chrono::steady_clock::now() < end) {
                pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kModalPanelRunLoopMode,
                                                                 pf::dateWithTimeIntervalSinceNow(0.01));
                pf::Application::processEvents();
            }
            // Position and playing state are read before the window is closed, while the movie
            // still runs.
            playedTo = movieController->currentTime();
            playing = movieController->isPlaying();
            pictured = preview->movieView()->image() != nullptr && movieController->moviePath() == moving;
            window->performClose();
        });
        // Blocks until the preview is closed by the callback above, so the results are complete on
        // the next line.
        c.press();
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
        EXPECT_EQ(title, "moving.mp4");
        EXPECT_TRUE(pictured);
        EXPECT_TRUE(playing);
        EXPECT_GE(playedTo, 0.5);
    }
    EXPECT_EQ(listed(), std::vector<std::string>{moving}) << "the list keeps the movie";
}

TEST_F(VideoUpload, LeavingWithListedMoviesAsksOnceAndCancelStays)
{
    const std::string a = movie("a.mp4");
    openWindow(1);
    ASSERT_TRUE(open());
    plugin()->addThumbnailWithPathArray({a});
    {
        // The second button is Cancel. The question comes once for this attempt and the function
        // stays.
        Alerts alerts;
        alerts.expect(1, pf::AlertSecondButtonReturn);
        leave();
        EXPECT_EQ(alerts.texts.size(), 1u);
        EXPECT_EQ(window_->getCurrentPluginType(), 38) << "Cancel keeps the function";
    }
    {
        // Having cancelled before does not silence the question: the next attempt asks again, and
        // the first button lets the function go.
        Alerts alerts;
        alerts.expect(1);
        leave();
        EXPECT_EQ(alerts.texts.size(), 1u);
        EXPECT_TRUE(spinUntil([&] { return window_->getCurrentPluginType() == ZRPluginTypeBrowse; }, 10));
    }
}

TEST_F(VideoUpload, TheNoticeBeforeUseShowsUntilTheUserChecksItsBox)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    // Set to false explicitly, so that the notice is due at the first opening whatever the setting
    // was before.
    d.setObject_forKey(pf::Value(false), kZrYTPluginUserDefualtsHideStartupMessage);
    movie("a.mp4");
    openWindow(1);
    // The order matters. The first round leaves the box unchecked, so the notice must return in
    // the second, where the box is checked; the opening after the loop then has to pass without
    // it.
    for (bool check : {false, true}) {
        pf::testing::ModalScript script;
        std::string shown;
        script.push({std::nullopt, pf::AlertFirstButtonReturn, [&, check](pf::ModalWindow& w) {
                         auto* a = pf::Alert::forWindow(w);
                         ASSERT_NE(a, nullptr);
                         shown = a->messageText();
                         // The box is set while the alert is still up, before its answer is
                         // returned, as a user would do it.
                         if (check)
                             a->suppressionButton()->setState(1);
                     }});
        ASSERT_TRUE(open());
        EXPECT_NE(shown.find("YouTube"), std::string::npos) << shown;
        EXPECT_EQ(d.boolForKey(kZrYTPluginUserDefualtsHideStartupMessage), check);
        leave();
        ASSERT_TRUE(spinUntil([&] { return window_->getCurrentPluginType() == ZRPluginTypeBrowse; }, 10));
    }
    // No answers are queued, and an empty record of answered windows shows that no notice came up.
    pf::testing::ModalScript none;
    ASSERT_TRUE(open());
    EXPECT_TRUE(none.answeredWindows().empty()) << "a checked box hides the notice";
}

namespace {

// The function in the browse window with a key store of the test's own on the session bus.
class RememberedSignIn : public VideoUpload {
protected:
    // The fixture is built without arguments, so the variant without a key store needs a class of
    // its own that passes false.
    explicit RememberedSignIn(bool withKeyStore = true) : withKeyStore_(withKeyStore) {}
    void SetUp() override
    {
        // Settings and the older product's preferences in a folder of this process's own:
        // tests running at the same time share the usual one.
        char pattern[] = "/tmp/videoupload-prefs-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        prefs_ = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            savedConfigHome_ = old;
        ::setenv("XDG_CONFIG_HOME", prefs_.c_str(), 1);
        // rfind from position 0 tests for a prefix. The settings must lie in the new folder, which
        // only works if nothing has opened them before the variable was set.
        ASSERT_EQ(ud().filePath().rfind(prefs_, 0), 0u) << "the settings were read before the test's folder was set";
        // The private bus is started before the video fixture, so the function never meets the
        // user's own key store. Without a key store it is not expected to be ready, so the check
        // is waived.
        keyring_ = std::make_unique<pf::testing::PrivateKeyring>(withKeyStore_);
        ASSERT_TRUE(keyring_->ready() || !withKeyStore_) << "gnome-keyring-daemon did not start on the private bus";
        VideoUpload::SetUp();
        olderFile_ = pf::folderPath(pf::FolderKind::Preferences) + "/com.tevarne.TEVARNEVistra2.plist";
        fs::create_directories(fs::path(olderFile_).parent_path());
        // Starts from a clean slate: no older file, no settings for the sign-in and no secret.
        forget();
    }
    void TearDown() override
    {
        VideoUpload::TearDown();
        // The secret can only be removed while the private key store is running, so this comes
        // before the keyring is released.
        forget();
        keyring_.reset();
        // Writes pending settings while their folder still exists; it is deleted just below.
        ud().synchronize();
        std::error_code ec;
        // Empty when the setup failed before the folder was made; then there is nothing to delete.
        if (!prefs_.empty())
            fs::remove_all(prefs_, ec);
        if (savedConfigHome_)
            ::setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
    }
    // Also clears the mark of the finished migration, so the next opening looks for the older
    // sign-in again. A missing file or secret is no failure here.
    void forget()
    {
        std::error_code ec;
        fs::remove(olderFile_, ec);
        for (const char* k : {kZrUDYouTubeSaveUserNameAndPassword, kTevUDYTDidMigrateFromKV23})
            ud().removeObjectForKey(k);
        if (withKeyStore_)
            (void)pf::SecretStore(KVYTPlugin::keyChainServiceName()).removeSecret(KVYTPlugin::keyChainAccountName());
    }
    // Reads the key store directly, with the names written out, rather than through the plugin's
    // own functions. A changed service or account name, which would lose remembered sign-ins,
    // therefore shows up.
    std::optional<std::string> stored()
    {
        return keyring_->lookup("TEVARNE Lumio 3", "TEVARNE Lumio 3 Upload to YouTube");
    }
    // Through the application's store, as an earlier run left it.
    bool putStored(const std::string& value)
    {
        return bool(pf::SecretStore(KVYTPlugin::keyChainServiceName()).writeSecret(KVYTPlugin::keyChainAccountName(), value));
    }
    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the data is written before the function is opened.
    void writeOlder(const pf::Value& plist, pf::PropertyListFormat format = pf::PropertyListFormat::Binary)
    {
        auto data = pf::PropertyList::write(plist, format);
        ASSERT_TRUE(data);
        std::ofstream(olderFile_, std::ios::binary).write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
    }
    // The settings are written out first, so that a search in the raw bytes sees their present
    // state and not an earlier one.
    std::string defaultsFile()
    {
        ud().synchronize();
        std::ifstream in(ud().filePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Can be called when the browse function is already back; then nothing is left a second time.
    // False means that the change did not happen within 10 s.
    bool leaveFunction()
    {
        if (window_->getCurrentPluginType() != ZRPluginTypeBrowse)
            leave();
        return spinUntil([&] { return window_->getCurrentPluginType() == ZRPluginTypeBrowse; }, 10);
    }

    // The application's settings, which the function reads.
    static pf::UserDefaults& ud() { return pf::UserDefaults::standardUserDefaults(); }

    bool withKeyStore_;
    std::string prefs_;
    std::optional<std::string> savedConfigHome_;
    std::unique_ptr<pf::testing::PrivateKeyring> keyring_;
    std::string olderFile_;
};

class RememberedSignInWithoutKeyStore : public RememberedSignIn {
protected:
    RememberedSignInWithoutKeyStore() : RememberedSignIn(false) {}
};

} // namespace

TEST_F(RememberedSignIn, TheSignInComesFromTheKeyStoreAndGoesBackAsNameTabPassword)
{
    using Opt = std::optional<std::string>;
    // The stored text is name, tab, password. An empty part counts as absent when read: "carl"
    // with a trailing tab has no password, and a lone tab before "only" gives no name.
    struct Case {
        Opt storedBefore;
        Opt name, password;      // read at the start
        Opt newName, newPassword; // set while the function runs
        Opt storedAfter;
    };
    // On writing, a missing part becomes empty but the tab stays, so a password alone is stored as
    // tab and "pw". With both parts empty nothing is stored and the old entry goes. A tab inside
    // the password is written as it is.
    const Case cases[] = {
        {"ann\tsecret é", "ann", "secret é", "ann", std::nullopt, "ann\t"},
        {"bob", "bob", std::nullopt, std::nullopt, "pw", "\tpw"},
        {"carl\t", "carl", std::nullopt, "dora", "x\ty", "dora\tx\ty"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"\tonly", std::nullopt, "only", std::string(), std::string(), std::nullopt},
    };
    movie("a.mp4");
    openWindow(1);
    for (const auto& c : cases) {
        forget();
        ud().setBool_forKey(true, kZrUDYouTubeSaveUserNameAndPassword);
        // Marks the migration as done, so that only the key store can supply the sign-in in these
        // cases.
        ud().setBool_forKey(true, kTevUDYTDidMigrateFromKV23);
        if (c.storedBefore) {
            ASSERT_TRUE(putStored(*c.storedBefore));
        }
        ASSERT_TRUE(open());
        const std::string label = c.storedBefore.value_or("(nothing)");
        EXPECT_TRUE(plugin()->rememberUserNameAndPassword()) << label;
        EXPECT_EQ(plugin()->getUserName(), c.name) << label;
        EXPECT_EQ(plugin()->getPassword(), c.password) << label;
        // An empty key store is no error: the case without a stored value expects no message
        // either.
        EXPECT_EQ(plugin()->keyStoreError(), "") << label;
        plugin()->setUserName(c.newName);
        plugin()->setPassword(c.newPassword);
        // The changed sign-in is expected in the key store once the function has been left, so the
        // store is read after this.
        ASSERT_TRUE(leaveFunction());
        EXPECT_EQ(stored(), c.storedAfter) << label;
    }
    EXPECT_EQ(defaultsFile().find("dora"), std::string::npos) << "the defaults never hold the sign-in";

    // Not remembering: nothing is read; a sign-in remembered at the start is forgotten on leaving.
    ASSERT_TRUE(putStored("eve\tpw"));
    ud().setBool_forKey(false, kZrUDYouTubeSaveUserNameAndPassword);
    ASSERT_TRUE(open());
    EXPECT_EQ(plugin()->getUserName(), std::nullopt);
    ASSERT_TRUE(leaveFunction());
    EXPECT_EQ(stored(), Opt("eve\tpw")) << "never remembered in this run: left as it is";
    ud().setBool_forKey(true, kZrUDYouTubeSaveUserNameAndPassword);
    ASSERT_TRUE(open());
    EXPECT_EQ(plugin()->getUserName(), Opt("eve"));
    // Turning the setting off during a run that began with it on removes the entry on leaving. In
    // the run before, it was off from the start and the entry stayed.
    plugin()->setRememberUserNameAndPassword(false);
    ASSERT_TRUE(leaveFunction());
    EXPECT_EQ(stored(), std::nullopt) << "turned off: forgotten";
}

TEST_F(RememberedSignIn, TheOlderProductsSignInMovesIntoTheKeyStoreOnce)
{
    const std::string value = "older\tsign-in";
    struct Case {
        const char* name;
        std::function<void()> write;
        bool moved;
    };
    // The padding alone is 1 << 20 = 1048576 bytes, so together with the other entry that file
    // exceeds 1 MiB. The damaged one starts with the mark of a binary property list, so a look at
    // its first bytes is not enough to reject it.
    const Case cases[] = {
        {"binary", [&] { writeOlder(pf::Dictionary{{"TEVARNE Vistra Upload to YouTube", value}, {"other", 3}}); }, true},
        {"XML", [&] { writeOlder(pf::Dictionary{{"TEVARNE Vistra Upload to YouTube", value}}, pf::PropertyListFormat::XML); }, true},
        {"missing", [] {}, false},
        {"no such key", [&] { writeOlder(pf::Dictionary{{"TEVARNE Vistra Upload to Flickr", value}}); }, false},
        {"not a text", [&] { writeOlder(pf::Dictionary{{"TEVARNE Vistra Upload to YouTube", 42}}); }, false},
        {"damaged", [&] { std::ofstream(olderFile_) << "bplist00\x01\x02garbage"; }, false},
        {"over 1 MiB",
         [&] {
             writeOlder(pf::Dictionary{{"TEVARNE Vistra Upload to YouTube", value}, {"padding", std::string(1 << 20, 'p')}});
         },
         false},
    };
    movie("a.mp4");
    openWindow(1);
    for (const auto& c : cases) {
        // Must come before the case writes its file, since it deletes the older file along with
        // the migration mark.
        forget();
        c.write();
        ASSERT_TRUE(open()) << c.name;
        // The mark is set even when nothing usable was found, so a missing or unreadable file is
        // not tried again at each start.
        EXPECT_TRUE(ud().boolForKey(kTevUDYTDidMigrateFromKV23)) << c.name;
        EXPECT_EQ(ud().boolForKey(kZrUDYouTubeSaveUserNameAndPassword), c.moved) << c.name;
        EXPECT_EQ(stored(), c.moved ? std::optional<std::string>(value) : std::nullopt) << c.name;
        // The moved text splits at its tab like any stored one: "older" is the name, "sign-in" the
        // password.
        EXPECT_EQ(plugin()->getUserName(), c.moved ? std::optional<std::string>("older") : std::nullopt) << c.name;
        const std::string file = defaultsFile();
        // Finding the mark shows that the search has the real settings before it; on an empty text
        // the next check would pass without meaning anything.
        EXPECT_NE(file.find(kTevUDYTDidMigrateFromKV23), std::string::npos) << c.name << ": the defaults file is read";
        EXPECT_EQ(file.find("older"), std::string::npos) << c.name << ": the defaults never hold it";
        EXPECT_TRUE(fs::exists(olderFile_) || std::string(c.name) == "missing") << "the older file is left alone";
        ASSERT_TRUE(leaveFunction()) << c.name;
    }
    // Once: a later value in the older file is not taken.
    forget();
    writeOlder(pf::Dictionary{{"TEVARNE Vistra Upload to YouTube", value}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(leaveFunction());
    // No forget() before this, so the mark from the previous opening still stands and the new
    // value must be ignored.
    writeOlder(pf::Dictionary{{"TEVARNE Vistra Upload to YouTube", "later\tvalue"}});
    ASSERT_TRUE(open());
    EXPECT_EQ(plugin()->getUserName(), std::optional<std::string>("older"));
    ASSERT_TRUE(leaveFunction());
    EXPECT_EQ(stored(), std::optional<std::string>(value));
}

TEST_F(RememberedSignInWithoutKeyStore, AnUnreachableKeyStoreKeepsTheOlderValueForTheNextStart)
{
    writeOlder(pf::Dictionary{{"TEVARNE Vistra Upload to YouTube", "older\tsign-in"}});
    movie("a.mp4");
    openWindow(1);
    ASSERT_TRUE(open());
    // The older sign-in was found but could not be stored. Unlike a missing or damaged file, this
    // leaves the mark unset and remembering off, so the value is not lost and a later start can
    // move it.
    EXPECT_NE(plugin()->keyStoreError(), "");
    EXPECT_FALSE(ud().boolForKey(kTevUDYTDidMigrateFromKV23)) << "tried again next time";
    EXPECT_FALSE(ud().boolForKey(kZrUDYouTubeSaveUserNameAndPassword));
    EXPECT_EQ(defaultsFile().find("older"), std::string::npos) << "never into the defaults";
}
