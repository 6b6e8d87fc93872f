/*
 * Gathers facts about the application and the system into a dictionary, and stores or reloads such
 * a dictionary as an XML property list at path_. Gathering and saving are separate steps: the
 * caller passes the result of constellationDictionary() to saveConstellationDictionary(). The
 * object holds nothing but the path.
 */
#include "sdk/shellparts/TevConstellationInfo.h"

#include "platform/Path.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/SystemInfo.h"
#include "sdk/core/ZRInformation.h"

TevConstellationInfo::TevConstellationInfo() : TevConstellationInfo(defaultFilePath()) {}

TevConstellationInfo::TevConstellationInfo(std::string filePath) : path_(std::move(filePath)) {}

std::string TevConstellationInfo::defaultFilePath()
{
    return pf::folderPath(pf::FolderKind::ApplicationSupport) + "/" + TevVendorName + "/" + TevApplicationName +
           "/ConstellationInfo.plist";
}

pf::Dictionary TevConstellationInfo::constellationDictionary() const
{
    pf::Dictionary d;
    // Without an information object the four application keys are absent, so readers must not
    // count on them; the system keys are set regardless.
    if (ZRInformation* info = ZRInformation::getInformationObject()) {
        d["ApplicationName"] = pf::Value(info->getApplicationName());
        d["ApplicationVersion"] = pf::Value(info->getVersion());
        d["VersionForWeb"] = pf::Value(info->getVersionForWeb());
        d["Region"] = pf::Value(info->regionCodeStringOfCurrentUser());
    }
    d["SystemName"] = pf::Value(pf::SystemInfo::operatingSystemName());
    d["SystemVersion"] = pf::Value(pf::SystemInfo::operatingSystemVersion());
    d["MachineType"] = pf::Value(pf::SystemInfo::machineType());
    // This is the time the dictionary was built, not the time it was written.
    d["SavedDate"] = pf::Value(pf::Date::now());
    return d;
}

pf::Status TevConstellationInfo::saveConstellationDictionary(const pf::Dictionary& dictionary) const
{
    // Converting before touching the disk means a dictionary that can't be written leaves the
    // existing file as it was.
    auto bytes = pf::PropertyList::writeXML(pf::Value(dictionary));
    if (!bytes)
        return bytes.error();
    pf::FileManager fm;
    // A bare file name has no parent folder, so there is nothing to create.
    if (const std::string folder = pf::path::parent(path_); !folder.empty())
        if (auto st = fm.createDirectoryAtPath_withIntermediateDirectories(folder, true); !st)
            return st;
    return fm.writeData_toFile_atomically(bytes.value(), path_);
}

pf::Dictionary TevConstellationInfo::savedConstellationDictionary() const
{
    auto data = pf::FileManager().contentsAtPath(path_);
    if (!data)
        return {};
    auto value = pf::PropertyList::read(data.value());
    // A missing file, unreadable data and a root that isn't a dictionary all give the same empty
    // result.
    if (!value || !value.value().isDictionary())
        return {};
    return value.value().dictionaryValue();
}
