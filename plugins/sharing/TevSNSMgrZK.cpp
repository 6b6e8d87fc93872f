/*
 * Signs in to a web album service, reads the album list and uploads pictures, exchanging XML over
 * one HTTP connection. Each request carries a TevSNSUploadContext whose status links sender and
 * answer handlers: 1 while an answer is awaited, 0 after success, 2 after failure, 3 when the work
 * is to stop. Senders return at once, and beginCollectInformation and the upload method wait until
 * the handlers move the status off 1. Authorize has to succeed first, because the login identifier
 * and UUID it returns go into the other requests. Pictures are turned, cropped or converted into
 * temporary JPEG files before the upload sends them.
 */
#include "plugins/sharing/TevSNSMgrZK.h"

#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/TevSNSUploadListController.h"
#include "plugins/sharing/TevSNSZKAlbumInfo.h"
#include "plugins/sharing/TevSNSZKLoginWindowController.h"

#include "platform/FileManager.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/Path.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/web/HTTPCookieStorage.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/plugin/ZRZKSignInMemory.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/zknet/TevZKProtocolNode.h"

#include <sys/stat.h>

#include <charconv>
#include <limits>

namespace {

using namespace snsaddress;

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

// handleResultNode accepts this code alone; a different or missing code makes the request a
// failure, even with HTTP status 200.
constexpr const char* kSuccess = "S0001";

// The answer elements of each type: the result element and its code's name.
struct ResultNames {
    const char* result;
    const char* code;
};
// A new request type needs a case here as well as in handleResultNode, because the result code is
// looked up by these names before the type is examined.
ResultNames resultNamesOf(std::int32_t type)
{
    switch (type) {
    case TevSNSMgrZK::Authorize: return {"loginResult", "loginResultCode"};
    case TevSNSMgrZK::AlbumList: return {"eventFileResult", "eventFileResultCode"};
    case TevSNSMgrZK::StorageSize: return {"freeSpaceResult", "freeSpaceResultCode"};
    case TevSNSMgrZK::CreateAlbum: return {"uploadResult", "uploadResultCode"};
    case TevSNSMgrZK::UploadFile: return {"uploadResult", "uploadResultCode"};
    case TevSNSMgrZK::AlbumPage: return {"viewResult", "viewResultCode"};
    default: return {"", ""};
    }
}

// A missing node at either level gives an empty string instead of an error, so an answer without
// its result element fails the comparison with kSuccess.
std::string childText(const TevZKProtocolNode& node, const char* a, const char* b)
{
    auto first = node.childNodeWithName(a);
    auto second = first ? first->childNodeWithName(b) : nullptr;
    return second ? second->text() : std::string();
}

// A file that cannot be examined counts as 0 bytes, so it adds nothing to the total that is
// compared with the free storage.
std::uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

// In Exif, orientations 2, 4, 5 and 7 include a reflection, while 1, 3, 6 and 8 are pure turns.
// Only the pure turns can be expressed as an angle and back.
bool isMirrored(std::uint16_t orientation)
{
    return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

std::string decimal(std::uint64_t v)
{
    // The largest 64-bit value has 20 digits, so 24 characters are enough. std::to_chars writes no
    // terminator, hence the string is built from the two ends.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

} // namespace

// --- Creation

TevSNSMgrZK::TevSNSMgrZK(NoStoredCredentials)
{
    // A registered default is just the fallback for a key without a stored value, so this does not
    // overwrite the user's choice.
    defaults().registerDefaults({{kUDZKAutoLogin, pf::Value(false)}});
    setting();
    // The body of an HTTP error answer is wanted too: the document handler takes the service's
    // result code from it when the status is 400 or above.
    connection()->setReceiveDataOnHTTPStatusError(true);
    // Result codes are compared exactly with kSuccess, so white space left around a decoded text
    // would turn a success into a failure.
    connection()->setTrimWhiteSpaceOnDecode(true);
}

// Delegates to the other constructor for the common setup; copy() uses that one directly and so
// never reads the key store.
TevSNSMgrZK::TevSNSMgrZK() : TevSNSMgrZK(NoStoredCredentials{})
{
    // The key store holds them only while automatic sign-in is on.
    if (isAutoLogin()) {
        email_ = storedSecret(kTevUDSNSToken6).value_or("");
        password_ = storedSecret(kTevUDSNSToken7).value_or("");
    }
}

TevSNSMgrZK::~TevSNSMgrZK()
{
    *alive_ = false;
}

// The credentials and identifiers come from this object's memory, not from the key store, so a
// copy works with automatic sign-in off as well.
std::shared_ptr<TevSNSMgr> TevSNSMgrZK::copy() const
{
    auto c = std::shared_ptr<TevSNSMgrZK>(new TevSNSMgrZK(NoStoredCredentials{}));
    copyInto(*c);
    c->email_ = email_;
    c->password_ = password_;
    c->loginID_ = loginID_;
    c->uuid_ = uuid_;
    c->lastUploadFileID_ = lastUploadFileID_;
    // A copy of a copy keeps the first manager as its origin, as long as that one still exists.
    // announceCreatedAlbum names the origin as the sender, so observers of the original also hear
    // of albums made by its copies.
    c->origin_ = origin_.expired() ? std::weak_ptr<const pf::Object>(shared_from_this()) : origin_;
    return c;
}

// --- Addresses

std::string TevSNSMgrZK::apiBase() const
{
    return ZRInformation::getInformationObject()->zkApiURLString();
}

std::string TevSNSMgrZK::aboutZKURL() const
{
    auto* info = ZRInformation::getInformationObject();
    // std::from_chars leaves the value alone when the text does not start with a number, so an
    // unusable region text gives Ctry=0, and "84" gives Ctry=84.
    long country = 0;
    const std::string geo = info->geoIDStringOfCurrentUser();
    std::from_chars(geo.data(), geo.data() + geo.size(), country);
    return apiBase() + "/ns/service/serviceOutline/index?Ctry=" + std::to_string(country) +
           "&Lang=" + encoded(info->getLanguageName());
}

std::string TevSNSMgrZK::forgotPasswordURL() const
{
    return apiBase() + "/ns/user/passwordResetMailRequest/index";
}

std::string TevSNSMgrZK::createAccountURL() const
{
    return apiBase() + "/ns/user/userRegisterContract/index";
}

std::optional<std::string> TevSNSMgrZK::completePageURL() const
{
    // setting() is not const, hence the cast. The address is the one stored by the AlbumPage
    // answer, which the upload requests as its last step; before that there may be none.
    auto s = const_cast<TevSNSMgrZK*>(this)->setting();
    return s ? s->zkAlbumListPageURL() : std::nullopt;
}

std::optional<pf::Array> TevSNSMgrZK::thumbnailViewDisplayTypesArray() const
{
    return pf::Array{pf::Value(pf::Dictionary{{"extensions", pf::Value(pf::Array{pf::Value("jpg")})}})};
}

// --- Credentials and identifiers

bool TevSNSMgrZK::isAutoLogin() const
{
    return defaults().boolForKey(kUDZKAutoLogin);
}

// Switching off also removes the stored pair from the key store. The email and password held in
// memory stay, so the current session can still sign in.
void TevSNSMgrZK::setAutoLogin(bool on)
{
    defaults().setBool_forKey(on, kUDZKAutoLogin);
    defaults().synchronize();
    if (!on)
        deleteEmailAndPassword();
}

// With automatic sign-in off nothing is written and the result is true, so false always means that
// the key store refused. If the email cannot be stored, the password is not tried.
bool TevSNSMgrZK::saveEmailAndPassword()
{
    bool ok = true;
    if (isAutoLogin())
        ok = storeSecret(kTevUDSNSToken6, email_) && storeSecret(kTevUDSNSToken7, password_);
    defaults().synchronize();
    return ok;
}

void TevSNSMgrZK::deleteEmailAndPassword()
{
    storeSecret(kTevUDSNSToken6, std::nullopt);
    storeSecret(kTevUDSNSToken7, std::nullopt);
}

void TevSNSMgrZK::deleteCookie()
{
    // Cookies are removed for the API host under both schemes, whichever one the configured
    // address uses. An address that cannot be parsed skips this step, but the test address below
    // is still handled.
    auto& store = pf::HTTPCookieStorage::sharedHTTPCookieStorage();
    if (const auto api = parseURL(apiBase())) {
        store.deleteCookiesForURL("https://" + api->host + "/");
        store.deleteCookiesForURL("http://" + api->host + "/");
    }
    if (const std::string test = defaults().stringForKey(kUDZKTestURL); !test.empty())
        store.deleteCookiesForURL(test);
}

// The application-wide sign-in memory, where there is one, is kept equal to this member. It is
// given loginID_, because v has already been moved from.
void TevSNSMgrZK::setLoginID(std::string v)
{
    loginID_ = std::move(v);
    if (auto* memory = ZRZKSignInMemory::applicationMemory())
        memory->setZKLoginID(loginID_);
}

// Works like setLoginID. newRequest sends this value in the Authorization header of each signed-in
// request and refuses to build one while it is empty.
void TevSNSMgrZK::setUUID(std::string v)
{
    uuid_ = std::move(v);
    if (auto* memory = ZRZKSignInMemory::applicationMemory())
        memory->setZKUUID(uuid_);
}

// Identifiers stay between 1 and 2147483647: after 4 comes 5, after 2147483647 comes 1 again, and
// a negative stored value also restarts at 1. Testing for the maximum before adding avoids a
// signed overflow.
std::int32_t TevSNSMgrZK::newUploadFileID()
{
    lastUploadFileID_ = lastUploadFileID_ >= std::numeric_limits<std::int32_t>::max() || lastUploadFileID_ < 0
                            ? 1
                            : lastUploadFileID_ + 1;
    return lastUploadFileID_;
}

// --- Helpers

bool TevSNSMgrZK::networkUnreachable() const
{
    std::string checkURL = defaults().stringForKey(kTevUDInternetCheckURL);
    if (checkURL.empty())
        checkURL = kTevInternetCheckURLDefault;
    // Only failure codes below -999 count as unreachable: -1009 does, while -999 itself, a higher
    // code or no failure at all lets the caller go on.
    const auto failure = ZRUtilsCheckURLConnection(checkURL);
    return failure && failure->code < -999;
}

// Stays silent inside an upload task, so a caller there has to report the problem by other means,
// usually failed().
void TevSNSMgrZK::alert(const std::string& id) const
{
    if (inUploadTask())
        return;
    ZRAlertDialogController a;
    a.doAlert(text(id));
}

void TevSNSMgrZK::failed()
{
    // The flag is set before the delegate is told, so it can already be read during the callback,
    // and it is set even when there is no delegate.
    setHasFailed(true);
    if (delegate())
        delegate()->snsMgrFailed(*this);
}

// The sign-in window is opened later from the run loop instead of inside the caller, which can be
// a connection callback by way of requestFailed.
void TevSNSMgrZK::loginAgainLater()
{
    std::weak_ptr<bool> alive = alive_;
    pf::performAfterDelay(nullptr, 0.1, [this, alive] {
        // The weak pointer expires together with the manager, so it must be tested first: after
        // destruction even delegate() would read freed memory. A manager that has lost its
        // delegate opens no window.
        if (!alive.expired() && delegate())
            defaultLoginProcess(nullptr);
    });
}

void TevSNSMgrZK::announceCreatedAlbum(const std::string& albumID, const std::string& name) const
{
    // The lock keeps the origin alive while the notification is built and posted. Without a living
    // origin this object is the sender.
    auto origin = origin_.lock();
    const pf::Object* object = origin ? origin.get() : this;
    // With false as the last argument the upload does not wait for the observers on the main
    // thread.
    pf::NotificationCenter::defaultCenter().postNotificationOnMainThread_waitUntilDone(
        pf::Notification(TevSNSMgrZKDidCreateAlbumNotification, const_cast<pf::Object*>(object),
                         pf::Dictionary{{TevSNSMgrZKAlbumID, pf::Value(albumID)}, {TevSNSMgrZKAlbumName, pf::Value(name)}}),
        false);
}

// --- Sign-in

void TevSNSMgrZK::login(pf::Object* argument)
{
    // Being offline is checked before anything else. An upload task gets the general failure,
    // while an interactive sign-in gets an alert and its own failure callback.
    if (networkUnreachable()) {
        if (inUploadTask())
            return failed();
        alert("IDIS_ERR_CONNECT_TO_INTERNET");
        if (delegate())
            delegate()->snsMgrFailedLogin(*this);
        return;
    }
    // A remembered pair is reported as signed in without asking the service. Whether it is still
    // valid shows later, when beginCollectInformation sends it with the Authorize request.
    if (isAutoLogin() && !email_.empty() && !password_.empty()) {
        if (delegate())
            delegate()->snsMgrDidLogin(*this);
        return;
    }
    defaultLoginProcess(argument);
}

// Blocks until the modal window ends; the result 1 counts as signed in and any other as not. The
// window is closed before the result is passed on.
void TevSNSMgrZK::defaultLoginProcess(pf::Object*)
{
    auto window = newLoginWindowController();
    const bool ok = window->runModal() == 1;
    window->close();
    tellLoginResult(ok);
}

std::shared_ptr<TevSNSZKLoginWindowController> TevSNSMgrZK::newLoginWindowController()
{
    auto window = std::make_shared<TevSNSZKLoginWindowController>();
    window->setSNSMgr(this);
    window->setAutoLogin(isAutoLogin());
    if (isAutoLogin()) {
        // The key store's value wins, and the member in memory stands in when the store has none.
        // Without automatic sign-in the fields are not filled here.
        window->setEmail(storedSecret(kTevUDSNSToken6).value_or(email_));
        window->setPassword(storedSecret(kTevUDSNSToken7).value_or(password_));
    }
    // Comes after the fields and the check box are filled, so that the controls are adjusted to
    // the final contents.
    window->adjustControlState();
    return window;
}

void TevSNSMgrZK::beginCollectInformation()
{
    // Offline, the delegate is still told that collecting has ended, even though nothing was
    // fetched. During a sign-in the window is also scheduled again.
    if (networkUnreachable()) {
        if (inUploadTask())
            return failed();
        alert("IDIS_ERR_CONNECT_TO_INTERNET");
        if (isLoginProcess())
            loginAgainLater();
        if (delegate())
            delegate()->snsMgrDidCollectInformation(*this);
        return;
    }
    // Read once at the start, because the delegate callback further down may change the sign-in
    // state before the errors are sorted.
    const bool signingIn = isLoginProcess();
    auto context = std::make_shared<TevSNSUploadContext>();
    ZRProgress2DlgController progress;
    progress.setMessage2(text("IDGM_ZR5__PRG_CONECT_SRV"));
    progress.setIndeterminate(true);
    auto session = progress.showProgressSimple();
    // Each call serves the modal progress session and lets the run loop work for up to 0.05
    // seconds. The answers arrive through that run loop, so waiting without it would never end.
    auto pump = [&] {
        if (session)
            pf::runModalSession(session);
        pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.05));
    };
    auto pumpWhileRunning = [&] {
        while (context->status() == 1)
            pump();
    };
    pump();
    // The status has to be 1 before the request is sent. Set afterwards, it could overwrite a
    // result that had already arrived, and the wait would not finish.
    context->setStatus(1);
    if (!sendRequestAuthorizeWithContext(*context))
        context->setStatus(2);
    pumpWhileRunning();
    // Saved now because the album list answer replaces the error code in the same context. The
    // branch below needs the code of the sign-in itself.
    const std::string resultCode = context->errorCode();
    if (context->status() == 0) {
        context->setStatus(1);
        if (!sendRequestAlbumListWithContext(*context))
            context->setStatus(2);
        pumpWhileRunning();
    }
    // The delegate is told on success and on failure alike, before the progress window closes and
    // before an error is shown.
    if (delegate())
        delegate()->snsMgrDidCollectInformation(*this);
    if (session)
        pf::endModalSession(session);
    progress.CloseProgress();
    if (context->status() == 2) {
        // A result code other than S0001 means that the service answered and refused the sign-in,
        // so mail and password are blamed. If the sign-in gave S0001 and the album list then
        // failed, the communication error below is shown instead.
        if (signingIn && !resultCode.empty() && resultCode != kSuccess) {
            if (inUploadTask())
                return failed();
            alert("IDGM_KV2_LOGIN_FAILED_MAIL_PASSWORD");
            loginAgainLater();
        } else if (inUploadTask()) {
            failed();
            if (signingIn)
                logout(nullptr);
        } else {
            alert("IDGM_ZR5_ERR_COMSRV");
            if (signingIn)
                loginAgainLater();
        }
        return;
    }
    // The pair is stored only after both requests succeeded, so a refused password is not saved
    // here. Saving stands before the upload task test and therefore happens in a task as well;
    // just the alert is left out.
    if (context->status() == 0 && !saveEmailAndPassword() && !inUploadTask()) {
        ZRAlertDialogController a;
        a.doAlert(text("IDGM_KL3_KEY_STORE_UNAVAILABLE") + "\n" + keyStoreError());
    }
}

