/*
 * Turns bytes into Base64 text and back, in one of two alphabets that differ only in their last
 * two characters. Encoding takes three bytes at a time and pads the last group. Decoding strips
 * padding, collects six bits per character and gives out a byte whenever eight are ready.
 */
#include "sdk/core/TevBase64.h"

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURLSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int valueOf(char c, bool urlSafe)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == (urlSafe ? '-' : '+'))
        return 62;
    if (c == (urlSafe ? '_' : '/'))
        return 63;
    return -1;
}

} // namespace

std::string TevBase64::encode(const pf::Data& data, bool urlSafe)
{
    const char* alphabet = urlSafe ? kURLSafe : kStandard;
    std::string out;
    // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = data.size() - i;
    if (rest) {
        // The absent bytes count as zero bits, which decode checks for. The single byte 0x4D makes
        // v 0x4D0000 and the text "TQ==".
        unsigned v = unsigned(data[i]) << 16;
        if (rest == 2)
            v |= unsigned(data[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<pf::Data> TevBase64::decode(std::string_view text, bool urlSafe)
{
    std::size_t padding = 0;
    // A third "=" stays in the text and is refused later by valueOf.
    while (!text.empty() && text.back() == '=' && padding < 2) {
        text.remove_suffix(1);
        ++padding;
    }
    // Padded text comes in whole groups of four; one character alone is no byte.
    if ((padding && (text.size() + padding) % 4 != 0) || text.size() % 4 == 1)
        return std::nullopt;
    pf::Data out;
    out.reserve(text.size() * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = valueOf(c, urlSafe);
        if (v < 0)
            return std::nullopt;
        // Old bits may run off the top of acc, as at most 12 of the low ones are still needed.
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t((acc >> bits) & 0xFF));
        }
    }
    // The bits left over must be zero, or the text was not made by an encoder.
    if (bits && (acc & ((1u << bits) - 1)))
        return std::nullopt;
    return out;
}
