// JPEG decoding, encoding and lossless transforms on TurboJPEG.
#include "sdk/imaging/ZRJPEGLib.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImagingInternal.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// One handle of each kind per thread. A handle that reported an error is not used
// again: TurboJPEG can keep state of the failed stream in it.
struct Handle {
    // Null until the first get() and again after discard(). The struct owns the handle, so a
    // tjhandle taken from get() must not be destroyed or kept by the caller.
    tjhandle h = nullptr;
    tjhandle (*make)() = nullptr;
    explicit Handle(tjhandle (*m)()) : make(m) {}
    ~Handle()
    {
        if (h)
            tjDestroy(h);
    }
    // Makes the handle on demand, so a thread that never touches JPEG pays nothing. The answer is
    // null when TurboJPEG cannot create one, which callers test before use.
    tjhandle get()
    {
        if (!h)
            h = make();
        return h;
    }
    // Clearing h matters: it lets the next get() build a fresh handle, and it keeps the destructor
    // from destroying the same one twice.
    void discard()
    {
        if (h)
            tjDestroy(h);
        h = nullptr;
    }
};

// Thread-local, so no locking is needed, but a handle must stay on the thread that got it. Each
// lives until an error, releaseThreadHandles() or the end of the thread.
thread_local Handle tDecompressor(tjInitDecompress);
thread_local Handle tCompressor(tjInitCompress);
thread_local Handle tTransformer(tjInitTransform);

tjhandle decompressor() { return tDecompressor.get(); }
tjhandle compressor() { return tCompressor.get(); }
tjhandle transformer() { return tTransformer.get(); }

// Warnings that real cameras and programs produce on sound pictures.
bool harmlessWarning(tjhandle h)
{
    // Reads the last error kept in the handle, so it has to be asked before the handle is
    // discarded or used for another call.
    if (tjGetErrorCode(h) != TJERR_WARNING)
        return false;
    const char* msg = tjGetErrorStr2(h);
    // TurboJPEG's error code tells just warning from fatal, so the kind of warning can be
    // recognised by its text alone.
    return msg && std::strstr(msg, "extraneous bytes") != nullptr;
}

// Whether the data can hold the frame it declares, before anything is allocated
// for it. Every 8 x 8 block of every component costs the entropy coder at least
// one bit, so a file of a few hundred bytes cannot deliver a picture of a billion
// pixels. A progressive frame is held whole as coefficients (128 bytes a block)
// while its scans arrive, which the budget of one decoded picture bounds too.
pf::Status plausibleFrame(const uint8_t* data, std::size_t size)
{
    // Starts behind the two bytes of the SOI marker.
    std::size_t pos = 2;
    while (pos + 4 <= size) {
        // Steps over stray bytes one at a time until the next 0xFF, so junk between segments does
        // not end the search.
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t marker = data[pos + 1];
        // A marker may be preceded by any number of 0xFF fill bytes; moving one byte on keeps the
        // last of them as the marker's start.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // TEM, RST0 to RST7 and SOI stand alone without a length field; reading one here would
        // jump to a wrong place.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        const std::size_t length = (std::size_t(data[pos + 2]) << 8) | data[pos + 3];
        // The length counts its own two bytes, so less than 2 is invalid. After SOS comes
        // entropy-coded data, where a search for a frame header makes no sense.
        if (marker == 0xDA || length < 2)
            break;
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // conditioning).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && pos + 10 <= size && length >= 8) {
            const std::int64_t height = (std::int64_t(data[pos + 5]) << 8) | data[pos + 6];
            const std::int64_t width = (std::int64_t(data[pos + 7]) << 8) | data[pos + 8];
            const int components = data[pos + 9];
            // Each component takes three bytes: identifier, sampling factors, quantisation table.
            // This check keeps the reads at pos + 11 + 3c inside the data.
            if (pos + 10 + std::size_t(components) * 3 > size || length < 8 + std::size_t(components) * 3)
                break;
            int hMax = 1, vMax = 1;
            for (int c = 0; c < components; ++c) {
                const uint8_t f = data[pos + 11 + std::size_t(c) * 3];
                hMax = std::max(hMax, f >> 4);
                vMax = std::max(vMax, f & 15);
            }
            std::int64_t blocks = 0;
            for (int c = 0; c < components; ++c) {
                const uint8_t f = data[pos + 11 + std::size_t(c) * 3];
                // A component's size is the frame's scaled by its share of the largest sampling
                // factor, rounded up. For 100 x 60 in 4:2:0, luma is 100 x 60 or 13 * 8 = 104
                // blocks, and each chroma plane 50 x 30 or 7 * 4 = 28: 160 blocks, so at least 20
                // bytes of file.
                const std::int64_t cw = (width * std::max(1, f >> 4) + hMax - 1) / hMax;
                const std::int64_t ch = (height * std::max(1, f & 15) + vMax - 1) / vMax;
                blocks += ((cw + 7) / 8) * ((ch + 7) / 8);
            }
            if (std::int64_t(size) * 8 < blocks)
                return pf::Error::withMessage("JPEG: the file is too short for the picture it declares");
            const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            // 128 bytes are the 64 coefficients of a block at two bytes each.
            if (progressive && blocks * 128 > ZRBitmap::kMaxDecodedBytes)
                return pf::Error::withMessage("JPEG: the picture is too large to decode");
            return {};
        }
        pos += 2 + length;
    }
    // No usable frame header was found. That is no refusal: the decoder is left to judge the
    // stream.
    return {};
}

