// TevSNSMgrZK: the maker's photo storage service. The member signs in with a mail
// address and password in an XML request; the service answers a login identifier
// (part of every later path) and a session identifier (the "Authorization" header).
// The manager reads the member's albums, checks the list, converts the pictures to
// JPEG copies (an Exif JPEG that is only turned keeps its pixels: its orientation tag
// is turned on the copy) and uploads them as an upload task: free space first, a new
// album when asked, each picture as a two-part multipart request (its XML description
// and the file), then the address of the member's album page.
//
// Every request goes to the API base of ZRInformation::zkApiURLString under "/m/api/"
// with "ApiVersion: 01" and "ApiPlatform: 0"; answers are XML documents whose result
// code "S0001" means success. The mail address and password live in the system's key
// store ("TevUDSNSToken6", "TevUDSNSToken7") only while "UDZKAutoLogin" is on; the
// identifiers only in memory and in the application delegate's sign-in memory.
#pragma once

#include "plugins/sharing/TevSNSMgr.h"
#include "sdk/zknet/TevReadStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TevSNSZKLoginWindowController;
class TevZKProtocolNode;

inline constexpr const char* kUDZKAutoLogin = "UDZKAutoLogin";
inline constexpr const char* kTevUDSNSToken6 = "TevUDSNSToken6";
inline constexpr const char* kTevUDSNSToken7 = "TevUDSNSToken7";
inline constexpr const char* kUDZKTestURL = "UDZKTestURL";
inline constexpr const char* TevSNSMgrZKDidCreateAlbumNotification = "TevSNSMgrZKDidCreateAlbumNotification";
inline constexpr const char* TevSNSMgrZKAlbumID = "TevSNSMgrZKAlbumID";
// The new album's name, so that a pane can list it before the albums are read again.
inline constexpr const char* TevSNSMgrZKAlbumName = "TevSNSMgrZKAlbumName";

class TevSNSMgrZK : public TevSNSStreamingMgr {
public:
    // Transaction types of the requests.
    enum Type : std::int32_t { Authorize = 1, AlbumList = 2, StorageSize = 3, CreateAlbum = 4, UploadFile = 5, AlbumPage = 6 };
    static constexpr std::size_t kMaximumFiles = 1000;
    static constexpr std::size_t kPasswordMaximum = 32;

    TevSNSMgrZK();
    ~TevSNSMgrZK() override;
    std::string className() const override { return "TevSNSMgrZK"; }

    // --- The contract ---
    void login(pf::Object* argument) override;
    void defaultLoginProcess(pf::Object* argument) override;
    void beginCollectInformation() override;
    bool isValidSetting_uploadListController_canInteract(TevSNSSetting& setting, TevSNSUploadListController* list,
                                                         bool canInteract) override;
    bool prepareForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                      TevSNSUploadListController* list,
                                                                      TevSNSUploadContext& context) override;
    bool shouldUseUploadTask() const override { return true; }
    void uploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting, TevSNSUploadListController* list,
                                                             TevSNSUploadContext& context) override;
    std::optional<std::string> completePageURL() const override;
    std::optional<pf::Array> thumbnailViewDisplayTypesArray() const override;
    void logout(pf::Object* argument) override;
    // The base copy with the credentials, identifiers and upload number; a task's copy
    // announces the albums it makes with the manager it was copied from as object.
    std::shared_ptr<TevSNSMgr> copy() const override;

    // --- Sign-in window ---
    std::shared_ptr<TevSNSZKLoginWindowController> newLoginWindowController();
    const std::string& email() const { return email_; }
    void setEmail(std::string v) { email_ = std::move(v); }
    const std::string& password() const { return password_; }
    void setPassword(std::string v) { password_ = std::move(v); }
    bool isAutoLogin() const;
    // Writes "UDZKAutoLogin"; off deletes the stored mail address and password.
    void setAutoLogin(bool on);
    std::string aboutZKURL() const;
    std::string forgotPasswordURL() const;
    std::string createAccountURL() const;

    // --- Credentials and identifiers ---
    // Both into the key store while "UDZKAutoLogin" is on; false when the store refused.
    bool saveEmailAndPassword();
    void deleteEmailAndPassword();
    void deleteCookie();
    const std::string& loginID() const { return loginID_; }
    // Also handed to the application delegate's sign-in memory.
    void setLoginID(std::string v);
    const std::string& uuid() const { return uuid_; }
    void setUUID(std::string v);
    std::int32_t lastUploadFileID() const { return lastUploadFileID_; }
    void setLastUploadFileID(std::int32_t v) { lastUploadFileID_ = v; }
    // The next upload number: 1 after 2147483647.
    std::int32_t newUploadFileID();

    // --- Requests (each answers YES when it went out) ---
    bool sendRequestAuthorizeWithContext(TevSNSUploadContext& context);
    bool sendRequestAlbumListWithContext(TevSNSUploadContext& context);
    bool sendRequestGetStorageSizeWithFlag_context(bool flag, TevSNSUploadContext& context);
    bool sendRequestCreateNewAlbumWithName_context(const std::string& name, TevSNSUploadContext& context);
    bool sendUploadFile_albumID_setting_uploadContext(const std::string& file, const std::string& albumID,
                                                      TevSNSSetting& setting, TevSNSUploadContext& context);
    bool sendRequestGetAlbumListPageURLWithContext(TevSNSUploadContext& context);
    pf::Data requestAuthorizeData() const;
    pf::Data requestCreateNewAlbumDataWithName(const std::string& name) const;
    pf::Data requestUploadFileDataWithFile_albumID_setting(const std::string& file, const std::string& albumID,
                                                          const TevSNSSetting& setting) const;
    // The body of one picture: the XML part named partName and the file by reference.
    static std::shared_ptr<TevReadStream> uploadBody(const std::string& boundary, const std::string& partName,
                                                     const std::string& xml, const std::string& file);
    // "latitude longitude" in the C locale's notation whatever the user's locale.
    static std::string gpsText(double latitude, double longitude);

    // --- Pictures ---
    // YES when the file is not a JPEG (the trimming argument is not used).
    static bool checkNeedConvert_applyMultiAspectTrimming(const std::string& path, bool applyMultiAspectTrimming);
    // Turns the file's orientation tag by angle; an angle that is not a right angle
    // writes nothing and answers YES.
    static bool updateExifTagOfFile_byAngle(const std::string& path, int angle);

    // --- Answers ---
    void connection_didFinishLoadingRootNode_transactionID(TevZKConnection& c,
                                                           const std::shared_ptr<TevZKProtocolNode>& root,
                                                           std::int64_t id) override;
    void connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t id) override;
    void connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error& error, std::int64_t id) override;

private:
    struct NoStoredCredentials {};
    explicit TevSNSMgrZK(NoStoredCredentials);
    std::shared_ptr<TevZKConnectionRequest> newRequest(const std::string& path, std::int32_t type,
                                                       TevSNSUploadContext& context, bool signedIn) const;
    void handleResultNode(TevZKConnection& c, const TevZKProtocolNode& root, TevSNSUploadContext& context,
                          std::int32_t type);
    void requestFailed(TevSNSUploadContext* context, int httpStatus);
    void failed();
    void loginAgainLater();
    bool networkUnreachable() const;
    void alert(const std::string& id) const;
    void announceCreatedAlbum(const std::string& albumID, const std::string& name) const;
    std::string apiBase() const;

    std::string email_, password_, loginID_, uuid_;
    std::int32_t lastUploadFileID_ = 0;
    // The manager this one was copied from (the plug-in's), for the album notice.
    std::weak_ptr<const pf::Object> origin_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
