// TevUTF8LengthLimitFormatter: a text field takes at most a number of UTF-8 bytes
// while the user types; a longer text is refused and the field keeps what it had.
#pragma once

#include "platform/ui/Formatter.h"

#include <cstddef>

class TevUTF8LengthLimitFormatter : public pf::LengthLimitFormatter {
public:
    explicit TevUTF8LengthLimitFormatter(std::size_t maximumBytes)
        : pf::LengthLimitFormatter(maximumBytes, pf::LengthLimitFormatter::Unit::UTF8Bytes)
    {
    }
    std::string className() const override { return "TevUTF8LengthLimitFormatter"; }
};
