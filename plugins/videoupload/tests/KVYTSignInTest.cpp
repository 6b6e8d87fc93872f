// Signing in to the video service in the consent window (the web view offscreen) against
// the local service: the loopback redirect with its state and PKCE, the channel check,
// and a new user's whole road from Tools > Upload to YouTube to the finished task row.
#include "app/browse/tests/BrowseTestSupport.h"

#include "plugins/videoupload/KVYTOAuth.h"
#include "plugins/videoupload/KVYTPlugin.h"
#include "plugins/videoupload/KVYTSettingAreaController.h"
#include "plugins/videoupload/KVYTSettings.h"
#include "plugins/videoupload/TevYTAuthWindowController.h"
#include "plugins/videoupload/KVYTWebController.h"
#include "plugins/videoupload/TevYTUploadOperation.h"
#include "plugins/videoupload/tests/KVYTFunctionFixture.h"
#include "plugins/videoupload/tests/KVYTUploadTestService.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/net/WebError.h"
#include "platform/web/WebView.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using kvyttest::UploadService;

namespace {

// Runs sign-in and the upload function against a local service that logs its requests, then
// compares what the app reports with that log. Each fixture starts the service and points the
// settings at it before a controller or window is made, and undoes the settings before the service
// goes. The SignIn cases call the controllers directly, while the NewUser cases click through a
// real browse window. Modal windows run inside the call that opens them, so their answers are
// scripted beforehand. This helper picks the logged requests whose path starts with the given
// text.
std::vector<pf::Dictionary> requestsTo(const UploadService& s, const std::string& path)
{
    std::vector<pf::Dictionary> out;
    for (const auto& r : s.requests()) {
        // The logged path includes its query, so the match is on the beginning: "/o/oauth2/auth"
        // finds "/o/oauth2/auth?client_id=...". For the same reason "/my_videos" also finds
        // "/my_videos/2".
        const std::string p = UploadService::field(r, "path");
        if (p.compare(0, path.size(), path) == 0)
            out.push_back(r);
    }
    return out;
}

// The consent window's run: the page loads, the service redirects, the window ends.
pf::ModalAnswer consent(const UploadService& s, std::string* seenState = nullptr)
{
    // The handler runs while the consent window is open and keeps the main loop turning, or the
    // page could not load. It holds the service by reference, so the service has to outlive the
    // script.
    return {std::string("TevYTAuthWindow"), 0, [&s, seenState](pf::ModalWindow&) {
                spinUntil([&] { return !requestsTo(s, "/o/oauth2/auth").empty(); }, 60);
                // The condition is never true, so this turns the loop for a full second, giving
                // the redirect that follows the logged request time to reach the window.
                spinUntil([] { return false; }, 1.0);
                if (seenState)
                    *seenState = "seen";
            }};
}

class SignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::RunLoop::ensureApplication();
        // The outcome table compares alerts by their full text, so the strings have to be loaded
        // before a controller shows one.
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        kvyt::registerSettings();
        service_ = std::make_unique<UploadService>();
        ASSERT_TRUE(service_->ready());
        // The consent page's address and the token and channel requests come from the settings, so
        // this has to happen before a test makes its controller.
        service_->pointSettingsHere();
    }
    void TearDown() override
    {
        // The settings let go of the service's address while it is still running, so that nothing
        // is left pointing at a service that is gone.
        UploadService::forgetSettings();
        service_.reset();
    }
    std::unique_ptr<UploadService> service_;
};

} // namespace

