// Value: one value of a property list, a defaults entry, a user-info dictionary,
// a keyed archive or the pasteboard: nil, bool, integer, real, string (UTF-8),
// data, date, array, dictionary or an object reference.
//
// Values copy deeply (arrays and dictionaries are held by value); an object
// reference copies the reference. Typed getters answer std::nullopt when the
// value holds another kind, so absent and 0/NO are told apart.
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pf {

// A point in time: seconds since 2001-01-01 00:00:00 UTC, the reference date of
// property-list dates.
struct Date {
    double secondsSinceReferenceDate = 0;

    static constexpr double kUnixOffset = 978307200.0; // 2001-01-01 in Unix seconds
    static Date now();
    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - kUnixOffset}; }
    double unixSeconds() const { return secondsSinceReferenceDate + kUnixOffset; }

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

using Data = std::vector<std::uint8_t>;

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

class Value {
public:
    enum class Type { Nil, Bool, Integer, Real, String, Data, Date, Array, Dictionary, Object };

    Value() = default;
    // Copies and moves are out of line: inlined into callers, the variant's
    // element-wise move made GCC warn of uninitialised storage at every push_back.
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    // Unsigned values above INT64_MAX stay unsigned (integer bits, marked so).
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)), aboveInt64_(i > std::uint64_t(INT64_MAX)) {}
    Value(unsigned long long i) : v_(static_cast<std::int64_t>(i)), aboveInt64_(i > std::uint64_t(INT64_MAX)) {}
    Value(double d) : v_(d) {}
    Value(float d) : v_(static_cast<double>(d)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(pf::Data d) : v_(std::move(d)) {}
    Value(pf::Date d) : v_(d) {}
    Value(pf::Array a) : v_(std::move(a)) {}
    Value(pf::Dictionary d) : v_(std::move(d)) {}
    // A null reference is nil.
    Value(ObjectRef o)
    {
        if (o) v_ = std::move(o);
    }
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(std::shared_ptr<T> o) : Value(ObjectRef(std::move(o))) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNil() const { return type() == Type::Nil; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isObject() const { return type() == Type::Object; }

    // Numbers convert among bool, integer and real, as the platform's numbers do.
    std::optional<bool> toBool() const;
    // An unsigned integer above INT64_MAX answers its bits here (as it was stored).
    std::optional<std::int64_t> toInteger() const;
    // Integers from 0 up to UINT64_MAX; nullopt for negative ones and other kinds.
    std::optional<std::uint64_t> toUnsigned() const;
    // An integer above INT64_MAX (which only toUnsigned answers as a number).
    bool exceedsInt64() const { return aboveInt64_; }
    std::optional<double> toReal() const;
    std::optional<std::string> toString() const; // strings only

    // Unchecked access; the caller has tested the type. Wrong type answers an empty value.
    bool boolValue() const { return toBool().value_or(false); }
    std::int64_t integerValue() const { return toInteger().value_or(0); }
    double realValue() const { return toReal().value_or(0.0); }
    const std::string& stringValue() const;
    const pf::Data& dataValue() const;
    pf::Date dateValue() const;
    const pf::Array& arrayValue() const;
    const pf::Dictionary& dictionaryValue() const;
    pf::Array& mutableArray();           // turns nil into an empty array
    pf::Dictionary& mutableDictionary(); // turns nil into an empty dictionary
    ObjectRef objectValue() const;
    template <class T> std::shared_ptr<T> objectAs() const { return std::dynamic_pointer_cast<T>(objectValue()); }

    // Dictionary helpers: a missing key or a non-dictionary answers nil.
    const Value& operator[](const std::string& key) const;
    bool contains(const std::string& key) const;

    // Deep equality; numbers compare by value across integer and real, objects by isEqual.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // A short readable form for diagnostics and tests.
    std::string description() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, pf::Data, pf::Date,
                 pf::Array, pf::Dictionary, ObjectRef>
        v_;
    bool aboveInt64_ = false;
};

// The shared nil value, for answers by reference.
const Value& nilValue();

} // namespace pf
