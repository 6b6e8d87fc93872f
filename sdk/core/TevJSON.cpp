#include "sdk/core/TevJSON.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

bool writeString(std::string& out, std::string_view s)
{
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = pf::utf8::decode(s, i, &cp);
        if (n == 0)
            return false;
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case 0x2028: out += "\\u2028"; break;
        case 0x2029: out += "\\u2029"; break;
        default:
            if (cp < 0x20) {
                out += "\\u00";
                out += hex[cp >> 4];
                out += hex[cp & 15];
            } else {
                out.append(s.substr(i, n));
            }
        }
        i += n;
    }
    out += '"';
    return true;
}

bool writeReal(std::string& out, double d)
{
    if (!std::isfinite(d))
        return false;
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec != std::errc())
        return false;
    out.append(buffer, end);
    return true;
}

template <class Int>
void writeInteger(std::string& out, Int v)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    (void)ec;
    out.append(buffer, end);
}

pf::Status writeValue(std::string& out, const pf::Value& v, int depth)
{
    if (depth > TevJSON::kMaxDepth)
        return pf::Error::withMessage("JSON: nesting too deep");
    using T = pf::Value::Type;
    switch (v.type()) {
    case T::Nil: out += "null"; return {};
    case T::Bool: out += v.boolValue() ? "true" : "false"; return {};
    case T::Integer: writeInteger(out, v.integerValue()); return {};
    case T::Real:
        if (!writeReal(out, v.realValue()))
            return pf::Error::withMessage("JSON: a real that is not finite");
        return {};
    case T::String:
        if (!writeString(out, v.stringValue()))
            return pf::Error::withMessage("JSON: a string that is not UTF-8");
        return {};
    case T::Array: {
        out += '[';
        bool first = true;
        for (const pf::Value& item : v.arrayValue()) {
            if (!first)
                out += ',';
            first = false;
            if (auto st = writeValue(out, item, depth + 1); !st)
                return st;
        }
        out += ']';
        return {};
    }
    case T::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v.dictionaryValue()) {
            if (!first)
                out += ',';
            first = false;
            if (!writeString(out, key))
                return pf::Error::withMessage("JSON: a key that is not UTF-8");
            out += ':';
            if (auto st = writeValue(out, item, depth + 1); !st)
                return st;
        }
        out += '}';
        return {};
    }
    case T::Data: return pf::Error::withMessage("JSON: data cannot be written");
    case T::Date: return pf::Error::withMessage("JSON: a date cannot be written");
    case T::Object: return pf::Error::withMessage("JSON: an object reference cannot be written");
    }
    return pf::Error::withMessage("JSON: unknown value");
}

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    pf::Result<pf::Value> parseDocument()
    {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        pf::Value value;
        if (!parseValue(value, 0))
            return failure();
        skipSpace();
        if (pos_ != s_.size()) {
            fail("unexpected text after the value");
            return failure();
        }
        return value;
    }