// The error text of a failed call; the handle is discarded afterwards.
std::string tjError(tjhandle h)
{
    // The message lives inside the handle, so it is copied into text before the handle is
    // destroyed. Afterwards h is dangling and the caller must not use it again.
    const char* msg = tjGetErrorStr2(h);
    std::string text = std::string("JPEG: ") + (msg ? msg : "unknown error");
    for (Handle* x : {&tDecompressor, &tCompressor, &tTransformer})
        if (x->h == h)
            x->discard();
    return text;
}

// The bytes a compress or transform call of h left in out (freed here), or the
// call's error when it failed (rc != 0).
pf::Result<std::vector<uint8_t>> takeOutput(tjhandle h, int rc, unsigned char* out, unsigned long outSize)
{
    // TurboJPEG may have allocated the buffer before the call failed, so it is freed on this path
    // too.
    if (rc != 0) {
        if (out)
            tjFree(out);
        return pf::Error::withMessage(tjError(h));
    }
    // The buffer belongs to TurboJPEG's allocator, so its bytes are copied and it goes back
    // through tjFree.
    std::vector<uint8_t> bytes(out, out + outSize);
    tjFree(out);
    return bytes;
}

} // namespace

namespace zrimaging {

bool jpegDimensions(const uint8_t* data, std::size_t size, int& width, int& height)
{
    tjhandle h = decompressor();
    int subsamp = 0, cs = 0;
    if (!h || size == 0 || size > 0x7fffffff)
        return false;
    // width and height may already be written when the answer is false; callers should rely on
    // them after true alone.
    if (tjDecompressHeader3(h, data, (unsigned long)size, &width, &height, &subsamp, &cs) != 0) {
        tDecompressor.discard();
        return false;
    }
    return width > 0 && height > 0;
}

pf::Result<ZRBitmapRef> decodeJPEG(const uint8_t* data, std::size_t size, int minLongSide, bool fast, bool keepDamaged)
{
    tjhandle h = decompressor();
    if (!h)
        return pf::Error::withMessage("JPEG decoder unavailable");
    if (size < 4 || size > 0x7fffffff)
        return pf::Error::withMessage("JPEG: no data");
    int w = 0, hgt = 0, subsamp = 0, cs = 0;
    if (tjDecompressHeader3(h, data, (unsigned long)size, &w, &hgt, &subsamp, &cs) != 0)
        return pf::Error::withMessage(tjError(h));
    // The product is taken in 64 bits because 65535 x 65535 overflows an int.
    if (w <= 0 || hgt <= 0 || int64_t(w) * hgt > ZRBitmap::kMaxPixels)
        return pf::Error::withMessage("JPEG: unusable dimensions");
    if (pf::Status plausible = plausibleFrame(data, size); !plausible)
        return plausible.error();
    // Full size stays chosen when minLongSide is 0 or when no reduced scale is still large enough.
    tjscalingfactor chosen{1, 1};
    if (minLongSide > 0) {
        int n = 0;
        tjscalingfactor* sf = tjGetScalingFactors(&n);
        const int longSide = std::max(w, hgt);
        int best = longSide;
        for (int i = 0; i < n; ++i) {
            if (sf[i].num > sf[i].denom)
                continue;
            // TJSCALED rounds up. For 4000 x 3000 and minLongSide 900, 1/4 gives 1000 and is kept,
            // while 1/8 gives 500 and is refused; the bitmap becomes 1000 x 750.
            const int s = TJSCALED(longSide, sf[i]);
            if (s >= minLongSide && s < best) {
                best = s;
                chosen = sf[i];
            }
        }
    }
    const int sw = TJSCALED(w, chosen), sh = TJSCALED(hgt, chosen);
    const bool gray = cs == TJCS_GRAY;
    auto bmp = ZRBitmap::createForDecoding(sw, sh, gray ? 1 : 3, 8);
    // A null bitmap can mean either cause, so the size is computed again to pick the right
    // message.
    if (!bmp)
        return pf::Error::withMessage(ZRBitmap::decodedBytes(sw, sh, gray ? 1 : 3, 8) > ZRBitmap::kMaxDecodedBytes
                                          ? "JPEG: the picture is too large to decode"
                                          : "JPEG: out of memory");
    int flags = 0;
    if (fast)
        flags |= TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
    // The first warning (data ending early, most often) stops the decoder, so rows the
    // file does not hold are never written. Only a file whose warning is harmless is
    // decoded again to its end.
    auto decode = [&](int extra) {
        return tjDecompress2(h, data, (unsigned long)size, bmp->bitmapData(), sw, int(bmp->bytesPerRow()), sh,
                             gray ? TJPF_GRAY : TJPF_RGB, flags | extra);
    };
    if (decode(TJFLAG_STOPONWARNING) != 0) {
        // This question must come before the discard, which would lose the warning it looks at.
        if (!harmlessWarning(h)) {
            // keepDamaged forgives warnings, not fatal errors: after a fatal error there is no
            // decoded picture to hand out.
            if (!keepDamaged || tjGetErrorCode(h) != TJERR_WARNING)
                return pf::Error::withMessage(tjError(h));
            // Decoded to the end: the rows the file lacks get the decoder's filler.
            tDecompressor.discard();
            h = decompressor();
            if (!h)
                return pf::Error::withMessage("JPEG decoder unavailable");
            // Even without the stop flag TurboJPEG answers nonzero if a warning arose on the way,
            // so a nonzero result with TJERR_WARNING still means decoded to the end.
            if (decode(0) != 0) {
                if (tjGetErrorCode(h) != TJERR_WARNING)
                    return pf::Error::withMessage(tjError(h));
                tDecompressor.discard();
            }
            bmp->setDamaged(true);
            bmp->setIccProfile(jpegICCProfile(data, size));
            return bmp;
        }
        tDecompressor.discard();
        h = decompressor();
        if (!h)
            return pf::Error::withMessage("JPEG decoder unavailable");
        // The tolerated warning makes this complete pass answer nonzero as well, so it is let
        // through a second time; the handle is then replaced like any that reported an error.
        if (decode(0) != 0) {
            if (!harmlessWarning(h))
                return pf::Error::withMessage(tjError(h));
            tDecompressor.discard();
        }
    }
    // The profile is collected from the raw bytes, since the decompress call delivers pixels
    // without it.
    bmp->setIccProfile(jpegICCProfile(data, size));
    return bmp;
}

pf::Result<std::vector<uint8_t>> encodeJPEG(const ZRBitmap& src, int quality)
{
    tjhandle h = compressor();
    if (!h)
        return pf::Error::withMessage("JPEG encoder unavailable");
    // Owns the converted copy that b may point to, so it has to live until the compress call is
    // done.
    ZRBitmapRef eight;
    const ZRBitmap* b = &src;
    // Samples of 16 bits and bitmaps with alpha go through toRGB8. An 8-bit grey bitmap passes
    // unchanged and is written as a grey JPEG.
    if (src.bitsPerSample() != 8 || src.samplesPerPixel() == 4) {
        eight = toRGB8(src, false);
        if (!eight)
            return pf::Error::withMessage("JPEG: out of memory");
        b = eight.get();
    }
    quality = std::clamp(quality, 1, 100);
    const bool gray = b->samplesPerPixel() == 1;
    // A null buffer of size 0 asks TurboJPEG to allocate the output itself; takeOutput frees it.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int rc = tjCompress2(h, b->bitmapData(), b->width(), int(b->bytesPerRow()), b->height(),
        gray ? TJPF_GRAY : TJPF_RGB, &out, &outSize, gray ? TJSAMP_GRAY : (quality >= 90 ? TJSAMP_444 : TJSAMP_420),
        quality, 0);
    auto encoded = takeOutput(h, rc, out, outSize);
    if (!encoded)
        return encoded.error();
    std::vector<uint8_t> jpeg = std::move(encoded.value());
    // Taken from src and not from b, so the profile does not depend on what the conversion carries
    // over.
    if (!src.iccProfile().empty())
        jpegInsertICCProfile(jpeg, src.iccProfile());
    return jpeg;
}

