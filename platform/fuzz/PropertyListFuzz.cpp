// Fuzz target of the property-list reader (XML and binary).
//
// Any input must read or answer a reason without crashing; what reads must write
// again, and what was written must read back to the same bytes when written once more.
#include "platform/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (auto reader : {&pf::PropertyList::readXML, &pf::PropertyList::readBinary}) {
        auto r = reader(bytes);
        if (!r) {
            if (r.errorMessage().empty()) std::abort();
            continue;
        }
        for (auto format : {pf::PropertyListFormat::XML, pf::PropertyListFormat::Binary}) {
            auto w = pf::PropertyList::write(*r, format);
            if (!w) continue; // nil, control characters in XML, dates out of XML's range
            auto again = pf::PropertyList::read(*w);
            if (!again) std::abort();
            auto w2 = pf::PropertyList::write(*again, format);
            if (!w2 || *w2 != *w) std::abort();
        }
    }
    return 0;
}
