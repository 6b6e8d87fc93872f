/*
 * Turns trees of objects into property-list trees and back. When archiving, encode puts a new
 * record on a stack for each object and calls its encodeWithCoder, whose keyed calls fill the top
 * record. When reading, decode puts the stored record on a stack and runs the class's registered
 * factory, whose keyed calls read from the top one. Each side keeps its first error, and that
 * error fails the whole run. Factories sit in one process-wide registry under a mutex and must be
 * registered before an archive naming their class is read.
 */
#include "platform/KeyedArchive.h"

#include "platform/PropertyList.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace pf {

namespace {

constexpr const char* kArchiverName = "pf.KeyedArchiver";
constexpr std::int64_t kArchiveVersion = 1;
constexpr const char* kDictionaryClass = "NSDictionary";

struct Registry {
    std::mutex mutex;
    std::map<std::string, CodingFactory> factories;
};

Registry& registry()
{
    // Built on first use, so classes can register from static initializers in any order across
    // source files.
    static Registry r;
    return r;
}

// Answers a copy so that the factory runs after the lock is released. A factory that decodes a
// nested object comes back here, and std::mutex cannot be locked twice by one thread. An unknown
// name gives an empty function.
CodingFactory factoryFor(const std::string& className)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(className);
    return it == r.factories.end() ? CodingFactory{} : it->second;
}

bool hasReservedKey(const Dictionary& d)
{
    return std::any_of(d.begin(), d.end(), [](const auto& kv) { return !kv.first.empty() && kv.first[0] == '$'; });
}

// Ties the count to the scope, so each early return in encode and decode restores it.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

} // namespace

void registerCodingClass(const std::string& className, CodingFactory factory)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces the earlier factory.
    r.factories.insert_or_assign(className, std::move(factory));
}

// ---------------------------------------------------------------------------

class KeyedArchiver::Impl {
public:
    KeyedArchiver* owner = nullptr;
    // The records being filled, innermost last. They are locals of running encode calls, so a
    // pointer is valid only until its encode pops it.
    std::vector<Dictionary*> stack;
    // The objects whose encodeWithCoder is still running, kept to detect cycles. An object reached
    // twice along separate paths is no cycle and is simply written twice.
    std::vector<const Object*> encoding;
    std::string error;
    int depth = 0;

    // Higher than the reader's default limit of 64, so plain arrays nested 100 deep can be encoded
    // but need a raised maxDepth to be read.
    static constexpr int kMaxDepth = 256;

    void fail(const std::string& reason)
    {
        // The first reason is kept because later failures are often just its consequences.
        if (error.empty()) error = reason;
    }

    std::optional<Value> encode(const Value& v)
    {
        if (!error.empty()) return std::nullopt;
        DepthGuard guard(depth);
        if (depth > kMaxDepth) {
            fail("archived objects nest too deep");
            return std::nullopt;
        }
        switch (v.type()) {
        // Only elements of arrays and dictionaries get here as nil, since archive and
        // encodeObject_forKey deal with nil before calling encode.
        case Value::Type::Nil: fail("nil inside an archived container"); return std::nullopt;
        case Value::Type::Object: {
            const ObjectRef obj = v.objectValue();
            // A cast across the hierarchy: the object's class must derive from Coding as well as
            // from Object.
            const auto* coding = dynamic_cast<const Coding*>(obj.get());
            if (!coding) {
                fail("class " + obj->className() + " does not support keyed coding");
                return std::nullopt;
            }
            // Without this test a cycle would recurse until the depth limit and be reported as
            // mere nesting.
            if (std::find(encoding.begin(), encoding.end(), obj.get()) != encoding.end()) {
                fail("an object of class " + obj->className() + " contains itself");
                return std::nullopt;
            }
            Dictionary record{{"$class", obj->className()}};
            encoding.push_back(obj.get());
            // Nested objects push and pop their own records during this call, so once a nested
            // encode returns, this record is on top again and receives the finished child. The
            // "$class" entry cannot be overwritten by the object, because put refuses keys
            // starting with "$".
            stack.push_back(&record);
            coding->encodeWithCoder(*owner);
            stack.pop_back();
            encoding.pop_back();
            if (!error.empty()) return std::nullopt;
            return Value(std::move(record));
        }
        case Value::Type::Array: {
            Array out;
            out.reserve(v.arrayValue().size());
            for (const auto& e : v.arrayValue()) {
                auto enc = encode(e);
                if (!enc) return std::nullopt;
                out.push_back(std::move(*enc));
            }
            return Value(std::move(out));
        }
        case Value::Type::Dictionary: {
            Dictionary out;
            for (const auto& [k, e] : v.dictionaryValue()) {
                auto enc = encode(e);
                if (!enc) return std::nullopt;
                out.emplace(k, std::move(*enc));
            }
            // {"$x": 1} is written as {"$class": "NSDictionary", "$entries": {"$x": 1}}.
            // Unwrapped, a plain dictionary with its own "$class" key would be read back as an
            // object.
            if (hasReservedKey(out)) return Value(Dictionary{{"$class", kDictionaryClass}, {"$entries", std::move(out)}});
            return Value(std::move(out));
        }
        default: return v;
        }
    }

