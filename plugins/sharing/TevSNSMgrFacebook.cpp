/*
 * Signs in to Facebook with an authorization code, reads the user's name and albums, and posts
 * pictures to a new or chosen album. Requests carry a type tag by which the connection callbacks
 * route an answer to the setting, the upload context or the token response. An upload sends one
 * request at a time: it sets the context's status to 1 and runs the run loop until that becomes 0
 * for success or 2 for failure, while 3 makes it cancel the connection. Collecting information is
 * tracked separately, by the request ids in expected_. The access token lives in the key store,
 * not in the object.
 */
#include "plugins/sharing/TevSNSMgrFacebook.h"

#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSFacebookLoginWindowController.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/TevSNSUploadListController.h"

#include "platform/Digest.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/Path.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/secret/SecretStore.h"
#include "platform/web/HTTPCookieStorage.h"
#include "sdk/core/TevBase64.h"
#include "sdk/core/TevJSON.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using namespace snsaddress;

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

// None when the body is not JSON or when its top level is not an object, so the callbacks can
// treat an error page and a bare array alike as no answer.
std::optional<pf::Dictionary> jsonObject(const pf::Data& data)
{
    auto v = TevJSON::decodeString(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!v || !v->isDictionary())
        return std::nullopt;
    return v->dictionaryValue();
}

// Reads an entry as text whether the service sent it as a string or as a number: 12 and "12" both
// give "12". Other types count as missing.
std::optional<std::string> stringEntry(const pf::Dictionary& d, const std::string& key)
{
    const auto it = d.find(key);
    if (it == d.end())
        return std::nullopt;
    if (it->second.isString())
        return it->second.stringValue();
    if (it->second.isInteger())
        return std::to_string(it->second.integerValue());
    return std::nullopt;
}

// Tags that tell the callbacks which request an answer belongs to. None may be 0, because the
// failure callback uses 0 for a connection without a current request.
enum Type : std::int32_t { UserInfo = 1, AlbumPage = 2, Picture = 3, AlbumCreation = 4, TokenExchange = 5 };

} // namespace

void TevSNSMgrFacebook::registerDefaults()
{
    defaults().registerDefaults({
        {kTevUDSNSFBGraphURL, pf::Value("https://graph.facebook.com")},
        {kTevUDSNSFBWebURL, pf::Value("https://www.facebook.com")},
        {kTevUDSNSFBClientID, pf::Value("739960271304586")},
        {kTevUDSNSFBRedirectURL, pf::Value("https://www.facebook.com/connect/login_success.html")},
        {kTevUDSNSFBPrivacyType, pf::Value(std::int64_t(0))},
    });
}

// An empty result means there is no usable address. Sign-in, collection and upload test for that
// before their first request, since the path is simply appended to this base.
std::string TevSNSMgrFacebook::graphURL()
{
    return safeBase(defaults().stringForKey(kTevUDSNSFBGraphURL));
}

std::string TevSNSMgrFacebook::webURL()
{
    return safeBase(defaults().stringForKey(kTevUDSNSFBWebURL));
}

TevSNSMgrFacebook::TevSNSMgrFacebook()
{
    registerDefaults();
    std::weak_ptr<bool> alive = alive_;
    // A copy running in an upload task registers here too, because copy() goes through this
    // constructor; the inUploadTask() test leaves the refresh to managers outside a task. The weak
    // pointer tells the block that its manager is gone.
    finishedObserver_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kTevOperationQueueFinishedUploadTask, nullptr, [this, alive](const pf::Notification&) {
            if (alive.expired() || inUploadTask())
                return;
            // Only a Facebook task that reached the service refreshes the albums.
            auto queue = TevOperationQueue::sharedQueue();
            if (!queue)
                return;
            static std::set<const pf::Operation*> seen;
            bool refresh = false;
            // The notification is not asked which task ended, so the whole queue is searched for
            // finished uploads.
            for (const auto& op : queue->uploadOperations()) {
                auto* task = dynamic_cast<TevSNSUploadOperation*>(op.get());
                if (!task || !task->isFinished() || seen.count(op.get()))
                    continue;
                seen.insert(op.get());
                if (auto m = task->snsMgr(); m && m->className() == className() && !task->hasFailed() &&
                                             task->uploadContext() && task->uploadContext()->status() == 0)
                    refresh = true;
            }
            // Without a token a refresh would only empty the album lists, as
            // beginCollectInformation clears them before it looks for one.
            if (refresh && checkLoginStatus())
                beginCollectInformation();
        });
}

