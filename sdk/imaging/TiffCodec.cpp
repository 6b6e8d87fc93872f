// TIFF reading and writing on libtiff.
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>

#include "sdk/imaging/ZRImagingInternal.h"

namespace zrimaging {
namespace {

// Silences libtiff's process-wide error and warning handlers, so trouble shows only in the return
// values that the callers here test. Through call_once each function that opens a TIFF can call
// this first, from several threads at a time, while the handlers are set once.
void quietTIFF()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// The handle that libtiff passes back to the mem callbacks: borrowed bytes and the read position.
// It owns nothing, so the vector and this struct must outlive the TIFF opened on them.
struct MemStream {
    const std::vector<uint8_t>* data;
    toff_t pos = 0;
};

// Copies at most n bytes and advances the position. Near the end the read is short: with 10 bytes
// and pos 8, a request for 4 copies 2 and leaves pos at 10.
tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n)
{
    auto* m = static_cast<MemStream*>(h);
    // memSeek sets no limit on the position, so this test must come before the unsigned
    // subtraction below, which would wrap for a position past the end.
    if (m->pos >= m->data->size())
        return 0;
    const tsize_t k = tsize_t(std::min<toff_t>(toff_t(n), m->data->size() - m->pos));
    std::memcpy(buf, m->data->data() + m->pos, size_t(k));
    m->pos += toff_t(k);
    return k;
}
// The stream is read-only, so an attempted write reports failure.
tsize_t memWrite(thandle_t, tdata_t, tsize_t) { return -1; }
// Does no bounds check: a position past the end is allowed and shows up later as a read of 0
// bytes.
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<MemStream*>(h);
    toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data->size() : 0;
    m->pos = base + off;
    return m->pos;
}
// Nothing to release, because the function that opened the TIFF keeps both the MemStream and the
// bytes.
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemStream*>(h)->data->size(); }
// Answering 0 says that no mapping is available, so libtiff fetches its data through memRead.
int memMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void memUnmap(thandle_t, tdata_t, toff_t) {}

// Called when the budget test failed or no bitmap came back, and works out which cause it was. An
// RGB picture of 20000 x 20000 at 8 bits takes 1,200,000,000 bytes, more than the 1,073,741,824 of
// kMaxDecodedBytes, so the text names the size; for a smaller picture the allocation must have
// failed.
pf::Error tooLarge(int w, int h, int spp, int bps)
{
    return pf::Error::withMessage(ZRBitmap::decodedBytes(w, h, spp, bps) > ZRBitmap::kMaxDecodedBytes
                                      ? "TIFF: the picture is too large to decode"
                                      : "TIFF: out of memory");
}

// Lets unique_ptr close the handle on early returns too.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// The most bytes one byte of a codec's data can turn into (PackBits 64, Deflate
// 1032, LZW a 4096-byte string from a 9-bit code); 0 for codecs without a bound.
std::uint64_t maxExpansion(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return 1032;
    case COMPRESSION_LZW:
        return 4096;
    default:
        return 0;
    }
}

// Whether the file can hold the pixels it declares, before anything is allocated for them.
bool plausibleImageData(TIFF* tif, uint32_t h, uint16_t compression, std::uint64_t fileSize)
{
    const std::uint64_t ratio = maxExpansion(compression);
    // For a codec without a bound the file size proves nothing, so the picture passes here and
    // damage is left for the decoder to find.
    if (ratio == 0)
        return true;
    // The uncompressed size in libtiff's own layout. A 1000 x 1000 interleaved RGB picture at 8
    // bits has 3,000,000 raw bytes; at the LZW ratio of 4096 the file must hold at least 733
    // bytes.
    const std::uint64_t raw = TIFFIsTiled(tif) ? std::uint64_t(TIFFTileSize64(tif)) * TIFFNumberOfTiles(tif)
                                               : std::uint64_t(TIFFScanlineSize64(tif)) * h;
    return fileSize * ratio >= raw;
}

