// The photo storage service from the running function: an XML server on 127.0.0.1 in
// threads of its own recording every byte, request bodies read again by Python's
// xml.etree, camera JPEGs written by exiftool and read back by exiftool and djpeg, the
// key store on a private bus with gnome-keyring, the shared queue and the real browse
// window with the plug-in from its bundle.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/shell/ZRAppController.h"

#include "plugins/sharing/TevSNSMgrZK.h"
#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSSettingAreaZK.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/TevSNSZKAlbumInfo.h"
#include "plugins/sharing/TevSNSZKLoginWindowController.h"
#include "plugins/sharing/tests/FakeZK.h"
#include "plugins/sharing/tests/SharingFunctionFixture.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/PrivateKeyring.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRLinkView.h"
#include "sdk/ui/ZRStringFormatter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using pf::testing::RecordedRequest;
using sharingtest::FakeZK;

namespace {

// The output of a command line (its status through *status).
std::string run(const std::string& command, int* status = nullptr)
{
    // Standard error is joined to the output, so a tool's complaint shows up in the compared text.
    // If popen fails, the result is empty and *status is left untouched, which is why callers
    // start it at -1 and then expect 0.
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        // The value is the raw one from pclose, not an exit code: 0 means a normal exit with
        // status 0, and an exit status of 1 arrives as 256.
        const int s = ::pclose(p);
        if (status)
            *status = s;
    }
    return out;
}

// Wraps a string in single quotes for the shell. Nothing is special inside them except the quote
// itself, which closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The standard defaults of this process in a folder of its own, so that tests running
// beside it in other processes never take in its settings (nor it theirs); gone at exit.
void privateStandardDefaults()
{
    // The static string doubles as the mark that the work is done. Every test's SetUp calls this
    // function, but only the first successful call in a process makes a folder; when mkdtemp fails
    // it stays empty and the next call tries again.
    static std::string folder;
    if (!folder.empty())
        return;
    // This must be a writable array, since mkdtemp replaces the six X characters in place with the
    // name it has chosen.
    char pattern[] = "/tmp/lumio-zk-config-XXXXXX";
    if (!::mkdtemp(pattern))
        return;
    folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // The static string is constructed before this handler is registered, so at exit the handler
    // runs first and still finds the folder's name. It needs no capture because the string has
    // static storage.
    std::atexit([] { std::filesystem::remove_all(folder); });
}

// The settings as the next start reads them: the standard file and the window's.
std::string storedSettings(const std::string& windowSettings)
{
    // Writes pending changes out first; the files read below would otherwise lack values that so
    // far exist only in memory.
    pf::UserDefaults::standardUserDefaults().synchronize();
    std::string all;
    // Both files go into one string, so a single search covers them. A file that cannot be opened
    // adds nothing, so callers also look for a key that must be there before they trust that a
    // secret is absent.
    for (const auto& path : {pf::UserDefaults::filePathForDomain(pf::UserDefaults::kApplicationDomain), windowSettings}) {
        std::ifstream in(path, std::ios::binary);
        all += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return all;
}

// The window, the bundle, the key store and the folder are the shared fixture's.
class ZK : public sharingtest::FunctionFixture {
protected:
    // The order matters. The private settings folder is chosen before the fixture's code can touch
    // the defaults, and the service must exist before the defaults can be pointed at it.
    void SetUp() override
    {
        privateStandardDefaults();
        setUpFunction("zk");
        service_ = std::make_unique<FakeZK>();
        sharingtest::pointDefaultsAt(*service_);
        // Each test starts with automatic sign-in off. A test that wants credentials kept has to
        // turn it on itself, through the manager or by ticking the box in the window.
        pf::UserDefaults::standardUserDefaults().setBool_forKey(false, kUDZKAutoLogin);
    }
    // Leaves the function while the service still answers, because service_ is destroyed only with
    // the fixture object, after TearDown has returned. The delegate is cleared because some tests
    // set it to a controller that is local to their body.
    void TearDown() override
    {
        leaveFunction();
        pf::Application::sharedApplication().setApplicationDelegate(nullptr);
        sharingtest::forgetZKDefaults();
        tearDownFunction();
    }
    std::string jpeg(const std::string& name, int w = 64, int h = 48) { return picture(name, w, h); }
    // A camera's JPEG (Exif with a Make) of noise, with the given tags written by exiftool.
    std::string cameraJPEG(const std::string& name, const std::string& tags = {}, int w = 96, int h = 64)
    {
        // The tags are put into the command unquoted so that the shell splits them into separate
        // options. A caller may therefore pass several in one string, but no value containing
        // spaces or shell characters; only the path is quoted.
        const std::string p = folder_ + "/" + name;
        EXPECT_TRUE(browsetest::writeNoiseJPEG(p, w, h, 7));
        int status = -1;
        const std::string out = run("exiftool -q -overwrite_original -Make=TestCam -Model=T1 " + tags + " " + quoted(p), &status);
        EXPECT_EQ(status, 0) << out;
        return p;
    }
    // A manager signed in by the service, as the plug-in's information collection leaves it.
    std::shared_ptr<TevSNSMgrZK> signedInManager()
    {
        // Takes the mail address and password from the service, so a test that wants other
        // credentials must change them there before calling this. The login flag is on only around
        // the collection, and the login ID is checked straight after the call, so the sign-in has
        // to be complete when beginCollectInformation returns.
        auto manager = std::make_shared<TevSNSMgrZK>();
        manager->setEmail(service_->mail);
        manager->setPassword(service_->password);
        manager->setIsLoginProcess(true);
        manager->beginCollectInformation();
        EXPECT_EQ(manager->loginID(), service_->loginID);
        manager->setIsLoginProcess(false);
        return manager;
    }
    // Runs a task of the manager's copy over the files, as the plug-in queues it.
    std::shared_ptr<TevSNSUploadOperation> runTask(TevSNSMgrZK& manager, std::shared_ptr<TevSNSSetting> setting,
                                                   const std::vector<std::string>& files)
    {
        // The task gets its own copy, so the caller's manager keeps its own setting and delegate.
        // Whatever the caller put on the manager beforehand, such as the last upload number, has
        // to travel through copy().
        auto copy = manager.copy();
        copy->setSetting(setting);
        copy->setDelegate(nullptr);
        copy->setInUploadTask(true);
        auto context = std::make_shared<TevSNSUploadContext>();
        context->setUploadFileArray(files);
        // The same setting object goes to both the copy and the context, so both see one set of
        // choices.
        context->setSetting(setting);
        auto task = std::make_shared<TevSNSUploadOperation>();
        task->setUploadContext(context);
        task->setSnsMgr(copy);
        EXPECT_TRUE(TevOperationQueue::sharedQueue()->addUploadOperation(task));
        // Waits for the end of the task whether it succeeded or failed; callers judge the outcome
        // by hasFailed and currentCount.
        EXPECT_TRUE(spinUntil([&] { return task->isFinished(); }, 60));
        return task;
    }
    // Gives null while there is no plug-in or its setting area is of another type, so it can be
    // polled in a wait condition before the function has finished opening.
    TevSNSSettingAreaZK* pane() const
    {
        return plugin() ? dynamic_cast<TevSNSSettingAreaZK*>(plugin()->settingArea().get()) : nullptr;
    }
    // Python's xml.etree reads the document and prints the texts of the paths given.
    std::string etree(const std::string& xml, const std::vector<std::string>& paths)
    {
        // The file names are fixed, so each call overwrites the document and script of the one
        // before. That works because run returns only after Python has ended.
        const std::string file = tempDir() + "/body.xml";
        std::ofstream(file, std::ios::binary) << xml;
        // The first line printed is the root tag, then one line per path. With repr a missing
        // element prints None while an empty one prints '', so the two can be told apart. The
        // paths land inside single-quoted Python strings and must hold no quote themselves.
        std::string script = "import sys, xml.etree.ElementTree as E\nr = E.parse(sys.argv[1]).getroot()\nprint(r.tag)\n";
        for (const auto& p : paths)
            script += "print(repr(r.findtext('" + p + "')))\n";
        const std::string py = tempDir() + "/etree.py";
        std::ofstream(py) << script;
        // A document that is not well formed makes Python print a traceback instead of the texts,
        // so the comparison fails and shows the parser's reason.
        return run("/usr/bin/python3 " + quoted(py) + " " + quoted(file));
    }

    // Made anew in SetUp for each test, so the recorded requests and the album list never carry
    // over from one test to the next.
    std::unique_ptr<FakeZK> service_;
};

} // namespace