std::vector<uint8_t> jpegICCProfile(const uint8_t* data, std::size_t size)
{
    // APP2 "ICC_PROFILE\0" chunks: sequence number, count, then the bytes.
    std::vector<std::vector<uint8_t>> chunks;
    std::size_t pos = 2;
    // Walks segment by segment and, unlike plausibleFrame, stops at the first byte that is not a
    // marker.
    while (pos + 4 <= size && data[pos] == 0xFF) {
        const uint8_t marker = data[pos + 1];
        if (marker == 0xDA || marker == 0xD9)
            break;
        const std::size_t len = (std::size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (len < 2 || pos + 2 + len > size)
            break;
        // 16 is the length field (2), the tag with its closing zero (12) and the two numbers (2),
        // so the reads at pos + 16 and pos + 17 stay inside the segment.
        if (marker == 0xE2 && len >= 16 && std::memcmp(data + pos + 4, "ICC_PROFILE\0", 12) == 0) {
            const int seq = data[pos + 16], count = data[pos + 17];
            if (seq >= 1 && count >= 1 && seq <= count) {
                if (chunks.size() < std::size_t(count))
                    chunks.resize(count);
                // Stored by sequence number, which starts at 1, so chunks may come in any order; a
                // repeated number replaces the earlier chunk.
                chunks[seq - 1].assign(data + pos + 18, data + pos + 2 + len);
            }
        }
        pos += 2 + len;
    }
    std::vector<uint8_t> icc;
    for (const auto& c : chunks) {
        // A missing chunk leaves an empty slot. Half a profile is useless, so the answer is then
        // no profile at all.
        if (c.empty())
            return {};
        icc.insert(icc.end(), c.begin(), c.end());
    }
    return icc;
}

void jpegInsertICCProfile(std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& icc)
{
    if (jpeg.size() < 4 || icc.empty())
        return;
    // After SOI and a JFIF APP0 when there is one.
    std::size_t at = 2;
    // The APP0 length counts itself but not the marker: with the usual 16 the insertion point is 4
    // + 16 = 20, right after the segment.
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0 && jpeg.size() > 6)
        at = 4 + ((std::size_t(jpeg[4]) << 8) | jpeg[5]);
    // Keeps n + 16 at 65533 or less, which fits the two length bytes. A profile of 100000 bytes
    // becomes two chunks, 65517 and 34483 bytes.
    const std::size_t maxChunk = 65533 - 16;
    const std::size_t count = (icc.size() + maxChunk - 1) / maxChunk;
    // The chunk count is a single byte; a larger profile is left out and the JPEG stays as it was.
    if (count > 255)
        return;
    std::vector<uint8_t> seg;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t off = i * maxChunk;
        const std::size_t n = std::min(maxChunk, icc.size() - off);
        const std::size_t len = n + 16;
        seg.push_back(0xFF);
        seg.push_back(0xE2);
        seg.push_back(uint8_t(len >> 8));
        seg.push_back(uint8_t(len & 0xFF));
        const char tag[] = "ICC_PROFILE";
        // 12 bytes include the terminating zero, which belongs to the tag.
        seg.insert(seg.end(), tag, tag + 12);
        seg.push_back(uint8_t(i + 1));
        seg.push_back(uint8_t(count));
        seg.insert(seg.end(), icc.begin() + off, icc.begin() + off + n);
    }
    jpeg.insert(jpeg.begin() + std::ptrdiff_t(at), seg.begin(), seg.end());
}

} // namespace zrimaging

