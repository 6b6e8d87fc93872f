// TevDebugParam: overrides of built-in thresholds for testing and support,
// read from a property list the user or a tester puts in place by hand.
//
// The file is "$XDG_CONFIG_HOME/TEVARNE/TevDebugParam.plist" (the preferences
// folder), a dictionary of keys to numbers, booleans or strings; it is read
// once when the store is made. Without the file, or with a key the file lacks,
// nothing is overridden and the built-in values hold. A damaged file overrides
// nothing and loadError() says why. Numbers may also be written as strings.
#pragma once

#include "platform/Value.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* TevDebugDBAutoCacheClearSize = "TevDebugDBAutoCacheClearSize";
inline constexpr const char* TevDebugDBAutoCacheClearTarget = "TevDebugDBAutoCacheClearTarget";
inline constexpr const char* TevDebugDBFreeSpaceMin = "TevDebugDBFreeSpaceMin";
inline constexpr const char* TevDebugDBFreeSpaceIgnoreDate = "TevDebugDBFreeSpaceIgnoreDate";

class TevDebugParam {
public:
    TevDebugParam(); // reads defaultFilePath()
    explicit TevDebugParam(const std::string& filePath);

    static std::string defaultFilePath();

    bool hasParameter(const std::string& key) const;
    const pf::Value& parameterForKey(const std::string& key) const;
    // YES only when the parameter is present and true.
    bool boolForKey(const std::string& key) const;
    std::optional<std::int64_t> integerForKey(const std::string& key) const;
    std::optional<double> doubleForKey(const std::string& key) const;

    const std::string& loadError() const { return loadError_; }

private:
    pf::Dictionary parameters_;
    std::string loadError_;
};
