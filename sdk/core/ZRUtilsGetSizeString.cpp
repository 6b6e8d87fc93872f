/*
 * Picks the unit by size and formats the number without regard to the locale, so the decimal mark
 * is a point; a unit missing from the localisation table falls back to English.
 */
#include "sdk/core/ZRUtilsGetSizeString.h"

#include "sdk/core/ZRLocalize.h"

#include <charconv>

namespace {

std::string unit(const char* id, const char* english)
{
    ZRLocalize* l = ZRLocalize::getLocalizeObject();
    return l && l->hasLocalizedString(id) ? l->getLocalizedStringWithReplaceEscape(id) : std::string(english);
}

} // namespace

std::string ZRUtilsGetSizeString(std::uint64_t bytes)
{
    // Integer division rounds down: 1023 bytes give 0 and 1048575 bytes give 1023.
    if (bytes < 1024 * 1024)
        return std::to_string(bytes / 1024) + " " + unit("IDGZ_UNIT_KB", "KB");
    const bool giga = bytes >= 1024ull * 1024 * 1024;
    const double v = double(bytes) / (giga ? 1024.0 * 1024 * 1024 : 1024.0 * 1024);
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr) + " " + (giga ? unit("IDGZ_UNIT_GB", "GB") : unit("IDGZ_UNIT_MB", "MB"));
}
