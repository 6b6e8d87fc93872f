// ZRUtilsGetSizeString: a byte count as the user reads it.
#pragma once

#include <cstdint>
#include <string>

// Below 1 MiB whole kilobytes ("512 KB"), else megabytes or, from 1 GiB, gigabytes
// with one decimal ("3.5 MB"); the units come from the localisation table.
std::string ZRUtilsGetSizeString(std::uint64_t bytes);
