// The multi-picture index (CIPA DC-007) of MPO files.
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImagingInternal.h"

#include <cstring>

namespace zrimaging {

namespace {
// A view of the index bytes in either byte order. u16 and u32 do no bounds check themselves, so a
// position taken from the file has to pass ok() first.
struct Reader {
    const uint8_t* p;
    std::size_t n;
    bool little;
    // Testing at <= n first keeps n - at from wrapping, and at + len is never formed, so a huge
    // length cannot overflow into an accepted one.
    bool ok(std::size_t at, std::size_t len) const { return at <= n && len <= n - at; }
    uint16_t u16(std::size_t at) const
    {
        return little ? uint16_t(p[at] | p[at + 1] << 8) : uint16_t(p[at] << 8 | p[at + 1]);
    }
    uint32_t u32(std::size_t at) const
    {
        return little ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24
                      : uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | uint32_t(p[at + 3]);
    }
};
} // namespace

// Walks the JPEG segments from the start of the file until it meets the index. out is written only
// after the directory has been accepted, so a false result leaves it as it was. On true, entries
// may hold fewer items than numberOfImages, because unusable ones are dropped.
bool parseMPIndex(const uint8_t* bytes, std::size_t size, ZRMPProperty& out)
{
    if (!bytes || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    std::size_t pos = 2;
    while (pos + 4 <= size) {
        if (bytes[pos] != 0xFF)
            return false;
        const uint8_t marker = bytes[pos + 1];
        if (marker == 0xD9 || marker == 0xDA)
            return false; // no index before the picture data
        // The length counts its own two bytes but not the two marker bytes, so the segment ends at
        // pos + 2 + len and anything under 2 is malformed.
        const std::size_t len = std::size_t(bytes[pos + 2]) << 8 | bytes[pos + 3];
        if (len < 2 || pos + 2 + len > size)
            return false;
        // APP2 segments also carry other data such as ICC profiles, so the signature decides. The
        // minimum of 14 is the length field (2), the signature (4) and the header (8), which makes
        // the reads up to r.u32(4) fit.
        if (marker == 0xE2 && len >= 2 + 4 + 8 && std::memcmp(bytes + pos + 4, "MPF\0", 4) == 0) {
            const std::size_t tiff = pos + 8; // offsets of the index count from here
            // len - 6 removes the length field and the signature, which confines the reader to
            // this segment even when more file follows.
            Reader r{bytes + tiff, len - 6, false};
            if (std::memcmp(r.p, "II*\0", 4) == 0)
                r.little = true;
            else if (std::memcmp(r.p, "MM\0*", 4) != 0)
                return false;
            const std::size_t ifd = r.u32(4);
            if (!r.ok(ifd, 2))
                return false;
            const uint16_t count = r.u16(ifd);
            if (!r.ok(ifd + 2, std::size_t(count) * 12))
                return false;
            uint32_t number = 0, entryCount = 0, entryOffset = 0;
            for (uint16_t i = 0; i < count; ++i) {
                // A directory entry is 12 bytes: tag (2), type (2), count (4) and value or offset
                // (4), hence the reads at e + 4 and e + 8.
                const std::size_t e = ifd + 2 + std::size_t(i) * 12;
                const uint16_t tag = r.u16(e);
                if (tag == 0xB001)
                    number = r.u32(e + 8);
                else if (tag == 0xB002) {
                    entryCount = r.u32(e + 4);
                    entryOffset = r.u32(e + 8);
                }
            }
            if (number == 0 || entryCount != number * 16 || !r.ok(entryOffset, entryCount))
                return false;
            out.numberOfImages = number;
            out.entries.clear();
            for (uint32_t i = 0; i < number; ++i) {
                const std::size_t e = entryOffset + std::size_t(i) * 16;
                ZRMPEntry entry;
                entry.attribute = r.u32(e);
                entry.size = r.u32(e + 4);
                const uint32_t offset = r.u32(e + 8);
                // The first picture starts the file; the others count from the index's header.
                entry.offset = i == 0 ? 0 : uint64_t(tiff) + offset;
                // The size is compared with the room left after the offset, not added to it. With
                // size 1000 and offset 900, an entry of 100 bytes stays and one of 101 is dropped.
                if (entry.size == 0 || entry.offset > size || entry.size > size - entry.offset)
                    continue;
                out.entries.push_back(entry);
            }
            return true;
        }
        pos += 2 + len;
    }
    return false;
}

} // namespace zrimaging