// Signs in with credentials full of XML's special characters, then looks at both requests as the
// service recorded them, at the albums the manager parsed from the answer, and finally at the
// settings files for traces of the password.
TEST_F(ZK, TheSignInAndTheAlbumListGoOutAsTheServiceReadsThem)
{
    // Set before the manager is made, because signedInManager copies these values. Without
    // escaping, the & and < would break the request's XML.
    service_->mail = "a&b<c@x";
    service_->password = "p<&>\"'6";
    ZRAppController app;
    pf::Application::sharedApplication().setApplicationDelegate(&app);
    auto manager = signedInManager();
    EXPECT_EQ(manager->uuid(), service_->uuid) << "the answer's texts are trimmed";
    EXPECT_EQ(app.zkLoginID(), service_->loginID) << "the application keeps the sign-in for online print";
    EXPECT_EQ(app.zkUUID(), service_->uuid);

    const auto login = service_->requestsTo("/m/api/login/");
    // An assertion rather than an expectation: the checks below index element 0, which must exist.
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].method, "POST");
    EXPECT_EQ(login[0].header("ApiVersion"), "01");
    EXPECT_EQ(login[0].header("ApiPlatform"), "0");
    EXPECT_EQ(login[0].header("Content-Type"), "text/xml");
    // The login request carries no authorization because the value is built from the uuid, which
    // arrives only with the answer; the album request further down sends it as auth=uuid-9f3e.
    EXPECT_FALSE(login[0].hasHeader("Authorization"));
    EXPECT_FALSE(login[0].hasHeader("Cookie"));
    // The password holds both kinds of quote, so Python's repr encloses it in single quotes and
    // puts a backslash before the inner one. The parsed text itself has no backslash.
    EXPECT_EQ(etree(login[0].body, {"entryUserInfo/entryMailAddress", "entryUserInfo/entryPassword"}),
              "loginAuthorizationRequest\n'a&b<c@x'\n'p<&>\"\\'6'\n");

    const auto events = service_->requestsTo("/m/api/m-4711/events/");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].method, "GET");
    EXPECT_EQ(events[0].header("Authorization"), "auth=uuid-9f3e");
    EXPECT_EQ(events[0].header("ApiVersion"), "01");
    EXPECT_EQ(events[0].body, "");
    const auto& albums = manager->setting()->zkAlbumInfoArray();
    // Stops here on a short list, since albums[1] is read next.
    ASSERT_EQ(albums.size(), 2u);
    auto second = albums[1].objectAs<TevSNSZKAlbumInfo>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->albumName(), "Cats & Dogs");
    EXPECT_EQ(second->albumID(), "ev-101");
    EXPECT_EQ(second->imageCount(), 3u);

    const std::string all = storedSettings(settingsFile());
    // A search that finds nothing would also succeed on an empty or wrong file. Finding this key
    // first shows that the text searched is really the stored settings.
    EXPECT_NE(all.find("UDZKAutoLogin"), std::string::npos) << "the settings file is the one written";
    EXPECT_EQ(all.find("p<&>"), std::string::npos) << "the password never reaches the defaults";
}

// Uses three managers in turn, each in a block of its own, so that anything the next one knows
// must have come from the key store or the defaults and not from the memory of the one before.
TEST_F(ZK, TheCredentialsLiveInTheKeyStoreOnlyWhileAutomaticSignInIsOn)
{
    {
        TevSNSMgrZK manager;
        manager.setEmail(service_->mail);
        manager.setPassword(service_->password);
        // Must come before the save: with automatic sign-in off, saveEmailAndPassword reports
        // success but stores nothing, as the third block shows.
        manager.setAutoLogin(true);
        ASSERT_TRUE(manager.saveEmailAndPassword());
    }
    // Token6 holds the mail address and Token7 the password; the other tests look them up in the
    // same way.
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken6), service_->mail);
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken7), service_->password);
    {
        TevSNSMgrZK manager;
        EXPECT_EQ(manager.email(), service_->mail) << "a new manager reads them back";
        EXPECT_EQ(manager.password(), service_->password);
        auto window = manager.newLoginWindowController();
        EXPECT_TRUE(window->isAutoLogin());
        EXPECT_EQ(window->email(), service_->mail) << "the window is filled from the store";
        EXPECT_EQ(window->password(), service_->password);
        // No save follows, so the setter itself has to remove the stored entries.
        manager.setAutoLogin(false);
    }
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken6), std::nullopt) << "unticking deletes both";
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken7), std::nullopt);
    {
        TevSNSMgrZK manager;
        manager.setEmail("b@example.test");
        manager.setPassword("another-1");
        // True here means that nothing went wrong, not that something was stored; the lookup on
        // the next line finds no entry.
        EXPECT_TRUE(manager.saveEmailAndPassword());
        EXPECT_EQ(keyring_->lookup(kTevUDSNSToken6), std::nullopt) << "nothing is kept while it is off";
        auto window = manager.newLoginWindowController();
        EXPECT_FALSE(window->isAutoLogin());
        EXPECT_EQ(window->email(), "");
        EXPECT_EQ(window->password(), "");
    }
    const std::string all = storedSettings(settingsFile());
    EXPECT_NE(all.find("UDZKAutoLogin"), std::string::npos) << "the settings file is the one written";
    EXPECT_EQ(all.find(service_->password), std::string::npos);
    EXPECT_EQ(all.find("another-1"), std::string::npos);
}

