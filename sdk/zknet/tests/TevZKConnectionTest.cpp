/*
 * Runs a connection against a recording HTTP server and checks both ends: the requests the server
 * received and the reports the delegate got. Recorder copies each report into an Event while the
 * callback runs, because the connection's current request is cleared afterwards, and it can also
 * serve as a stream's delegate to gather upload progress. The network tests queue requests, turn
 * the main run loop until enough events have arrived, and then compare. The node and boundary
 * tests need no server.
 */
#include "sdk/zknet/TevZKConnection.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/net/WebError.h"
#include "platform/testing/RecordingHTTPServer.h"
#include "platform/testing/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

using pf::testing::RecordedRequest;
using pf::testing::RecordingHTTPServer;
using pf::testing::Reply;

namespace {

// Snapshot of one report. errorCode stays 0 unless the kind is "fail", and rootName stays empty
// unless it is "root".
struct Event {
    std::string kind; // "finish", "root", "fail"
    std::int64_t id = 0;
    std::int32_t type = 0;
    pf::ObjectRef userInfo;
    std::string body;
    int status = 0;
    int errorCode = 0;
    bool onMainThread = false;
    std::string rootName;
};

// Delegate of the connection and, where a test sets it on a stream, of that stream too.
// Connections get it by plain pointer, so tests declare it first and it is destroyed after them.
class Recorder : public TevZKConnectionDelegate, public TevReadStreamDelegate {
public:
    std::vector<Event> events;
    std::vector<std::pair<std::int64_t, std::int64_t>> writes;
    int initialized = 0, streamErrors = 0;
    bool progressOnMain = true;

    // Has to run inside a callback: currentRequest is null once the report ends, and type and
    // userInfo would then keep their defaults.
    Event base(TevZKConnection& c, const std::string& kind, std::int64_t id)
    {
        Event e;
        e.kind = kind;
        e.id = id;
        if (auto r = c.currentRequest()) {
            e.type = r->transactionType();
            e.userInfo = r->userInfo();
        }
        e.body = c.receivedText();
        // Status 0 stands for a report without a response, as after a timeout.
        e.status = c.httpResponse() ? c.httpResponse()->statusCode : 0;
        e.onMainThread = pf::isMainThread();
        return e;
    }
    void connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t id) override
    {
        events.push_back(base(c, "finish", id));
    }
    void connection_didFinishLoadingRootNode_transactionID(TevZKConnection& c,
                                                           const std::shared_ptr<TevZKProtocolNode>& root,
                                                           std::int64_t id) override
    {
        Event e = base(c, "root", id);
        // Joins the element name and its "stat" attribute, so `<rsp stat="ok">` gives "rsp:ok";
        // without the attribute the part after the colon is empty.
        e.rootName = root->name() + ":" + root->attribute("stat");
        events.push_back(e);
    }
    void connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error& error, std::int64_t id) override
    {
        Event e = base(c, "fail", id);
        e.errorCode = error.code;
        events.push_back(e);
    }
    void streamInitializeToWrite(TevReadStream&) override { ++initialized; }
    void streamDidWrite(TevReadStream&, std::int64_t written, std::int64_t total) override
    {
        // One call off the main thread turns this false for good, whatever the later calls do.
        progressOnMain = progressOnMain && pf::isMainThread();
        writes.emplace_back(written, total);
    }
    void streamDidError(TevReadStream&, const pf::Error&) override { ++streamErrors; }
};

class TevZKConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::RunLoop::mainRunLoop();
        // mkdtemp writes the generated name over the six X characters, so this must be a writable
        // array; folder_ takes a copy before the array goes out of scope.
        char pattern[] = "/tmp/zknet-XXXXXX";
        folder_ = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // Turns the main loop instead of sleeping, because the reports are delivered on it. It returns
    // at n events or more, or false after the time limit, so a test that must rule out surplus
    // reports runs the loop a little longer afterwards.
    bool waitFor(Recorder& r, std::size_t n, double seconds = 15)
    {
        return pf::testing::runMainLoopUntil([&] { return r.events.size() >= n; }, seconds);
    }
    std::string folder_;
};

