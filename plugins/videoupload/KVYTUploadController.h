// KVYTUploadController: the upload engine. It sends the movies of its parameter store's
// upload list one after the other with the video service's resumable upload: a session
// request (the metadata as JSON) answers the session's address, a PUT streams the file
// from disk. A dropped connection, a time-out or a 5xx asks the session how much it
// holds ("Content-Range: bytes */N", 308 with Range) and goes on from the next byte, up
// to five tries with growing waits; a 4xx fails the run (after one token refresh for a
// 401). The token goes only to the configured hosts over https, and no redirect is
// followed with it. Everything runs on the run loop of the thread that called upload().
#pragma once

#include "plugins/videoupload/KVYTPramStore.h"

#include "platform/Object.h"
#include "platform/RunLoop.h"
#include "sdk/zknet/TevZKConnection.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KVYTUploadController;

class KVYTUploadControllerDelegate {
public:
    virtual ~KVYTUploadControllerDelegate() = default;
    virtual void connectionError_successPath(const std::string& message, const std::vector<std::string>& success)
    {
        (void)message, (void)success;
    }
    virtual void uploadFinish(const std::vector<std::string>& success) { (void)success; }
    virtual void setUploadFileCountCurrent_total(std::int64_t current, std::int64_t total) { (void)current, (void)total; }
    virtual void updateProgressValue(std::int64_t percent) { (void)percent; }
    // A file reached the service as the video of that id.
    virtual void uploadedVideo(const std::string& path, const std::string& videoID) { (void)path, (void)videoID; }
};

class KVYTUploadController : public pf::Object, public TevZKConnectionDelegate, public TevReadStreamDelegate {
public:
    // 0 session request, 1 data transfer, 2 delete, 3 status query, 4 token refresh.
    enum UploadType { Session = 0, Transfer = 1, Delete = 2, Query = 3, Refresh = 4 };
    static constexpr int kMaxTries = 5;

    KVYTUploadController();
    ~KVYTUploadController() override;
    std::string className() const override { return "KVYTUploadController"; }
    // A new engine with a copy of the parameters and the settings; no token, no delegate.
    std::shared_ptr<KVYTUploadController> copy() const;

    void setDelegate(KVYTUploadControllerDelegate* d) { delegate_ = d; }
    void setParamStore(std::shared_ptr<KVYTPramStore> store) { paramStore_ = std::move(store); }
    const std::shared_ptr<KVYTPramStore>& paramStore() const { return paramStore_; }
    void setAccessToken(std::string token) { accessToken_ = std::move(token); }
    void setRefreshToken(std::string token) { refreshToken_ = std::move(token); }
    // The access token expires at that moment (none: when the service says 401).
    void setAccessTokenExpiry(std::optional<std::chrono::steady_clock::time_point> at) { expiry_ = at; }
    void setLastCategoryIdInDefaults(std::string id) { lastCategoryIdInDefaults_ = std::move(id); }
    const std::string& lastCategoryIdInDefaults() const { return lastCategoryIdInDefaults_; }

    // Limits, for slow links and tests.
    void setIdleTimeout(double seconds) { idleTimeout_ = seconds; }
    void setRetryBaseDelay(double seconds) { retryBaseDelay_ = seconds; }

    void upload();
    // Stops the run and deletes what is on its way: the session of a PUT, or the video
    // that has just arrived. Waits (running the loop) until the deletion has been answered.
    void uploadCancel();
    std::vector<std::string> uploadSuccessPathArray() const { return success_; }
    bool isRunning() const { return running_; }
    int uploadType() const { return uploadType_; }
    const std::string& currentVideoID() const { return currentVideoID_; }
    // The session body of a file, as sent.
    std::string sessionBodyForPath(const std::string& path) const;

    // TevZKConnectionDelegate, TevReadStreamDelegate
    void connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t id) override;
    void connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error& error, std::int64_t id) override;
    void streamInitializeToWrite(TevReadStream&) override;
    void streamDidWrite(TevReadStream&, std::int64_t written, std::int64_t total) override;

private:
    void startSession();
    void startTransfer(std::int64_t from);
    void queryStatus();
    void refreshThen(std::function<void()> next);
    void retryLater(const std::string& why);
    void fileDone(const std::string& videoID);
    void fail(const std::string& message);
    void send(const std::shared_ptr<TevZKConnectionRequest>& request, UploadType type);
    void authorize(TevZKConnectionRequest& request) const;
    void handleAnswer(int status, const pf::HTTPResponse* response, const pf::Data& body);
    void handleFailure(const pf::Error& error);
    bool tokenExpired() const;
    std::string currentPath() const;
    void requestDelete();

    KVYTUploadControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<KVYTPramStore> paramStore_;
    std::string accessToken_, refreshToken_, lastCategoryIdInDefaults_ = "24";
    std::optional<std::chrono::steady_clock::time_point> expiry_;
    double idleTimeout_ = 60, retryBaseDelay_ = 1;
    std::unique_ptr<TevZKConnection> connection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::string> success_;
    std::size_t uploadCount_ = 0;
    int uploadType_ = Session;
    bool running_ = false, cancelled_ = false, refreshedThisRequest_ = false, deleting_ = false;
    int tries_ = 0;
    std::int64_t fileSize_ = 0, sentBefore_ = 0;
    std::string sessionURL_, currentVideoID_, completedVideoID_;
    std::function<void()> afterRefresh_;
    int afterRefreshType_ = Session;
};