// Drives the sign-in window's fields as typing would and checks the button, then Return, for each
// case. The rest covers the password's upper limit and the links.
TEST_F(ZK, TheSignInButtonWaitsForAMailAddressAndSixCharactersAndReturnSignsIn)
{
    struct Case {
        const char* what;
        std::string mail, password;
        bool loginProcess;
        bool enabled;
    };
    // Each refused case differs from the accepted one with six characters in a single point:
    // length, mail address or a sign-in already running. The non-ASCII password is six characters
    // in twelve bytes of UTF-8.
    const Case cases[] = {
        {"five characters", "a@x", "12345", false, false},
        {"six characters", "a@x", "123456", false, true},
        {"six of them not ASCII", "a@x", "ééééé\xC3\xA9", false, true},
        {"no mail address", "", "123456", false, false},
        {"signing in", "a@x", "123456", true, false},
    };
    for (const auto& c : cases) {
        TevSNSMgrZK manager;
        // Set before the window is made, so that the window opens in the state of the case.
        manager.setIsLoginProcess(c.loginProcess);
        auto window = manager.newLoginWindowController();
        window->emailField()->setStringValue(c.mail);
        // Inserting nothing changes no text but sends the field through the same editing call as
        // typing, after its value was set from code.
        window->emailField()->insertText("");
        window->passwordField()->selectText();
        window->passwordField()->insertText(c.password);
        EXPECT_EQ(window->password(), c.password) << c.what;
        EXPECT_EQ(window->loginButton()->isEnabled(), c.enabled) << c.what;
        // Return is sent in every case, including those with a disabled button, where the window
        // has to stay open.
        window->passwordField()->endEditingWithMovement(pf::ReturnTextMovement);
        EXPECT_EQ(window->hasEnded(), c.enabled) << c.what << ": Return signs in only while the button is enabled";
        // Only a window that has ended hands its values over. The manager's login flag was false
        // in each of these cases, so finding it true shows that signing in set it.
        if (c.enabled) {
            EXPECT_EQ(window->code(), 1) << c.what;
            EXPECT_EQ(manager.email(), c.mail) << c.what;
            EXPECT_EQ(manager.password(), c.password) << c.what;
            EXPECT_TRUE(manager.isLoginProcess()) << c.what;
        }
    }
    // The field takes at most 32 characters: a 33rd is refused.
    TevSNSMgrZK manager;
    auto window = manager.newLoginWindowController();
    window->passwordField()->selectText();
    // Fills the field exactly to its limit in one insertion, so the single "z" that follows is the
    // 33rd character and must leave the text unchanged.
    window->passwordField()->insertText(std::string(32, 'k'));
    window->passwordField()->insertText("z");
    EXPECT_EQ(window->password(), std::string(32, 'k'));
    EXPECT_EQ(window->passwordField()->className(), "SecureTextField");
    // The links open the service's pages, ending flush right.
    EXPECT_EQ(window->forgotPasswordLink()->urlString(), service_->origin() + "/ns/user/passwordResetMailRequest/index");
    EXPECT_EQ(window->createAccountLink()->urlString(), service_->origin() + "/ns/user/userRegisterContract/index");
    // rfind with position 0 tests for a prefix. The address goes on after "Ctry=" with a value
    // this check leaves open.
    EXPECT_EQ(window->aboutZKLink()->urlString().rfind(service_->origin() + "/ns/service/serviceOutline/index?Ctry=", 0), 0u);
    EXPECT_DOUBLE_EQ(window->aboutZKLink()->frame().maxX(), window->forgotPasswordLink()->frame().maxX());
    EXPECT_DOUBLE_EQ(window->aboutZKLink()->frame().maxX(), window->createAccountLink()->frame().maxX());
}

// Runs the manager's validation on real lists of files, once on each side of the limit of 1000
// pictures and with different album choices.
TEST_F(ZK, ValidationTakesAThousandPicturesAndANamedNewAlbum)
{
    TevSNSMgrZK manager;
    manager.setInUploadTask(true); // no alerts
    // One small picture is written once and then linked under 1001 names, which gives the list
    // distinct paths without encoding a thousand JPEGs.
    const std::string one = jpeg("v.jpg", 8, 8);
    std::vector<std::string> files;
    for (int i = 0; i < 1001; ++i) {
        files.push_back(folder_ + "/v" + std::to_string(i) + ".jpg");
        fs::create_hard_link(one, files.back());
    }
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
    struct Case {
        const char* what;
        std::size_t pictures;
        bool createNew;
        std::string name;
        bool valid;
    };
    // The name matters only when a new album is to be made, and one of nothing but white space
    // counts as missing. With an existing album no choice is required here: the last case sets no
    // album identifier and is still valid.
    const Case cases[] = {
        {"1000 into an album", 1000, false, "", true},
        {"1001", 1001, false, "", false},
        {"a new album with a name", 1, true, "Trip", true},
        {"a new album without a name", 1, true, "", false},
        {"a name of white space", 1, true, " \n", false},
        {"an existing album not chosen", 1, false, "", true},
    };
    for (const auto& c : cases) {
        TevSNSUploadListController list;
        list.addThumbnailViewIntoScrollView(*scroll);
        // Takes the first files of the 1001: v0 to v999 for the case of 1000, all of them for the
        // next. The cast gives the iterator offset a signed type.
        list.addFilesFromArray(std::vector<std::string>(files.begin(), files.begin() + long(c.pictures)));
        // The list itself accepts 1001 files, so the refusal in that case comes from the
        // validation and not from files dropped earlier.
        ASSERT_EQ(list.count(), c.pictures);
        TevSNSSetting s;
        s.setZKCreateNewAlbum(c.createNew);
        s.setZKNewAlbumName(c.name);
        EXPECT_EQ(manager.isValidSetting_uploadListController_canInteract(s, &list, true), c.valid) << c.what;
    }
}