// --- Validation and preparation

bool TevSNSMgrZK::isValidSetting_uploadListController_canInteract(TevSNSSetting& setting,
                                                                  TevSNSUploadListController* list, bool)
{
    // A missing list counts as zero files and passes. Exactly kMaximumFiles is still allowed; one
    // more is refused.
    const std::size_t n = list ? list->count() : 0;
    if (n > kMaximumFiles) {
        alert("IDGZ_KL2_ERR_MAXIMUM_1000_PICS");
        return false;
    }
    if (setting.zkCreateNewAlbum() && setting.zkNewAlbumName().value_or("").empty()) {
        alert("IDGZ_KL2_ERR_EMPTY_ALBUM_NAME");
        return false;
    }
    return true;
}

bool TevSNSMgrZK::checkNeedConvert_applyMultiAspectTrimming(const std::string& path, bool)
{
    // The upload request announces each file as jpeg with the extension jpg, so anything that is
    // not a JPEG has to be converted first.
    return ZRUtilsGetFileType(path) != kZRFileTypeJPEG;
}

bool TevSNSMgrZK::updateExifTagOfFile_byAngle(const std::string& path, int angle)
{
    auto exif = ZRExifInfo::initWithPath_readOnly(path, false);
    if (!exif)
        return false;
    // A mirrored picture's tag is no turn of an upright one: it stays as it is.
    if (isMirrored(exif->orientation()))
        return true;
    // The remainder of a negative number is negative in C++, so 360 is added and the remainder
    // taken again. From an upright tag, -90 becomes 270 and gives orientation 8; 270 plus 180 is
    // 450, which becomes 90 and gives 6.
    const int turned = (((ZRExifInfo::convertOrientationToAngle(exif->orientation()) + angle) % 360) + 360) % 360;
    std::uint16_t orientation = 0;
    switch (turned) {
    case 0: orientation = 1; break;
    case 90: orientation = 6; break;
    case 180: orientation = 3; break;
    case 270: orientation = 8; break;
    // A sum that is no quarter turn has no Exif tag, so the file is left untouched and this still
    // counts as success.
    default: return true;
    }
    return exif->writeOrientation2(orientation);
}

