// The upload engine and the upload task against a local video service that records
// every request: the session body as the service's JSON reader sees it, the file's
// bytes by digest, resuming after drops, stalls, 5xx and 401, and cancelling.
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/properties/jobs/TevUploadTaskViewController.h"
#include "plugins/videoupload/KVYTPramStore.h"
#include "plugins/videoupload/KVYTSettings.h"
#include "plugins/videoupload/KVYTUploadController.h"
#include "plugins/videoupload/TevYTUploadOperation.h"
#include "plugins/videoupload/tests/KVYTUploadTestService.h"

#include "platform/Digest.h"
#include "platform/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "sdk/ui/TevSkinProgressIndicator.h"
#include "platform/testing/TestHelpers.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using kvyttest::UploadService;

namespace {

// Uploads files of known bytes to a local service and checks its log of requests against the files
// and against what the engine reported. The Recorder is the engine's delegate: it keeps counts,
// progress, ids and errors, and sets done at either end of a run, which is what run() waits for on
// the main loop. Faults come from a scenario given to the service before the upload starts. The
// last test puts the same engine inside an operation on the shared queue and reads the task's row.
struct Recorder : KVYTUploadControllerDelegate {
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    std::vector<std::int64_t> progress;
    std::vector<std::string> finished, videoIDs;
    std::optional<std::string> error;
    // Hooks that let a test act from inside a callback, such as cancelling in the middle of a
    // transfer. Each fires once: the first after the first video, the second at the first progress
    // of 30 or more.
    std::function<void()> onFirstVideo, onProgress30;
    bool done = false;
    void connectionError_successPath(const std::string& m, const std::vector<std::string>&) override
    {
        error = m;
        // A failed run is over as well, so done alone does not mean success; the tests look at
        // error too.
        done = true;
    }
    void uploadFinish(const std::vector<std::string>& s) override
    {
        finished = s;
        done = true;
    }
    void setUploadFileCountCurrent_total(std::int64_t c, std::int64_t t) override { counts.emplace_back(c, t); }
    void updateProgressValue(std::int64_t p) override
    {
        progress.push_back(p);
        if (p >= 30 && onProgress30) {
            // The hook is moved out and cleared before it is called. It may cancel the engine, and
            // if that reports progress again from inside, the hook cannot run a second time.
            auto f = std::move(onProgress30);
            onProgress30 = nullptr;
            f();
        }
    }
    void uploadedVideo(const std::string&, const std::string& id) override
    {
        videoIDs.push_back(id);
        if (onFirstVideo) {
            auto f = std::move(onFirstVideo);
            onFirstVideo = nullptr;
            f();
        }
    }
};

class UploadEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::RunLoop::ensureApplication();
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        kvyt::registerSettings();
        service_ = std::make_unique<UploadService>();
        ASSERT_TRUE(service_->ready());
        service_->pointSettingsHere();
        // The movies outlive the service: cases start a fresh service on the same files.
        folder_ = browsetest::makeCacheFolder("yt-movies");
        // An empty path would put the test files at the root of the disk, so the test stops here.
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override
    {
        UploadService::forgetSettings();
        service_.reset();
        // With an error code the removal cannot throw, so a file still in use does not break the
        // teardown.
        std::error_code ec;
        if (!folder_.empty())
            fs::remove_all(folder_, ec);
    }
    // A file of random bytes (the engine sends any file as it is).
    std::string file(const std::string& name, std::size_t size)
    {
        const std::string p = folder_ + "/" + name;
        std::string bytes(size, '\0');
        // Seeded with the size, so a file is the same in every run and files of different sizes
        // differ. Two files of equal size would have equal digests and could not be told apart.
        std::mt19937 rng{unsigned(size)};
        for (auto& c : bytes)
            c = char(rng());
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk before its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string sha256(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return pf::Digest::hex(pf::Digest::of(pf::DigestAlgorithm::Sha256, bytes));
    }
    std::shared_ptr<KVYTUploadController> engine(const std::vector<std::string>& paths)
    {
        auto e = std::make_shared<KVYTUploadController>();
        auto store = std::make_shared<KVYTPramStore>();
        for (const auto& p : paths) {
            store->setTitle_forPath(std::string("Title of ") + fs::path(p).filename().string(), p);
            // Quotes and a line break have to survive the JSON, and angle brackets get replaced on
            // the way, so one text covers all three.
            store->setDescription_forPath(std::string("A \"quoted\" line\nand <another>"), p);
            store->setTags_forPath(std::string("cat, dog"), p);
        }
        store->setUploadPathArray(paths);
        e->setParamStore(store);
        e->setAccessToken("tok");
        e->setRefreshToken("ref");
        // The waits before retries start from a twentieth of a second, which keeps the cases with
        // drops and server errors short.
        e->setRetryBaseDelay(0.05);
        // Has to stay below the 5 seconds of the silent server case, or that server would speak
        // again before the engine gave up waiting.
        e->setIdleTimeout(2);
        return e;
    }
    bool run(KVYTUploadController& e, Recorder& r, double seconds = 60)
    {
        e.setDelegate(&r);
        // This returns before the transfer is over; the work goes on in the main loop. The result
        // is false only if the time runs out, so a run that ended in an error still gives true.
        e.upload();
        return pf::testing::runMainLoopUntil([&] { return r.done; }, seconds);
    }
    // Leaving out the kind takes every request with that method.
    std::vector<pf::Dictionary> requests(const std::string& method, const std::string& kind = {}) const
    {
        std::vector<pf::Dictionary> out;
        for (const auto& r : service_->requests())
            if (UploadService::field(r, "method") == method && (kind.empty() || UploadService::field(r, "kind") == kind))
                out.push_back(r);
        return out;
    }

    std::unique_ptr<UploadService> service_;
    std::string folder_;
};

} // namespace

