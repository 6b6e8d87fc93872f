// Facebook from the running function: a Graph API and sign-in server on 127.0.0.1 in a
// thread of its own recording every byte, the key store on a private bus with
// gnome-keyring, the real web view offscreen, pictures on disk and the shared queue.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "plugins/sharing/tests/SharingFunctionFixture.h"
#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSFacebookLoginWindowController.h"
#include "plugins/sharing/TevSNSMgrFacebook.h"
#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSSettingAreaFacebook.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/tests/FakeFacebook.h"

#include "platform/Bundle.h"
#include "platform/Digest.h"
#include "platform/UserDefaults.h"
#include "platform/net/URLConnection.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/PrivateKeyring.h"
#include "platform/testing/RecordingHTTPServer.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/TevBase64.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using pf::testing::RecordedRequest;
using pf::testing::Reply;
using sharingtest::FakeFacebook;
using sharingtest::queryOf;

namespace {

// The window, the bundle, the key store and the folder are the shared fixture's.
class Facebook : public sharingtest::FunctionFixture {
protected:
    void SetUp() override
    {
        // An unset and an empty XDG_CACHE_HOME are treated alike: both fall back to /var/tmp. The
        // emptiness test must follow the null test, because getenv returns null for an unset
        // variable.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        setUpFunction("facebook", cache && *cache ? cache : "/var/tmp");
        service_ = std::make_unique<FakeFacebook>();
        // The defaults take their addresses from the running server, so this comes after the
        // server exists and before a test creates a manager or opens the window.
        sharingtest::pointDefaultsAt(*service_);
    }
    void TearDown() override
    {
        // The function is left first, while the server and the redirected defaults still exist.
        // The server itself is a member, so it outlives the whole of TearDown and anything still
        // talking to it there.
        leaveFunction();
        sharingtest::forgetDefaults();
        tearDownFunction();
    }
    std::string jpeg(const std::string& name) { return picture(name, 64, 48); }
    // Gives null when the current setting area is not the Facebook one. It dereferences plugin()
    // without a check, so the waiting loops below test plugin() before they call it.
    TevSNSSettingAreaFacebook* pane() const { return dynamic_cast<TevSNSSettingAreaFacebook*>(plugin()->settingArea().get()); }

    std::unique_ptr<FakeFacebook> service_;
};

} // namespace

