// TevSNSMgrGlimra: the Glimra community service. Sign-in is OAuth 2.0 in the sign-in
// window's web view: the code grant with PKCE (S256) and a state by default, or the
// implicit grant when "TevUDSNSGQGrantType" is "token"; the redirect must match the
// registered one's scheme, host, port and path exactly and carry the state issued, and
// is caught by the navigation policy, never loaded. The token lives in the system's key
// store under "TevUDSNSToken5".
//
// The community API answers small XML documents (root "rsp", "stat" ok). Information:
// check-in (the member's remaining count for the day) and member (the nickname). An
// upload runs in place under a modal progress: check-in, begin, one multipart request
// per picture, check-out, every request a form with a Bearer token. A 401 clears the
// token and brings the sign-in back, once per user action.
//
// The sign-in, token, redirect, API and web addresses and the client id are defaults
// registered with the service's values; "UDGlimraTestAuthorizationURL",
// "UDGlimraTestAuthorizationRedirectURI" and "UDGlimraTestAPIHost" replace them when
// set (an empty value stands as it is). https is required except for a loopback host.
#pragma once

#include "plugins/sharing/TevSNSMgr.h"

#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/zknet/TevReadStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TevSNSGlimraLoginWindowController;
class TevZKProtocolNode;

inline constexpr const char* kTevUDSNSToken5 = "TevUDSNSToken5";
inline constexpr const char* kTevUDSNSGQAuthorizationURL = "TevUDSNSGQAuthorizationURL";
inline constexpr const char* kTevUDSNSGQTokenURL = "TevUDSNSGQTokenURL";
inline constexpr const char* kTevUDSNSGQRedirectURL = "TevUDSNSGQRedirectURL";
inline constexpr const char* kTevUDSNSGQAPIURL = "TevUDSNSGQAPIURL";
inline constexpr const char* kTevUDSNSGQWebURL = "TevUDSNSGQWebURL";
inline constexpr const char* kTevUDSNSGQClientID = "TevUDSNSGQClientID";
// "code" (with PKCE) or "token" (the implicit grant).
inline constexpr const char* kTevUDSNSGQGrantType = "TevUDSNSGQGrantType";
inline constexpr const char* kUDGlimraTestAuthorizationURL = "UDGlimraTestAuthorizationURL";
inline constexpr const char* kUDGlimraTestAuthorizationRedirectURI = "UDGlimraTestAuthorizationRedirectURI";
inline constexpr const char* kUDGlimraTestAPIHost = "UDGlimraTestAPIHost";

class TevSNSMgrGlimra : public TevSNSMgr, public TevReadStreamDelegate, public ZRProgress2DlgDelegate {
public:
    enum Transaction : std::int32_t {
        InfoCheckIn = 1,
        CheckIn = 2,
        Begin = 3,
        CheckOut = 4,
        Upload = 5,
        Member = 6,
        TokenExchange = 7,
        RedirectFetch = 8,
    };
    // Converted files must stay below this size.
    static constexpr std::uint64_t kMaxFileSize = 0xF00000;

    TevSNSMgrGlimra();
    ~TevSNSMgrGlimra() override;
    std::string className() const override { return "TevSNSMgrGlimra"; }
    static void registerDefaults();

