/*
 * Loads the red-eye kit from the application's private frameworks at run time and passes images to
 * and from its session. An image's pixels are reduced to three bytes, put into blue-first order
 * where they are red-first, and handed over while lock_ is held; the order is then put back.
 * Reading back reverses this and leaves a fourth byte in the caller's image alone. setupBundle has
 * to succeed first, since the function lookups need bundle_ and the kit calls need session_. The
 * raw-bits methods near the end call the kit directly and take no lock.
 */
#include "frameworks/redeye-kit/ZRIRISSWrapperImp.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using CreateSessionFn = IRISSSessionRef (*)();
using DeleteSessionFn = uint32_t (*)(IRISSSessionRef);
using SetBitmapFn = uint32_t (*)(IRISSSessionRef, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t);
using GetBitmapFn = uint32_t (*)(IRISSSessionRef, uint8_t*);
using DetectFn = uint32_t (*)(IRISSSessionRef, int32_t, int32_t, IRISSCircle*);
using CorrectDetectedFn = uint32_t (*)(IRISSSessionRef);
using CorrectSpecifiedFn = uint32_t (*)(IRISSSessionRef, const IRISSCircle*, uint8_t);
using AutoCorrectFn = uint32_t (*)(IRISSSessionRef, int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                                   IRISSProgressProc, void*);

// Exchanges bytes 0 and 2 of the first width pixels of every row.
void exchangeRedBlue(uint8_t* bits, int32_t width, int32_t height, std::size_t bytesPerRow, int32_t bytesPerPixel)
{
    // A second run restores the bytes, which giveToKit and the automatic correction use to hand
    // the caller's pixels back in their own order. Row padding and a fourth byte are not touched.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = bits + static_cast<std::size_t>(y) * bytesPerRow;
        for (int32_t x = 0; x < width; ++x, p += bytesPerPixel)
            std::swap(p[0], p[2]);
    }
}

// Releases an image's pixel lock on every exit.
struct PixelLock {
    ITevImage* image;
    void* address = nullptr;
    bool locked = false;
    // Both the result and the address have to be good, so a caller that has checked locked may use
    // address without a further test. The image is borrowed and must outlive this object.
    explicit PixelLock(ITevImage* i) : image(i) { locked = image->LockPixels(&address) == kTevOK && address; }
    ~PixelLock()
    {
        if (locked)
            image->UnlockPixels();
    }
};

bool isFourByteType(int32_t colorType)
{
    return colorType == kTevColorBGRA || colorType == kTevColorRGBA;
}

bool isRedFirstType(int32_t colorType)
{
    return colorType == kTevColorRGB || colorType == kTevColorRGBA;
}

// The colour type of an 8-bit image of 3 or 4 bytes a pixel; 0 for any other image.
int32_t kitColorType(ITevImage* image)
{
    if (!image || image->GetBitsPerSample() != 8)
        return 0;
    // The range test depends on the accepted colour types being numbered without a gap from
    // kTevColorBGR to kTevColorRGBA, and on 0 lying outside that range.
    const int32_t type = image->GetColorType();
    return type >= kTevColorBGR && type <= kTevColorRGBA ? type : 0;
}

// Three samples are the minimum because red, green and blue are read from the first three bytes. A
// fourth sample is accepted and dropped later, in giveToKit.
bool isKitBitmap(const ZRBitmapRef& bitmap)
{
    return bitmap && bitmap->bitsPerSample() == 8 && bitmap->samplesPerPixel() >= 3;
}

} // namespace

// Describes pixels that belong to someone else: bits is borrowed and not freed through this
// struct. bytesPerRow may be larger than width times bytesPerPixel when rows are padded.
struct ZRIRISSWrapperImp::Pixels {
    int32_t width = 0;
    int32_t height = 0;
    std::size_t bytesPerRow = 0;
    int32_t bytesPerPixel = 3;
    uint8_t* bits = nullptr;
    bool topDown = true;
};

ZRIRISSWrapperImp::ZRIRISSWrapperImp() = default;

ZRIRISSWrapperImp::~ZRIRISSWrapperImp()
{
    // The session has to go before bundle_ is reset, because the delete function is itself looked
    // up through bundle_.
    if (session_) {
        if (auto del = reinterpret_cast<DeleteSessionFn>(getIRISSFunctionPointer("IRISSDeleteSession")))
            del(session_);
        session_ = nullptr;
    }
    // The platform keeps loaded code loaded for the life of the process.
    bundle_.reset();
}

