// The local stand-in for the video service (testdata/yt_test_server.py) on 127.0.0.1,
// started for a test with its own folder: scenario in, requests out (JSON lines).
#pragma once

#include "plugins/videoupload/KVYTSettings.h"

#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "platform/testing/TestHelpers.h"
#include "sdk/core/TevJSON.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kvyttest {

class UploadService {
public:
    UploadService()
    {
        const char* cache = std::getenv("XDG_CACHE_HOME");
        // mkdtemp replaces the six X characters in place, so the path sits in a writable string.
        // It creates only the last path component, which is why the parent is made first.
        std::string pattern = std::string(cache && *cache ? cache : "/var/tmp") + "/yt-service-XXXXXX";
        std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
        if (!::mkdtemp(pattern.data()))
            return;
        dir_ = pattern;
        setScenario("{}");
        task_.setLaunchPath("/usr/bin/python3");
        task_.setArguments({std::string(LUMIO_SOURCE_DIR) + "/plugins/videoupload/testdata/yt_test_server.py", "--dir", dir_});
        if (!task_.launch())
            return;
        port_ = pf::testing::waitForPortFile(dir_ + "/port");
    }
    ~UploadService()
    {
        // The server is stopped before its folder goes, and the error_code overload keeps a failed
        // removal from throwing out of the destructor.
        task_.terminate();
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    bool ready() const { return port_ != 0; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::string& folder() const { return dir_; }
    void setScenario(const std::string& json) { std::ofstream(dir_ + "/scenario.json") << json; }
    // Every service address of the settings goes here.
    void pointSettingsHere() const
    {
        auto& d = pf::UserDefaults::standardUserDefaults();
        for (const char* k : {kTevUDYTOAuthURL, kTevUDYTDataAPIURL, kTevUDYTUploadURL, kTevUDYTAccountTestURL,
                              kTevUDYTHelpCenterURL, kTevUDYTSignupURL})
            d.setObject_forKey(pf::Value(origin()), k);
        d.setObject_forKey(pf::Value(origin() + "/my_videos"), kTevUDYTMyVideosURL);
    }
    static void forgetSettings()
    {
        // The overrides sit in the process-wide defaults, so one left behind would send later code
        // to the port of a stopped server.
        auto& d = pf::UserDefaults::standardUserDefaults();
        for (const char* k : {kTevUDYTOAuthURL, kTevUDYTDataAPIURL, kTevUDYTUploadURL, kTevUDYTAccountTestURL,
                              kTevUDYTHelpCenterURL, kTevUDYTSignupURL, kTevUDYTMyVideosURL})
            d.removeObjectForKey(k);
    }
    // The requests so far, each a dictionary ("method", "path", "headers", "kind" ...).
    std::vector<pf::Dictionary> requests() const
    {
        std::vector<pf::Dictionary> out;
        std::ifstream in(dir_ + "/requests.log");
        // A line that does not parse, such as one still being written, is skipped, and a missing
        // log gives an empty list.
        for (std::string line; std::getline(in, line);)
            if (auto v = TevJSON::decodeString(line); v && v->isDictionary())
                out.push_back(v->dictionaryValue());
        return out;
    }
    void clearLog() const { std::ofstream(dir_ + "/requests.log", std::ios::trunc); }

    static std::string field(const pf::Dictionary& d, const std::string& key)
    {
        // An absent key and a non-string value both read as an empty string.
        auto it = d.find(key);
        return it != d.end() && it->second.isString() ? it->second.stringValue() : std::string();
    }
    static std::string header(const pf::Dictionary& d, const std::string& name)
    {
        auto it = d.find("headers");
        if (it == d.end() || !it->second.isDictionary())
            return {};
        for (const auto& [k, v] : it->second.dictionaryValue()) {
            // HTTP header names ignore case, so "Content-Type" finds "content-type". The unsigned
            // char cast keeps tolower defined for bytes above 127.
            std::string a = k, b = name;
            for (auto& c : a)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            for (auto& c : b)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (a == b)
                return v.stringValue();
        }
        return {};
    }

private:
    pf::Task task_;
    std::string dir_;
    int port_ = 0;
};

} // namespace kvyttest
