// Flickr from the running function: an OAuth 1.0a and REST server on 127.0.0.1 in a
// thread of its own recording every byte, every signature checked again by
// python3-oauthlib's verifier, the key store on a private bus with gnome-keyring, the
// real web view offscreen, pictures on disk and the shared queue.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "sdk/ui/TevImageEditWindowController.h"
#include "plugins/sharing/TevSNSFlickerLoginWindowController.h"
#include "plugins/sharing/TevSNSMgrFlicker.h"
#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSSettingAreaFlicker.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/tests/FakeFlickr.h"
#include "plugins/sharing/tests/SharingFunctionFixture.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/PrivateKeyring.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "platform/PropertyList.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/TevJSON.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using pf::testing::RecordedRequest;
using sharingtest::FakeFlickr;
using sharingtest::oauthHeader;
using sharingtest::queryOf;

namespace {

// Every request given is checked by oauthlib's signature-only endpoint with the
// consumer secret and the secret of the token it names; prints what it refused.
const char* kVerifier = R"PY(
import json, sys
from oauthlib.oauth1 import SignatureOnlyEndpoint, RequestValidator

data = json.load(open(sys.argv[1]))

class Validator(RequestValidator):
    enforce_ssl = False
    dummy_client = 'dummy'
    dummy_request_token = 'dummy'
    dummy_access_token = 'dummy'
    def check_client_key(self, key): return True
    def check_nonce(self, nonce): return True
    def check_request_token(self, token): return True
    def check_access_token(self, token): return True
    def check_verifier(self, verifier): return True
    def validate_timestamp_and_nonce(self, *a, **k): return True
    def validate_client_key(self, key, request): return key == data['key']
    def get_client_secret(self, key, request): return data['secret']
    def get_access_token_secret(self, key, token, request): return data['tokens'].get(token, 'unknown')
    def get_request_token_secret(self, key, token, request): return data['tokens'].get(token, 'unknown')

endpoint = SignatureOnlyEndpoint(Validator())
refused = 0
for r in data['requests']:
    ok, _ = endpoint.validate_request(r['uri'], r['method'], r['body'] or None, r['headers'])
    if not ok:
        refused += 1
        print('refused', r['method'], r['uri'])
print('verified', len(data['requests']) - refused)
sys.exit(1 if refused else 0)
)PY";

class Flickr : public sharingtest::FunctionFixture {
protected:
    void SetUp() override
    {
        setUpFunction("flickr");
        service_ = std::make_unique<FakeFlickr>();
        // Redirects the manager's service addresses to the server just created; it has to happen
        // before a manager is used.
        sharingtest::pointDefaultsAt(*service_);
    }
    void TearDown() override
    {
        // Work still going on in the function ends before the redirected defaults are dropped, so
        // a late request cannot pick up other addresses.
        leaveFunction();
        sharingtest::forgetFlickrDefaults();
        tearDownFunction();
    }
    std::string jpeg(const std::string& name, int w = 64, int h = 48) { return picture(name, w, h); }
    // Null when another service's setting area is showing. As plugin() is not checked here,
    // callers ask for it first.
    TevSNSSettingAreaFlicker* pane() const { return dynamic_cast<TevSNSSettingAreaFlicker*>(plugin()->settingArea().get()); }
    // The size in the last frame header of the JPEG inside a body (the Exif thumbnail's comes first).
    static pf::Size jpegSize(const std::string& body)
    {
        pf::Size size;
        const auto start = body.find("\xFF\xD8");
        // Without a JPEG start marker the scan begins at the end, the loop does not run and the
        // default size is returned. The bound of i + 9 keeps the furthest byte read, i + 8, inside
        // the body.
        for (std::size_t i = start == std::string::npos ? body.size() : start; i + 9 < body.size(); ++i)
            if (body[i] == '\xFF' && (body[i + 1] == '\xC0' || body[i + 1] == '\xC2')) {
                // The cast to unsigned char comes first, because a plain char may be signed and a
                // byte such as 0xAB would then count as negative.
                auto byte = [&](std::size_t k) { return double(static_cast<unsigned char>(body[k])); };
                // After the two marker bytes come two of length and one of precision, then the
                // height and the width, high byte first. A width of 64 is stored as 00 40, giving
                // 0 * 256 + 64. A later frame header overwrites an earlier one.
                size = pf::Size(byte(i + 7) * 256 + byte(i + 8), byte(i + 5) * 256 + byte(i + 6));
            }
        return size;
    }
    bool storeTokens()
    {
        // The access token and its secret are useful just as a pair. The second is not stored when
        // the first fails, and callers assert on the combined result.
        return keyring_->store(kTevUDSNSToken2, "acc-token") && keyring_->store(kTevUDSNSToken3, "acc-secret");
    }
    std::vector<RecordedRequest> requestsTo(const std::string& path) const
    {
        // Works on the server's record in order of arrival, comparing the path without its query.
        // Callers use that order when they match requests with pictures.
        std::vector<RecordedRequest> out;
        for (const auto& r : service_->requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }
    // Runs oauthlib's verifier over the signed requests; its output.
    std::string verifiedByOAuthlib(const std::vector<RecordedRequest>& requests, int* status)
    {
        pf::Array list;
        for (const auto& r : requests) {
            // OAuth 1.0a signs the fields of a form-encoded body but not a multipart one. For
            // uploads the verifier therefore gets an empty body and no content type, and the
            // signed values are those in the query.
            const bool form = r.header("Content-Type") == "application/x-www-form-urlencoded";
            pf::Dictionary headers{{"Authorization", pf::Value(r.header("Authorization"))}};
            if (form)
                headers["Content-Type"] = pf::Value(r.header("Content-Type"));
            // The target includes the query, which is part of what was signed; the path alone
            // would make valid upload signatures fail.
            list.push_back(pf::Value(pf::Dictionary{{"uri", pf::Value(service_->origin() + r.target)},
                                                    {"method", pf::Value(r.method)},
                                                    {"body", pf::Value(form ? r.body : std::string())},
                                                    {"headers", pf::Value(headers)}}));
        }
        // Registers the defaults first, so the consumer key and secret read below are the ones the
        // manager signs with, even in a process that has not used a manager yet.
        TevSNSMgrFlicker::registerDefaults();
        auto& d = pf::UserDefaults::standardUserDefaults();
        const pf::Dictionary all{
            {"key", pf::Value(d.stringForKey(kTevUDSNSFLConsumerKey))},
            {"secret", pf::Value(d.stringForKey(kTevUDSNSFLConsumerSecret))},
            {"tokens", pf::Value(pf::Dictionary{{"req-token", pf::Value("req-secret")}, {"acc-token", pf::Value("acc-secret")}})},
            {"requests", pf::Value(list)}};
        const std::string json = tempDir() + "/requests.json", script = tempDir() + "/verify.py";
        // Both temporary streams are closed at the end of their statements, so the files are
        // complete on disk before Python starts.
        std::ofstream(json) << *TevJSON::jsonRepresentationWithDictionary(all);
        std::ofstream(script) << kVerifier;
        std::string out;
        // Standard error is merged into the output, so a Python failure appears in the text the
        // tests print. If the process cannot be started, status stays untouched, which is why the
        // main caller sets it to -1 beforehand.
        if (FILE* p = ::popen(("/usr/bin/python3 '" + script + "' '" + json + "' 2>&1").c_str(), "r")) {
            char buffer[512];
            // Reads to the end of the output before pclose waits for the process. A line longer
            // than the buffer comes in pieces, which are joined again here.
            while (std::fgets(buffer, sizeof buffer, p))
                out += buffer;
            *status = ::pclose(p);
        }
        return out;
    }

    std::unique_ptr<FakeFlickr> service_;
};

} // namespace