bool TevSNSMgrZK::prepareForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                               TevSNSUploadListController* list,
                                                                               TevSNSUploadContext& context)
{
    // Without a list or a thumbnail view the vector is empty, the loop does not run, and the null
    // list is never used.
    const auto thumbs = list && list->workPaneThumbView() ? list->workPaneThumbView()->getAllThumbObj()
                                                          : std::vector<TevKV3ThumbnailRef>();
    const std::size_t n = thumbs.size();
    Preparation run("IDGZ_KL2_UPLOAD_TO_ZK_WEVRA", n);
    auto pump = [&] { run.pump(); };
    const bool correction = setting.shouldDoAutoImageCorrection();
    const bool embed = defaults().boolForKey("zrUDOptionSaveProfileKey");
    auto& fm = pf::FileManager::defaultManager();
    bool lastOK = true;
    // The first failure or a cancellation ends the whole run; later pictures are not attempted.
    for (std::size_t i = 0; i < n && !run.cancelled() && lastOK; ++i) {
        const auto& thumb = thumbs[i];
        // With correction on, the work starts from the thumbnail's own file, otherwise from the
        // file the list names for this index. The rotation angle and run.keep use the thumbnail's
        // path in both cases.
        std::string source = correction ? thumb->fullPath() : list->fileAtIndex(i);
        const std::string target = temporaryFileForFile(source);
        const pf::Rect crop = list->cropAreaAtIndex(i);
        pump();
        const auto exif = ZRExifInfo::initWithPath_readOnly(source, true);
        const std::uint32_t format = exif ? exif->format() : 0;
        const int angle = list->rotationAngleOfFile(thumb->fullPath());
        const bool turned = angle % 360 != 0;
        bool tagTurned = false;
        // An empty path means that no temporary file could be named. The steps below all test
        // lastOK, so they are skipped and the loop ends.
        lastOK = !target.empty();
        // A camera JPEG that is only turned keeps its pixels: the copy's tag turns.
        if (lastOK && format == 9 && turned && crop.width() == 0 && crop.height() == 0 && !isMirrored(exif->orientation())) {
            lastOK = fm.copyItemAtPath_toPath(source, target).ok() && updateExifTagOfFile_byAngle(target, angle);
            // Later steps must read the copy with the turned tag. If nothing else needs
            // converting, source and target are now equal and no second copy is made.
            source = target;
            tagTurned = true;
        }
        // Trimming needs both a width and a height, while either one alone is enough to require
        // conversion below. A crop of 100 by 0 is therefore saved anew but not trimmed.
        const bool cropped = crop.width() > 0 && crop.height() > 0;
        const bool convert = (format != 9 && turned) || correction || crop.width() > 0 || crop.height() > 0 ||
                             checkNeedConvert_applyMultiAspectTrimming(source, false);
        if (lastOK && convert) {
            auto image = loadImage(source, correction);
            lastOK = image != nullptr;
            pump();
            // The crop comes before the turn, so its area refers to the picture as loaded, not as
            // rotated. Swapping the two steps would cut out a different part.
            if (lastOK && cropped) {
                image = ZRImageFilter::trimmingImage_withArea(image, crop);
                lastOK = image != nullptr;
            }
            // Every turn the tag did not take is made on the pixels (also for a crop
            // without height, which would otherwise lose the turn).
            if (lastOK && turned && !tagTurned)
                lastOK = rotateImageObject_angle(image->object(), angle);
            pump();
            lastOK = lastOK && saveJPEG(image->object(), source, target, embed);
            pump();
        } else if (lastOK && source != target) {
            lastOK = fm.copyItemAtPath_toPath(source, target).ok();
        }
        // Only a finished file is handed to the run, and the progress count moves after that.
        if (lastOK)
            run.keep(target, thumb->fullPath(), setting);
        if (!run.cancelled() && lastOK)
            run.advance(i + 1);
    }
    // The run decides the final result from lastOK and its own state. A cancelled run ends without
    // an alert, since the user has not met an error.
    const bool ok = run.finish(context, lastOK);
    if (!run.cancelled() && !ok)
        alert("IDGM_FAILED_TO_CONVERT_FORMAT");
    return ok;
}

