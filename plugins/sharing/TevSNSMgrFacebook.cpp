#include "plugins/sharing/TevSNSMgrFacebook.h"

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

std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

// RFC 3986 unreserved characters stay; everything else is %XX.
std::string encoded(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string decoded(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+')
            out += ' ';
        else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += s[i];
    }
    return out;
}

struct URLParts {
    std::string scheme, host, path, query, fragment;
    int port = 0;
};

std::optional<URLParts> parseURL(const std::string& url)
{
    URLParts p;
    const auto colon = url.find("://");
    if (colon == std::string::npos)
        return std::nullopt;
    p.scheme = url.substr(0, colon);
    for (auto& c : p.scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string rest = url.substr(colon + 3);
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        p.fragment = rest.substr(hash + 1);
        rest.erase(hash);
    }
    if (auto q = rest.find('?'); q != std::string::npos) {
        p.query = rest.substr(q + 1);
        rest.erase(q);
    }
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    p.path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (authority.find('@') != std::string::npos)
        return std::nullopt;
    if (auto c = authority.rfind(':'); c != std::string::npos && authority.find(']') == std::string::npos) {
        const std::string port = authority.substr(c + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5)
            return std::nullopt;
        p.port = std::stoi(port);
        authority.erase(c);
    }
    p.host = authority;
    for (auto& c : p.host)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (p.host.empty())
        return std::nullopt;
    if (p.port == 0)
        p.port = p.scheme == "https" ? 443 : p.scheme == "http" ? 80 : 0;
    return p;
}

std::map<std::string, std::string> queryOf(const std::string& query)
{
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos <= query.size()) {
        auto amp = query.find('&', pos);
        if (amp == std::string::npos)
            amp = query.size();
        const std::string pair = query.substr(pos, amp - pos);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            out[decoded(pair.substr(0, eq))] = eq == std::string::npos ? std::string() : decoded(pair.substr(eq + 1));
        }
        pos = amp + 1;
    }
    return out;
}

bool isLoopback(const std::string& host)
{
    return host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]";
}

// The address as it stands when it is https, or http to a loopback host; else empty.
std::string safeBase(const std::string& url)
{
    const auto p = parseURL(url);
    if (!p || (p->scheme != "https" && !(p->scheme == "http" && isLoopback(p->host))))
        return {};
    std::string base = url;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::optional<pf::Dictionary> jsonObject(const pf::Data& data)
{
    auto v = TevJSON::decodeString(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!v || !v->isDictionary())
        return std::nullopt;
    return v->dictionaryValue();
}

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

// A multipart parameter value of RFC 7578: quotes, backslashes and line ends escaped.
std::string quotedParameter(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '"': out += "%22"; break;
        case '\\': out += "\\\\"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += c;
        }
    }
    return out;
}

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
            for (const auto& op : queue->uploadOperations()) {
                auto* task = dynamic_cast<TevSNSUploadOperation*>(op.get());
                if (!task || !task->isFinished() || seen.count(op.get()))
                    continue;
                seen.insert(op.get());
                if (auto m = task->snsMgr(); m && m->className() == className() && !task->hasFailed() &&
                                             task->uploadContext() && task->uploadContext()->status() == 0)
                    refresh = true;
            }
            if (refresh && checkLoginStatus())
                beginCollectInformation();
        });
}

TevSNSMgrFacebook::~TevSNSMgrFacebook()
{
    *alive_ = false;
    pf::NotificationCenter::defaultCenter().removeObserver(finishedObserver_);
}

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
    auto r = pf::SecretStore().readSecret(kTevUDSNSToken);
    if (!r) {
        keyStoreError_ = r.error().message;
        return std::nullopt;
    }
    keyStoreError_.clear();
    if (!*r || (*r)->empty())
        return std::nullopt;
    return **r;
}

bool TevSNSMgrFacebook::setAccessToken(const std::optional<std::string>& token)
{
    const pf::SecretStore store;
    auto done = token && !token->empty() ? store.writeSecret(kTevUDSNSToken, *token) : store.removeSecret(kTevUDSNSToken);
    keyStoreError_ = done ? std::string() : done.error().message;
    return bool(done);
}

bool TevSNSMgrFacebook::checkLoginStatus()
{
    return accessToken().has_value();
}

// --- Sign-in

std::string TevSNSMgrFacebook::codeChallengeForVerifier(const std::string& verifier)
{
    const auto digest = pf::Digest::of(pf::DigestAlgorithm::Sha256, verifier);
    std::string b64 = TevBase64::encode(pf::Data(digest.begin(), digest.end()), true);
    while (!b64.empty() && b64.back() == '=')
        b64.pop_back();
    return b64;
}