// Compares whole signatures with the published examples, then one base string character by
// character. That one also shows the method in capitals, the host in small letters, the default
// port 443 dropped and description sorted before title.
TEST(FlickrSigning, TheRFC5849Examples)
{
    struct Case {
        const char *what, *method, *url;
        std::vector<TevOAuthParameter> parameters;
        const char* tokenSecret;
        const char* signature;
    };
    const std::vector<TevOAuthParameter> common = {{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                                                   {"oauth_signature_method", "HMAC-SHA1"}};
    // Takes the row's own parameters by value and puts the shared ones behind them. The order is
    // free, because the base string sorts its parameters.
    auto with = [&](std::vector<TevOAuthParameter> own) {
        own.insert(own.end(), common.begin(), common.end());
        return own;
    };
    // The first row has no token yet, so its token secret is empty; the signing key is still the
    // consumer secret followed by "&". The last row's query parameters have to be counted with the
    // OAuth ones.
    const Case cases[] = {
        {"temporary credentials", "POST", "https://photos.example.net/initiate",
         with({{"oauth_timestamp", "137131200"}, {"oauth_nonce", "wIjqoS"}, {"oauth_callback", "http://printer.example.com/ready"}}),
         "", "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
        {"token credentials", "POST", "https://photos.example.net/token",
         with({{"oauth_token", "hh8y41x9cueuliin"}, {"oauth_timestamp", "137131201"}, {"oauth_nonce", "walatlh"},
               {"oauth_verifier", "hfdp7dh39dks9884"}}),
         "hdhd0244k9j7ao03", "gKgrFCywp7rO0OXSjdot/IHF7IU="},
        {"a protected resource with a query", "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original",
         with({{"oauth_token", "nnpp935s01sl7vtp"}, {"oauth_timestamp", "137131202"}, {"oauth_nonce", "chapoH"}}),
         "pfkkdhi9sl3r4s00", "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
    };
    for (const auto& c : cases) {
        // The base string is kept in a variable so that a failing signature can print it; a digest
        // alone would not show which part went wrong.
        const std::string base = TevSNSMgrFlicker::signatureBaseString(c.method, c.url, c.parameters);
        EXPECT_EQ(TevSNSMgrFlicker::signatureOf(base, "kd24iq12o263ja94", c.tokenSecret), c.signature) << c.what << "\n" << base;
    }
    // Names and values are encoded once in the list and again in the base string.
    EXPECT_EQ(TevSNSMgrFlicker::signatureBaseString("post", "https://API.example.test:443/services/upload",
                                                    {{"title", "a&b=c d é"}, {"description", "~x"}}),
              "POST&https%3A%2F%2Fapi.example.test%2Fservices%2Fupload&description%3D~x%26title%3Da%2526b%253Dc%2520d%2520%25C3%25A9");
    // A nonce must not repeat, or a server may refuse the second request as a replay. Two calls in
    // quick succession have to differ.
    EXPECT_NE(TevSNSMgrFlicker::newNonce(), TevSNSMgrFlicker::newNonce());
    EXPECT_EQ(TevSNSMgrFlicker::newNonce().size(), 32u);
}

TEST(FlickrAnswers, OnlyAnOkRspCountsAndEveryReaderTakesWhatItNames)
{
    auto data = [](const std::string& s) { return pf::Data(s.begin(), s.end()); };
    // The expected outputs are optional, so a row can tell "not named in the answer" from an empty
    // string.
    struct Case {
        const char* xml;
        bool ok, upload;
        std::optional<std::string> photo;
        bool created;
        std::optional<std::string> set, url;
        bool login;
        std::optional<std::string> user, name;
    };
    // The second row is the one to note: the reader returns false but still delivers the photo ID,
    // so callers must look at the result before the ID. Conversely the photoset row counts as a
    // successful upload answer without giving any photo ID.
    const Case cases[] = {
        {"<rsp stat=\"ok\"><photoid>11</photoid></rsp>", true, true, "11", true, std::nullopt, std::nullopt, true, std::nullopt, std::nullopt},
        {"<rsp stat=\"fail\"><photoid>11</photoid></rsp>", false, false, "11", false, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"<rsp stat=\"OK\"/>", false, false, std::nullopt, false, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"<answer stat=\"ok\"><photoid>1</photoid></answer>", false, false, std::nullopt, false, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"<rsp stat=\"ok\"><photoset id=\"7\" url=\"https://x.test/s/7\"/></rsp>", true, true, std::nullopt, true, "7", "https://x.test/s/7", true, std::nullopt, std::nullopt},
        {"<rsp stat=\"ok\"><user id=\"1@N\"><username>Ann &amp; Bo</username></user></rsp>", true, true, std::nullopt, true, std::nullopt, std::nullopt, true, "1@N", "Ann & Bo"},
        {"not xml", false, false, std::nullopt, false, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that every row starts with empty outputs; a value left from
        // the row before would hide a reader that writes nothing.
        std::optional<std::string> photo, set, url, user, name;
        EXPECT_EQ(TevSNSMgrFlicker::checkResponseData(data(c.xml)), c.ok) << c.xml;
        EXPECT_EQ(TevSNSMgrFlicker::checkUploadImageResponseData_photoID(data(c.xml), &photo), c.upload) << c.xml;
        EXPECT_EQ(photo, c.photo) << c.xml;
        EXPECT_EQ(TevSNSMgrFlicker::checkPhotoSetsCreateResponseData_photosetID_urlString(data(c.xml), &set, &url), c.created) << c.xml;
        EXPECT_EQ(set, c.set) << c.xml;
        EXPECT_EQ(url, c.url) << c.xml;
        // The user row also shows that the XML entity is resolved: "Ann &amp; Bo" in the answer
        // becomes "Ann & Bo" in the name.
        EXPECT_EQ(TevSNSMgrFlicker::checkTestLoginResponseData_userID_userName(data(c.xml), &user, &name), c.login) << c.xml;
        EXPECT_EQ(user, c.user) << c.xml;
        EXPECT_EQ(name, c.name) << c.xml;
    }
}

// The served page asks instead of redirecting: the callbacks of the table are the only
// ones the sign-in sees, so none can find its request token used up already.
TEST_F(Flickr, OnlyTheExactCallbackWithTheIssuedTokenOnceTakesTheVerifier)
{
    // Has to be set before the first row opens the page; otherwise the server would redirect at
    // once and a real callback would compete with the one under test.
    service_->authorizationAsks = true;
    TevSNSMgrFlicker manager;
    const std::string callback = service_->callback();
    // Takes the text after the last colon, which is the port; the first colon belongs to "http:".
    // The port is needed so that the host suffix row differs in the host alone.
    const std::string port = service_->origin().substr(service_->origin().rfind(':') + 1);
    struct Case {
        const char* what;
        std::string url;
        bool taken;
    };
    // The first four rows differ in the address, the last two in the query. A correct address with
    // another token, or without a verifier, must be refused just like a wrong address.
    const Case cases[] = {
        {"exact", callback + "?oauth_token=req-token&oauth_verifier=v-42", true},
        {"other port", "http://127.0.0.1:1/soft/kv20/check/index.html?oauth_token=req-token&oauth_verifier=v-42", false},
        {"longer path", callback + "/more?oauth_token=req-token&oauth_verifier=v-42", false},
        {"host suffix", "http://127.0.0.1.evil.test:" + port + "/soft/kv20/check/index.html?oauth_token=req-token&oauth_verifier=v-42", false},
        {"another token", callback + "?oauth_token=forged&oauth_verifier=v-42", false},
        {"no verifier", callback + "?oauth_token=req-token", false},
    };
    for (const auto& c : cases) {
        // Each row gets its own window and its own sign-in on the shared manager, so the refused
        // rows also run after a completed one.
        auto window = manager.newLoginWindowController();
        window->showWebView();
        manager.sendGetRequestTokenAndSecretTokenWithLoginWindowController(*window);
        // The callback is compared with the token the server issued, so the token has to have
        // arrived before any address is offered.
        ASSERT_TRUE(spinUntil([&] { return manager.issuedRequestToken() == "req-token"; }, 20)) << c.what;
        // The exact row has already caused an exchange, so the refused rows compare with the count
        // taken just before their call and not with zero.
        const std::size_t before = requestsTo("/services/oauth/access_token").size();
        EXPECT_EQ(manager.takeAuthorizationResultURL(c.url, *window), c.taken) << c.what;
        if (c.taken) {
            // Taking the callback just starts the exchange. The window ends when its answer has
            // been handled, and the stored values are read after that.
            ASSERT_TRUE(spinUntil([&] { return window->hasEnded(); }, 20)) << c.what;
            EXPECT_EQ(window->code(), 1) << c.what;
            EXPECT_EQ(keyring_->lookup(kTevUDSNSToken2), "acc-token");
            EXPECT_EQ(keyring_->lookup(kTevUDSNSToken3), "acc-secret");
            EXPECT_EQ(keyring_->lookup(kTevUDSNSToken4), "12345@N01");
            // The request token was used up by the first callback, so the same address is no
            // longer accepted although nothing in it has changed.
            EXPECT_FALSE(manager.takeAuthorizationResultURL(c.url, *window)) << "a replayed callback";
        } else
            EXPECT_EQ(requestsTo("/services/oauth/access_token").size(), before) << c.what << ": nothing sent";
        window->close();
    }
    const auto reqs = requestsTo("/services/oauth/request_token");
    ASSERT_FALSE(reqs.empty());
    const auto oauth = oauthHeader(reqs[0].header("Authorization"));
    EXPECT_EQ(reqs[0].target, "/services/oauth/request_token") << "no OAuth parameter in the address";
    EXPECT_EQ(oauth.at("oauth_callback"), callback);
    // Comparing the complete set of names also catches a surplus parameter. oauth_token is rightly
    // absent, as no token exists when the first request is made.
    std::set<std::string> names;
    for (const auto& [k, v] : oauth)
        names.insert(k);
    EXPECT_EQ(names, (std::set<std::string>{"oauth_callback", "oauth_consumer_key", "oauth_nonce", "oauth_signature",
                                            "oauth_signature_method", "oauth_timestamp", "oauth_version"}));
}

TEST_F(Flickr, ValidationKeepsTwoHundredPicturesAndSetNamesBelow65Characters)
{
    TevSNSMgrFlicker manager;
    manager.setInUploadTask(true); // no alerts
    std::vector<std::string> files;
    // One picture more than the limit, so that the rows can take the first 200 or all 201. Their
    // content plays no part in the check, hence the size of 8 by 8.
    for (int i = 0; i < 201; ++i)
        files.push_back(jpeg("v" + std::to_string(i) + ".jpg", 8, 8));
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
    struct Case {
        const char* what;
        std::size_t pictures;
        std::string set;
        bool valid;
    };
    // Each limit is tested on both sides: 200 and 201 pictures, and set names of 64 and 65
    // characters. The rows for names use a single picture so the count cannot be what decides.
    const Case cases[] = {
        {"200 without a set", 200, "", true},
        {"201", 201, "", false},
        {"a set of 64", 1, std::string(64, 's'), true},
        {"a set of 65", 1, std::string(65, 's'), false},
    };
    for (const auto& c : cases) {
        // A new list for each row, because added files accumulate and a reused list would carry
        // the pictures of the rows before.
        TevSNSUploadListController list;
        list.addThumbnailViewIntoScrollView(*scroll);
        list.addFilesFromArray(std::vector<std::string>(files.begin(), files.begin() + long(c.pictures)));
        // Makes sure that the list really took all the files; if it dropped one, the row with 201
        // would be testing 200.
        ASSERT_EQ(list.count(), c.pictures);
        TevSNSSetting s;
        s.setFlickrImageSetName(c.set);
        EXPECT_EQ(manager.isValidSetting_uploadListController_canInteract(s, &list, true), c.valid) << c.what;
    }
}

TEST_F(Flickr, TheCropComesFirstTheSizeCodeFitsTheLongerSideAndTheTurnFollows)
{
    const std::string src = jpeg("wide.jpg", 600, 400);
    struct Case {
        int code, angle;
        pf::Rect crop;
        int width, height;
    };
    // From 600 by 400, code 4 gives 1024 by 400 * 1024 / 600 = 682.7, rounded to 683. Code 3 gives
    // 800 by 533, which the quarter turn makes 533 by 800. The last crop, 200 by 100, grows to
    // 1024 by 512 before it is turned; scaling before cropping would have left it small.
    const Case cases[] = {
        {4, 0, pf::Rect(), 1024, 683},           {1, 0, pf::Rect(), 320, 213},
        {5, 0, pf::Rect(), 600, 400},            {3, 90, pf::Rect(), 533, 800},
        {5, 0, pf::Rect(0, 0, 300, 400), 300, 400}, {4, 90, pf::Rect(100, 50, 200, 100), 512, 1024},
    };
    for (const auto& c : cases) {
        // Code, angle and crop width together make the name unique: the two rows with code 5 and
        // angle 0 differ just in the crop width. No row can then read the result of another.
        const std::string dst = folder_ + "/out-" + std::to_string(c.code) + "-" + std::to_string(c.angle) + "-" +
                                std::to_string(int(c.crop.width())) + ".jpg";
        ASSERT_TRUE(TevSNSMgrFlicker::exportForFlickrWithSrcFilePath_tmpFilePath_autoImageCorrection_cropArea_rotationAngle_flickrImageSize(
            src, dst, false, c.crop, c.angle, c.code, false));
        // The dimensions come from the written file, so the check covers the saved result and not
        // an image in memory.
        auto image = TevSNSMgr::loadImage(dst);
        ASSERT_TRUE(image) << c.code;
        EXPECT_EQ(image->object()->GetWidth(), c.width) << c.code << " " << c.angle;
        EXPECT_EQ(image->object()->GetHeight(), c.height) << c.code << " " << c.angle;
    }
}

TEST_F(Flickr, PreparedCopiesLoseTheFlagAndCarryTheCataloguesLocationUnlessItIsRemoved)
{
    const std::string a = jpeg("located.jpg", 600, 400);
    {
        auto exif = ZRExifInfo::initWithPath_readOnly(a, false);
        ASSERT_TRUE(exif && exif->writeSNSUploadFlag(1));
        // The file says 10 and 20 while the catalogue is given 35.5 and 139.25. The numbers in the
        // copy thus show which of the two sources was used.
        ZRGPSProperty gps;
        gps.latitude = 10;
        gps.longitude = 20;
        ASSERT_TRUE(exif->writeGPSProperty(gps));
    }
    // The catalogue knows another place (the user moved the pin on the map).
    ASSERT_NO_FATAL_FAILURE(recordWithLocation(a, 35.5f, 139.25f));
    // Option -n prints plain numbers and -s3 the values alone, one to a line. A file without a
    // location prints nothing, and an error message would land in the compared text.
    auto exiftool = [](const std::string& file) {
        std::string out;
        if (FILE* p = ::popen(("/usr/bin/exiftool -n -s3 -GPSLatitude -GPSLongitude '" + file + "' 2>&1").c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p))
                out += buffer;
            ::pclose(p);
        }
        return out;
    };
    struct Case {
        bool removeGPS;
        const char* location;
    };
    // 35.5 and 139.25 have exact binary forms, so passing through float leaves their text
    // unchanged. With removal on, the output must be empty: neither the catalogue's place nor the
    // file's own may remain.
    for (const Case c : {Case{false, "35.5\n139.25\n"}, Case{true, ""}}) {
        auto manager = std::make_shared<TevSNSMgrFlicker>();
        ASSERT_TRUE(manager->makeTemporarySubDirectory());
        auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
        TevSNSUploadListController list;
        list.addThumbnailViewIntoScrollView(*scroll);
        list.addFilesFromArray({a});
        TevSNSSetting setting;
        setting.setShouldRemoveGPSData(c.removeGPS);
        setting.setFlickrImageSize(4);
        TevSNSUploadContext context;
        ASSERT_TRUE(manager->prepareForUploadWithSetting_uploadListController_uploadContext(setting, &list, context));
        // Asserted because the next line reads the first element.
        ASSERT_EQ(context.uploadFileArray().size(), 1u);
        const std::string copy = context.uploadFileArray()[0];
        // The context remembers that a flagged original was found, even though the prepared copy
        // no longer shows it.
        EXPECT_TRUE(context.isSNSUploadFlagFileIsAvailable());
        EXPECT_EQ(ZRExifInfo::initWithPath(copy)->snsUploadFlag(), 0u) << "no copy keeps the flag";
        EXPECT_EQ(ZRExifInfo::initWithPath(a)->snsUploadFlag(), 1u) << "the original keeps it until the upload";
        EXPECT_EQ(exiftool(copy), c.location) << c.removeGPS;
        auto image = TevSNSMgr::loadImage(copy);
        ASSERT_TRUE(image);
        // 600 by 400 at size code 4 gives 1024 by 683, so removing or replacing the location did
        // not skip the resizing.
        EXPECT_EQ(image->object()->GetWidth(), 1024);
        EXPECT_EQ(image->object()->GetHeight(), 683);
        // Clean-up deletes the prepared copy, so everything read from it has to be checked before
        // this call.
        manager->cleanupForUploadWithSetting_uploadListController_uploadContext(setting, &list, context);
        EXPECT_FALSE(fs::exists(copy));
    }
}

TEST_F(Flickr, ANewUserSignsInOnTheServedPageAndUploadsIntoASet)
{
    const std::string a = jpeg("a.jpg"), b = jpeg("b é.jpg");
    for (const auto& p : {a, b}) {
        auto exif = ZRExifInfo::initWithPath_readOnly(p, false);
        // Both originals start flagged, which gives the check for cleared flags after the upload
        // something to prove.
        ASSERT_TRUE(exif && exif->writeSNSUploadFlag(1));
    }
    openWindow(2);
    {
        pf::testing::ModalScript script;
        // Runs while the sign-in window is modal. An assertion that fails in here leaves just this
        // callback, so the wait for the user's name further down is what stops the test.
        script.answer("TevSNSFLLoginWindow", 0, [this](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(window);
            auto* button = buttonTitled(*window->contentView(), "Sign In");
            ASSERT_TRUE(button);
            button->performClick();
            // The exchange is the last sign-in request. The wait with a condition that is never
            // true then gives its answer time to be processed before the window is let go.
            spinUntil([&] { return !requestsTo("/services/oauth/access_token").empty(); }, 60);
            spinUntil([] { return false; }, 1);
        });
        window_->doPluginToolButton_tag(nullptr, 2102);
        ASSERT_TRUE(spinUntil([&] { return plugin() && pane() && pane()->userNameField()->stringValue() == "Ann Example"; }, 90))
            << "signed in on the page, the user's name shown";
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken2), "acc-token");
    EXPECT_TRUE(requestsTo("/soft/kv20/check/index.html").empty()) << "the callback is caught, never loaded";
    ASSERT_EQ(requestsTo("/services/oauth/authorize").size(), 1u);
    EXPECT_EQ(requestsTo("/services/oauth/authorize")[0].target, "/services/oauth/authorize?oauth_token=req-token&perms=write");

    // Quotes, spaces and an ampersand in the name test the encoding of the form body; an ampersand
    // sent as it is would split the title into two fields.
    pane()->newSetNameField()->setStringValue("Trip \"2\" & more");
    // Tag 0 is the private choice. With friends on and family off, the uploads must carry
    // is_public=0, is_friend=1 and is_family=0.
    pane()->privacyTypeMatrix()->selectCellWithTag(0);
    pane()->friendsCanSeeCheck()->setState(1);
    pane()->familyCanSeeCheck()->setState(0);
    // Values set from code do not count as editing by themselves, so the pane is told, and then
    // updates which controls are enabled.
    pane()->didEdit();
    EXPECT_TRUE(pane()->friendsCanSeeCheck()->isEnabled()) << "a private upload asks about friends and family";
    plugin()->uploadListController()->addFilesFromArray({a, b});
    ASSERT_TRUE(plugin()->uploadButton()->isEnabled());
    // The first picture gets a title, a description and a crop in its edit dialog,
    // opened from the work pane's context menu.
    {
        auto work = plugin()->uploadListController()->workPaneThumbView();
        auto first = work->thumbnailAtIndex(0);
        // The expected requests below depend on this order: the first picture is the one with the
        // title, the description and the crop.
        ASSERT_TRUE(first && first->fullPath() == a);
        // Selected before the menu is requested, because the edit command works on the selected
        // picture.
        work->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification({first}, first, false, true);
        auto menu = plugin()->contextMenuFor(work.get());
        ASSERT_TRUE(menu);
        std::shared_ptr<pf::MenuItem> edit;
        // The item is found by its tag, which does not change with the language or wording of its
        // title.
        for (const auto& i : menu->itemArray())
            if (i->tag() == 130)
                edit = i;
        ASSERT_TRUE(edit);
        EXPECT_TRUE(plugin()->validateMenuItem(*edit).value_or(false));
        pf::testing::ModalScript script;
        // Registered before the menu item is performed, since that call does not come back until
        // the modal dialog has ended.
        script.answer("TevImageEditWindow", 0, [&](pf::ModalWindow&) {
            auto* dialog = plugin()->uploadListController()->editWindow();
            ASSERT_TRUE(dialog);
            EXPECT_FALSE(dialog->titleField()->isHidden());
            EXPECT_FALSE(dialog->cropButton()->isHidden());
            // "Harbour & sea " is 14 bytes, so with 300 more the text has 314 and is cut to 256.
            // The shorter title set afterwards is the one that is uploaded.
            dialog->setTitle("Harbour & sea " + std::string(300, 'x'));
            EXPECT_EQ(dialog->title().size(), 256u) << "the title keeps 256 bytes";
            dialog->setTitle("Harbour & sea");
            dialog->setDescription("Boats = é");
            // The left half of the 64 by 48 picture. The size found in the uploaded JPEG later
            // shows that the crop reached the exported file.
            dialog->setCropRect(pf::Rect(0, 0, 32, 48));
            dialog->ok();
        });
        (void)edit->performAction();
        EXPECT_TRUE(script.isFullyConsumed());
        // After the dialog has closed, the title and the description live on the thumbnail while
        // the crop is kept by the list under the picture's index. The upload gathers them from
        // both places.
        EXPECT_EQ(first->optionalLine1(), "Harbour & sea");
        EXPECT_EQ(first->optionalLine2(), "Boats = é");
        EXPECT_EQ(plugin()->uploadListController()->cropAreaAtIndex(0), pf::Rect(0, 0, 32, 48));
    }
    // Prepares the usage log before the click, because the counts are read as soon as the task is
    // queued and without waiting for its end.
    countUsage();
    auto task = clickUpload();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->serviceName(), "Flickr");
    // The usage counts: one Flickr upload of two files.
    EXPECT_EQ(usageCounts(), (std::map<std::int64_t, std::int64_t>{{262, 1}, {273, 2}}));
    ASSERT_TRUE(spinUntil([&] { return task->isFinished(); }, 60));
    EXPECT_FALSE(task->hasFailed());
    EXPECT_EQ(task->currentCount(), 2);
    EXPECT_EQ(task->uploadContext()->status(), 0);
    EXPECT_EQ(task->completePageURL(), "https://www.example.test/photos/ann/sets/777/") << "the set's page";
    for (const auto& p : {a, b})
        EXPECT_EQ(ZRExifInfo::initWithPath(p)->snsUploadFlag(), 0u) << "flags cleared once the pictures are stored";

    // The requests, byte for byte.
    const auto uploads = requestsTo("/services/upload");
    ASSERT_EQ(uploads.size(), 2u);
    // The parameters stand in alphabetical order with spaces as %20. The second picture was never
    // edited: its title is the file name without the extension, and the description is left out
    // altogether instead of being sent empty.
    const std::string targets[] = {
        "/services/upload?description=Boats%20%3D%20%C3%A9&is_family=0&is_friend=1&is_public=0&title=Harbour%20%26%20sea",
        "/services/upload?is_family=0&is_friend=1&is_public=0&title=b%20%C3%A9"};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& u = uploads[i];
        EXPECT_EQ(u.method, "POST");
        EXPECT_EQ(u.target, targets[i]);
        const std::string type = u.header("Content-Type");
        ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u);
        // The prefix checked above is 30 characters long, so the rest is the boundary.
        const std::string bd = type.substr(30);
        const std::string title = i == 0 ? "Harbour & sea" : "b é";
        const std::string described =
            i == 0 ? "--" + bd + "\r\nContent-Disposition: form-data; name=\"description\"\r\n\r\nBoats = é\r\n" : "";
        // The parts repeat the query's parameters in the same order but with raw values, since
        // percent-encoding belongs to addresses. The text stops at the opening quote of the file
        // name, which is left unchecked.
        const std::string head = described + "--" + bd + "\r\nContent-Disposition: form-data; name=\"is_family\"\r\n\r\n0\r\n--" + bd +
                                 "\r\nContent-Disposition: form-data; name=\"is_friend\"\r\n\r\n1\r\n--" + bd +
                                 "\r\nContent-Disposition: form-data; name=\"is_public\"\r\n\r\n0\r\n--" + bd +
                                 "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\n" + title + "\r\n--" + bd +
                                 "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"";
        EXPECT_EQ(u.body.substr(0, head.size()), head);
        // Starts with the quote that closes the file name and ends with the JPEG start marker, so
        // no byte may slip in between the part's header and the picture.
        EXPECT_NE(u.body.find("\"\r\nContent-Type: image/jpeg\r\n\r\n\xFF\xD8"), std::string::npos);
        EXPECT_EQ(u.body.substr(u.body.size() - bd.size() - 8), "\r\n--" + bd + "--\r\n");
        EXPECT_FALSE(u.hasHeader("Cookie"));
    }
    // The same reader returns the full 64 by 48 for the second picture, which shows that the crop
    // applies to one picture and not to the whole list.
    EXPECT_EQ(jpegSize(uploads[0].body), pf::Size(32, 48)) << "the crop of the edit dialog";
    EXPECT_EQ(jpegSize(uploads[1].body), pf::Size(64, 48));
    std::vector<std::string> bodies;
    for (const auto& r : requestsTo("/services/rest")) {
        EXPECT_EQ(r.target, "/services/rest") << "no parameter in the address";
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_FALSE(r.hasHeader("Cookie"));
        bodies.push_back(r.body);
    }
    // A set is created with a first picture in it, so photo 1 goes into the create call and just
    // photo 2 needs addPhoto. Set 777 and both photo IDs come from the server's earlier answers,
    // which fixes this order.
    EXPECT_EQ(bodies, (std::vector<std::string>{
                          "method=flickr.test.login",
                          "method=flickr.photosets.create&title=Trip%20%222%22%20%26%20more&primary_photo_id=1",
                          "method=flickr.photosets.addPhoto&photoset_id=777&photo_id=2"}));

    // Every signed request passes oauthlib's verifier.
    std::vector<RecordedRequest> signedRequests;
    for (const auto& r : service_->requests())
        if (r.hasHeader("Authorization"))
            signedRequests.push_back(r);
    // The seven are the request token, the access token, the login test, two uploads, the creation
    // of the set and one added photo. The authorization page is loaded by the web view without a
    // signature.
    EXPECT_EQ(signedRequests.size(), 7u);
    int status = -1;
    const std::string out = verifiedByOAuthlib(signedRequests, &status);
    EXPECT_EQ(status, 0) << out;
    // The exact text rules out warnings and refused lines as well as a wrong number.
    EXPECT_EQ(out, "verified 7\n");
    // A parameter changed after signing is refused.
    auto forged = signedRequests.back();
    // The last signed request is the addPhoto call. Ten characters are exchanged for ten while the
    // signature in the header stays the same, so the verifier's own computation must now disagree.
    // This shows that the checks above are able to fail.
    forged.body.replace(forged.body.find("photo_id=2"), 10, "photo_id=3");
    EXPECT_NE(verifiedByOAuthlib({forged}, &status).find("refused POST"), std::string::npos);
    EXPECT_NE(status, 0);

    std::ifstream settings(settingsFile());
    const std::string all((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    // Looks for the access token and both secrets after a complete sign-in and upload, when every
    // one of them has been in use.
    for (const char* secret : {"acc-token", "acc-secret", "req-secret"})
        EXPECT_EQ(all.find(secret), std::string::npos) << "the defaults never hold " << secret;
}

TEST_F(Flickr, StoredTokensTheServiceRefusesAreClearedAndTheSignInOpens)
{
    ASSERT_TRUE(storeTokens());
    // Set before the window opens, because the stored tokens are tried as soon as the function is
    // entered.
    service_->acceptsTokens = false;
    jpeg("a.jpg");
    openWindow(1);
    pf::testing::ModalScript script;
    bool asked = false;
    // The callback just notes that the window came up and presses nothing. The answer 0 then ends
    // it without a sign-in, so no new tokens can appear in the store.
    script.answer("TevSNSFLLoginWindow", 0, [&](pf::ModalWindow&) { asked = true; });
    window_->doPluginToolButton_tag(nullptr, 2102);
    // The window opens only after the service has refused the tokens, so the test waits for it
    // before reading the store.
    ASSERT_TRUE(spinUntil([&] { return asked; }, 30)) << "the sign-in window opens";
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken2), std::nullopt);
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken3), std::nullopt);
    const auto rest = requestsTo("/services/rest");
    ASSERT_EQ(rest.size(), 1u);
    // Stored tokens are tried with test.echo, while a fresh sign-in is followed by test.login. A
    // single echo means that nothing more was attempted with the refused tokens.
    EXPECT_EQ(rest[0].body, "method=flickr.test.echo");
}