// Decodes the current directory of an open TIFF by one of two paths: plain interleaved grey or RGB
// rows are copied at their own depth, and other layouts go through libtiff's RGBA reader at 8
// bits. The tests on dimensions and file size come before any pixel memory is requested. The
// caller keeps ownership of tif.
pf::Result<ZRBitmapRef> readOpen(TIFF* tif, std::uint64_t fileSize)
{
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photo = 0, planar = PLANARCONFIG_CONTIG, compression = 1;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return pf::Error::withMessage("TIFF: no image size");
    if (w == 0 || h == 0 || int64_t(w) * h > ZRBitmap::kMaxPixels)
        return pf::Error::withMessage("TIFF: unusable dimensions");
    // The defaulted getters supply the TIFF default for an absent tag. A file without
    // BitsPerSample therefore has 1 bit, which sends it to the RGBA path.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!plausibleImageData(tif, h, compression, fileSize))
        return pf::Error::withMessage("TIFF: the file is too short for the picture it declares");
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo))
        photo = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    std::vector<uint8_t> icc;
    uint32_t iccLen = 0;
    void* iccData = nullptr;
    // The profile bytes belong to the TIFF handle, so they are copied to live on in the bitmap
    // after the handle is closed.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLen, &iccData) && iccData && iccLen > 0)
        icc.assign(static_cast<uint8_t*>(iccData), static_cast<uint8_t*>(iccData) + iccLen);

    // Rows can be taken over unchanged only if samples are whole bytes, interleaved, in strips,
    // top-left oriented and free of colour conversion. A 16-bit RGB picture stored with another
    // orientation fails this and comes out with 8 bits.
    const bool direct = (bps == 8 || bps == 16) && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tif)
        && orientation == ORIENTATION_TOPLEFT
        && ((photo == PHOTOMETRIC_RGB && (spp == 3 || spp == 4)) || (photo == PHOTOMETRIC_MINISBLACK && (spp == 1 || spp == 2)));
    if (direct) {
        // ZRBitmap has no layout of grey with alpha, so two samples become one.
        const int outSpp = spp == 2 ? 1 : spp;
        // Rows are filled as they are read: memory is committed only for those.
        auto bmp = ZRBitmap::createForDecoding(int(w), int(h), outSpp, bps);
        if (!bmp)
            return tooLarge(int(w), int(h), outSpp, bps);
        const tmsize_t line = TIFFScanlineSize(tif);
        const tmsize_t expect = tmsize_t(w) * spp * (bps / 8);
        // buf is sized by line but copied by expect, so a shorter line would make the copy run
        // past the buffer. For 100 RGB pixels at 16 bits expect is 100 * 3 * 2 = 600.
        if (line < expect)
            return pf::Error::withMessage("TIFF: inconsistent scanline size");
        std::vector<uint8_t> buf(static_cast<size_t>(line));
        for (uint32_t y = 0; y < h; ++y) {
            // libtiff delivers 16-bit samples in host order, which is the order ZRBitmap keeps, so
            // no swap follows.
            if (TIFFReadScanline(tif, buf.data(), y, 0) < 0)
                return pf::Error::withMessage("TIFF: damaged image data");
            if (spp == 2) { // grey with alpha: keep the grey
                // Takes the first sample of each pair: at 16 bits, pixel 5 is read from byte 20 of
                // the line and stored at byte 10 of the row.
                const int bs = bps / 8;
                for (uint32_t x = 0; x < w; ++x)
                    std::memcpy(bmp->row(int(y)) + size_t(x) * bs, buf.data() + size_t(x) * 2 * bs, bs);
            } else {
                std::memcpy(bmp->row(int(y)), buf.data(), size_t(expect));
            }
        }
        bmp->setIccProfile(std::move(icc));
        return bmp;
    }
    // Everything else through libtiff's RGBA reader (8 bits).
    // The whole picture passes through a raster of 4 bytes a pixel, left unfilled;
    // reading stops at the first strip or tile the file does not hold.
    if (ZRBitmap::decodedBytes(int(w), int(h), 4, 8) > ZRBitmap::kMaxDecodedBytes)
        return tooLarge(int(w), int(h), 4, 8);
    // nothrow turns a failed allocation into a null pointer, since errors leave this function as
    // values.
    std::unique_ptr<uint32_t[]> rgba(new (std::nothrow) uint32_t[size_t(w) * h]);
    if (!rgba)
        return pf::Error::withMessage("TIFF: out of memory");
    // Asks for the top row first, as ZRBitmap stores it; the reader's default order starts with
    // the bottom row.
    if (!TIFFReadRGBAImageOriented(tif, w, h, rgba.get(), ORIENTATION_TOPLEFT, 1))
        return pf::Error::withMessage("TIFF: cannot decode this image");
    uint16_t extra = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    // A fourth sample is kept only when the file declares extra samples; otherwise three hold all
    // there is.
    const int outSpp = extra > 0 ? 4 : 3;
    auto bmp = ZRBitmap::createForDecoding(int(w), int(h), outSpp, 8);
    if (!bmp)
        return tooLarge(int(w), int(h), outSpp, 8);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* out = bmp->row(int(y));
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = rgba[size_t(y) * w + x];
            out[x * outSpp] = uint8_t(TIFFGetR(p));
            out[x * outSpp + 1] = uint8_t(TIFFGetG(p));
            out[x * outSpp + 2] = uint8_t(TIFFGetB(p));
            if (outSpp == 4)
                out[x * outSpp + 3] = uint8_t(TIFFGetA(p));
        }
    }
    bmp->setIccProfile(std::move(icc));
    return bmp;
}

} // namespace