TEST_F(UploadEngine, RequestsGoOutAsTheServiceExpectsThem)
{
    const std::string a = file("a.mov", 300000);
    auto e = engine({a});
    auto store = e->paramStore();
    // Index 1 goes out as private. The test with three files leaves the access alone and gets
    // public.
    store->setAccessIndex_forPath(1, a);
    store->setCategoryInfoItem_forPath(std::make_shared<TevYTCategoryInfoItem>("1", "Film"), a);
    Recorder r;
    ASSERT_TRUE(run(*e, r));
    ASSERT_FALSE(r.error) << *r.error;
    const auto sessions = requests("POST");
    ASSERT_EQ(sessions.size(), 1u);
    const auto& s = sessions[0];
    EXPECT_EQ(UploadService::field(s, "path"), "/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status,contentDetails");
    EXPECT_EQ(UploadService::header(s, "Authorization"), "Bearer tok");
    EXPECT_EQ(UploadService::header(s, "Content-Type"), "application/json; charset=UTF-8");
    // The session request announces the file's size and type in these two headers, while its own
    // Content-Length counts only the JSON text, checked below against the raw body.
    EXPECT_EQ(UploadService::header(s, "X-Upload-Content-Length"), "300000");
    EXPECT_EQ(UploadService::header(s, "X-Upload-Content-Type"), "video/*");
    EXPECT_EQ(UploadService::header(s, "Content-Length"), std::to_string(UploadService::field(s, "raw").size()));
    const auto json = s.find("json");
    ASSERT_TRUE(json != s.end() && json->second.isDictionary()) << "the service's JSON reader took the body";
    const auto& body = json->second.dictionaryValue();
    const auto& snippet = body.at("snippet").dictionaryValue();
    EXPECT_EQ(snippet.at("title").stringValue(), "Title of a.mov");
    // The quotes and the line break arrive unchanged, but <another> has become [another].
    EXPECT_EQ(snippet.at("description").stringValue(), "A \"quoted\" line\nand [another]");
    std::vector<std::string> tags;
    for (const auto& t : snippet.at("tags").arrayValue())
        tags.push_back(t.stringValue());
    // "cat, dog" is split at the comma and the space is dropped. The engine then adds two tags of
    // its own after the user's.
    EXPECT_EQ(tags, (std::vector<std::string>{"cat", "dog", "TEVARNE", "Lumio3"}));
    EXPECT_EQ(snippet.at("categoryId").stringValue(), "1");
    EXPECT_EQ(body.at("status").dictionaryValue().at("privacyStatus").stringValue(), "private");

    const auto complete = requests("PUT", "complete");
    ASSERT_EQ(complete.size(), 1u);
    // Equal digests mean that the service received exactly the bytes on disk.
    EXPECT_EQ(UploadService::field(complete[0], "sha256"), sha256(a));
    EXPECT_EQ(UploadService::header(complete[0], "Authorization"), "Bearer tok");
    EXPECT_EQ(UploadService::header(complete[0], "Content-Type"), "video/*");
    EXPECT_EQ(UploadService::header(complete[0], "Content-Length"), "300000");
    EXPECT_EQ(r.videoIDs, std::vector<std::string>{"vid1"}) << "the video id is the final answer's id";
}