std::string TevSNSMgrFacebook::authorizationURL()
{
    auto random = [](std::size_t n) {
        const auto bytes = pf::randomBytes(n);
        std::string b64 = TevBase64::encode(pf::Data(bytes.begin(), bytes.end()), true);
        while (!b64.empty() && b64.back() == '=')
            b64.pop_back();
        return b64;
    };
    state_ = random(16);
    verifier_ = random(32);
    const std::string web = webURL();
    if (web.empty())
        return {};
    return web + "/dialog/oauth?client_id=" + encoded(defaults().stringForKey(kTevUDSNSFBClientID)) +
           "&redirect_uri=" + encoded(defaults().stringForKey(kTevUDSNSFBRedirectURL)) +
           "&scope=" + encoded("publish_actions,user_photos") + "&response_type=code&state=" + state_ +
           "&code_challenge=" + codeChallengeForVerifier(verifier_) + "&code_challenge_method=S256&display=popup";
}

bool TevSNSMgrFacebook::isAuthorizationResultURL(const std::string& url) const
{
    const auto redirect = parseURL(defaults().stringForKey(kTevUDSNSFBRedirectURL));
    const auto given = parseURL(url);
    return redirect && given && given->scheme == redirect->scheme && given->host == redirect->host &&
           given->port == redirect->port && given->path == redirect->path;
}

void TevSNSMgrFacebook::setAuthorizationResultURL_isError_isUserDenied(const std::string& url, bool* isError,
                                                                       bool* isUserDenied)
{
    *isError = true;
    *isUserDenied = false;
    setAccessToken(std::nullopt);
    if (!isAuthorizationResultURL(url))
        return;
    const auto query = queryOf(parseURL(url)->query);
    // The state is good for one answer only.
    const std::string issued = std::exchange(state_, std::string());
    const auto state = query.find("state");
    if (issued.empty() || state == query.end() || state->second != issued)
        return;
    if (auto e = query.find("error"); e != query.end()) {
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
    const std::string form = "client_id=" + encoded(defaults().stringForKey(kTevUDSNSFBClientID)) +
                             "&redirect_uri=" + encoded(defaults().stringForKey(kTevUDSNSFBRedirectURL)) +
                             "&code_verifier=" + encoded(verifier_) + "&code=" + encoded(code->second);
    verifier_.clear();
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(
        graph + "/oauth/access_token", pf::Data(form.begin(), form.end()), "application/x-www-form-urlencoded");
    request->setTransactionType(TokenExchange);
    auto response = std::make_shared<TevSNSResponse>();
    request->setUserInfo(response);
    connection()->request_highPriority(request, true);
    waitWhile([&] { return response->status() == 0; });
    if (response->status() == 1)
        if (auto token = response->responseValueForKey("access_token"); token && token->isString())
            if (setAccessToken(token->stringValue()))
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

void TevSNSMgrFacebook::login(pf::Object* argument)
{
    setIsLoginProcess(true);
    if (checkLoginStatus()) {
        std::string checkURL = defaults().stringForKey(kTevUDInternetCheckURL);
        if (checkURL.empty())
            checkURL = kTevInternetCheckURLDefault;
        if (auto failure = ZRUtilsCheckURLConnection(checkURL); failure && failure->code < -999)
            return defaultLoginProcess(argument);
        if (delegate())
            delegate()->snsMgrDidLogin(*this);
        return;
    }
    if (!keyStoreError_.empty() && !inUploadTask()) {
        // The token cannot be read: say why before asking to sign in again.
        ZRAlertDialogController a;
        a.doAlert(text("IDGM_KL3_KEY_STORE_UNAVAILABLE") + "\n" + keyStoreError_);
    }
    defaultLoginProcess(argument);
}

void TevSNSMgrFacebook::defaultLoginProcess(pf::Object*)
{
    auto window = newLoginWindowController();
    const bool ok = window->runModal() == 1;
    window->close();
    if (!delegate())
        return;
    if (ok)
        delegate()->snsMgrDidLogin(*this);
    else
        delegate()->snsMgrFailedLogin(*this);
}

// --- Information

std::int64_t TevSNSMgrFacebook::sendGetFacebookInfoWithURL_accessToken_transaction(const std::string& pathAndQuery,
                                                                                   const std::string& token,
                                                                                   std::int32_t type)
{
    auto request = TevZKConnectionRequest::connectionRequestWithURL(graphURL() + pathAndQuery);
    request->setHeaderField_withValue("Authorization", "OAuth " + token);
    request->setTransactionType(type);
    return connection()->request_highPriority(request, false);
}

void TevSNSMgrFacebook::beginCollectInformation()
{
    expected_.clear();
    setting()->setFacebookPhotoAlbumNameList({});
    setting()->setFacebookPhotoAlbumRawDataList({});
    photoBookOffset_ = 0;
    const auto token = accessToken();
    if (!token || graphURL().empty()) {
        if (delegate())
            delegate()->snsMgrDidCollectInformation(*this);
        return;
    }
    expected_.push_back(sendGetFacebookInfoWithURL_accessToken_transaction("/me", *token, UserInfo));
    expected_.push_back(sendGetFacebookInfoWithURL_accessToken_transaction("/me/albums?offset=0&limit=25", *token, AlbumPage));
}

bool TevSNSMgrFacebook::connectionDidReceivePhotoAlbumList_shouldContinue(const pf::Dictionary& answer)
{
    auto s = setting();
    s->setFacebookPhotoAlbumListRawData(answer);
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
            if (!type || *type == "profile" || *type == "mobile" || *type == "wall" || !name || name->empty() ||
                lower == "wall photos")
                continue;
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
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 0;
    const auto answer = jsonObject(c.receivedData());
    bool complete = false;
    switch (request->transactionType()) {
    case UserInfo:
        if (answer)
            if (auto name = stringEntry(*answer, "name"))
                setting()->setUserName(*name);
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
        return;
    default:
        break;
    }
    expected_.erase(std::remove(expected_.begin(), expected_.end(), id), expected_.end());
    if (complete && expected_.empty() && delegate())
        delegate()->snsMgrDidCollectInformation(*this);
}

void TevSNSMgrFacebook::failed()
{
    setHasFailed(true);
    if (delegate())
        delegate()->snsMgrFailed(*this);
}

void TevSNSMgrFacebook::connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error&, std::int64_t id)
{
    const auto request = c.currentRequest();
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 200;
    c.cancel();
    const std::int32_t type = request ? request->transactionType() : 0;
    expected_.erase(std::remove(expected_.begin(), expected_.end(), id), expected_.end());
    if (type == TokenExchange) {
        if (auto* response = dynamic_cast<TevSNSResponse*>(request->userInfo().get()))
            response->setStatus(-1);
        return;
    }
    if (type == Picture || type == AlbumCreation) {
        if (auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get()))
            context->setStatus(2);
    } else if (!inUploadTask()) {
        ZRAlertDialogController a;
        a.doAlert(text("IDGM_ZR5_ERR_COMSRV"));
    }
    if (inUploadTask()) {
        if (status == 401)
            logout(nullptr);
        failed();
        return;
    }
    if (status == 401) {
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
        const auto name = setting.facebookNewPhotoAlbumName().value_or("");
        if (name.empty() || name.size() > 64)
            return false;
        return n <= 200 ? true : tooMany();
    }
    case 1:
        return setting.facebookSelectedPhotoAlbumImageCount() + n <= 200 ? true : tooMany();
    default: {
        ZRAlertDialogController a;
        a.doAlert(text("IDGM_ZR5_ERR_LOAD_SETTING"));
        return false;
    }
    }
}

