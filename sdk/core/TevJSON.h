// TevJSON: JSON text (RFC 8259) to and from platform values.
//
// Writing: dictionaries become objects (keys in sorted order), arrays arrays,
// strings escaped strings (UTF-8 kept; quotes, backslashes, control characters
// and U+2028/U+2029 escaped so the text is also safe inside script source),
// booleans true/false, nil null, integers and reals numbers written with
// std::to_chars, so the user's locale never changes a decimal point. Values
// JSON cannot carry (data, dates, object references, non-finite reals, strings
// that are not UTF-8) answer an error.
//
// Reading is strict and bounded: damaged input, invalid UTF-8, lone surrogates,
// trailing text or nesting deeper than kMaxDepth answer an error with the byte
// offset; it never crashes. Whole numbers that fit 64 bits become integers,
// every other number a real.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

class TevJSON {
public:
    static constexpr int kMaxDepth = 512;

    static pf::Result<std::string> jsonRepresentationWithDictionary(const pf::Dictionary& dictionary);
    static pf::Result<std::string> jsonRepresentationWithArray(const pf::Array& array);
    static pf::Result<std::string> jsonRepresentationWithValue(const pf::Value& value);
    static std::string jsonRepresentationWithNumber(std::int64_t number);
    static std::string jsonRepresentationWithNumber(std::uint64_t number);
    static pf::Result<std::string> jsonRepresentationWithNumber(double number);
    static pf::Result<std::string> jsonRepresentationWithString(std::string_view string);

    static pf::Result<pf::Value> decodeString(std::string_view text);
};
