// ZRStringFormatter: a text field's limit of characters (Unicode code points),
// optionally on a single line (a text with a line end is refused).
#pragma once

#include "platform/ui/Formatter.h"

class ZRStringFormatter : public pf::LengthLimitFormatter {
public:
    explicit ZRStringFormatter(std::size_t maxLength, bool singleLine = false)
        : pf::LengthLimitFormatter(maxLength, Unit::Characters), singleLine_(singleLine)
    {
    }
    std::string className() const override { return "ZRStringFormatter"; }
    std::size_t maxLength() const { return maximumLength(); }
    bool isSingleLineMode() const { return singleLine_; }
    void setSingleLineMode(bool on) { singleLine_ = on; }
    bool isPartialStringValid(const std::string& partial) const override
    {
        if (singleLine_ && partial.find_first_of("\r\n") != std::string::npos)
            return false;
        return pf::LengthLimitFormatter::isPartialStringValid(partial);
    }

private:
    bool singleLine_;
};