    void put(const std::string& key, Value v)
    {
        if (!error.empty()) return;
        if (stack.empty()) return fail("\"" + key + "\" encoded outside an object's encodeWithCoder");
        if (key.empty() || key[0] == '$') return fail("the key \"" + key + "\" is reserved");
        // A key encoded twice keeps its last value.
        stack.back()->insert_or_assign(key, std::move(v));
    }

    // The archive as a property-list value.
    Result<Value> archive(const Value& root)
    {
        if (root.isNil()) return Error::withMessage("nothing to archive");
        auto enc = encode(root);
        if (!enc) return Error::withMessage(error);
        // Moved in, not listed in an initializer (which would copy the whole tree).
        Dictionary top{{"$archiver", kArchiverName}, {"$version", kArchiveVersion}};
        top.emplace("$root", std::move(*enc));
        return Value(std::move(top));
    }
};

// The back pointer lets encode hand this same archiver to nested objects, so they share one stack,
// depth and error.
KeyedArchiver::KeyedArchiver() : d_(std::make_unique<Impl>()) { d_->owner = this; }
// Defaulted here because unique_ptr needs the complete Impl to destroy it.
KeyedArchiver::~KeyedArchiver() = default;

Result<Data> KeyedArchiver::archivedDataWithRootObject(const Value& root)
{
    // A new archiver for each call, so no error or stack entry carries over from an earlier one.
    KeyedArchiver archiver;
    auto top = archiver.d_->archive(root);
    if (!top) return top.error();
    auto data = PropertyList::writeBinary(*top);
    if (!data) return Error::withMessage("cannot archive: " + data.errorMessage());
    return data;
}

Status KeyedArchiver::archiveRootObject_toFile(const Value& root, const std::string& path)
{
    KeyedArchiver archiver;
    auto top = archiver.d_->archive(root);
    if (!top) return top.error();
    return PropertyList::writeToFile(*top, path, PropertyListFormat::Binary, true);
}

void KeyedArchiver::encodeObject_forKey(const Value& object, const std::string& key)
{
    // Leaving the key out makes it read back as nil, whereas a nil inside a container fails the
    // archiving.
    if (object.isNil()) return;
    // The child is encoded completely before put stores it. On failure the error is already set
    // and nothing is stored.
    auto enc = d_->encode(object);
    if (enc) d_->put(key, std::move(*enc));
}