// Carries no data; the test only checks that the same object comes back through userInfo.
class Context : public pf::Object {
public:
    std::string className() const override { return "Context"; }
};

// Three requests queued together give four reports, because the XML answer produces "root" and
// then "finish" under the same request.
TEST_F(TevZKConnectionTest, RequestsGoOutByteForByteAndAnswersComeBackOnTheSendingLoopWithTheirRequest)
{
    RecordingHTTPServer server([](const RecordedRequest& r) {
        // Only this path answers with XML; the other two requests get JSON, which is reported
        // without a root node.
        if (r.path == "/rest")
            return Reply::xml("<?xml version=\"1.0\"?>\n<rsp stat=\"ok\"><photoid>42</photoid></rsp>");
        return Reply::json("{\"name\":\"Ann\"}");
    });
    const std::string file = folder_ + "/pic \"1\".jpg";
    std::string jpeg(70000, '\0');
    // As 7 is odd, the values run through all 256 bytes, zero included, before repeating, so
    // handling the file as text or stopping at a zero byte would show in the body.
    for (std::size_t i = 0; i < jpeg.size(); ++i)
        jpeg[i] = char(i * 7);
    std::ofstream(file, std::ios::binary) << jpeg;

    Recorder recorder;
    TevZKConnection connection(&recorder);
    auto get = TevZKConnectionRequest::connectionRequestWithURL(server.origin() + "/me?fields=name");
    get->setHeaderField_withValue("Authorization", "OAuth tok");
    get->setTransactionType(1);
    const std::string form = "method=flickr.photosets.create&title=a%20b";
    auto rest = TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(
        server.origin() + "/rest", pf::Data(form.begin(), form.end()), "application/x-www-form-urlencoded");
    rest->setTransactionType(4);
    // The items are sent back to back as one body: 13 bytes of head, 70000 of file and 9 of tail,
    // 70022 in all.
    auto stream = TevReadStream::streamWithItems({TevReadStreamItem::itemWithString("--b\r\nhead\r\n\r\n"),
                                                  TevReadStreamItem::itemWithReferencingFile(file),
                                                  TevReadStreamItem::itemWithString("\r\n--b--\r\n")});
    stream->setDelegate(&recorder);
    auto upload = TevZKConnectionRequest::connectionRequestWithURL_httpBodyStream_contentType(
        server.origin() + "/me/photos", stream, "multipart/form-data; boundary=b");
    upload->setTransactionType(3);
    auto context = std::make_shared<Context>();
    upload->setUserInfo(context);

    const auto id1 = connection.request_highPriority(get, false);
    const auto id2 = connection.request_highPriority(rest, false);
    const auto id3 = connection.request_highPriority(upload, false);
    // A set drops duplicates, so a size of 3 proves the ids differ.
    EXPECT_EQ(std::set<std::int64_t>({id1, id2, id3}).size(), 3u);
    ASSERT_TRUE(waitFor(recorder, 4));

    const auto requests = server.requests();
    // The checks by index below also prove that the requests reached the server in the order they
    // were queued.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/me?fields=name");
    EXPECT_EQ(requests[0].header("Authorization"), "OAuth tok");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].body, form);
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].header("Content-Type"), "multipart/form-data; boundary=b");
    EXPECT_EQ(requests[2].body, "--b\r\nhead\r\n\r\n" + jpeg + "\r\n--b--\r\n");
    for (const auto& r : requests)
        EXPECT_FALSE(r.hasHeader("Cookie"));

    ASSERT_EQ(recorder.events.size(), 4u);
    EXPECT_EQ(recorder.events[0].kind, "finish");
    EXPECT_EQ(recorder.events[0].id, id1);
    EXPECT_EQ(recorder.events[0].type, 1);
    EXPECT_EQ(recorder.events[0].body, "{\"name\":\"Ann\"}");
    EXPECT_EQ(recorder.events[0].status, 200);
    EXPECT_EQ(recorder.events[1].kind, "root") << "an XML answer is handed over parsed";
    EXPECT_EQ(recorder.events[1].rootName, "rsp:ok");
    EXPECT_EQ(recorder.events[1].type, 4);
    EXPECT_EQ(recorder.events[2].kind, "finish");
    EXPECT_EQ(recorder.events[2].id, id2);
    EXPECT_EQ(recorder.events[3].id, id3);
    EXPECT_EQ(recorder.events[3].type, 3);
    // Compares pointers: the very object given to the request must come back.
    EXPECT_EQ(recorder.events[3].userInfo, context);
    for (const auto& e : recorder.events)
        EXPECT_TRUE(e.onMainThread);
    EXPECT_EQ(recorder.initialized, 1);
    ASSERT_FALSE(recorder.writes.empty());
    EXPECT_TRUE(recorder.progressOnMain);
    const std::int64_t total = std::int64_t(requests[2].body.size());
    // The last progress report must say that all is written, here 70022 of 70022; earlier ones may
    // come in pieces of any size.
    EXPECT_EQ(recorder.writes.back(), std::make_pair(total, total));
    EXPECT_EQ(connection.currentRequest(), nullptr) << "currentRequest is set only while a report runs";
}

