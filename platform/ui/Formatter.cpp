/*
 * Turns values into text and text into values, and judges text while it is being typed.
 * NumberFormatter parses finished and partial text through one helper but is laxer with the
 * partial one. LengthLimitFormatter checks and truncates in the same unit, code points or bytes,
 * so well-formed text that was truncated passes its check.
 */
#include "platform/ui/Formatter.h"

#include <charconv>
#include <cmath>

namespace pf {

std::string Formatter::stringForObjectValue(const Value& v) const {
    if (v.isString()) return v.stringValue();
    if (v.isInteger() || v.isBool()) return std::to_string(v.integerValue());
    if (v.isReal()) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v.realValue());
        return std::string(buf, r.ptr);
    }
    return {};
}

std::size_t LengthLimitFormatter::characterCount(const std::string& s) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so C3 A9 counts as one.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool LengthLimitFormatter::isPartialStringValid(const std::string& partial) const {
    return (unit_ == Unit::UTF8Bytes ? partial.size() : characterCount(partial)) <= max_;
}

// Steps over whole characters, sized by their lead byte. With a limit of 4 bytes, characters of 1,
// 2 and 2 bytes stop after 3, because 3 + 2 is over the limit.
std::string LengthLimitFormatter::truncate(const std::string& s) const {
    std::size_t count = 0, i = 0;
    while (i < s.size()) {
        std::size_t len = 1;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        // A sequence cut short by the end of the string must not carry i past it.
        len = std::min(len, s.size() - i);
        std::size_t add = unit_ == Unit::UTF8Bytes ? len : 1;
        if (count + add > max_) break;
        count += add;
        i += len;
    }
    return s.substr(0, i);
}

namespace {
std::optional<double> parseNumber(const std::string& s, bool floats) {
    if (s.empty()) return std::nullopt;
    double v = 0;
    const char* b = s.data();
    const char* e = b + s.size();
    // from_chars does not accept a leading plus, so it is skipped here.
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    // Tests the value, not the spelling: "3.0" passes as an integer, "3.5" does not.
    if (!floats && std::floor(v) != v) return std::nullopt;
    return v;
}
} // namespace

std::string NumberFormatter::stringForObjectValue(const Value& v) const {
    if (!v.isNumber()) return Formatter::stringForObjectValue(v);
    if (!floats_) return std::to_string(static_cast<long long>(std::llround(v.realValue())));
    return Formatter::stringForObjectValue(Value(v.realValue()));
}

std::optional<Value> NumberFormatter::objectValueForString(const std::string& s) const {
    auto v = parseNumber(s, floats_);
    if (!v) return std::nullopt;
    if ((min_ && *v < *min_) || (max_ && *v > *max_)) return std::nullopt;
    if (!floats_) return Value(static_cast<long long>(*v));
    return Value(*v);
}

// A lone sign can still become a number. The minimum is not tested, since more digits may reach
// it: with a minimum of 10, "1" passes here and fails in objectValueForString.
bool NumberFormatter::isPartialStringValid(const std::string& partial) const {
    if (partial.empty() || partial == "-" || partial == "+") return true;
    auto v = parseNumber(partial, floats_);
    if (!v && floats_ && partial.back() == '.') v = parseNumber(partial.substr(0, partial.size() - 1), true);
    if (!v) return false;
    // While typing, only the maximum can already be exceeded for good.
    if (max_ && *v > *max_ && *v >= 0) return false;
    return true;
}

} // namespace pf
