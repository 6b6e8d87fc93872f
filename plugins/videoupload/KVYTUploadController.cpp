/*
 * Uploads the movies of the parameter store one after another over a resumable session and reports
 * to the delegate. For each file startSession obtains an upload address, startTransfer sends the
 * bytes to it, and fileDone moves on to the next file or finishes. One connection carries every
 * request, and uploadType_ records which one is under way, so handleAnswer and handleFailure can
 * choose the next step. Lost connections and 5xx answers go through retryLater, and a 401 goes
 * through one token refresh. fail ends the whole run, not just the current file.
 */
#include "plugins/videoupload/KVYTUploadController.h"

#include "plugins/videoupload/KVYTOAuth.h"
#include "plugins/videoupload/KVYTSettings.h"

#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/net/HTTPRequest.h"
#include "sdk/core/TevJSON.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"

#include <sys/stat.h>

#include <cmath>

namespace {

// Messages for the delegate carry a number in brackets: the 2000s and 3001 are this class's own,
// the others are HTTP statuses.
std::string code(int n)
{
    return "(" + std::to_string(n) + ")";
}

// Gives -1 for a missing path and for anything but a regular file, such as a folder, so callers
// need a single check.
std::int64_t fileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

// Pretty-printed JSON of the session body, keys in the order the service documents.
std::string quoted(const std::string& s)
{
    // Text that can't be represented becomes an empty JSON string, which keeps the body around it
    // well-formed.
    auto r = TevJSON::jsonRepresentationWithString(s);
    return r ? *r : std::string("\"\"");
}

} // namespace

KVYTUploadController::KVYTUploadController() : paramStore_(std::make_shared<KVYTPramStore>())
{
    kvyt::registerSettings();
}

// The delegate is removed before the cancel, so that no callback reaches a controller that is
// being destroyed.
KVYTUploadController::~KVYTUploadController()
{
    *alive_ = false;
    if (connection_) {
        connection_->setDelegate(nullptr);
        connection_->cancel();
    }
}

// Takes the parameters, as a copy of their own, and the timing settings. Tokens, delegate,
// connection and progress are not carried over.
std::shared_ptr<KVYTUploadController> KVYTUploadController::copy() const
{
    auto c = std::make_shared<KVYTUploadController>();
    c->paramStore_ = paramStore_ ? paramStore_->copy() : std::make_shared<KVYTPramStore>();
    c->lastCategoryIdInDefaults_ = lastCategoryIdInDefaults_;
    c->idleTimeout_ = idleTimeout_;
    c->retryBaseDelay_ = retryBaseDelay_;
    return c;
}

// uploadCount_ counts the finished files and so is also the index of the current one. Past the end
// the path is empty.
std::string KVYTUploadController::currentPath() const
{
    return paramStore_->uploadPathAtIndex(uploadCount_).value_or("");
}

// The category is the movie's own, else the last one from the defaults, else "24". The values pass
// through quoted, so quotation marks or line breaks in a title can't break the JSON.
std::string KVYTUploadController::sessionBodyForPath(const std::string& path) const
{
    std::string category;
    if (auto item = paramStore_->categoryInfoItemForPath(path))
        category = item->categoryId();
    if (category.empty())
        category = lastCategoryIdInDefaults_;
    if (category.empty())
        category = "24";
    // Index 1 alone means private; any other index, or none at all, gives "public".
    const auto access = paramStore_->accessIndexForPath(path);
    std::string tags;
    for (const auto& t : paramStore_->tags_v3_forPath(path))
        tags += std::string(tags.empty() ? "" : ",\n") + "      " + quoted(t);
    return "{\n  \"snippet\" : {\n    \"title\" : " + quoted(paramStore_->title_v3_forPath(path)) +
           ",\n    \"description\" : " + quoted(paramStore_->description_v3_forPath(path)) + ",\n    \"tags\" : [\n" +
           tags + "\n    ],\n    \"categoryId\" : " + quoted(category) + "\n  },\n  \"status\" : {\n    \"privacyStatus\" : " +
           quoted(access && *access == 1 ? "private" : "public") + "\n  }\n}";
}

