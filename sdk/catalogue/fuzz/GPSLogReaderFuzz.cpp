// Fuzz target of the GPS-log readers (NMEA 0183 and GPX, with the bounded XML reader).
//
// Any input must read or answer a reason without crashing; what reads holds only points in range.
#include "sdk/catalogue/TevGPSLogReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto r = TevGPSLogReader::readContents(bytes);
    if (!r) {
        if (r.errorMessage().empty()) std::abort();
        return 0;
    }
    for (const auto& p : r->points)
        if (!(std::fabs(p.latitude) <= 90) || !(std::fabs(p.longitude) <= 180)) std::abort();
    return 0;
}