// First checks the offsets at the file's edges on the stream alone, then sends one upload that
// starts in the middle of the file.
TEST_F(TevZKConnectionTest, AFileItemFromAnOffsetSendsTheRestOfTheFileWithItsContentRange)
{
    RecordingHTTPServer server([](const RecordedRequest&) { return Reply::text(308, ""); });
    const std::string file = folder_ + "/movie.mov";
    std::string bytes(300001, '\0');
    // The i / 251 term breaks the 256-byte repeat of i * 13, so data read 256 bytes too early or
    // late would not match.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 + i / 251);
    std::ofstream(file, std::ios::binary) << bytes;

    struct Case {
        std::int64_t offset;
        bool opens;
    };
    // The file has 300001 bytes: offset 300000 leaves one byte, 300001 is the very end and still
    // opens with empty contents, and 300002 lies past it and does not open.
    for (const Case c : {Case{0, true}, Case{120000, true}, Case{300000, true}, Case{300001, true}, Case{300002, false}}) {
        auto stream = TevReadStream::streamWithItems({TevReadStreamItem::itemWithReferencingFile_fromOffset(file, c.offset)});
        const auto contents = stream->contents();
        ASSERT_EQ(bool(contents), c.opens) << c.offset;
        if (!c.opens)
            continue;
        EXPECT_EQ(*contents, bytes.substr(std::size_t(c.offset))) << c.offset;
        // Seeking must work when 7 bytes remain after the offset, as for 0 and 120000. For 300000
        // and 300001 the target lies past the end, so either result passes.
        ASSERT_TRUE(stream->seek(7) || c.offset + 7 > std::int64_t(bytes.size()));
    }

    Recorder recorder;
    TevZKConnection connection(&recorder);
    const std::int64_t offset = 123457;
    auto stream = TevReadStream::streamWithItems({TevReadStreamItem::itemWithReferencingFile_fromOffset(file, offset)});
    stream->setDelegate(&recorder);
    auto put = TevZKConnectionRequest::connectionRequestWithURL_httpBodyStream_contentType(server.origin() + "/session",
                                                                                          stream, "video/*");
    put->setHttpMethod("PUT");
    put->setHeaderField_withValue("Authorization", "Bearer t"); // a 308 with a token is the answer
    // The range names its last byte, not the one after it: 123457-300000 of 300001 is 176544
    // bytes, the same number Content-Length must show.
    put->setHeaderField_withValue("Content-Range", pf::contentRangeFrom(offset, std::int64_t(bytes.size())));
    connection.setReceiveDataOnHTTPStatusError(true);
    connection.request_highPriority(put, false);
    ASSERT_TRUE(waitFor(recorder, 1));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].header("Content-Range"), "bytes 123457-300000/300001");
    EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(bytes.size() - std::size_t(offset)));
    EXPECT_EQ(requests[0].body, bytes.substr(std::size_t(offset)));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].status, 308);
}

