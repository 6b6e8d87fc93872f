/*
 * Supplies the upload function's settings and decides which addresses its requests may go to.
 * Addresses are read from the user defaults, where a stored value can replace a registered one, so
 * serviceBase checks the scheme at each read. The host checks share partsOf, which returns an
 * empty host for addresses it won't judge, and an empty host fails them all.
 */
#include "plugins/videoupload/KVYTSettings.h"

#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <cctype>

namespace kvyt {

void registerSettings()
{
    pf::UserDefaults::standardUserDefaults().registerDefaults({
        {kTevUDYTClientID, pf::Value("31872604417-k2mzq8wrd5hxn3tcy7pefa0gju6sbl4o.apps.googleusercontent.com")},
        {kTevUDYTClientSecret, pf::Value("Tn3vLd8KpWc2sYbR6jMfZa4E")},
        {kTevUDYTAPIKey, pf::Value("Qw7rT2yU9iOp4aSd6fGh1jKl3zXc8vBn5mNq0Ee")},
        {kTevUDYTOAuthURL, pf::Value("https://accounts.google.com")},
        {kTevUDYTDataAPIURL, pf::Value("https://www.googleapis.com")},
        {kTevUDYTUploadURL, pf::Value("https://www.googleapis.com")},
        {kTevUDYTAccountTestURL, pf::Value("https://www.youtube.com/")},
        {kTevUDYTHelpCenterURL, pf::Value("https://support.google.com/youtube/")},
        {kTevUDYTSignupURL, pf::Value("https://www.youtube.com/create_channel")},
        {kTevUDYTMyVideosURL, pf::Value("https://www.youtube.com/my_videos")},
        {kTevUDYTExternalBrowserDomains, pf::Value(pf::Array{pf::Value("get.adobe.com"), pf::Value("www.macromedia.com")})},
        {kTevUDYTLastPublicStatus, pf::Value(true)},
    });
}

namespace {

struct Parts {
    std::string scheme, host;
};

Parts partsOf(const std::string& url)
{
    Parts p;
    const auto colon = url.find("://");
    if (colon == std::string::npos)
        return p;
    for (char c : url.substr(0, colon))
        p.scheme += char(std::tolower(static_cast<unsigned char>(c)));
    std::string rest = url.substr(colon + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.find('@') != std::string::npos)
        return {}; // no user part: it hides the real host
    // A bracketed IPv6 host contains colons, and the cut at ':' below would leave a meaningless
    // piece of it.
    if (!rest.empty() && rest.front() == '[')
        return {};
    rest = rest.substr(0, rest.find(':'));
    for (char c : rest)
        p.host += char(std::tolower(static_cast<unsigned char>(c)));
    return p;
}

bool isLoopback(const std::string& host)
{
    return host == "127.0.0.1" || host == "localhost";
}

bool safeScheme(const Parts& p)
{
    return !p.host.empty() && (p.scheme == "https" || (p.scheme == "http" && isLoopback(p.host)));
}

} // namespace

std::string serviceBase(const char* key)
{
    std::string url = pf::UserDefaults::standardUserDefaults().stringForKey(key);
    if (!safeScheme(partsOf(url)))
        return {};
    // Callers append paths that begin with "/", so a slash kept here would be doubled.
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

bool isHostUnder(const std::string& url, const std::string& domain)
{
    std::string d;
    for (char c : domain)
        d += char(std::tolower(static_cast<unsigned char>(c)));
    const std::string h = partsOf(url).host;
    if (d.empty() || h.empty())
        return false;
    return h == d || (h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 && h[h.size() - d.size() - 1] == '.');
}

bool isOnServiceHost(const std::string& url, const char* key)
{
    const std::string base = serviceBase(key);
    if (base.empty())
        return false;
    const Parts p = partsOf(url), b = partsOf(base);
    // The scheme must equal the setting's own, so an http loopback address doesn't match a setting
    // that uses https.
    if (!safeScheme(p) || p.scheme != b.scheme)
        return false;
    if (p.host == b.host)
        return true;
    return p.host.size() > b.host.size() && p.host.compare(p.host.size() - b.host.size(), b.host.size(), b.host) == 0 &&
           p.host[p.host.size() - b.host.size() - 1] == '.';
}

} // namespace kvyt
