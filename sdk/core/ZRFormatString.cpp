/*
 * Formats text in the manner of printf, with arguments that carry their own type. The main loop
 * copies plain text, parses each placeholder into a Placeholder and passes it with the next
 * argument to render. That converts the value by conversion letter and by the type really held,
 * then adds sign and padding. A mismatch between letter and argument is therefore converted, never
 * read as the wrong type.
 */
#include "sdk/core/ZRFormatString.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Bounds width and precision. It also keeps the parsing sum in range, as 10000 * 10 + 9 fits an
// int easily.
constexpr int kMaxWidth = 10000;

struct Placeholder {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    int width = 0;
    // -1 means none was given, which differs from 0: a real then gets six decimals and text is not
    // cut.
    int precision = -1;
    char conversion = 0;
};

// A text may hold a NUL byte, which strchr would find in any set.
bool isOneOf(char c, std::string_view set)
{
    return set.find(c) != std::string_view::npos;
}

std::size_t characterCount(std::string_view s)
{
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the others counts code points:
    // "é" is two bytes but one character.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The first count characters of s (UTF-8 aware).
std::string_view firstCharacters(std::string_view s, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Cuts where the next character begins, so no character is split. With "aéb" and a
            // count of 2, the cut comes before "b", after three bytes.
            if (seen == count)
                return s.substr(0, i);
            ++seen;
        }
    }
    return s;
}

std::string integerText(std::int64_t v)
{
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

std::string unsignedText(std::uint64_t v, int base, bool upper)
{
    // Enough for the bases 10 and 16 that callers pass, as 64 bits need at most 20 digits there;
    // base 2 would not fit.
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v, base);
    std::string s(b, r.ptr);
    if (upper)
        for (char& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string realText(double v, int precision)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    if (precision < 0)
        precision = 6;
    // Keeps the text within the buffer: the largest double has 309 digits before the point, so
    // with sign, point and 60 decimals it takes 371 characters.
    if (precision > 60)
        precision = 60;
    char b[400];
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, precision);
    if (r.ec != std::errc())
        return "inf";
    return std::string(b, r.ptr);
}

std::int64_t asSigned(const ZRFormatArgument& a)
{
    const auto& v = a.value();
    if (auto p = std::get_if<std::int64_t>(&v))
        return *p;
    if (auto p = std::get_if<std::uint64_t>(&v))
        return static_cast<std::int64_t>(*p);
    // Casting a double that does not fit is undefined, so large values go to the nearest limit,
    // and infinities and NaN give 0.
    if (auto p = std::get_if<double>(&v)) {
        if (!std::isfinite(*p))
            return 0;
        if (*p >= 9.2e18)
            return INT64_MAX;
        if (*p <= -9.2e18)
            return INT64_MIN;
        return static_cast<std::int64_t>(*p);
    }
    return 0;
}

// Sign and digits of a number placeholder, padded as the flags say.
std::string pad(std::string body, const Placeholder& ph, bool numeric)
{
    // Width counts characters, not bytes, so accented text still lines up in columns.
    const std::size_t len = characterCount(body);
    if (ph.width <= 0 || len >= std::size_t(ph.width))
        return body;
    const std::size_t fill = std::size_t(ph.width) - len;
    // Tested before the zero flag, so "-" wins when both are given; zeros on the right would
    // change the number.
    if (ph.left)
        return body + std::string(fill, ' ');
    if (ph.zero && numeric) {
        // Zeros go between the sign and the digits: "-5" in width 5 becomes "-0005", not "000-5".
        std::size_t signLength = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        return body.substr(0, signLength) + std::string(fill, '0') + body.substr(signLength);
    }
    return std::string(fill, ' ') + body;
}

std::string withSign(std::string digits, bool negative, const Placeholder& ph)
{
    if (negative)
        return "-" + digits;
    if (ph.plus)
        return "+" + digits;
    if (ph.space)
        return " " + digits;
    return digits;
}