// Uploads one picture twice under a decimal-comma locale and compares each recorded body piece by
// piece: the first delimiter and part header, the XML description, the file's part header, the
// file's bytes and the closing delimiter.
TEST_F(ZK, OnePictureIsATwoPartBodyByteForByteWithItsDescription)
{
    // The quotes in the file name must be written differently in two places: as %22 in the part's
    // header and as plain quotes in the text read from the XML.
    const std::string photo = cameraJPEG("photo \"1\".jpg",
                                         "-GPSLatitude=35.681 -GPSLatitudeRef=N -GPSLongitude=139.767 -GPSLongitudeRef=E");
    auto manager = signedInManager();
    // One below the largest 32-bit signed number. The first picture takes 2147483647 and the
    // second has to go back to 1 instead of overflowing, which is why two pictures are sent.
    manager->setLastUploadFileID(2147483646);
    auto setting = std::make_shared<TevSNSSetting>();
    setting->setZKCreateNewAlbum(false);
    setting->setZKSelectedAlbumID(std::string("ev-100"));
    // A locale that writes numbers with a decimal comma, made by localedef in the test's folder.
    const std::string locales = tempDir() + "/locales";
    // Building the locale here spares the test from depending on which locales the machine has
    // installed; LOCPATH then makes setlocale look in this folder.
    fs::create_directories(locales);
    int made = -1;
    run("localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8'", &made);
    ASSERT_EQ(made, 0) << "localedef made the German locale";
    // Passing null only asks for the current name. The pointer may be overwritten by the next
    // setlocale call, so the name is copied into a string before the locale is changed.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    ::setenv("LOCPATH", locales.c_str(), 1);
    // setlocale applies to the whole process, so it also reaches the queue's threads, where the
    // upload runs. Only the number format changes.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char printed[32];
    // Shows that the comma is really in force; without this the dots expected in the location
    // below would prove nothing.
    std::snprintf(printed, sizeof printed, "%f", 35.681);
    EXPECT_STREQ(printed, "35,681000") << "the locale writes a decimal comma";
    auto task = runTask(*manager, setting, {photo, photo});
    // runTask has waited for the task to finish, so the whole upload ran under the comma locale
    // before the old one is put back.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ::unsetenv("LOCPATH");
    EXPECT_FALSE(task->hasFailed());
    EXPECT_EQ(task->currentCount(), 2);
    EXPECT_EQ(task->completePageURL(), service_->albumPage);
    EXPECT_EQ(task->serviceName(), "[zk wevra]");

    const auto images = service_->requestsTo("/m/api/m-4711/images/");
    ASSERT_EQ(images.size(), 2u);
    // Reads the original from disk after the upload, as the reference for both the bytes sent and
    // the file size given in the description.
    std::ifstream in(photo, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string parts[] = {"FileUpload_2147483647.xml", "FileUpload_1.xml"};
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& r = images[i];
        EXPECT_EQ(r.header("Authorization"), "auth=uuid-9f3e");
        const std::string type = r.header("Content-Type");
        ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u);
        // The prefix checked above is 30 characters long, so the rest of the header is the
        // boundary itself.
        const std::string b = type.substr(30);
        const std::string head = "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"lsParam01\"; filename=\"" +
                                 parts[i] + "\"\r\nContent-Type: text/xml; charset=UTF-8\r\n\r\n";
        ASSERT_EQ(r.body.substr(0, head.size()), head) << "part names after 2147483647 start again at 1";
        const std::string fileHead = "\r\n--" + b +
                                     "\r\nContent-Disposition: form-data; name=\"lsParam02\"; filename=\"photo %221%22.jpg\""
                                     "\r\nContent-Type: application/octet-stream\r\n\r\n";
        // Looked for by its complete header, so an additional header line such as a transfer
        // encoding would make the search fail. What lies between the first header and this
        // position is the XML.
        const auto split = r.body.find(fileHead);
        ASSERT_NE(split, std::string::npos) << "the file's part, its name escaped, no transfer encoding";
        // Compares through to the end of the body, so nothing may follow the closing delimiter and
        // its line break.
        EXPECT_EQ(r.body.substr(split + fileHead.size()), bytes + "\r\n--" + b + "--\r\n") << "the file as it is";
        const std::string xml = r.body.substr(head.size(), split - head.size());
        // The file size is given in units of 1024 bytes, rounded up: 2048 bytes give 2 and 2049
        // give 3. The location is latitude, a space and longitude, each with six decimals and a
        // point, whatever the locale.
        EXPECT_EQ(etree(xml, {"entry/entryFileType", "entry/entryFileExtension", "entry/entryFileName", "entry/entrySizeWidth",
                              "entry/entrySizeHeight", "entry/entryFileSize", "entry/nsEventId", "entry/entryGps"}),
                  "fileDataUploadRequest\n'jpeg'\n'jpg'\n'photo \"1\".jpg'\n'96'\n'64'\n'" +
                      std::to_string((bytes.size() + 1023) / 1024) + "'\n'ev-100'\n'35.681000 139.767000'\n")
            << "under a decimal-comma locale";
    }
    // Without location: no "entryGps".
    setting->setShouldRemoveGPSData(true);
    // Builds the description directly, without a request. None means that the element is absent;
    // an empty element would print as ''.
    EXPECT_EQ(etree(std::string([&] {
                        const auto d = manager->requestUploadFileDataWithFile_albumID_setting(photo, "ev-1", *setting);
                        return std::string(d.begin(), d.end());
                    }()),
                    {"entry/entryGps"}),
              "fileDataUploadRequest\nNone\n");
}