bool KVYTUploadController::tokenExpired() const
{
    return expiry_ && std::chrono::steady_clock::now() >= *expiry_;
}

void KVYTUploadController::authorize(TevZKConnectionRequest& request) const
{
    request.setHeaderField_withValue("Authorization", "Bearer " + accessToken_);
}

// Every request goes through here, so that uploadType_ matches what is on the connection. It is
// set before the request starts, because the callbacks depend on it.
void KVYTUploadController::send(const std::shared_ptr<TevZKConnectionRequest>& request, UploadType type)
{
    if (!connection_) {
        connection_ = std::make_unique<TevZKConnection>(this);
        connection_->setReceiveDataOnHTTPStatusError(true);
        connection_->setMaxAnswerSize(kvyt::kMaxAnswerBytes);
    }
    // Applied for each request, so a changed idleTimeout_ takes effect from the next one.
    connection_->setIdleTimeout(idleTimeout_);
    connection_->setConnectTimeout(idleTimeout_);
    request->setTransactionType(type);
    uploadType_ = type;
    connection_->request_highPriority(request, false);
}

void KVYTUploadController::upload()
{
    if (running_)
        return fail(code(2001));
    running_ = true;
    cancelled_ = false;
    const std::string check = kvyt::serviceBase(kTevUDYTAccountTestURL);
    // A quick check that the network is there before any file is touched. Just codes below -1000
    // stop the upload: -1001 does, -1000 does not.
    if (!check.empty())
        if (auto e = ZRUtilsCheckURLConnection(check + "/", idleTimeout_); e && e->code < -1000)
            return fail(code(3001));
    success_.clear();
    uploadCount_ = 0;
    const auto total = std::int64_t(paramStore_->uploadPathArray().size());
    if (delegate_)
        delegate_->setUploadFileCountCurrent_total(0, total);
    if (total == 0)
        return fail(code(2009));
    startSession();
}

// Opens a session for the current file. It is also the entry point after a refresh and for a retry
// without a session address, so it checks the file and measures its size again each time.
void KVYTUploadController::startSession()
{
    if (cancelled_)
        return;
    const std::string path = currentPath();
    if (path.empty())
        return fail(code(2009));
    if (!paramStore_->dictForPath(path))
        return fail(code(2003));
    fileSize_ = fileSize(path);
    // The limit is 2,147,483,648 bytes, and a file of exactly that size is still accepted. The -1
    // of a missing file ends here too.
    if (fileSize_ < 0 || fileSize_ > 0x80000000LL)
        return fail(code(2006));
    const std::string base = kvyt::serviceBase(kTevUDYTUploadURL);
    if (base.empty())
        return fail(code(2002));
    // Refreshing first spares a request that would be refused; startSession then runs again from
    // the top with the new token.
    if (tokenExpired())
        return refreshThen([this] { startSession(); });
    const std::string body = sessionBodyForPath(path);
    if (body.empty())
        return fail(code(2004));
    // Identifiers of the previous file must be gone before the request: uploadCancel and
    // retryLater take an empty sessionURL_ to mean that no session exists yet.
    sessionURL_.clear();
    currentVideoID_.clear();
    completedVideoID_.clear();
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(
        base + "/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status,contentDetails",
        pf::Data(body.begin(), body.end()), "application/json; charset=UTF-8");
    authorize(*request);
    request->setHeaderField_withValue("X-Upload-Content-Length", std::to_string(fileSize_));
    request->setHeaderField_withValue("X-Upload-Content-Type", "video/*");
    send(request, Session);
}