// Hands back a wrapper even when loading fails, and the code from setupBundle is not passed on.
// Without a bundle, later lookups find nothing and the image methods answer kCodeFunctionMissing.
std::unique_ptr<ZRIRISSWrapperImp> ZRIRISSWrapperImp::initBundle()
{
    auto w = std::make_unique<ZRIRISSWrapperImp>();
    w->setupBundle();
    return w;
}

// With a session already open this answers 0 and changes nothing. After a failure it can be called
// again and starts over from the main bundle.
std::uint32_t ZRIRISSWrapperImp::setupBundle()
{
    if (session_)
        return 0;
    auto main = pf::Bundle::mainBundle();
    if (!main)
        return kCodeKitNotLoaded;
    auto kit = pf::Bundle::bundleWithPath(main->privateFrameworksPath() + "/" + kKitFrameworkName);
    if (!kit || !kit->load())
        return kCodeKitNotLoaded;
    // Must be stored before the next line, since the lookup goes through bundle_.
    bundle_ = kit;
    auto create = reinterpret_cast<CreateSessionFn>(getIRISSFunctionPointer("IRISSCreateSession"));
    if (!create)
        return kCodeKitNotLoaded;
    session_ = create();
    return session_ ? 0u : kCodeKitNotLoaded;
}

// Null stands both for a kit that is not loaded and for a name it lacks; the image and correction
// methods report either as kCodeFunctionMissing.
void* ZRIRISSWrapperImp::getIRISSFunctionPointer(const std::string& name) const
{
    return bundle_ ? bundle_->symbolNamed(name) : nullptr;
}

// Waits up to lockTimeout_ seconds, fractions included, instead of blocking for good. A caller
// that gets true has to unlock lock_ itself.
bool ZRIRISSWrapperImp::acquire()
{
    return lock_.try_lock_for(std::chrono::duration<double>(lockTimeout_));
}

// A missing kit function is reported ahead of an unsuitable image. When the answer is 0, type
// holds one of the accepted colour types, from which the caller derives pixel size and byte order.
std::uint32_t ZRIRISSWrapperImp::checkImage(const char* function, ITevImage* image, std::int32_t* type) const
{
    if (!getIRISSFunctionPointer(function))
        return kCodeFunctionMissing;
    *type = kitColorType(image);
    return *type == 0 ? kCodeLocalFailure : 0;
}

// Runs one kit call under lock_. A timeout answers kCodeLocalFailure directly, while the kit's own
// code goes through ConvertIRISSError once the lock is free.
template <typename Call>
std::uint32_t ZRIRISSWrapperImp::callLocked(Call&& call)
{
    if (!acquire())
        return kCodeLocalFailure;
    const uint32_t code = call();
    lock_.unlock();
    return ConvertIRISSError(code);
}

// Pixels of three bytes are exchanged in place and exchanged back afterwards, so the caller's
// memory must be writable and not in use elsewhere during the call. Pixels of four bytes go
// through a packed copy and the original is only read.
std::uint32_t ZRIRISSWrapperImp::giveToKit(Pixels& px, bool exchange)
{
    auto fn = reinterpret_cast<SetBitmapFn>(getIRISSFunctionPointer("IRISSSetBitmap"));
    if (!fn)
        return kCodeFunctionMissing;
    uint8_t* bits = px.bits;
    int32_t rowBytes = static_cast<int32_t>(px.bytesPerRow);
    uint8_t* copy = nullptr;
    // The kit is given three bytes a pixel, so the fourth is dropped here. A row of 5 pixels
    // shrinks from 20 bytes or more to 15, and rowBytes takes the new length.
    if (px.bytesPerPixel > 3) {
        if (!removeAlphaChannel_width_height_bytesPerRow_outBits_outBytesPerRow(
                px.bits, px.width, px.height, static_cast<int32_t>(px.bytesPerRow), &copy, &rowBytes))
            return kCodeLocalFailure;
        bits = copy;
    }
    const int32_t step = copy ? 3 : px.bytesPerPixel;
    if (exchange)
        exchangeRedBlue(bits, px.width, px.height, rowBytes, step);
    uint32_t code = kCodeLocalFailure;
    // Keeps a lock timeout apart from a code the kit returned, so that the local code is not sent
    // through ConvertIRISSError.
    bool had = false;
    if (acquire()) {
        had = true;
        code = fn(session_, px.width, px.height, bits, 0, px.topDown ? 1 : 0, rowBytes);
        lock_.unlock();
    }
    // Runs after a timeout as well; without it, a caller's three-byte image would be left with red
    // and blue exchanged.
    if (exchange)
        exchangeRedBlue(bits, px.width, px.height, rowBytes, step);
    std::free(copy); // the copy holds the caller's bytes unchanged: nothing to write back
    return had ? ConvertIRISSError(code) : kCodeLocalFailure;
}