// One manager signs in once and then runs a task per case, while the service is told how much
// space to report and how to answer a picture. The number of images requested shows where each
// task stopped.
TEST_F(ZK, TheStorageAlbumAndResultCodesDecideTheTask)
{
    const std::string photo = cameraJPEG("s.jpg");
    const auto size = fs::file_size(photo);
    auto manager = signedInManager();
    struct Case {
        const char* what;
        long long free;
        int imageStatus;
        std::string imageCode;
        bool createNew;
        bool failed;
        int uploaded;
    };
    // The photo is sent twice, so the space needed is twice its size: for a file of 5000 bytes,
    // 10000 free bytes are enough and 9999 are not. A picture fails either by its result code,
    // even with status 200, or by its status, even with a good code.
    const Case cases[] = {
        {"free space equal to the files", (long long)(2 * size), 200, "S0001", false, false, 2},
        {"one byte short", (long long)(2 * size) - 1, 200, "S0001", false, true, 0},
        {"a refused picture", 1LL << 40, 200, "E0501", false, true, 0},
        {"an error status", 1LL << 40, 500, "S0001", false, true, 0},
        {"into a new album", 1LL << 40, 200, "S0001", true, false, 2},
    };
    for (const auto& c : cases) {
        service_->freeSpace = c.free;
        service_->imageStatus = c.imageStatus;
        service_->imageCode = c.imageCode;
        // The service keeps the requests of all cases, so the earlier number is subtracted later
        // to get this case's share.
        const std::size_t images = service_->requestsTo("/m/api/m-4711/images/").size();
        auto setting = std::make_shared<TevSNSSetting>();
        setting->setZKCreateNewAlbum(c.createNew);
        setting->setZKNewAlbumName(std::string("Summer <2>"));
        setting->setZKSelectedAlbumID(std::string("ev-100"));
        std::vector<std::string> created;
        // The observer listens for the original manager as the notification's object although the
        // task works on a copy, so the copy has to announce the album in the name of the manager
        // it was made from.
        auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            TevSNSMgrZKDidCreateAlbumNotification, manager.get(), [&](const pf::Notification& n) {
                EXPECT_TRUE(pf::isMainThread());
                created.push_back(n.userInfo().at(TevSNSMgrZKAlbumID).stringValue());
            });
        auto task = runTask(*manager, setting, {photo, photo});
        // The announcement is delivered on the main thread and may arrive after the task has
        // finished, so it gets a little more time. Cases without a new album pass the condition at
        // once.
        spinUntil([&] { return !c.createNew || !created.empty(); }, 5);
        // The block refers to this round's local variables, so it must be gone before the round
        // ends.
        pf::NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_EQ(task->hasFailed(), c.failed) << c.what;
        EXPECT_EQ(task->currentCount(), c.uploaded) << c.what;
        const std::size_t sent = service_->requestsTo("/m/api/m-4711/images/").size() - images;
        // Too little space is noticed before any picture is sent, giving 0. A refused picture ends
        // the task at once, giving 1 and not 2. A successful task sends both.
        EXPECT_EQ(sent, c.free < (long long)(2 * size) ? 0u : c.failed ? 1u : 2u) << c.what;
        if (c.createNew) {
            ASSERT_EQ(created.size(), 1u) << "the new album is announced on the main thread";
            EXPECT_EQ(created[0], "ev-102");
            // This path takes both the GET for the album list and the POST that makes an album.
            // The list was read at sign-in, so the last entry is the POST.
            const auto posts = service_->requestsTo("/m/api/m-4711/events/");
            ASSERT_FALSE(posts.empty());
            EXPECT_EQ(etree(posts.back().body, {"group/groupName"}), "groupUploadRequest\n'Summer <2>'\n");
        } else
            EXPECT_TRUE(created.empty()) << c.what;
    }
}

// Prepares one rotated picture per case and compares the decoded pixels of the copy with the
// source. A JPEG with camera data is turned by its Exif orientation alone; one without is turned
// on its pixels.
TEST_F(ZK, ATurnedCameraJPEGKeepsItsPixelsAndOthersAreConverted)
{
    struct Case {
        const char* what;
        std::string tags;
        bool camera;
        int angle;
        std::string orientation; // exiftool -n of the copy
        bool samePixels;
    };
    // In Exif, 1 is upright, 6 asks for a quarter turn to the right and 3 for a half turn. So a
    // right turn takes 1 to 6 and 6 to 3, and two full turns leave 1 as it was.
    const Case cases[] = {
        {"a camera JPEG turned right", "-n -Orientation=1", true, 90, "6", true},
        {"a camera JPEG tagged 6 turned right", "-n -Orientation=6", true, 90, "3", true},
        {"a camera JPEG turned twice round", "-n -Orientation=1", true, 720, "1", true},
        {"a JPEG without a camera turned", "", false, 90, "", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "t" + std::to_string(n++) + ".jpg";
        const std::string src = c.camera ? cameraJPEG(name, c.tags) : jpeg(name, 96, 64);
        TevSNSMgrZK manager;
        manager.setInUploadTask(true);
        // Preparing writes its copies to disk, so the manager gets its temporary folder first.
        ASSERT_TRUE(manager.makeTemporarySubDirectory());
        auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
        TevSNSUploadListController list;
        list.addThumbnailViewIntoScrollView(*scroll);
        list.addFilesFromArray({src});
        ASSERT_EQ(list.count(), 1u);
        // Rotation works on the selected files, so without a selection the loop below would turn
        // nothing.
        list.workPaneThumbView()->selectAll();
        // One call per quarter turn: 90 makes one call and 720 makes eight.
        for (int a = 0; a < c.angle; a += 90)
            list.rotateClockwiseSelectedFiles();
        // Compared modulo 360, so it does not matter whether the list stores two full turns as 720
        // or as 0.
        ASSERT_EQ(list.rotationAngleOfFile(src) % 360, c.angle % 360) << c.what;
        TevSNSSetting setting;
        TevSNSUploadContext context;
        pf::testing::ModalScript script;
        ASSERT_TRUE(manager.prepareForUploadWithSetting_uploadListController_uploadContext(setting, &list, context)) << c.what;
        const auto files = context.uploadFileArray();
        ASSERT_EQ(files.size(), 1u);
        const std::string copy = files[0];
        // djpeg decodes the stored pixels and does not apply the Exif orientation, so equal sums
        // mean that the picture was not turned on its pixels, even if its tag has changed.
        const std::string pixels = run("djpeg -pnm " + quoted(copy) + " | md5sum");
        EXPECT_EQ(pixels == run("djpeg -pnm " + quoted(src) + " | md5sum"), c.samePixels) << c.what;
        if (!c.orientation.empty())
            EXPECT_EQ(run("exiftool -s3 -n -Orientation " + quoted(copy)), c.orientation + "\n") << c.what;
        else {
            // The source is 96 by 64, so after a quarter turn on the pixels the copy must measure
            // 64 by 96.
            auto image = TevSNSMgr::loadImage(copy);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->object()->GetWidth(), 64) << c.what << ": turned on its pixels";
            EXPECT_EQ(image->object()->GetHeight(), 96) << c.what;
        }
        manager.cleanupForUploadWithSetting_uploadListController_uploadContext(setting, &list, context);
    }
    // A tag that is no right angle is left as it is.
    const std::string odd = cameraJPEG("odd.jpg", "-n -Orientation=2");
    // Orientation 2 is a mirrored picture, not a rotation. The call still reports success, so a
    // caller does not learn from the result that the tag stayed the same.
    EXPECT_TRUE(TevSNSMgrZK::updateExifTagOfFile_byAngle(odd, 90));
    EXPECT_EQ(run("exiftool -s3 -n -Orientation " + quoted(odd)), "2\n");
}

