/*
 * Writes a synthetic Bayer picture as a DNG through libtiff, and builds the opcode lists that can
 * go with it. write() opens the file, registers the opcode tag, then either stores the raw picture
 * as the main directory or stores a small preview first with the raw picture in a sub-directory.
 * The camera tags go into the main directory in both layouts. Opcode bytes are made from the
 * inside out: parameters, then one opcode with its header, then the counted list that a caller
 * places in opcodeList3.
 */
#include "sdk/imaging/testing/ZRTestDNG.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

void setLayout(TIFF* tif, int width, int height, int bits, int samples, int photometric)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    // The whole picture is one strip, so the scanlines are written from the top down.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
}

// The colour index at a pixel. It must agree with the CFA pattern tag set in write(), or readers
// would take one colour for another.
int cfaColor(int x, int y)
{
    // RGGB
    if (y % 2 == 0)
        return x % 2 == 0 ? 0 : 1;
    return x % 2 == 0 ? 1 : 2;
}

// libtiff does not know the DNG opcode lists.
constexpr ttag_t kOpcodeList3 = 51022;
// The variable count makes TIFFSetField take a 32-bit length before the pointer. The undefined
// type keeps libtiff from swapping bytes that are already big-endian.
const TIFFFieldInfo kOpcodeFields[] = {
    {kOpcodeList3, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1, const_cast<char*>("OpcodeList3")}};

void putU32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

// Copies the bit pattern, then writes the high word first: 1.0 becomes 3F F0 followed by six zero
// bytes.
void putF64(std::vector<uint8_t>& b, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    putU32(b, uint32_t(bits >> 32));
    putU32(b, uint32_t(bits));
}

// A header of four words, 16 bytes, comes before the parameters. The size word counts the
// parameters alone, without the header.
std::vector<uint8_t> opcode(uint32_t id, const std::vector<uint8_t>& params)
{
    std::vector<uint8_t> b;
    putU32(b, id);
    putU32(b, 0x01030000); // DNG 1.3
    putU32(b, 0);
    putU32(b, uint32_t(params.size()));
    b.insert(b.end(), params.begin(), params.end());
    return b;
}

} // namespace

std::vector<uint8_t> ZRTestDNG::warpRectilinearOpcode(std::array<double, 4> kr, double cx, double cy)
{
    std::vector<uint8_t> p;
    putU32(p, 1);
    for (double v : kr)
        putF64(p, v);
    // The two tangential terms are zero, so the warp is purely radial. They still take their 16
    // bytes, for a parameter block of 68 bytes.
    putF64(p, 0);
    putF64(p, 0);
    putF64(p, cx);
    putF64(p, cy);
    return opcode(1, p);
}

std::vector<uint8_t> ZRTestDNG::fixVignetteRadialOpcode(std::array<double, 5> k, double cx, double cy)
{
    std::vector<uint8_t> p;
    for (double v : k)
        putF64(p, v);
    putF64(p, cx);
    putF64(p, cy);
    return opcode(3, p);
}

// An empty input still gives four zero bytes. That is a non-empty vector, so write() would store
// the tag with a count of 0.
std::vector<uint8_t> ZRTestDNG::opcodeList(const std::vector<std::vector<uint8_t>>& opcodes)
{
    std::vector<uint8_t> b;
    putU32(b, uint32_t(opcodes.size()));
    for (const auto& o : opcodes)
        b.insert(b.end(), o.begin(), o.end());
    return b;
}

void ZRTestDNG::write(const std::string& path) const
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        throw std::runtime_error("cannot write " + path);
    // TIFFSetField refuses a tag it has no description for, so this comes before the opcode list
    // is set.
    TIFFMergeFieldInfo(t, kOpcodeFields, 1);
    static const uint8_t dngVersion[] = {1, 4, 0, 0};
    // XYZ (D65) to linear sRGB: camera values are then linear sRGB.
    static const float srgb[] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};
    static const float identity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float neutral[3] = {asShotNeutral[0], asShotNeutral[1], asShotNeutral[2]};
    auto common = [&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_MAKE, make.c_str());
        TIFFSetField(tif, TIFFTAG_MODEL, model.c_str());
        TIFFSetField(tif, TIFFTAG_DNGVERSION, dngVersion);
        TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, dngVersion);
        TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, (make + " " + model).c_str());
        TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, sRGBMatrix ? srgb : identity);
        TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
        TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(std::clamp(orientation, 1, 8)));
        if (!dateTime.empty())
            TIFFSetField(tif, TIFFTAG_DATETIME, dateTime.c_str());
        if (!xmp.empty())
            TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.data());
    };
    auto rawIfd = [&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
        setLayout(tif, width, height, 16, 1, PHOTOMETRIC_CFA);
        static const uint16_t dim[] = {2, 2};
        TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, dim);
        TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, "\00\01\01\02");
        TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &whiteLevel);
        if (!opcodeList3.empty())
            TIFFSetField(tif, kOpcodeList3, uint32_t(opcodeList3.size()), opcodeList3.data());
        std::vector<uint16_t> row(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int c = cfaColor(x, y);
                if (cfa) {
                    // Taken as it is, without clamping or scaling by the neutral.
                    row[std::size_t(x)] = cfa(x, y, c);
                } else {
                    const auto rgb = scene ? scene(x, y) : std::array<double, 3>{0.18, 0.18, 0.18};
                    // Scaling by the neutral is what the camera's white balance later undoes.
                    // Scene grey 0.18 with the default neutral and white level is stored as 369 in
                    // red, 737 in green and 442 in blue.
                    const double v = std::clamp(rgb[std::size_t(c)], 0.0, 1.0) * neutral[c] * whiteLevel;
                    row[std::size_t(x)] = uint16_t(std::lround(v));
                }
            }
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
    };
    if (!withPreview) {
        common(t);
        rawIfd(t);
        TIFFWriteDirectory(t);
    } else {
        // A quarter of the size with the remainder dropped, but at least 2 by 2: 64 by 48 gives 16
        // by 12.
        const int pw = std::max(2, width / 4), ph = std::max(2, height / 4);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        setLayout(t, pw, ph, 8, 3, PHOTOMETRIC_RGB);
        common(t);
        uint64_t subOffset = 0;
        // Announces one sub-directory. libtiff makes the next directory written that child and
        // fills in the offset, so the raw picture has to follow the preview directly.
        TIFFSetField(t, TIFFTAG_SUBIFD, 1, &subOffset);
        std::vector<uint8_t> row(std::size_t(pw) * 3);
        for (int y = 0; y < ph; ++y) {
            for (int x = 0; x < pw; ++x) {
                // A flat red that ignores the scene, so a preview is easily told from a
                // development.
                row[std::size_t(x) * 3] = 250;
                row[std::size_t(x) * 3 + 1] = 10;
                row[std::size_t(x) * 3 + 2] = 10;
            }
            TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
        }
        TIFFWriteDirectory(t);
        rawIfd(t);
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
}
