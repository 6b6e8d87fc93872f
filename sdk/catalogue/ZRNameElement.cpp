/*
 * Builds a file name by asking five elements in turn for their text, joining the texts and
 * appending the file's own extension. An element is a type string plus a dictionary of values, and
 * which values matter depends on the type. Rules travel to and from the user defaults as nested
 * dictionaries: archive writes them, while ruleWithArchive and elementWithArchive check the shape
 * and answer nullptr when it does not fit. No slot of a composite is ever null, which the joining
 * and archiving loops rely on.
 */
#include "sdk/catalogue/ZRNameElement.h"

#include "platform/UserDefaults.h"

#include <cstdio>
#include <ctime>

namespace {

// These keys are the stored format: with another "type" or "slots" key, rules saved before would
// no longer be read.
constexpr const char* kTypeKey = "type";
constexpr const char* kValuesKey = "values";
constexpr const char* kSlotsKey = "slots";

// The seconds already hold local wall-clock time, so they are split as if UTC; localtime_r would
// shift them by the zone a second time. 52205 gives 14:30:05.
std::tm wallClock(std::int64_t seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    return tm;
}

// Cuts at the last dot, so "a.tar.gz" gives "a.tar"; a leading dot does not count, so ".profile"
// stays whole.
std::string stem(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Uses the same test as stem, so the two parts joined always give back the name. The dot belongs
// to the extension.
std::string extension(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

} // namespace

const std::array<const char*, 6>& ZRNameElement::types()
{
    static const std::array<const char*, 6> all{kTypeNone,         kTypeFileName, kTypeShootingDate,
                                                kTypeShootingTime, kTypeSequence, kTypeString};
    return all;
}

pf::Value ZRNameElement::valueForKey(const std::string& key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? pf::Value() : it->second;
}

std::string ZRNameElement::textForContext(const ZRNameContext& c) const
{
    char buf[32];
    // When both dates are 0 the text is that of the epoch, 19700101 or 000000.
    const std::int64_t date = c.shootingDate ? c.shootingDate : c.importDate;
    if (type_ == kTypeFileName)
        return stem(c.fileName);
    if (type_ == kTypeShootingDate || type_ == kTypeShootingTime) {
        const std::tm tm = wallClock(date);
        std::strftime(buf, sizeof buf, type_ == kTypeShootingDate ? "%Y%m%d" : "%H%M%S", &tm);
        return buf;
    }
    if (type_ == kTypeSequence) {
        const pf::Value d = valueForKey("digits");
        // A value that is missing, not an integer or outside 1 to 9 falls back to 4.
        long digits = d.isInteger() ? long(d.integerValue()) : 4;
        if (digits < 1 || digits > 9)
            digits = 4;
        // The width is a minimum: with 4 digits, 7 gives "0007" and 12345 stays "12345". The
        // largest 64-bit number has 20 digits, which fits buf.
        std::snprintf(buf, sizeof buf, "%0*llu", int(digits), static_cast<unsigned long long>(c.sequence));
        return buf;
    }
    if (type_ == kTypeString) {
        const pf::Value s = valueForKey("string");
        return s.isString() ? s.stringValue() : std::string();
    }
    // "NONE" ends here, and so does an unknown type, which adds nothing to the name.
    return {};
}

pf::Value ZRNameElement::archive() const
{
    return pf::Value(pf::Dictionary{{kTypeKey, pf::Value(type_)}, {kValuesKey, pf::Value(values_)}});
}

std::shared_ptr<ZRNameElement> ZRNameElement::elementWithArchive(const pf::Value& archive)
{
    if (!archive.isDictionary())
        return nullptr;
    const auto& d = archive.dictionaryValue();
    auto type = d.find(kTypeKey);
    if (type == d.end() || !type->second.isString())
        return nullptr;
    // The type is not checked against the known ones, and missing values are accepted; only a
    // missing or non-string type refuses the element.
    auto e = std::make_shared<ZRNameElement>(type->second.stringValue());
    if (auto values = d.find(kValuesKey); values != d.end() && values->second.isDictionary())
        for (const auto& [k, v] : values->second.dictionaryValue())
            e->setValue_forKey(v, k);
    return e;
}

ZRCompositeNameElement::ZRCompositeNameElement()
{
    for (auto& s : slots_)
        s = std::make_shared<ZRNameElement>();
}

std::shared_ptr<ZRCompositeNameElement> ZRCompositeNameElement::importRule()
{
    auto rule = std::make_shared<ZRCompositeNameElement>();
    rule->setElement_atIndex(std::make_shared<ZRNameElement>(ZRNameElement::kTypeFileName), 0);
    for (std::size_t i : {std::size_t(1), std::size_t(3)}) {
        auto text = std::make_shared<ZRNameElement>(ZRNameElement::kTypeString);
        text->setValue_forKey(pf::Value(std::string()), "string");
        rule->setElement_atIndex(text, i);
    }
    return rule;
}

void ZRCompositeNameElement::setElement_atIndex(std::shared_ptr<ZRNameElement> element, std::size_t index)
{
    // An index past the last slot is ignored, and a null element becomes a "NONE" one, so the
    // slots stay non-null.
    if (index < kSlotCount)
        slots_[index] = element ? std::move(element) : std::make_shared<ZRNameElement>();
}

std::string ZRCompositeNameElement::nameForContext(const ZRNameContext& context) const
{
    std::string name;
    for (const auto& s : slots_)
        name += s->textForContext(context);
    // Runs on the joined text, so it covers characters from a string element as well as from the
    // file name. It must come before the extension is added.
    for (char& ch : name)
        if (ch == '/' || ch == '\0')
            ch = '_';
    // A rule of five empty elements thus leaves "IMG_1.jpg" as it is.
    if (name.empty() || name == "." || name == "..")
        name = stem(context.fileName);
    return name + extension(context.fileName);
}

pf::Value ZRCompositeNameElement::archive() const
{
    pf::Array slots;
    for (const auto& s : slots_)
        slots.push_back(s->archive());
    return pf::Value(pf::Dictionary{{kSlotsKey, pf::Value(slots)}});
}

std::shared_ptr<ZRCompositeNameElement> ZRCompositeNameElement::ruleWithArchive(const pf::Value& archive)
{
    if (!archive.isDictionary())
        return nullptr;
    auto it = archive.dictionaryValue().find(kSlotsKey);
    if (it == archive.dictionaryValue().end() || !it->second.isArray() || it->second.arrayValue().size() != kSlotCount)
        return nullptr;
    auto rule = std::make_shared<ZRCompositeNameElement>();
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        auto e = ZRNameElement::elementWithArchive(it->second.arrayValue()[i]);
        // One unreadable slot refuses the whole rule, since a partly read rule would give other
        // names than the stored one.
        if (!e)
            return nullptr;
        rule->setElement_atIndex(e, i);
    }
    return rule;
}

std::shared_ptr<ZRCompositeNameElement> ZRCompositeNameElement::readUserDefault(pf::UserDefaults& defaults,
                                                                                const std::string& key)
{
    return ruleWithArchive(defaults.objectForKey(key));
}

void ZRCompositeNameElement::writeUserDefault(pf::UserDefaults& defaults, const std::string& key) const
{
    defaults.setObject_forKey(archive(), key);
}
