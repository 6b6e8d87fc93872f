// Utf8: the strict UTF-8 decoder and encoder every reader and writer of text uses.
//
// Decoding refuses overlong forms, surrogates, code points past U+10FFFF and
// cut sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pf::utf8 {

// The length of the sequence at s[i] with its code point in *codePoint, or 0 when
// the bytes there are not valid UTF-8.
inline std::size_t decode(std::string_view s, std::size_t i, std::uint32_t* codePoint)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (b0 < 0x80) {
        *codePoint = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return n;
}

// Whether the whole text is valid UTF-8.
inline bool isValid(std::string_view s)
{
    std::uint32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = decode(s, i, &cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// The longest start of s of at most maxBytes bytes that does not end inside a
// character (the bytes of a sequence that is not UTF-8 count one by one).
inline std::string truncated(std::string_view s, std::size_t maxBytes)
{
    std::size_t end = 0;
    std::uint32_t cp;
    while (end < s.size()) {
        const std::size_t n = decode(s, end, &cp);
        const std::size_t step = n == 0 ? 1 : n;
        if (end + step > maxBytes)
            break;
        end += step;
    }
    return std::string(s.substr(0, end));
}

// Appends the encoding of a code point (at most U+10FFFF).
inline void append(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace pf::utf8