// --- Requests

std::shared_ptr<TevZKConnectionRequest> TevSNSMgrZK::newRequest(const std::string& path, std::int32_t type,
                                                                 TevSNSUploadContext& context, bool signedIn) const
{
    const std::string base = apiBase();
    // Signed-in requests need both identifiers from the Authorize answer. The null result makes
    // the senders return false, and their callers then set the status to 2 instead of waiting.
    if (base.empty() || (signedIn && (loginID_.empty() || uuid_.empty())))
        return nullptr;
    // The login identifier is the service's text: it can never leave its path segment.
    const std::string url = base + "/m/api/" + (signedIn ? encoded(loginID_) + "/" : std::string()) + path;
    auto request = TevZKConnectionRequest::connectionRequestWithURL(url);
    request->setHeaderField_withValue("ApiVersion", "01");
    request->setHeaderField_withValue("ApiPlatform", "0");
    if (signedIn) {
        request->setHeaderField_withValue("Authorization", "auth=" + uuid_);
        request->setExpectedContentType("text/xml");
    }
    // The type travels with the request and later selects the names under which the result code is
    // searched, as well as the values that are read.
    request->setTransactionType(type);
    // This is how the connection callbacks find the context again. The context must be owned by a
    // shared pointer, or shared_from_this would throw.
    request->setUserInfo(context.shared_from_this());
    return request;
}