TevSNSMgrFacebook::~TevSNSMgrFacebook()
{
    *alive_ = false;
    pf::NotificationCenter::defaultCenter().removeObserver(finishedObserver_);
}

// The pending sign-in (state_, verifier_), the outstanding ids and the running upload are not
// carried over, so the copy starts with none of the original's requests to wait for.
std::shared_ptr<TevSNSMgr> TevSNSMgrFacebook::copy() const
{
    auto c = std::make_shared<TevSNSMgrFacebook>();
    copyInto(*c);
    c->photoBookOffset_ = photoBookOffset_;
    return c;
}

// --- Token

std::optional<std::string> TevSNSMgrFacebook::accessToken() const
{
    // Read from the key store on each call, so a sign-in or sign-out through one manager is seen
    // by its copies at their next read.
    return storedSecret(kTevUDSNSToken);
}

bool TevSNSMgrFacebook::setAccessToken(const std::optional<std::string>& token)
{
    return storeSecret(kTevUDSNSToken, token);
}

// Only tells whether a token is stored; the service is not asked. An expired token shows up later
// as a 401, which connection_didFailWithError_transactionID handles.
bool TevSNSMgrFacebook::checkLoginStatus()
{
    return accessToken().has_value();
}

// --- Sign-in

std::string TevSNSMgrFacebook::authorizationURL()
{
    // Both values are new for each call, so building another address makes the answer to an
    // earlier one fail the state check. Only the hash of the verifier goes into the address; the
    // verifier itself is kept for the token request, where the service compares the two.
    state_ = randomURLSafeText(16);
    verifier_ = randomURLSafeText(32);
    const std::string web = webURL();
    if (web.empty())
        return {};
    return web + "/dialog/oauth?client_id=" + encoded(defaults().stringForKey(kTevUDSNSFBClientID)) +
           "&redirect_uri=" + encoded(defaults().stringForKey(kTevUDSNSFBRedirectURL)) +
           "&scope=" + encoded("publish_actions,user_photos") + "&response_type=code&state=" + state_ +
           "&code_challenge=" + pkceChallenge(verifier_) + "&code_challenge_method=S256&display=popup";
}

bool TevSNSMgrFacebook::isAuthorizationResultURL(const std::string& url) const
{
    return sameEndpoint(url, defaults().stringForKey(kTevUDSNSFBRedirectURL));
}

// Turns the page the service redirected to into a stored token. The result starts as an error and
// is cleared only by the last step, after the token was stored, so each early return reports a
// failure. Both pointers must be valid.
void TevSNSMgrFacebook::setAuthorizationResultURL_isError_isUserDenied(const std::string& url, bool* isError,
                                                                       bool* isUserDenied)
{
    *isError = true;
    *isUserDenied = false;
    // The old token goes first, before the address is even checked: a failed or denied sign-in
    // leaves the user signed out, not on the previous account.
    setAccessToken(std::nullopt);
    if (!isAuthorizationResultURL(url))
        return;
    const auto query = queryOf(parseURL(url)->query);
    // The state is good for one answer only.
    const std::string issued = std::exchange(state_, std::string());
    const auto state = query.find("state");
    // The test for an empty issued value matters: with no sign-in pending, an answer with an empty
    // "state" parameter would otherwise compare equal.
    if (issued.empty() || state == query.end() || state->second != issued)
        return;
    if (auto e = query.find("error"); e != query.end()) {
        // A refusal by the user can arrive in either parameter. Any other error leaves
        // isUserDenied false, so the caller can tell a refusal from a fault.
        const auto reason = query.find("error_reason");
        *isUserDenied = e->second == "access_denied" || (reason != query.end() && reason->second == "user_denied");
        return;
    }
    const auto code = query.find("code");
    if (code == query.end() || code->second.empty())
        return;
    // The code and the verifier for the token.
    const std::string graph = graphURL();
    if (graph.empty())
        return;
    // The redirect address is sent again because OAuth requires the token request to repeat the
    // one used for the authorization.
    const std::string form = "client_id=" + encoded(defaults().stringForKey(kTevUDSNSFBClientID)) +
                             "&redirect_uri=" + encoded(defaults().stringForKey(kTevUDSNSFBRedirectURL)) +
                             "&code_verifier=" + encoded(verifier_) + "&code=" + encoded(code->second);
    // Cleared once it is in the form, so that a verifier serves a single exchange.
    verifier_.clear();
    // This waits for the answer: the TokenExchange branches of the two connection callbacks put
    // the token, or status -1, into the response object that the wait watches.
    if (const auto token = exchangeForAccessToken(graph + "/oauth/access_token", form, TokenExchange);
        token && setAccessToken(*token))
        *isError = false;
}