std::uint32_t ZRIRISSWrapperImp::setBitmap(const ZRBitmapRef& bitmap)
{
    if (!getIRISSFunctionPointer("IRISSSetBitmap"))
        return kCodeFunctionMissing;
    if (!isKitBitmap(bitmap))
        return kCodeLocalFailure;
    Pixels px;
    px.width = bitmap->width();
    px.height = bitmap->height();
    px.bytesPerRow = bitmap->bytesPerRow();
    px.bytesPerPixel = bitmap->bytesPerPixel();
    px.bits = bitmap->bitmapData();
    px.topDown = true;
    // Bitmaps of this kind are taken as red-first and top-down, so the exchange is requested
    // without looking at a colour type.
    return giveToKit(px, true);
}

std::uint32_t ZRIRISSWrapperImp::setITevImage(ITevImage* image)
{
    int32_t type = 0;
    if (const std::uint32_t code = checkImage("IRISSSetBitmap", image, &type))
        return code;
    // Taken after checkImage, so a refused image is not locked. It lasts until giveToKit has
    // returned and the exchanged bytes are back in place.
    PixelLock lock(image);
    if (!lock.locked)
        return kCodeLocalFailure;
    Pixels px;
    px.width = image->GetWidth();
    px.height = image->GetHeight();
    px.bytesPerRow = image->GetBytesPerRow();
    px.bytesPerPixel = isFourByteType(type) ? 4 : 3;
    px.bits = static_cast<uint8_t*>(lock.address);
    px.topDown = image->IsTopDown();
    return giveToKit(px, isRedFirstType(type));
}

// Copies the kit's current bitmap into the caller's pixels by way of a temporary buffer. Nothing
// is written to target unless the kit reports success, and a fourth byte in target keeps its
// value.
std::uint32_t ZRIRISSWrapperImp::readFromKit(std::uint8_t* target, std::int32_t width, std::int32_t height,
                                             std::size_t bytesPerRow, std::int32_t bytesPerPixel, bool exchange)
{
    auto fn = reinterpret_cast<GetBitmapFn>(getIRISSFunctionPointer("IRISSGetBitmap"));
    if (!fn)
        return kCodeFunctionMissing;
    if (!target || width <= 0 || height <= 0 || bytesPerPixel < 3)
        return kCodeLocalFailure;
    // One lock spans the size query and the read, so another locked call cannot replace the bitmap
    // between them and make the buffer too small.
    if (!acquire())
        return kCodeLocalFailure;
    const uint32_t size = IRISSGetBitmapDataSize(session_);
    if (size == 0) {
        lock_.unlock();
        return kCodeLocalFailure;
    }
    auto* buffer = static_cast<uint8_t*>(std::malloc(size));
    if (!buffer) {
        lock_.unlock();
        return kCodeNoMemory;
    }
    const uint32_t code = fn(session_, buffer);
    // The buffer is private from here on, so converting and copying need not hold up other users
    // of the session.
    lock_.unlock();
    if (code == 0) {
        // The kit's row length is derived from the total, which presumes that its bitmap has the
        // height given here. A size of 48 with height 4 gives rows of 12 bytes, or 4 pixels.
        const std::size_t kitRow = size / static_cast<uint32_t>(height);
        // Limits the copy to the narrower side. With 4 kit pixels a row, a target 3 wide takes 3,
        // and a target 6 wide takes 4 and keeps its last two pixels.
        const int32_t columns = static_cast<int32_t>(std::min<std::size_t>(width, kitRow / 3));
        if (exchange)
            exchangeRedBlue(buffer, columns, height, kitRow, 3);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* s = buffer + static_cast<std::size_t>(y) * kitRow;
            uint8_t* d = target + static_cast<std::size_t>(y) * bytesPerRow;
            for (int32_t x = 0; x < columns; ++x, s += 3, d += bytesPerPixel) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    }
    std::free(buffer);
    return ConvertIRISSError(code);
}

std::uint32_t ZRIRISSWrapperImp::getBitmap(const ZRBitmapRef& bitmap)
{
    if (!getIRISSFunctionPointer("IRISSGetBitmap"))
        return kCodeFunctionMissing;
    if (!isKitBitmap(bitmap))
        return kCodeLocalFailure;
    return readFromKit(bitmap->bitmapData(), bitmap->width(), bitmap->height(), bitmap->bytesPerRow(),
                       bitmap->bytesPerPixel(), true);
}