// Prepares the same flagged, located picture four times, copied or turned and with or without its
// location, and checks that only the copy is changed and that cleaning up deletes it.
TEST_F(ZK, CopiesLoseTheFlagAndCarryTheCataloguesLocationUnlessItIsRemoved)
{
    // A camera JPEG placed at 10, 20 by its file; the catalogue knows another place.
    const std::string src = cameraJPEG("located.jpg", "-GPSLatitude=10 -GPSLatitudeRef=N -GPSLongitude=20 -GPSLongitudeRef=E");
    {
        // The second argument is false so that the file can be written to. The block lets go of
        // this object before the cases below read the file again.
        auto exif = ZRExifInfo::initWithPath_readOnly(src, false);
        ASSERT_TRUE(exif && exif->writeSNSUploadFlag(1));
        // A fatal assertion inside the helper would only return from the helper; the wrapper makes
        // the test stop as well. Both numbers are exact in binary floating point, so exiftool
        // prints them back without rounding digits.
        ASSERT_NO_FATAL_FAILURE(recordWithLocation(src, 35.5f, 139.25f));
    }
    struct Case {
        const char* what;
        bool removeGPS;
        int angle;
        std::string location; // exiftool -n of the copy
    };
    // The expected places are the catalogue's and not the 10 and 20 in the file, so the copy must
    // have been rewritten. An empty string means that exiftool found neither tag. Angle 0 and
    // angle 90 each appear with and without the location, so both ways of making a copy are
    // covered.
    const Case cases[] = {
        {"copied as it is", false, 0, "35.5\n139.25\n"},
        {"only its tag turned", false, 90, "35.5\n139.25\n"},
        {"copied, the location removed", true, 0, ""},
        {"turned, the location removed", true, 90, ""},
    };
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
    for (const auto& c : cases) {
        TevSNSMgrZK manager;
        manager.setInUploadTask(true);
        ASSERT_TRUE(manager.makeTemporarySubDirectory());
        TevSNSUploadListController list;
        list.addThumbnailViewIntoScrollView(*scroll);
        list.addFilesFromArray({src});
        list.workPaneThumbView()->selectAll();
        for (int a = 0; a < c.angle; a += 90)
            list.rotateClockwiseSelectedFiles();
        TevSNSSetting setting;
        setting.setShouldRemoveGPSData(c.removeGPS);
        TevSNSUploadContext context;
        pf::testing::ModalScript script;
        ASSERT_TRUE(manager.prepareForUploadWithSetting_uploadListController_uploadContext(setting, &list, context)) << c.what;
        ASSERT_EQ(context.uploadFileArray().size(), 1u);
        const std::string copy = context.uploadFileArray()[0];
        // The context has to remember that a flagged file was among the sources, since the copies
        // it lists no longer show it.
        EXPECT_TRUE(context.isSNSUploadFlagFileIsAvailable()) << c.what;
        EXPECT_EQ(ZRExifInfo::initWithPath(copy)->snsUploadFlag(), 0u) << c.what << ": no copy keeps the flag";
        // Preparing must not touch the original: the upload may still fail, and the flag is to be
        // cleared only after the pictures are stored.
        EXPECT_EQ(ZRExifInfo::initWithPath(src)->snsUploadFlag(), 1u) << c.what << ": the original keeps it until the upload";
        EXPECT_EQ(run("exiftool -n -s3 -GPSLatitude -GPSLongitude " + quoted(copy)), c.location) << c.what;
        manager.cleanupForUploadWithSetting_uploadListController_uploadContext(setting, &list, context);
        // The copy lives only from prepare to cleanup, so its tags have to be read before the
        // cleanup call.
        EXPECT_FALSE(fs::exists(copy)) << c.what;
    }
}

