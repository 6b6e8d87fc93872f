// Glimra from the running function: a sign-in and community API server on 127.0.0.1
// in a thread of its own recording every byte, the key store on a private bus with
// gnome-keyring, the real web view offscreen, pictures on disk and the real progress
// dialogs of an upload in place.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/shell/ZRAppController.h"

#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSGlimraLoginWindowController.h"
#include "plugins/sharing/TevSNSMgrGlimra.h"
#include "plugins/sharing/TevSNSMgrZK.h"
#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSSettingAreaGlimra.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/tests/FakeGlimra.h"
#include "plugins/sharing/tests/SharingFunctionFixture.h"
#include "plugins/sharing/tests/TLSFront.h"

#include "platform/Bundle.h"
#include "platform/ModalSession.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/net/URLConnection.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/PrivateKeyring.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using pf::testing::RecordedRequest;
using sharingtest::FakeGlimra;
using sharingtest::queryOf;
using snsaddress::text;

namespace {

// The next alert is answered with its first button; its message lands in `said`.
void answerAlertKeepingItsText(pf::testing::ModalScript& script, std::string& said)
{
    // The lambda holds `said` by reference, so the string has to outlive the queued answer. A
    // modal window that is not an alert leaves `said` as it was, and a test comparing it then sees
    // the empty string.
    script.push(pf::ModalAnswer{std::nullopt, pf::AlertFirstButtonReturn, [&said](pf::ModalWindow& w) {
                                    if (auto* a = pf::Alert::forWindow(w))
                                        said = a->messageText();
                                }});
}

// Fixture shared by the tests below. It keeps one fake server and one opener script for a whole
// test, while the managers that talk to them are made by the tests or by the plug-in. Request
// counts and opened addresses therefore add up over the cases of a table, which is why the loops
// take a count before they act and compare against it afterwards.
class Glimra : public sharingtest::FunctionFixture {
protected:
    void SetUp() override
    {
        setUpFunction("glimra");
        service_ = std::make_unique<FakeGlimra>();
        // The defaults can be pointed at the server only once it exists, and this has to happen
        // before a manager asks for its addresses.
        sharingtest::pointDefaultsAt(*service_);
        opened_ = tempDir() + "/opened.txt";
        opener_ = tempDir() + "/opener.sh";
        // The script stands in for the desktop's opener and appends its first argument as one line
        // to opened.txt. Handing the address to printf as an argument of %s keeps percent signs
        // and backslashes in it from being interpreted.
        std::ofstream(opener_) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_ << "'\n";
        // Without the execute permission the script could not be started as a command.
        fs::permissions(opener_, fs::perms::owner_all);
        pf::Workspace::sharedWorkspace().setOpenerCommand({opener_});
    }
    void TearDown() override
    {
        // The function is left first, while the server is still up: `service_` goes only with the
        // fixture, after TearDown. The opener and the defaults are shared by the whole process, so
        // they are put back for the next test.
        leaveFunction();
        pf::Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"});
        sharingtest::forgetGlimraDefaults();
        tearDownFunction();
    }
    std::string jpeg(const std::string& name, int w = 400, int h = 300) { return picture(name, w, h); }
    // Null when the setting area is of another kind. `plugin()` is dereferenced without a check,
    // so conditions that wait for the function test `plugin()` first, then `pane()`.
    TevSNSSettingAreaGlimra* pane() const { return dynamic_cast<TevSNSSettingAreaGlimra*>(plugin()->settingArea().get()); }
    TevSNSMgrGlimra* manager() const { return dynamic_cast<TevSNSMgrGlimra*>(plugin()->snsMgr().get()); }
    // Presses the progress dialog's Close button once the upload is complete.
    void closeTheCompletedProgress()
    {
        // A timer may still be pending when the test ends. The weak pointer expires with the
        // fixture, so the lambda returns before it touches `this`.
        std::weak_ptr<bool> alive = alive_;
        pf::performAfterDelay(
            nullptr, 0.05,
            [this, alive] {
                if (alive.expired())
                    return;
                auto* w = dynamic_cast<pf::Window*>(pf::modalWindow());
                // While the upload is still running there is no Close button, or no modal window
                // at all; both give null here and lead to another round of polling.
                if (auto* close = w ? buttonTitled(*w->contentView(), text("IDGZ_CLOSE")) : nullptr) {
                    // Marks that the Close button was found. Tests read the flag after the upload
                    // returns to tell a completed run from one that ended some other way.
                    completion_ = w->contentView() ? true : false;
                    close->performClick();
                    return;
                }
                closeTheCompletedProgress();
            },
            {}, {pf::kRunLoopCommonModes});
    }
    // A normal post of one file with ten pictures left today, in a task begun before.
    struct NormalPost {
        // Declared before the list so that it is destroyed after it; the list is given this view
        // by reference in `prepareNormalPost`.
        std::shared_ptr<pf::ScrollView> scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
        TevSNSUploadListController list;
        TevSNSUploadContext context;
    };
    // The callers start the upload directly and skip the preparation, so the file is put into the
    // context here as the one to send, as well as into the list. The same path in both means the
    // picture goes out as it lies on disk.
    static void prepareNormalPost(TevSNSSetting& setting, NormalPost& post, const std::string& file)
    {
        setting.setGlimraRemainImageCount(10);
        setting.setGlimraPostType(std::string(TevSNSSettingGlimraPostTypeNormal));
        setting.setGlimraClientTaskID(std::string("task-7"));
        post.list.addThumbnailViewIntoScrollView(*post.scroll);
        post.list.addFilesFromArray({file});
        post.context.setUploadFileArray({file});
    }
    std::vector<std::string> opened() const
    {
        std::vector<std::string> lines;
        // Before the first address is opened the file does not exist; the stream then fails at
        // once and the result is empty. That lets callers poll this method while the opener script
        // is still running.
        std::ifstream in(opened_);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    // Signs in on the served page from the function's sign-in window.
    void signInOnThePage(pf::testing::ModalScript& script)
    {
        // Only queues the answer; the body runs later, when the sign-in window becomes modal. A
        // failed ASSERT in it returns from the lambda alone, and the test itself goes on.
        script.answer("TevSNSGQLoginWindow", 0, [this](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(window);
            auto* button = buttonTitled(*window->contentView(), text("IDGZ_KL2_SIGN_IN"));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->keyEquivalent(), "\r") << "Return signs in";
            button->performClick();
            // The token in the key store is the sign that page, redirect and exchange are done.
            // The wait ends after 60 seconds at the latest, so callers that wait for the result
            // allow longer or check for less.
            spinUntil([&] { return keyring_->lookup(kTevUDSNSToken5).has_value(); }, 60);
            // The condition is never true, so the run loop simply turns for 0.3 seconds and work
            // that follows the stored token can finish before the answer returns.
            spinUntil([] { return false; }, 0.3);
        });
    }