std::uint32_t ZRIRISSWrapperImp::getITevImage(ITevImage* image)
{
    int32_t type = 0;
    if (const std::uint32_t code = checkImage("IRISSGetBitmap", image, &type))
        return code;
    PixelLock lock(image);
    if (!lock.locked)
        return kCodeLocalFailure;
    // The exchange happens in the temporary buffer, so the image receives bytes already in its own
    // order.
    return readFromKit(static_cast<uint8_t*>(lock.address), image->GetWidth(), image->GetHeight(),
                       image->GetBytesPerRow(), isFourByteType(type) ? 4 : 3, isRedFirstType(type));
}

std::uint32_t ZRIRISSWrapperImp::detectRedEyeAtPointX_Y_circle(std::int32_t x, std::int32_t y, ZRIRISSCircle* circle)
{
    auto fn = reinterpret_cast<DetectFn>(getIRISSFunctionPointer("IRISSDetectRedEyeAtPoint"));
    if (!fn)
        return kCodeFunctionMissing;
    // Capturing by reference is sound because callLocked runs the lambda before it returns.
    return callLocked([&] { return fn(session_, x, y, circle); });
}

std::uint32_t ZRIRISSWrapperImp::correctDetectedRedEye()
{
    auto fn = reinterpret_cast<CorrectDetectedFn>(getIRISSFunctionPointer("IRISSCorrectDetectedRedEye"));
    if (!fn)
        return kCodeFunctionMissing;
    return callLocked([&] { return fn(session_); });
}

std::uint32_t ZRIRISSWrapperImp::correctSpecifiedRedEye_override(const ZRIRISSCircle& circle, bool override)
{
    auto fn = reinterpret_cast<CorrectSpecifiedFn>(getIRISSFunctionPointer("IRISSCorrectSpecifiedRedEye"));
    if (!fn)
        return kCodeFunctionMissing;
    return callLocked([&] { return fn(session_, &circle, override ? 1 : 0); });
}

// Three-byte images are corrected in place. Four-byte images are corrected in a packed copy, and
// the colours are written back on success, which keeps the alpha bytes.
std::uint32_t ZRIRISSWrapperImp::autoCorrectITevImage_function_callbackRef(ITevImage* image,
                                                                           IRISSProgressProc function,
                                                                           void* callbackRef)
{
    int32_t type = 0;
    if (const std::uint32_t code = checkImage("IRISSAutoCorrectBitmap", image, &type))
        return code;
    auto fn = reinterpret_cast<AutoCorrectFn>(getIRISSFunctionPointer("IRISSAutoCorrectBitmap"));
    const int32_t width = image->GetWidth(), height = image->GetHeight();
    int32_t rowBytes = static_cast<int32_t>(image->GetBytesPerRow());
    // Kept because removing the alpha channel overwrites rowBytes with the packed length, while
    // writing back still needs the image's own.
    const int32_t sourceRowBytes = rowBytes;
    PixelLock lock(image);
    if (!lock.locked)
        return kCodeLocalFailure;
    auto* source = static_cast<uint8_t*>(lock.address);
    uint8_t* bits = source;
    uint8_t* copy = nullptr;
    if (isFourByteType(type)) {
        if (!removeAlphaChannel_width_height_bytesPerRow_outBits_outBytesPerRow(source, width, height, rowBytes, &copy,
                                                                                &rowBytes))
            return kCodeLocalFailure;
        bits = copy;
    }
    const bool exchange = isRedFirstType(type);
    if (exchange)
        exchangeRedBlue(bits, width, height, rowBytes, 3);
    uint32_t code = kCodeLocalFailure;
    bool had = false;
    if (acquire()) {
        had = true;
        // The kit runs with lock_ held, so a progress function called during this step should not
        // call back into a method that waits for the same lock.
        code = fn(session_, width, height, bits, 0, image->IsTopDown() ? 1 : 0, rowBytes, function, callbackRef);
        lock_.unlock();
    }
    // Comes before the write-back, so the copy is in the image's byte order again when its colours
    // are copied over.
    if (exchange)
        exchangeRedBlue(bits, width, height, rowBytes, 3);
    if (copy) {
        // After a kit error or a lock timeout the copy is dropped and the four-byte image stays as
        // it was.
        if (had && code == 0)
            setRGBfromBits_width_height_bytesPerRow_samplesPerPixel_toBits_bytesPerRow_samplesPerPixel(
                copy, width, height, rowBytes, 3, source, sourceRowBytes, 4);
        std::free(copy);
    }
    return had ? ConvertIRISSError(code) : kCodeLocalFailure;
}