// Each row gets its own server, recorder and connection, so no report or queued request carries
// over into the next.
TEST_F(TevZKConnectionTest, FailuresAreReportedWithTheStatusWhenAnAnswerCame)
{
    Reply silent;
    silent.kind = Reply::Kind::Silent;
    // The body is 20002 bytes, mostly padding, so that there is something to cut. The table
    // expects status 0 for it: an answer that breaks off counts as none.
    Reply cut = Reply::json(std::string(20000, ' ') + "{}");
    cut.kind = Reply::Kind::CloseMidBody;
    struct Case {
        const char* name;
        Reply reply;
        bool receiveOnError;
        bool missingFile;
        std::string kind;
        int status;
        int code;
    };
    // For an HTTP failure the error code is the status itself, 500 here. With receiveOnError the
    // 401 finishes normally and its body can be read, and a 200 whose JSON holds an error also
    // finishes, since reading the JSON is left to the caller.
    const Case cases[] = {
        {"500", Reply::text(500, "down"), false, false, "fail", 500, 500},
        {"401 with body asked", Reply::json("{\"error\":{\"code\":190}}", 401), true, false, "finish", 401, 0},
        {"200 with an error", Reply::json("{\"error\":{\"message\":\"bad\"}}"), false, false, "finish", 200, 0},
        {"silent server", silent, false, false, "fail", 0, pf::URLErrorTimedOut},
        {"closed mid-body", cut, false, false, "fail", 0, pf::URLErrorNetworkConnectionLost},
        {"file gone", Reply::text(200, "ok"), false, true, "fail", 0, pf::URLErrorFileDoesNotExist},
    };
    for (const Case& c : cases) {
        RecordingHTTPServer server([&](const RecordedRequest&) { return c.reply; });
        Recorder recorder;
        TevZKConnection connection(&recorder);
        // Half a second keeps the silent server's row short and far below the 15 seconds waitFor
        // allows.
        connection.setIdleTimeout(0.5);
        connection.setConnectTimeout(0.5);
        connection.setReceiveDataOnHTTPStatusError(c.receiveOnError);
        // Built for each row but sent only in the missing-file one; the others make a plain GET.
        auto stream = TevReadStream::streamWithItems(
            {TevReadStreamItem::itemWithString("x"),
             TevReadStreamItem::itemWithReferencingFile(c.missingFile ? folder_ + "/gone.jpg" : "/dev/null")});
        if (c.missingFile)
            stream->setDelegate(&recorder);
        auto request = c.missingFile
                           ? TevZKConnectionRequest::connectionRequestWithURL_httpBodyStream_contentType(
                                 server.origin() + "/up", stream, "application/octet-stream")
                           : TevZKConnectionRequest::connectionRequestWithURL(server.origin() + "/x");
        request->setTransactionType(7);
        const auto id = connection.request_highPriority(request, false);
        ASSERT_TRUE(waitFor(recorder, 1)) << c.name;
        // Gives a second, unwanted report time to arrive before the count is checked.
        pf::RunLoop::mainRunLoop().runForTimeInterval(0.1);
        ASSERT_EQ(recorder.events.size(), 1u) << c.name << ": one report a request";
        const Event& e = recorder.events[0];
        EXPECT_EQ(e.kind, c.kind) << c.name;
        EXPECT_EQ(e.id, id) << c.name;
        EXPECT_EQ(e.type, 7) << c.name;
        EXPECT_EQ(e.status, c.status) << c.name;
        if (c.kind == "fail") {
            EXPECT_EQ(e.errorCode, c.code) << c.name;
        }
        if (c.missingFile) {
            // The stream's delegate hears of the missing file once, besides the connection's own
            // "fail" report.
            EXPECT_EQ(recorder.streamErrors, 1);
        }
    }
}