TEST_F(SignIn, PKCEFollowsTheStandardsVector)
{
    // A known verifier and challenge pair. The challenge is the SHA-256 of the verifier in
    // URL-safe base64 without padding, so a padded result or the ordinary alphabet would fail
    // here.
    EXPECT_EQ(kvyt::pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const std::string v = kvyt::randomURLSafe(32);
    // 32 bytes are 256 bits, and at 6 bits a character that makes 42.7, so 43 characters. A padded
    // encoding would give 44.
    EXPECT_EQ(v.size(), 43u);
    EXPECT_EQ(v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
    // Two draws must differ, which a generator restarted from a fixed seed would not manage.
    EXPECT_NE(v, kvyt::randomURLSafe(32));
    // The service's check of a verifier against the consent's challenge is in the sign-in table.
}

TEST_F(SignIn, TheConsentWindowTakesTheCodeOnlyFromItsExactRedirect)
{
    // The window is never run here. The test hands it addresses through takeRedirect, just as a
    // navigation would, so no page and no script are needed.
    TevYTAuthWindowController w;
    ASSERT_FALSE(w.redirectURI().empty());
    const std::string page = w.consentPageURL();
    EXPECT_NE(page.find("/o/oauth2/auth?client_id=31872604417-k2mzq8wrd5hxn3tcy7pefa0gju6sbl4o.apps.googleusercontent.com"),
              std::string::npos);
    // The challenge is worked out again from the window's own verifier. If the page carried any
    // other challenge, the later token exchange could not prove itself.
    EXPECT_NE(page.find("&code_challenge=" + kvyt::pkceChallenge(w.codeVerifier()) + "&code_challenge_method=S256"),
              std::string::npos);
    EXPECT_NE(page.find("&state=" + w.state()), std::string::npos);
    struct Case {
        const char* what;
        std::string url;
        // What takeRedirect returns: whether the address is the window's own redirect. That is
        // separate from getting a code, since a forged state and a denial are both recognised but
        // leave the code empty.
        bool ours;
        std::string code;
    };
    const std::string r = w.redirectURI();
    // The state is the right one here, so only the address can be the reason for turning it down.
    const std::string otherPort = "http://127.0.0.1:1/?code=x&state=" + w.state();
    const Case cases[] = {
        {"another port", otherPort, false, ""},
        {"another path", r + "x?code=x&state=" + w.state(), false, ""},
        {"another host", "http://localhost" + r.substr(16) + "?code=x&state=" + w.state(), false, ""},
        {"a forged state", r + "?code=x&state=forged", true, ""},
        {"denied", r + "?error=access_denied&state=" + w.state(), true, ""},
    };
    // All rows go to the same window, so the good redirect after the loop also shows that earlier
    // refusals and a denial do not stop it from taking a valid code.
    for (const auto& c : cases) {
        EXPECT_EQ(w.takeRedirect(c.url), c.ours) << c.what;
        EXPECT_TRUE(w.authorizationCode().empty()) << c.what;
    }
    // The code arrives percent-encoded and is kept decoded: "4%2Fabc" becomes "4/abc". Kept as it
    // came, it would be encoded a second time when sent in the token form.
    EXPECT_TRUE(w.takeRedirect(r + "?code=4%2Fabc&state=" + w.state()));
    EXPECT_EQ(w.authorizationCode(), "4/abc");
}

TEST_F(SignIn, SignInOutcomesAsATable)
{
    struct Case {
        const char* what;
        std::string scenario;
        bool window;
        bool signedIn;
        // The message texts in the order they appear. Rows that end without a usable redirect
        // expect none, so a closed or denied consent stays quiet.
        std::vector<std::string> alerts;
        // Requests to the token address. Zero means that no code was accepted, so nothing was
        // there to exchange.
        int exchanges;
    };
    const std::string noChannel = "Your account has no YouTube channel. Create a channel on YouTube, then try again.";
    // Both youtubeSignupRequired rows answer with HTTP 400 and differ only in the code inside the
    // JSON body: 400 gives the advice about a missing channel, 399 the general refusal with the
    // reason in brackets. In the isLinked rows the text "true" counts as linked, while "yes"
    // counts as no channel even though the answer itself succeeded.
    const Case cases[] = {
        {"the exact redirect", "{}", true, true, {}, 1},
        {"a redirect to another port", R"({"auth":"other_port"})", true, false, {}, 0},
        {"a wrong state", R"({"auth":"wrong_state"})", true, false, {}, 0},
        {"access denied", R"({"auth":"denied"})", true, false, {}, 0},
        {"youtubeSignupRequired at 400",
         R"({"channel_status":400,"channel":{"error":{"code":400,"errors":[{"reason":"youtubeSignupRequired"}]}}})", true,
         false, {noChannel}, 1},
        {"youtubeSignupRequired at 399",
         R"({"channel_status":400,"channel":{"error":{"code":399,"errors":[{"reason":"youtubeSignupRequired"}]}}})", true,
         false, {"The server refused the request (youtubeSignupRequired)."}, 1},
        {"isLinked \"true\"", R"({"channel":{"items":[{"status":{"isLinked":"true"}}]}})", true, true, {}, 1},
        {"isLinked \"yes\"", R"({"channel":{"items":[{"status":{"isLinked":"yes"}}]}})", true, false, {noChannel}, 1},
    };
    for (const auto& c : cases) {
        // One service serves the whole table, so its log is emptied for each row or the exchange
        // counts would add up. The pane is new each time, so no row starts with the tokens of the
        // one before.
        service_->clearLog();
        service_->setScenario(c.scenario);
        KVYTSettingAreaController pane;
        pf::testing::ModalScript script;
        std::vector<std::string> alerts;
        // Consent goes in first because the channel is asked about only after the exchange, so an
        // alert about it comes after the consent window.
        script.push(consent(*service_));
        // No window name is given for an alert. The handler asks whether the window belongs to one
        // and notes its text, filling the local list while doLoginInfoSetting is still running.
        for (std::size_t i = 0; i < c.alerts.size(); ++i)
            script.push({std::nullopt, pf::AlertFirstButtonReturn, [&](pf::ModalWindow& w) {
                             if (auto* a = pf::Alert::forWindow(w))
                                 alerts.push_back(a->messageText());
                         }});
        EXPECT_EQ(pane.doLoginInfoSetting(), c.signedIn) << c.what;
        EXPECT_EQ(alerts, c.alerts) << c.what;
        EXPECT_TRUE(script.problems().empty()) << c.what << ": " << (script.problems().empty() ? "" : script.problems()[0]);
        const auto exchanges = requestsTo(*service_, "/o/oauth2/token");
        EXPECT_EQ(int(exchanges.size()), c.exchanges) << c.what;
        // The service notes in each logged exchange whether the verifier fits the challenge it saw
        // at consent. A missing note fails the check just as a false one does.
        for (const auto& e : exchanges) {
            const auto pkce = e.find("pkce_ok");
            EXPECT_TRUE(pkce != e.end() && pkce->second.boolValue()) << c.what << ": the verifier matches the challenge";
        }
        // This matters most in the rows with one exchange and no sign-in: tokens were handed out,
        // the channel check then failed, and the pane must not hold on to them.
        EXPECT_EQ(!pane.accessToken().empty(), c.signedIn) << c.what << ": tokens only when signed in";
        // The service's own page at another port is just a page; ours is never loaded.
        const bool otherPort = c.scenario.find("other_port") != std::string::npos;
        EXPECT_EQ(!requestsTo(*service_, "/?code").empty(), otherPort) << c.what;
    }
}

TEST_F(SignIn, StoredTokensWithAnAnsweredChannelOpenNoWindowAndAnExpiredOneIsRefreshed)
{
    KVYTSettingAreaController pane;
    pane.setTokens("tok", "ref");
    // An empty script stands ready, so a window that opened by mistake would be noted in
    // answeredWindows.
    pf::testing::ModalScript none;
    EXPECT_TRUE(pane.doLoginInfoSetting());
    EXPECT_TRUE(none.answeredWindows().empty()) << "no window";
    EXPECT_TRUE(requestsTo(*service_, "/o/oauth2/token").empty()) << "a valid token is not refreshed";

    // The channel request answers 401 for an old token: one refresh, then the channel.
    service_->clearLog();
    // The service now accepts only "fresh" and hands out that same token on a refresh. So "old" is
    // turned down, one refresh brings "fresh", and the repeated channel request succeeds.
    service_->setScenario(R"({"token":"fresh","refreshed_token":"fresh"})");
    pane.setTokens("old", "ref");
    EXPECT_TRUE(pane.doLoginInfoSetting());
    const auto refreshes = requestsTo(*service_, "/o/oauth2/token");
    // Exactly one: a second entry would mean that the refreshed token was not used for the
    // repeated channel request. The size also guards the indexing below.
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].at("form").dictionaryValue().at("grant_type").stringValue(), "refresh_token");
    EXPECT_EQ(refreshes[0].at("form").dictionaryValue().at("refresh_token").stringValue(), "ref");
    EXPECT_EQ(pane.accessToken(), "fresh");

    // An access token without a refresh token opens the window.
    pane.setTokens("tok", "");
    service_->setScenario("{}");
    pf::testing::ModalScript script;
    script.push(consent(*service_));
    EXPECT_TRUE(pane.doLoginInfoSetting());
    // The list holds the consent window alone, so no alert followed it.
    EXPECT_EQ(script.answeredWindows(), std::vector<std::string>{"TevYTAuthWindow"});
}