// Sends the file from byte from to its end; from is 0 for a new session and otherwise the position
// the service reported.
void KVYTUploadController::startTransfer(std::int64_t from)
{
    if (cancelled_)
        return;
    const std::string path = currentPath();
    // The movie must be the one the session was opened for.
    if (fileSize(path) != fileSize_ || from < 0 || from > fileSize_)
        return fail(code(2006));
    if (tokenExpired())
        return refreshThen([this, from] { startTransfer(from); });
    auto stream = TevReadStream::streamWithItems({TevReadStreamItem::itemWithReferencingFile_fromOffset(path, from)});
    stream->setDelegate(this);
    auto request =
        TevZKConnectionRequest::connectionRequestWithURL_httpBodyStream_contentType(sessionURL_, stream, "video/*");
    request->setHttpMethod("PUT");
    request->setResendsAfterLostConnection(false); // the service is asked what arrived
    request->setLargeBodyWrites(true);
    authorize(*request);
    if (from > 0)
        request->setHeaderField_withValue("Content-Range", pf::contentRangeFrom(from, fileSize_));
    // Bytes the service already holds, added to the stream's own count so that a resumed transfer
    // doesn't show progress from zero.
    sentBefore_ = from;
    send(request, Transfer);
}

// Asks how much of the file has arrived, with an empty PUT. A 308 answer leads back to
// startTransfer, and a 2xx answer means the file was already complete, for example when just the
// answer to the transfer was lost.
void KVYTUploadController::queryStatus()
{
    if (cancelled_)
        return;
    if (tokenExpired())
        return refreshThen([this] { queryStatus(); });
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(sessionURL_, {}, "video/*");
    request->setHttpMethod("PUT");
    authorize(*request);
    request->setHeaderField_withValue("Content-Range", pf::contentRangeQuery(fileSize_));
    send(request, Query);
}

// Sends the refresh and keeps next until handleAnswer has the new access token. Without a refresh
// token the upload ends with (401).
void KVYTUploadController::refreshThen(std::function<void()> next)
{
    auto request = refreshToken_.empty() ? nullptr : kvyt::refreshRequest(refreshToken_);
    if (!request)
        return fail(code(401));
    afterRefresh_ = std::move(next);
    // Remembered because send sets uploadType_ to Refresh; the interrupted step is put back before
    // next runs.
    afterRefreshType_ = uploadType_;
    send(request, Refresh);
}

void KVYTUploadController::retryLater(const std::string& why)
{
    if (++tries_ > kMaxTries)
        return fail(why);
    // The delay doubles each time: with a base of 1 second the waits are 1, 2 and 4 seconds.
    const double delay = retryBaseDelay_ * std::pow(2.0, tries_ - 1);
    std::weak_ptr<bool> alive = alive_;
    pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        delay, nullptr,
        [this, alive](pf::Timer&) {
            // The expired check must come first, since the other two read members of a controller
            // that may no longer exist when the timer fires.
            if (alive.expired() || cancelled_ || !running_)
                return;
            // A session that never answered its address starts again; a PUT asks what arrived.
            if (sessionURL_.empty())
                startSession();
            else
                queryStatus();
        },
        false);
}

// completedVideoID_ is set before the delegate is called: if the delegate cancels from within
// uploadedVideo, uploadCancel needs the id to delete the video just finished.
void KVYTUploadController::fileDone(const std::string& videoID)
{
    tries_ = 0;
    refreshedThisRequest_ = false;
    const std::string path = currentPath();
    completedVideoID_ = videoID;
    currentVideoID_.clear();
    success_.push_back(path);
    ++uploadCount_;
    const auto total = std::int64_t(paramStore_->uploadPathArray().size());
    if (delegate_) {
        delegate_->uploadedVideo(path, videoID);
        delegate_->setUploadFileCountCurrent_total(std::int64_t(uploadCount_), total);
        delegate_->updateProgressValue(0);
    }
    // A cancel during the delegate calls has already ended the run, so neither the next file nor
    // uploadFinish may follow.
    if (cancelled_)
        return;
    completedVideoID_.clear();
    if (std::int64_t(uploadCount_) < total)
        return startSession();
    running_ = false;
    if (delegate_)
        delegate_->uploadFinish(success_);
}

