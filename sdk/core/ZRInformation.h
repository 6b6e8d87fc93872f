// ZRInformation: what the application says about itself: its name, versions,
// the language of its texts, the user's region and the file types it handles.
//
// One object per process (createInformationObject makes it, getInformationObject
// answers it and makes it when needed). The language name is the application's
// three-letter code of its localisation ("ENU": the texts are English). The
// region code is the two-letter territory of the user's locale environment
// (LC_ALL, then LC_MESSAGES, then LANG, as "ll_CC.encoding"), empty when the
// locale names none. File-type tables are arrays of dictionaries with "string"
// (the display text) and "extensions" (lower-case extensions without the dot).
// The thumbnail background colours are eleven greys, index 0 white to index 10
// black in steps of a tenth; index 8, the factory choice, is a dark grey. The
// colours are built with the views (sdk/ui); callers include platform/ui/Color.h.
#pragma once

#include "platform/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace pf {
struct Color;
class UserDefaults;
}

// The photo storage service's API base (no trailing "/"), and the online print page.
inline constexpr const char* kTevUDZKAPIURL = "TevUDZKAPIURL";
inline constexpr const char* kTevUDOnlinePrintURL = "TevUDOnlinePrintURL";

inline constexpr const char* TevApplicationName = "TEVARNE Lumio 3";
inline constexpr const char* TevVendorName = "TEVARNE";

class ZRInformation {
public:
    static ZRInformation* createInformationObject();
    static ZRInformation* getInformationObject();

    std::string getApplicationName() const;
    std::string getVersion() const;
    std::string getVersionForWeb() const;
    // The version shown to the user: the bundle's CFBundleShortVersionString, else
    // getVersion(); empty when neither names one.
    std::string displayVersion() const;
    // The region the build is made for (the bundle's "TevDestinationArea"; 0 when
    // unnamed; 3 has firmware and language updates).
    long getDestinationArea() const;
    // The notices of the libraries the application links, one text each.
    std::vector<std::string> getExternalCopyrightInfo() const;
    std::string getLanguageName() const;
    std::string regionCodeStringOfCurrentUser() const;
    // The ISO 3166-1 numeric code of the user's region ("276" for DE), from iso-codes; "0" when unknown.
    std::string geoIDStringOfCurrentUser() const;
    // The numeric code of a two-letter region in the iso-codes table at tablePath; "0" when none.
    static std::string geoIDStringOfRegion(const std::string& alpha2,
                                           const std::string& tablePath = "/usr/share/iso-codes/json/iso_3166-1.json");

    // The photo storage service's API base from the setting "TevUDZKAPIURL" without a
    // trailing "/"; empty unless it is https (or http to a loopback host).
    std::string zkApiURLString() const;
    // The print service's page, the setting "TevUDOnlinePrintURL" (https only), with the
    // photo storage sign-in appended when both values are given; empty when the setting
    // is not https. The settings are read from defaults, the standard ones when none.
    std::string onlinePrintURLWithLoginID_uuid(const std::optional<std::string>& loginID,
                                               const std::optional<std::string>& uuid,
                                               pf::UserDefaults* defaults = nullptr) const;

    pf::Array getDealedImageFileTypes() const;
    pf::Array getDealedMovieFileTypes() const;
    pf::Array getDealedSoundFileTypes() const;

    static constexpr int kThumbViewBackColorCount = 11;
    // The colour of an index of the thumbnail background menu; none outside 0..10.
    std::optional<pf::Color> getThumbViewBackColorByIndex(long index) const;

    // The territory part of a locale name ("de_AT.UTF-8" -> "AT"); empty when none.
    static std::string regionCodeOfLocaleName(const std::string& localeName);

    // The folder that holds the catalogue folder: the vendor's folder in the
    // application-data folder ($XDG_DATA_HOME/TEVARNE), absolute.
    static std::string catalogueParentFolder();
    // The factory catalogue folder: the application's folder inside
    // catalogueParentFolder(), with the home folder written "~".
    static std::string defaultDBDirectory();

private:
    ZRInformation() = default;
};
