/*
 * Takes web addresses and query strings apart, tests and compares them, and prepares text for
 * requests and sign-in. parseURL is the base: sameEndpoint compares two of its results and
 * safeBase checks one, and both treat an address it refuses as a plain no. queryOf works on the
 * raw query text and hands the names and values it cuts out to decoded. The random text and the
 * PKCE challenge end in the same unpadded base64url step.
 */
#include "plugins/sharing/TevSNSAddress.h"

#include "platform/Digest.h"
#include "sdk/core/TevBase64.h"
#include "sdk/core/TevPercentEncoding.h"

#include "sdk/core/ZRLocalize.h"

#include <cctype>

namespace snsaddress {

std::string encoded(const std::string& s) { return TevPercentEncoded(s); }

// Works byte by byte, so "%C3%A9" becomes the two bytes of one UTF-8 character. A "%" without two
// hex digits after it is kept as it stands: "100%" comes back unchanged.
std::string decoded(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+')
            out += ' ';
        else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            // Both digits were checked above, so stoi cannot throw here.
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += s[i];
    }
    return out;
}

std::optional<URLParts> parseURL(const std::string& url)
{
    URLParts p;
    const auto colon = url.find("://");
    if (colon == std::string::npos)
        return std::nullopt;
    p.scheme = url.substr(0, colon);
    for (auto& c : p.scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string rest = url.substr(colon + 3);
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        p.fragment = rest.substr(hash + 1);
        rest.erase(hash);
    }
    if (auto q = rest.find('?'); q != std::string::npos) {
        p.query = rest.substr(q + 1);
        rest.erase(q);
    }
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    p.path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (authority.find('@') != std::string::npos)
        return std::nullopt;
    if (auto c = authority.rfind(':'); c != std::string::npos && authority.find(']') == std::string::npos) {
        const std::string port = authority.substr(c + 1);
        // The digit check and the limit of five digits keep stoi from throwing.
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5)
            return std::nullopt;
        p.port = std::stoi(port);
        authority.erase(c);
    }
    p.host = authority;
    for (auto& c : p.host)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (p.host.empty())
        return std::nullopt;
    // A port still 0 was not given. Schemes other than http and https keep the 0.
    if (p.port == 0)
        p.port = p.scheme == "https" ? 443 : p.scheme == "http" ? 80 : 0;
    return p;
}

bool sameEndpoint(const std::string& a, const std::string& b)
{
    const auto x = parseURL(a), y = parseURL(b);
    return x && y && x->scheme == y->scheme && x->host == y->host && x->port == y->port && x->path == y->path;
}

// Splits before decoding, so an escaped "%26" or "%3D" stays inside its value. "a=1&&b&a=2" gives
// a = "2" and b = "": empty pairs are skipped, a name without "=" gets an empty value and the last
// duplicate wins.
std::map<std::string, std::string> queryOf(const std::string& query)
{
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos <= query.size()) {
        auto amp = query.find('&', pos);
        if (amp == std::string::npos)
            amp = query.size();
        const std::string pair = query.substr(pos, amp - pos);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            out[decoded(pair.substr(0, eq))] = eq == std::string::npos ? std::string() : decoded(pair.substr(eq + 1));
        }
        pos = amp + 1;
    }
    return out;
}

bool isLoopback(const std::string& host)
{
    return host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]";
}

std::string safeBase(const std::string& url)
{
    const auto p = parseURL(url);
    if (!p || (p->scheme != "https" && !(p->scheme == "http" && isLoopback(p->host))))
        return {};
    std::string base = url;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string quotedParameter(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '"': out += "%22"; break;
        case '\\': out += "\\\\"; break;
        // A raw line end would break the header line that holds the parameter.
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += c;
        }
    }
    return out;
}

std::string utf8Prefix(const std::string& s, std::size_t limit)
{
    if (s.size() <= limit)
        return s;
    // s[n] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut would
    // split a character, so it moves back to the lead byte: 61 C3 A9 with limit 2 gives just 61.
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    // Without a localizer the ID itself serves as the text.
    return l ? l->getLocalizedString(id) : id;
}

namespace {

// base64url without padding.
template <typename Bytes>
std::string unpaddedBase64URL(const Bytes& bytes)
{
    std::string b64 = TevBase64::encode(pf::Data(bytes.begin(), bytes.end()), true);
    while (!b64.empty() && b64.back() == '=')
        b64.pop_back();
    return b64;
}

} // namespace

// The result is longer than the count asked for: 32 bytes give 43 characters, the shortest
// verifier PKCE allows.
std::string randomURLSafeText(std::size_t bytes)
{
    return unpaddedBase64URL(pf::randomBytes(bytes));
}

std::string pkceChallenge(const std::string& verifier)
{
    // The hash covers the verifier's characters, not the random bytes behind them, so the same
    // text has to be sent later when the code is exchanged.
    return unpaddedBase64URL(pf::Digest::of(pf::DigestAlgorithm::Sha256, verifier));
}

} // namespace snsaddress