// Stops the run and passes on the paths finished so far, so the delegate can tell which files did
// arrive.
void KVYTUploadController::fail(const std::string& message)
{
    running_ = false;
    if (connection_)
        connection_->cancel();
    if (delegate_)
        delegate_->connectionError_successPath(message, success_);
}

void KVYTUploadController::connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t)
{
    const auto* response = c.httpResponse();
    handleAnswer(response ? response->statusCode : 0, response, c.receivedData());
}

void KVYTUploadController::connection_didFailWithError_transactionID(TevZKConnection&, const pf::Error& error,
                                                                     std::int64_t)
{
    handleFailure(error);
}

void KVYTUploadController::handleFailure(const pf::Error& error)
{
    // Tested before cancelled_, which is also set while a delete runs. Clearing deleting_ releases
    // the wait in uploadCancel even though the delete failed.
    if (deleting_) {
        deleting_ = false;
        return;
    }
    if (cancelled_)
        return;
    switch (uploadType_) {
    case Session:
    case Transfer:
    case Query:
        // All three retry: with no session address startSession runs again, otherwise queryStatus
        // finds out where to resume.
        return retryLater(code(3001) + " " + error.message);
    case Refresh:
        return fail(code(3001));
    default:
        return;
    }
}

void KVYTUploadController::handleAnswer(int status, const pf::HTTPResponse* response, const pf::Data& body)
{
    // Comes before the cancelled_ test because the delete is sent after a cancel, and uploadCancel
    // waits for deleting_ to turn false. The status isn't examined.
    if (uploadType_ == Delete) {
        deleting_ = false;
        currentVideoID_.clear();
        return;
    }
    if (cancelled_)
        return;
    const bool ok = status >= 200 && status <= 299;
    const bool serverError = status >= 500;
    const bool unauthorized = status == 401;
    // Allows one refresh until progress resets the flag. A second 401 with the fresh token ends
    // the upload instead of refreshing again.
    auto refreshOnce = [this](std::function<void()> next) {
        if (refreshedThisRequest_)
            return fail(code(401));
        refreshedThisRequest_ = true;
        refreshThen(std::move(next));
    };
    switch (uploadType_) {
    case Refresh: {
        const auto tokens = ok ? kvyt::tokensFromAnswer(body) : std::nullopt;
        if (!tokens)
            return fail(code(status ? status : 401));
        accessToken_ = tokens->accessToken;
        expiry_ = tokens->expiresIn > 0 ? std::optional(std::chrono::steady_clock::now() +
                                                        std::chrono::milliseconds(std::int64_t(tokens->expiresIn * 1000)))
                                        : std::nullopt;
        // Moved out before the call, because next may itself need a refresh and store a new
        // continuation in afterRefresh_.
        auto next = std::move(afterRefresh_);
        afterRefresh_ = nullptr;
        uploadType_ = afterRefreshType_;
        if (next)
            next();
        return;
    }
    case Session: {
        if (ok) {
            const std::string location = response ? response->headerValue("Location") : std::string();
            // The token goes only to the configured upload host, over https.
            if (location.empty() || !kvyt::isOnServiceHost(location, kTevUDYTUploadURL))
                return fail("Location to upload is not found");
            sessionURL_ = location;
            currentVideoID_ = location;
            tries_ = 0;
            refreshedThisRequest_ = false;
            return startTransfer(0);
        }
        if (unauthorized)
            return refreshOnce([this] { startSession(); });
        if (serverError)
            return retryLater(code(status));
        return fail(code(status));
    }
    case Transfer:
    case Query: {
        if (ok) {
            std::string id;
            if (const auto d = kvyt::jsonObject(body))
                if (auto it = d->find("id"); it != d->end() && it->second.isString())
                    id = it->second.stringValue();
            // A good status alone is not enough: the answer must name the video, and the file must
            // still have the size announced for the session.
            if (id.empty() || fileSize(currentPath()) != fileSize_)
                return fail(code(status));
            if (delegate_)
                delegate_->updateProgressValue(100);
            return fileDone(id);
        }
        if (status == 308) {
            const auto next = pf::nextByteAfterRange(response ? response->headerValue("Range") : std::string());
            // A position beyond the end can't belong to this file, so resuming from it is refused.
            if (!next || *next > fileSize_)
                return fail(code(308));
            // A 308 to a transfer clears the count, one to a query keeps it. Otherwise a transfer
            // that breaks off each time, with a query that succeeds in between, would be retried
            // without end.
            tries_ = uploadType_ == Query ? tries_ : 0;
            refreshedThisRequest_ = false;
            // What the service holds, not what was written.
            if (delegate_ && fileSize_ > 0)
                delegate_->updateProgressValue(std::min<std::int64_t>(99, *next * 100 / fileSize_));
            return startTransfer(*next);
        }
        if (unauthorized)
            return refreshOnce([this] { queryStatus(); });
        if (serverError)
            return retryLater(code(status));
        return fail(code(status));
    }
    default:
        return;
    }
}