pf::Data TevSNSMgrZK::requestAuthorizeData() const
{
    auto root = TevZKProtocolNode::nodeWithName("loginAuthorizationRequest");
    auto user = TevZKProtocolNode::nodeWithName("entryUserInfo");
    // Both values are escaped, because a character such as & or < in a password would otherwise
    // break the XML document.
    user->addChildNode(TevZKProtocolNode::nodeWithName_text_escapeCharacters("entryMailAddress", email_, true));
    user->addChildNode(TevZKProtocolNode::nodeWithName_text_escapeCharacters("entryPassword", password_, true));
    root->addChildNode(user);
    return TevZKProtocolEncoder::xmlDataWithRootNode(*root);
}

pf::Data TevSNSMgrZK::requestCreateNewAlbumDataWithName(const std::string& name) const
{
    auto root = TevZKProtocolNode::nodeWithName("groupUploadRequest");
    auto group = TevZKProtocolNode::nodeWithName("group");
    group->addChildNode(TevZKProtocolNode::nodeWithName_text_escapeCharacters("groupName", name, true));
    root->addChildNode(group);
    return TevZKProtocolEncoder::xmlDataWithRootNode(*root);
}

// Six decimals and one space: 35.5 and -120.25 become "35.500000 -120.250000". A value too long
// for the buffer gives an empty text.
std::string TevSNSMgrZK::gpsText(double latitude, double longitude)
{
    // "%f" of the C locale, never the user's decimal comma.
    auto fixed = [](double v) {
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
        return std::string(buffer, ec == std::errc() ? end : buffer);
    };
    return fixed(latitude) + " " + fixed(longitude);
}

