// Binary property lists ("bplist00"): the writer and the bounded reader.
#include "platform/PropertyList.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include <locale.h>
#include <stdlib.h>

namespace pf {

namespace {

// ---------------------------------------------------------------------------
// Binary writer.

// The writer's output: bytes appended straight into the data it answers.
struct ByteSink {
    Data bytes;
    ByteSink& operator+=(char c)
    {
        bytes.push_back(static_cast<std::uint8_t>(c));
        return *this;
    }
    ByteSink& operator+=(const std::string& s) { return append(s.data(), s.size()); }
    ByteSink& append(const char* p, std::size_t n)
    {
        bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(p), reinterpret_cast<const std::uint8_t*>(p) + n);
        return *this;
    }
    ByteSink& append(std::size_t n, char c)
    {
        bytes.insert(bytes.end(), n, static_cast<std::uint8_t>(c));
        return *this;
    }
    std::size_t size() const { return bytes.size(); }
};

// Out is the ByteSink, or the std::string in which string() gathers its UTF-16 text. The highest
// byte goes first: 0x1234 in 2 bytes gives 0x12, 0x34.
template <class Out>
void putBE(Out& out, std::uint64_t v, int bytes)
{
    for (int k = bytes - 1; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Widths are powers of two because an integer marker stores only the exponent: 255 takes 1 byte,
// 256 takes 2, 65536 takes 4.
int bytesFor(std::uint64_t v)
{
    if (v < (1ull << 8)) return 1;
    if (v < (1ull << 16)) return 2;
    if (v < (1ull << 32)) return 4;
    return 8;
}

// Writes in two passes: flatten() numbers every object, then encode() writes them in that order.
// The split is needed because the width of a reference depends on the total count. Nodes point
// into the caller's value, which must stay unchanged until write() returns. The tables are not
// cleared, so a writer serves one write().
class BinaryWriter {
public:
    std::string error;

    bool write(const Value& root, ByteSink& out)
    {
        if (!flatten(root, 0)) return false;
        // Sized by the count, not by the highest number: 255 objects use 1-byte references, 256
        // use 2-byte ones.
        const int refSize = bytesFor(objects_.size());
        out.bytes.clear();
        // Only an estimate to avoid regrowth; longer strings still fit because the data grows as
        // needed.
        out.bytes.reserve(payloadBytes_ + objects_.size() * 16 + 64);
        out.append("bplist00", 8);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const Node& node : objects_) {
            offsets.push_back(out.size());
            encode(node, refSize, out);
        }
        const std::uint64_t tableOffset = out.size();
        // Offsets rise in writing order, so the last one is the largest and sets the width for
        // all.
        const int offsetSize = bytesFor(offsets.empty() ? 0 : offsets.back());
        for (auto off : offsets) putBE(out, off, offsetSize);
        // The trailer is 32 bytes: 6 zeros, the two widths, then the object count, the top object
        // and the table's offset in 8 bytes each. document() reads it at these same positions.
        out.append(6, '\0');
        out += static_cast<char>(offsetSize);
        out += static_cast<char>(refSize);
        putBE(out, objects_.size(), 8);
        // The top object is number 0, since flatten() gives the root its number before anything
        // else.
        putBE(out, 0, 8);
        putBE(out, tableOffset, 8);
        return true;
    }

private:
    // Either value or key is set. Dictionary keys are plain strings without a Value of their own,
    // so they need the second pointer.
    struct Node {
        const Value* value;
        std::vector<std::uint64_t> refs; // containers: array items, or dict keys then values
        const std::string* key = nullptr; // a dictionary key
    };
    static constexpr std::size_t kMaxSharedDataSize = 4096;
    // An object's index here is its reference number in the file.
    std::vector<Node> objects_;
    std::map<std::string, std::uint64_t> scalars_;
    std::size_t payloadBytes_ = 0; // bytes of the large blobs, to size the output once

    // Scalars of the same kind and value share one object, as the platform writes them.
    static std::string scalarKey(const Value& v)
    {
        // The leading type digit keeps values of different kinds apart, such as the integer 1 and
        // the string "1".
        std::string k(1, static_cast<char>('0' + static_cast<int>(v.type())));
        switch (v.type()) {
        case Value::Type::Bool: k += v.boolValue() ? '1' : '0'; break;
        case Value::Type::Integer:
            k += v.exceedsInt64() ? "u" + std::to_string(*v.toUnsigned()) : std::to_string(v.integerValue());
            break;
        case Value::Type::Real: {
            // The raw bytes are used as the key, so 0.0 and -0.0 stay two objects and no digits
            // are lost to formatting.
            double d = v.realValue();
            k.append(reinterpret_cast<const char*>(&d), sizeof d);
            break;
        }
        case Value::Type::Date: {
            double d = v.dateValue().secondsSinceReferenceDate;
            k.append(reinterpret_cast<const char*>(&d), sizeof d);
            break;
        }
        case Value::Type::String: k += v.stringValue(); break;
        case Value::Type::Data:
            k.append(reinterpret_cast<const char*>(v.dataValue().data()), v.dataValue().size());
            break;
        default: break;
        }
        return k;
    }

    std::optional<std::uint64_t> keyRef(const std::string& key)
    {
        if (!utf8::isValid(key)) {
            error = "string is not valid UTF-8";
            return std::nullopt;
        }
        // This prefix has to agree with the type digit scalarKey() puts before a string, for a key
        // and an equal string value to share one object.
        std::string sk = "4" + key;
        auto it = scalars_.find(sk);
        if (it != scalars_.end()) return it->second;
        const std::uint64_t ref = objects_.size();
        objects_.push_back(Node{nullptr, {}, &key});
        scalars_.emplace(std::move(sk), ref);
        return ref;
    }

    std::optional<std::uint64_t> flattenRef(const Value& v, int depth)
    {
        if (!flatten(v, depth)) return std::nullopt;
        return lastRef_;
    }

    // The number of the object the latest successful flatten() ended on. The next call overwrites
    // it, so flattenRef() copies it out at once.
    std::uint64_t lastRef_ = 0;

    bool flatten(const Value& v, int depth)
    {
        if (depth > PropertyList::kMaxDepth) {
            error = "nesting too deep";
            return false;
        }
        switch (v.type()) {
        case Value::Type::Nil: error = "nil is not a property-list value"; return false;
        case Value::Type::Object: error = "an object reference is not a property-list value"; return false;
        case Value::Type::Array: {
            // The container takes its number before its children, so a parent's number is lower
            // than those of the objects first met inside it.
            const std::uint64_t ref = objects_.size();
            objects_.push_back(Node{&v, {}});
            std::vector<std::uint64_t> refs;
            refs.reserve(v.arrayValue().size());
            for (const auto& e : v.arrayValue()) {
                auto r = flattenRef(e, depth + 1);
                if (!r) return false;
                refs.push_back(*r);
            }
            // Reached by index because the children's push_back() calls may have moved the nodes;
            // a reference kept from above could dangle.
            objects_[ref].refs = std::move(refs);
            lastRef_ = ref;
            return true;
        }
        case Value::Type::Dictionary: {
            const std::uint64_t ref = objects_.size();
            objects_.push_back(Node{&v, {}});
            std::vector<std::uint64_t> refs;
            refs.reserve(v.dictionaryValue().size() * 2);
            // All keys go before all values, as the format lays them out. For {"a": 1, "b": 2} as
            // the root, the dictionary is 0, the keys 1 and 2, the values 3 and 4, and refs holds
            // 1, 2, 3, 4.
            for (const auto& kv : v.dictionaryValue()) {
                auto r = keyRef(kv.first);
                if (!r) return false;
                refs.push_back(*r);
            }
            for (const auto& kv : v.dictionaryValue()) {
                auto r = flattenRef(kv.second, depth + 1);
                if (!r) return false;
                refs.push_back(*r);
            }
            objects_[ref].refs = std::move(refs);
            lastRef_ = ref;
            return true;
        }
        default: {
            // Checked here because encode() has no way to fail and string() relies on valid UTF-8
            // to step through the text.
            if (v.isString() && !utf8::isValid(v.stringValue())) {
                error = "string is not valid UTF-8";
                return false;
            }
            if (v.isData() && v.dataValue().size() > kMaxSharedDataSize) {
                // Large blobs are written where they occur: keying them by their
                // bytes would copy and compare megabytes for a rare repeat.
                lastRef_ = objects_.size();
                objects_.push_back(Node{&v, {}});
                payloadBytes_ += v.dataValue().size();
                return true;
            }
            // A repeated scalar adds no node: the array ["x", "x"] gives two objects, the array 0
            // and the string 1, with refs 1, 1.
            std::string sk = scalarKey(v);
            auto it = scalars_.find(sk);
            if (it != scalars_.end()) {
                lastRef_ = it->second;
                return true;
            }
            const std::uint64_t ref = objects_.size();
            objects_.push_back(Node{&v, {}});
            scalars_.emplace(std::move(sk), ref);
            lastRef_ = ref;
            return true;
        }
        }
    }

    // The high nibble is the kind and the low one the count; from 15 on, the low nibble is 0xF and
    // the count follows as an integer object. An ASCII string of 20 bytes starts 0x5F 0x10 0x14,
    // one of 300 starts 0x5F 0x11 0x01 0x2C.
    static void marker(ByteSink& out, unsigned kind, std::uint64_t count)
    {
        if (count < 15) {
            out += static_cast<char>((kind << 4) | count);
            return;
        }
        out += static_cast<char>((kind << 4) | 0xF);
        const int b = bytesFor(count);
        out += static_cast<char>(0x10 | (b == 1 ? 0 : b == 2 ? 1 : b == 4 ? 2 : 3));
        putBE(out, count, b);
    }

    static void putDouble(ByteSink& out, double d)
    {
        std::uint64_t bits;
        // Copying the bits into an integer lets putBE() write them highest byte first on hosts of
        // either byte order.
        std::memcpy(&bits, &d, sizeof bits);
        putBE(out, bits, 8);
    }

    // Pure ASCII takes one byte per character; a single character beyond it turns the whole string
    // into UTF-16.
    static void string(ByteSink& out, const std::string& s)
    {
        const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            marker(out, 0x5, s.size());
            out += s;
            return;
        }
        std::string u16;
        for (size_t i = 0; i < s.size();) {
            std::uint32_t cp = 0;
            i += utf8::decode(s, i, &cp);
            if (cp >= 0x10000) {
                // Splits the character into a surrogate pair. U+1F600 less 0x10000 is 0xF600: its
                // upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
                cp -= 0x10000;
                putBE(u16, 0xD800 + (cp >> 10), 2);
                putBE(u16, 0xDC00 + (cp & 0x3FF), 2);
            } else {
                putBE(u16, cp, 2);
            }
        }
        // The count is in 16-bit units, so a surrogate pair counts as two.
        marker(out, 0x6, u16.size() / 2);
        out += u16;
    }

    void encode(const Node& node, int refSize, ByteSink& out) const
    {
        if (node.key) {
            string(out, *node.key);
            return;
        }
        const Value& v = *node.value;
        switch (v.type()) {
        case Value::Type::Bool: out += static_cast<char>(v.boolValue() ? 0x09 : 0x08); break;
        case Value::Type::Integer: {
            const std::int64_t i = v.integerValue();
            if (v.exceedsInt64()) {
                // Above INT64_MAX: a 16-byte integer whose high half is zero, as the platform writes it.
                out += '\x14';
                putBE(out, 0, 8);
                putBE(out, *v.toUnsigned(), 8);
            } else if (i < 0) {
                // Negative numbers take the full 8 bytes because shorter integers are read as
                // unsigned: -1 in one byte would come back as 255.
                out += '\x13';
                putBE(out, static_cast<std::uint64_t>(i), 8);
            } else {
                const int b = bytesFor(static_cast<std::uint64_t>(i));
                out += static_cast<char>(0x10 | (b == 1 ? 0 : b == 2 ? 1 : b == 4 ? 2 : 3));
                putBE(out, static_cast<std::uint64_t>(i), b);
            }
            break;
        }
        case Value::Type::Real:
            out += '\x23';
            putDouble(out, v.realValue());
            break;
        case Value::Type::Date:
            out += '\x33';
            putDouble(out, v.dateValue().secondsSinceReferenceDate);
            break;
        case Value::Type::Data:
            marker(out, 0x4, v.dataValue().size());
            out.append(reinterpret_cast<const char*>(v.dataValue().data()), v.dataValue().size());
            break;
        case Value::Type::String: string(out, v.stringValue()); break;
        case Value::Type::Array:
            marker(out, 0xA, node.refs.size());
            for (auto r : node.refs) putBE(out, r, refSize);
            break;
        case Value::Type::Dictionary:
            // The count is of pairs, while refs holds a key and a value for each.
            marker(out, 0xD, node.refs.size() / 2);
            for (auto r : node.refs) putBE(out, r, refSize);
            break;
        // Nil and object references do not get this far; flatten() has refused them.
        default: break;
        }
    }
};

// ---------------------------------------------------------------------------
// Binary reader.

class BinaryReader {
public:
    // The first reason recorded by fail() stays, so the caller sees the original cause.
    std::string error;

