// Percent-encoding of a text for a URL's query or path (RFC 3986): every byte but the
// unreserved characters (letters, digits, "-", ".", "_" and "~") as "%" and two
// upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

std::string TevPercentEncoded(std::string_view text);
