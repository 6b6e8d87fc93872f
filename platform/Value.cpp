/*
 * Holds the conversions, typed access, comparison and printing of Value, all working on the
 * variant v_ and the flag aboveInt64_. The to... methods answer std::nullopt for a kind they
 * cannot convert, while the reference getters fall back to one shared empty object per type. An
 * unsigned number above INT64_MAX is stored as its int64 bits with the flag set, so code that
 * reads an integer has to look at the flag too. Equality and description() recurse through arrays
 * and dictionaries.
 */
#include "platform/Value.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace pf {

Date Date::now()
{
    using namespace std::chrono;
    const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return fromUnix(unix);
}

namespace {

// The T a variant holds, or an empty T that lives as long as the program.
template <class T, class Variant>
const T& heldOrEmpty(const Variant& v)
{
    // One empty object exists per T and is shared by all callers. A reference to a held value, in
    // contrast, lasts only as long as the Value keeps that content.
    static const T empty;
    auto p = std::get_if<T>(&v);
    return p ? *p : empty;
}

} // namespace

Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

const Value& nilValue()
{
    static const Value nil;
    return nil;
}

std::optional<bool> Value::toBool() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<std::int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0.0;
    default: return std::nullopt;
    }
}

std::optional<std::int64_t> Value::toInteger() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<std::int64_t>(v_);
    case Type::Real: {
        const double d = std::get<double>(v_);
        // Casting a double outside the int64 range is undefined, so such values, infinities and
        // NaN are refused first. The bound is 2^63. What passes loses its fraction toward zero:
        // 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d <= -9.2233720368547758e18)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    default: return std::nullopt;
    }
}

std::optional<std::uint64_t> Value::toUnsigned() const
{
    if (!isInteger()) return std::nullopt;
    const std::int64_t i = std::get<std::int64_t>(v_);
    // Flagged numbers have negative int64 bits, so the sign counts only without the flag.
    // UINT64_MAX is stored as -1 with the flag and comes back as 18446744073709551615; a plain -1
    // is refused.
    if (!aboveInt64_ && i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
}

std::optional<double> Value::toReal() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::Integer:
        // Going through uint64 keeps the number positive; the stored bits alone would read as a
        // negative one.
        if (aboveInt64_) return static_cast<double>(static_cast<std::uint64_t>(std::get<std::int64_t>(v_)));
        return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    default: return std::nullopt;
    }
}

std::optional<std::string> Value::toString() const
{
    if (auto s = std::get_if<std::string>(&v_)) return *s;
    return std::nullopt;
}

const std::string& Value::stringValue() const { return heldOrEmpty<std::string>(v_); }

const pf::Data& Value::dataValue() const { return heldOrEmpty<pf::Data>(v_); }

pf::Date Value::dateValue() const
{
    auto d = std::get_if<pf::Date>(&v_);
    return d ? *d : pf::Date{};
}

const pf::Array& Value::arrayValue() const { return heldOrEmpty<pf::Array>(v_); }

const pf::Dictionary& Value::dictionaryValue() const { return heldOrEmpty<pf::Dictionary>(v_); }

pf::Array& Value::mutableArray()
{
    // Content of any other kind is discarded, not only nil. The flag belongs to the old integer
    // and must go with it, or exceedsInt64() would stay true for an array.
    if (!isArray()) {
        v_ = pf::Array{};
        aboveInt64_ = false;
    }
    return std::get<pf::Array>(v_);
}

pf::Dictionary& Value::mutableDictionary()
{
    if (!isDictionary()) {
        v_ = pf::Dictionary{};
        aboveInt64_ = false;
    }
    return std::get<pf::Dictionary>(v_);
}

ObjectRef Value::objectValue() const
{
    auto o = std::get_if<ObjectRef>(&v_);
    return o ? *o : nullptr;
}

// The reference points into this value's own dictionary or to the shared nil, so removing the
// entry or replacing the dictionary ends its validity.
const Value& Value::operator[](const std::string& key) const
{
    auto d = std::get_if<pf::Dictionary>(&v_);
    if (!d) return nilValue();
    auto it = d->find(key);
    return it == d->end() ? nilValue() : it->second;
}

bool Value::contains(const std::string& key) const
{
    auto d = std::get_if<pf::Dictionary>(&v_);
    return d && d->count(key) != 0;
}

bool Value::operator==(const Value& other) const
{
    const bool numA = isInteger() || isReal();
    const bool numB = other.isInteger() || other.isReal();
    if (numA && numB) {
        // The flag is compared as well because UINT64_MAX and -1 have the same bits.
        if (isInteger() && other.isInteger())
            return aboveInt64_ == other.aboveInt64_ &&
                   std::get<std::int64_t>(v_) == std::get<std::int64_t>(other.v_);
        // Both sides are known to be numbers, so toReal() holds a value. Integer 1 equals real
        // 1.0, but a bool is not counted here: YES and 1 differ by type below.
        return *toReal() == *other.toReal();
    }
    if (type() != other.type()) return false;
    switch (type()) {
    case Type::Object: {
        auto a = objectValue(), b = other.objectValue();
        // A moved-from value can still be of kind Object with a null reference, so isEqual is
        // called only when both exist.
        if (!a || !b) return a == b;
        return a == b || a->isEqual(*b);
    }
    // Arrays and dictionaries compare element by element through this same operator, so (1) equals
    // (1.0).
    default: return v_ == other.v_;
    }
}

namespace {
void describe(const Value& v, std::string& out)
{
    switch (v.type()) {
    case Value::Type::Nil: out += "nil"; break;
    case Value::Type::Bool: out += v.boolValue() ? "YES" : "NO"; break;
    case Value::Type::Integer:
        out += v.exceedsInt64() ? std::to_string(*v.toUnsigned()) : std::to_string(v.integerValue());
        break;
    case Value::Type::Real: {
        char buf[64];
        // to_chars writes the shortest digits that read back as the same double and no terminating
        // zero, hence the append up to r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, v.realValue());
        out.append(buf, r.ptr);
        break;
    }
    case Value::Type::String: out += '"' + v.stringValue() + '"'; break;
    case Value::Type::Data: out += "<" + std::to_string(v.dataValue().size()) + " bytes>"; break;
    case Value::Type::Date: out += "date(" + std::to_string(v.dateValue().secondsSinceReferenceDate) + ")"; break;
    case Value::Type::Array: {
        out += '(';
        bool first = true;
        for (const auto& e : v.arrayValue()) {
            if (!first) out += ", ";
            first = false;
            describe(e, out);
        }
        out += ')';
        break;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        // The map iterates in key order, so equal contents print alike: {a = 1; b = (YES, nil)}.
        for (const auto& [k, e] : v.dictionaryValue()) {
            if (!first) out += "; ";
            first = false;
            out += k + " = ";
            describe(e, out);
        }
        out += '}';
        break;
    }
    case Value::Type::Object: {
        auto o = v.objectValue();
        out += "<" + (o ? o->className() : std::string("null")) + ">";
        break;
    }
    }
}
} // namespace

std::string Value::description() const
{
    std::string out;
    describe(*this, out);
    return out;
}

} // namespace pf
