/*
 * Classifies a file by comparing its first 4096 bytes with known signatures, and falls back on a
 * table of extensions when the file cannot be read or nothing matches. The extension also takes
 * part in the content test, because a TIFF structure alone does not tell a camera RAW file from an
 * ordinary TIFF. The resulting type code is then reduced to a kind: picture, sound, movie or
 * other. The only shared state is the constant table.
 */
#include "sdk/imaging/ZRUtilsFileType.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string_view>

#include "sdk/imaging/ZRImagingInternal.h"

namespace {

// Keys are lower case and carry no dot, so a lookup must bring the extension in that form.
const std::map<std::string, int32_t>& extensionTable()
{
    static const std::map<std::string, int32_t> table = {
        {"jpg", kZRFileTypeJPEG}, {"jpeg", kZRFileTypeJPEG}, {"jpe", kZRFileTypeJPEG},
        {"tif", kZRFileTypeTIFF}, {"tiff", kZRFileTypeTIFF},
        {"mov", kZRFileTypeMOV}, {"qt", kZRFileTypeMOV},
        {"wav", kZRFileTypeWAV}, {"aif", kZRFileTypeWAV}, {"aiff", kZRFileTypeWAV},
        {"dss", kZRFileTypeDSS}, {"ds2", kZRFileTypeDSS},
        {"bmp", kZRFileTypeBMP},
        {"tvf", kZRFileTypeRAW}, {"tvi", kZRFileTypeRAW}, {"orf", kZRFileTypeRAW}, {"dng", kZRFileTypeRAW},
        {"nef", kZRFileTypeRAW}, {"nrw", kZRFileTypeRAW}, {"cr2", kZRFileTypeRAW}, {"cr3", kZRFileTypeRAW},
        {"crw", kZRFileTypeRAW}, {"arw", kZRFileTypeRAW}, {"srf", kZRFileTypeRAW}, {"sr2", kZRFileTypeRAW},
        {"raf", kZRFileTypeRAW}, {"rw2", kZRFileTypeRAW}, {"pef", kZRFileTypeRAW}, {"srw", kZRFileTypeRAW},
        {"erf", kZRFileTypeRAW}, {"3fr", kZRFileTypeRAW}, {"mrw", kZRFileTypeRAW}, {"x3f", kZRFileTypeRAW},
        {"kdc", kZRFileTypeRAW}, {"dcr", kZRFileTypeRAW}, {"iiq", kZRFileTypeRAW}, {"rwl", kZRFileTypeRAW},
        {"mp3", kZRFileTypeMP3},
        {"m4a", kZRFileTypeAAC}, {"aac", kZRFileTypeAAC},
        {"avi", kZRFileTypeAVI},
        {"mpg", kZRFileTypeMPEG}, {"mpeg", kZRFileTypeMPEG}, {"mts", kZRFileTypeMPEG}, {"m2ts", kZRFileTypeMPEG},
        {"m2t", kZRFileTypeMPEG},
        {"mp4", kZRFileTypeMP4}, {"m4v", kZRFileTypeMP4},
        {"png", kZRFileTypePNG},
        {"mpo", kZRFileTypeMPO},
        {"log", kZRFileTypeGPSLog}, {"nmea", kZRFileTypeGPSLog}, {"nma", kZRFileTypeGPSLog}, {"gpx", kZRFileTypeGPSLog},
        {"sns", kZRFileTypeSNSLog},
    };
    return table;
}

bool isRawExtension(const std::string& ext)
{
    auto it = extensionTable().find(ext);
    return it != extensionTable().end() && it->second == kZRFileTypeRAW;
}

// Neither reader checks bounds; the caller makes sure that two or four bytes are there. Bytes 01
// 02 give 0x0201 when le is true, else 0x0102.
uint32_t rd16(const uint8_t* p, bool le) { return le ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }
uint32_t rd32(const uint8_t* p, bool le)
{
    // The casts come before the shifts because a byte promotes to int, where a shift by 24 could
    // reach the sign bit.
    return le ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)
              : (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Whether the first IFD of a TIFF structure carries a DNGVersion tag (50706).
bool tiffHasDngVersion(const std::vector<uint8_t>& h)
{
    if (h.size() < 8)
        return false;
    const bool le = h[0] == 'I';
    const uint32_t ifd = rd32(&h[4], le);
    if (ifd + 2 > h.size())
        return false;
    const uint32_t n = rd16(&h[ifd], le);
    for (uint32_t i = 0; i < n; ++i) {
        // Entries of 12 bytes follow a 2-byte count: with the IFD at 8, entry 2 starts at 8 + 2 +
        // 24 = 34. A directory running past the bytes read ends the search with no.
        const std::size_t e = ifd + 2 + std::size_t(i) * 12;
        if (e + 12 > h.size())
            return false;
        if (rd16(&h[e], le) == 50706)
            return true;
    }
    return false;
}

// A JPEG whose APP2 segments hold a multi-picture index.
bool jpegHasMPF(const std::vector<uint8_t>& h)
{
    // Starts behind the two-byte start marker, which the caller has already matched.
    std::size_t pos = 2;
    while (pos + 4 <= h.size()) {
        if (h[pos] != 0xFF)
            return false;
        const uint8_t marker = h[pos + 1];
        // Compressed data follows the start of scan, so there are no more segments to step over.
        if (marker == 0xDA || marker == 0xD9)
            return false;
        const std::size_t len = (std::size_t(h[pos + 2]) << 8) | h[pos + 3];
        if (len < 2)
            return false;
        if (marker == 0xE2 && pos + 8 <= h.size() && std::memcmp(&h[pos + 4], "MPF\0", 4) == 0)
            return true;
        // The length counts its own two bytes but not the marker's two: a length of 16 moves pos
        // by 18. Lengths below 2 were refused above.
        pos += 2 + len;
    }
    return false;
}

int32_t typeByContent(const std::vector<uint8_t>& h, const std::string& ext)
{
    // Answers false when the header is too short. The signatures are string_view literals because
    // several contain zero bytes, at which a plain C string would end.
    auto at = [&](std::size_t off, std::string_view s) {
        return h.size() >= off + s.size() && std::memcmp(&h[off], s.data(), s.size()) == 0;
    };
    using namespace std::string_view_literals;
    if (h.size() >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF)
        return jpegHasMPF(h) ? kZRFileTypeMPO : kZRFileTypeJPEG;
    if (at(0, "II*\0"sv) || at(0, "MM\0*"sv)) {
        if (tiffHasDngVersion(h) || isRawExtension(ext) || at(8, "CR"sv))
            return kZRFileTypeRAW;
        return kZRFileTypeTIFF;
    }
    if (at(0, "IIRO"sv) || at(0, "IIRS"sv) || at(0, "MMOR"sv) || at(0, "IIU\0"sv) || at(0, "FUJIFILMCCD-RAW"sv)
        || at(0, "\0MRM"sv) || at(0, "FOVb"sv))
        return kZRFileTypeRAW;
    if (at(0, "\x89PNG\r\n\x1a\n"sv))
        return kZRFileTypePNG;
    // Two letters alone are a weak sign, so a whole 14-byte BMP file header must be present too.
    if (at(0, "BM"sv) && h.size() >= 14)
        return kZRFileTypeBMP;
    if (at(0, "RIFF"sv) && at(8, "WAVE"sv))
        return kZRFileTypeWAV;
    if (at(0, "RIFF"sv) && at(8, "AVI "sv))
        return kZRFileTypeAVI;
    if (at(0, "FORM"sv) && (at(8, "AIFF"sv) || at(8, "AIFC"sv)))
        return kZRFileTypeWAV;
    // The literals are split because "d" is a hexadecimal digit and would otherwise be read as
    // part of the escape.
    if (at(0, "\x02" "dss"sv) || at(0, "\x03" "ds2"sv))
        return kZRFileTypeDSS;
    // Without an ID3 tag, the mask keeps three sync bits and the two layer bits, which must say
    // Layer III. 0xFB & 0xE6 = 0xE2 matches; 0xF1, an AAC stream, gives 0xE0 and is left to the
    // extension.
    if (at(0, "ID3"sv) || (h.size() >= 2 && h[0] == 0xFF && (h[1] & 0xE6) == 0xE2))
        return kZRFileTypeMP3;
    // The major brand at offset 8 decides; a brand not listed here counts as MP4.
    if (at(4, "ftyp"sv)) {
        if (at(8, "crx "sv))
            return kZRFileTypeRAW;
        if (at(8, "qt  "sv))
            return kZRFileTypeMOV;
        if (at(8, "M4A "sv) || at(8, "M4B "sv))
            return kZRFileTypeAAC;
        return kZRFileTypeMP4;
    }
    // Older QuickTime files have no ftyp atom and begin directly with one of these.
    if (at(4, "moov"sv) || at(4, "mdat"sv) || at(4, "wide"sv) || at(4, "free"sv))
        return kZRFileTypeMOV;
    if (h.size() >= 4 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0xBA)
        return kZRFileTypeMPEG;
    // Transport packets are 188 bytes long and start with 0x47. Three in a row are required, as
    // one such byte proves little.
    if (h.size() >= 377 && h[0] == 0x47 && h[188] == 0x47 && h[376] == 0x47)
        return kZRFileTypeMPEG;
    if (h.size() >= 389 && h[4] == 0x47 && h[196] == 0x47 && h[388] == 0x47)
        return kZRFileTypeMPEG; // 192-byte packets with time codes
    return kZRFileTypeUnknown;
}

} // namespace

int32_t ZRUtilsGetFileTypeByExtension(const std::string& path)
{
    auto it = extensionTable().find(zrimaging::lowerExtension(path));
    return it == extensionTable().end() ? int32_t(kZRFileTypeUnknown) : it->second;
}

int32_t ZRUtilsGetFileType(const std::string& path)
{
    const std::string ext = zrimaging::lowerExtension(path);
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        std::vector<uint8_t> head(4096);
        ssize_t n = ::read(fd, head.data(), head.size());
        ::close(fd);
        // An empty file, or a directory, whose read fails, goes on to the extension. The resize
        // makes the size checks count only bytes really read.
        if (n > 0) {
            head.resize(std::size_t(n));
            const int32_t t = typeByContent(head, ext);
            if (t != kZRFileTypeUnknown)
                return t;
        }
    }
    return ZRUtilsGetFileTypeByExtension(path);
}

int32_t ZRUtilsGetFileKindWithType(int32_t fileType)
{
    switch (fileType) {
    case kZRFileTypeJPEG:
    case kZRFileTypeTIFF:
    case kZRFileTypeBMP:
    case kZRFileTypeRAW:
    case kZRFileTypePNG:
    case kZRFileTypeMPO:
        return kZRFileKindImage;
    case kZRFileTypeWAV:
    case kZRFileTypeDSS:
    case kZRFileTypeMP3:
    case kZRFileTypeAAC:
        return kZRFileKindSound;
    case kZRFileTypeMOV:
    case kZRFileTypeAVI:
    case kZRFileTypeMPEG:
    case kZRFileTypeMP4:
        return kZRFileKindMovie;
    // Logs and unknown types end up here.
    default:
        return kZRFileKindOther;
    }
}

int32_t ZRUtilsGetFileKind(const std::string& path) { return ZRUtilsGetFileKindWithType(ZRUtilsGetFileType(path)); }
