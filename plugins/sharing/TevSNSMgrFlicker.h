// TevSNSMgrFlicker: the Flickr service. Sign-in is OAuth 1.0a (request token, the
// user's consent in the sign-in window's web view, access token); the callback is
// recognised by scheme, host, port and path exactly, carries the request token issued
// and is never loaded. The access token, its secret and the user's identifier live in
// the system's key store ("TevUDSNSToken2" to "TevUDSNSToken4"), never in the defaults.
//
// Every request is signed with HMAC-SHA1 (RFC 5849): the OAuth parameters go in the
// Authorization header, REST parameters in a form body, a picture's own parameters in
// the address and in its multipart body (RFC 7578). A picture counts only when the
// service answers 2xx with an "rsp" whose "stat" is "ok" and a "photoid".
//
// The hosts, the callback and the consumer key and secret are defaults registered with
// the service's values; https is required except for a loopback host (tests).
#pragma once

#include "plugins/sharing/TevSNSMgr.h"
#include "sdk/zknet/TevReadStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TevSNSFlickerLoginWindowController;
class TevZKProtocolNode;

inline constexpr const char* kTevUDSNSToken2 = "TevUDSNSToken2";
inline constexpr const char* kTevUDSNSToken3 = "TevUDSNSToken3";
inline constexpr const char* kTevUDSNSToken4 = "TevUDSNSToken4";
inline constexpr const char* kTevUDSNSFLWebURL = "TevUDSNSFLWebURL";
inline constexpr const char* kTevUDSNSFLAPIURL = "TevUDSNSFLAPIURL";
inline constexpr const char* kTevUDSNSFLCallbackURL = "TevUDSNSFLCallbackURL";
inline constexpr const char* kTevUDSNSFLConsumerKey = "TevUDSNSFLConsumerKey";
inline constexpr const char* kTevUDSNSFLConsumerSecret = "TevUDSNSFLConsumerSecret";

// One request parameter, unencoded.
using TevOAuthParameter = std::pair<std::string, std::string>;

class TevSNSMgrFlicker : public TevSNSStreamingMgr {
public:
    TevSNSMgrFlicker();
    ~TevSNSMgrFlicker() override;
    std::string className() const override { return "TevSNSMgrFlicker"; }
    static void registerDefaults();