pf::Data TevSNSMgrZK::requestUploadFileDataWithFile_albumID_setting(const std::string& file, const std::string& albumID,
                                                                   const TevSNSSetting& setting) const
{
    auto root = TevZKProtocolNode::nodeWithName("fileDataUploadRequest");
    auto entry = TevZKProtocolNode::nodeWithName("entry");
    auto add = [&](const char* name, const std::string& value, bool escape) {
        entry->addChildNode(TevZKProtocolNode::nodeWithName_text_escapeCharacters(name, value, escape));
    };
    const auto exif = ZRExifInfo::initWithPath_readOnly(file, true);
    // If the Exif data cannot be read, a default size is sent instead of stopping the upload.
    const pf::Size size = exif ? exif->imageSize() : pf::Size();
    add("entryFileType", "jpeg", false);
    add("entryFileExtension", "jpg", false);
    add("entryFileName", pf::path::lastComponent(file), true);
    add("entrySizeWidth", std::to_string(int(size.width)), false);
    add("entrySizeHeight", std::to_string(int(size.height)), false);
    // Sizes are sent in units of 1024 bytes, rounded up: 1 byte gives 1, 2048 bytes give 2, and
    // 2049 bytes give 3072 / 1024 = 3.
    add("entryFileSize", decimal((fileSize(file) + 1023) / 1024), false);
    add("nsEventId", albumID, true);
    ZRGPSProperty gps;
    // The position is added only if the setting keeps GPS data and the file has some; otherwise
    // the element is absent, not empty.
    if (!setting.shouldRemoveGPSData() && exif && exif->gpsProperty(&gps))
        add("entryGps", gpsText(gps.latitude, gps.longitude), false);
    root->addChildNode(entry);
    return TevZKProtocolEncoder::xmlDataWithRootNode(*root);
}

// Two parts share the body: the XML description, then the picture, which is referenced as a file
// instead of being copied into the string. The caller must pass a boundary that does not occur in
// the XML, or the first part would end too early.
std::shared_ptr<TevReadStream> TevSNSMgrZK::uploadBody(const std::string& boundary, const std::string& partName,
                                                       const std::string& xml, const std::string& file)
{
    // RFC 7578: quoted and escaped parameters, no Content-Transfer-Encoding.
    const std::string head = "\r\n--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"lsParam01\"; filename=\"" +
                             quotedParameter(partName) + "\"\r\nContent-Type: text/xml; charset=UTF-8\r\n\r\n" + xml +
                             "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"lsParam02\"; filename=\"" +
                             quotedParameter(pf::path::lastComponent(file)) +
                             "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    return TevReadStream::streamWithItems({TevReadStreamItem::itemWithString(head),
                                           TevReadStreamItem::itemWithReferencingFile(file),
                                           TevReadStreamItem::itemWithString("\r\n--" + boundary + "--\r\n")});
}

// False means that nothing was sent, so no answer will come. The caller must then set the status
// itself, as a wait for it to leave 1 would not end; the other senders follow the same rule.
bool TevSNSMgrZK::sendRequestAuthorizeWithContext(TevSNSUploadContext& context)
{
    if (email_.empty() || password_.empty())
        return false;
    auto request = newRequest("login/", Authorize, context, false);
    if (!request)
        return false;
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("Content-Type", "text/xml");
    request->setHttpBody(requestAuthorizeData());
    connection()->request_highPriority(request, false);
    return true;
}

bool TevSNSMgrZK::sendRequestAlbumListWithContext(TevSNSUploadContext& context)
{
    auto request = newRequest("events/", AlbumList, context, true);
    if (!request)
        return false;
    connection()->request_highPriority(request, false);
    return true;
}

bool TevSNSMgrZK::sendRequestGetStorageSizeWithFlag_context(bool, TevSNSUploadContext& context)
{
    auto request = newRequest("storage/", StorageSize, context, true);
    if (!request)
        return false;
    connection()->request_highPriority(request, false);
    return true;
}

bool TevSNSMgrZK::sendRequestCreateNewAlbumWithName_context(const std::string& name, TevSNSUploadContext& context)
{
    // The path is the same as for the album list. The POST method and the CreateAlbum type tell
    // the two apart.
    auto request = newRequest("events/", CreateAlbum, context, true);
    if (!request)
        return false;
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("Content-Type", "text/xml");
    request->setHttpBody(requestCreateNewAlbumDataWithName(name));
    connection()->request_highPriority(request, false);
    return true;
}