private:
    pf::Error failure() const
    {
        return pf::Error::withMessage("JSON: " + error_ + " at offset " + std::to_string(errorPos_));
    }

    bool fail(const char* why)
    {
        if (error_.empty()) {
            error_ = why;
            errorPos_ = pos_;
        }
        return false;
    }

    void skipSpace()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    bool literal(std::string_view word)
    {
        if (s_.substr(pos_, word.size()) != word)
            return fail("invalid literal");
        pos_ += word.size();
        return true;
    }

    bool parseValue(pf::Value& out, int depth)
    {
        if (depth > TevJSON::kMaxDepth)
            return fail("nesting too deep");
        skipSpace();
        if (pos_ >= s_.size())
            return fail("unexpected end of text");
        switch (s_[pos_]) {
        case '{': return parseObject(out, depth);
        case '[': return parseArray(out, depth);
        case '"': {
            std::string str;
            if (!parseString(str))
                return false;
            out = pf::Value(std::move(str));
            return true;
        }
        case 't': out = pf::Value(true); return literal("true");
        case 'f': out = pf::Value(false); return literal("false");
        case 'n': out = pf::Value(); return literal("null");
        default: return parseNumber(out);
        }
    }

    // The items of an object or array after its opening character, up to the
    // closing one; item() reads one item.
    template <class Item>
    bool parseItems(char close, const char* unterminated, const char* expected, Item item)
    {
        ++pos_; // the opening character
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == close) {
            ++pos_;
            return true;
        }
        for (;;) {
            if (!item())
                return false;
            skipSpace();
            if (pos_ >= s_.size())
                return fail(unterminated);
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == close) {
                ++pos_;
                return true;
            }
            return fail(expected);
        }
    }

    bool parseObject(pf::Value& out, int depth)
    {
        pf::Dictionary dict;
        const bool ok = parseItems('}', "unterminated object", "expected ',' or '}'", [&] {
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '"')
                return fail("expected a member name");
            std::string key;
            if (!parseString(key))
                return false;
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != ':')
                return fail("expected ':'");
            ++pos_;
            pf::Value item;
            if (!parseValue(item, depth + 1))
                return false;
            dict[std::move(key)] = std::move(item);
            return true;
        });
        if (ok)
            out = pf::Value(std::move(dict));
        return ok;
    }

    bool parseArray(pf::Value& out, int depth)
    {
        pf::Array array;
        const bool ok = parseItems(']', "unterminated array", "expected ',' or ']'", [&] {
            pf::Value item;
            if (!parseValue(item, depth + 1))
                return false;
            array.push_back(std::move(item));
            return true;
        });
        if (ok)
            out = pf::Value(std::move(array));
        return ok;
    }

    bool hex4(std::uint32_t& v)
    {
        if (pos_ + 4 > s_.size())
            return fail("short \\u escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= std::uint32_t(c - 'A' + 10);
            else
                return fail("invalid \\u escape");
        }
        return true;
    }

    bool parseString(std::string& out)
    {
        ++pos_; // opening quote
        for (;;) {
            if (pos_ >= s_.size())
                return fail("unterminated string");
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20)
                return fail("control character in a string");
            if (c == '\\') {
                ++pos_;
                if (pos_ >= s_.size())
                    return fail("unterminated escape");
                const char e = s_[pos_++];
                switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp;
                    if (!hex4(cp))
                        return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return fail("lone low surrogate");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (s_.substr(pos_, 2) != "\\u")
                            return fail("lone high surrogate");
                        pos_ += 2;
                        std::uint32_t low;
                        if (!hex4(low))
                            return false;
                        if (low < 0xDC00 || low > 0xDFFF)
                            return fail("invalid surrogate pair");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    pf::utf8::append(out, cp);
                    break;
                }
                default: return fail("invalid escape");
                }
                continue;
            }
            std::uint32_t cp;
            const std::size_t n = pf::utf8::decode(s_, pos_, &cp);
            if (n == 0)
                return fail("invalid UTF-8");
            out.append(s_.substr(pos_, n));
            pos_ += n;
        }
    }

    // The power of ten of a well-formed number's leading significant digit (the
    // exponent included), saturated; only its sign matters to tell overflow
    // from underflow.
    static std::int64_t decimalMagnitude(const char* first, const char* last)
    {
        constexpr std::int64_t kLimit = std::int64_t(1) << 40;
        const char* q = first;
        if (q < last && *q == '-')
            ++q;
        std::int64_t magnitude = 0;
        bool significant = false;
        bool fraction = false;
        for (; q < last && *q != 'e' && *q != 'E'; ++q) {
            if (*q == '.') {
                fraction = true;
                continue;
            }
            if (!significant && *q != '0') {
                significant = true;
                if (fraction)
                    --magnitude;
                continue;
            }
            if (significant && !fraction)
                magnitude = std::min(magnitude + 1, kLimit);
            else if (!significant && fraction)
                magnitude = std::max(magnitude - 1, -kLimit);
        }
        if (!significant)
            return -kLimit;
        std::int64_t exponent = 0;
        bool negative = false;
        if (q < last)
            ++q;
        if (q < last && (*q == '+' || *q == '-'))
            negative = *q++ == '-';
        for (; q < last; ++q)
            exponent = std::min(exponent * 10 + (*q - '0'), kLimit);
        return magnitude + (negative ? -exponent : exponent);
    }

    bool parseNumber(pf::Value& out)
    {
        const std::size_t start = pos_;
        auto digit = [&](std::size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
        std::size_t i = pos_;
        if (i < s_.size() && s_[i] == '-')
            ++i;
        if (!digit(i))
            return fail("invalid value");
        if (s_[i] == '0') {
            ++i;
        } else {
            while (digit(i))
                ++i;
        }
        bool whole = true;
        if (i < s_.size() && s_[i] == '.') {
            whole = false;
            ++i;
            if (!digit(i))
                return fail("digits expected after '.'");
            while (digit(i))
                ++i;
        }
        if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
            whole = false;
            ++i;
            if (i < s_.size() && (s_[i] == '+' || s_[i] == '-'))
                ++i;
            if (!digit(i))
                return fail("digits expected in the exponent");
            while (digit(i))
                ++i;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + i;
        if (whole) {
            std::int64_t v = 0;
            auto [p, ec] = std::from_chars(first, last, v);
            if (ec == std::errc() && p == last) {
                out = pf::Value(v);
                pos_ = i;
                return true;
            }
        }
        double d = 0;
        auto [p, ec] = std::from_chars(first, last, d);
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as 0; overflow cannot be represented.
            if (decimalMagnitude(first, last) >= 0)
                return fail("number out of range");
            d = 0;
        } else if (ec != std::errc() || p != last) {
            return fail("invalid number");
        }
        out = pf::Value(d);
        pos_ = i;
        return true;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;
    std::size_t errorPos_ = 0;
};

} // namespace

pf::Result<std::string> TevJSON::jsonRepresentationWithValue(const pf::Value& value)
{
    std::string out;
    if (auto st = writeValue(out, value, 0); !st)
        return st.error();
    return out;
}

pf::Result<std::string> TevJSON::jsonRepresentationWithDictionary(const pf::Dictionary& dictionary)
{
    return jsonRepresentationWithValue(pf::Value(dictionary));
}

pf::Result<std::string> TevJSON::jsonRepresentationWithArray(const pf::Array& array)
{
    return jsonRepresentationWithValue(pf::Value(array));
}

std::string TevJSON::jsonRepresentationWithNumber(std::int64_t number)
{
    std::string out;
    writeInteger(out, number);
    return out;
}

std::string TevJSON::jsonRepresentationWithNumber(std::uint64_t number)
{
    std::string out;
    writeInteger(out, number);
    return out;
}

pf::Result<std::string> TevJSON::jsonRepresentationWithNumber(double number)
{
    std::string out;
    if (!writeReal(out, number))
        return pf::Error::withMessage("JSON: a real that is not finite");
    return out;
}

pf::Result<std::string> TevJSON::jsonRepresentationWithString(std::string_view string)
{
    std::string out;
    if (!writeString(out, string))
        return pf::Error::withMessage("JSON: a string that is not UTF-8");
    return out;
}

pf::Result<pf::Value> TevJSON::decodeString(std::string_view text)
{
    return Reader(text).parseDocument();
}
