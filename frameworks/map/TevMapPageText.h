// TevMapPageText: the map page's text with the tile server filled in.
//
// The page's content policy names the tile server's origin in place of
// "__TILE_ORIGIN__", and the settings block "__MAP_SETTINGS__" receives the
// address template and the attribution as JSON. A template is taken only when it
// is an http or https address whose host holds letters, digits, '.', '-' and at
// most a "{s}" part (the subdomain placeholder, allowed as "*." in the policy);
// anything else gives a page without tiles.
#pragma once

#include <optional>
#include <string>

class TevMapPageText {
public:
    static constexpr const char* kDefaultTileURLTemplate = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    static constexpr const char* kDefaultTileAttribution = "\u00a9 OpenStreetMap contributors";

    // "https://host[:port]" of a usable template (with "*." for "{s}."), else nullopt.
    static std::optional<std::string> tileOriginOfTemplate(const std::string& urlTemplate);
    static std::string pageWithTileSettings(std::string page, const std::string& urlTemplate,
                                            const std::string& attribution);
};