std::string TevSNSMgrFacebook::signUpPageURL() const
{
    const std::string web = webURL();
    return web.empty() ? std::string() : web + "/";
}

std::shared_ptr<TevSNSFacebookLoginWindowController> TevSNSMgrFacebook::newLoginWindowController()
{
    auto w = std::make_shared<TevSNSFacebookLoginWindowController>();
    w->setFacebookMgr(this);
    return w;
}

// With a stored token no window is shown. After a 401 the token has been removed, so the same call
// then leads to defaultLoginProcess.
void TevSNSMgrFacebook::login(pf::Object* argument)
{
    loginWithStoredToken(argument, checkLoginStatus());
}

void TevSNSMgrFacebook::defaultLoginProcess(pf::Object*)
{
    runLoginWindow(*newLoginWindowController());
}

// --- Information

std::int64_t TevSNSMgrFacebook::sendGetFacebookInfoWithURL_accessToken_transaction(const std::string& pathAndQuery,
                                                                                   const std::string& token,
                                                                                   std::int32_t type)
{
    // The address is not checked here; an empty graphURL() would leave only the path. Returns the
    // transaction id, which the caller must put into expected_ for the collection to be seen as
    // unfinished.
    auto request = TevZKConnectionRequest::connectionRequestWithURL(graphURL() + pathAndQuery);
    request->setHeaderField_withValue("Authorization", "OAuth " + token);
    request->setTransactionType(type);
    return connection()->request_highPriority(request, false);
}

// Starts over: the album lists are emptied and two requests go out, one for the user and one for
// the first page of albums. Further pages are requested as answers arrive. The delegate is told
// when the last id has left expected_.
void TevSNSMgrFacebook::beginCollectInformation()
{
    expected_.clear();
    setting()->setFacebookPhotoAlbumNameList({});
    setting()->setFacebookPhotoAlbumRawDataList({});
    photoBookOffset_ = 0;
    const auto token = accessToken();
    if (!token || graphURL().empty()) {
        // Nothing will be sent, so no callback would ever report the end; the delegate has to be
        // told here.
        if (delegate())
            delegate()->snsMgrDidCollectInformation(*this);
        return;
    }
    expected_.push_back(sendGetFacebookInfoWithURL_accessToken_transaction("/me", *token, UserInfo));
    expected_.push_back(sendGetFacebookInfoWithURL_accessToken_transaction("/me/albums?offset=0&limit=25", *token, AlbumPage));
}