bool TevSNSMgrZK::sendUploadFile_albumID_setting_uploadContext(const std::string& file, const std::string& albumID,
                                                               TevSNSSetting& setting, TevSNSUploadContext& context)
{
    auto request = newRequest("images/", UploadFile, context, true);
    if (!request)
        return false;
    const pf::Data data = requestUploadFileDataWithFile_albumID_setting(file, albumID, setting);
    const std::string xml(data.begin(), data.end());
    std::string boundary;
    // A new boundary is drawn until the XML does not contain it, since album and file names are
    // free text.
    do
        boundary = TevZKConnection::newBoundary();
    while (xml.find(boundary) != std::string::npos);
    auto stream = uploadBody(boundary, "FileUpload_" + std::to_string(newUploadFileID()) + ".xml", xml, file);
    stream->setDelegate(this);
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("Content-Type", "multipart/form-data; boundary=" + boundary);
    // A streamed body needs a request created together with its stream, so the first request
    // serves as a template: its address, headers, content type and context are carried over.
    auto streamed = TevZKConnectionRequest::connectionRequestWithURL_httpBodyStream_contentType(
        request->url(), stream, "multipart/form-data; boundary=" + boundary);
    for (const auto& [name, value] : request->headerFields())
        streamed->setHeaderField_withValue(name, value);
    streamed->setHttpMethod("POST");
    streamed->setExpectedContentType(request->expectedContentType());
    streamed->setTransactionType(UploadFile);
    streamed->setUserInfo(request->userInfo());
    // After a lost connection it is unknown whether the service already took the picture, and
    // sending again could store it twice.
    streamed->setResendsAfterLostConnection(false);
    streamed->setLargeBodyWrites(true);
    // Set here, before sending, because the upload loop does not set it between files; it still
    // holds 0 from the step before.
    context.setStatus(1);
    connection()->request_highPriority(streamed, false);
    return true;
}

bool TevSNSMgrZK::sendRequestGetAlbumListPageURLWithContext(TevSNSUploadContext& context)
{
    auto request = newRequest("myalbums/display/", AlbumPage, context, true);
    if (!request)
        return false;
    connection()->request_highPriority(request, false);
    return true;
}

// --- Answers

void TevSNSMgrZK::handleResultNode(TevZKConnection&, const TevZKProtocolNode& root, TevSNSUploadContext& context,
                                   std::int32_t type)
{
    const auto names = resultNamesOf(type);
    const std::string code = childText(root, names.result, names.code);
    // Kept for success and failure alike, so that beginCollectInformation can tell a refused
    // sign-in from a communication error.
    context.setErrorCode(code);
    if (code != kSuccess) {
        context.setStatus(2);
        return;
    }
    // Storage size, new album and page address go to the setting of the running upload if the
    // context has one, otherwise to the manager's own.
    auto setting = context.setting() ? context.setting() : this->setting();
    switch (type) {
    case Authorize:
        setLoginID(childText(root, "userInfo", "loginId"));
        setUUID(childText(root, "userInfo", "uuId"));
        break;
    case AlbumList: {
        pf::Array albums;
        for (const auto& event : root.childNodeArrayWithName("event"))
            albums.push_back(pf::Value(std::make_shared<TevSNSZKAlbumInfo>(event)));
        // The album list always goes to the manager's own setting and replaces the previous list
        // completely; an answer without events leaves it empty.
        this->setting()->setZKAlbumInfoArray(std::move(albums));
        break;
    }
    case StorageSize: {
        const std::string text = childText(root, "storageInfo", "freeSpaceSize");
        std::int64_t free = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), free);
        // The whole text has to be one number. "1048576" is accepted, while "12 MB" stops at the
        // space and an empty text has no digits, so both fail the request.
        if (ec != std::errc() || end != text.data() + text.size()) {
            context.setStatus(2);
            return;
        }
        setting->setZKStorageFreeSize(free);
        break;
    }
    case CreateAlbum:
        setting->setZKLastCreatedAlbumID(childText(root, "event", "nsGroupId"));
        break;
    case AlbumPage: {
        // Only a web page is offered to open.
        const std::string page = childText(root, "viewInfo", "view");
        if (!safeBase(page).empty())
            setting->setZKAlbumListPageURL(page);
        break;
    }
    default:
        break;
    }
    // Comes last, after the values are stored: a waiting caller goes on as soon as the status
    // leaves 1 and reads them right away.
    context.setStatus(0);
}

void TevSNSMgrZK::connection_didFinishLoadingRootNode_transactionID(TevZKConnection& c,
                                                                   const std::shared_ptr<TevZKProtocolNode>& root,
                                                                   std::int64_t)
{
    const auto request = c.currentRequest();
    auto* context = request ? dynamic_cast<TevSNSUploadContext*>(request->userInfo().get()) : nullptr;
    if (!context || !root)
        return;
    // Without an HTTP response the status counts as 200, and the document alone decides the
    // result.
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 200;
    if (status >= 400) {
        // The service's reason is kept; an error status is a failure all the same.
        context->setErrorCode(childText(*root, resultNamesOf(request->transactionType()).result,
                                        resultNamesOf(request->transactionType()).code));
        c.cancel();
        return requestFailed(context, status);
    }
    handleResultNode(c, *root, *context, request->transactionType());
    if (context->status() == 1)
        context->setStatus(0);
}