// --- Preparation

bool TevSNSMgrFacebook::exportForFacebookWithSrcFilePath_tmpFilePath_rotateAngle(const std::string& src,
                                                                                 const std::string& dst, int angle,
                                                                                 bool embedProfile)
{
    auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
        src, true, false, true, false, 0);
    if (!image || !image->object())
        return false;
    ITevImage* object = image->object();
    if (angle % 360 != 0) {
        const int turn = ((angle % 360) + 360) % 360;
        if (TevIP2_RightAngledRotate(nullptr, object, turn, 0) != kTevOK)
            return false;
    }
    const int w = object->GetWidth(), h = object->GetHeight();
    if (w > 5750 || h > 5750)
        if (TevIP2_Resize(nullptr, object, w / 2, h / 2, 2) != kTevOK)
            return false;
    auto bitmap = ZRImageFilter::bitmapImageRepWithITevImage(object);
    if (!bitmap)
        return false;
    FileSave saver;
    return saver.saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
               bitmap, src, dst, 0.99f, true, embedProfile, true) == 0;
}

bool TevSNSMgrFacebook::prepareForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                                     TevSNSUploadListController* list,
                                                                                     TevSNSUploadContext& context)
{
    if (!list)
        return false;
    const auto paneThumbs = list->workPaneThumbView()->getAllThumbObj();
    const std::size_t n = paneThumbs.size();
    ZRProgress2DlgController progress;
    progress.setWindowTitle(text("IDGZ_KL2_UPLOAD_FACEBOOK"));
    progress.setMessage1(text("IDGZ_KL2_CONVERT_TO_JPEG"));
    progress.setMessage3("0/" + std::to_string(n));
    progress.setDoubleValue(0);
    auto session = progress.showProgressWithCancel();
    bool cancelled = false;
    auto pump = [&] {
        if (session && pf::runModalSession(session) != pf::kModalResponseContinue)
            cancelled = true;
        if (progress.isCancel())
            cancelled = true;
    };
    pump();
    std::vector<std::string> files;
    bool flagSeen = false, lastOK = true;
    const bool embed = defaults().boolForKey("zrUDOptionSaveProfileKey");
    for (std::size_t i = 0; i < n && !cancelled && lastOK; ++i) {
        const auto& thumb = paneThumbs[i];
        const std::string source = thumb->cacheFullPath();
        const std::string dst = temporaryFileForFile(source);
        lastOK = !dst.empty() &&
                 exportForFacebookWithSrcFilePath_tmpFilePath_rotateAngle(source, dst, list->rotationAngleOfFile(thumb->fullPath()), embed);
        if (lastOK)
            files.push_back(dst);
        pump();
        if (lastOK && !cancelled) {
            if (auto exif = ZRExifInfo::initWithPath_readOnly(dst, false)) {
                if (!flagSeen && (exif->snsUploadFlag() & 1))
                    flagSeen = true;
                exif->writeSNSUploadFlag(0);
            }
            if (setting.shouldRemoveGPSData())
                ZRExifInfo::removeLocationInfoFromFile(dst);
            pump();
        }
        if (!cancelled) {
            progress.setMessage3(std::to_string(i + 1) + "/" + std::to_string(n));
            progress.setDoubleValue(double(i + 1) / double(n) * 100.0);
            pump();
        }
    }
    context.setSnsUploadFlagFileIsAvailable(flagSeen);
    context.setUploadFileArray(files);
    if (session)
        pf::endModalSession(session);
    progress.CloseProgress();
    const bool ok = !cancelled && lastOK && !files.empty();
    if (!cancelled && !ok) {
        ZRAlertDialogController a;
        a.doAlert(text("IDGM_FAILED_TO_CONVERT_FORMAT"));
    }
    return ok;
}

