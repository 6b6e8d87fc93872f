/*
 * Carries image operations to a helper process and brings the results back through files. An image
 * going out is repacked to three bytes per pixel, blue first, described by a small property list,
 * and named in a remote call; an image or circle coming back is read from a file the helper
 * filled. The image being worked on and the eye last detected stay in the helper between calls, so
 * set, detect, correct and get must come in that order. Exchange files are removed at the end of
 * the operation that made them, whether it worked or not.
 */
#include "frameworks/redeye/ZRIRISSWrapper.h"

#include "frameworks/redeye/TevKlrManager.h"

#include "platform/FileContents.h"
#include "platform/PropertyList.h"
#include "sdk/helperipc/ZRExchangeFile.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// True when the stored order already matches the bits file, so pixels are copied straight;
// otherwise the first and third bytes are swapped.
bool blueFirst(std::int32_t colorType)
{
    return colorType == kTevColorBGR || colorType == kTevColorBGRA;
}

// A range test, which relies on the four colour types having consecutive values from BGR to RGBA;
// a grey image falls below the range.
bool supportedType(std::int32_t colorType)
{
    return colorType >= kTevColorBGR && colorType <= kTevColorRGBA;
}

std::optional<pf::Data> readWhole(const std::string& path)
{
    auto data = pf::FileManager::defaultManager().contentsAtPath(path);
    if (!data)
        return std::nullopt;
    return std::move(*data);
}

} // namespace

ZRIRISSWrapper::ZRIRISSWrapper()
{
    // With a released manager or a failed launch klrClient_ stays null, and the operations then
    // answer kLocalFailure instead of crashing.
    if (auto m = TevKlrManager::sharedManager())
        klrClient_ = m->launchClient();
}

ZRIRISSWrapper::~ZRIRISSWrapper() = default;

std::uint32_t ZRIRISSWrapper::callHelper(const std::string& method, const pf::RemoteArguments& args)
{
    if (!klrClient_ || !klrClient_->klr())
        return kLocalFailure;
    // A helper that stops answering fails the call (and so the run) after the
    // time the kit wrapper allows itself.
    auto r = klrClient_->klr()->call(method, args, callTimeLimit_);
    if (!r)
        return kLocalFailure;
    auto code = r->toUnsigned();
    // An answer that is no unsigned number, or does not fit 32 bits, counts as a local failure.
    // Without the range test 0x100000000 would be cut to 0 and read as success.
    return code && *code <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(*code) : kLocalFailure;
}

void ZRIRISSWrapper::removeFile(const std::string& path) const
{
    // An empty path stands for a file that was not created, so callers can pass their paths here
    // without checking them first.
    if (!path.empty())
        ::unlink(path.c_str());
}

// Callers hold lock_, which keeps choosing a free name and creating the file one step for the
// threads sharing this object.
bool ZRIRISSWrapper::createEmpty(const std::string& base, std::string* path)
{
    if (!klrClient_ || klrClient_->workingDirectory().empty())
        return false;
    const std::string p = klrClient_->fileManager().stringByAppendingUniquePathComponent_startNumber(
        klrClient_->workingDirectory(), base, 0);
    if (p.empty())
        return false;
    ::unlink(p.c_str());
    // O_EXCL makes the open fail if something appeared under the name meanwhile, O_NOFOLLOW
    // refuses a link, and mode 0600 keeps the pixels to this user.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    *path = p;
    // The path is set only on success, so after a failure the caller's string is still what it was
    // before.
    return true;
}

bool ZRIRISSWrapper::createEmptyBitsFile_metaFile(std::string* bitsFile, std::string* metaFile)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::string bits, meta;
    // Both files are tried even if the first fails, and both paths are handed out whatever the
    // answer. The caller can then remove the one that was made; the other path is empty.
    const bool okBits = createEmpty("image_bits.bin", &bits);
    const bool okMeta = createEmpty("image_meta.plist", &meta);
    if (bitsFile)
        *bitsFile = bits;
    if (metaFile)
        *metaFile = meta;
    return okBits && okMeta;
}

bool ZRIRISSWrapper::createEmptyResultFile(std::string* resultFile)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::string result;
    if (!createEmpty("result.bin", &result))
        return false;
    if (resultFile)
        *resultFile = result;
    return true;
}