// The scalar encoders go straight to put, so their values do not add to the nesting depth.
void KeyedArchiver::encodeInt_forKey(std::int64_t value, const std::string& key) { d_->put(key, Value(value)); }
void KeyedArchiver::encodeInt32_forKey(std::int32_t value, const std::string& key) { d_->put(key, Value(value)); }
void KeyedArchiver::encodeInt64_forKey(std::int64_t value, const std::string& key) { d_->put(key, Value(value)); }
void KeyedArchiver::encodeDouble_forKey(double value, const std::string& key) { d_->put(key, Value(value)); }
void KeyedArchiver::encodeBool_forKey(bool value, const std::string& key) { d_->put(key, Value(value)); }
void KeyedArchiver::encodeString_forKey(const std::string& value, const std::string& key) { d_->put(key, Value(value)); }
void KeyedArchiver::encodeData_forKey(const Data& value, const std::string& key) { d_->put(key, Value(value)); }
void KeyedArchiver::encodeData_forKey(Data&& value, const std::string& key) { d_->put(key, Value(std::move(value))); }
void KeyedArchiver::encodeRect_forKey(const Rect& value, const std::string& key)
{
    d_->put(key, Value(stringFromRect(value)));
}

void KeyedArchiver::failWithError(const std::string& reason) { d_->fail(reason); }
bool KeyedArchiver::failed() const { return !d_->error.empty(); }

// ---------------------------------------------------------------------------

class KeyedUnarchiver::Impl {
public:
    KeyedUnarchiver* owner = nullptr;
    // The classes allowed anywhere in the archive, set once by unarchive. The set passed with a
    // single key can narrow this but not widen it.
    ClassSet allowed;
    Limits limits;
    // Points into the property list held by unarchive, innermost object last.
    std::vector<const Dictionary*> stack;
    std::string error;
    int depth = 0;

    void fail(const std::string& reason)
    {
        if (error.empty()) error = reason;
    }

    // Answers nil both on failure and for an object whose factory gave null, so callers check
    // error and not the result.
    Value decode(const Value& v, const ClassSet& classes)
    {
        if (!error.empty()) return {};
        DepthGuard guard(depth);
        // The root is level 1, so with a limit of 64 the 65th level fails.
        if (depth > limits.maxDepth) {
            fail("the archive nests deeper than " + std::to_string(limits.maxDepth) + " levels");
            return {};
        }
        if (v.isArray()) {
            Array out;
            out.reserve(v.arrayValue().size());
            for (const auto& e : v.arrayValue()) {
                Value d = decode(e, classes);
                if (!error.empty()) return {};
                out.push_back(std::move(d));
            }
            return Value(std::move(out));
        }
        if (!v.isDictionary()) return v;
        const Dictionary& dict = v.dictionaryValue();
        auto cls = dict.find("$class");
        if (cls == dict.end()) return plainDictionary(dict, classes);
        if (!cls->second.isString()) {
            fail("an archived object has a class name that is not a string");
            return {};
        }
        const std::string& name = cls->second.stringValue();
        // Handled before the class checks, so callers need not list the dictionary wrapper among
        // their allowed classes.
        if (name == kDictionaryClass) {
            const Value& entries = v["$entries"];
            if (!entries.isDictionary()) {
                fail("an archived dictionary has no entries");
                return {};
            }
            // The entries skip decode and its "$class" lookup, so a "$class" key among them comes
            // back as ordinary data.
            return plainDictionary(entries.dictionaryValue(), classes);
        }
        // If the caller allows only "Album" and its factory asks for a "Photo", the photo is
        // refused until the caller's set lists both. No factory runs before its class name has
        // passed this test.
        if (!classes.count(name) || !allowed.count(name)) {
            fail("the archive holds an object of class " + name + ", which is not allowed here");
            return {};
        }
        CodingFactory factory = factoryFor(name);
        if (!factory) {
            fail("class " + name + " cannot be unarchived");
            return {};
        }
        // Makes this record the one the factory's keyed calls read. Nested objects stack theirs on
        // top and remove them before returning here.
        stack.push_back(&dict);
        ObjectRef obj = factory(*owner);
        stack.pop_back();
        // An object built after a failed key is dropped here, so a factory need not check failed()
        // itself.
        if (!error.empty()) return {};
        return obj ? Value(std::move(obj)) : Value();
    }