// Puts the display at the starting point of this transfer: resuming at 400 of 1000 bytes shows 40.
void KVYTUploadController::streamInitializeToWrite(TevReadStream&)
{
    if (uploadType_ == Transfer && delegate_)
        delegate_->updateProgressValue(fileSize_ > 0 ? std::min<std::int64_t>(99, sentBefore_ * 100 / fileSize_) : 0);
}

void KVYTUploadController::streamDidWrite(TevReadStream&, std::int64_t written, std::int64_t)
{
    if (uploadType_ != Transfer || !delegate_ || fileSize_ <= 0)
        return;
    // A body written whole is not yet a file received: 100 waits for the service's answer.
    delegate_->updateProgressValue(std::min<std::int64_t>(99, (sentBefore_ + written) * 100 / fileSize_));
}

// Removes what the cancelled upload left on the service: a finished video by its id, an unfinished
// one by its session address. The id is tested first, because sessionURL_ is still set when a file
// has just finished.
void KVYTUploadController::requestDelete()
{
    std::shared_ptr<TevZKConnectionRequest> request;
    if (!completedVideoID_.empty()) {
        const std::string base = kvyt::serviceBase(kTevUDYTDataAPIURL);
        if (base.empty())
            return;
        request = TevZKConnectionRequest::connectionRequestWithURL(
            base + "/youtube/v3/videos?id=" + kvyt::percentEncoded(completedVideoID_) + "&key=" +
            kvyt::percentEncoded(pf::UserDefaults::standardUserDefaults().stringForKey(kTevUDYTAPIKey)));
    } else if (!sessionURL_.empty()) {
        request = TevZKConnectionRequest::connectionRequestWithURL(sessionURL_);
    } else {
        return;
    }
    request->setHttpMethod("DELETE");
    authorize(*request);
    // Set before sending, so an answer or failure is recognized as the delete's; both handlers
    // clear it.
    deleting_ = true;
    send(request, Delete);
}

// Stops the upload and, if something may exist on the service, waits for its deletion. The call
// blocks for about idleTimeout_ plus one second at most, while the run loop goes on handling
// events.
void KVYTUploadController::uploadCancel()
{
    // Both are saved first: running_ is cleared just below, and the type tells whether the session
    // request was still unanswered.
    const bool inFlight = running_;
    const int type = uploadType_;
    cancelled_ = true;
    running_ = false;
    if (connection_)
        connection_->cancel();
    // Moves past the last file, so currentPath is empty from here on.
    uploadCount_ = paramStore_->uploadPathArray().size();
    // Nothing exists on the service until the session answered its address.
    if (!inFlight || (completedVideoID_.empty() && (type == Session || sessionURL_.empty())))
        return;
    requestDelete();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(idleTimeout_ + 1);
    while (deleting_ && std::chrono::steady_clock::now() < limit)
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.1);
    // If time ran out, the delete is given up, and the identifiers are dropped so that a later
    // cancel can't delete by them.
    deleting_ = false;
    completedVideoID_.clear();
    sessionURL_.clear();
}