// Calls the pane's handlers directly, without a window or an upload, in the order they come in
// use: before the information arrives, after it, after a second reading, and after a task has made
// an album.
TEST_F(ZK, ThePaneListsTheAlbumsKeepsTheChoiceAndTakesTheNewAlbum)
{
    TevSNSSettingAreaZK pane;
    EXPECT_TRUE(pane.isCreateNewAlbum());
    EXPECT_FALSE(pane.albumActionMatrix()->cellWithTag(1)->isEnabled()) << "no album: only a new one";
    pane.willBeginCollectInfo(pf::Notification(kTevSNSMgrWillBeginCollectInfoNotification));
    // While the information is being collected the pop-up holds one item, the waiting text. A
    // count of items is therefore no sign that there are albums to choose from.
    ASSERT_EQ(pane.albumPopupButton()->numberOfItems(), 1);
    EXPECT_FALSE(pane.albumActionMatrix()->cellWithTag(1)->isEnabled()) << "the waiting text is no album";

    auto manager = signedInManager();
    pane.informationDidUpdate(*manager->setting());
    EXPECT_EQ(pane.albumPopupButton()->itemTitles(), (std::vector<std::string>{"Trip (12)", "Cats & Dogs (3)"}));
    EXPECT_TRUE(pane.albumActionMatrix()->cellWithTag(1)->isEnabled());
    // The choice and the state of the controls are separate steps here: after setting the flag,
    // adjustControlState enables the pop-up and disables the name field.
    pane.setIsCreateNewAlbum(false);
    pane.adjustControlState();
    EXPECT_TRUE(pane.albumPopupButton()->isEnabled());
    EXPECT_FALSE(pane.newAlbumNameField()->isEnabled());
    // Chooses "Cats & Dogs", whose identifier is ev-101; the next reading is checked against that
    // identifier.
    pane.albumPopupButton()->selectItemAtIndex(1);

    // A new reading keeps the chosen album; one that is gone leaves the first.
    service_->albums = {{"New", 1}, {"Trip", 12}, {"Cats & Dogs", 4}};
    // In this reading ev-101 belongs to "Trip". A match by name would choose "Cats & Dogs (4)", so
    // ending on "Trip (12)" shows that the identifier decides.
    auto again = signedInManager();
    pane.informationDidUpdate(*again->setting());
    ASSERT_TRUE(pane.selectedAlbum());
    EXPECT_EQ(pane.selectedAlbum()->albumID(), "ev-101") << "selected again by its identifier";
    EXPECT_EQ(pane.albumPopupButton()->titleOfSelectedItem(), "Trip (12)");
    TevSNSSetting collected;
    // The pane hands over the flag, the identifier and the bare album name, without the picture
    // count that the pop-up shows.
    pane.collectOptionIntoSetting(collected);
    EXPECT_FALSE(collected.zkCreateNewAlbum());
    EXPECT_EQ(collected.zkSelectedAlbumID(), "ev-101");
    EXPECT_EQ(collected.zkAlbumName(), "Trip");

    // The album an upload task made is chosen.
    pane.setIsCreateNewAlbum(true);
    pane.didCreateAlbum(pf::Notification(TevSNSMgrZKDidCreateAlbumNotification, again.get(),
                                         pf::Dictionary{{TevSNSMgrZKAlbumID, pf::Value("ev-777")},
                                                        {TevSNSMgrZKAlbumName, pf::Value("Summer")}}));
    // The announcement also switches the pane from a new album to an existing one, so a second
    // upload goes into the same album instead of making another of the same name.
    EXPECT_FALSE(pane.isCreateNewAlbum());
    ASSERT_TRUE(pane.selectedAlbum());
    // ev-777 was in no list the pane had read, so it had to be added, with a count of 0 because
    // the notification gives none.
    EXPECT_EQ(pane.selectedAlbum()->albumID(), "ev-777");
    EXPECT_EQ(pane.albumPopupButton()->titleOfSelectedItem(), "Summer (0)");

    // The name takes 64 characters on one line.
    auto formatter = std::dynamic_pointer_cast<ZRStringFormatter>(pane.newAlbumNameField()->formatter());
    ASSERT_TRUE(formatter);
    EXPECT_TRUE(formatter->isPartialStringValid(std::string(64, 'n')));
    EXPECT_FALSE(formatter->isPartialStringValid(std::string(65, 'n')));
    EXPECT_FALSE(formatter->isPartialStringValid("two\nlines"));
}

namespace {

// Searches depth first and returns the first view of the type, the starting view included. The
// pointer belongs to the view tree and is good only as long as that tree lives.
template <class T> T* findView(pf::View& v)
{
    if (auto* t = dynamic_cast<T*>(&v))
        return t;
    for (const auto& s : v.subviews())
        if (auto* found = findView<T>(*s))
            return found;
    return nullptr;
}

// An editable field that is not the secure one.
pf::TextField* plainField(pf::View& v)
{
    // A secure field is a text field too, so the cast alone would also accept the password field.
    // Labels are ruled out because they are not editable.
    if (auto* t = dynamic_cast<pf::TextField*>(&v); t && t->isEditable() && !dynamic_cast<pf::SecureTextField*>(t))
        return t;
    for (const auto& s : v.subviews())
        if (auto* found = plainField(*s))
            return found;
    return nullptr;
}

// Types the credentials into the shown sign-in window as a user does and presses Return.
std::function<void(pf::ModalWindow&)> typeIn(const std::string& mail, const std::string& password, bool autoLogin)
{
    // Captures by value, because the function runs only when the window is shown, long after the
    // arguments of typeIn have gone.
    return [=](pf::ModalWindow& w) {
        auto* window = dynamic_cast<pf::Window*>(&w);
        ASSERT_TRUE(window);
        auto* mailField = plainField(*window->contentView());
        auto* secure = findView<pf::SecureTextField>(*window->contentView());
        ASSERT_TRUE(mailField && secure);
        // Selecting first makes the insertion replace whatever text the window was filled with,
        // rather than add to it.
        mailField->selectText();
        mailField->insertText(mail);
        // The box is found by its title among the direct children of the content view. A click
        // toggles it, so this ticks it only because the window opens unticked while the stored
        // setting is off.
        if (autoLogin)
            if (auto* box = findView<pf::Button>(*window->contentView()); box)
                for (const auto& v : window->contentView()->subviews())
                    if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == "Sign in automatically")
                        b->performClick();
        secure->selectText();
        secure->insertText(password);
        // Return acts as the sign-in button and ends the window, so it must come after everything
        // else has been filled in.
        secure->endEditingWithMovement(pf::ReturnTextMovement);
    };
}

} // namespace

