// TevSNSMgrFacebook: the Facebook service. Sign-in is the OAuth 2.0 code grant with
// PKCE (S256) and a state, shown in the sign-in window's web view; the redirect is
// recognised by scheme, host, port and path exactly and never loaded. The token lives
// in the system's key store under "TevUDSNSToken", never in the defaults. The Graph API
// gives the user's name and albums; an upload creates an album when asked and posts
// the prepared pictures one by one as multipart forms (RFC 7578). A picture counts
// only when the service answers 2xx with its "id".
//
// The hosts, the client identifier and the redirect are defaults registered with the
// service's values; https is required except for a loopback host (tests).
#pragma once

#include "plugins/sharing/TevSNSMgr.h"
#include "platform/NotificationCenter.h"
#include "sdk/zknet/TevReadStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TevSNSFacebookLoginWindowController;

inline constexpr const char* kTevUDSNSToken = "TevUDSNSToken";
inline constexpr const char* kTevUDSNSFBGraphURL = "TevUDSNSFBGraphURL";
inline constexpr const char* kTevUDSNSFBWebURL = "TevUDSNSFBWebURL";
inline constexpr const char* kTevUDSNSFBClientID = "TevUDSNSFBClientID";
inline constexpr const char* kTevUDSNSFBRedirectURL = "TevUDSNSFBRedirectURL";
inline constexpr const char* kTevUDSNSFBPrivacyType = "TevUDSNSFBPrivacyType";
inline constexpr const char* kTevSNSMgrFacebookCreatedNewAlbum = "TevSNSMgrFacebookCreatedNewAlbum";

class TevSNSMgrFacebook : public TevSNSStreamingMgr {
public:
    TevSNSMgrFacebook();
    ~TevSNSMgrFacebook() override;
    std::string className() const override { return "TevSNSMgrFacebook"; }
    static void registerDefaults();

    // --- The contract ---
    void login(pf::Object* argument) override;
    std::shared_ptr<TevSNSFacebookLoginWindowController> newLoginWindowController();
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
    // A new authorisation address: a fresh state and PKCE verifier each time.
    std::string authorizationURL();
    bool isAuthorizationResultURL(const std::string& url) const;
    // Takes the redirect: the code (with the state issued, once) is exchanged for the
    // token, which is stored. isError NO when a token was stored.
    void setAuthorizationResultURL_isError_isUserDenied(const std::string& url, bool* isError, bool* isUserDenied);
    std::string signUpPageURL() const;
    const std::string& codeVerifier() const { return verifier_; }

    // --- Token (the key store) ---
    std::optional<std::string> accessToken() const;
    // No value removes the entry.
    bool setAccessToken(const std::optional<std::string>& token);

    const std::optional<std::string>& uploadedAlbumID() const { return uploadedAlbumID_; }
    void setUploadedAlbumID(std::optional<std::string> id) { uploadedAlbumID_ = std::move(id); }

    // --- Requests and answers ---
    std::int64_t sendGetFacebookInfoWithURL_accessToken_transaction(const std::string& pathAndQuery,
                                                                    const std::string& token, std::int32_t type);
    void connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t id) override;
    void connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error& error, std::int64_t id) override;
    void streamDidError(TevReadStream&, const pf::Error&) override;
    // The picture export of the preparation: corrected when asked, cropped (when the
    // rectangle has a size), turned, halved when a side is above 5750 pixels.
    static bool exportForFacebookWithSrcFilePath_tmpFilePath_autoImageCorrection_cropArea_rotateAngle(
        const std::string& src, const std::string& dst, bool autoImageCorrection, const pf::Rect& crop, int angle,
        bool embedProfile);
    // The multipart body of one picture (the prepared file by reference).
    static std::shared_ptr<TevReadStream> photoBody(const std::string& boundary, const std::string& message,
                                                    const std::string& file);

    // The service's addresses from the defaults (empty when not https, or http to a loopback host).
    static std::string graphURL();
    static std::string webURL();

private:
    bool connectionDidReceivePhotoAlbumList_shouldContinue(const pf::Dictionary& answer);
    void sendCreateAlbum(const std::string& name, const std::string& description, std::int32_t privacy,
                         const std::string& token, TevSNSUploadContext& context);
    void sendUploadFile(const std::string& albumID, const std::string& token, TevSNSSetting& setting,
                        TevSNSUploadContext& context, std::size_t index);
    void deleteCookies();
    void failed();
    void uploadTaskFinished(bool failed, bool facebookTask);

    std::vector<std::int64_t> expected_;
    std::int32_t photoBookOffset_ = 0;
    std::optional<std::string> uploadedAlbumID_;
    std::string state_, verifier_;
    pf::ObserverToken finishedObserver_{};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