// Adds one page of albums to the setting and requests the next one. False means that the page
// added no album, which is how the paging ends: the caller then counts the album list as complete.
bool TevSNSMgrFacebook::connectionDidReceivePhotoAlbumList_shouldContinue(const pf::Dictionary& answer)
{
    auto s = setting();
    s->setFacebookPhotoAlbumListRawData(answer);
    // The two lists are filled in step, so an index into the names also finds the album's raw
    // data. An entry that is skipped must be skipped in both.
    std::vector<std::string> names;
    std::vector<pf::Dictionary> albums;
    if (auto data = answer.find("data"); data != answer.end() && data->second.isArray())
        for (const auto& v : data->second.arrayValue()) {
            if (!v.isDictionary())
                continue;
            const auto& d = v.dictionaryValue();
            const auto name = stringEntry(d, "name"), type = stringEntry(d, "type");
            const auto count = stringEntry(d, "count");
            std::string lower = name.value_or("");
            for (auto& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // Leaves out albums without a type or a name and those of the profile, mobile and wall
            // types. The wall album is also recognised by its name, in any letter case.
            if (!type || *type == "profile" || *type == "mobile" || *type == "wall" || !name || name->empty() ||
                lower == "wall photos")
                continue;
            // The label shows the picture count: "Trip" with a count of 12 becomes "Trip(12)", and
            // a missing count gives "Trip(0)".
            names.push_back(*name + "(" + std::to_string(count ? std::atoll(count->c_str()) : 0) + ")");
            albums.push_back(d);
        }
    if (albums.empty())
        return false;
    auto allNames = s->facebookPhotoAlbumNameList();
    allNames.insert(allNames.end(), names.begin(), names.end());
    s->setFacebookPhotoAlbumNameList(allNames);
    auto all = s->facebookPhotoAlbumRawDataList();
    all.insert(all.end(), albums.begin(), albums.end());
    s->setFacebookPhotoAlbumRawDataList(all);
    // The step must equal the limit in both album requests. The offsets run 0, 25, 50; a larger
    // step would skip albums and a smaller one would list some twice.
    photoBookOffset_ += 25;
    if (const auto token = accessToken())
        expected_.push_back(sendGetFacebookInfoWithURL_accessToken_transaction(
            "/me/albums?offset=" + std::to_string(photoBookOffset_) + "&limit=25", *token, AlbumPage));
    return true;
}

void TevSNSMgrFacebook::connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t id)
{
    const auto request = c.currentRequest();
    if (!request)
        return;
    // Without an HTTP response the status is 0, which fails the 2xx tests below.
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 0;
    const auto answer = jsonObject(c.receivedData());
    bool complete = false;
    switch (request->transactionType()) {
    case UserInfo:
        if (answer)
            if (auto name = stringEntry(*answer, "name"))
                setting()->setUserName(*name);
        // The user's name is optional: an answer without one still completes this half of the
        // collection.
        complete = true;
        break;
    case AlbumPage:
        complete = !(answer && connectionDidReceivePhotoAlbumList_shouldContinue(*answer));
        break;
    case Picture:
        // Stored only with the service's proof: a 2xx answer naming the picture.
        if (auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get())) {
            if (status >= 200 && status < 300 && answer && stringEntry(*answer, "id")) {
                context->setUploadedFileCount(context->uploadedFileCount() + 1);
                context->setStatus(0);
            } else
                context->setStatus(2);
        }
        break;
    case AlbumCreation:
        if (auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get())) {
            const auto albumID = answer ? stringEntry(*answer, "id") : std::nullopt;
            if (status >= 200 && status < 300 && albumID) {
                // The upload method reads the new album's id back from the setting once its wait
                // ends, so it has to be stored before the status becomes 0.
                if (auto s = context->setting())
                    s->setFacebookNewPhotoAlbumID(*albumID);
                context->setStatus(0);
            } else
                context->setStatus(2);
        }
        break;
    case TokenExchange:
        if (auto* response = dynamic_cast<TevSNSResponse*>(request->userInfo().get())) {
            const auto token = answer ? stringEntry(*answer, "access_token") : std::nullopt;
            if (status >= 200 && status < 300 && token && !token->empty()) {
                response->setResponseValue_forKey(pf::Value(*token), "access_token");
                response->setStatus(1);
            } else
                response->setStatus(-1);
        }
        // Leaves before the bookkeeping below, since a token exchange is not part of a collection.
        return;
    default:
        break;
    }
    // The next page's id was added above, before this one is removed, so the list does not look
    // empty between pages. For a picture or a new album the id is not in the list and nothing is
    // removed.
    expected_.erase(std::remove(expected_.begin(), expected_.end(), id), expected_.end());
    // Both conditions are needed. If the user's name arrives first, complete is true but the album
    // page is still listed; the delegate is then told by the last page instead.
    if (complete && expected_.empty() && delegate())
        delegate()->snsMgrDidCollectInformation(*this);
}

void TevSNSMgrFacebook::failed()
{
    // Set before the delegate is called, so that it already finds hasFailed() true.
    setHasFailed(true);
    if (delegate())
        delegate()->snsMgrFailed(*this);
}