// Opens the bytes through the mem callbacks, with their count serving as the file size. tif is
// declared after m, so it is closed while the stream it reads from still exists.
pf::Result<ZRBitmapRef> decodeTIFFData(const std::vector<uint8_t>& data)
{
    quietTIFF();
    MemStream m{&data, 0};
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpen("memory", "rm", &m, memRead, memWrite, memSeek, memClose,
        memSize, memMap, memUnmap));
    if (!tif)
        return pf::Error::withMessage("TIFF: not a readable TIFF file");
    return readOpen(tif.get(), data.size());
}

// Reads the whole file first, so files and in-memory bytes share one decoding path.
pf::Result<ZRBitmapRef> decodeTIFF(const std::string& path)
{
    auto data = readFile(path);
    if (!data)
        return data.error();
    return decodeTIFFData(data.value());
}

// Checks that the file holds bmp in the uncompressed strip form encodeTIFF writes. It works
// inwards: the directory lies inside the file, the tags match the bitmap, the strips lie inside
// the file, and the first and last strips hold the right pixels. Strips in between are checked for
// place and size, not content.
pf::Status checkTIFF(const std::string& path, const ZRBitmap& bmp)
{
    quietTIFF();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return pf::Error::fromErrno(path);
    const std::uint64_t fileSize = std::uint64_t(st.st_size);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "rm"));
    if (!tif)
        return pf::Error::withMessage("TIFF: the written file has no readable header or directory");
    TIFF* t = tif.get();
    // The whole directory, up to its link to the next one, inside the file.
    {
        const std::uint64_t dir = TIFFCurrentDirOffset(t);
        uint8_t count[2] = {0, 0};
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
        // BigTIFF has wider counts and entries than the arithmetic below uses, and encodeTIFF
        // writes the classic form, so a BigTIFF is refused.
        if (TIFFIsBigTIFF(t) || !f || dir + 2 > fileSize || std::fseek(f.get(), long(dir), SEEK_SET) != 0
            || std::fread(count, 1, 2, f.get()) != 2)
            return pf::Error::withMessage("TIFF: the written file's directory is unreadable");
        // The count is in the file's own byte order: 14 entries are stored as 00 0E in a
        // big-endian file and as 0E 00 in a little-endian one.
        const unsigned entries = TIFFIsBigEndian(t) ? unsigned(count[0]) << 8 | count[1] : unsigned(count[1]) << 8 | count[0];
        // A directory is a 2-byte count, 12 bytes an entry and a 4-byte link. With 14 entries at
        // offset 1000 the file must reach 1000 + 2 + 168 + 4 = 1174 bytes.
        if (dir + 2 + 12ull * entries + 4 > fileSize)
            return pf::Error::withMessage("TIFF: the written file is cut short");
    }
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    if (int64_t(w) != bmp.width() || int64_t(h) != bmp.height() || bps != bmp.bitsPerSample()
        || spp != bmp.samplesPerPixel() || planar != PLANARCONFIG_CONTIG || compression != COMPRESSION_NONE
        || TIFFIsTiled(t))
        return pf::Error::withMessage("TIFF: the written file differs from the picture");
    const uint32_t strips = TIFFNumberOfStrips(t);
    uint32_t rowsPerStrip = h;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The default for an absent tag is a huge number; the clamp turns it into one strip of h rows
    // and also keeps 0 out of the division below.
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, h);
    const std::size_t rowBytes = std::size_t(w) * spp * (bps / 8);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    // The division rounds up: 100 rows at 32 a strip make 4 strips, the last of them with 4 rows.
    if (strips != (h + rowsPerStrip - 1) / rowsPerStrip || !TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets)
        || !TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
        return pf::Error::withMessage("TIFF: the written file's strips are missing");
    // Every strip whole and inside the file: a cut-short write fails here.
    for (uint32_t i = 0; i < strips; ++i) {
        const uint32_t rows = std::min(rowsPerStrip, h - i * rowsPerStrip);
        // The offset is tested before it is subtracted, so the difference cannot wrap, and no sum
        // is formed that could overflow.
        if (counts[i] < std::uint64_t(rows) * rowBytes || offsets[i] > fileSize || counts[i] > fileSize - offsets[i])
            return pf::Error::withMessage("TIFF: the written file is cut short");
    }
    // The first and the last strip read back as the picture's rows.
    std::vector<uint8_t> buf(std::size_t(rowsPerStrip) * rowBytes);
    // With a single strip both indexes are 0 and it is read twice.
    for (uint32_t i : {0u, strips - 1}) {
        const uint32_t first = i * rowsPerStrip;
        const uint32_t rows = std::min(rowsPerStrip, h - first);
        if (TIFFReadEncodedStrip(t, i, buf.data(), tmsize_t(std::size_t(rows) * rowBytes))
            != tmsize_t(std::size_t(rows) * rowBytes))
            return pf::Error::withMessage("TIFF: the written file's picture data is unreadable");
        for (uint32_t r = 0; r < rows; ++r)
            if (std::memcmp(buf.data() + std::size_t(r) * rowBytes, bmp.row(int(first + r)), rowBytes) != 0)
                return pf::Error::withMessage("TIFF: the written file's picture data differs from the picture");
    }
    return {};
}