ZRBitmapRef ZRJPEGLib::readJPEGData_targetSize_faster(const std::vector<uint8_t>& data, int targetSize, bool faster)
{
    auto dec = zrimaging::decodeJPEG(data.data(), data.size(), std::max(0, targetSize), faster);
    if (!dec)
        return nullptr;
    ZRBitmapRef b = dec.value();
    // The decoder's scales are coarse and stop at or above the target, so the rest is resampled. A
    // 4000 x 3000 picture with target 900 arrives as 1000 x 750 and leaves as 900 x 675; a smaller
    // picture is not enlarged.
    if (targetSize > 0 && (b->width() > targetSize || b->height() > targetSize)) {
        int w = 0, h = 0;
        zrimaging::fitInto(b->width(), b->height(), targetSize, targetSize, w, h);
        ZRBitmapRef r = zrimaging::resize(*b, w, h, 2);
        if (r)
            r->setIccProfile(b->iccProfile());
        return r;
    }
    return b;
}

ZRBitmapRef ZRJPEGLib::readJPEGFile_targetSize_faster(const std::string& path, int targetSize, bool faster)
{
    auto data = zrimaging::readFile(path);
    if (!data)
        return nullptr;
    return readJPEGData_targetSize_faster(data.value(), targetSize, faster);
}

