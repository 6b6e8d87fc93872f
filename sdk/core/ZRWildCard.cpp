/*
 * Compares names by Unicode code point rather than by byte. A search first splits its pattern with
 * tokenizeForWildCardSearch, then hands the pieces to the comparison with two flags, because the
 * split no longer shows whether the pattern began or ended with an asterisk. Name and pieces are
 * upper-cased by the same function, so a "?" covers one character however many bytes it has.
 * ZRUtf8Prefix and ZRUtf8Length step through text in the same way, so their counts agree.
 */
#include "sdk/core/ZRWildCard.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace {

locale_t utf8Locale() {
    // Built once, on first use, and kept; the program's global locale is not touched. It is null
    // when neither name is installed, and upper then leaves characters beyond ASCII as they are.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(nullptr));
        return l;
    }();
    return loc;
}

std::uint32_t upper(std::uint32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    locale_t loc = utf8Locale();
    return loc ? std::uint32_t(towupper_l(wint_t(cp), loc)) : cp;
}

// Code points of the text, upper-cased; an invalid byte becomes a code point of its own
// above the Unicode range so that it only equals itself.
std::u32string upperCodePoints(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = pf::utf8::decode(text, i, &cp);
        if (n == 0) {
            // Byte 0xFF becomes 0x1100FF, for example; ZRUpperCasedUtf8 subtracts 0x110000 again
            // to write the same byte back.
            out.push_back(char32_t(0x110000 + static_cast<unsigned char>(text[i])));
            ++i;
            continue;
        }
        out.push_back(char32_t(upper(cp)));
        i += n;
    }
    return out;
}

} // namespace

std::string ZRUpperCasedUtf8(const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string ascii = text;
        for (char& c : ascii)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        return ascii;
    }
    std::string out;
    out.reserve(text.size());
    for (char32_t c : upperCodePoints(text)) {
        if (c >= 0x110000) out.push_back(char(c - 0x110000));
        else pf::utf8::append(out, std::uint32_t(c));
    }
    return out;
}

std::vector<std::string> tokenizeForWildCardSearch(const std::string& pattern) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The start may equal the size: after the asterisk of "a*" it is 2, the rest is empty and adds
    // no piece, and the loop ends at the break.
    while (start <= pattern.size()) {
        const std::size_t star = pattern.find('*', start);
        const std::size_t end = star == std::string::npos ? pattern.size() : star;
        if (end > start) pieces.push_back(pattern.substr(start, end - start));
        if (star == std::string::npos) break;
        start = star + 1;
    }
    return pieces;
}

namespace {

// The piece at target[at...], a "?" standing for any one character.
bool pieceAt(const std::u32string& target, std::size_t at, const std::u32string& piece) {
    if (at + piece.size() > target.size()) return false;
    for (std::size_t i = 0; i < piece.size(); ++i)
        if (piece[i] != U'?' && piece[i] != target[at + i]) return false;
    return true;
}

std::size_t findPiece(const std::u32string& target, const std::u32string& piece, std::size_t from) {
    for (std::size_t at = from; at + piece.size() <= target.size(); ++at)
        if (pieceAt(target, at, piece)) return at;
    return std::u32string::npos;
}

} // namespace

bool caseInsensitiveCompareWithTokenArray_startWithWildCard_endWithWildCard(const std::string& name,
                                                                              const std::vector<std::string>& tokens,
                                                                              bool startWithWildCard, bool endWithWildCard) {
    if (tokens.empty()) return true;
    const std::u32string target = upperCodePoints(name);
    std::size_t at = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::u32string p = upperCodePoints(tokens[i]);
        const bool first = i == 0, last = i + 1 == tokens.size();
        // The size test comes first because the subtraction is unsigned and would wrap for a piece
        // longer than the name. The comparison with at forbids overlap: for "aba" with the pieces
        // "ab" and "ba", at is 2 but the last piece would have to start at 1, so there is no
        // match.
        if (last && !endWithWildCard) {
            // The last piece sits at the end, after everything matched so far.
            if (p.size() > target.size() || target.size() - p.size() < at) return false;
            const std::size_t from = target.size() - p.size();
            // A single piece with no wildcard on either side must cover the whole name.
            if (first && !startWithWildCard && from != 0) return false;
            return pieceAt(target, from, p);
        }
        if (first && !startWithWildCard) {
            if (!pieceAt(target, 0, p)) return false;
            at = p.size();
            continue;
        }
        // Taking the leftmost match is enough, since it leaves the most room for the pieces that
        // follow; no backtracking is needed.
        const std::size_t found = findPiece(target, p, at);
        if (found == std::u32string::npos) return false;
        at = found + p.size();
    }
    return true;
}

std::string ZRUtf8Prefix(const std::string& text, std::size_t maxCharacters) {
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < maxCharacters) {
        std::uint32_t cp = 0;
        const std::size_t n = pf::utf8::decode(text, i, &cp);
        // An undecodable byte still advances by one, or the loop would stay on it.
        i += n == 0 ? 1 : n;
        ++count;
    }
    return text.substr(0, i);
}

std::size_t ZRUtf8Length(const std::string& text) {
    std::size_t i = 0, count = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t n = pf::utf8::decode(text, i, &cp);
        i += n == 0 ? 1 : n;
        ++count;
    }
    return count;
}