void TevSNSMgrFacebook::connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error&, std::int64_t id)
{
    // The request and status are read before cancel(), so nothing below depends on what the
    // connection keeps afterwards. A missing response counts as 200, which keeps a plain network
    // error from being taken for a 401.
    const auto request = c.currentRequest();
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 200;
    c.cancel();
    const std::int32_t type = request ? request->transactionType() : 0;
    // A failed request must leave the list too, or the wait at the end of an upload would go on
    // for an answer that cannot come.
    expected_.erase(std::remove(expected_.begin(), expected_.end(), id), expected_.end());
    if (type == TokenExchange) {
        if (auto* response = dynamic_cast<TevSNSResponse*>(request->userInfo().get()))
            response->setStatus(-1);
        return;
    }
    if (type == Picture || type == AlbumCreation) {
        // Status 2 ends the wait in the upload method, which then sends no further picture.
        if (auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get()))
            context->setStatus(2);
    } else if (!inUploadTask()) {
        ZRAlertDialogController a;
        a.doAlert(text("IDGM_ZR5_ERR_COMSRV"));
    }
    // An upload task cannot open a sign-in window, so a 401 there signs the user out and the task
    // fails. Outside a task the sign-in is started again.
    if (inUploadTask()) {
        if (status == 401)
            logout(nullptr);
        failed();
        return;
    }
    if (status == 401) {
        // The token must be gone before login runs, or checkLoginStatus would find it and go on
        // with the one just refused.
        setAccessToken(std::nullopt);
        std::weak_ptr<bool> alive = alive_;
        pf::performAfterDelay(nullptr, 0.1, [this, alive] {
            if (!alive.expired())
                login(this);
        });
    } else if (isLoginProcess() && delegate())
        delegate()->snsMgrFailedLogin(*this);
}

// --- Validation

bool TevSNSMgrFacebook::isValidSetting_uploadListController_canInteract(TevSNSSetting& setting,
                                                                        TevSNSUploadListController* list,
                                                                        bool canInteract)
{
    // Checks the setting against the limit of 200 pictures in an album. Without a list the number
    // of new pictures counts as 0.
    const std::int64_t n = list ? std::int64_t(list->count()) : 0;
    auto tooMany = [&] {
        if (canInteract && !inUploadTask()) {
            ZRAlertDialogController a;
            a.doAlert(text("IDGZ_KL2_ERR_MAXIMUM_200_PICS"));
        }
        return false;
    };
    switch (setting.facebookPhotoAlbumType()) {
    case 0: {
        // The limit of 64 is measured in bytes, so a name with multi-byte characters reaches it
        // with fewer letters. A bad name is refused without a message.
        const auto name = setting.facebookNewPhotoAlbumName().value_or("");
        if (name.empty() || name.size() > 64)
            return false;
        return n <= 200 ? true : tooMany();
    }
    case 1:
        // Pictures already in the album count as well: 150 there and 50 new ones pass, while 51
        // new ones make 201 and are refused.
        return setting.facebookSelectedPhotoAlbumImageCount() + n <= 200 ? true : tooMany();
    default: {
        ZRAlertDialogController a;
        a.doAlert(text("IDGM_ZR5_ERR_LOAD_SETTING"));
        return false;
    }
    }
}

// --- Preparation

bool TevSNSMgrFacebook::exportForFacebookWithSrcFilePath_tmpFilePath_autoImageCorrection_cropArea_rotateAngle(
    const std::string& src, const std::string& dst, bool autoImageCorrection, const pf::Rect& crop, int angle,
    bool embedProfile)
{
    // The cut comes before the turn because the rectangle is given in the pixels of the unturned
    // picture. A picture that cannot be read or cut ends up as none and fails the export.
    auto image = cropImage(loadImage(src, autoImageCorrection), crop);
    if (!image || !rotateImageObject_angle(image->object(), angle))
        return false;
    ITevImage* object = image->object();
    const int w = object->GetWidth(), h = object->GetHeight();
    // One long side is enough to halve both, which keeps the proportions: 6000 by 4000 becomes
    // 3000 by 2000, not 5750 wide.
    if (w > 5750 || h > 5750)
        if (TevIP2_Resize(nullptr, object, w / 2, h / 2, 2) != kTevOK)
            return false;
    return saveJPEG(object, src, dst, embedProfile);
}