// --- A new user's road through the running function.

namespace {

class NewUser : public kvyttest::FunctionFixture {
protected:
    void SetUp() override
    {
        service_ = std::make_unique<UploadService>();
        ASSERT_TRUE(service_->ready());
        kvyt::registerSettings();
        service_->pointSettingsHere();
        // The base fixture starts once the settings already lead to the local service, so nothing
        // it sets up can read the real addresses.
        FunctionFixture::SetUp();
    }
    void TearDown() override
    {
        // The base goes first, while the service is still there for whatever the function has
        // open.
        FunctionFixture::TearDown();
        UploadService::forgetSettings();
        service_.reset();
    }
    std::string movie(const std::string& name) { return FunctionFixture::movie(name, 2, "testsrc=s=320x240"); }
    // The browse window on the folder, then Tools > Upload to YouTube.
    bool openFunction(std::size_t files)
    {
        window_ = makeFunctionWindow(folder_, 38, bundle_, ZRBrowseFunctionPluginClass(), files);
        if (!window_)
            return false;
        window_->doPluginToolButton_tag(nullptr, 2100);
        // The button only starts the opening. The function does not exist until the loop has
        // turned, hence the check for null first, and callers select thumbnails at once, so
        // loading has to be over too.
        return spinUntil([&] { return plugin() && !plugin()->pluginThumbnailView()->isLoading(); }, 60);
    }