    // Keeps every key, those beginning with "$" included. The level was already counted by the
    // decode call that leads here; each value adds its own.
    Value plainDictionary(const Dictionary& dict, const ClassSet& classes)
    {
        Dictionary out;
        for (const auto& [k, e] : dict) {
            Value d = decode(e, classes);
            if (!error.empty()) return {};
            out.emplace(k, std::move(d));
        }
        return Value(std::move(out));
    }

    const Value* find(const std::string& key) const
    {
        if (stack.empty()) return nullptr;
        auto it = stack.back()->find(key);
        // Hides the format's own keys from factories, matching the keys put refuses to write.
        if (it == stack.back()->end() || key.empty() || key[0] == '$') return nullptr;
        return &it->second;
    }

    // The value of a key when it is of the kind is() accepts; another kind fails
    // the decoding, saying that the key does not hold `what`.
    const Value* typed(const std::string& key, bool (Value::*is)() const, const char* what)
    {
        // Null means either an absent key or a wrong kind. Callers answer their default for both,
        // but only the wrong kind sets the error.
        const Value* v = find(key);
        if (v && !(v->*is)()) {
            fail("\"" + key + "\" does not hold " + what);
            return nullptr;
        }
        return v;
    }

    std::optional<std::int64_t> number(const std::string& key)
    {
        const Value* v = find(key);
        if (!v) return std::nullopt;
        // Being a number is not enough: one that toInteger cannot convert fails too, rather than
        // being rounded or cut.
        if (!v->isNumber() || !v->toInteger()) {
            fail("\"" + key + "\" does not hold an integer");
            return std::nullopt;
        }
        return v->toInteger();
    }

    Result<Value> unarchive(const ClassSet& classes, const Data& data)
    {
        // Checked before parsing, so an oversized archive never reaches the property-list reader.
        if (data.size() > limits.maxBytes)
            return Error::withMessage("the archive is larger than " + std::to_string(limits.maxBytes) + " bytes");
        auto plist = PropertyList::read(data);
        if (!plist) return Error::withMessage("damaged archive: " + plist.errorMessage());
        const Value& top = *plist;
        // The version must match exactly; there is no reading of other versions.
        if (top["$archiver"] != Value(kArchiverName) || top["$version"] != Value(kArchiveVersion) ||
            !top.contains("$root"))
            return Error::withMessage("not a keyed archive of this format");
        // Must be set before decode, which consults it for each object.
        allowed = classes;
        Value root = decode(top["$root"], classes);
        if (!error.empty()) return Error::withMessage(error);
        // A root whose factory answers null without failing the coder is a success holding nil.
        return root;
    }
};

KeyedUnarchiver::KeyedUnarchiver() : d_(std::make_unique<Impl>()) { d_->owner = this; }
KeyedUnarchiver::~KeyedUnarchiver() = default;

Result<Value> KeyedUnarchiver::unarchivedObjectOfClasses_fromData(const ClassSet& classes, const Data& data,
                                                                  const Limits& limits)
{
    KeyedUnarchiver u;
    u.d_->limits = limits;
    return u.d_->unarchive(classes, data);
}

Result<Value> KeyedUnarchiver::unarchivedObjectOfClasses_fromFile(const ClassSet& classes, const std::string& path,
                                                                  const Limits& limits)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Error::fromErrno("cannot read " + path);
    // The size from stat is what the limit and the buffer rely on, and it means little for pipes
    // or devices.
    if (!S_ISREG(st.st_mode)) return Error::withMessage("not a regular file: " + path);
    // Refuses a large file before memory is allocated for it.
    if (static_cast<std::uint64_t>(st.st_size) > limits.maxBytes)
        return Error::withMessage("the archive " + path + " is larger than " + std::to_string(limits.maxBytes) + " bytes");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error::fromErrno("cannot open " + path);
    Data data(static_cast<size_t>(st.st_size));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // The file may have shrunk since stat, so only the bytes really read are kept; bytes added
    // since then are not read.
    data.resize(static_cast<size_t>(in.gcount()));
    return unarchivedObjectOfClasses_fromData(classes, data, limits);
}