// --- Upload

void TevSNSMgrFacebook::waitWhile(const std::function<bool()>& condition)
{
    auto& loop = pf::RunLoop::currentRunLoop();
    while (condition()) {
        loop.runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.1));
        if (!condition())
            break;
        loop.runMode_beforeDate(pf::kRunLoopCommonModes, pf::dateWithTimeIntervalSinceNow(0.1));
    }
}

void TevSNSMgrFacebook::sendCreateAlbum(const std::string& name, const std::string& description, std::int32_t privacy,
                                        const std::string& token, TevSNSUploadContext& context)
{
    const char* value = privacy == 0 ? "ALL_FRIENDS" : privacy == 1 ? "FRIENDS_OF_FRIENDS" : privacy == 2 ? "EVERYONE" : "SELF";
    const std::string form = "name=" + encoded(name) + "&message=" + encoded(description) +
                             "&privacy=" + encoded(std::string("{\"value\":\"") + value + "\"}");
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(
        graphURL() + "/me/albums", pf::Data(form.begin(), form.end()), "application/x-www-form-urlencoded");
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("User-Agent", "FacebookConnect");
    request->setHeaderField_withValue("Authorization", "OAuth " + token);
    request->setTransactionType(AlbumCreation);
    request->setUserInfo(running_);
    context.setStatus(1);
    connection()->request_highPriority(request, false);
}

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
    stream->setDelegate(this);
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBodyStream_contentType(
        graphURL() + "/" + encoded(albumID) + "/photos", stream, "multipart/form-data; boundary=" + boundary);
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("User-Agent", "FacebookConnect");
    request->setHeaderField_withValue("Authorization", "OAuth " + token);
    request->setTransactionType(Picture);
    request->setUserInfo(running_);
    context.setStatus(1);
    connection()->request_highPriority(request, false);
}

void TevSNSMgrFacebook::streamInitializeToWrite(TevReadStream&)
{
    if (running_)
        running_->setProgressValuePerFile(0);
}

void TevSNSMgrFacebook::streamDidWrite(TevReadStream&, std::int64_t written, std::int64_t total)
{
    if (running_ && total > 0)
        running_->setProgressValuePerFile(std::int32_t(written * 100 / total));
}

void TevSNSMgrFacebook::streamDidError(TevReadStream&, const pf::Error&)
{
    if (running_)
        running_->setStatus(2);
}

void TevSNSMgrFacebook::uploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                            TevSNSUploadListController* list,
                                                                            TevSNSUploadContext& context)
{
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
        waitWhile([&] { return !expected_.empty(); });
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
    cancelUploadTaskWithSNSMgrClass(className());
    deleteCookies();
    setAccessToken(std::nullopt);
}