    std::unique_ptr<UploadService> service_;
};

} // namespace

TEST_F(NewUser, SignsInSetsTheParametersAndUploadsThreeMoviesThroughADroppedConnection)
{
    // The files are made before the window opens on their folder, and the 3 passed to openFunction
    // matches their number.
    const std::vector<std::string> movies{movie("beach.mp4"), movie("city.mp4"), movie("dog.mp4")};
    ASSERT_TRUE(openFunction(3));
    EXPECT_FALSE(plugin()->uploadButton()->isEnabled()) << "nothing listed, nothing to upload";

    // Two views are in play: the strip shows the folder's movies, and the upload list takes what
    // is selected there when the add button is pressed.
    auto strip = plugin()->thumbnailView();
    strip->selectAll();
    plugin()->addButton()->performClick();
    ASSERT_EQ(plugin()->uploadThumbnailView()->numberOfThumbnails(), 3u);
    EXPECT_TRUE(plugin()->uploadButton()->isEnabled());
    auto list = plugin()->uploadThumbnailView();
    // Only the first movie is selected, so the title and privacy edits below belong to beach.mp4
    // alone while the other two keep their own settings.
    list->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
        {list->thumbnailWithPath_ignoreFilter(movies[0], false)}, nullptr, false, true);
    auto pane = plugin()->settingAreaController();
    pane->titleTextField()->setStringValue("At the beach");
    // Stands for the user's typing: the text was set from code, so the pane is told of the change
    // by hand.
    pane->controlTextDidChange(*pane->titleTextField());
    // Tag 1 is the private choice, which the privacyStatus check at the end confirms.
    pane->accessMatrix()->cellWithTag(1)->performClick();

    // A single value means a single cut, at 40% of a body, over all three uploads. The count of
    // one dropped request below relies on that.
    service_->setScenario(R"({"drop_at":[0.4]})");
    // Both usage log switches are shared by the whole process. They are put back right after the
    // export, so later tests do not go on counting.
    pf::UserDefaults::standardUserDefaults().setBool_forKey(true, TevAccessLogDB::kAgreementDefaultsKey);
    TevAccessLogDB::setAccessLogIsReady(true);
    pf::testing::ModalScript script;
    script.push(consent(*service_));
    std::string queuedAlert;
    script.push({std::nullopt, pf::AlertSecondButtonReturn, [&](pf::ModalWindow& w) {
                     if (auto* a = pf::Alert::forWindow(w))
                         queuedAlert = a->messageText();
                 }});
    // Sign-in and the notice about the queued task both run inside this click, so queuedAlert is
    // already filled when it returns.
    plugin()->uploadButton()->performClick();
    EXPECT_EQ(queuedAlert.empty(), false) << "the queued task is told";
    EXPECT_EQ(plugin()->uploadThumbnailView()->numberOfThumbnails(), 0u) << "the list is emptied once queued";
    // One upload of three movies counted in the catalogue's usage log.
    ASSERT_TRUE(TevAccessLogDB().exportLogToDebugFile());
    auto log = pf::PropertyList::readFromFile(TevAccessLogDB::debugFilePath());
    TevAccessLogDB::setAccessLogIsReady(false);
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(TevAccessLogDB::kAgreementDefaultsKey);
    ASSERT_TRUE(log && log->isDictionary());
    std::map<std::int64_t, std::int64_t> counts;
    for (const auto& c : log->dictionaryValue().at("counts").arrayValue())
        counts[c.dictionaryValue().at("logType").integerValue()] = c.dictionaryValue().at("count").integerValue();
    // The whole map is compared, so a count under any other type would fail as well: one run of
    // the function, three files.
    EXPECT_EQ(counts, (std::map<std::int64_t, std::int64_t>{{logCountExecYouTube, 1}, {logCountFileYouTube, 3}}));

    // The task row's figures come from the operation on the shared queue.
    auto queue = TevOperationQueue::sharedQueue();
    // The shared queue may hold operations of other kinds, hence the cast. If several uploads are
    // in it, the last one is kept.
    std::shared_ptr<TevYTUploadOperation> task;
    for (const auto& op : queue->uploadOperations())
        if (auto yt = std::dynamic_pointer_cast<TevYTUploadOperation>(op))
            task = yt;
    ASSERT_TRUE(task);
    ASSERT_TRUE(spinUntil([&] { return task->isFinished(); }, 120));
    EXPECT_FALSE(task->hasFailed()) << task->failureMessage();
    EXPECT_EQ(task->currentCount(), 3);
    EXPECT_EQ(task->totalCount(), 3);
    EXPECT_EQ(task->videoIDs().size(), 3u);
    int dropped = 0, sessions = 0;
    bool private0 = false;
    for (const auto& r : service_->requests()) {
        if (UploadService::field(r, "kind") == "dropped")
            ++dropped;
        // Sessions are told from token exchanges by their JSON body, since an exchange carries a
        // form instead.
        if (UploadService::field(r, "method") == "POST" && r.count("json") && r.at("json").isDictionary()) {
            ++sessions;
            const auto& j = r.at("json").dictionaryValue();
            // The edited movie is found by its title, so the check does not depend on the order of
            // the uploads.
            if (j.at("snippet").dictionaryValue().at("title").stringValue() == "At the beach")
                private0 = j.at("status").dictionaryValue().at("privacyStatus").stringValue() == "private";
        }
    }
    EXPECT_EQ(dropped, 1) << "the upload went through a dropped connection";
    EXPECT_EQ(sessions, 3) << "without starting over";
    EXPECT_TRUE(private0) << "the edited title and privacy went out";
}