    std::unique_ptr<FakeGlimra> service_;
    std::string opened_, opener_;
    // Its value is never read; what counts is that it dies with the fixture, which tells pending
    // timers to stop.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Set by `closeTheCompletedProgress` and never cleared there, so a test with several uploads
    // resets it before each run.
    bool completion_ = false;
};

} // namespace

// Each case makes its own manager, lets it issue an authorization address and hands it a result
// address built from the state in it. The result shows in three places: the error flags, the key
// store and the number of exchanges at the token endpoint.
TEST_F(Glimra, OnlyTheExactRedirectWithTheStateIssuedOnceGivesAToken)
{
    const std::string redirect = service_->redirect();
    // The last colon of the origin is the one before the port. The host suffix case needs the
    // server's real port, so that nothing but the host differs from the good address.
    const std::string port = service_->origin().substr(service_->origin().rfind(':') + 1);
    struct Case {
        const char* what;
        const char* grant;
        std::string url; // "STATE" stands for the state issued
        // `token` expects acceptance and a stored token, `denied` the report that the user
        // refused, and `replay` sends the same address twice and judges the second time.
        bool token, denied, replay;
    };
    // The refused addresses each depart from the good one in a single point, be it port, path,
    // host or state, so a failure names the check that is missing. The first case leaves a token
    // behind, and the later ones still expect the key store to be empty after a refusal.
    const Case cases[] = {
        {"exact", "code", redirect + "?code=gq-code&state=STATE", true, false, false},
        {"replayed state", "code", redirect + "?code=gq-code&state=STATE", false, false, true},
        {"other port", "code", "http://127.0.0.1:1/oauth/client/?code=gq-code&state=STATE", false, false, false},
        {"longer path", "code", redirect + "more/?code=gq-code&state=STATE", false, false, false},
        {"host suffix", "code", "http://127.0.0.1.evil.test:" + port + "/oauth/client/?code=gq-code&state=STATE", false, false, false},
        {"bad state", "code", redirect + "?code=gq-code&state=forged", false, false, false},
        {"access_denied", "code", redirect + "?error=ACCESS_DENIED&state=STATE", false, true, false},
        {"implicit", "token", redirect + "#access_token=gq-token-1&token_type=bearer&state=STATE", true, false, false},
        {"implicit, bad state", "token", redirect + "#access_token=gq-token-1&state=forged", false, false, false},
    };
    for (const auto& c : cases) {
        // Set before the manager is made, so the grant holds for everything the manager does in
        // this case.
        pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(c.grant), kTevUDSNSGQGrantType);
        TevSNSMgrGlimra manager;
        const std::string address = manager.authorizationURL();
        const auto q = queryOf(address.substr(address.find('?') + 1));
        ASSERT_EQ(q.at("redirect_uri"), redirect) << c.what;
        EXPECT_EQ(q.at("client_id"), "2d9f6b0c4e8a1d73b5c2f09e6a4d8b17") << c.what;
        EXPECT_EQ(q.at("response_type"), c.grant) << c.what;
        // The challenge belongs to the code grant alone; the implicit grant has no later exchange
        // in which a verifier could be checked against it.
        EXPECT_EQ(q.count("code_challenge"), std::string(c.grant) == "code" ? 1u : 0u) << c.what;
        // The page records the PKCE challenge.
        (void)pf::sendSynchronousRequest(address, "GET", 5);
        std::string url = c.url;
        // The search is case-sensitive, so the parameter name `state` is not touched. The two
        // forged addresses contain no STATE and go out as written.
        if (auto at = url.find("STATE"); at != std::string::npos)
            url.replace(at, 5, q.at("state"));
        bool isError = false, denied = false;
        // The first use has to succeed, otherwise the refusal of the second would prove nothing
        // about the state being used up.
        if (c.replay) {
            manager.setAuthorizationResultURL_isError_isUserDenied(url, &isError, &denied);
            ASSERT_FALSE(isError) << c.what << ": the first use";
        }
        // Counted after the first use of a replayed address, whose exchange is legitimate; only
        // what the judged call adds is compared below.
        const std::size_t exchanges = service_->requestsTo("/oauth/token/").size();
        manager.setAuthorizationResultURL_isError_isUserDenied(url, &isError, &denied);
        EXPECT_EQ(!isError, c.token) << c.what;
        EXPECT_EQ(denied, c.denied) << c.what;
        // After the replay the key store must be empty although the first use had just stored a
        // token, so a refused result also takes an earlier token away.
        EXPECT_EQ(keyring_->lookup(kTevUDSNSToken5).has_value(), c.token) << c.what;
        const bool exchanged = service_->requestsTo("/oauth/token/").size() > exchanges;
        // With the implicit grant the token comes in the fragment of the address itself, so
        // acceptance there must cause no exchange.
        EXPECT_EQ(exchanged, c.token && std::string(c.grant) == "code") << c.what << ": only an accepted code is exchanged";
    }
    // Accepted codes occur in the first case and in the first use of the replayed one, so the last
    // exchange recorded is the latter's.
    const auto exchange = service_->requestsTo("/oauth/token/").back();
    const auto form = queryOf(exchange.body);
    EXPECT_EQ(exchange.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(form.at("grant_type"), "authorization_code");
    EXPECT_EQ(form.at("redirect_uri"), redirect);
    // 43 is the shortest verifier PKCE allows. It is also what 32 random bytes give in base64url
    // without padding: 256 bits at 6 bits a character, rounded up.
    EXPECT_EQ(form.at("code_verifier").size(), 43u);
}

