// KeyedArchive: objects archived by key into a property list, and read back only
// as the classes the reader asks for.
//
// An archive is a binary property list (any property-list tool reads it; data such
// as pixels stays raw bytes) {"$archiver": "pf.KeyedArchiver", "$version": 1,
// "$root": <value>}; archives in the XML form are read as well. Property-list values stand for themselves; an object is a
// dictionary holding "$class" (its class name) and the keys it encoded; a plain
// dictionary that has keys beginning with "$" is wrapped as
// {"$class": "NSDictionary", "$entries": {...}}. A rectangle is its string form.
//
// Classes take part by adopting Coding (encodeWithCoder) and registering a factory
// under their class name (the initWithCoder side). The unarchiver instantiates only
// classes that are both in the caller's allowed set and registered, refuses archives
// larger than the caller's limit and nesting deeper than it, and answers every
// damage with an error instead of a crash. A missing key decodes as 0, NO, empty or
// nil; a value of the wrong kind fails the whole unarchiving.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pf {

class KeyedArchiver;
class KeyedUnarchiver;

// Adopted by classes that archive themselves. The class name written is className().
class Coding {
public:
    virtual ~Coding() = default;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// Makes an object of a registered class from the keys of its record (initWithCoder);
// answering null, or failing the coder, gives no object.
using CodingFactory = std::function<ObjectRef(KeyedUnarchiver& coder)>;
void registerCodingClass(const std::string& className, CodingFactory factory);

// Registers T, whose static initWithCoder(KeyedUnarchiver&) answers a shared_ptr<T>.
template <class T> bool registerCodingClass(const std::string& className)
{
    registerCodingClass(className, [](KeyedUnarchiver& c) -> ObjectRef { return T::initWithCoder(c); });
    return true;
}

class KeyedArchiver {
public:
    ~KeyedArchiver();

    // The archive of a root value (a Coding object or a property-list value holding them).
    static Result<Data> archivedDataWithRootObject(const Value& root);
    // Writes the archive atomically.
    static Status archiveRootObject_toFile(const Value& root, const std::string& path);

    // Within encodeWithCoder: the keys of the object being encoded. A nil object
    // encodes nothing. Keys beginning with "$" are reserved.
    void encodeObject_forKey(const Value& object, const std::string& key);
    void encodeInt_forKey(std::int64_t value, const std::string& key);
    void encodeInt32_forKey(std::int32_t value, const std::string& key);
    void encodeInt64_forKey(std::int64_t value, const std::string& key);
    void encodeDouble_forKey(double value, const std::string& key);
    void encodeBool_forKey(bool value, const std::string& key);
    void encodeString_forKey(const std::string& value, const std::string& key);
    void encodeData_forKey(const Data& value, const std::string& key);
    void encodeData_forKey(Data&& value, const std::string& key);
    void encodeRect_forKey(const Rect& value, const std::string& key);

    // Stops the archiving with a reason.
    void failWithError(const std::string& reason);
    bool failed() const;

private:
    KeyedArchiver();
    class Impl;
    std::unique_ptr<Impl> d_;
};

// What an unarchiver accepts.
struct KeyedArchiveLimits {
    std::size_t maxBytes = 64u << 20; // the whole archive
    int maxDepth = 64;                // objects and containers inside each other
};

class KeyedUnarchiver {
public:
    using ClassSet = std::set<std::string>;

    using Limits = KeyedArchiveLimits;

    // The root, when every object in it is of an allowed class.
    static Result<Value> unarchivedObjectOfClasses_fromData(const ClassSet& classes, const Data& data,
                                                            const Limits& limits = {});
    static Result<Value> unarchivedObjectOfClasses_fromFile(const ClassSet& classes, const std::string& path,
                                                            const Limits& limits = {});
    // The root as a T of class `className`; a root of another kind is an error.
    template <class T>
    static Result<std::shared_ptr<T>> unarchivedObjectOfClass_fromData(const std::string& className, const Data& data,
                                                                       const Limits& limits = {})
    {
        return rootAs<T>(unarchivedObjectOfClasses_fromData({className}, data, limits), className);
    }
    template <class T>
    static Result<std::shared_ptr<T>> unarchivedObjectOfClass_fromFile(const std::string& className,
                                                                       const std::string& path, const Limits& limits = {})
    {
        return rootAs<T>(unarchivedObjectOfClasses_fromFile({className}, path, limits), className);
    }

    // Within a factory: the keys of the object being decoded.
    bool containsValueForKey(const std::string& key) const;
    // Plain values always; objects only of the given classes (which must also be
    // allowed for the whole archive). Missing: nil.
    Value decodeObjectOfClasses_forKey(const ClassSet& classes, const std::string& key);
    template <class T> std::shared_ptr<T> decodeObjectOfClass_forKey(const std::string& className, const std::string& key)
    {
        auto v = decodeObjectOfClasses_forKey({className}, key);
        if (v.isNil()) return nullptr;
        auto t = v.objectAs<T>();
        if (!t) failWithError("\"" + key + "\" does not hold a " + className);
        return t;
    }
    std::int64_t decodeIntForKey(const std::string& key);
    std::int32_t decodeInt32ForKey(const std::string& key);
    std::int64_t decodeInt64ForKey(const std::string& key);
    double decodeDoubleForKey(const std::string& key);
    bool decodeBoolForKey(const std::string& key);
    std::string decodeStringForKey(const std::string& key);
    Data decodeDataForKey(const std::string& key);
    // The bytes of a data value without copying them, valid while the object is
    // decoded; nullptr (length 0) when the key is absent or holds something else.
    const std::uint8_t* decodeBytesForKey_returnedLength(const std::string& key, std::size_t* length);
    Rect decodeRectForKey(const std::string& key);

    void failWithError(const std::string& reason);
    bool failed() const;
    const std::string& error() const;

    ~KeyedUnarchiver();

private:
    KeyedUnarchiver();
    class Impl;
    std::unique_ptr<Impl> d_;

    template <class T> static Result<std::shared_ptr<T>> rootAs(Result<Value> r, const std::string& className)
    {
        if (!r) return r.error();
        auto t = r->objectAs<T>();
        if (!t) return Error::withMessage("the archive's root is not a " + className);
        return t;
    }
};

} // namespace pf