TEST_F(TevZKConnectionTest, CancelIsSilentAndDropsTheWaitingRequestsAndHighPriorityGoesFirst)
{
    RecordingHTTPServer server([](const RecordedRequest& r) {
        // Holding the answer for 400 ms keeps this request in flight while the others queue behind
        // it. Each reply's body is its path, so the bodies show the order of service.
        if (r.path == "/slow")
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return Reply::text(200, r.path);
    });
    Recorder recorder;
    TevZKConnection connection(&recorder);
    connection.request_highPriority(TevZKConnectionRequest::connectionRequestWithURL(server.origin() + "/slow"), false);
    connection.request_highPriority(TevZKConnectionRequest::connectionRequestWithURL(server.origin() + "/b"), false);
    // Queued last but served second: high priority passes the waiting /b and does not interrupt
    // /slow, which is already running.
    connection.request_highPriority(TevZKConnectionRequest::connectionRequestWithURL(server.origin() + "/a"), true);
    ASSERT_TRUE(waitFor(recorder, 3));
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[0].body, "/slow");
    EXPECT_EQ(recorder.events[1].body, "/a") << "the high-priority request went before the one waiting";
    EXPECT_EQ(recorder.events[2].body, "/b");

    // Emptied so that the check after cancel sees only reports from the second round.
    recorder.events.clear();
    connection.request_highPriority(TevZKConnectionRequest::connectionRequestWithURL(server.origin() + "/slow"), false);
    connection.request_highPriority(TevZKConnectionRequest::connectionRequestWithURL(server.origin() + "/c"), false);
    // Three requests came from the first round, so the count reaches 4 when /slow arrives.
    // Cancelling only then hits one request in flight and one, /c, still waiting.
    pf::testing::runMainLoopUntil([&] { return server.requestCount() == 4; }, 5);
    connection.cancel();
    EXPECT_FALSE(connection.isLoading());
    // Longer than the 400 ms delay, so a late answer to /slow would have time to show up as a
    // report.
    pf::RunLoop::mainRunLoop().runForTimeInterval(1.0);
    EXPECT_TRUE(recorder.events.empty()) << "a report came after cancel";
    EXPECT_EQ(server.requestCount(), 4u) << "the waiting request was dropped";
}

// Encodes a tree, compares the exact text, decodes it again and then tries documents the decoder
// must refuse.
TEST_F(TevZKConnectionTest, NodesEncodeEscapedOrAsTheyStandAndAnswersDecodeStrictly)
{
    auto root = TevZKProtocolNode::nodeWithName("request");
    root->setAttribute("lang", "a\"<b>");
    root->addChildNode(TevZKProtocolNode::nodeWithName_text("title", "Tom & Jerry <3> 'é'"));
    // Written as it stands, the text turns into markup: after decoding, "raw" has a child element
    // "b" instead of the text "<b>x</b>".
    root->addChildNode(TevZKProtocolNode::nodeWithName_text_escapeCharacters("raw", "<b>x</b>", false));
    root->addChildNode(TevZKProtocolNode::nodeWithName("empty"));
    const pf::Data data = TevZKProtocolEncoder::xmlDataWithRootNode(*root);
    EXPECT_EQ(std::string(data.begin(), data.end()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<request lang=\"a&quot;&lt;b&gt;\">"
              "<title>Tom &amp; Jerry &lt;3&gt; &apos;é&apos;</title><raw><b>x</b></raw><empty/></request>");

    auto decoded = TevZKProtocolDecoder::rootNodeWithXMLData(data);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->name(), "request");
    EXPECT_EQ(decoded->attributes().at("lang").stringValue(), "a\"<b>");
    ASSERT_NE(decoded->childNodeWithName("title"), nullptr);
    EXPECT_EQ(decoded->childNodeWithName("title")->text(), "Tom & Jerry <3> 'é'");
    EXPECT_EQ(decoded->childNodeWithName("raw")->childNodeWithName("b")->text(), "x");
    EXPECT_EQ(decoded->childNodeWithName("missing"), nullptr);

    // The array search keeps document order and skips the element of another name, so index 1 is
    // the photoset with id 2.
    const std::string list = "<rsp stat=\"ok\"><photoset id=\"1\"/><photoset id=\"2\"/><x/></rsp>";
    auto sets = TevZKProtocolDecoder::rootNodeWithXMLData(pf::Data(list.begin(), list.end()));
    ASSERT_NE(sets, nullptr);
    ASSERT_EQ(sets->childNodeArrayWithName("photoset").size(), 2u);
    EXPECT_EQ(sets->childNodeArrayWithName("photoset")[1]->attribute("id"), "2");

    // Not XML at all, tags that do not match, a DOCTYPE that declares an entity, and empty data:
    // each must give null, not a partial tree.
    for (const std::string& bad : {std::string("{\"id\":1}"), std::string("<a><b></a>"),
                                  std::string("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>"), std::string()})
        EXPECT_EQ(TevZKProtocolDecoder::rootNodeWithXMLData(pf::Data(bad.begin(), bad.end())), nullptr) << bad;
}

