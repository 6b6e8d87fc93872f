// ZRNameElement and ZRCompositeNameElement: naming rules for imported files.
//
// An element gives one part of a name: "NONE" nothing, "FILENAME" the file's own
// name without its extension, "SHOOTINGDATE" the shooting date as 20240517,
// "SHOOTINGTIME" its time as 143005, "SEQUENCE" the file's number in the import,
// four digits unless its value "digits" says otherwise (1 to 9), "STRING" its value
// "string". A composite rule is five elements in a row (the built-in import rule:
// the file name, an empty string, nothing, an empty string, nothing); the name is
// their texts joined, then the file's own extension. An unknown shooting date takes
// the import's date. A name is always one path component: "/" and NUL become "_",
// and a name that would be empty, "." or ".." keeps the file's own name.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class UserDefaults;
}

// What a rule names: the file's own name and its dates (local wall-clock seconds, 0 unknown).
struct ZRNameContext {
    std::string fileName;
    std::int64_t shootingDate = 0;
    std::int64_t importDate = 0;
    std::uint64_t sequence = 1;
};

class ZRNameElement : public pf::Object {
public:
    static constexpr const char* kTypeNone = "NONE";
    static constexpr const char* kTypeFileName = "FILENAME";
    static constexpr const char* kTypeShootingDate = "SHOOTINGDATE";
    static constexpr const char* kTypeShootingTime = "SHOOTINGTIME";
    static constexpr const char* kTypeSequence = "SEQUENCE";
    static constexpr const char* kTypeString = "STRING";
    explicit ZRNameElement(std::string type = kTypeNone) : type_(std::move(type)) {}
    std::string className() const override { return "ZRNameElement"; }
    const std::string& type() const { return type_; }
    void setType(std::string type) { type_ = std::move(type); }
    pf::Value valueForKey(const std::string& key) const;
    void setValue_forKey(const pf::Value& value, const std::string& key) { values_[key] = value; }

    std::string textForContext(const ZRNameContext& context) const;
    pf::Value archive() const;
    static std::shared_ptr<ZRNameElement> elementWithArchive(const pf::Value& archive);

private:
    std::string type_;
    pf::Dictionary values_;

public:
    // Test accessors: called only by tests.
    // Every type, in the order a chooser offers them.
    static const std::array<const char*, 6>& types();
};

class ZRCompositeNameElement : public pf::Object {
public:
    static constexpr std::size_t kSlotCount = 5;

    ZRCompositeNameElement();
    std::string className() const override { return "ZRCompositeNameElement"; }
    // The built-in rule of imports: the file's own name.
    static std::shared_ptr<ZRCompositeNameElement> importRule();

    const std::shared_ptr<ZRNameElement>& elementAtIndex(std::size_t index) const { return slots_.at(index); }
    void setElement_atIndex(std::shared_ptr<ZRNameElement> element, std::size_t index);

    // The new name of a file (with its extension) for the context.
    std::string nameForContext(const ZRNameContext& context) const;

    pf::Value archive() const;
    static std::shared_ptr<ZRCompositeNameElement> ruleWithArchive(const pf::Value& archive);
    // The rule stored under key (nullptr when none or not a rule), and storing one.
    static std::shared_ptr<ZRCompositeNameElement> readUserDefault(pf::UserDefaults& defaults, const std::string& key);
    void writeUserDefault(pf::UserDefaults& defaults, const std::string& key) const;

private:
    std::array<std::shared_ptr<ZRNameElement>, kSlotCount> slots_;
};