TEST_F(NewUser, TheUsersVideosShowInTheFunctionAndForeignPagesGoToTheBrowser)
{
    movie("a.mp4");
    ASSERT_TRUE(openFunction(1));
    auto menu = plugin()->getPluginMenu();
    ASSERT_TRUE(menu && *menu);
    auto item = (*menu)->itemWithTag(kKVYTMyVideosTag);
    ASSERT_TRUE(item);
    // An item the function gives no answer for counts as disabled here.
    EXPECT_TRUE(plugin()->validatePluginMenuItem(*item).value_or(false));
    item->performAction();
    ASSERT_TRUE(plugin()->isShowingMyVideos());
    auto web = plugin()->webController();
    // isShowingMyVideos only tells that the view was switched. The title comes from the page
    // itself, so it proves that the page arrived.
    ASSERT_TRUE(spinUntil([&] { return web->webView()->mainFrameTitle() == "My videos"; }, 60)) << "the home page loaded";
    EXPECT_FALSE(requestsTo(*service_, "/my_videos").empty());
    EXPECT_EQ(KVYTWebController::homePageURL(), service_->origin() + "/my_videos");

    // The page's buttons follow its history; a button shown enabled acts.
    ASSERT_TRUE(spinUntil([&] { return !web->webView()->isLoading(); }, 30));
    auto shown = [&] {
        return std::tuple(web->backButton()->isEnabled(), web->fowordButton()->isEnabled(), web->homeButton()->isEnabled());
    };
    EXPECT_EQ(shown(), std::tuple(false, false, true)) << "the history starts at home";
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string url;
        bool back, forward;
    };
    const std::string home = service_->origin() + "/my_videos", second = home + "/2";
    // The steps share one history, so their order matters. Back leaves the second page ahead, and
    // Forward returns to it. Home loads the page as a new entry instead of stepping back, which is
    // why Back is enabled afterwards and Forward is not.
    const Step steps[] = {
        {"another page", [&] { web->loadURL(second); }, second, true, false},
        {"Back", [&] { web->backButton()->performClick(); }, home, false, true},
        {"Forward", [&] { web->fowordButton()->performClick(); }, second, true, false},
        {"Home", [&] { web->homeButton()->performClick(); }, home, true, false},
    };
    for (const auto& s : steps) {
        s.act();
        // Address, loading state and buttons need not change at the same moment, so all of them
        // are awaited together.
        EXPECT_TRUE(spinUntil([&] {
            return !web->webView()->isLoading() && web->webView()->mainFrameURL() == s.url &&
                   shown() == std::tuple(s.back, s.forward, true);
        }, 30)) << s.what << ": " << web->webView()->mainFrameURL() << " back " << web->backButton()->isEnabled()
                << " forward " << web->fowordButton()->isEnabled();
        // The controller's own answers must agree with what the buttons show.
        EXPECT_EQ(std::tuple(web->isEnabledbBackButton(), web->isEnabledbFowordButton(), web->isEnabledbHomeButton()),
                  shown()) << s.what;
    }

    std::vector<std::string> opened;
    // Takes the place of the real browser, so nothing opens outside the test. It writes to a local
    // list that lives until the test ends.
    web->setOpenInBrowser([&](const std::string& u) { opened.push_back(u); });
    struct Case {
        const char* url;
        bool outside;
    };
    // The host itself has to match, either exactly or as a subdomain. The last two addresses
    // contain the same text, once followed by another domain and once in the query, and stay in
    // the view.
    for (const Case& c : {Case{"https://get.adobe.com/flashplayer/", true}, Case{"https://x.get.adobe.com/", true},
                          Case{"https://get.adobe.com.evil.example/", false}, Case{"https://example.com/?get.adobe.com", false}}) {
        pf::WebNavigationAction a;
        a.navigationType = pf::WebNavigationTypeLinkClicked;
        a.url = c.url;
        const auto policy = web->webView_decidePolicyForNavigationAction_request_frame_decisionListener(web->webView().get(), a);
        EXPECT_EQ(policy == pf::WebPolicyAction::Ignore, c.outside) << c.url;
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://get.adobe.com/flashplayer/", "https://x.get.adobe.com/"}));

    struct Failure {
        int code;
        bool alert;
    };
    // A failure with code -1001 passes without a word, while -1009 shows one alert. An answer is
    // scripted only where an alert is due.
    for (const Failure& f : {Failure{-1001, false}, Failure{-1009, true}}) {
        pf::testing::ModalScript script;
        if (f.alert)
            script.answer(pf::AlertFirstButtonReturn);
        pf::WebError e;
        e.code = f.code;
        web->webView_didFailProvisionalLoadWithError_forFrame(web->webView().get(), e);
        EXPECT_EQ(script.answeredWindows().size(), f.alert ? 1u : 0u) << f.code;
    }
    // A file button of the page offers an open panel; what the user chooses goes to the page.
    struct Choice {
        bool multiple;
        std::vector<std::string> chosen; // empty: the user cancels
    };
    const std::string one = movie("b.mp4"), two = movie("c.mp4");
    for (const Choice& c : {Choice{false, {one}}, Choice{true, {one, two}}, Choice{false, {}}}) {
        pf::testing::ModalScript script;
        // Starts as the opposite of what is expected, so the comparison below fails if the panel
        // never opened.
        bool multiple = !c.multiple;
        script.answer("openPanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            auto* panel = dynamic_cast<pf::OpenPanel*>(pf::SavePanel::forWindow(w));
            // Inside the handler this ends only the handler, not the test.
            ASSERT_NE(panel, nullptr);
            multiple = panel->allowsMultipleSelection();
            if (c.chosen.empty())
                panel->cancel();
            else
                EXPECT_TRUE(panel->choosePaths(c.chosen));
        });
        const auto files = web->webView_runOpenPanelForFileButtonWithResultListener(web->webView().get(), c.multiple);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(multiple, c.multiple);
        // An answer that is missing altogether turns into "none", which no row expects. Cancelling
        // must therefore give a real but empty list.
        EXPECT_EQ(files.value_or(std::vector<std::string>{"none"}), c.chosen);
    }

    // Reloading the blank page loads home.
    web->clearBackForwardList();
    // The steps above already asked for the home page, so without an empty log the wait below
    // would be over at once.
    service_->clearLog();
    web->reloadButton()->performClick();
    EXPECT_TRUE(spinUntil([&] { return !requestsTo(*service_, "/my_videos").empty(); }, 30));
    item->performAction();
    EXPECT_FALSE(plugin()->isShowingMyVideos()) << "the same item goes back to the list";
}
