#include "sdk/core/ZRInformation.h"

#include "platform/Folders.h"

#include <cstdlib>
#include <initializer_list>
#include <mutex>

namespace {

constexpr const char* kVersion = "3.0.0";

pf::Value fileType(const char* text, std::initializer_list<const char*> extensions)
{
    pf::Array list;
    for (const char* e : extensions)
        list.emplace_back(e);
    return pf::Value(pf::Dictionary{{"string", pf::Value(text)}, {"extensions", pf::Value(std::move(list))}});
}

} // namespace

ZRInformation* ZRInformation::createInformationObject()
{
    return getInformationObject();
}

ZRInformation* ZRInformation::getInformationObject()
{
    static ZRInformation* shared = new ZRInformation();
    return shared;
}

std::string ZRInformation::getApplicationName() const
{
    return TevApplicationName;
}

std::string ZRInformation::getVersion() const
{
    return kVersion;
}

std::string ZRInformation::getVersionForWeb() const
{
    return kVersion;
}

std::string ZRInformation::getLanguageName() const
{
    return "ENU";
}

std::string ZRInformation::regionCodeOfLocaleName(const std::string& localeName)
{
    // language[_territory][.codeset][@modifier]
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    const auto underscore = name.find('_');
    if (underscore == std::string::npos)
        return {};
    const std::string territory = name.substr(underscore + 1);
    if (territory.size() != 2)
        return {};
    for (char c : territory)
        if (c < 'A' || c > 'Z')
            return {};
    return territory;
}

std::string ZRInformation::regionCodeStringOfCurrentUser() const
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return regionCodeOfLocaleName(value);
    }
    return {};
}

pf::Array ZRInformation::getDealedImageFileTypes() const
{
    return {
        fileType("JPEG", {"jpg", "jpeg", "jpe"}),
        fileType("TIFF", {"tif", "tiff"}),
        fileType("RAW", {"3fr", "arw", "cr2", "cr3", "crw", "dng", "erf", "iiq", "kdc", "mef", "mos", "mrw",
                         "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"}),
    };
}

pf::Array ZRInformation::getDealedMovieFileTypes() const
{
    return {
        fileType("MOV", {"mov"}),
        fileType("MP4", {"mp4", "m4v"}),
        fileType("AVI", {"avi"}),
    };
}

pf::Array ZRInformation::getDealedSoundFileTypes() const
{
    return {fileType("WAV", {"wav"})};
}

std::string ZRInformation::catalogueParentFolder()
{
    std::string support = pf::folderPath(pf::FolderKind::ApplicationSupport);
    if (support.empty())
        support = pf::homeDirectory() + "/.local/share";
    return support + "/" + TevVendorName;
}

std::string ZRInformation::defaultDBDirectory()
{
    const std::string path = catalogueParentFolder() + "/" + TevApplicationName;
    const std::string home = pf::homeDirectory();
    if (!home.empty() && home != "/" && path.compare(0, home.size() + 1, home + "/") == 0)
        return "~" + path.substr(home.size());
    return path;
}
