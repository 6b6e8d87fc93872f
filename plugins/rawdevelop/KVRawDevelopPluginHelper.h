// KVRawDevelopPluginHelper: class operations of the RAW development function that
// need no session: the parts of a camera model name, the camera series test, the
// model name of a file and the value field of a palette's column header.
#pragma once

#include "platform/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class TextField;
class View;
} // namespace pf
class TevImgProperty;

extern const char* const kKVRawDevelopPluginKeyModelName;
extern const char* const kKVRawDevelopPluginKeyModelPrefix;
extern const char* const kKVRawDevelopPluginKeyModelNumber;
extern const char* const kKVRawDevelopPluginKeyModelSuffix;

class KVRawDevelopPluginHelper {
public:
    // {name: the whole text, prefix: before the first "-", number: the integer after
    // it, suffix: the rest}; a step that fails ends the parse with what it has.
    static pf::Dictionary parseModelName(const std::string& text);
    // YES for a model of prefix "V" (any case) numbered 1 to 9, 30 to 99, or 100 and above.
    static bool isVaskSeriesWithImageProperty(const TevImgProperty* property);
    static std::optional<std::string> modelNameWithFile(const std::string& path);
    // A right-aligned 11-point label across the header, 14 points high, centred.
    static std::shared_ptr<pf::TextField> makeValueFieldForColumnHeaderView(pf::View& header);
};