TEST_F(Glimra, AddressesAreHttpsOrLoopbackAndTheTestKeysOverride)
{
    struct Case {
        const char* what;
        std::optional<std::string> value;
        std::string expected;
    };
    const Case cases[] = {
        {"the registered address", std::nullopt, "https://api.glimra.tevarne.example/photopost/services/checkin/"},
        {"a loopback override", std::string("http://127.0.0.1:9/x/"), "http://127.0.0.1:9/x/photopost/services/checkin/"},
        {"plain http elsewhere", std::string("http://api.glimra.tevarne.example/"), ""},
        {"an empty override stands", std::string(""), ""},
    };
    // The key is set or removed before `registerDefaults`, since a registered value counts only
    // where none was set. Removing it in the first case clears any earlier override, and the empty
    // string of the last case is a set value that the registered address must not replace.
    for (const auto& c : cases) {
        if (c.value)
            pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(*c.value), kUDGlimraTestAPIHost);
        else
            pf::UserDefaults::standardUserDefaults().removeObjectForKey(kUDGlimraTestAPIHost);
        TevSNSMgrGlimra::registerDefaults();
        EXPECT_EQ(TevSNSMgrGlimra::checkInURL(), c.expected) << c.what;
    }
    // The web site is matched by its whole origin: a host that merely starts with the right name
    // fails, and so does the right host on another port.
    EXPECT_TRUE(TevSNSMgrGlimra::isWebSiteURL(service_->origin() + "/photo/1"));
    EXPECT_FALSE(TevSNSMgrGlimra::isWebSiteURL("https://glimra.tevarne.example.evil.net/"));
    EXPECT_FALSE(TevSNSMgrGlimra::isWebSiteURL("http://127.0.0.1:1/photo/1"));
}

// The sets are only counted here, so pictures of 8 x 8 pixels will do. Eleven files cover the
// largest case, one more than a set may hold.
TEST_F(Glimra, ValidationFollowsThePostTypeAndTheDaysRemainingCount)
{
    TevSNSMgrGlimra manager;
    std::vector<std::string> files;
    for (int i = 0; i < 11; ++i)
        files.push_back(jpeg("v" + std::to_string(i) + ".jpg", 8, 8));
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
    struct Case {
        const char* type;
        std::size_t pictures;
        std::int32_t remain;
        bool valid;
    };
    // A set needs 5 to 10 pictures and counts as one post, so 10 pictures pass with 10 left and
    // even an unknown count of -1 is let through; only 0 refuses it. A normal post needs a place
    // for each picture: 3 of 3 pass, 4 of 3 do not, and -1 refuses. "KUMI" shows that the case of
    // the type does not matter.
    const Case cases[] = {
        {"kumi", 4, 10, false}, {"kumi", 5, 10, true},  {"kumi", 10, 10, true}, {"kumi", 11, 10, false},
        {"KUMI", 5, -1, true},  {"kumi", 5, 0, false},  {"glimra", 3, 3, true}, {"glimra", 4, 3, false},
        {"glimra", 1, -1, false}, {"glimra", 1, 0, false},
    };
    for (const auto& c : cases) {
        TevSNSUploadListController list;
        list.addThumbnailViewIntoScrollView(*scroll);
        // Takes the first `c.pictures` files; a table entry above the 11 files made would run past
        // the end of the vector.
        list.addFilesFromArray(std::vector<std::string>(files.begin(), files.begin() + long(c.pictures)));
        TevSNSSetting s;
        s.setGlimraPostType(std::string(c.type));
        s.setGlimraRemainImageCount(c.remain);
        // The last argument is false, so a refusal must come back as a plain result; no script is
        // in place yet to answer an alert.
        EXPECT_EQ(manager.isValidSetting_uploadListController_canInteract(s, &list, false), c.valid)
            << c.type << " " << c.pictures << " of " << c.remain;
    }
    // With the user there, a refusal says why.
    TevSNSUploadListController list;
    list.addThumbnailViewIntoScrollView(*scroll);
    // Four pictures are one short of a set, the same refusal as the first row of the table, now
    // with interaction allowed.
    list.addFilesFromArray({files[0], files[1], files[2], files[3]});
    TevSNSSetting s;
    s.setGlimraPostType(std::string("kumi"));
    s.setGlimraRemainImageCount(10);
    pf::testing::ModalScript script;
    std::string said;
    answerAlertKeepingItsText(script, said);
    EXPECT_FALSE(manager.isValidSetting_uploadListController_canInteract(s, &list, true));
    EXPECT_TRUE(script.isFullyConsumed());
    // Searches rather than compares, so the alert may carry more than this sentence.
    EXPECT_NE(said.find(text("IDGZ_KL2_ERR_CAN_NOT_UPLOAD_ALBUM_TYPE")), std::string::npos) << said;
}