TEST_F(UploadEngine, ThreeFilesCountAndProgressInOrderPublicAndCategoryFallback)
{
    const std::vector<std::string> files{file("1.mp4", 400000), file("2.mp4", 500000), file("3.mp4", 10)};
    auto e = engine(files);
    e->setLastCategoryIdInDefaults("");
    Recorder r;
    ASSERT_TRUE(run(*e, r));
    ASSERT_FALSE(r.error) << *r.error;
    // The count is told once before the first file and once after each one, so three files give
    // four pairs.
    EXPECT_EQ(r.counts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(r.finished, files);
    EXPECT_EQ(e->uploadSuccessPathArray(), files);
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.front(), 0);
    // At least three, since the same value may be reported more than once for a file.
    EXPECT_GE(std::count(r.progress.begin(), r.progress.end(), 100), 3) << "each file reaches 100";
    EXPECT_EQ(r.progress.back(), 0) << "the count after the last file starts the progress again";
    // Holds for a run without faults. After a partly kept body the progress may also fall back to
    // a value above 0, as the resume cases show.
    for (std::size_t i = 1; i < r.progress.size(); ++i)
        EXPECT_TRUE(r.progress[i] >= r.progress[i - 1] || r.progress[i] == 0) << "progress only falls back to 0";
    const auto sessions = requests("POST");
    ASSERT_EQ(sessions.size(), 3u);
    for (const auto& s : sessions) {
        const auto& body = s.at("json").dictionaryValue();
        // No category was picked for these files, so each session carries the fallback 24.
        EXPECT_EQ(body.at("snippet").dictionaryValue().at("categoryId").stringValue(), "24");
        EXPECT_EQ(body.at("status").dictionaryValue().at("privacyStatus").stringValue(), "public");
    }
    const auto complete = requests("PUT", "complete");
    ASSERT_EQ(complete.size(), 3u);
    // The completed requests are logged in the order of the list, so the files go up one after
    // another.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(UploadService::field(complete[i], "sha256"), sha256(files[i]));
}

