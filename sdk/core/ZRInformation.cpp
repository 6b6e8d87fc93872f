/*
 * Answers questions about the application from three kinds of source: constants compiled in here,
 * the main bundle's info entries, and the user's environment and settings. The single object
 * carries no data of its own, so each answer is worked out again on every call. The region goes
 * through a chain: an environment variable gives a locale name, the name gives a two-letter
 * territory, and a JSON table turns that into a number. Lookups that find nothing answer an empty
 * text, 0 or "0" instead of an error, so callers must test for these.
 */
#include "sdk/core/ZRInformation.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "sdk/core/TevJSON.h"
#include "sdk/core/TevPercentEncoding.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

#include "platform/Folders.h"

#include <cstdlib>
#include <initializer_list>
#include <mutex>

namespace {

// The one version text behind getVersion() and getVersionForWeb(), and displayVersion() falls back
// to it; changing it changes all three.
constexpr const char* kVersion = "3.0.0";

// Builds one row of the file-type tables, for example string "TIFF" with extensions "tif" and
// "tiff".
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
    // Built on the first call, which C++ makes thread-safe for a local static. The object is never
    // deleted, so the pointer stays good until the process ends and callers must not free it.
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

std::string ZRInformation::displayVersion() const
{
    if (auto bundle = pf::Bundle::mainBundle()) {
        const pf::Value& v = bundle->objectForInfoDictionaryKey("CFBundleShortVersionString");
        // An entry that is no string or is empty counts as missing, so the compiled-in version is
        // shown instead of a blank.
        if (v.isString() && !v.stringValue().empty())
            return v.stringValue();
    }
    return getVersion();
}

long ZRInformation::getDestinationArea() const
{
    // An entry that does not convert to an integer gives 0, the same answer as having no bundle.
    if (auto bundle = pf::Bundle::mainBundle())
        return long(bundle->objectForInfoDictionaryKey("TevDestinationArea").toInteger().value_or(0));
    return 0;
}

std::vector<std::string> ZRInformation::getExternalCopyrightInfo() const
{
    // Neighbouring literals without a comma join into one notice, and the comma ends it. Dropping
    // a comma between two libraries would silently merge their notices into one text.
    return {
        "Qt 6: Copyright (C) The Qt Company Ltd. and other contributors. Used under the GNU Lesser General Public "
        "License version 3.",
        "SQLite: the authors have dedicated the code to the public domain.",
        "LibRaw: Copyright (C) 2008-2024 LibRaw LLC. Used under the GNU Lesser General Public License version 2.1.",
        "Exiv2: Copyright (C) 2004-2024 Exiv2 authors. Used under the GNU General Public License version 2 or later.",
        "LibTIFF: Copyright (c) 1988-1997 Sam Leffler, Copyright (c) 1991-1997 Silicon Graphics, Inc. Used under the "
        "LibTIFF license.",
        "Little CMS: Copyright (c) 1998-2024 Marti Maria Saguer. Used under the MIT License.",
        "libjpeg-turbo: Copyright (C) 2009-2024 D. R. Commander and the Independent JPEG Group. Used under the IJG "
        "License and the Modified (3-clause) BSD License.",
        "OpenCV: Copyright (C) 2000-2024 the OpenCV authors. Used under the Apache License 2.0.",
        "FFmpeg: Copyright (c) 2000-2024 the FFmpeg developers. Used under the GNU Lesser General Public License "
        "version 2.1 or later.",
        "libgphoto2: Copyright (c) 2000-2024 the gphoto team. Used under the GNU Lesser General Public License "
        "version 2.1 or later.",
        "libudev: Copyright (c) systemd contributors. Used under the GNU Lesser General Public License version 2.1 "
        "or later.",
        "QtKeychain: Copyright (c) 2011-2024 Frank Osterfeld and contributors. Used under the Modified (3-clause) "
        "BSD License.",
    };
}

std::string ZRInformation::getLanguageName() const
{
    return "ENU";
}

// Cuts the codeset and modifier off first, then takes what follows the first underscore.
// "sr_RS@latin" gives "RS"; "C" has no underscore and gives empty text.
std::string ZRInformation::regionCodeOfLocaleName(const std::string& localeName)
{
    // language[_territory][.codeset][@modifier]
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    const auto underscore = name.find('_');
    if (underscore == std::string::npos)
        return {};
    const std::string territory = name.substr(underscore + 1);
    // Only two capital ASCII letters pass, so "es_419" and "en_us" both give empty text.
    if (territory.size() != 2)
        return {};
    for (char c : territory)
        if (c < 'A' || c > 'Z')
            return {};
    return territory;
}

std::string ZRInformation::regionCodeStringOfCurrentUser() const
{
    // The first variable that is set and not empty decides, even when it names no territory: with
    // LC_ALL "C" and LANG "de_DE.UTF-8" the answer is empty, not "DE".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return regionCodeOfLocaleName(value);
    }
    return {};
}