// Runs the preparation alone, without an upload, and compares the copy it puts into the context
// with the source by pixel size and by content.
TEST_F(Glimra, PreparedFilesKeepWithinTheServicesSizes)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    // The preparation checks in with the service, so it needs a token even though no picture is
    // sent here.
    ASSERT_TRUE(keyring_->store(kTevUDSNSToken5, FakeGlimra::kToken));
    // A JPEG of exactly n bytes: padding after its end marker.
    auto sized = [&](const std::string& name, std::uintmax_t n) {
        // `n` has to be at least the size of the plain JPEG, or the unsigned subtraction wraps.
        // Append mode leaves the picture in place, so its size is still right when it is read, and
        // the temporary stream is closed at the end of the statement, before the path is used.
        const std::string p = jpeg(name, 400, 300);
        std::ofstream(p, std::ios::app | std::ios::binary) << std::string(n - fs::file_size(p), '\0');
        return p;
    };
    struct Case {
        const char* what;
        std::string file;
        int code;
        bool ok;
        const char* alert;
        pf::Size size;
        bool sameBytes;
    };
    // The byte limit is exclusive: 15 x 1024 x 1024 = 15,728,640 is refused and one byte less
    // passes. The short side must reach 240 and the long side 320, so 239 x 400 fails on the first
    // and 300 x 300 on the second. At code 1 a picture is fitted into 800 x 600, 4000 x 3000
    // shrinking by 5, while 600 x 400 is not enlarged but still written anew.
    const Case cases[] = {
        {"15,728,639 bytes", sized("big1.jpg", 15728639), 4, true, nullptr, pf::Size(400, 300), true},
        {"15,728,640 bytes", sized("big2.jpg", 15728640), 4, false, "IDGZ_KL2_ERR_CAN_NOT_UPLOAD_FILE_SIZE", {}, false},
        {"240 x 320", jpeg("p1.jpg", 240, 320), 4, true, nullptr, pf::Size(240, 320), true},
        {"239 x 400", jpeg("p2.jpg", 239, 400), 4, false, "IDGZ_KL2_ERR_CAN_NOT_UPLOAD_PIXEL_SIZE", {}, false},
        {"300 x 300", jpeg("p3.jpg", 300, 300), 4, false, "IDGZ_KL2_ERR_CAN_NOT_UPLOAD_PIXEL_SIZE", {}, false},
        {"600 x 400 at code 1", jpeg("s1.jpg", 600, 400), 1, true, nullptr, pf::Size(600, 400), false},
        {"4000 x 3000 at code 1", jpeg("s2.jpg", 4000, 3000), 1, true, nullptr, pf::Size(800, 600), false},
    };
    d.setObject_forKey(pf::Value(false), "zrUDOptionSaveProfileKey");
    for (const auto& c : cases) {
        TevSNSMgrGlimra manager;
        // An upload is not started here, so the test makes the temporary directory itself before
        // it asks for the preparation.
        ASSERT_TRUE(manager.makeTemporarySubDirectory());
        auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
        TevSNSUploadListController list;
        list.addThumbnailViewIntoScrollView(*scroll);
        list.addFilesFromArray({c.file});
        ASSERT_EQ(list.count(), 1u) << c.what;
        TevSNSSetting setting;
        setting.setGlimraImageSize(c.code);
        TevSNSUploadContext context;
        pf::testing::ModalScript script;
        std::string said;
        // An answer is queued only where an alert is expected, so the check for a consumed script
        // below proves that the alert appeared.
        if (c.alert)
            answerAlertKeepingItsText(script, said);
        EXPECT_EQ(manager.prepareForUploadWithSetting_uploadListController_uploadContext(setting, &list, context), c.ok)
            << c.what;
        EXPECT_TRUE(script.isFullyConsumed()) << c.what;
        if (c.alert) {
            EXPECT_EQ(said, text(c.alert)) << c.what;
        }
        // A refused case has no copy to look at; its outcome is the return value and the alert
        // alone.
        if (c.ok) {
            ASSERT_EQ(context.uploadFileArray().size(), 1u) << c.what;
            const std::string copy = context.uploadFileArray()[0];
            EXPECT_EQ(ZRExifInfo::initWithPath(copy)->pixelsSize(), c.size) << c.what;
            std::ifstream a(c.file, std::ios::binary), b(copy, std::ios::binary);
            const std::string original((std::istreambuf_iterator<char>(a)), {}), made((std::istreambuf_iterator<char>(b)), {});
            // Compares two booleans instead of the strings, so a failure does not print fifteen
            // megabytes. For the padded file equality also means that the bytes after the end
            // marker were kept.
            EXPECT_EQ(original == made, c.sameBytes) << c.what;
        }
        // Runs for refused cases too, and only after the copy has been read.
        manager.cleanupForUploadWithSetting_uploadListController_uploadContext(setting, &list, context);
    }
    // The preparation's check-in is a bare form request with the token.
    const auto checkIns = service_->requestsTo("/photopost/services/checkin/");
    ASSERT_FALSE(checkIns.empty());
    EXPECT_EQ(checkIns[0].header("Authorization"), "Bearer gq-token-1");
    EXPECT_EQ(checkIns[0].body, "");
}

