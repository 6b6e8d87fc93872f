// TevConstellationInfo: what the software-update check knows of this installation:
// the application's version, the system, the machine type and when the
// information was last saved. saveConstellationDictionary writes it as a
// property list ("ConstellationInfo.plist" in the application's support folder),
// atomically; the update check reads it back.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/Value.h"

#include <string>

class TevConstellationInfo : public pf::Object {
public:
    TevConstellationInfo();
    explicit TevConstellationInfo(std::string filePath);
    std::string className() const override { return "TevConstellationInfo"; }

    static std::string defaultFilePath();
    const std::string& filePath() const { return path_; }

    // The current information (a new dictionary each time).
    pf::Dictionary constellationDictionary() const;
    pf::Status saveConstellationDictionary(const pf::Dictionary& dictionary) const;
    // The saved dictionary; empty when none was saved or the file is damaged.
    pf::Dictionary savedConstellationDictionary() const;

private:
    std::string path_;
};
