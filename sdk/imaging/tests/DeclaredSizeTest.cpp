// Files whose headers declare far more pixels than they hold: the readers refuse
// them (or decode them) without committing memory for pixels never delivered,
// while large pictures that really hold their pixels still open.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Fixtures.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRMakeThumbnail.h"

using namespace fixtures;

namespace {

// 256 MiB lies well below the decoded size of each case: the smallest, 20000 x 12000 with three
// bytes per pixel, would take about 687 MiB.
constexpr long kMemoryLimitKiB = 256 * 1024;

// Forgets the process's peak resident size, then answers the growth of the peak
// over the resident size at the reset, in KiB.
struct PeakMemory {
    long start = 0;
    // Finds a line such as "VmRSS:   1234 kB" by its prefix; stol skips the blanks and stops at
    // the unit. A missing field gives -1.
    static long field(const char* name)
    {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(name, 0) == 0)
                return std::stol(line.substr(std::strlen(name)));
        return -1;
    }
    bool reset()
    {
        // On Linux, writing 5 to clear_refs sets the peak resident size back to the current one.
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        // The stream is buffered, so a refused write shows only after closing, and start must be
        // read after the reset has happened.
        clear.close();
        start = field("VmRSS:");
        return clear.good() && start >= 0;
    }
    // The peak also counts memory already freed again, but not address space that was reserved and
    // left untouched.
    long growth() const { return field("VmHWM:") - start; }
};

void putBig16(std::vector<uint8_t>& b, std::size_t at, int v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// A small real JPEG whose frame header then claims another size.
std::vector<uint8_t> jpegDeclaring(int width, int height, bool gray, bool progressive)
{
    auto bmp = gradient(64, 64);
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(h, bmp->bitmapData(), 64, int(bmp->bytesPerRow()), 64, TJPF_RGB, &out, &size,
                          gray ? TJSAMP_GRAY : TJSAMP_420, 80, progressive ? TJFLAG_PROGRESSIVE : 0),
              0);
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(h);
    // Position 2 skips the start marker. 0xC0 begins a baseline frame header and 0xC2 a
    // progressive one; after marker, length and precision come the height at +5 and the width at
    // +7. Only the header changes, so the scan still holds 64 x 64 pixels.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            putBig16(jpeg, i + 5, height);
            putBig16(jpeg, i + 7, width);
            break;
        }
    }
    return jpeg;
}