std::string render(const Placeholder& ph, const ZRFormatArgument* arg)
{
    // A placeholder without an argument gives nothing, not even its padding.
    if (!arg)
        return {};
    const auto& v = arg->value();
    const std::string* text = std::get_if<std::string>(&v);
    switch (ph.conversion) {
    case 's':
    case '@': {
        std::string s;
        if (text)
            s = *text;
        else if (auto p = std::get_if<std::int64_t>(&v))
            s = integerText(*p);
        else if (auto p = std::get_if<std::uint64_t>(&v))
            s = unsignedText(*p, 10, false);
        else
            s = realText(std::get<double>(v), ph.precision);
        // For text, precision is the largest number of characters. For a real it was already used
        // as the number of decimals, and integers ignore it.
        if (text && ph.precision >= 0)
            s = std::string(firstCharacters(s, std::size_t(ph.precision)));
        return pad(std::move(s), ph, false);
    }
    case 'd':
    case 'i': {
        if (text)
            return pad(*text, ph, false);
        // Handled apart from asSigned, which would turn values above INT64_MAX negative.
        if (auto p = std::get_if<std::uint64_t>(&v))
            return pad(withSign(unsignedText(*p, 10, false), false, ph), ph, true);
        const std::int64_t n = asSigned(*arg);
        // Negating INT64_MIN as a signed number would overflow. Unsigned subtraction wraps and
        // gives the right magnitude, 9223372036854775808.
        const std::uint64_t magnitude = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
        return pad(withSign(unsignedText(magnitude, 10, false), n < 0, ph), ph, true);
    }
    case 'u':
    case 'x':
    case 'X': {
        if (text)
            return pad(*text, ph, false);
        // Negative numbers show their two's complement bits: -1 with "x" gives ffffffffffffffff.
        std::uint64_t n;
        if (auto p = std::get_if<std::uint64_t>(&v))
            n = *p;
        else
            n = static_cast<std::uint64_t>(asSigned(*arg));
        const int base = ph.conversion == 'u' ? 10 : 16;
        return pad(unsignedText(n, base, ph.conversion == 'X'), ph, true);
    }
    case 'f':
    case 'F': {
        if (text)
            return pad(*text, ph, false);
        double d;
        if (auto p = std::get_if<double>(&v))
            d = *p;
        else if (auto p = std::get_if<std::uint64_t>(&v))
            d = double(*p);
        else
            d = double(std::get<std::int64_t>(v));
        std::string s = realText(d, ph.precision);
        // The sign is taken off and put back by withSign, so that the plus and space flags work as
        // they do for integers.
        const bool negative = !s.empty() && s[0] == '-';
        if (negative)
            s.erase(0, 1);
        // Infinity and NaN count as not numeric, so they are padded with spaces even under the
        // zero flag.
        return pad(withSign(std::move(s), negative, ph), ph, std::isfinite(d));
    }
    }
    return {};
}

} // namespace

std::string ZRFormatString(std::string_view format, const std::vector<ZRFormatArgument>& arguments)
{
    std::string out;
    out.reserve(format.size() + 16);
    // Index of the next unused argument. Only complete placeholders advance it, so "%%" and stray
    // percent signs use none.
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        Placeholder ph;
        std::size_t j = i + 1;
        // Flags come in any order. A leading 0 is taken here, before the width is read: "%08.3f"
        // gives zero = true, width 8 and precision 3.
        for (; j < format.size(); ++j) {
            const char f = format[j];
            if (f == '-')
                ph.left = true;
            else if (f == '0')
                ph.zero = true;
            else if (f == '+')
                ph.plus = true;
            else if (f == ' ')
                ph.space = true;
            else
                break;
        }
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            ph.width = std::min(ph.width * 10 + (format[j] - '0'), kMaxWidth);
            ++j;
        }
        if (j < format.size() && format[j] == '.') {
            ++j;
            // A point without digits means precision 0, so "%.f" prints no decimals.
            ph.precision = 0;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                ph.precision = std::min(ph.precision * 10 + (format[j] - '0'), kMaxWidth);
                ++j;
            }
        }
        // Length modifiers are skipped because the argument knows its own type: "%lld" and "%d"
        // act alike.
        while (j < format.size() && isOneOf(format[j], "hlqLzjt"))
            ++j;
        if (j >= format.size() || !isOneOf(format[j], "diuxXfFs@")) {
            // Not a placeholder: keep the percent sign as it stands.
            out += '%';
            // Moves past the percent sign only, so the characters scanned after it are then copied
            // as plain text: "50% off" stays as it is.
            ++i;
            continue;
        }
        ph.conversion = format[j];
        // Running out of arguments is allowed and passes null to render; surplus arguments are
        // ignored.
        const ZRFormatArgument* arg = next < arguments.size() ? &arguments[next] : nullptr;
        ++next;
        out += render(ph, arg);
        i = j + 1;
    }
    return out;
}