// Follows one user through the real window: sign-in, album list, online print, upload into a new
// album. The last check compares the order of all service calls, so a change in that order
// anywhere fails here.
TEST_F(ZK, ANewUserSignsInAndUploadsIntoANewAlbumThatThePaneThenSelects)
{
    ZRAppController app;
    pf::Application::sharedApplication().setApplicationDelegate(&app);
    const std::string a = cameraJPEG("a.jpg"), b = cameraJPEG("b.jpg", "-n -Orientation=1");
    for (const auto& p : {a, b}) {
        // Flags both originals before the upload, so the end of the test can show that the task
        // cleared them.
        auto exif = ZRExifInfo::initWithPath_readOnly(p, false);
        ASSERT_TRUE(exif && exif->writeSNSUploadFlag(1));
    }
    openWindow(2);
    {
        pf::testing::ModalScript script;
        // The answer has to be queued before the tool button is pressed, since the sign-in window
        // asks for it while the function opens.
        script.answer("TevSNSZKLoginWindow", 0, typeIn(service_->mail, service_->password, true));
        window_->doPluginToolButton_tag(nullptr, 2103);
        // Waits for two items and not just for any, because the waiting text already counts as
        // one. The pane is tested for null first, as it does not exist until the plug-in is
        // loaded.
        ASSERT_TRUE(spinUntil([&] { return pane() && pane()->albumPopupButton()->numberOfItems() == 2; }, 60))
            << "signed in, the member's albums listed";
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
    }
    EXPECT_EQ(pane()->albumPopupButton()->itemTitles(), (std::vector<std::string>{"Trip (12)", "Cats & Dogs (3)"}));
    EXPECT_TRUE(plugin()->isHiddenAspectCheck());
    EXPECT_EQ(plugin()->funcNameHeaderField()->stringValue(), "Upload to ZK Photo Storage");
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken6), service_->mail) << "automatic sign-in keeps both in the key store";
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken7), service_->password);
    EXPECT_EQ(app.zkLoginID(), service_->loginID);

    // Online print goes with the sign-in.
    defaults().setObject_forKey(pf::Value(std::string("https://print.test.invalid/order")), "TevUDOnlinePrintURL");
    // The address is written to both the window's defaults and the standard ones, so it is found
    // whichever of the two is asked.
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(std::string("https://print.test.invalid/order")),
                                                              "TevUDOnlinePrintURL");
    // The login ID and the uuid from the sign-in are appended as the query of the stored address.
    EXPECT_EQ(plugin()->onlinePrintURL(), "https://print.test.invalid/order?loginid=m-4711&uuid=uuid-9f3e");
    {
        // The window's command opens that page in the browser.
        const std::string opened = tempDir() + "/opened.txt", opener = tempDir() + "/opener.sh";
        // A small script stands in for the browser: it appends the address it is given to a file,
        // one per line, so that the test can read what would have been opened.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        pf::Workspace::sharedWorkspace().setOpenerCommand({opener});
        ASSERT_TRUE(plugin()->respondsToOnlinePrint());
        window_->doPluginToolButton_tag(nullptr, 2210);
        // Reads the file afresh on each call and gives an empty string while it does not exist.
        // The script runs as a process of its own, so its line may appear some time after the
        // command.
        auto firstLine = [&] {
            std::ifstream in(opened);
            std::string line;
            std::getline(in, line);
            return line;
        };
        spinUntil([&] { return !firstLine().empty(); }, 10);
        // Put back before the result is compared, so that nothing later in the test process goes
        // to the script.
        pf::Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"});
        EXPECT_EQ(firstLine(), "https://print.test.invalid/order?loginid=m-4711&uuid=uuid-9f3e") << "2210 in the function";
    }

    pane()->setIsCreateNewAlbum(true);
    pane()->newAlbumNameField()->selectText();
    pane()->newAlbumNameField()->insertText("Holiday");
    plugin()->uploadListController()->addFilesFromArray({a, b});
    ASSERT_TRUE(plugin()->uploadButton()->isEnabled());
    // Kept from before the click, to compare with the files the task takes over.
    const auto listed = plugin()->uploadListController()->allFiles();
    EXPECT_EQ(listed.size(), 2u);
    // Called before the click so that the counts compared below include this upload.
    countUsage();
    auto task = clickUpload();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->srcFiles(), listed) << "the task keeps the list's files";
    EXPECT_EQ(task->serviceName(), "[zk wevra]");
    // The usage counts: one upload to the photo storage of two files.
    EXPECT_EQ(usageCounts(), (std::map<std::int64_t, std::int64_t>{{264, 1}, {275, 2}}));
    ASSERT_TRUE(spinUntil([&] { return task->isFinished(); }, 60));
    EXPECT_FALSE(task->hasFailed());
    EXPECT_EQ(task->currentCount(), 2);
    EXPECT_EQ(task->completePageURL(), service_->albumPage);
    // The task may finish before its announcement has reached the pane on the main thread, so this
    // is a wait of its own.
    ASSERT_TRUE(spinUntil([&] { return pane()->selectedAlbum() && pane()->selectedAlbum()->albumID() == "ev-102"; }, 10))
        << "the pane selects the album the task made";
    EXPECT_FALSE(pane()->isCreateNewAlbum());
    EXPECT_EQ(pane()->albumPopupButton()->titleOfSelectedItem(), "Holiday (0)");
    for (const auto& p : {a, b})
        EXPECT_EQ(ZRExifInfo::initWithPath(p)->snsUploadFlag(), 0u) << "flags cleared once the pictures are stored";
    EXPECT_EQ(service_->requestsTo("/m/api/m-4711/images/").size(), 2u);
    const auto order = service_->requests();
    std::vector<std::string> paths;
    // Requests for "/" are left out, so the comparison covers only the calls to the service's own
    // paths.
    for (const auto& r : order)
        if (r.path != "/")
            paths.push_back(r.method + " " + r.path);
    // The free space is asked for before the album is made and before any picture goes out. The
    // last call comes after both pictures and belongs to the page shown on completion.
    EXPECT_EQ(paths, (std::vector<std::string>{"POST /m/api/login/", "GET /m/api/m-4711/events/", "GET /m/api/m-4711/storage/",
                                               "POST /m/api/m-4711/events/", "POST /m/api/m-4711/images/",
                                               "POST /m/api/m-4711/images/", "GET /m/api/m-4711/myalbums/display/"}));
}

// Queues three answers in the order the dialogs must appear: the sign-in with a wrong password,
// the alert about the refusal, and the sign-in again, this time cancelled.
TEST_F(ZK, RefusedCredentialsAreToldAndTheWindowComesBackUntilTheUserCancels)
{
    jpeg("a.jpg");
    openWindow(1);
    pf::testing::ModalScript script;
    // The wrong password is longer than six characters, so the button is enabled and the refusal
    // comes from the service, not from the window's own check.
    script.answer("TevSNSZKLoginWindow", 0, typeIn(service_->mail, "wrong-password", false));
    script.answer(pf::AlertFirstButtonReturn); // the refusal
    bool askedAgain = false;
    // This handler types nothing and only notes that it was called, so the window closes with the
    // scripted 0, where a sign-in gives 1.
    script.answer("TevSNSZKLoginWindow", 0, [&](pf::ModalWindow&) { askedAgain = true; });
    window_->doPluginToolButton_tag(nullptr, 2103);
    ASSERT_TRUE(spinUntil([&] { return askedAgain; }, 60)) << "the sign-in window again";
    // Leaving the function goes on after the window has closed, so the return to the browse type
    // is waited for.
    ASSERT_TRUE(spinUntil([&] { return window_->getCurrentPluginType() == ZRPluginTypeBrowse; }, 30))
        << "a cancelled sign-in leaves the function";
    EXPECT_TRUE(script.isFullyConsumed());
    // Exactly one request shows that cancelling the second window sent nothing, and no album list
    // may be asked for without a sign-in.
    EXPECT_EQ(service_->requestsTo("/m/api/login/").size(), 1u);
    EXPECT_TRUE(service_->requestsTo("/m/api/m-4711/events/").empty());
    EXPECT_EQ(keyring_->lookup(kTevUDSNSToken7), std::nullopt);
}