// Follows one user from the first sign-in to the opened result page, then goes through everything
// the server recorded. The whole order of requests is compared, so an additional or missing call
// fails the test as well.
TEST_F(Glimra, ANewMemberSignsInOnTheServedPageAndPostsASet)
{
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        // The first name has spaces and a letter outside ASCII, which must reach the multipart
        // header as the same bytes.
        files.push_back(jpeg(i == 0 ? "a 1 é.jpg" : "p" + std::to_string(i) + ".jpg"));
        // The first stays as written: its copy goes out byte for byte.
        auto exif = ZRExifInfo::initWithPath_readOnly(files.back(), false);
        // Four pictures start with the upload flag at 1, so finding 0 after the post shows that
        // the upload cleared it. Writing the flag changes the file, which is why the first
        // picture, compared byte for byte below, is left out.
        ASSERT_TRUE(exif && (i == 0 || exif->writeSNSUploadFlag(1)));
    }
    openWindow(5);
    {
        pf::testing::ModalScript script;
        // Queued before the tool button is pressed, since the sign-in window asks for its answer
        // as soon as the function opens without a token.
        signInOnThePage(script);
        window_->doPluginToolButton_tag(nullptr, 2207);
        // The 90 seconds leave room for the 60 that the sign-in answer may itself spend waiting.
        ASSERT_TRUE(spinUntil([&] { return plugin() && pane() && pane()->nicknameField()->stringValue() == "Ann & Bo"; }, 90))
            << "signed in on the page, the nickname shown";
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(pane()->remainCountField()->stringValue(), text("IDGZ_KL2_LIMIT_COUNT") + " 10");
    EXPECT_EQ(pane()->imageSizePopup()->selectedTag(), 4) << "the original size at first";
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken5), FakeGlimra::kToken);
    EXPECT_TRUE(service_->requestsTo("/oauth/client/").empty()) << "the redirect is caught, never loaded";
    // Tag 1 is the set, seen below as `type=kumi` in the begin request. Five pictures are the
    // least that it accepts, so the upload button becomes enabled.
    pane()->pictureTypeMatrix()->selectCellWithTag(1);
    plugin()->uploadListController()->addFilesFromArray(files);
    ASSERT_TRUE(plugin()->uploadButton()->isEnabled());
    // Has to be set before the upload, as the server hands the address out in the course of it.
    service_->setRedirectURL(service_->origin() + "/photo/set/1");
    // Scheduled first because `performClick` returns only when the upload is over and its progress
    // dialog closed.
    closeTheCompletedProgress();
    plugin()->uploadButton()->performClick();
    ASSERT_TRUE(completion_) << "the progress says the upload is complete";
    // The count goes from 10 to 9 although five pictures were sent.
    EXPECT_EQ(pane()->remainCountField()->stringValue(), text("IDGZ_KL2_LIMIT_COUNT") + " 9") << "a set counts once";
    for (const auto& p : files)
        EXPECT_EQ(ZRExifInfo::initWithPath(p)->snsUploadFlag(), 0u);
    // The opener is a command of its own, so its line may reach the file some time after the
    // upload has returned.
    ASSERT_TRUE(spinUntil([&] { return !opened().empty(); }, 10));
    EXPECT_EQ(opened().back(), service_->origin() + "/photo/set/1") << "the set's page on the web site";

    // The API requests, byte for byte.
    std::vector<std::pair<std::string, std::string>> api;
    for (const auto& r : service_->requests())
        if (r.path.rfind("/photopost/services/", 0) == 0 && r.path != "/photopost/services/upl/") {
            EXPECT_EQ(r.method, "POST") << r.path;
            EXPECT_EQ(r.header("Authorization"), "Bearer gq-token-1") << r.path;
            EXPECT_FALSE(r.hasHeader("Cookie")) << r.path;
            if (!r.body.empty()) {
                EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded") << r.path;
            }
            api.emplace_back(r.path, r.body);
        }
    // The requests up to the member call fill the pane after the sign-in. The next bare check-in
    // is the preparation's; then the upload checks in with the task's ID, begins the set and
    // checks out. Order and bodies have to match exactly.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/photopost/services/checkin/", ""},
        {"/photopost/services/member/", ""},
        {"/photopost/services/checkin/", ""},
        {"/photopost/services/checkin/", "mode=standby&client_task_id=task-7"},
        {"/photopost/services/begin/", "client_task_id=task-7&type=kumi"},
        {"/photopost/services/checkout/", "client_task_id=task-7"},
    };
    EXPECT_EQ(api, expected);
    const auto uploads = service_->requestsTo("/photopost/services/upl/");
    ASSERT_EQ(uploads.size(), 5u);
    const auto& u = uploads[0];
    EXPECT_EQ(u.header("Authorization"), "Bearer gq-token-1");
    const std::string type = u.header("Content-Type");
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u);
    // 30 is the length of "multipart/form-data; boundary=", so what remains is the boundary
    // itself.
    const std::string bd = type.substr(30);
    // The expected start of the body up to the first byte of the picture: the task's ID as a plain
    // field, then the header of the file part. The picture is looked for directly behind it.
    const std::string head = "--" + bd + "\r\nContent-Disposition: form-data; name=\"client_task_id\"\r\n\r\ntask-7\r\n--" + bd +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a 1 é.jpg\"\r\n"
                             "Content-Type: image/jpeg\r\n\r\n";
    EXPECT_EQ(u.body.substr(0, head.size()), head);
    EXPECT_EQ(u.body.find("Content-Transfer-Encoding"), std::string::npos);
    std::ifstream original(files[0], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(original)), {});
    EXPECT_EQ(u.body.substr(head.size(), bytes.size()), bytes) << "an upright JPEG at its original size goes as it is";
    // The closing delimiter is the boundary with four characters before it, CR LF and two hyphens,
    // and four after it, hence the size plus 8. Nothing may follow it.
    EXPECT_EQ(u.body.substr(u.body.size() - bd.size() - 8), "\r\n--" + bd + "--\r\n");

    std::ifstream settings(settingsFile());
    const std::string all((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_EQ(all.find(FakeGlimra::kToken), std::string::npos) << "the defaults never hold the token";
}

// Each row makes the service fail at one step and follows the consequences: the alert shown,
// whether the task is checked out, and whether the token and the task's ID survive. None of these
// answers costs the user the sign-in, unlike a 401.
TEST_F(Glimra, AnswersOfTheServiceDecideTheRunsEnd)
{
    ASSERT_TRUE(keyring_->store(kTevUDSNSToken5, FakeGlimra::kToken));
    struct Case {
        const char* what;
        std::string path, code;
        int status;
        const char* alert; // none: no alert
        bool checkOut;
        bool tokenKept;
    };
    // Both busy codes lead to the request to try again, the lower-case one included, while an
    // unknown code and a plain 500 share the general server error. Once the run has gone past the
    // self-introduction check it must check out, even when it failed.
    const Case cases[] = {
        {"busy at begin", "/photopost/services/begin/", "C030002", 200, "IDGZ_KL2_ERR_SERVER_PLEASE_TRY_AGAIN", true, true},
        {"busy at upload", "/photopost/services/upl/", "c030004", 200, "IDGZ_KL2_ERR_SERVER_PLEASE_TRY_AGAIN", true, true},
        {"another failure", "/photopost/services/upl/", "C099999", 200, "IDGM_ZR5_ERR_COMSRV", true, true},
        {"500", "/photopost/services/begin/", "", 500, "IDGM_ZR5_ERR_COMSRV", true, true},
        {"no self-introduction", "/photopost/services/checkin/", "C030005", 200, "IDGZ_KL2_ERR_NO_SELF_INTRODUCTION", false, true},
    };
    const std::string file = jpeg("one.jpg");
    for (const auto& c : cases) {
        // The server is shared by the rows, so the errors and the status of the row before are
        // cleared first; an empty code means no error.
        service_->setError("/photopost/services/begin/", "");
        service_->setError("/photopost/services/upl/", "");
        service_->setError("/photopost/services/checkin/", "");
        service_->setError(c.path, c.code);
        service_->apiStatus = 200;
        TevSNSMgrGlimra manager;
        auto setting = manager.setting();
        NormalPost post;
        prepareNormalPost(*setting, post, file);
        auto& list = post.list;
        auto& context = post.context;
        const std::size_t outs = service_->requestsTo("/photopost/services/checkout/").size();
        if (c.status != 200)
            service_->apiStatus = c.status; // the check-in fails as well
        pf::testing::ModalScript script;
        std::string said;
        answerAlertKeepingItsText(script, said);
        manager.uploadWithSetting_uploadListController_uploadContext(*setting, &list, context);
        EXPECT_TRUE(script.isFullyConsumed()) << c.what;
        EXPECT_EQ(said, text(c.alert)) << c.what;
        // Counts requests that arrived, not their success: in the 500 row the check-out is refused
        // as well but must still have been sent.
        EXPECT_EQ(service_->requestsTo("/photopost/services/checkout/").size() > outs, c.checkOut) << c.what;
        EXPECT_EQ(keyring_->lookup(kTevUDSNSToken5).has_value(), c.tokenKept) << c.what;
        // A member without a self-introduction keeps the task for the next try.
        EXPECT_EQ(setting->glimraClientTaskID().has_value(), !c.checkOut) << c.what;
    }
}

// Puts TLS in front of the same fake server and runs one upload twice, with and without the test
// authority among the trusted ones. What gets through is read from the server's own records behind
// the front.
TEST_F(Glimra, OverTLSTheUploadGoesThroughOnlyWithACertificateTheConnectionTrusts)
{
    ASSERT_TRUE(keyring_->store(kTevUDSNSToken5, FakeGlimra::kToken));
    const auto ca = pf::testing::TestCertificateAuthority::make(tempDir(), "glimra");
    ASSERT_FALSE(ca.caFile.empty()) << "openssl made the test authority";
    sharingtest::TLSFront front(tempDir(), ca, std::stoi(service_->origin().substr(17)));
    ASSERT_NE(front.port(), 0);
    // The API behind TLS.
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(front.origin() + "/"), kUDGlimraTestAPIHost);
    const std::string file = jpeg("tls.jpg");
    std::ifstream original(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(original)), {});
    struct Case {
        const char* what;
        bool trusted;
        std::vector<std::string> paths; // what reaches the server
        bool alert;
    };
    // Without trust not even the check-in arrives: the handshake fails before a request, and with
    // it the token, is sent.
    const Case cases[] = {
        {"trusted", true,
         {"/photopost/services/checkin/", "/photopost/services/begin/", "/photopost/services/upl/",
          "/photopost/services/checkout/"},
         false},
        {"not trusted", false, {}, true},
    };
    for (const auto& c : cases) {
        // Requests from this index on belong to the current case; the list goes on growing over
        // both.
        const std::size_t before = service_->requests().size();
        TevSNSMgrGlimra manager;
        // The authority is given to this manager's connection alone. The untrusted case comes
        // second with a new manager, so it would also notice trust carried over from the first.
        if (c.trusted)
            manager.connection()->setExtraTrustedCAFile(ca.caFile);
        auto setting = manager.setting();
        NormalPost post;
        prepareNormalPost(*setting, post, file);
        auto& list = post.list;
        auto& context = post.context;
        // Still true from the trusted run, it would hide a wrong result in the second one.
        completion_ = false;
        // The refused run answers its alert; the good one closes its completed progress.
        // Any other modal run is a problem of the script, never a wait for a click.
        pf::testing::ModalScript script;
        std::string said;
        if (c.alert)
            answerAlertKeepingItsText(script, said);
        else
            closeTheCompletedProgress();
        manager.uploadWithSetting_uploadListController_uploadContext(*setting, &list, context);
        EXPECT_TRUE(script.isFullyConsumed()) << c.what;
        EXPECT_TRUE(script.problems().empty()) << c.what << ": " << (script.problems().empty() ? "" : script.problems()[0]);
        EXPECT_EQ(completion_, !c.alert) << c.what;
        EXPECT_EQ(said, c.alert ? text("IDGM_ZR5_ERR_COMSRV") : std::string()) << c.what;
        // Kept as a local copy because `upload` points into it and is used after the loop.
        const auto all = service_->requests();
        std::vector<std::string> paths;
        const RecordedRequest* upload = nullptr;
        for (std::size_t i = before; i < all.size(); ++i) {
            paths.push_back(all[i].path);
            EXPECT_EQ(all[i].header("Authorization"), "Bearer gq-token-1") << c.what << " " << all[i].path;
            if (all[i].path == "/photopost/services/upl/")
                upload = &all[i];
        }
        EXPECT_EQ(paths, c.paths) << c.what;
        if (upload) {
            EXPECT_NE(upload->body.find(bytes), std::string::npos) << "the picture arrives whole through TLS";
        }
        EXPECT_EQ(context.uploadedFileCount(), c.trusted ? 1 : 0) << c.what;
    }
}

