// ZRFormatString: fills the placeholders of a localised or built-in format text
// with arguments, without ever handing the text to printf.
//
// Placeholders: %d %i (signed), %u (unsigned), %x %X (hexadecimal), %f %F
// (fixed, precision 6 unless given), %s %@ (text), %% (a percent sign), with
// optional flags '-', '0', '+', ' ', a width and a precision ("%2d%%",
// "%.1f%%", "%04d"); length modifiers (l, ll, h, q, z ...) are accepted and
// ignored. Arguments are taken in order. A placeholder without an argument
// becomes empty text; an argument of another kind is converted (a number
// for %s prints in decimal, a text for %d prints as it is). A '%' that starts
// no known placeholder, and a '%' at the end, are kept as they stand. Reals
// always use '.' whatever the user's locale. Width counts characters, not bytes, and is at most 10000.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class ZRFormatArgument {
public:
    ZRFormatArgument(int v) : v_(std::int64_t(v)) {}
    ZRFormatArgument(long v) : v_(std::int64_t(v)) {}
    ZRFormatArgument(long long v) : v_(std::int64_t(v)) {}
    ZRFormatArgument(unsigned int v) : v_(std::uint64_t(v)) {}
    ZRFormatArgument(unsigned long v) : v_(std::uint64_t(v)) {}
    ZRFormatArgument(unsigned long long v) : v_(std::uint64_t(v)) {}
    ZRFormatArgument(double v) : v_(v) {}
    ZRFormatArgument(const char* v) : v_(std::string(v ? v : "")) {}
    ZRFormatArgument(std::string v) : v_(std::move(v)) {}
    ZRFormatArgument(std::string_view v) : v_(std::string(v)) {}

    const std::variant<std::int64_t, std::uint64_t, double, std::string>& value() const { return v_; }

private:
    std::variant<std::int64_t, std::uint64_t, double, std::string> v_;
};

std::string ZRFormatString(std::string_view format, const std::vector<ZRFormatArgument>& arguments);
inline std::string ZRFormatString(std::string_view format, std::initializer_list<ZRFormatArgument> arguments)
{
    return ZRFormatString(format, std::vector<ZRFormatArgument>(arguments));
}