    // --- The contract ---
    void login(pf::Object* argument) override;
    void defaultLoginProcess(pf::Object* argument) override;
    void beginCollectInformation() override;
    bool checkLoginStatus() override;
    bool isValidSetting_uploadListController_canInteract(TevSNSSetting& setting, TevSNSUploadListController* list,
                                                         bool canInteract) override;
    bool prepareForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                      TevSNSUploadListController* list,
                                                                      TevSNSUploadContext& context) override;
    bool shouldUseUploadTask() const override { return true; }
    void uploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting, TevSNSUploadListController* list,
                                                             TevSNSUploadContext& context) override;
    std::optional<std::string> completePageURL() const override;
    void logout(pf::Object* argument) override;
    std::shared_ptr<TevSNSMgr> copy() const override;

    // --- Sign-in ---
    std::shared_ptr<TevSNSFlickerLoginWindowController> newLoginWindowController();
    std::string signUpPageURL() const;
    void sendGetRequestTokenAndSecretTokenWithLoginWindowController(TevSNSFlickerLoginWindowController& window);
    std::optional<std::string> authorizationURLWithRequestToken(const std::string& token) const;
    bool isAuthorizationURL(const std::string& url) const;
    bool isAuthorizationResultURL(const std::string& url) const;
    // Takes the callback: its token must be the request token issued. False when it is not.
    bool takeAuthorizationResultURL(const std::string& url, TevSNSFlickerLoginWindowController& window);
    void sendGetAccessTokenWithWindowController_requestToken_verifier(TevSNSFlickerLoginWindowController& window,
                                                                    const std::string& token, const std::string& verifier);
    const std::string& issuedRequestToken() const { return requestToken_; }

    // --- Key store ---
    std::optional<std::string> accessToken() const { return storedSecret(kTevUDSNSToken2); }
    bool setAccessToken(const std::optional<std::string>& v) { return storeSecret(kTevUDSNSToken2, v); }
    std::optional<std::string> secretToken() const { return storedSecret(kTevUDSNSToken3); }
    bool setSecretToken(const std::optional<std::string>& v) { return storeSecret(kTevUDSNSToken3, v); }
    std::optional<std::string> userNSID() const { return storedSecret(kTevUDSNSToken4); }
    bool setUserNSID(const std::optional<std::string>& v) { return storeSecret(kTevUDSNSToken4, v); }

    // --- Signing (RFC 5849) ---
    // The base string of a request: the method, the address without its query and every
    // parameter (the address's query and the given ones) encoded and sorted.
    static std::string signatureBaseString(const std::string& method, const std::string& url,
                                           std::vector<TevOAuthParameter> parameters);
    // Base64 of HMAC-SHA1 keyed with the encoded secrets joined by "&".
    static std::string signatureOf(const std::string& baseString, const std::string& consumerSecret,
                                   const std::string& tokenSecret);
    // With the consumer secret of the defaults; none when either argument is absent.
    static std::optional<std::string> makeSignatureFromBaseString_withSecretToken(const std::optional<std::string>& base,
                                                                                 const std::optional<std::string>& tokenSecret);
    // A nonce from the system's random source.
    static std::string newNonce();

    // --- Requests ---
    void sendCheckAccessToken_secretToken_response(const std::string& token, const std::string& secret,
                                                   std::shared_ptr<TevSNSResponse> response);
    void sendTestLoginWithAccessToken_secretToken_response(const std::string& token, const std::string& secret,
                                                           std::shared_ptr<TevSNSResponse> response);
    void sendUploadFile_withAccessToken_secretToken_setting_uploadContext_index(const std::string& file,
                                                                               const std::string& token,
                                                                               const std::string& secret,
                                                                               TevSNSSetting& setting,
                                                                               TevSNSUploadContext& context,
                                                                               std::size_t index);
    void sendCreatePhotoSetWithAccessToken_secretToken_uploadContext_photoID_photoSetName(
        const std::string& token, const std::string& secret, TevSNSUploadContext& context, const std::string& photoID,
        const std::string& name);
    void sendAddToPhotoSetWithAccessToken_secretToken_uploadContext_photoID_photosetID(
        const std::string& token, const std::string& secret, TevSNSUploadContext& context, const std::string& photoID,
        const std::string& setID);
    // The multipart body of one picture (the prepared file by reference).
    static std::shared_ptr<TevReadStream> photoBody(const std::string& boundary,
                                                    const std::vector<TevOAuthParameter>& fields,
                                                    const std::string& file);

    // --- Answers ---
    static bool checkResponseData(const pf::Data& data);
    static bool checkUploadImageResponseData_photoID(const pf::Data& data, std::optional<std::string>* photoID);
    static bool checkPhotoSetsCreateResponseData_photosetID_urlString(const pf::Data& data, std::optional<std::string>* id,
                                                                     std::optional<std::string>* url);
    static bool checkTestLoginResponseData_userID_userName(const pf::Data& data, std::optional<std::string>* userID,
                                                          std::optional<std::string>* userName);

    void connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t id) override;
    void connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error& error, std::int64_t id) override;

    // The picture export of the preparation: corrected when asked, cropped (when the
    // rectangle has a size), sized by the code (1 to 4: 320, 640, 800, 1024 on the longer
    // side; else unchanged), then turned.
    static bool exportForFlickrWithSrcFilePath_tmpFilePath_autoImageCorrection_cropArea_rotationAngle_flickrImageSize(
        const std::string& src, const std::string& dst, bool autoImageCorrection, const pf::Rect& crop, int angle,
        int sizeCode, bool embedProfile);

    // The service's addresses from the defaults (empty when not https, or http to a loopback host).
    static std::string webURL();
    static std::string apiURL();
    static std::string callbackURL();

private:
    struct Signed {
        std::string url, authorization;
    };
    // Signs method + endpoint with the query, the form and the OAuth extras.
    static Signed sign(const std::string& method, const std::string& endpoint,
                       const std::vector<TevOAuthParameter>& query, const std::vector<TevOAuthParameter>& form,
                       std::vector<TevOAuthParameter> oauth, const std::string& tokenSecret);
    void sendREST(const std::string& token, const std::string& secret, std::vector<TevOAuthParameter> parameters,
                  std::int32_t type, pf::ObjectRef userInfo);
    void failed();
    void deleteCookies();

    std::string requestToken_, requestSecret_, lastPhotoID_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
