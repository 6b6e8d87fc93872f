/*
 * Packs blobs into one byte run and unpacks them; a 300-byte blob, for example, is led by the
 * bytes 2C 01 00 00.
 */
#include "sdk/faceclient/TevFeaturePointRun.h"

#include <cstdint>

void TevFeaturePointRunAppend(pf::Data& run, const pf::Data& blob)
{
    if (blob.empty() || blob.size() > 0xffffffffu)
        return;
    const auto n = static_cast<std::uint32_t>(blob.size());
    for (int i = 0; i < 4; ++i)
        run.push_back(static_cast<std::uint8_t>((n >> (8 * i)) & 0xffu));
    run.insert(run.end(), blob.begin(), blob.end());
}

std::vector<pf::Data> TevFeaturePointRunBlobs(const pf::Data& run)
{
    std::vector<pf::Data> blobs;
    std::size_t at = 0;
    // The subtraction cannot wrap, because at moves forward only by amounts already checked
    // against what is left.
    while (run.size() - at >= 4) {
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= std::uint32_t(run[at + i]) << (8 * i);
        at += 4;
        // Append writes no zero length, so a zero also marks damage.
        if (n == 0 || n > run.size() - at)
            break;
        blobs.emplace_back(run.begin() + static_cast<std::ptrdiff_t>(at),
                           run.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return blobs;
}
