/*
 * Loads a dictionary of overrides from a property list in the constructor and answers typed
 * lookups from it. The typed getters go through parameterForKey, which gives a nil value for an
 * absent key, and then convert what they find. A value that cannot be converted reads as false or
 * as no value.
 */
#include "sdk/core/TevDebugParam.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"

#include <charconv>
#include <cmath>

TevDebugParam::TevDebugParam() : TevDebugParam(defaultFilePath()) {}

TevDebugParam::TevDebugParam(const std::string& filePath)
{
    // An absent file is the normal case, so loadError_ stays empty.
    if (filePath.empty() || !pf::FileManager::defaultManager().fileExistsAtPath(filePath))
        return;
    auto read = pf::PropertyList::readFromFile(filePath);
    if (!read.ok()) {
        loadError_ = filePath + ": " + read.errorMessage();
        return;
    }
    if (!read->isDictionary()) {
        loadError_ = filePath + ": not a dictionary";
        return;
    }
    parameters_ = read->dictionaryValue();
}

std::string TevDebugParam::defaultFilePath()
{
    const std::string preferences = pf::folderPath(pf::FolderKind::Preferences);
    if (preferences.empty())
        return {};
    return preferences + "/TEVARNE/TevDebugParam.plist";
}

bool TevDebugParam::hasParameter(const std::string& key) const
{
    return parameters_.count(key) != 0;
}

const pf::Value& TevDebugParam::parameterForKey(const std::string& key) const
{
    auto it = parameters_.find(key);
    // The reference points into parameters_, so it must not outlive this store.
    return it == parameters_.end() ? pf::nilValue() : it->second;
}

bool TevDebugParam::boolForKey(const std::string& key) const
{
    const pf::Value& v = parameterForKey(key);
    if (v.isString()) {
        const std::string& s = v.stringValue();
        return s == "YES" || s == "yes" || s == "true" || s == "TRUE" || s == "1";
    }
    return v.toBool().value_or(false);
}

std::optional<std::int64_t> TevDebugParam::integerForKey(const std::string& key) const
{
    const pf::Value& v = parameterForKey(key);
    if (v.isString()) {
        const std::string& s = v.stringValue();
        std::int64_t n = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        // from_chars stops at the first character it cannot use, so the end check refuses "12MB".
        // A number too large for 64 bits sets ec.
        if (ec == std::errc() && p == s.data() + s.size() && !s.empty())
            return n;
        return std::nullopt;
    }
    if (v.isReal()) {
        const double d = v.realValue();
        // Casting a double outside the 64-bit range is undefined, so the limit sits just below
        // 2^63, about 9.22e18.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return std::nullopt;
        // The fraction is cut off towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(d);
    }
    return v.isNumber() ? v.toInteger() : std::nullopt;
}

std::optional<double> TevDebugParam::doubleForKey(const std::string& key) const
{
    const pf::Value& v = parameterForKey(key);
    if (v.isString()) {
        const std::string& s = v.stringValue();
        double d = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        // from_chars also reads "inf" and "nan", hence the finite check.
        if (ec == std::errc() && p == s.data() + s.size() && !s.empty() && std::isfinite(d))
            return d;
        return std::nullopt;
    }
    return v.isNumber() ? v.toReal() : std::nullopt;
}
