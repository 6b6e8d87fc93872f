/*
 * Checks a tile address template and writes it into the page text. The origin taken from the
 * template decides both substitutions: when it is nullopt, the policy gets an empty origin and the
 * settings an empty template, so the two cannot disagree.
 */
#include "frameworks/map/TevMapPageText.h"

#include "sdk/core/TevJSON.h"

#include <cctype>

namespace {

void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // Stepping past the inserted text keeps a replacement from being scanned again. The search
    // text must not be empty, or find would match forever.
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

} // namespace

std::optional<std::string> TevMapPageText::tileOriginOfTemplate(const std::string& t)
{
    std::string scheme;
    if (t.rfind("https://", 0) == 0)
        scheme = "https";
    else if (t.rfind("http://", 0) == 0)
        scheme = "http";
    else
        return std::nullopt;
    const std::size_t start = scheme.size() + 3;
    // A slash after the host is required, so an address that ends with its host is rejected.
    const std::size_t end = t.find('/', start);
    if (end == std::string::npos)
        return std::nullopt;
    std::string authority = t.substr(start, end - start);
    std::string port;
    if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
        port = authority.substr(colon + 1);
        authority.resize(colon);
        if (port.empty() || port.size() > 5)
            return std::nullopt;
        for (char c : port)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
    }
    std::string host = authority;
    // Drops the four characters of the placeholder and its dot: "{s}.a.b" becomes "*.a.b".
    if (host.rfind("{s}.", 0) == 0)
        host = "*." + host.substr(4);
    if (host.empty() || host == "*.")
        return std::nullopt;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        // A star passes only as a leading "*." with more after it. Spaces, semicolons and quotes
        // fail, which matters because the host goes into the policy unescaped.
        const bool wildcard = i == 0 && c == '*' && host.size() > 2 && host[1] == '.';
        if (!wildcard && !std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return std::nullopt;
    }
    return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

std::string TevMapPageText::pageWithTileSettings(std::string page, const std::string& urlTemplate,
                                                 const std::string& attribution)
{
    const auto origin = tileOriginOfTemplate(urlTemplate);
    pf::Dictionary settings{{"tileURLTemplate", origin ? urlTemplate : std::string()},
                            {"attribution", attribution}};
    auto json = TevJSON::jsonRepresentationWithDictionary(settings);
    std::string text = json.ok() ? json.value() : std::string("{}");
    // Inside the page's <script> block "</" would end it.
    replaceAll(text, "<", "\\u003c");
    // The origin goes in first: done the other way round, an attribution containing that
    // placeholder would be altered too.
    replaceAll(page, "__TILE_ORIGIN__", origin.value_or(""));
    replaceAll(page, "__MAP_SETTINGS__", text);
    return page;
}
