// A photo storage server on 127.0.0.1 for the sharing function's tests: the XML
// sign-in, the album list, the free space, album creation, picture uploads (two-part
// multipart bodies) and the album page. It records every request byte for byte and
// answers by script: the member's password, the free space, result codes per path.
#pragma once

#include "platform/UserDefaults.h"
#include "platform/testing/RecordingHTTPServer.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/zknet/TevZKProtocolNode.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sharingtest {

// Sign-in hands out a uuid, and the member's paths then require it in the Authorization header.
// The album list is live: a created album joins it and appears in the next listing. Each answer is
// made with the mutex held.
class FakeZK {
public:
    FakeZK()
        : server_([this](const pf::testing::RecordedRequest& r) { return answer(r); })
    {
    }
    std::string origin() const { return server_.origin(); }
    std::vector<pf::testing::RecordedRequest> requests() const { return server_.requests(); }
    // Returns copies whose path matches exactly. The member's paths contain the login id, as in
    // "/m/api/m-4711/images/".
    std::vector<pf::testing::RecordedRequest> requestsTo(const std::string& path) const
    {
        std::vector<pf::testing::RecordedRequest> out;
        for (const auto& r : server_.requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }

    // The member the sign-in accepts and what it answers.
    std::string mail = "ann@example.test", password = "secret-7";
    const std::string loginID = "m-4711", uuid = "uuid-9f3e";
    std::atomic<long long> freeSpace{1LL << 40};
    // Separate from imageCode, so a refused picture can be told by the HTTP status or by a result
    // code inside a 200 answer.
    std::atomic<int> imageStatus{200};
    std::string imageCode = "S0001", albumListCode = "S0001";
    std::string albumPage = "https://albums.zk.example/m-4711/";
    // Albums: name and picture count.
    std::vector<std::pair<std::string, int>> albums = {{"Trip", 12}, {"Cats & Dogs", 3}};

private:
    using Reply = pf::testing::Reply;
    // Wraps the code element in the result element and puts extra beside it, not inside:
    // result("viewResult", "viewResultCode", "E0401") gives
    // <answer><viewResult><viewResultCode>E0401</viewResultCode></viewResult></answer>. Nothing is
    // escaped here, so values must already be valid XML.
    static std::string result(const char* element, const char* code, const std::string& value,
                              const std::string& extra = {})
    {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer><") + element + "><" + code + ">" +
               value + "</" + code + "></" + element + ">" + extra + "</answer>";
    }
    // Reads the text at root/a/b. A null root or a missing node gives an empty string, so an
    // unreadable sign-in body is refused as a wrong address or password.
    static std::string textOf(const std::shared_ptr<TevZKProtocolNode>& root, const char* a, const char* b)
    {
        auto first = root ? root->childNodeWithName(a) : nullptr;
        auto second = first ? first->childNodeWithName(b) : nullptr;
        return second ? second->text() : std::string();
    }
    Reply answer(const pf::testing::RecordedRequest& r)
    {
        // Held for the whole answer because creating an album changes the list that a listing
        // walks through. The helpers called below are static and take no lock.
        std::lock_guard lock(mutex_);
        if (r.path == "/")
            return Reply::text(200, "reachable");
        const std::string api = "/m/api/";
        if (r.path == api + "login/" && r.method == "POST") {
            auto root = TevZKProtocolDecoder::rootNodeWithXMLData(pf::Data(r.body.begin(), r.body.end()));
            if (textOf(root, "entryUserInfo", "entryMailAddress") != mail ||
                textOf(root, "entryUserInfo", "entryPassword") != password)
                return Reply::xml(result("loginResult", "loginResultCode", "E0203"));
            // The uuid is wrapped in line breaks and spaces on purpose: the client has to trim it,
            // or its "auth=" header will not match below.
            return Reply::xml(result("loginResult", "loginResultCode", "S0001",
                                     "<userInfo><loginId>" + loginID + "</loginId><uuId>\n " + uuid +
                                         " \n</uuId></userInfo>"));
        }
        const std::string member = api + loginID + "/";
        // A wrong member id and a wrong uuid get the same 401 answer. Sign-in is handled above, as
        // the client has neither value yet.
        if (r.path.rfind(member, 0) != 0 || r.header("Authorization") != "auth=" + uuid)
            return Reply::xml(result("viewResult", "viewResultCode", "E0401"), 401);
        const std::string rest = r.path.substr(member.size());
        if (rest == "events/" && r.method == "GET") {
            std::string events;
            // Ids follow the list position, so the two initial albums are ev-100 and ev-101.
            int id = 100;
            for (const auto& [name, count] : albums) {
                std::string escaped;
                // Turns "Cats & Dogs" into "Cats &amp; Dogs". No other character is escaped, so a
                // test's album names must not contain '<'.
                for (char c : name)
                    escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
                events += "<event><nsEventId>ev-" + std::to_string(id++) + "</nsEventId><eventName>" + escaped +
                          "</eventName><eventImageNumber>" + std::to_string(count) + "</eventImageNumber></event>";
            }
            return Reply::xml(result("eventFileResult", "eventFileResultCode", albumListCode, events));
        }
        if (rest == "storage/")
            return Reply::xml(result("freeSpaceResult", "freeSpaceResultCode", "S0001",
                                     "<storageInfo><freeSpaceSize>" + std::to_string(freeSpace.load()) +
                                         "</freeSpaceSize></storageInfo>"));
        if (rest == "events/" && r.method == "POST") {
            auto root = TevZKProtocolDecoder::rootNodeWithXMLData(pf::Data(r.body.begin(), r.body.end()));
            // Added before the id is worked out: with two albums present the size becomes 3 and
            // the id 99 + 3 = ev-102, the one the next listing gives to the third entry. Removing
            // or reordering albums would break this match.
            albums.emplace_back(textOf(root, "group", "groupName"), 0);
            return Reply::xml(result("uploadResult", "uploadResultCode", "S0001",
                                     "<event><nsGroupId>ev-" + std::to_string(99 + albums.size()) + "</nsGroupId></event>"));
        }
        // The upload changes neither the free space nor the album's picture count; a test that
        // needs new values sets them itself.
        if (rest == "images/" && r.method == "POST")
            return Reply::xml(result("uploadResult", "uploadResultCode", imageCode), imageStatus);
        // The page address is inserted as it is, so an '&' in albumPage must be written "&amp;".
        if (rest == "myalbums/display/")
            return Reply::xml(result("viewResult", "viewResultCode", "S0001",
                                     "<viewInfo><view>" + albumPage + "</view></viewInfo>"));
        return Reply::text(404, "unknown");
    }

    std::mutex mutex_;
    // Last, so that it is destroyed before the mutex, strings and albums its handler uses.
    pf::testing::RecordingHTTPServer server_;
};

// The API address is the bare origin, since the paths answered above start with "/m/api/"; the
// network test gets the root path, which needs no sign-in.
inline void pointDefaultsAt(const FakeZK& service)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.setObject_forKey(pf::Value(service.origin()), kTevUDZKAPIURL);
    d.setObject_forKey(pf::Value(service.origin() + "/"), kTevUDInternetCheckURL);
}

// Also clears the automatic sign-in setting, which pointDefaultsAt leaves alone, so one test's
// choice does not carry over to the next.
inline void forgetZKDefaults()
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    for (const char* k : {kTevUDZKAPIURL, kTevUDInternetCheckURL, "UDZKAutoLogin"})
        d.removeObjectForKey(k);
}

} // namespace sharingtest