uint32_t crc32(const uint8_t* p, std::size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

// The length field counts the body alone, while the checksum covers type and body, which is why
// the two are joined first.
void pngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body)
{
    putBig32(png, uint32_t(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    putBig32(png, crc32(typed.data(), typed.size()));
}

// An RGB PNG declaring width x height whose image data holds two rows of zeros.
std::vector<uint8_t> pngDeclaring(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    putBig32(ihdr, width);
    putBig32(ihdr, height);
    // 8 bits per sample, colour type 2 (RGB), then the standard compression and filter methods and
    // no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    pngChunk(png, "IHDR", ihdr);
    // zlib: one stored block of 64 bytes (a filter byte and black pixels).
    const std::vector<uint8_t> raw(64, 0);
    // The zlib header 78 01, a final stored block, then its length and the complement, low byte
    // first: 64 gives 40 00 and BF FF.
    std::vector<uint8_t> z = {0x78, 0x01, 0x01, uint8_t(raw.size()), 0, uint8_t(~raw.size()), 0xFF};
    z.insert(z.end(), raw.begin(), raw.end());
    putBig32(z, (uint32_t(raw.size()) << 16) | 1u); // Adler-32 of zero bytes: s1 = 1, s2 = n
    pngChunk(png, "IDAT", z);
    pngChunk(png, "IEND", {});
    return png;
}

void putLittle(std::vector<uint8_t>& b, std::size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

// A one-strip TIFF declaring width x height, with 100 bytes of image data.
std::vector<uint8_t> tiffDeclaring(uint32_t width, uint32_t height, uint16_t samples, uint16_t compression,
                                   uint16_t orientation)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    // The directory starts at 8 and its ten entries fill bytes 10 to 129, so neither the sample
    // depths at 480 nor the picture data at 512 overlap it. The zeros after the last entry say
    // that no further directory follows.
    const uint32_t dataOffset = 512, bitsOffset = 480;
    // Tags must ascend in a TIFF directory. Type 3 is a 16-bit value and type 4 a 32-bit one. Rows
    // per strip (278) equals the height, which makes one strip, and its byte count (279) claims
    // the full uncompressed size, computed in 64 bits and capped to fit the field.
    const std::vector<Entry> entries = {
        {256, 4, width},
        {257, 4, height},
        {258, 3, samples == 1 ? 8u : bitsOffset},
        {259, 3, compression},
        {262, 3, samples == 1 ? 1u : 2u},
        {273, 4, dataOffset},
        {274, 3, orientation},
        {277, 3, samples},
        {278, 4, height},
        {279, 4, uint32_t(std::min<uint64_t>(uint64_t(width) * height * samples, 0xFFFFFFFFu))},
    };
    std::vector<uint8_t> b(dataOffset + 100, 0);
    b[0] = 'I', b[1] = 'I', b[2] = 42;
    putLittle(b, 4, 8, 4);
    putLittle(b, 8, uint32_t(entries.size()), 2);
    std::size_t at = 10;
    for (const Entry& e : entries) {
        putLittle(b, at, e.tag, 2);
        putLittle(b, at + 2, e.type, 2);
        // Three 16-bit depths take 6 bytes and do not fit the 4-byte value field, so for RGB the
        // entry has count 3 and holds the offset 480 instead.
        putLittle(b, at + 4, e.tag == 258 && samples > 1 ? samples : 1, 4);
        putLittle(b, at + 8, e.value, e.type == 3 ? 2 : 4);
        at += 12;
    }
    for (int i = 0; i < samples; ++i)
        putLittle(b, bitsOffset + std::size_t(i) * 2, 8, 2);
    return b;
}

TEST(DeclaredSize, FilesClaimingHugePicturesCommitNoMemoryForThem)
{
    TempDir dir;
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"gray.jpg", jpegDeclaring(32767, 32767, true, false)},
        {"colour.jpg", jpegDeclaring(16000, 16000, false, false)},
        {"progressive.jpg", jpegDeclaring(16000, 16000, false, true)},
        {"rgb.png", pngDeclaring(32767, 10000)},
        {"gray.tif", tiffDeclaring(32767, 32767, 1, 1, 1)},
        {"lzw-bottom-up.tif", tiffDeclaring(20000, 12000, 3, 5, 4)},
    };
    PeakMemory peak;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 4096u);
        const std::string path = dir.path(c.name);
        writeAll(path, c.bytes);
        // Reset for each file, so that the peak of one case does not count against the next.
        ASSERT_TRUE(peak.reset()) << "cannot reset the peak resident size";
        auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
            path, false, false, false, false);
        auto thumb = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(path, {160, 160});
        EXPECT_LT(peak.growth(), kMemoryLimitKiB) << "KiB committed";
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(thumb, nullptr);
    }
}

TEST(DeclaredSize, LargePanoramasStillOpen)
{
    TempDir dir;
    auto bmp = gradient(12000, 1500);
    const std::string baseline = dir.path("panorama.jpg");
    writeJPEG(baseline, *bmp, TJSAMP_420, 85);
    const std::string progressive = dir.path("panorama-progressive.jpg");
    // jpegtran rearranges the same coefficients without loss, so both JPEGs hold the same picture.
    ASSERT_EQ(run({"jpegtran", "-progressive", "-outfile", progressive, baseline}).exitCode, 0);
    const std::string tiff = dir.path("panorama.tif");
    writeTIFF(tiff, *bmp, true);
    for (const std::string& path : {baseline, progressive, tiff}) {
        SCOPED_TRACE(path);
        auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
            path, false, false, false, false);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->imageSize().width, 12000);
        EXPECT_EQ(image->imageSize().height, 1500);
        auto thumb = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(path, {160, 160});
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->width(), 160);
        // 12000 x 1500 scaled by 160/12000 gives 160 x 20.
        EXPECT_EQ(thumb->height(), 20);
    }
}

} // namespace