// Scans the table's "3166-1" list for the entry whose "alpha_2" equals the given code, case
// included. Each way of failing answers "0", so the result can be read as a number without a
// check.
std::string ZRInformation::geoIDStringOfRegion(const std::string& alpha2, const std::string& tablePath)
{
    // Catches the empty region of a locale without territory before the file is opened.
    if (alpha2.size() != 2)
        return "0";
    std::ifstream in(tablePath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto table = TevJSON::decodeString(text);
    if (!table || !table->isDictionary())
        return "0";
    const pf::Value& list = (*table)["3166-1"];
    if (!list.isArray())
        return "0";
    for (const auto& entry : list.arrayValue()) {
        if (!entry.isDictionary() || entry["alpha_2"] != pf::Value(alpha2))
            continue;
        // The first matching entry settles the result; an entry without a text here ends the
        // search with "0".
        const pf::Value& numeric = entry["numeric"];
        if (!numeric.isString())
            return "0";
        // Decimal without its leading zeros: the caller reads it as an integer.
        long n = 0;
        const std::string& s = numeric.stringValue();
        // For "AT" the table's "040" is parsed to 40 and returned as "40". Text that does not
        // begin with a number gives "0".
        auto r = std::from_chars(s.data(), s.data() + s.size(), n);
        return r.ec == std::errc() ? std::to_string(n) : std::string("0");
    }
    return "0";
}

std::string ZRInformation::geoIDStringOfCurrentUser() const { return geoIDStringOfRegion(regionCodeStringOfCurrentUser()); }

namespace {

bool isLoopbackHTTP(const std::string& url)
{
    // The colon or slash after localhost is part of the prefix, so a longer host name that merely
    // begins with localhost does not match.
    for (const char* prefix : {"http://127.", "http://localhost:", "http://localhost/", "http://[::1]"})
        if (url.rfind(prefix, 0) == 0)
            return true;
    return false;
}

} // namespace

std::string ZRInformation::zkApiURLString() const
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.registerDefaults({{kTevUDZKAPIURL, pf::Value("https://api.zkwevra.tevarne.com")}});
    std::string url = d.stringForKey(kTevUDZKAPIURL);
    if (url.rfind("https://", 0) != 0 && !isLoopbackHTTP(url))
        return {};
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

std::string ZRInformation::onlinePrintURLWithLoginID_uuid(const std::optional<std::string>& loginID,
                                                          const std::optional<std::string>& uuid,
                                                          pf::UserDefaults* defaults) const
{
    // The caller's defaults object is only borrowed for this call; null selects the standard one.
    auto& d = defaults ? *defaults : pf::UserDefaults::standardUserDefaults();
    // The built-in address stands in only when the setting is absent. A setting stored as empty
    // text is kept, fails the https test below and gives an empty result.
    std::string url = d.optionalStringForKey(kTevUDOnlinePrintURL).value_or("https://print.tevarne.example/");
    // The sign-in values never travel over plain http.
    if (url.rfind("https://", 0) != 0)
        return {};
    // One value without the other adds nothing, and the plain page address is returned.
    if (loginID && uuid) {
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += "loginid=" + TevPercentEncoded(*loginID) + "&uuid=" + TevPercentEncoded(*uuid);
    }
    return url;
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
    // Without an application-support folder the path is built from the home directory, using the
    // usual XDG default place.
    std::string support = pf::folderPath(pf::FolderKind::ApplicationSupport);
    if (support.empty())
        support = pf::homeDirectory() + "/.local/share";
    return support + "/" + TevVendorName;
}

std::string ZRInformation::defaultDBDirectory()
{
    const std::string path = catalogueParentFolder() + "/" + TevApplicationName;
    const std::string home = pf::homeDirectory();
    // The slash is part of the compared prefix, so home "/home/a" does not match a path under
    // "/home/ab". With home "/home/a", "/home/a/.local/share" at the start of the path becomes
    // "~/.local/share". An empty or root home leaves the path absolute.
    if (!home.empty() && home != "/" && path.compare(0, home.size() + 1, home + "/") == 0)
        return "~" + path.substr(home.size());
    return path;
}
