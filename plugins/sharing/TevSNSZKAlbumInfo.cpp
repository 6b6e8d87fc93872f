/*
 * Reads an album's values from its event node on each call; without a node or child the text is
 * empty.
 */
#include "plugins/sharing/TevSNSZKAlbumInfo.h"

#include <charconv>

std::string TevSNSZKAlbumInfo::childText(const char* name) const
{
    if (!eventNode_)
        return {};
    auto child = eventNode_->childNodeWithName(name);
    return child ? child->text() : std::string();
}

std::uint32_t TevSNSZKAlbumInfo::imageCount() const
{
    const std::string s = childText("eventImageNumber");
    std::uint32_t n = 0;
    // Parsing stops at the first non-digit, so "12a" gives 12; empty text, "-1" or a number beyond
    // 32 bits gives 0.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() ? n : 0;
}