bool TevSNSMgrFacebook::prepareForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                                     TevSNSUploadListController* list,
                                                                                     TevSNSUploadContext& context)
{
    return prepareJPEGCopies(setting, list, context, "IDGZ_KL2_UPLOAD_FACEBOOK",
                             [](const std::string& src, const std::string& dst, bool correction, int angle,
                                const pf::Rect& crop, bool embed) {
                                 // The exporter passes the angle before the rectangle, while the
                                 // export method takes them the other way round.
                                 return exportForFacebookWithSrcFilePath_tmpFilePath_autoImageCorrection_cropArea_rotateAngle(
                                     src, dst, correction, crop, angle, embed);
                             });
}

// --- Upload

void TevSNSMgrFacebook::sendCreateAlbum(const std::string& name, const std::string& description, std::int32_t privacy,
                                        const std::string& token, TevSNSUploadContext& context)
{
    // Any value other than 0, 1 or 2 falls to the narrowest audience, the user alone.
    const char* value = privacy == 0 ? "ALL_FRIENDS" : privacy == 1 ? "FRIENDS_OF_FRIENDS" : privacy == 2 ? "EVERYONE" : "SELF";
    const std::string form = "name=" + encoded(name) + "&message=" + encoded(description) +
                             "&privacy=" + encoded(std::string("{\"value\":\"") + value + "\"}");
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(
        graphURL() + "/me/albums", pf::Data(form.begin(), form.end()), "application/x-www-form-urlencoded");
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("User-Agent", "FacebookConnect");
    request->setHeaderField_withValue("Authorization", "OAuth " + token);
    request->setTransactionType(AlbumCreation);
    // running_ must be set by now: the answer finds the upload's context only through this
    // reference, and without it the status would stay 1.
    request->setUserInfo(running_);
    // Set before the request goes out, so that it cannot overwrite the result of an answer.
    context.setStatus(1);
    connection()->request_highPriority(request, false);
}

// Builds a multipart body of two parts, the message and then the picture, closed by the final
// boundary. The picture is referenced as a file and not copied into the text items, so it must
// stay in place until the body has been sent.
std::shared_ptr<TevReadStream> TevSNSMgrFacebook::photoBody(const std::string& boundary, const std::string& message,
                                                            const std::string& file)
{
    const std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\n" + message +
                             "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"source\"; filename=\"" +
                             quotedParameter(pf::path::lastComponent(file)) + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
    return TevReadStream::streamWithItems({TevReadStreamItem::itemWithString(head),
                                           TevReadStreamItem::itemWithReferencingFile(file),
                                           TevReadStreamItem::itemWithString("\r\n--" + boundary + "--\r\n")});
}

void TevSNSMgrFacebook::sendUploadFile(const std::string& albumID, const std::string& token, TevSNSSetting& setting,
                                       TevSNSUploadContext& context, std::size_t index)
{
    const auto files = context.uploadFileArray();
    const std::string message = setting.descriptionAtIndex(long(index)).value_or("");
    // A boundary that none of the text parts holds.
    std::string boundary;
    do
        boundary = TevZKConnection::newBoundary();
    while (message.find(boundary) != std::string::npos);
    auto stream = photoBody(boundary, message, files[index]);
    // As the stream's delegate the manager hears the written bytes for the progress, and a read
    // error through streamDidError.
    stream->setDelegate(this);
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBodyStream_contentType(
        graphURL() + "/" + encoded(albumID) + "/photos", stream, "multipart/form-data; boundary=" + boundary);
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("User-Agent", "FacebookConnect");
    request->setHeaderField_withValue("Authorization", "OAuth " + token);
    request->setTransactionType(Picture);
    request->setUserInfo(running_);
    // A picture goes out once: a connection lost mid-body fails it rather than post it twice.
    request->setResendsAfterLostConnection(false);
    request->setLargeBodyWrites(true);
    context.setStatus(1);
    connection()->request_highPriority(request, false);
}

// Ends the upload's wait when a body cannot be read. After the upload running_ is empty and a late
// error is ignored.
void TevSNSMgrFacebook::streamDidError(TevReadStream&, const pf::Error&)
{
    if (running_)
        running_->setStatus(2);
}