std::vector<uint8_t> ZRJPEGLib::jpegDataOfBitmap_quality(const ZRBitmapRef& image, float quality)
{
    if (!image || image->width() <= 0 || image->height() <= 0)
        return {};
    // Up to 1 the quality is a fraction, above that a percentage: 0.85 and 85 both give 85, and 1
    // means 100. Rounding absorbs the float error, and 0 is raised to 1.
    const int q = std::clamp(int(std::lround((quality > 1.0f ? quality / 100.0f : quality) * 100.0f)), 1, 100);
    auto bytes = zrimaging::encodeJPEG(*image, q);
    return bytes ? std::move(bytes.value()) : std::vector<uint8_t>();
}

std::optional<ZRJPEGInfo> ZRJPEGLib::jpegInfoOfFile(const std::string& path)
{
    auto data = zrimaging::readFile(path);
    if (!data)
        return std::nullopt;
    tjhandle h = decompressor();
    ZRJPEGInfo info;
    int cs = 0;
    if (!h || data->size() < 4
        || tjDecompressHeader3(h, data->data(), (unsigned long)data->size(), &info.width, &info.height,
               &info.subsampling, &cs)
            != 0) {
        tDecompressor.discard();
        return std::nullopt;
    }
    // Guards the index into the two MCU tables below.
    if (info.subsampling < 0 || info.subsampling >= TJ_NUMSAMP)
        return std::nullopt;
    info.mcuWidth = tjMCUWidth[info.subsampling];
    info.mcuHeight = tjMCUHeight[info.subsampling];
    return info;
}

