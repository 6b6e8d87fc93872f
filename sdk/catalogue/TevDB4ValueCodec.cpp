/*
 * Turns a pf::Value tree into a flat byte string and back. encode writes a format byte and then
 * lets encodeInto walk the tree depth first, giving each value a type byte followed by its
 * payload. decode checks the format byte and has a Reader walk the same layout with one cursor, so
 * a change to how encodeInto writes a type needs the matching change in Reader::value. Failure at
 * any depth passes up through the recursion and becomes nullopt, never a partial value.
 */
#include "sdk/catalogue/TevDB4ValueCodec.h"

#include <cstring>

namespace {

constexpr std::uint8_t kMagic = 0xB1; // format version 1
// Bounds the recursion of Reader::value whatever the input holds. The root is depth 0, so a value
// inside 64 nested containers still decodes and one inside 65 does not.
constexpr int kMaxDepth = 64;

// Writes the low byte first by shifting, so the result does not depend on the machine's byte
// order: 258 becomes 2, 1 and six zero bytes.
void putU64(pf::Data& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

void putBytes(pf::Data& out, const void* p, std::size_t n)
{
    putU64(out, n);
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

bool encodeInto(pf::Data& out, const pf::Value& v)
{
    using T = pf::Value::Type;
    // The enum's numeric value is what gets stored, so renumbering pf::Value::Type would change
    // the meaning of bytes already written.
    out.push_back(std::uint8_t(v.type()));
    switch (v.type()) {
    case T::Nil:
        return true;
    case T::Bool:
        out.push_back(v.boolValue() ? 1 : 0);
        return true;
    case T::Integer:
        putU64(out, std::uint64_t(v.integerValue()));
        return true;
    case T::Real: {
        double d = v.realValue();
        std::uint64_t bits;
        // Copying the bits keeps the double exact, including negative zero and NaN payloads.
        std::memcpy(&bits, &d, 8);
        putU64(out, bits);
        return true;
    }
    case T::String:
        putBytes(out, v.stringValue().data(), v.stringValue().size());
        return true;
    case T::Data:
        putBytes(out, v.dataValue().data(), v.dataValue().size());
        return true;
    case T::Date: {
        double d = v.dateValue().secondsSinceReferenceDate;
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        putU64(out, bits);
        return true;
    }
    case T::Array:
        putU64(out, v.arrayValue().size());
        for (const auto& e : v.arrayValue())
            if (!encodeInto(out, e))
                return false;
        return true;
    case T::Dictionary:
        putU64(out, v.dictionaryValue().size());
        for (const auto& [k, e] : v.dictionaryValue()) {
            putBytes(out, k.data(), k.size());
            if (!encodeInto(out, e))
                return false;
        }
        return true;
    case T::Object:
        // Bytes of earlier siblings may already be in out; encode drops the whole buffer on false.
        return false;
    }
    return false;
}

struct Reader {
    const pf::Data& d;
    std::size_t pos = 0;

    bool u64(std::uint64_t& v)
    {
        // pos never passes d.size(), so the subtraction cannot wrap.
        if (d.size() - pos < 8)
            return false;
        v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(d[pos + i]) << (8 * i);
        pos += 8;
        return true;
    }
    bool bytes(std::string& s)
    {
        std::uint64_t n;
        // Comparing n with the bytes left, rather than adding it to pos, keeps a huge damaged
        // length from overflowing the check.
        if (!u64(n) || n > d.size() - pos)
            return false;
        s.assign(reinterpret_cast<const char*>(d.data() + pos), n);
        pos += n;
        return true;
    }
    bool value(pf::Value& out, int depth)
    {
        using T = pf::Value::Type;
        if (depth > kMaxDepth || pos >= d.size())
            return false;
        const auto type = T(d[pos++]);
        std::uint64_t n;
        switch (type) {
        case T::Nil:
            out = pf::Value();
            return true;
        case T::Bool:
            if (pos >= d.size())
                return false;
            out = pf::Value(d[pos++] != 0);
            return true;
        case T::Integer:
            if (!u64(n))
                return false;
            out = pf::Value(static_cast<long long>(n));
            return true;
        case T::Real:
        case T::Date: {
            if (!u64(n))
                return false;
            double x;
            std::memcpy(&x, &n, 8);
            out = type == T::Real ? pf::Value(x) : pf::Value(pf::Date{x});
            return true;
        }
        case T::String: {
            std::string s;
            if (!bytes(s))
                return false;
            out = pf::Value(std::move(s));
            return true;
        }
        case T::Data: {
            std::string s;
            if (!bytes(s))
                return false;
            out = pf::Value(pf::Data(s.begin(), s.end()));
            return true;
        }
        case T::Array: {
            // Each element takes at least its type byte, so a count above the bytes left cannot be
            // true: 5 elements with 3 bytes left are refused. The check must come before reserve,
            // which would otherwise take its size from unchecked input.
            if (!u64(n) || n > d.size() - pos)
                return false;
            pf::Array a;
            a.reserve(n);
            for (std::uint64_t i = 0; i < n; ++i) {
                pf::Value e;
                if (!value(e, depth + 1))
                    return false;
                a.push_back(std::move(e));
            }
            out = pf::Value(std::move(a));
            return true;
        }
        case T::Dictionary: {
            if (!u64(n) || n > d.size() - pos)
                return false;
            pf::Dictionary dict;
            for (std::uint64_t i = 0; i < n; ++i) {
                std::string k;
                pf::Value e;
                if (!bytes(k) || !value(e, depth + 1))
                    return false;
                // If the input repeats a key, the last entry wins.
                dict[std::move(k)] = std::move(e);
            }
            out = pf::Value(std::move(dict));
            return true;
        }
        default:
            // Reached by the Object type and by type bytes that no case handles.
            return false;
        }
    }
};

} // namespace

std::optional<pf::Data> TevDB4ValueCodec::encode(const pf::Value& value)
{
    pf::Data out;
    out.push_back(kMagic);
    if (!encodeInto(out, value))
        return std::nullopt;
    return out;
}

std::optional<pf::Value> TevDB4ValueCodec::decode(const pf::Data& data)
{
    if (data.empty() || data[0] != kMagic)
        return std::nullopt;
    Reader r {data, 1};
    pf::Value v;
    // Bytes left over after the root value also make the input invalid.
    if (!r.value(v, 0) || r.pos != data.size())
        return std::nullopt;
    return v;
}
