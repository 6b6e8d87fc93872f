/*
 * Splits a camera model name into the parts around its first dash and uses them to tell whether a
 * picture comes from certain V models. The series test takes the name from the picture's EXIF
 * data, passes it through the parser and looks at prefix and number. The functions keep no state
 * between calls, so their order does not matter.
 */
#include "plugins/rawdevelop/KVRawDevelopPluginHelper.h"

#include "sdk/rawdevcontrol/KVRawDevControl.h"

#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/rawdevcontrol/TevImgProperty.h"

#include <cctype>
#include <charconv>
#include <limits>

const char* const kKVRawDevelopPluginKeyModelName = "kKVRawDevelopPluginKeyModelName";
const char* const kKVRawDevelopPluginKeyModelPrefix = "kKVRawDevelopPluginKeyModelPrefix";
const char* const kKVRawDevelopPluginKeyModelNumber = "kKVRawDevelopPluginKeyModelNumber";
const char* const kKVRawDevelopPluginKeyModelSuffix = "kKVRawDevelopPluginKeyModelSuffix";

// "V-30X" gives prefix "V", number 30 and suffix "X"; "V-X" ends with the prefix alone, as no
// digits follow the dash.
pf::Dictionary KVRawDevelopPluginHelper::parseModelName(const std::string& text)
{
    pf::Dictionary out{{kKVRawDevelopPluginKeyModelName, pf::Value(text)}};
    const auto dash = text.find('-');
    // Scanning up to the dash fails when nothing comes before it.
    if (dash == 0)
        return out;
    // Without a dash, substr gets npos as its length, so the whole text becomes the prefix.
    out[kKVRawDevelopPluginKeyModelPrefix] = pf::Value(text.substr(0, dash));
    if (dash == std::string::npos || dash + 1 >= text.size())
        return out;
    std::size_t pos = dash + 1;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    long long number = 0;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    // from_chars accepts a minus sign but neither a plus sign nor leading blanks, so both are
    // skipped beforehand.
    if (first < last && *first == '+')
        ++first;
    auto [end, ec] = std::from_chars(first, last, number);
    // A number outside the 32-bit range ends the parse like a missing one: neither number nor
    // suffix is stored.
    if (ec != std::errc() || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        return out;
    out[kKVRawDevelopPluginKeyModelNumber] = pf::Value(std::int64_t(number));
    if (end >= last)
        return out;
    out[kKVRawDevelopPluginKeyModelSuffix] = pf::Value(std::string(end, last));
    return out;
}

bool KVRawDevelopPluginHelper::isVaskSeriesWithImageProperty(const TevImgProperty* property)
{
    if (!property || !property->exif())
        return false;
    const auto model = property->exif()->stringOfModelname();
    if (!model)
        return false;
    const auto parts = parseModelName(*model);
    auto prefix = parts.find(kKVRawDevelopPluginKeyModelPrefix);
    if (prefix == parts.end() || prefix->second.stringValue().size() != 1 ||
        std::toupper(static_cast<unsigned char>(prefix->second.stringValue()[0])) != 'V')
        return false;
    auto n = parts.find(kKVRawDevelopPluginKeyModelNumber);
    // A missing number counts as 0, which lies in neither range; 10 to 29 fail as well.
    const std::int64_t number = n == parts.end() ? 0 : n->second.integerValue();
    return (number >= 1 && number <= 9) || number >= 30;
}

std::optional<std::string> KVRawDevelopPluginHelper::modelNameWithFile(const std::string& path)
{
    auto property = TevImgProperty::openFile(path);
    if (!property || !property->exif())
        return std::nullopt;
    return property->exif()->stringOfModelname();
}

std::shared_ptr<pf::TextField> KVRawDevelopPluginHelper::makeValueFieldForColumnHeaderView(pf::View& header)
{
    return KVRawDevControl::makeValueFieldForColumnHeaderView(header);
}