bool ZRJPEGLib::isPerfectTransform(const ZRJPEGInfo& info, int32_t angle)
{
    if (info.mcuWidth <= 0 || info.mcuHeight <= 0)
        return false;
    // Brings negative angles into 0 to 359, so -90 becomes 270. For 4000 x 3000 with 16 x 16 MCUs,
    // 3000 leaves a remainder of 8 and 4000 none: 270 is perfect, 90 and 180 are not.
    switch (((angle % 360) + 360) % 360) {
    case 0: return true;
    // The edges that become inner edges after the turn must hold whole MCUs.
    case 90: return info.height % info.mcuHeight == 0;
    case 180: return info.width % info.mcuWidth == 0 && info.height % info.mcuHeight == 0;
    case 270: return info.width % info.mcuWidth == 0;
    default: return false;
    }
}

bool ZRJPEGLib::isPerfectTransformOfFile_angle(const std::string& path, int32_t angle)
{
    auto info = jpegInfoOfFile(path);
    return info && isPerfectTransform(*info, angle);
}

namespace {

pf::Result<std::vector<uint8_t>> transformJPEG(const std::vector<uint8_t>& in, int op, int options)
{
    tjhandle h = transformer();
    if (!h)
        return pf::Error::withMessage("JPEG transformer unavailable");
    tjtransform t{};
    t.op = op;
    t.options = options;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Without TJXOPT_COPYNONE the metadata segments are carried over too, so Exif data still
    // describes the unturned picture afterwards. TJXOPT_PERFECT fails on partial MCUs at the edge,
    // TJXOPT_TRIM cuts them off.
    const int rc = tjTransform(h, in.data(), (unsigned long)in.size(), 1, &out, &outSize, &t, 0);
    return takeOutput(h, rc, out, outSize);
}

} // namespace

// Turns the coefficients in memory, then writes and checks a temporary file before it replaces
// dstPath. The Exif orientation is not touched; rotateJPEGFile_angle_dstPath_quality resets it
// itself.
bool ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(int32_t angle, const std::string& srcPath,
    const std::string& dstPath, bool trimming, bool isExif)
{
    if (angle % 90 != 0)
        return false;
    const int a = ((angle % 360) + 360) % 360;
    auto src = zrimaging::readFile(srcPath);
    if (!src)
        return false;
    auto info = jpegInfoOfFile(srcPath);
    if (!info)
        return false;
    if (!trimming && !isPerfectTransform(*info, a))
        return false;
    std::vector<uint8_t> out;
    if (a == 0) {
        out = src.value();
    } else {
        const int op = a == 90 ? TJXOP_ROT90 : a == 180 ? TJXOP_ROT180 : TJXOP_ROT270;
        auto t = transformJPEG(src.value(), op, trimming ? TJXOPT_TRIM : TJXOPT_PERFECT);
        if (!t)
            return false;
        out = std::move(t.value());
    }
    // The size the result should have, compared by the verify step below.
    int ew = info->width, eh = info->height;
    if (a == 90 || a == 270)
        std::swap(ew, eh);
    // The source is completely in memory by now, so dstPath may be the same file as srcPath.
    pf::Status st = zrimaging::replaceFileVerified(
        dstPath,
        [&](const std::string& temp) -> pf::Status {
            if (pf::Status w = zrimaging::writeFile(temp, out); !w)
                return w;
            if (isExif && a != 0) {
                zrimaging::ensureExiv2();
                pf::Status m = zrimaging::editMetadata(
                    temp,
                    [&](Exiv2::Image& image) {
                        Exiv2::ExifData& exif = image.exifData();
                        int w = 0, h = 0;
                        // Read from the new stream because trimming can make it smaller than ew x
                        // eh: 4000 x 3000 with 16 x 16 MCUs, turned by 90, becomes 2992 x 4000.
                        zrimaging::jpegDimensions(out.data(), out.size(), w, h);
                        // Corrects the tag where it exists and does not add it to files that lack
                        // it.
                        if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end())
                            exif["Exif.Photo.PixelXDimension"] = uint32_t(w);
                        if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")) != exif.end())
                            exif["Exif.Photo.PixelYDimension"] = uint32_t(h);
                        Exiv2::ExifThumb thumb(exif);
                        Exiv2::DataBuf tb = thumb.copy();
                        if (tb.size_ > 0) {
                            std::vector<uint8_t> tv(tb.pData_, tb.pData_ + tb.size_);
                            const int op = a == 90 ? TJXOP_ROT90 : a == 180 ? TJXOP_ROT180 : TJXOP_ROT270;
                            // The thumbnail is a JPEG of its own and must turn with the picture.
                            // It is trimmed because small sizes often end in partial MCUs, such as
                            // 160 x 120 with 16 x 16.
                            auto rt = transformJPEG(tv, op, TJXOPT_TRIM);
                            // A thumbnail that cannot be turned is removed, since it would show
                            // the old direction.
                            if (rt)
                                thumb.setJpegThumbnail(rt->data(), long(rt->size()));
                            else
                                thumb.erase();
                        }
                    },
                    "Exif update failed");
                if (!m)
                    return m;
            }
            return {};
        },
        [&](const std::string& temp) -> pf::Status {
            auto back = zrimaging::readFile(temp);
            if (!back)
                return back.error();
            // A long side of 1 selects the smallest scale, which keeps the check cheap, yet the
            // whole stream is still parsed and a warning that is not harmless fails it.
            auto dec = zrimaging::decodeJPEG(back->data(), back->size(), 1, true);
            if (!dec)
                return dec.error();
            int w = 0, h = 0;
            zrimaging::jpegDimensions(back->data(), back->size(), w, h);
            const bool sizeOk = trimming ? (w <= ew && h <= eh && w > 0 && h > 0) : (w == ew && h == eh);
            if (!sizeOk)
                return pf::Error::withMessage("rotated JPEG has unexpected dimensions");
            return {};
        });
    return st.ok();
}