TEST(SharingPKCE, TheChallengeOfTheRFC7636Example)
{
    // The challenge is the SHA-256 digest of the verifier's ASCII characters in base64url without
    // padding: 32 bytes become 43 characters. Ordinary base64 would differ in the "-" and "_"
    // characters and would end in "=".
    EXPECT_EQ(snsaddress::pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// One manager runs through the whole table and gets a new authorization address in every row. The
// rows test the address match, the state and the denial separately, and the key store shows after
// each whether a token was granted.
TEST_F(Facebook, OnlyTheExactRedirectWithTheIssuedStateOnceSignsIn)
{
    TevSNSMgrFacebook manager;
    const std::string redirect = service_->origin() + "/connect/login_success.html";
    // Differs from the real redirect in the port alone, so a comparison of just host and path
    // would wrongly accept it.
    const std::string otherPort = "http://127.0.0.1:1/connect/login_success.html";
    struct Case {
        const char* what;
        // The address is built by a function because the state becomes known only when the row
        // asks for its authorization URL. The rows that test something other than the state thus
        // carry a valid one.
        std::function<std::string(const std::string& state)> url;
        bool signedIn, denied;
    };
    const Case cases[] = {
        {"exact", [&](const std::string& s) { return redirect + "?code=granted-code&state=" + s; }, true, false},
        {"other port", [&](const std::string& s) { return otherPort + "?code=granted-code&state=" + s; }, false, false},
        {"longer path", [&](const std::string& s) { return redirect + "/more?code=granted-code&state=" + s; }, false, false},
        {"host suffix", [&](const std::string& s) {
             return "http://127.0.0.1.evil.test:" + std::to_string(std::stoi(service_->origin().substr(17))) +
                    "/connect/login_success.html?code=granted-code&state=" + s;
         }, false, false},
        {"bad state", [&](const std::string&) { return redirect + "?code=granted-code&state=forged"; }, false, false},
        {"denied", [&](const std::string& s) { return redirect + "?error=access_denied&error_reason=user_denied&state=" + s; }, false, true},
    };
    for (const auto& c : cases) {
        const std::string authorize = manager.authorizationURL();
        // Everything after the question mark is split into names and values. The at() calls below
        // throw when a parameter is absent, which fails the test at that point.
        const auto q = queryOf(authorize.substr(authorize.find('?') + 1));
        EXPECT_EQ(q.at("response_type"), "code");
        EXPECT_EQ(q.at("code_challenge_method"), "S256");
        // The manager keeps the verifier and sends out just its digest. The two must belong
        // together, or the token exchange that follows would be refused by a server that checks
        // them.
        EXPECT_EQ(q.at("code_challenge"), snsaddress::pkceChallenge(manager.codeVerifier()));
        // The server sees the challenge as the dialog would.
        (void)pf::sendSynchronousRequest(authorize, "GET", 5);
        bool isError = false, denied = false;
        const std::string url = c.url(q.at("state"));
        // This question concerns the address alone. "bad state" and "denied" therefore match
        // although neither signs in, while the other port, the longer path and the other host do
        // not match.
        EXPECT_EQ(manager.isAuthorizationResultURL(url), std::string(c.what) == "exact" || std::string(c.what) == "bad state" ||
                                                             std::string(c.what) == "denied")
            << c.what;
        // The call is made even for addresses the previous check turned down, so the method has to
        // report an error for them by itself and must not rely on its caller having filtered them.
        manager.setAuthorizationResultURL_isError_isUserDenied(url, &isError, &denied);
        EXPECT_EQ(!isError, c.signedIn) << c.what;
        EXPECT_EQ(denied, c.denied) << c.what;
        // The explicit optional gives both branches of the conditional a common type; a plain
        // string literal and nullopt have none. The token is expected in the store after the exact
        // row and nowhere else.
        EXPECT_EQ(keyring_->lookup(kTevUDSNSToken), c.signedIn ? std::optional<std::string>("EAAB-issued") : std::nullopt) << c.what;
        if (c.signedIn) {
            // The same answer again: the state is spent.
            manager.setAuthorizationResultURL_isError_isUserDenied(url, &isError, &denied);
            EXPECT_TRUE(isError) << "a replayed state";
            // The failed replay also removes the token that the first answer had stored. The
            // remaining rows therefore start from an empty store, which their nullopt expectation
            // depends on.
            EXPECT_EQ(keyring_->lookup(kTevUDSNSToken), std::nullopt);
        }
    }
    // By now the token has been issued and removed again, so this looks for any trace the
    // successful row left in the settings file. The stream iterators read the file unchanged,
    // white space included.
    std::ifstream settings(settingsFile());
    std::string all((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("EAAB-issued"), std::string::npos) << "the defaults never hold the token";
}

TEST_F(Facebook, TheInformationNamesTheUserAndOffersOnlyAlbumsThatTakePictures)
{
    // The token goes into the store before the manager collects anything, so the requests can be
    // authorized without a sign-in.
    ASSERT_TRUE(keyring_->store(kTevUDSNSToken, "EAAB-issued"));
    TevSNSMgrFacebook manager;
    // Counts the notifications instead of setting a flag, so that a second one can be told from
    // the first.
    struct Collected : TevSNSMgrDelegate {
        int done = 0;
        void snsMgrDidCollectInformation(TevSNSMgr&) override { ++done; }
    } delegate;
    manager.setDelegate(&delegate);
    manager.beginCollectInformation();
    ASSERT_TRUE(spinUntil([&] { return delegate.done == 1; }, 20));
    // The wait above ends at the first notification. Running the loop a little longer gives a
    // duplicate time to arrive, without which the count of one would prove little.
    pf::RunLoop::currentRunLoop().runForTimeInterval(0.2);
    EXPECT_EQ(delegate.done, 1) << "told once";
    auto s = manager.setting();
    EXPECT_EQ(s->userName(), "Ann Example");
    EXPECT_EQ(s->facebookPhotoAlbumNameList(), (std::vector<std::string>{"Cats(7)", "Trip(150)"}));
    std::vector<std::string> offsets;
    for (const auto& r : service_->requests())
        if (r.path == "/me/albums") {
            // The offsets are kept in the order of arrival, so the comparison below checks both
            // the step of 25 and the number of pages asked for.
            offsets.push_back(queryOf(r.query).at("offset"));
            EXPECT_EQ(r.header("Authorization"), "OAuth EAAB-issued");
            EXPECT_FALSE(r.hasHeader("Cookie"));
        }
    EXPECT_EQ(offsets, (std::vector<std::string>{"0", "25"})) << "a page of skipped albums ends the paging";

    // The pane offers the default album first, then the albums.
    TevSNSSettingAreaFacebook area;
    // This pane belongs to no window; it is filled directly from the collected setting, which
    // keeps the check independent of the function.
    area.informationDidUpdate(*s);
    EXPECT_EQ(area.userNameField()->stringValue(), "Ann Example");
    EXPECT_EQ(area.albumPopup()->itemTitles(), (std::vector<std::string>{"TEVARNE Lumio 3 album", "Cats(7)", "Trip(150)"}));
    // Item 0 is the default album, so item 2 is the second real album, "Trip(150)". The second
    // update refills the pop-up with the same titles and must not fall back to item 0.
    area.albumPopup()->selectItemAtIndex(2);
    area.informationDidUpdate(*s);
    EXPECT_EQ(area.albumPopup()->indexOfSelectedItem(), 2) << "the chosen album stays chosen";
    area.albumTypeMatrix()->selectCellWithTag(1);
    TevSNSSetting collected;
    area.collectOptionIntoSetting(collected);
    // The pane writes the user's choice, and the raw album data is copied in by the test. The
    // selected album's ID is read once both are present, as it comes from matching the choice with
    // that data.
    collected.setFacebookPhotoAlbumRawDataList(s->facebookPhotoAlbumRawDataList());
    EXPECT_EQ(collected.facebookSelectedPhotoAlbumID(), "6");
    area.albumPopup()->selectItemAtIndex(0);
    // The matrix still has cell 1 selected and the setting still holds the earlier choice. Type 0
    // must therefore come from item 0 of the pop-up and overwrite what the first collection wrote.
    area.collectOptionIntoSetting(collected);
    EXPECT_EQ(collected.facebookPhotoAlbumType(), 0) << "the default album does not exist yet: it is made";
    EXPECT_EQ(collected.facebookNewPhotoAlbumName(), "TEVARNE Lumio 3 album");
}

TEST_F(Facebook, ValidationKeepsAlbumsWithinTwoHundredPicturesAndNamesWithin64Bytes)
{
    TevSNSMgrFacebook manager;
    manager.setInUploadTask(true); // no alerts
    std::vector<std::string> files;
    // Three pictures set the limit for the rows below: 197 + 3 = 200 still fits an existing album,
    // 198 + 3 = 201 does not.
    for (int i = 0; i < 3; ++i)
        files.push_back(jpeg("v" + std::to_string(i) + ".jpg"));
    TevSNSUploadListController list;
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
    // The list gets its thumbnail view before the files are added. Both stay the same for the
    // whole table, so just the setting varies between rows.
    list.addThumbnailViewIntoScrollView(*scroll);
    list.addFilesFromArray(files);
    struct Case {
        const char* what;
        std::int32_t type;
        std::string name;
        std::int64_t albumCount;
        bool valid;
    };
    // The name limit counts UTF-8 bytes, not characters. "é" takes two, so 62 letters and "é" make
    // exactly 64 bytes, while 63 letters and "é" make 65 bytes although they are 64 characters.
    const Case cases[] = {
        {"new album", 0, "Holiday", 0, true},
        {"new album without name", 0, "", 0, false},
        {"name of 64 bytes", 0, std::string(62, 'a') + "é", 0, true},
        {"name of 65 bytes", 0, std::string(63, 'a') + "é", 0, false},
        {"existing with room", 1, "", 197, true},
        {"existing one too many", 1, "", 198, false},
        {"unknown type", 2, "x", 0, false},
    };
    for (const auto& c : cases) {
        TevSNSSetting s;
        s.setFacebookPhotoAlbumType(c.type);
        s.setFacebookNewPhotoAlbumName(c.name);
        s.setFacebookPhotoAlbumRawDataList({{{"id", pf::Value("9")}, {"count", pf::Value(c.albumCount)}}});
        if (c.type == 2) {
            // The manager is silenced by its upload-task state, yet an unknown type raises an
            // alert all the same. The script answers it, since a modal alert would otherwise hold
            // the test, and its consumption proves the alert appeared.
            pf::testing::ModalScript script;
            script.answer(pf::AlertFirstButtonReturn);
            EXPECT_FALSE(manager.isValidSetting_uploadListController_canInteract(s, &list, true));
            EXPECT_TRUE(script.isFullyConsumed()) << "an unknown album type is always told";
            // The row is finished here; the general check below would raise the alert again with
            // no script to answer it.
            continue;
        }
        EXPECT_EQ(manager.isValidSetting_uploadListController_canInteract(s, &list, true), c.valid) << c.what;
    }
}

TEST_F(Facebook, MultipartFileNamesAreQuotedAndEscaped)
{
    struct Case {
        std::string name, quoted;
    };
    // A quote or a line break would end the quoted file name or the header line early, so they
    // become %22, %0D and %0A. A backslash is doubled, and UTF-8 bytes pass through as they are.
    const Case cases[] = {
        {"plain.jpg", "plain.jpg"},
        {"say \"hi\".jpg", "say %22hi%22.jpg"},
        {"back\\slash.jpg", "back\\\\slash.jpg"},
        {"café.jpg", "café.jpg"},
        {"two\r\nlines.jpg", "two%0D%0Alines.jpg"},
    };
    for (const auto& c : cases) {
        const std::string file = folder_ + "/" + c.name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before photoBody reads it.
        std::ofstream(file) << "JPEG";
        auto body = TevSNSMgrFacebook::photoBody("BOUNDARY", "a \"message\"", file)->contents();
        ASSERT_TRUE(body);
        // The whole body is compared, so a missing line break between parts fails too. The quotes
        // in the message stay unescaped because they stand in a part's content, where just the
        // boundary has a meaning.
        EXPECT_EQ(*body, "--BOUNDARY\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\na \"message\"\r\n"
                         "--BOUNDARY\r\nContent-Disposition: form-data; name=\"source\"; filename=\"" + c.quoted +
                         "\"\r\nContent-Type: image/jpeg\r\n\r\nJPEG\r\n--BOUNDARY--\r\n") << c.name;
    }
}

TEST_F(Facebook, AnUploadFromTheFunctionCreatesTheAlbumSendsEachPictureAndCompletesItsTask)
{
    ASSERT_TRUE(keyring_->store(kTevUDSNSToken, "EAAB-issued"));
    // The quotes in the second name carry the escaping rule through a complete upload; its part
    // header is checked near the end.
    const std::string a = jpeg("a.jpg"), b = jpeg("b \"2\".jpg");
    for (const auto& p : {a, b}) {
        auto exif = ZRExifInfo::initWithPath_readOnly(p, false);
        // Both originals carry the upload flag beforehand, so that finding it cleared at the end
        // shows the task did it. The file is opened with readOnly false because the flag is
        // written into it.
        ASSERT_TRUE(exif && exif->writeSNSUploadFlag(1));
    }
    openWindow(2);
    window_->doPluginToolButton_tag(nullptr, 2101);
    // The order of the conditions matters: pane() dereferences plugin(), and the pop-up exists
    // just when the pane does. Three items are the default album and the two albums the server
    // offers.
    ASSERT_TRUE(spinUntil([&] { return plugin() && pane() && pane()->albumPopup()->numberOfItems() == 3; }, 30))
        << "signed in by the stored token, the albums offered";
    EXPECT_EQ(pane()->userNameField()->stringValue(), "Ann Example");

    pane()->albumTypeMatrix()->selectCellWithTag(0);
    pane()->albumNameField()->setStringValue("Holiday");
    // The matrix and the field were set from code, so the pane is told to bring its controls up to
    // date before the upload button is examined.
    pane()->adjustEnableOfControls();
    plugin()->uploadListController()->addFilesFromArray({a, b});
    ASSERT_TRUE(plugin()->uploadButton()->isEnabled());
    auto task = clickUpload();
    EXPECT_TRUE(plugin()->uploadListController()->isEmpty()) << "the list empties once the task is queued";
    ASSERT_TRUE(task);
    EXPECT_EQ(task->serviceName(), "Facebook");
    ASSERT_TRUE(spinUntil([&] { return task->isFinished(); }, 60));
    // A task finishes whether it succeeded or not, so the end of the wait says nothing about the
    // result. Failure, counts and status are checked one by one.
    EXPECT_FALSE(task->hasFailed());
    EXPECT_EQ(task->totalCount(), 2);
    EXPECT_EQ(task->currentCount(), 2);
    EXPECT_EQ(task->uploadContext()->status(), 0);

    std::vector<RecordedRequest> creations, photos;
    for (const auto& r : service_->requests()) {
        // Listing the albums uses the same path with GET, hence the check of the method. The
        // pictures are expected under 555, the ID under which the server created the album.
        if (r.method == "POST" && r.path == "/me/albums")
            creations.push_back(r);
        if (r.method == "POST" && r.path == "/555/photos")
            photos.push_back(r);
        EXPECT_FALSE(r.hasHeader("Cookie")) << r.target;
    }
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0].target, "/me/albums") << "no parameter in the address";
    EXPECT_EQ(creations[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // Decoded, the privacy value is the JSON object {"value":"ALL_FRIENDS"}. The empty message is
    // still sent as a field.
    EXPECT_EQ(creations[0].body, "name=Holiday&message=&privacy=%7B%22value%22%3A%22ALL_FRIENDS%22%7D")
        << "the name without a line feed";
    EXPECT_EQ(creations[0].header("User-Agent"), "FacebookConnect");
    ASSERT_EQ(photos.size(), 2u);
    for (const auto& p : photos) {
        EXPECT_EQ(p.header("Authorization"), "OAuth EAAB-issued");
        const std::string type = p.header("Content-Type");
        ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u);
        // "multipart/form-data; boundary=" has 30 characters; what follows is the boundary used in
        // the body.
        const std::string boundary = type.substr(30);
        EXPECT_EQ(p.body.rfind("--" + boundary + "\r\n", 0), 0u);
        EXPECT_NE(p.body.find("name=\"source\"; filename=\""), std::string::npos);
        EXPECT_NE(p.body.find("\xFF\xD8"), std::string::npos) << "the prepared JPEG is in the body";
        // The closing delimiter is the boundary with four characters before it, a line break and
        // two hyphens, and four after it, two hyphens and a line break: hence the length plus 8.
        EXPECT_EQ(p.body.substr(p.body.size() - boundary.size() - 8), "\r\n--" + boundary + "--\r\n");
    }
    EXPECT_NE(photos[1].body.find("filename=\"b %222%22.jpg\""), std::string::npos);
    // The files are opened anew, so this reads what is on disk and not what an earlier object
    // remembers.
    for (const auto& p : {a, b})
        EXPECT_EQ(ZRExifInfo::initWithPath(p)->snsUploadFlag(), 0u) << "flags cleared once the pictures are stored";
}

// The task is put together by hand, without the window or the pane, so every row starts the upload
// from a known state and the photo request is what fails.
TEST_F(Facebook, FailuresInATaskFailItKeepTheFlagsAndA401SignsOut)
{
    struct Case {
        const char* what;
        int status;
        bool proof;
        bool tokenKept;
    };
    // The first two rows fail by status although the answer's proof is switched on; the third has
    // a good status and no proof. Neither condition may be enough for success on its own.
    const Case cases[] = {
        {"401", 401, true, false},
        {"500", 500, true, true},
        {"200 without the picture's id", 200, false, true},
    };
    for (const auto& c : cases) {
        // The 401 row removes the token, so it is stored again for each row. The server is shared
        // as well, which is why both of its settings are written every time.
        ASSERT_TRUE(keyring_->store(kTevUDSNSToken, "EAAB-issued"));
        service_->photoStatus = c.status;
        service_->photoProof = c.proof;
        const std::string a = jpeg(std::string("f-") + c.what + ".jpg");
        {
            auto exif = ZRExifInfo::initWithPath_readOnly(a, false);
            ASSERT_TRUE(exif && exif->writeSNSUploadFlag(1));
        }
        auto manager = std::make_shared<TevSNSMgrFacebook>();
        // The subdirectory has to exist before a path inside it can receive the copy. The copy
        // stands in the place of a picture the normal preparation would have made.
        ASSERT_TRUE(manager->makeTemporarySubDirectory());
        const std::string prepared = manager->temporaryFileForFile(a);
        fs::copy_file(a, prepared);
        auto setting = std::make_shared<TevSNSSetting>();
        // Type 1 with album 555 uses an existing album, so no album is created and no other
        // request can be the cause of the failure.
        setting->setFacebookPhotoAlbumType(1);
        setting->setFacebookPhotoAlbumRawDataList({{{"id", pf::Value("555")}, {"name", pf::Value("Cats")}, {"count", pf::Value(1)}}});
        manager->setSetting(setting);
        manager->setInUploadTask(true);
        auto context = std::make_shared<TevSNSUploadContext>();
        context->setUploadFileArray({prepared});
        context->setSetting(setting);
        auto thumb = std::make_shared<TevKV3Thumbnail>();
        // The thumbnail names the original and the context names the prepared copy. The flag is
        // looked for on the first, and the second is what gets sent and later removed.
        thumb->setFullPath_thumbKind(a, kTevThumbKindImage);
        auto task = std::make_shared<TevSNSUploadOperation>();
        task->setUploadContext(context);
        task->setAllThumbs({thumb});
        task->setSnsMgr(manager);
        ASSERT_TRUE(TevOperationQueue::sharedQueue()->addUploadOperation(task));
        ASSERT_TRUE(spinUntil([&] { return task->isFinished(); }, 60)) << c.what;
        EXPECT_TRUE(task->hasFailed()) << c.what;
        EXPECT_NE(context->status(), 0) << c.what;
        EXPECT_EQ(task->currentCount(), 0) << c.what << ": nothing counts without the service's proof";
        EXPECT_EQ(ZRExifInfo::initWithPath(a)->snsUploadFlag(), 1u) << c.what;
        // The copy may be removed shortly after the task reports its end, so the check waits
        // instead of looking once.
        EXPECT_TRUE(spinUntil([&] { return !fs::exists(prepared); }, 10)) << c.what;
        // A 401 means the token itself was refused, so it is dropped. The other two failures say
        // nothing about the token and must leave the user signed in.
        EXPECT_EQ(keyring_->lookup(kTevUDSNSToken).has_value(), c.tokenKept) << c.what;
    }
}

TEST_F(Facebook, ANewUserSignsInOnTheServedPageInTheWebView)
{
    jpeg("a.jpg");
    openWindow(1);
    // The script is ready before the tool button is pressed, because the sign-in window runs
    // modally and nothing after that press could reach its button in time. No token is stored
    // here, so the window has to open.
    pf::testing::ModalScript script;
    // The sign-in window's first pass: the user presses Sign In.
    script.answer("TevSNSFBLoginWindow", 0, [this](pf::ModalWindow& w) {
        auto* window = dynamic_cast<pf::Window*>(&w);
        ASSERT_TRUE(window);
        auto* button = buttonTitled(*window->contentView(), "Sign In");
        ASSERT_TRUE(button);
        button->performClick();
        // The page loads, the server redirects back, the window stops its run.
        auto exchanged = [&] {
            for (const auto& r : service_->requests())
                if (r.path == "/oauth/access_token")
                    return true;
            return false;
        };
        spinUntil(exchanged, 60);
        // The condition never becomes true, so this simply runs the loop for its full time. The
        // answer to the token request can then arrive and be handled before the callback returns.
        spinUntil([] { return false; }, 1);
    });
    window_->doPluginToolButton_tag(nullptr, 2101);
    ASSERT_TRUE(spinUntil([&] { return plugin() && pane() && pane()->albumPopup()->numberOfItems() == 3; }, 90))
        << "signed in on the page, the albums collected";
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken), "EAAB-issued");
    bool sawDialog = false, sawRedirect = false;
    // The requests are gathered in two flags because their order and number do not matter here:
    // the dialog was visited, and the redirect address never reached the server.
    for (const auto& r : service_->requests()) {
        sawDialog = sawDialog || r.path == "/dialog/oauth";
        sawRedirect = sawRedirect || r.path == "/connect/login_success.html";
    }
    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(sawRedirect) << "the redirect is caught, never loaded";
}