// Writes bmp uncompressed, interleaved and top row first. The tags must be set before the first
// scanline, because libtiff fixes the layout when writing begins. A failure midway can leave a
// partial file at path, which the caller has to deal with.
pf::Status encodeTIFF(const ZRBitmap& bmp, const std::string& path, double resolution, int resolutionUnit)
{
    quietTIFF();
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "w"));
    if (!tif)
        return pf::Error::withMessage("TIFF: cannot create " + path);
    TIFF* t = tif.get();
    const int spp = bmp.samplesPerPixel();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(bmp.width()));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(bmp.height()));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bmp.bitsPerSample()));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // The fourth sample has to be declared; the unassociated kind says that colours are not
    // premultiplied, as ZRBitmap keeps them.
    if (spp == 4) {
        uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(resolution));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(resolution));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(resolutionUnit));
    // Must follow the size and sample tags, since libtiff derives the default strip height from
    // the scanline length.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    if (!bmp.iccProfile().empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(bmp.iccProfile().size()), bmp.iccProfile().data());
    std::vector<uint8_t> line(bmp.bytesPerRow());
    for (int y = 0; y < bmp.height(); ++y) {
        // libtiff may swap bytes inside the buffer it is given, so the row of the const bitmap
        // goes through a copy.
        std::memcpy(line.data(), bmp.row(y), line.size());
        if (TIFFWriteScanline(t, line.data(), uint32_t(y), 0) < 0)
            return pf::Error::withMessage("TIFF: write failed for " + path);
    }
    // Written explicitly to learn of a failure, as TIFFClose returns nothing.
    if (!TIFFWriteDirectory(t))
        return pf::Error::withMessage("TIFF: write failed for " + path);
    tif.reset();
    return {};
}

} // namespace zrimaging