// Reaches the handles of the calling thread alone. They are made again at the next use.
void ZRJPEGLib::releaseThreadHandles()
{
    tDecompressor.discard();
    tCompressor.discard();
    tTransformer.discard();
}

ZRJPEGLib::RotateResult ZRJPEGLib::rotateJPEGFile_angle_dstPath_quality(const std::string& srcPath, int32_t angle,
    const std::string& dstPath, float quality)
{
    if (angle % 90 != 0)
        return RotateResult::Failed;
    auto exif = ZRExifInfo::initWithPath_readOnly(srcPath, true);
    auto info = jpegInfoOfFile(srcPath);
    if (!exif || !info)
        return RotateResult::Failed;
    const uint16_t orientation = exif->orientation();
    // The four mirrored Exif orientations cannot be undone by a rotation, so such files take the
    // decode path.
    const bool mirrored = orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
    // Stored orientation and requested turn are joined in one lossless step: 90 and 270 add up to
    // 0, where the image data stays as it is and the tag alone is reset.
    const int total = ((angle + ZRExifInfo::convertOrientationToAngle(orientation)) % 360 + 360) % 360;
    if (!mirrored && isPerfectTransform(*info, total)) {
        if (!losslessRotate_srcPath_dstPath_triming_isExif(total, srcPath, dstPath, false, true))
            return RotateResult::Failed;
        // The pixels are upright now; leaving the old tag would make viewers turn them once more.
        if (orientation != 0xFFFF && orientation != 1) {
            auto out = ZRExifInfo::initWithPath_readOnly(dstPath, false);
            if (!out || !out->WriteOrientation(1))
                return RotateResult::Failed;
        }
        return RotateResult::Lossless;
    }
    zrimaging::DecodeOptions o;
    o.applyOrientation = true;
    auto upright = zrimaging::decodeFile(srcPath, o);
    if (!upright)
        return RotateResult::Failed;
    // Turns by angle and not by total, because decodeFile has already applied the orientation.
    ZRBitmapRef turned = zrimaging::rotateRightAngle(*upright.value(), angle);
    if (!turned)
        return RotateResult::Failed;
    FileSave saver;
    saver.setShouldSetThumbnailOrientation(true);
    // The re-encoded picture is upright, so the thumbnail's orientation is set to 1 to match.
    saver.setNewThumbnailOrientation(1);
    if (saver.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(turned, srcPath, dstPath, quality, true) != 0)
        return RotateResult::Failed;
    return RotateResult::Reencoded;
}