// The print address gets the login ID and UUID only if automatic sign-in is on and the last
// sign-in was today. The address is taken from the opener script, so nothing is loaded from it.
TEST_F(Glimra, OnlinePrintFromTheWindowTakesTheApplicationsPhotoStorageSignInOfTodayOnly)
{
    ASSERT_TRUE(keyring_->store(kTevUDSNSToken5, FakeGlimra::kToken));
    // The plug-in gets the sign-in data through the application's delegate. The object is local to
    // the test, so the delegate has to be unset again before it goes out of scope.
    ZRAppController app;
    pf::Application::sharedApplication().setApplicationDelegate(&app);
    jpeg("a.jpg");
    openWindow(1);
    window_->doPluginToolButton_tag(nullptr, 2207);
    ASSERT_TRUE(spinUntil([&] { return plugin() && pane() && pane()->nicknameField()->stringValue() == "Ann & Bo"; }, 60));
    ASSERT_TRUE(plugin()->respondsToOnlinePrint()) << "the function answers online print itself";
    auto& defaults = pf::UserDefaults::standardUserDefaults();
    defaults.setObject_forKey(pf::Value(std::string("https://print.test.invalid/order")), "TevUDOnlinePrintURL");
    app.setZKLoginID("m-4711");
    app.setZKUUID("uuid-9f3e");
    const double day = 24 * 3600;
    struct Case {
        const char* what;
        bool autoLogin;
        double signedInAgo; // seconds before now
        std::string opened;
    };
    const Case cases[] = {
        {"automatic sign-in off", false, 0, "https://print.test.invalid/order"},
        {"signed in today", true, 0, "https://print.test.invalid/order?loginid=m-4711&uuid=uuid-9f3e"},
        {"signed in yesterday", true, day, "https://print.test.invalid/order"},
    };
    for (const auto& c : cases) {
        defaults.setBool_forKey(c.autoLogin, kUDZKAutoLogin);
        // One day is 24 * 3600 = 86,400 seconds, so the last case lands at the same time yesterday
        // and does not depend on the hour at which the test runs.
        app.setZKLastLoginDate(pf::Date{pf::Date::now().secondsSinceReferenceDate - c.signedInAgo});
        // The opener's file keeps the lines of earlier cases; a larger count tells that the last
        // line is this case's.
        const std::size_t before = opened().size();
        window_->doPluginToolButton_tag(nullptr, 2210);
        ASSERT_TRUE(spinUntil([&] { return opened().size() > before; }, 10)) << c.what;
        EXPECT_EQ(opened().back(), c.opened) << c.what;
    }
    EXPECT_TRUE(service_->requestsTo("/photopost/services/checkout/").empty()) << "printing posts nothing";
    // The defaults outlive the test, so the sign-in switch and the print address are put back by
    // hand.
    defaults.setBool_forKey(false, kUDZKAutoLogin);
    defaults.removeObjectForKey("TevUDOnlinePrintURL");
    // The function is left while the delegate still exists; only then is the pointer to the local
    // object dropped.
    leaveFunction();
    pf::Application::sharedApplication().setApplicationDelegate(nullptr);
}

