// TevDB4ValueCodec: the compact binary form in which the catalogue stores
// dictionaries (batch parameters, Exif summaries, folder contents).
//
// Every kind of pf::Value but object references round-trips exactly. Decoding
// checks every length against the input, so damaged bytes give nullopt.
#pragma once

#include "platform/Value.h"

#include <optional>

namespace TevDB4ValueCodec {
// nullopt when the value holds an object reference.
std::optional<pf::Data> encode(const pf::Value& value);
std::optional<pf::Value> decode(const pf::Data& data);
} // namespace TevDB4ValueCodec