bool ZRIRISSWrapper::writeIRISSImage_withMetaFile_bitsFile(const TevImageRef& image, const std::string& metaFile,
                                                           const std::string& bitsFile)
{
    if (!image || !image->tevImage() || image->bitsPerSample() != 8 || !supportedType(image->colorType()))
        return false;
    const pf::Size size = image->imageSize();
    const std::int64_t W = static_cast<std::int64_t>(size.width), H = static_cast<std::int64_t>(size.height);
    const std::size_t B = image->bytesPerRow();
    // 24 bits per pixel give a step of 3 and 32 bits give 4; the fourth byte is skipped and does
    // not reach the file.
    const int step = image->bitsPerPixel() / 8;
    // The row length must cover all pixels of a row, or the loop below would read past it.
    // Checking W first also keeps a negative width out of the unsigned product.
    if (W <= 0 || H <= 0 || step < 3 || B < static_cast<std::size_t>(W) * step)
        return false;
    // There is no O_CREAT, so the file must have been created beforehand. O_TRUNC drops older
    // content, which would otherwise remain behind a smaller image.
    const int fd = ::open(bitsFile.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool keep = blueFirst(image->colorType());
    const std::size_t rowBytes = static_cast<std::size_t>(W) * 3;
    // Room for one block at most. An image 4 wide and 2500 high needs 12 x 1000 = 12000 bytes
    // here, not 30000.
    std::vector<std::uint8_t> buffer(rowBytes * static_cast<std::size_t>(std::min<std::int64_t>(H, kRowsPerBlock)));
    bool ok = true;
    // The pixels stay locked during the whole copy. Failures inside only clear ok, so that every
    // route passes the unlock and the close below.
    image->lockMutex();
    const auto* pixels = static_cast<const std::uint8_t*>(image->pixelBuffer());
    if (!pixels)
        ok = false;
    for (std::int64_t r = 0; ok && r < H; ++r) {
        const std::uint8_t* src = pixels + static_cast<std::size_t>(r) * B;
        // The row's place inside the current block: row 2400 goes to slot 400, since the buffer is
        // reused for each block.
        std::uint8_t* dst = buffer.data() + static_cast<std::size_t>(r % kRowsPerBlock) * rowBytes;
        for (std::int64_t c = 0; c < W; ++c, src += step, dst += 3) {
            dst[0] = keep ? src[0] : src[2];
            dst[1] = src[1];
            dst[2] = keep ? src[2] : src[0];
        }
        // Writes when the block is full or the image ends. With 2500 rows that is after rows 999,
        // 1999 and 2499, the last time with 499 + 1 = 500 rows.
        if ((r + 1) % kRowsPerBlock == 0 || r + 1 == H) {
            const std::size_t rows = static_cast<std::size_t>(r % kRowsPerBlock) + 1;
            ok = bool(pf::writeAllToDescriptor(fd, buffer.data(), rows * rowBytes, bitsFile));
        }
    }
    image->unlockMutex();
    // close stands first so that it runs even when ok is already false. Its own failure counts
    // too, because a write error may show up only then.
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        return false;
    // The description is written only after the bits are complete, so a failed bits file leaves
    // the meta file untouched.
    pf::Dictionary meta;
    meta["imageWidth"] = pf::Value(static_cast<std::int64_t>(W));
    meta["imageHeight"] = pf::Value(static_cast<std::int64_t>(H));
    // This is the row length of the source in memory, not of the file: a 4-pixel row of a
    // four-byte type records 16 while the file holds 12.
    meta["imageBytesPerRow"] = pf::Value(static_cast<std::int64_t>(B));
    meta["imageTopDown"] = pf::Value(image->isTopDown());
    auto plist = pf::PropertyList::writeXML(pf::Value(std::move(meta)));
    return plist && ZRWriteExchangeFile(metaFile, *plist);
}

bool ZRIRISSWrapper::copyIRISSImageToITevImage_fromBitsFile(ITevImage* image, const std::string& bitsFile)
{
    if (!image || image->GetBitsPerSample() != 8 || !supportedType(image->GetColorType()))
        return false;
    // The file is read before the pixels are locked, so a failed read has nothing to unlock.
    auto data = readWhole(bitsFile);
    if (!data)
        return false;
    void* address = nullptr;
    if (image->LockPixels(&address) != kTevOK || !address)
        return false;
    const std::int64_t W = image->GetWidth(), H = image->GetHeight();
    const std::size_t B = image->GetBytesPerRow();
    const int step = (image->GetColorType() == kTevColorBGRA || image->GetColorType() == kTevColorRGBA) ? 4 : 3;
    const bool keep = blueFirst(image->GetColorType());
    auto* pixels = static_cast<std::uint8_t*>(address);
    const std::size_t fileSize = data->size();
    for (std::int64_t i = 0; i < H; ++i) {
        for (std::int64_t j = 0; j < W; ++j) {
            // File rows have no padding, so the offset depends on W alone, while the target row
            // uses its own length B.
            const std::size_t at = static_cast<std::size_t>(i * W + j) * 3;
            // The break leaves only this row, but offsets keep growing, so later rows stop at
            // their first pixel. With 6 bytes for a 2 x 2 image, pixel (1, 0) would need bytes 6
            // to 8 and is left alone.
            if (at + 3 > fileSize)
                break;
            const std::uint8_t* s = data->data() + at;
            std::uint8_t* d = pixels + static_cast<std::size_t>(i) * B + static_cast<std::size_t>(j) * step;
            d[0] = keep ? s[0] : s[2];
            d[1] = s[1];
            d[2] = keep ? s[2] : s[0];
        }
    }
    image->UnlockPixels();
    // A short file is a failed transfer even though the pixels it held were copied.
    return W > 0 && H > 0 && fileSize >= static_cast<std::size_t>(W * H) * 3;
}

bool ZRIRISSWrapper::copyIRISSImageToNSBitmapImageRep_fromBitsFile(const ZRBitmapRef& bitmap,
                                                                   const std::string& bitsFile)
{
    if (!bitmap || bitmap->bitsPerSample() != 8 || bitmap->samplesPerPixel() < 3)
        return false;
    auto data = readWhole(bitsFile);
    if (!data)
        return false;
    const std::int64_t W = bitmap->width(), H = bitmap->height();
    const int step = bitmap->bytesPerPixel();
    const std::size_t fileSize = data->size();
    for (std::int64_t i = 0; i < H; ++i) {
        std::uint8_t* row = bitmap->row(static_cast<int>(i));
        for (std::int64_t j = 0; j < W; ++j) {
            const std::size_t at = static_cast<std::size_t>(i * W + j) * 3;
            if (at + 3 > fileSize)
                break;
            const std::uint8_t* s = data->data() + at;
            std::uint8_t* d = row + static_cast<std::size_t>(j) * step;
            // The bitmap is red first and the file blue first, so the outer bytes always swap. A
            // fourth byte, if the bitmap has one, is not written.
            d[2] = s[0];
            d[1] = s[1];
            d[0] = s[2];
        }
    }
    return fileSize >= static_cast<std::size_t>(W * H) * 3;
}

std::uint32_t ZRIRISSWrapper::setupBundle()
{
    return callHelper("setupBundle", {});
}

std::uint32_t ZRIRISSWrapper::setITevImage(ITevImage* image)
{
    if (!klrClient_)
        return kLocalFailure;
    std::string bits, meta;
    // Starts as a failure, so any step that does not succeed on the way to the call answers 1.
    std::uint32_t code = kLocalFailure;
    if (createEmptyBitsFile_metaFile(&bits, &meta)) {
        auto wrapped = TevImage::initWithTevImage(image);
        if (wrapped && writeIRISSImage_withMetaFile_bitsFile(wrapped, meta, bits))
            code = callHelper("setIRISSImageWithMetaFile_bitsFile", {meta, bits});
    }
    // The files go as soon as the call returns, so the helper has to take what it needs from them
    // while it handles the call.
    removeFile(bits);
    removeFile(meta);
    return code;
}

// Shared by both getters: the helper writes its image into a fresh file, and copy moves it into
// the caller's kind of image. copy runs only after an answer of 0, and its own failure turns that
// into kLocalFailure.
std::uint32_t ZRIRISSWrapper::readHelperImage(const std::function<bool(const std::string&)>& copy)
{
    std::string result;
    if (!createEmptyResultFile(&result))
        return kLocalFailure;
    std::uint32_t code = callHelper("writeIRISSImageToBitsFile", {result});
    if (code == 0)
        code = copy(result) ? 0 : kLocalFailure;
    removeFile(result);
    return code;
}

std::uint32_t ZRIRISSWrapper::getITevImage(ITevImage* image)
{
    if (!klrClient_)
        return kLocalFailure;
    // Capturing by reference is fine because readHelperImage runs the function before it returns
    // and does not keep it.
    return readHelperImage([&](const std::string& f) { return copyIRISSImageToITevImage_fromBitsFile(image, f); });
}

std::uint32_t ZRIRISSWrapper::setBitmap(const ZRBitmapRef& bitmap)
{
    if (!klrClient_ || !bitmap)
        return kLocalFailure;
    auto wrapped = TevImage::initWithBitmapImageRep(bitmap);
    if (!wrapped || !wrapped->tevImage())
        return kLocalFailure;
    // wrapped lives until this call is over, so the raw image pointer taken from it is used only
    // while its wrapper exists.
    return setITevImage(wrapped->tevImage());
}

std::uint32_t ZRIRISSWrapper::getBitmap(const ZRBitmapRef& bitmap)
{
    if (!klrClient_)
        return kLocalFailure;
    return readHelperImage([&](const std::string& f) { return copyIRISSImageToNSBitmapImageRep_fromBitsFile(bitmap, f); });
}

std::uint32_t ZRIRISSWrapper::detectRedEyeAtPointX_Y_circle(std::int32_t x, std::int32_t y, ZRIRISSCircle* circle)
{
    if (!klrClient_)
        return kLocalFailure;
    std::string result;
    if (!createEmptyResultFile(&result))
        return kLocalFailure;
    std::uint32_t code = callHelper("detectRedEyeAtPointX_Y_resultFile", {x, y, result});
    // The circle is touched only after success; with an error code from the helper the caller's
    // old values remain. With a null circle the code is passed on and the file is not read.
    if (code == 0 && circle) {
        *circle = ZRIRISSCircle{};
        auto data = readWhole(result);
        if (data && data->size() >= 12) {
            std::int32_t v[3];
            for (int i = 0; i < 3; ++i) {
                // Bytes are joined lowest first, independent of this machine's byte order: 01 00
                // 00 00 gives 1, and FF FF FF FF gives -1 after the cast.
                std::uint32_t u = 0;
                for (int b = 0; b < 4; ++b)
                    u |= static_cast<std::uint32_t>((*data)[i * 4 + b]) << (8 * b);
                v[i] = static_cast<std::int32_t>(u);
            }
            *circle = ZRIRISSCircle{v[0], v[1], v[2]};
        } else {
            code = kLocalFailure; // a short circle is no circle
        }
    }
    removeFile(result);
    return code;
}

std::uint32_t ZRIRISSWrapper::correctDetectedRedEye()
{
    return callHelper("correctDetectedRedEye", {});
}

std::uint32_t ZRIRISSWrapper::correctSpecifiedRedEye_override(const ZRIRISSCircle& circle, bool override)
{
    return callHelper("correctSpecifiedRedEyeAtCenterX_centerY_radius_override",
                      {circle.x, circle.y, circle.radius, override});
}

// One remote call loads, corrects and writes back, so no setITevImage is needed first. The result
// replaces the pixels of the same image that was sent.
std::uint32_t ZRIRISSWrapper::autoCorrectITevImage_function_callbackRef(ITevImage* image, ZRIRISSProgressProc,
                                                                        void*)
{
    if (!klrClient_)
        return kLocalFailure;
    std::string bits, meta, result;
    std::uint32_t code = kLocalFailure;
    const bool created = createEmptyBitsFile_metaFile(&bits, &meta);
    // The && skips the third file when the first two failed; result then stays empty and
    // removeFile ignores it.
    const bool createdResult = created && createEmptyResultFile(&result);
    if (created && createdResult) {
        auto wrapped = TevImage::initWithTevImage(image);
        if (wrapped && writeIRISSImage_withMetaFile_bitsFile(wrapped, meta, bits)) {
            code = callHelper("autoCorrectIRISSImageWithMetaFile_bitsFile_resultBitsFile", {meta, bits, result});
            if (code == 0)
                code = copyIRISSImageToITevImage_fromBitsFile(image, result) ? 0 : kLocalFailure;
        }
    }
    removeFile(bits);
    removeFile(meta);
    removeFile(result);
    return code;
}