void TevSNSMgrFacebook::uploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                            TevSNSUploadListController* list,
                                                                            TevSNSUploadContext& context)
{
    // The requests share ownership of the context, so it and the setting below must already be
    // held by a shared pointer.
    running_ = std::static_pointer_cast<TevSNSUploadContext>(context.shared_from_this());
    const bool existing = setting.facebookPhotoAlbumType() == 1;
    // The name as the user typed it; the service gets no line feed after it.
    const std::string name = (existing ? setting.facebookSelectedPhotoAlbumName() : setting.facebookNewPhotoAlbumName()).value_or("");
    context.setSetting(std::static_pointer_cast<TevSNSSetting>(setting.shared_from_this()));
    context.setStatus(1);
    const auto token = accessToken();
    if (!token || graphURL().empty()) {
        context.setStatus(2);
    } else {
        std::string albumID;
        if (existing)
            albumID = setting.facebookSelectedPhotoAlbumID().value_or("");
        else {
            sendCreateAlbum(name, setting.facebookNewPhotoAlbumDescription().value_or(""), setting.facebookPrivacyType(),
                            *token, context);
            // The run loop keeps turning here, so callbacks arrive during the wait. It ends on an
            // answer, an error, or a status set from elsewhere.
            waitWhile([&] { return context.status() == 1; });
            if (context.status() == 3)
                connection()->cancel();
            albumID = setting.facebookNewPhotoAlbumID().value_or("");
            if (!albumID.empty())
                pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
                    kTevSNSMgrFacebookCreatedNewAlbum, this,
                    {{"TevSNSMgrFacebookAlbumID", pf::Value(albumID)}, {"TevSNSMgrFacebookAlbumName", pf::Value(name)}});
        }
        if (!albumID.empty() && context.status() != 2 && context.status() != 3) {
            const std::size_t n = context.uploadFileArray().size();
            for (std::size_t i = 0; i < n; ++i) {
                // A failed picture stops the rest, so status 0 after the loop means that each one
                // sent was accepted. With three files and the second refused, the third is not
                // sent and the uploaded count stays at 1.
                if (context.status() == 3 || context.status() == 2)
                    break;
                sendUploadFile(albumID, *token, setting, context, i);
                waitWhile([&] { return context.status() == 1; });
            }
            if (context.status() == 3)
                connection()->cancel();
            uploadedAlbumID_ = albumID;
        } else if (context.status() != 3)
            context.setStatus(2);
    }
    switch (context.status()) {
    case 0:
        beginCollectInformation();
        // The album lists are read again before the method returns, so that they reflect the
        // upload when completePageURL looks for the album.
        waitWhile([&] { return !expected_.empty(); });
        // The upload flags are cleared only on this path; after a failure or a stop the files keep
        // theirs.
        if (list)
            removeSNSUploadFlagOfFileFromUploadListController(*list);
        break;
    case 2:
        if (inUploadTask())
            failed();
        break;
    default:
        break;
    }
    running_.reset();
}

// Prefers the link of the album last uploaded to, if the setting knows that album and its link
// passes safeBase. Otherwise it gives the service's start page, or none without a web address.
std::optional<std::string> TevSNSMgrFacebook::completePageURL() const
{
    if (uploadedAlbumID_)
        if (const auto& s = const_cast<TevSNSMgrFacebook*>(this)->setting())
            if (auto album = s->facebookAlbumDictionaryWithAlbumID(*uploadedAlbumID_))
                if (auto link = stringEntry(*album, "link"); link && !safeBase(*link).empty())
                    return *link;
    const std::string web = webURL();
    return web.empty() ? std::nullopt : std::optional<std::string>(web + "/");
}

void TevSNSMgrFacebook::deleteCookies()
{
    const auto web = parseURL(webURL());
    if (!web)
        return;
    std::string domain = web->host;
    if (domain.rfind("www.", 0) == 0)
        domain.erase(0, 4);
    auto& store = pf::HTTPCookieStorage::sharedHTTPCookieStorage();
    store.deleteCookiesForURL("https://" + domain + "/");
    store.deleteCookiesForURL("http://" + domain + "/");
    store.deleteCookiesForURL(webURL() + "/");
}

void TevSNSMgrFacebook::logout(pf::Object*)
{
    // Tasks are cancelled before the token is removed, because their copies of the manager read
    // the same key-store entry.
    cancelUploadTaskWithSNSMgrClass(className());
    deleteCookies();
    setAccessToken(std::nullopt);
}