    // Keeps a view of the caller's bytes, which must outlive the reader. Input up to 512 KiB gets
    // the floor of 32 MiB as its budget; beyond that the budget is 64 times the size.
    explicit BinaryReader(std::string_view s)
        : p_(reinterpret_cast<const std::uint8_t*>(s.data())), n_(s.size())
    {
        // Shared references may expand a small file into a large tree; bound what we
        // build by the file's size.
        budget_ = std::max<std::uint64_t>(32u << 20, static_cast<std::uint64_t>(n_) * 64);
    }

    // Checks the trailer before any object is read. Later bounds rest on it: objects lie between
    // the 8-byte header and tableOffset_, and the table has an entry for every valid reference.
    std::optional<Value> document()
    {
        if (n_ < 8 + 32 || std::memcmp(p_, "bplist00", 8) != 0) return fail("not a binary property list or truncated");
        const std::uint8_t* t = p_ + n_ - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        numObjects_ = be(t + 8, 8);
        const std::uint64_t top = be(t + 16, 8);
        tableOffset_ = be(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return fail("bad trailer sizes");
        if (numObjects_ == 0 || top >= numObjects_) return fail("bad object count or top object");
        const std::uint64_t end = n_ - 32;
        // The table cannot start before 9, as the header takes 8 bytes and at least one object
        // byte follows.
        if (tableOffset_ < 9 || tableOffset_ > end) return fail("bad offset table position");
        // Dividing avoids the overflow that multiplying a huge count by the entry size could
        // cause. With 10 bytes left and 2-byte entries, at most 5 objects pass.
        if (numObjects_ > (end - tableOffset_) / offsetSize_) return fail("offset table runs past the trailer");
        // One-byte references reach 256 objects. Width 8 is left out because shifting a 64-bit
        // value by 64 is undefined.
        if (refSize_ < 8 && numObjects_ > (1ull << (8 * refSize_))) return fail("object count exceeds the reference size");
        // Allocated only now that the count is known to fit in the input, so a false count cannot
        // ask for huge memory.
        visiting_.assign(static_cast<size_t>(numObjects_), 0);
        return object(top, 1);
    }

private:
    const std::uint8_t* p_;
    size_t n_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    std::uint64_t numObjects_ = 0, tableOffset_ = 0, budget_ = 0;
    // One flag per object, set while its children are being read.
    std::vector<std::uint8_t> visiting_;

    std::nullopt_t fail(std::string reason)
    {
        if (error.empty()) error = std::move(reason);
        return std::nullopt;
    }

    // Checks no bounds: the caller must have made sure that the bytes are there. At most 8 fit in
    // the result.
    static std::uint64_t be(const std::uint8_t* q, unsigned bytes)
    {
        std::uint64_t v = 0;
        for (unsigned k = 0; k < bytes; ++k) v = (v << 8) | q[k];
        return v;
    }

    bool spend(std::uint64_t bytes)
    {
        // Comparing before subtracting keeps the unsigned budget from wrapping round.
        if (bytes > budget_) return false;
        budget_ -= bytes;
        return true;
    }

    // Reads the count that follows a marker whose low nibble is 0xF.
    bool count(std::uint64_t& pos, unsigned nibble, std::uint64_t& out)
    {
        if (nibble != 0xF) {
            out = nibble;
            return true;
        }
        if (pos >= tableOffset_) return false;
        const std::uint8_t m = p_[pos++];
        // The count must be an integer object of 1, 2, 4 or 8 bytes. After 0x5F, the bytes 0x11
        // 0x01 0x2C give 300 and move pos by three.
        if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) return false;
        const unsigned bytes = 1u << (m & 0x0F);
        if (tableOffset_ - pos < bytes) return false;
        out = be(p_ + pos, bytes);
        pos += bytes;
        return true;
    }

