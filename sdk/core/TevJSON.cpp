/*
 * Writes platform values as JSON text and reads such text back. Writing is a recursive walk that
 * appends to one string and stops at the first value JSON cannot hold. Reading hands the text to
 * nlohmann's event parser, whose events drive a ValueBuilder: opened containers wait on a stack,
 * and each finished value goes into the container on top or becomes the root. Both directions
 * limit nesting by the same constant, and failures come back as error results.
 */
#include "sdk/core/TevJSON.h"

#include "platform/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace {

// Works by code point, not by byte, so that bad UTF-8 is noticed. On false, out already holds part
// of the string, and callers must drop it.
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
                // Copies the n source bytes unchanged, so nothing needs encoding again.
                out.append(s.substr(i, n));
            }
        }
        i += n;
    }
    out += '"';
    return true;
}

// Writes the shortest text that reads back as the same double. A whole real such as 1.0 becomes
// "1", which decodeString returns as an integer, so the type may change on a round trip.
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
    // The longest 64-bit integer takes 20 characters, sign included, so to_chars cannot run out of
    // room.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    (void)ec;
    out.append(buffer, end);
}

pf::Status writeValue(std::string& out, const pf::Value& v, int depth)
{
    // The root has depth 0, so a value inside 512 containers is still written and one inside 513
    // is refused. The limit also bounds the recursion and so the use of the call stack.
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
            // An error from below goes up unchanged, and the half-written text is dropped by
            // jsonRepresentationWithValue.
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

// Builds platform values from nlohmann's event parser, which keeps its own
// stack (no recursion), checks UTF-8 and surrogate pairs, and reports the byte
// offset of damage. Nesting is bounded here.
class ValueBuilder {
public:
    using json = nlohmann::json;

    bool null() { return add(pf::Value()); }
    bool boolean(bool b) { return add(pf::Value(b)); }
    bool number_integer(json::number_integer_t n) { return add(pf::Value(std::int64_t(n))); }
    bool number_unsigned(json::number_unsigned_t n)
    {
        // Whole numbers beyond the signed range read as reals.
        if (n > json::number_unsigned_t(std::numeric_limits<std::int64_t>::max()))
            return add(pf::Value(double(n)));
        // 9223372036854775807 still arrives here as an integer, while 9223372036854775808 has
        // become a real, which may lose low digits.
        return add(pf::Value(std::int64_t(n)));
    }
    bool number_float(json::number_float_t d, const json::string_t&)
    {
        if (!std::isfinite(d)) {
            error_ = "number out of range";
            return false;
        }
        return add(pf::Value(double(d)));
    }
    bool string(json::string_t& s) { return add(pf::Value(std::move(s))); }
    bool binary(json::binary_t&) { return false; }
    bool key(json::string_t& k)
    {
        // The parser reports a key before its value, so the key waits in the slot of the innermost
        // open object until add uses it.
        keys_.back() = std::move(k);
        return true;
    }
    bool start_object(std::size_t) { return open(pf::Value(pf::Dictionary{})); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(pf::Value(pf::Array{})); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e)
    {
        // nlohmann counts the offset one past the offending byte.
        errorPos_ = position > 0 ? position - 1 : 0;
        error_ = e.what();
        // what() starts with a tag in square brackets, such as "[json.exception.parse_error.101]
        // ", which is cut off to leave the plain message.
        if (const auto at = error_.find("] "); at != std::string::npos)
            error_.erase(0, at + 2);
        return false;
    }

    // Call this once, after sax_parse has returned, with its answer. A root counts only if parsing
    // succeeded as a whole, as done_ may already be set when trailing text is found.
    pf::Result<pf::Value> result(bool parsed) const
    {
        if (!parsed || !done_) {
            std::string why = error_.empty() ? "unexpected end of text" : error_;
            if (errorPos_)
                why += " at offset " + std::to_string(*errorPos_);
            return pf::Error::withMessage("JSON: " + why);
        }
        return root_;
    }

private:
    bool open(pf::Value container)
    {
        // Checked before the push: with 512 containers open, the next one is refused. Returning
        // false makes the parser stop.
        if (stack_.size() >= std::size_t(TevJSON::kMaxDepth)) {
            error_ = "nesting deeper than " + std::to_string(TevJSON::kMaxDepth) + " levels";
            return false;
        }
        stack_.push_back(std::move(container));
        keys_.emplace_back();
        return true;
    }

    bool close()
    {
        // The container must leave both stacks before add runs, so that add sees the parent on top
        // and the parent's key in keys_.back(). For {"a":[1]}, the closed array is stored under
        // "a".
        pf::Value done = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        return add(std::move(done));
    }

    bool add(pf::Value v)
    {
        // With no container open, the value is the whole document, be it a plain number or the
        // outermost container.
        if (stack_.empty()) {
            root_ = std::move(v);
            done_ = true;
            return true;
        }
        pf::Value& top = stack_.back();
        if (top.type() == pf::Value::Type::Array)
            top.mutableArray().push_back(std::move(v));
        else
            top.mutableDictionary().insert_or_assign(keys_.back(), std::move(v)); // the last of a repeated key wins
        return true;
    }

    // Containers still open, the outermost first. Children are stored in their parent only once
    // complete.
    std::vector<pf::Value> stack_;
    // Runs in step with stack_, one slot per open container, so an outer key survives while an
    // inner object is read. Slots of arrays stay empty.
    std::vector<std::string> keys_;
    pf::Value root_;
    bool done_ = false;
    std::string error_;
    // Set only by parse_error, so errors found by the builder itself, such as excess nesting, are
    // reported without an offset.
    std::optional<std::size_t> errorPos_;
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
    // Goes through a Value so that the depth and type checks in writeValue apply here too.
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

// Numbers above the signed range are written exactly here, whereas decodeString would read them as
// reals.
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
    // The parser reads a NUL byte as the end of the text; in JSON it is damage
    // wherever it stands.
    if (const auto at = text.find('\0'); at != std::string_view::npos)
        return pf::Error::withMessage("JSON: a NUL byte at offset " + std::to_string(at));
    ValueBuilder builder;
    // strict makes text after the first value an error instead of leaving it unread, and comments
    // are damage as well.
    const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                                  /*strict=*/true, /*ignore_comments=*/false);
    return builder.result(parsed);
}
