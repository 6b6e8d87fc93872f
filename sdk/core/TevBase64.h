// TevBase64: Base64 (RFC 4648) in its standard and URL-safe alphabets ("-" and "_"
// in place of "+" and "/"), with "=" padding when encoding.
//
// Decoding is strict: padding is optional but must be right when present, and any
// character outside the alphabet (white space included) answers nullopt.
#pragma once

#include "platform/Value.h"

#include <optional>
#include <string>
#include <string_view>

class TevBase64 {
public:
    static std::string encode(const pf::Data& data, bool urlSafe = false);
    static std::optional<pf::Data> decode(std::string_view text, bool urlSafe = false);
};