    // Reads one object and, through recursion, what it refers to. A shared object is read again
    // and paid for again at each reference, which is what holds down a small file that expands
    // greatly.
    std::optional<Value> object(std::uint64_t ref, int depth)
    {
        if (depth > PropertyList::kMaxDepth) return fail("nesting too deep");
        if (ref >= numObjects_) return fail("object reference out of range");
        // The flag is set only while the container is open, so an array holding itself is refused
        // but two references to the same array side by side are fine.
        if (visiting_[ref]) return fail("cycle in object references");
        if (!spend(sizeof(Value))) return fail("shared references expand beyond the size limit");
        std::uint64_t pos = be(p_ + tableOffset_ + ref * offsetSize_, offsetSize_);
        if (pos < 8 || pos >= tableOffset_) return fail("object offset out of range");
        const std::uint8_t m = p_[pos++];
        const unsigned kind = m >> 4, nib = m & 0x0F;
        const std::uint64_t avail = tableOffset_ - pos;
        switch (kind) {
        case 0x0:
            if (m == 0x08) return Value(false);
            if (m == 0x09) return Value(true);
            if (m == 0x00) return Value();
            return fail("unknown object marker");
        case 0x1: {
            if (nib > 4) return fail("bad integer size");
            const unsigned bytes = 1u << nib;
            if (avail < bytes) return fail("truncated integer");
            if (bytes == 16) {
                // The 16 bytes are judged by halves. A high half of zero is a plain unsigned
                // value; all ones is a negative number that fits 64 bits only if the low half has
                // its top bit set, as in -1, where both halves are all ones.
                const std::uint64_t hi = be(p_ + pos, 8), lo = be(p_ + pos + 8, 8);
                // From INT64_MIN up to UINT64_MAX; an unsigned value keeps its sign.
                if (hi == 0) return Value(static_cast<unsigned long long>(lo));
                if (hi == ~0ull && lo > static_cast<std::uint64_t>(INT64_MAX))
                    return Value(static_cast<std::int64_t>(lo));
                return fail("integer out of range");
            }
            // Sizes below 8 bytes come out unsigned, 8 bytes as two's complement: 0x10 0xFF is
            // 255, while 0x13 with eight 0xFF bytes is -1.
            return Value(static_cast<std::int64_t>(be(p_ + pos, bytes)));
        }
        case 0x2: {
            if (nib == 2 && avail >= 4) {
                const auto bits = static_cast<std::uint32_t>(be(p_ + pos, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                return Value(static_cast<double>(f));
            }
            if (nib == 3 && avail >= 8) {
                const std::uint64_t bits = be(p_ + pos, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                return Value(d);
            }
            return fail("bad or truncated real");
        }
        case 0x3: {
            if (m != 0x33 || avail < 8) return fail("bad or truncated date");
            const std::uint64_t bits = be(p_ + pos, 8);
            double d;
            std::memcpy(&d, &bits, 8);
            return Value(Date{d});
        }
        case 0x4: {
            std::uint64_t c;
            // count() has moved pos past the length bytes, so what remains is worked out anew
            // instead of using avail.
            if (!count(pos, nib, c) || c > tableOffset_ - pos) return fail("bad or truncated data length");
            if (!spend(c)) return fail("shared references expand beyond the size limit");
            return Value(Data(p_ + pos, p_ + pos + c));
        }
        case 0x5: {
            std::uint64_t c;
            if (!count(pos, nib, c) || c > tableOffset_ - pos) return fail("bad or truncated string length");
            // Charged at two bytes each, since a byte from 0x80 up takes two in UTF-8.
            if (!spend(c * 2)) return fail("shared references expand beyond the size limit");
            std::string s;
            s.reserve(static_cast<size_t>(c));
            for (std::uint64_t k = 0; k < c; ++k) utf8::append(s, p_[pos + k]); // Latin-1 beyond ASCII
            return Value(std::move(s));
        }
        case 0x6: {
            std::uint64_t c;
            // c counts 16-bit units; halving the bytes left avoids an overflow in c * 2.
            if (!count(pos, nib, c) || c > (tableOffset_ - pos) / 2) return fail("bad or truncated string length");
            // A unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two
            // units.
            if (!spend(c * 3)) return fail("shared references expand beyond the size limit");
            std::string s;
            s.reserve(static_cast<size_t>(c));
            for (std::uint64_t k = 0; k < c; ++k) {
                std::uint32_t u = static_cast<std::uint32_t>(be(p_ + pos + 2 * k, 2));
                if (u >= 0xD800 && u <= 0xDBFF && k + 1 < c) {
                    const auto lo = static_cast<std::uint32_t>(be(p_ + pos + 2 * (k + 1), 2));
                    if (lo >= 0xDC00 && lo <= 0xDFFF) {
                        // Reverses the split made in string(): 0xD83D and 0xDE00 give 0x10000 +
                        // 0xF400 + 0x200, which is 0x1F600. The extra step of k skips the low
                        // half.
                        utf8::append(s, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                        ++k;
                        continue;
                    }
                }
                if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD; // unpaired surrogate
                utf8::append(s, u);
            }
            return Value(std::move(s));
        }
        case 0x8: {
            // Unlike integers, a uid stores its size less one: 0x80 has one byte, 0x81 two.
            const unsigned bytes = nib + 1;
            if (avail < bytes) return fail("truncated uid");
            return Value(Dictionary{{"CF$UID", Value(static_cast<std::int64_t>(be(p_ + pos, bytes)))}});
        }
        // Kind 0xC, a set, is read as an array in its stored order.
        case 0xA:
        case 0xC: {
            std::uint64_t c;
            if (!count(pos, nib, c) || c > (tableOffset_ - pos) / refSize_) return fail("bad or truncated array");
            Array a;
            // Each element costs at least sizeof(Value) from the budget, so reserving for more
            // than the budget can pay for would be wasted memory.
            a.reserve(static_cast<size_t>(std::min<std::uint64_t>(c, budget_ / sizeof(Value))));
            visiting_[ref] = 1;
            for (std::uint64_t k = 0; k < c; ++k) {
                auto v = object(be(p_ + pos + k * refSize_, refSize_), depth + 1);
                if (!v) return std::nullopt;
                a.push_back(std::move(*v));
            }
            visiting_[ref] = 0;
            return Value(std::move(a));
        }
        case 0xD: {
            std::uint64_t c;
            // Each pair needs two references, hence the second division.
            if (!count(pos, nib, c) || c > (tableOffset_ - pos) / refSize_ / 2) return fail("bad or truncated dictionary");
            Dictionary d;
            visiting_[ref] = 1;
            for (std::uint64_t k = 0; k < c; ++k) {
                auto key = object(be(p_ + pos + k * refSize_, refSize_), depth + 1);
                if (!key) return std::nullopt;
                if (!key->isString()) return fail("dictionary key is not a string");
                // Values follow all the keys: with two pairs, references 0 and 1 are keys and 2
                // and 3 their values.
                auto v = object(be(p_ + pos + (c + k) * refSize_, refSize_), depth + 1);
                if (!v) return std::nullopt;
                // When a key occurs twice, the later value replaces the earlier one.
                d.insert_or_assign(key->stringValue(), std::move(*v));
            }
            visiting_[ref] = 0;
            return Value(std::move(d));
        }
        default: return fail("unknown object marker");
        }
    }
};

} // namespace

Result<Value> PropertyList::readBinary(std::string_view bytes)
{
    BinaryReader reader(bytes);
    auto v = reader.document();
    if (!v) return Error::withMessage(reader.error.empty() ? "damaged binary property list" : reader.error);
    return std::move(*v);
}

Result<Data> PropertyList::writeBinary(const Value& value)
{
    // A new writer for each call, as its object tables carry over from one write() to the next.
    BinaryWriter w;
    ByteSink out;
    if (!w.write(value, out)) return Error::withMessage(w.error);
    return std::move(out.bytes);
}

} // namespace pf