    // --- The contract ---
    void login(pf::Object* argument) override;
    void defaultLoginProcess(pf::Object* argument) override;
    std::shared_ptr<TevSNSGlimraLoginWindowController> newLoginWindowController();
    bool checkLoginStatus() override;
    void beginCollectInformation() override;
    bool isValidSetting_uploadListController_canInteract(TevSNSSetting& setting, TevSNSUploadListController* list,
                                                         bool canInteract) override;
    bool prepareForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                      TevSNSUploadListController* list,
                                                                      TevSNSUploadContext& context) override;
    void uploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting, TevSNSUploadListController* list,
                                                             TevSNSUploadContext& context) override;
    void logout(pf::Object* argument) override;
    std::shared_ptr<TevSNSMgr> copy() const override;

    // --- Sign-in ---
    std::string signUpPageURL() const;
    // A new authorisation address: a fresh state (and PKCE verifier) each time.
    std::string authorizationURL();
    bool isAuthorizationResultURL(const std::string& url) const;
    // Takes the redirect (state once; the code exchanged for the token, or the token of
    // the fragment) and stores the token. isError NO when a token was stored.
    void setAuthorizationResultURL_isError_isUserDenied(const std::string& url, bool* isError, bool* isUserDenied);
    std::optional<std::string> accessToken() const;
    // No value removes the entry.
    bool setAccessToken(const std::optional<std::string>& token);
    void deleteCookie();

    // --- Addresses (empty when not https, or http to a loopback host) ---
    static std::string authorizationEndpoint();
    static std::string tokenEndpoint();
    static std::string redirectURL();
    // Ends with "/".
    static std::string apiBase();
    // Without the trailing "/".
    static std::string webURL();
    static std::string checkInURL();
    static std::string memberURL();
    static std::string beginUploadURL();
    static std::string uploadFileURL();
    static std::string checkOutURL();
    // An answer's "redirecturl" the browser may open: https (or loopback http) on the web host.
    static bool isWebSiteURL(const std::string& url);
    // An address on the service's web or API host.
    static bool isServiceURL(const std::string& url);

    // --- Requests and answers ---
    std::int64_t sendRequestWithURL_accessToken_transactionType_context_parameters(
        const std::string& url, const std::string& token, std::int32_t type,
        const std::shared_ptr<TevSNSUploadContext>& context,
        const std::vector<std::pair<std::string, std::string>>& parameters);
    std::int64_t sendUploadFile_withClientTaskID_accessToken_setting_uploadContext(
        const std::string& file, const std::optional<std::string>& taskID, const std::string& token, TevSNSSetting& setting,
        const std::shared_ptr<TevSNSUploadContext>& context);
    // The multipart body of one picture (the file by reference).
    static std::shared_ptr<TevReadStream> uploadBody(const std::string& boundary, const std::string& taskID,
                                                     const std::string& file);
    void connectionDidReceiveCheckInResponseForUpdateField(const TevZKProtocolNode& root);
    void connectionDidReceiveGetMemberResponse(const TevZKProtocolNode& root);
    static bool isBusyErrorCode(const std::optional<std::string>& code);
    const std::vector<std::int32_t>& expectedInfoTransactions() const { return expected_; }
    void setExpectedInfoTransactions(std::vector<std::int32_t> types) { expected_ = std::move(types); }
    bool didCancel() const { return didCancel_; }

    // --- Pictures ---
    // Whether a file must be converted before it is sent as it is.
    static bool checkNeedConvert_applyMultiAspectTrimming(const std::string& path, bool trimming);
    // Loads (orientation applied), corrects, crops, sizes (1: 800, 2: 1024, 3: 1600,
    // never enlarging; 4: as it is), turns and writes a JPEG of quality 0.99.
    // pump: called after each step; false stops the export.
    static bool exportForGlimraWithSrcFilePath_tmpFilePath_session_autoImageCorrection_applyMultiAspectTrimming_cropArea_rotateAngle_embedProfile_glimraImageSize(
        const std::string& src, const std::string& dst, const std::function<bool()>& pump, bool autoCorrection,
        bool trimming, const pf::Rect& crop, int angle, bool embedProfile, int imageSize);

    // --- Call-ins ---
    void connection_didFinishLoadingRootNode_transactionID(TevZKConnection& c, const std::shared_ptr<TevZKProtocolNode>& root,
                                                           std::int64_t id) override;
    void connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t id) override;
    void connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error& error, std::int64_t id) override;
    void streamInitializeToWrite(TevReadStream&) override {}
    void streamDidWrite(TevReadStream& stream, std::int64_t written, std::int64_t total) override;
    void streamDidError(TevReadStream&, const pf::Error&) override;
    void progressDidCancel(ZRProgress2DlgController& progress) override;

private:
    void alert(const std::string& message);
    void selfIntroductionAlert(const std::string& redirect);
    // Pumps the progress's session while the context runs; a session the user ended
    // cancels the connection. Answers whether the session goes on.
    bool pumpWhileRunning(TevSNSUploadContext& context, const pf::ModalSessionRef& session);
    void fetchRedirect(const std::string& url);

    std::vector<std::int32_t> expected_;
    bool didCancel_ = false;
    // A 401 already brought the sign-in back since the user's last action.
    bool reloginAsked_ = false;
    // The answer being reported was an "rsp" document.
    bool answeredRsp_ = false;
    std::string state_, verifier_;
    std::shared_ptr<ZRProgress2DlgController> progress_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