// Cancelling must not leave a task open at the service: the check-out still goes out once, and the
// redirect in its wake is fetched only if it lies on the service's own host.
TEST_F(Glimra, ACancelledUploadStillChecksOutAndFetchesTheRedirectOnTheServicesHost)
{
    ASSERT_TRUE(keyring_->store(kTevUDSNSToken5, FakeGlimra::kToken));
    std::vector<std::string> files = {jpeg("c1.jpg"), jpeg("c2.jpg"), jpeg("c3.jpg")};
    // Holds each upload for 300 milliseconds, so the poll every 5 milliseconds finds the first
    // picture still on its way.
    service_->uploadDelayMs = 300;
    struct Case {
        const char* what;
        std::string redirect;
        std::size_t fetches;
    };
    const Case cases[] = {
        {"on the service's host", service_->origin() + "/redirected/", 1},
        {"elsewhere", "http://127.0.0.2:1/redirected/", 0},
    };
    for (const auto& c : cases) {
        service_->setRedirectURL(c.redirect);
        TevSNSMgrGlimra manager;
        auto setting = manager.setting();
        setting->setGlimraRemainImageCount(10);
        setting->setGlimraPostType(std::string(TevSNSSettingGlimraPostTypeNormal));
        auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
        TevSNSUploadListController list;
        list.addThumbnailViewIntoScrollView(*scroll);
        list.addFilesFromArray(files);
        TevSNSUploadContext context;
        context.setUploadFileArray(files);
        // The server's records carry over from the first case to the second, so all three checks
        // work with differences from these counts.
        const std::size_t uploads = service_->requestsTo("/photopost/services/upl/").size();
        const std::size_t outs = service_->requestsTo("/photopost/services/checkout/").size();
        const std::size_t fetched = service_->requestsTo("/redirected/").size();
        // The user presses Cancel while the first picture goes out.
        std::weak_ptr<bool> alive = alive_;
        // Schedules itself until it has pressed Cancel. It refers to itself and to the variables
        // of this round by reference, so the chain has to end inside the upload call below; the
        // press is what ends it.
        std::function<void()> press = [&, alive] {
            if (alive.expired())
                return;
            auto* w = dynamic_cast<pf::Window*>(pf::modalWindow());
            auto* cancel = w ? buttonTitled(*w->contentView(), text("IDGZ_CANCEL")) : nullptr;
            // Waiting for a new upload request makes sure that the cancel falls into the sending
            // and not into the steps before it.
            if (cancel && service_->requestsTo("/photopost/services/upl/").size() > uploads)
                return cancel->performClick();
            pf::performAfterDelay(nullptr, 0.005, press, {}, {pf::kRunLoopCommonModes});
        };
        // The common modes let the timer fire while the progress dialog runs its modal session,
        // which is where the button exists.
        pf::performAfterDelay(nullptr, 0.005, press, {}, {pf::kRunLoopCommonModes});
        manager.uploadWithSetting_uploadListController_uploadContext(*setting, &list, context);
        EXPECT_TRUE(manager.didCancel()) << c.what;
        // With three files at most two may have been sent, which shows that the run broke off.
        EXPECT_LT(service_->requestsTo("/photopost/services/upl/").size() - uploads, files.size()) << c.what;
        EXPECT_EQ(service_->requestsTo("/photopost/services/checkout/").size(), outs + 1) << c.what;
        EXPECT_EQ(service_->requestsTo("/redirected/").size() - fetched, c.fetches) << c.what;
    }
}