TEST_F(UploadEngine, ResumesFromTheNextByteAfterDropsStallsServerErrorsAndAnExpiredToken)
{
    struct Case {
        const char* what;
        std::string scenario;
        bool completes;
        int puts;            // PUTs with a body
        int queries;         // status queries
        std::int64_t resumedAtLeast; // the first resumed PUT starts at or after this byte
        int refreshes;
    };
    const std::int64_t size = 4 * 1024 * 1024;
    // The first row traced: the body breaks off at 40%, a status query learns what was kept, the
    // next PUT breaks off at 70%, a second query follows, and the third PUT ends it, so 3 and 2.
    // After the 503 the query finds the file whole, so no second PUT is needed. A 308 to a whole
    // PUT already says what was kept, so that row has no query. The bounds are one byte lower to
    // allow for rounding: 40% of 4194304 is 1677721, less one is 1677720.
    const Case cases[] = {
        {"dropped at 40% and 70%", R"({"drop_at":[0.4,0.7]})", true, 3, 2, size * 4 / 10 - 1, 0},
        {"503 once: what came is kept", R"({"put_status":[503]})", true, 1, 1, -1, 0},
        {"308 without Range starts over", R"({"drop_at":[0.5],"query_no_range":true})", true, 2, 1, 0, 0},
        {"a status query answered 404 fails", R"({"drop_at":[0.5],"query_status":[404]})", false, 1, 1, -1, 0},
        {"401 mid-transfer refreshes and resumes", R"({"unauthorized_at":[0.5],"refreshed_token":"tok2"})", true, 2, 1,
         size / 2 - 1, 1},
        {"a silent server times out and resumes", R"({"silent_at":[0.3],"silent_seconds":5})", true, 2, 1, size * 3 / 10 - 1,
         0},
        {"a whole PUT answered 308 resumes from what was kept", R"({"keep_at":[0.6]})", true, 2, 0, size * 6 / 10 - 1, 0},
        {"session 500 once", R"({"session_status":[500]})", true, 1, 0, -1, 0},
        {"session 403 fails", R"({"session_status":[403]})", false, 0, 0, -1, 0},
    };
    const std::string movie = file("m.mp4", std::size_t(size));
    for (const auto& c : cases) {
        // A fresh service for each row starts with an empty log and no sessions, so the counts
        // need no correction. The movie stays the same and is written only once.
        service_.reset();
        service_ = std::make_unique<UploadService>();
        ASSERT_TRUE(service_->ready());
        // Needed again in every row, because the settings still name the service that was just
        // replaced.
        service_->pointSettingsHere();
        service_->setScenario(c.scenario);
        auto e = engine({movie});
        Recorder r;
        ASSERT_TRUE(run(*e, r, 90)) << c.what;
        EXPECT_EQ(!r.error, c.completes) << c.what << ": " << r.error.value_or("");
        const auto all = service_->requests();
        int puts = 0, queries = 0, refreshes = 0;
        std::int64_t firstResume = -1;
        for (const auto& q : all) {
            const std::string method = UploadService::field(q, "method"), kind = UploadService::field(q, "kind");
            const bool query = UploadService::header(q, "Content-Range").rfind("bytes */", 0) == 0;
            const bool counted = method == "PUT" && kind != "unauthorized"; // refused before reading
            if (counted && query && kind == "query") // a query that found every byte is logged again as complete
                ++queries;
            if (counted && !query) {
                ++puts;
                const std::string range = UploadService::header(q, "Content-Range");
                // Only the first PUT with a range counts; a whole PUT has none. The number is read
                // after the 6 characters of "bytes " and ends at the dash, so "bytes
                // 1677721-4194303/4194304" gives 1677721.
                if (!range.empty() && firstResume < 0)
                    firstResume = std::stoll(range.substr(6));
            }
            if (UploadService::field(q, "path") == "/o/oauth2/token")
                ++refreshes;
        }
        // The whole exchange in one line, printed only when a count is wrong, so the failing step
        // can be read from the message.
        std::string seen;
        for (const auto& q : all)
            seen += UploadService::field(q, "method") + " " + UploadService::field(q, "kind") + " [" +
                    UploadService::header(q, "Content-Range") + "]; ";
        EXPECT_EQ(puts, c.puts) << c.what << ": " << seen;
        EXPECT_EQ(queries, c.queries) << c.what << ": " << seen;
        EXPECT_EQ(refreshes, c.refreshes) << c.what;
        // Zero and -1 switch this check off. The row that starts over has 0, as it has no lower
        // bound to keep.
        if (c.resumedAtLeast > 0) {
            EXPECT_GE(firstResume, c.resumedAtLeast) << c.what << ": resumed, not started over";
        }
        if (c.completes) {
            const auto complete = requests("PUT", "complete");
            ASSERT_EQ(complete.size(), 1u) << c.what; // by a PUT or by the query that found every byte
            // The digest covers the joined pieces, so a gap or a byte sent twice at the seam of a
            // resume would show here.
            EXPECT_EQ(UploadService::field(complete[0], "sha256"), sha256(movie)) << c.what;
        }
        // Neither a resume nor a failure deletes anything in these rows. Deleting belongs to
        // cancelling, which has its own test.
        EXPECT_TRUE(requests("DELETE").empty()) << c.what;
        // 100 only once the service answered the file whole, after every resume.
        const auto full = std::find(r.progress.begin(), r.progress.end(), 100);
        EXPECT_EQ(full != r.progress.end(), c.completes) << c.what;
        if (full != r.progress.end()) {
            // From the first 100 on, nothing may follow but the 0 that comes with the next count,
            // so 100 is neither early nor repeated.
            EXPECT_EQ(std::vector<std::int64_t>(full, r.progress.end()), (std::vector<std::int64_t>{100, 0})) << c.what;
        }
        if (c.scenario.find("keep_at") != std::string::npos) {
            // The whole body went out (99), then the answer told what the service kept.
            const std::vector<std::int64_t> fallBack{99, size * 6 / 10 * 100 / size};
            // The two values must be neighbours: 99 straight to 59. It is 59 and not 60 because of
            // whole-number division: 60% of 4194304 is cut to 2516582, and 251658200 / 4194304 is
            // just below 60.
            EXPECT_NE(std::search(r.progress.begin(), r.progress.end(), fallBack.begin(), fallBack.end()), r.progress.end())
                << c.what << ": after the answer the progress shows what the service kept";
        }
    }
}