// The bits go to the kit as they are, with no exchange and no alpha removal, so the caller
// supplies three-byte pixels in the kit's order. No lock is taken, so the caller must keep other
// calls off the session.
std::uint32_t ZRIRISSWrapperImp::setBitmapWithWidth_height_topDown_bytesPerRow_bits(std::int32_t width,
                                                                                     std::int32_t height, bool topDown,
                                                                                     std::int32_t bytesPerRow,
                                                                                     const std::uint8_t* bits)
{
    return ConvertIRISSError(IRISSSetBitmap(session_, width, height, bits, 0, topDown ? 1 : 0, bytesPerRow));
}

std::uint32_t ZRIRISSWrapperImp::autoCorrectBitmapWithWidth_height_topDown_bytesPerRow_bits(std::int32_t width,
                                                                                             std::int32_t height,
                                                                                             bool topDown,
                                                                                             std::int32_t bytesPerRow,
                                                                                             std::uint8_t* bits)
{
    return IRISSAutoCorrectBitmap(session_, width, height, bits, 0, topDown ? 1 : 0, bytesPerRow, nullptr, nullptr);
}

// Returns the kit's bitmap in the kit's own layout, without exchanging colours. A size of 0 or a
// failed read gives no value instead of a partly filled one.
std::optional<pf::Data> ZRIRISSWrapperImp::bitmapBitsData()
{
    const uint32_t size = IRISSGetBitmapDataSize(session_);
    if (size == 0)
        return std::nullopt;
    pf::Data data(size);
    if (IRISSGetBitmap(session_, data.data()) != 0)
        return std::nullopt;
    return data;
}

// On success the caller owns outBits and releases it with std::free. On failure neither output is
// written, so a pointer set to null beforehand stays null.
bool ZRIRISSWrapperImp::removeAlphaChannel_width_height_bytesPerRow_outBits_outBytesPerRow(
    const std::uint8_t* bits, std::int32_t width, std::int32_t height, std::int32_t bytesPerRow,
    std::uint8_t** outBits, std::int32_t* outBytesPerRow)
{
    // The row check is done in 64 bits so that width times 4 cannot overflow. A longer row is
    // accepted as padding.
    if (!bits || width <= 0 || height <= 0 || bytesPerRow <= 0 || !outBits || !outBytesPerRow ||
        static_cast<std::int64_t>(bytesPerRow) < static_cast<std::int64_t>(width) * 4)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    auto* out = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<std::size_t>(height)));
    if (!out)
        return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = bits + static_cast<std::size_t>(y) * bytesPerRow;
        uint8_t* d = out + y * rowBytes;
        // Keeps the first three bytes in their order and skips the fourth, so blue-first input
        // stays blue-first.
        for (int32_t x = 0; x < width; ++x, s += 4, d += 3)
            std::memcpy(d, s, 3);
    }
    *outBits = out;
    *outBytesPerRow = static_cast<int32_t>(rowBytes);
    return true;
}

// Copies the first three bytes of a pixel between layouts and leaves further bytes in the target
// alone. Going from 3 to 4 samples, pixel 2 is read at offset 6 and written at offset 8. Bad
// arguments make it return without a sign, and row lengths are not compared with width, so the
// caller must pass rows that hold width pixels.
void ZRIRISSWrapperImp::setRGBfromBits_width_height_bytesPerRow_samplesPerPixel_toBits_bytesPerRow_samplesPerPixel(
    const std::uint8_t* from, std::int32_t width, std::int32_t height, std::int32_t fromBytesPerRow,
    std::int32_t fromSamplesPerPixel, std::uint8_t* to, std::int32_t toBytesPerRow, std::int32_t toSamplesPerPixel)
{
    if (!from || !to || width <= 0 || height <= 0 || fromBytesPerRow <= 0 || toBytesPerRow <= 0 ||
        fromSamplesPerPixel < 3 || toSamplesPerPixel < 3)
        return;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = from + static_cast<std::size_t>(y) * fromBytesPerRow;
        uint8_t* d = to + static_cast<std::size_t>(y) * toBytesPerRow;
        for (int32_t x = 0; x < width; ++x, s += fromSamplesPerPixel, d += toSamplesPerPixel)
            std::memcpy(d, s, 3);
    }
}