// The server refuses every token, including the one that a fresh sign-in has just brought. One
// renewed sign-in is allowed for an action; the second refusal has to end the function instead of
// asking again.
TEST_F(Glimra, A401ClearsTheTokenAndBringsTheSignInBackOncePerAction)
{
    ASSERT_TRUE(keyring_->store(kTevUDSNSToken5, FakeGlimra::kToken));
    service_->refusesTokens = true;
    jpeg("a.jpg");
    openWindow(1);
    pf::testing::ModalScript script;
    // The sign-in on the page stores a token the service refuses again.
    signInOnThePage(script);
    // A second answer is queued so that a sign-in too many would be served and counted:
    // `remaining` goes from 2 to 1 in a correct run and to 0 in a loop.
    signInOnThePage(script);
    window_->doPluginToolButton_tag(nullptr, 2207);
    ASSERT_TRUE(spinUntil([&] { return script.remaining() < 2; }, 30)) << "the sign-in comes back after the refusal";
    ASSERT_TRUE(spinUntil([&] { return window_->getCurrentPluginType() == ZRPluginTypeBrowse; }, 30))
        << "the function ends after the second refusal";
    // Gives a late sign-in window one more second to appear before the remaining answers are
    // counted.
    spinUntil([] { return false; }, 1.0);
    EXPECT_EQ(script.remaining(), 1u) << "one sign-in, no loop of them";
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken5), std::nullopt) << "the refused token is gone";
    // The first token was put into the key store directly, so the one exchange is that of the
    // renewed sign-in.
    EXPECT_EQ(service_->requestsTo("/oauth/token/").size(), 1u);
}

// Covers the window's controls without an upload: the size steps of the work pane, the file names
// of the browse pane and the limits that the plug-in gives the split view for its dividers.
TEST_F(Glimra, TheWorkPaneStepsItsSizeTheBrowsePaneTogglesNamesAndTheDividerKeepsItsLimits)
{
    ASSERT_TRUE(keyring_->store(kTevUDSNSToken5, FakeGlimra::kToken));
    const std::string a = jpeg("a.jpg"), b = jpeg("b.jpg");
    openWindow(2);
    window_->doPluginToolButton_tag(nullptr, 2207);
    ASSERT_TRUE(spinUntil([&] { return plugin() && pane() && pane()->nicknameField()->stringValue() == "Ann & Bo"; }, 60));
    plugin()->uploadListController()->addFilesFromArray({a, b});
    auto work = plugin()->uploadListController()->workPaneThumbView();
    auto* slider = plugin()->thumbSizeSlider().get();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->doubleValue(), 160);
    struct Step {
        bool bigger;
        double from, to;
    };
    // The ends hold: 640 up stays 640 and 60 down stays 60. A value between two steps moves to the
    // next step in the direction asked for, so 130 down gives 120.
    const Step steps[] = {{false, 160, 120}, {true, 120, 160}, {true, 480, 640}, {true, 640, 640},
                          {false, 60, 60},   {false, 130, 120}};
    for (const auto& s : steps) {
        slider->setDoubleValue(s.from);
        if (s.bigger)
            plugin()->biggerThumbSize(nullptr);
        else
            plugin()->smallerThumbSize(nullptr);
        EXPECT_EQ(slider->doubleValue(), s.to) << s.from << (s.bigger ? " up" : " down");
        // The slider alone is not enough; the thumbnails in the work pane have to take the new
        // size as a square.
        EXPECT_EQ(work->thumbnailSize(), pf::Size(s.to, s.to)) << s.from;
    }

    // File names: the plug-in menu's item, its check mark and the service's own key.
    auto menu = plugin()->getPluginMenu().value_or(nullptr);
    ASSERT_TRUE(menu);
    std::shared_ptr<pf::MenuItem> names;
    for (const auto& i : menu->itemArray())
        if (i->tag() == 2244)
            names = i;
    ASSERT_TRUE(names);
    auto split = plugin()->thumbAreaSplitView();
    ASSERT_TRUE(split);
    const double H = split->frame().height(), D = split->dividerThickness();
    // Measured with the names still off, as the base for the comparison in the loop. The fallback
    // of -1 stands for no answer and fails the check against 60 further down.
    const double lowest = plugin()->splitView_constrainMinCoordinate_ofSubviewAt(*split, 1, 0).value_or(-1);
    // Every `performAction` toggles, so the order on, then off relies on names being off at the
    // start. It also leaves them off, which keeps `lowest` valid for the checks after the loop.
    for (bool on : {true, false}) {
        (void)names->performAction();
        EXPECT_EQ(pf::UserDefaults::standardUserDefaults().boolForKey("TevUDGlimraThumbShowFileName"), on);
        EXPECT_EQ(plugin()->thumbnailView()->getNeedDisplayName(), on);
        // Validation comes before the check mark is read, as it does when a menu is opened.
        EXPECT_TRUE(plugin()->validateMenuItem(*names).value_or(false));
        EXPECT_EQ(names->state(), on ? 1 : 0);
        const double low = plugin()->splitView_constrainMinCoordinate_ofSubviewAt(*split, 1, 0).value_or(-1);
        EXPECT_EQ(low > lowest, on) << "a caption line makes the browse pane's least height larger";
    }
    EXPECT_GE(lowest, 60) << "a row of 60-pixel thumbnails";
    const double high = plugin()->splitView_constrainMaxCoordinate_ofSubviewAt(*split, 1, 0).value_or(-1);
    // The same result for proposals of 1 and 9999 means that the limit comes from the layout and
    // not from where the divider is being dragged.
    EXPECT_EQ(plugin()->splitView_constrainMaxCoordinate_ofSubviewAt(*split, 9999, 0), high) << "the proposal does not enter";
    EXPECT_GT(high, lowest);
    // Height minus the divider's furthest position minus its thickness is the room left below it.
    // The half pixel allows for rounding.
    EXPECT_GE(H - high - D, plugin()->mainAreaMinHeight() - 0.5) << "the work area keeps its least height";
    EXPECT_EQ(plugin()->splitView_constrainMinCoordinate_ofSubviewAt(*split, 1, 1), plugin()->mainAreaMinHeight());
    // The second divider has a least position but no greatest of its own: the proposal of 123
    // comes back unchanged.
    EXPECT_EQ(plugin()->splitView_constrainMaxCoordinate_ofSubviewAt(*split, 123, 1), 123);
}