// True for a value of any kind, so a typed read of the key can still fail.
bool KeyedUnarchiver::containsValueForKey(const std::string& key) const { return d_->find(key) != nullptr; }

Value KeyedUnarchiver::decodeObjectOfClasses_forKey(const ClassSet& classes, const std::string& key)
{
    const Value* v = d_->find(key);
    if (!v) return {};
    // Runs inside the factory called by an outer decode, so the depth continues from there and
    // objects nested through factories count towards the limit.
    return d_->decode(*v, classes);
}

// An absent key and a stored 0 look alike here; containsValueForKey tells them apart.
std::int64_t KeyedUnarchiver::decodeIntForKey(const std::string& key) { return d_->number(key).value_or(0); }
std::int64_t KeyedUnarchiver::decodeInt64ForKey(const std::string& key) { return d_->number(key).value_or(0); }

std::int32_t KeyedUnarchiver::decodeInt32ForKey(const std::string& key)
{
    auto v = d_->number(key);
    if (!v) return 0;
    // 2147483648 fails the decoding instead of wrapping round to a negative number.
    if (*v < INT32_MIN || *v > INT32_MAX) {
        d_->fail("\"" + key + "\" does not fit in 32 bits");
        return 0;
    }
    return static_cast<std::int32_t>(*v);
}

double KeyedUnarchiver::decodeDoubleForKey(const std::string& key)
{
    // Uses the same kind test as the integer readers, so a stored integer is accepted as a double.
    const Value* v = d_->typed(key, &Value::isNumber, "a number");
    return v ? v->realValue() : 0;
}

bool KeyedUnarchiver::decodeBoolForKey(const std::string& key)
{
    // Any number is accepted, not only a stored boolean.
    const Value* v = d_->typed(key, &Value::isNumber, "a number");
    return v ? v->boolValue() : false;
}

std::string KeyedUnarchiver::decodeStringForKey(const std::string& key)
{
    const Value* v = d_->typed(key, &Value::isString, "a string");
    return v ? v->stringValue() : std::string();
}

// Unlike decodeDataForKey, a value of another kind sets no error, so a factory that needs the
// bytes must fail the coder itself. The pointer leads into the parsed archive and must not be kept
// in the finished object. length may be null.
const std::uint8_t* KeyedUnarchiver::decodeBytesForKey_returnedLength(const std::string& key, std::size_t* length)
{
    const Value* v = d_->find(key);
    const bool data = v && v->isData();
    if (length) *length = data ? v->dataValue().size() : 0;
    return data ? v->dataValue().data() : nullptr;
}

Data KeyedUnarchiver::decodeDataForKey(const std::string& key)
{
    const Value* v = d_->typed(key, &Value::isData, "data");
    return v ? v->dataValue() : Data();
}

Rect KeyedUnarchiver::decodeRectForKey(const std::string& key)
{
    const Value* v = d_->find(key);
    if (!v) return {};
    // A value that is not a string and a string that does not parse end in the same error, while
    // an absent key gives the zero rectangle without one.
    auto r = v->isString() ? rectFromString(v->stringValue()) : std::nullopt;
    if (!r) {
        d_->fail("\"" + key + "\" does not hold a rectangle");
        return {};
    }
    return *r;
}

// Does not interrupt the factory, which still has to return; decode then discards whatever it
// made.
void KeyedUnarchiver::failWithError(const std::string& reason) { d_->fail(reason); }
bool KeyedUnarchiver::failed() const { return !d_->error.empty(); }
const std::string& KeyedUnarchiver::error() const { return d_->error; }

} // namespace pf