// Covers the check of the answer's media type and the trimming of decoded text together, one
// request per row.
TEST_F(TevZKConnectionTest, AnExpectedContentTypeRefusesOtherAnswersAndTrimmingCleansTexts)
{
    RecordingHTTPServer server([](const RecordedRequest& r) {
        // "code" has white space only at its ends, while "name" also has a space inside, which
        // must survive trimming: " a b " becomes "a b".
        const std::string doc = "<r stat=\"ok\"><code>\n  S0001 \t</code><name> a b </name></r>";
        if (r.path == "/html")
            return Reply::text(200, doc, "text/html");
        if (r.path == "/upper")
            return Reply::text(200, doc, "TEXT/XML ; charset=UTF-8");
        if (r.path == "/none")
            return Reply::text(200, doc, "");
        return Reply::xml(doc);
    });
    struct Case {
        const char* path;
        const char* expected;
        bool trim;
        const char* kinds; // the reports in order
        const char* code;  // the parsed text of "code"
    };
    // An empty type fails when one is expected. The last row expects none, and the same text/html
    // answer that failed above is then parsed, so decoding does not depend on an XML media type.
    const Case cases[] = {
        {"/xml", "text/xml", true, "root,finish", "S0001"},
        {"/upper", "text/xml", false, "root,finish", "\n  S0001 \t"},
        {"/html", "text/xml", true, "fail", ""},
        {"/none", "text/xml", true, "fail", ""},
        {"/html", "", true, "root,finish", "S0001"},
    };
    for (const Case& c : cases) {
        // Copies the two texts while the root node is at hand, then calls the base method so that
        // the event is still recorded. After a failure both stay empty, which matches the "" in
        // the table.
        struct Codes : Recorder {
            std::string code, name;
            void connection_didFinishLoadingRootNode_transactionID(TevZKConnection& conn,
                                                                   const std::shared_ptr<TevZKProtocolNode>& root,
                                                                   std::int64_t id) override
            {
                code = root->childNodeWithName("code")->text();
                name = root->childNodeWithName("name")->text();
                Recorder::connection_didFinishLoadingRootNode_transactionID(conn, root, id);
            }
        } recorder;
        TevZKConnection connection(&recorder);
        connection.setTrimWhiteSpaceOnDecode(c.trim);
        auto request = TevZKConnectionRequest::connectionRequestWithURL(server.origin() + c.path);
        request->setExpectedContentType(c.expected);
        connection.request_highPriority(request, false);
        const std::string want = c.kinds;
        // A refused answer gives one report, an accepted one gives "root" and "finish".
        const std::size_t n = want == "fail" ? 1 : 2;
        ASSERT_TRUE(waitFor(recorder, n)) << c.path;
        // A surplus report arriving in this time would lengthen the joined list and fail the
        // comparison.
        pf::RunLoop::mainRunLoop().runForTimeInterval(0.05);
        std::string kinds;
        for (const auto& e : recorder.events)
            kinds += (kinds.empty() ? "" : ",") + e.kind;
        EXPECT_EQ(kinds, want) << c.path << " expecting " << c.expected;
        EXPECT_EQ(recorder.code, c.code) << c.path;
        // Only a parsed answer has a name to compare.
        if (n == 2) {
            EXPECT_EQ(recorder.name, c.trim ? "a b" : " a b ") << c.path;
        }
    }
}

TEST_F(TevZKConnectionTest, BoundariesAreRandomAndNeverRepeat)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string b = TevZKConnection::newBoundary();
        EXPECT_LE(b.size(), 70u) << "RFC 2046 limit";
        // These characters are a subset of those RFC 2046 allows, and none of them needs quoting
        // in a Content-Type parameter.
        EXPECT_EQ(b.find_first_not_of("-abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
                  std::string::npos);
        seen.insert(b);
    }
    // A repeated boundary would collapse in the set and leave fewer than 100.
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