TEST_F(UploadEngine, ASessionAnswerWithoutItsAddressOrOffTheUploadHostSendsNothing)
{
    const std::string a = file("a.mp4", 1000);
    service_->setScenario(R"({"no_location":true})");
    auto e = engine({a});
    Recorder r;
    ASSERT_TRUE(run(*e, r));
    // The run ends with an error of its own instead of waiting for the time limit, and the missing
    // address is named in the message.
    EXPECT_EQ(r.error, std::optional<std::string>("Location to upload is not found"));
    EXPECT_TRUE(requests("PUT").empty());
    EXPECT_TRUE(requests("DELETE").empty());

    // The session address must be on the configured upload host: the token goes nowhere else.
    service_->setScenario("{}");
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value("https://uploads.example"), kTevUDYTUploadURL);
    auto e2 = engine({a});
    Recorder r2;
    ASSERT_TRUE(run(*e2, r2));
    EXPECT_TRUE(r2.error);
    // The log was not cleared in between, so this covers both runs of the test.
    EXPECT_TRUE(requests("PUT").empty()) << "nothing went to a host the settings do not name";
}

TEST_F(UploadEngine, CancellingDeletesWhatIsOnItsWay)
{
    // The first file is large enough to be still on its way when the progress reaches 30. The
    // second is there to show that no further file starts after a cancel.
    const std::string a = file("a.mp4", 8 * 1024 * 1024), b = file("b.mp4", 1000);
    struct Case {
        const char* what;
        int when; // 0 in the session request, 1 in the PUT, 2 after the first video arrived
        // The path of the one DELETE that is expected; empty means there must be none.
        std::string deleted;
    };
    // What gets deleted depends on how far the upload came. Before the session has an address
    // there is nothing to remove, during the PUT it is the session, and once the video has arrived
    // it is the video by its id.
    const Case cases[] = {
        {"in the session request", 0, ""},
        {"in the PUT", 1, "/upload/youtube/v3/videos?uploadType=resumable&upload_id=1"},
        {"after completion", 2, "/youtube/v3/videos?id=vid1&key=Qw7rT2yU9iOp4aSd6fGh1jKl3zXc8vBn5mNq0Ee"},
    };
    for (const auto& c : cases) {
        service_.reset();
        service_ = std::make_unique<UploadService>();
        ASSERT_TRUE(service_->ready());
        service_->pointSettingsHere();
        auto e = engine({a, b});
        Recorder r;
        // run() is not used here, since it waits for done and a cancelled run need not set it. The
        // test waits for the cancel itself.
        e->setDelegate(&r);
        bool cancelled = false;
        if (c.when == 1)
            r.onProgress30 = [&] { e->uploadCancel(); cancelled = true; };
        if (c.when == 2)
            r.onFirstVideo = [&] { e->uploadCancel(); cancelled = true; };
        e->upload();
        if (c.when == 0) {
            // The main loop has not turned since upload() returned, so the answer to the session
            // request cannot have been handled yet.
            e->uploadCancel();
            cancelled = true;
        }
        ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return cancelled; }, 30)) << c.what;
        // Half a second for the DELETE to go out, and for a wrongly started second file or a late
        // finish to show itself.
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.5);
        const auto deletes = requests("DELETE");
        if (c.deleted.empty())
            EXPECT_TRUE(deletes.empty()) << c.what;
        else {
            ASSERT_EQ(deletes.size(), 1u) << c.what;
            EXPECT_EQ(UploadService::field(deletes[0], "path"), c.deleted) << c.what;
            EXPECT_EQ(UploadService::header(deletes[0], "Authorization"), "Bearer tok") << c.what;
        }
        // The second file would need a POST of its own, so two of them would mean that the run
        // went on. None at all is fine when the cancel came early.
        EXPECT_LE(requests("POST").size(), 1u) << c.what << ": no further file starts";
        // Silence and an error are both accepted. Only a finish that lists files and has no error
        // fails.
        EXPECT_FALSE(r.done && !r.error && !r.finished.empty()) << c.what << ": a cancelled run does not finish";
    }
}