TEST_F(Flickr, FailuresInATaskFailItKeepTheFlagsAndA401SignsOut)
{
    struct Case {
        const char* what;
        int status;
        bool proof;
        bool tokenKept;
    };
    // A refused token, a server error, and a good status whose answer says the upload failed. The
    // last row makes sure the body is read and the status alone is not believed.
    const Case cases[] = {
        {"401", 401, true, false},
        {"500", 500, true, true},
        {"200 with a failed rsp", 200, false, true},
    };
    for (const auto& c : cases) {
        // Both values are stored again in every row, since the 401 row removes them.
        ASSERT_TRUE(storeTokens());
        service_->uploadStatus = c.status;
        service_->uploadProof = c.proof;
        const std::string a = jpeg(std::string("f-") + c.what + ".jpg");
        {
            auto exif = ZRExifInfo::initWithPath_readOnly(a, false);
            ASSERT_TRUE(exif && exif->writeSNSUploadFlag(1));
        }
        auto manager = std::make_shared<TevSNSMgrFlicker>();
        ASSERT_TRUE(manager->makeTemporarySubDirectory());
        // The copy plays the part of a prepared picture. The flag stays on the original, so the
        // two files can be followed separately after the failure.
        const std::string prepared = manager->temporaryFileForFile(a);
        fs::copy_file(a, prepared);
        auto setting = std::make_shared<TevSNSSetting>();
        // With a set name given, a picture wrongly counted as stored would lead to a call that
        // creates the set; the count of REST requests would then rise.
        setting->setFlickrImageSetName(std::string("Kept"));
        manager->setSetting(setting);
        manager->setInUploadTask(true);
        auto context = std::make_shared<TevSNSUploadContext>();
        context->setUploadFileArray({prepared});
        context->setSetting(setting);
        auto thumb = std::make_shared<TevKV3Thumbnail>();
        thumb->setFullPath_thumbKind(a, kTevThumbKindImage);
        auto task = std::make_shared<TevSNSUploadOperation>();
        task->setUploadContext(context);
        task->setAllThumbs({thumb});
        task->setSnsMgr(manager);
        // Taken before the task is queued, because the server's record runs on through all the
        // rows.
        const std::size_t setCalls = requestsTo("/services/rest").size();
        ASSERT_TRUE(TevOperationQueue::sharedQueue()->addUploadOperation(task));
        ASSERT_TRUE(spinUntil([&] { return task->isFinished(); }, 60)) << c.what;
        EXPECT_TRUE(task->hasFailed()) << c.what;
        EXPECT_NE(context->status(), 0) << c.what;
        EXPECT_EQ(task->currentCount(), 0) << c.what << ": nothing counts without the service's proof";
        EXPECT_EQ(requestsTo("/services/rest").size(), setCalls) << c.what << ": no set for a picture not stored";
        EXPECT_EQ(ZRExifInfo::initWithPath(a)->snsUploadFlag(), 1u) << c.what;
        // Even a failed task removes its prepared copy, possibly a moment after it reports its
        // end, hence the wait.
        EXPECT_TRUE(spinUntil([&] { return !fs::exists(prepared); }, 10)) << c.what;
        EXPECT_EQ(keyring_->lookup(kTevUDSNSToken2).has_value(), c.tokenKept) << c.what;
        // The token and its secret must go or stay together; one without the other could not sign
        // a request.
        EXPECT_EQ(keyring_->lookup(kTevUDSNSToken3).has_value(), c.tokenKept) << c.what;
    }
}