void TevSNSMgrZK::connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t)
{
    const auto request = c.currentRequest();
    auto* context = request ? dynamic_cast<TevSNSUploadContext*>(request->userInfo().get()) : nullptr;
    // A status other than 1 means that the document handler has already settled this request, so
    // its result must not be overwritten.
    if (!context || context->status() != 1)
        return;
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 200;
    if (status >= 400) {
        c.cancel();
        return requestFailed(context, status);
    }
    // Every answer of this service is a document: one that came without is no answer,
    // and the sign-in's own handler alone decides it.
    context->setStatus(2);
}

// A 401 outside the sign-in means that the session is no longer accepted: the cookies go, and an
// upload task fails while an interactive user gets the sign-in window again. During a sign-in
// beginCollectInformation handles the failure, so acting here too would react twice.
void TevSNSMgrZK::requestFailed(TevSNSUploadContext* context, int httpStatus)
{
    if (context)
        context->setStatus(2);
    if (httpStatus != 401 || isLoginProcess())
        return;
    deleteCookie();
    if (inUploadTask())
        failed();
    else
        loginAgainLater();
}

void TevSNSMgrZK::connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error&, std::int64_t)
{
    // The request and the HTTP status are read before cancel(), which may clear them on the
    // connection.
    const auto request = c.currentRequest();
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 200;
    c.cancel();
    requestFailed(request ? dynamic_cast<TevSNSUploadContext*>(request->userInfo().get()) : nullptr, status);
}

// --- Upload

void TevSNSMgrZK::uploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                      TevSNSUploadListController*,
                                                                      TevSNSUploadContext& context)
{
    // The upload holds its context in running_ from here until the requests are over, and releases
    // it before the result is reported.
    running_ = std::static_pointer_cast<TevSNSUploadContext>(context.shared_from_this());
    context.setSetting(std::static_pointer_cast<TevSNSSetting>(setting.shared_from_this()));
    context.setStatus(1);
    auto wait = [&] {
        // Returns when the answer has settled the status or when the status becomes 3. In that
        // second case the request may still be under way, so it is cancelled.
        waitWhile([&] { return context.status() == 1; });
        if (context.status() == 3)
            connection()->cancel();
    };
    auto over = [&] { return context.status() == 2 || context.status() == 3; };
    const auto files = context.uploadFileArray();
    std::uint64_t total = 0;
    for (const auto& f : files)
        total += fileSize(f);
    if (!sendRequestGetStorageSizeWithFlag_context(false, context))
        context.setStatus(2);
    else
        wait();
    // Checked before an album is created, so a lack of space leaves no empty album behind. The
    // total is in bytes: 1001 bytes do not fit into 1000, while exactly 1000 do.
    if (context.status() == 0 && std::uint64_t(setting.zkStorageFreeSize()) < total)
        context.setStatus(2);
    std::string albumID;
    if (!over()) {
        if (setting.zkCreateNewAlbum()) {
            context.setStatus(1);
            if (!sendRequestCreateNewAlbumWithName_context(setting.zkNewAlbumName().value_or(""), context))
                context.setStatus(2);
            else
                wait();
            // Read whatever the result was; after a failure over() is true and the identifier is
            // not used. Only a created album is announced.
            albumID = setting.zkLastCreatedAlbumID().value_or("");
            if (context.status() == 0)
                announceCreatedAlbum(albumID, setting.zkNewAlbumName().value_or(""));
        } else
            albumID = setting.zkSelectedAlbumID().value_or("");
    }
    // Files go one at a time, and the count rises only after the service has confirmed each one.
    // The first failure or stop leaves the remaining files unsent.
    for (std::size_t i = 0; i < files.size() && !over(); ++i) {
        if (!sendUploadFile_albumID_setting_uploadContext(files[i], albumID, setting, context)) {
            context.setStatus(2);
            break;
        }
        wait();
        if (context.status() == 0)
            context.incrementUploadedFileCount();
    }
    // The page address is fetched once all files are through, for completePageURL. If this last
    // step fails, the whole upload is reported as failed although the pictures were accepted.
    if (!over()) {
        context.setStatus(1);
        if (!sendRequestGetAlbumListPageURLWithContext(context))
            context.setStatus(2);
        else
            wait();
    }
    running_.reset();
    // Status 3 is a deliberate stop and ends without a failure report, just like success.
    if (context.status() == 0 || context.status() == 3)
        return;
    if (inUploadTask())
        failed();
}

void TevSNSMgrZK::logout(pf::Object*)
{
    // Running upload tasks of this class are cancelled first, before the cookies and credentials
    // are taken away.
    cancelUploadTaskWithSNSMgrClass(className());
    deleteCookie();
    deleteEmailAndPassword();
    // The sign-in request takes the pair from these members, not from the key store, so emptying
    // the store alone would not end the ability to sign in.
    email_.clear();
    password_.clear();
    defaults().setBool_forKey(false, kUDZKAutoLogin);
    defaults().synchronize();
}