TEST_F(UploadEngine, TheTaskRunsOnTheSharedQueueAndTheRowsReadItsFigures)
{
    const std::vector<std::string> files{file("1.mp4", 200000), file("2.mp4", 300000), file("3.mp4", 400000)};
    auto queue = TevOperationQueue::sharedQueue();
    // The queue is shared by the whole process, so an earlier user may have left it refusing new
    // operations.
    queue->setDontAccept(false);
    auto op = std::make_shared<TevYTUploadOperation>(engine(files)->copy(), nullptr);
    // The operation runs its own copy of the engine, so the token is set on that copy's
    // controller.
    op->uploadController()->setAccessToken("tok");
    EXPECT_EQ(op->serviceName(), "YouTube");
    EXPECT_EQ(op->totalCount(), 3);
    EXPECT_EQ(op->completePageURL(), service_->origin() + "/my_videos");
    ASSERT_TRUE(queue->addUploadOperation(op));
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return op->isFinished(); }, 60));
    EXPECT_FALSE(op->hasFailed()) << op->failureMessage();
    EXPECT_EQ(op->currentCount(), 3);
    // The ids are in the order of the files, as the service numbers its videos from 1.
    EXPECT_EQ(op->videoIDs(), (std::vector<std::string>{"vid1", "vid2", "vid3"}));

    // Cancelled while it sends: the session goes, the task ends.
    const std::string big = file("big.mp4", 64 * 1024 * 1024);
    // The service falls silent at half of the body, so the transfer cannot finish before the
    // cancel, while the progress still gets past the 20 awaited below.
    service_->setScenario(R"({"silent_at":[0.5],"silent_seconds":20})");
    auto slow = std::make_shared<TevYTUploadOperation>(engine({big})->copy(), nullptr);
    slow->uploadController()->setAccessToken("tok");
    ASSERT_TRUE(queue->addUploadOperation(slow));
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return slow->progressValue() >= 20; }, 60));
    slow->cancel();
    // A cancelled operation must still finish, or it would stay in the shared queue for good.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return slow->isFinished(); }, 30));
    const auto deletes = requests("DELETE");
    ASSERT_EQ(deletes.size(), 1u);
    // The service has not been replaced in this test, and the three files above took sessions 1 to
    // 3, so the big one has number 4.
    EXPECT_EQ(UploadService::field(deletes[0], "path"), "/upload/youtube/v3/videos?uploadType=resumable&upload_id=4");

    // Refused after the first of two files, once the second's body went whole: only the
    // file that arrived counts, and the task's row shows half a bar with the failure.
    service_->setScenario(R"({"put_status":[200,400]})");
    // The status list is used up one PUT at a time: the first file gets 200, the second 400.
    auto refused = std::make_shared<TevYTUploadOperation>(engine({files[0], files[1]})->copy(), nullptr);
    refused->uploadController()->setAccessToken("tok");
    ASSERT_TRUE(queue->addUploadOperation(refused));
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return refused->isFinished(); }, 60));
    EXPECT_TRUE(refused->hasFailed());
    EXPECT_EQ(refused->currentCount(), 1);
    EXPECT_EQ(refused->totalCount(), 2);
    // The second body had gone out whole, but the refusal takes its progress back to 0, so the row
    // does not show bytes that count for nothing.
    EXPECT_EQ(refused->progressValue(), 0);
    EXPECT_EQ(refused->videoIDs().size(), 1u);
    auto row = std::make_shared<TevUploadTaskViewController>();
    row->setUploadOperation(refused);
    // The view is asked for before the row's fields and button are read.
    row->view();
    EXPECT_EQ(row->progressValueField()->stringValue(), "Could not communicate with the service.");
    // One file of two arrived and the other adds nothing: (1 + 0) / 2 is 50%. With the refused
    // body counted in, the bar would be almost full.
    EXPECT_EQ(row->progressIndicator()->doubleValue(), 50);
    // A task that has ended, even by failing, leaves nothing to cancel.
    EXPECT_FALSE(row->cancelButton()->isEnabled());
}
