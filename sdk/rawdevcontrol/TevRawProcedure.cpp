/*
 * Develops the RAW file of a property with the procedure's own settings, and holds the
 * process-wide state of the RAW library behind one lock. A procedure must be given a property
 * before decode can succeed. Engine versions 0xDC09 and 0xDC11 leave decode as YCbCr, others as
 * RGB, so whoever takes the picture has to know the version; the filter at the end turns YCbCr
 * back into RGB.
 */
#include "sdk/rawdevcontrol/TevRawProcedure.h"

#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRRawSupport.h"

#include <algorithm>
#include <mutex>

std::shared_ptr<TevRawProcedure> TevRawProcedure::rawProcedure()
{
    // Each thread gets one procedure, made on its first call, so a property or settings left in it
    // are still there at the next call on that thread.
    thread_local std::shared_ptr<TevRawProcedure> procedure = newProcedure();
    return procedure;
}

std::shared_ptr<TevRawProcedure> TevRawProcedure::newProcedure() { return std::make_shared<TevRawProcedure>(); }

bool TevRawProcedure::setupProcWithImgProperty_loadBayer(const TevImgPropertyRef& property, bool)
{
    releaseInterface();
    property_ = property;
    return property_ != nullptr;
}

bool TevRawProcedure::setupProcWithRawProcedure(const TevRawProcedure& other)
{
    // Releasing first also drops the cached drusk parameters, which belong to the old property.
    // The settings are copied, so later changes to one procedure's leave the other's alone.
    releaseInterface();
    property_ = other.property_;
    settings_ = other.settings_;
    return property_ != nullptr;
}

// The upper 16 bits hold the engine family: 0xDC070000 shifted by 16 gives 0xDC07, whatever the
// lower half says.
bool TevRawProcedure::isDC7() const { return property_ && (property_->rawEngineVersion() >> 16) == 0xDC07; }
bool TevRawProcedure::isDC9() const { return property_ && (property_->rawEngineVersion() >> 16) == 0xDC09; }
bool TevRawProcedure::isDC11() const { return property_ && (property_->rawEngineVersion() >> 16) == 0xDC11; }

bool TevRawProcedure::defaultToneMode(int16_t* out) const
{
    if (!out || !property_ || !property_->exif())
        return false;
    // Without a recorded mode the result is false and the caller's value stays untouched.
    auto mode = property_->exif()->lumioXmpNumber("ToneMode");
    if (!mode)
        return false;
    *out = int16_t(*mode);
    return true;
}

bool TevRawProcedure::defaultColorSpaceMode(int32_t* out) const
{
    if (!out || !property_)
        return false;
    *out = property_->exif() && property_->exif()->isAdobeRGB() ? 2 : 0;
    return true;
}

bool TevRawProcedure::calculateDruskParam(TevDruskParam* out)
{
    if (!out || !property_)
        return false;
    // The parameters are measured once, on a development at sub-sampling 8, and kept until
    // releaseInterface. A failure stores nothing, so the next call tries again.
    if (!drusk_) {
        auto image = decode(8, {});
        if (!image)
            return false;
        const ZRBitmap& b = *image.value();
        TevDruskParam p;
        if (isDC9() || isDC11())
            return false;
        if (GetDruskParam(&p, b.bitmapData(), b.width(), b.height(), b.bytesPerRow(), b.bitsPerSample(),
                          b.samplesPerPixel())
            != kTevOK)
            return false;
        drusk_ = p;
    }
    *out = *drusk_;
    return true;
}

bool TevRawProcedure::isSupportedFinishingMode(int32_t mode) const
{
    // Mode 0 is accepted for every file, another mode only when it is the file's own.
    return property_ && (mode == 0 || mode == property_->finishingMode());
}

void TevRawProcedure::releaseInterface()
{
    // The settings stay, so a procedure set up again develops the next file with them.
    property_.reset();
    drusk_.reset();
}

pf::Result<ZRBitmapRef> TevRawProcedure::decode(int subSampling, const std::function<bool()>& shouldStop)
{
    if (!property_)
        return pf::Error::withMessage("RAW: the procedure is not set up");
    auto raw = ZRRawSupport::shared();
    if (!raw)
        return pf::Error::withMessage(property_->path() + ": " + raw.errorMessage());
    auto image = (*raw)->develop(property_->path(), settings_, subSampling, shouldStop);
    // The conversion works in place on the fresh development, and only after a successful one.
    if (image && (isDC9() || isDC11()))
        TevConvertRGBToYCbCr(*image.value());
    return image;
}

namespace {
std::mutex gLock;
bool gInitialized = false;
bool gAsked = false;
std::string gVersion;
int gCameras = 0;

// The caller must hold gLock, which is not recursive. The answers are fetched on first need and
// reused; if the RAW support is not available, gAsked stays false and a later call asks again.
bool askLocked()
{
    if (!gInitialized)
        return false;
    if (!gAsked) {
        auto raw = ZRRawSupport::shared();
        if (!raw)
            return false;
        gVersion = (*raw)->libraryVersion();
        gCameras = (*raw)->supportedCameraCount();
        gAsked = true;
    }
    return true;
}
} // namespace

bool TevRawProcedure::initializeLibraries()
{
    std::lock_guard<std::mutex> g(gLock);
    // Only success is remembered, so a call after a failed one checks the installation again.
    if (!gInitialized)
        gInitialized = ZRRawSupport::isInstalled();
    return gInitialized;
}

void TevRawProcedure::finalizeLibraries()
{
    std::lock_guard<std::mutex> g(gLock);
    gInitialized = false;
    gAsked = false;
    gVersion.clear();
    gCameras = 0;
}

bool TevRawProcedure::isInitialized()
{
    std::lock_guard<std::mutex> g(gLock);
    return gInitialized;
}

std::string TevRawProcedure::libraryVersion()
{
    std::lock_guard<std::mutex> g(gLock);
    return askLocked() ? gVersion : std::string();
}

int TevRawProcedure::supportedCameraCount()
{
    std::lock_guard<std::mutex> g(gLock);
    return askLocked() ? gCameras : 0;
}

void TevConvertRGBToYCbCr(ZRBitmap& b)
{
    if (b.bitsPerSample() != 16 || b.samplesPerPixel() < 3)
        return;
    for (int y = 0; y < b.height(); ++y) {
        auto* p = reinterpret_cast<uint16_t*>(b.row(y));
        for (int x = 0; x < b.width(); ++x, p += b.samplesPerPixel()) {
            const double r = p[0], g = p[1], bl = p[2];
            const double yy = 0.299 * r + 0.587 * g + 0.114 * bl;
            // Chroma is centred on 32768, so a grey pixel has both values there. Pure red (65535,
            // 0, 0) becomes 19595, 21716, 65523. Adding 0.5 before the cast rounds to nearest.
            const double cb = 32768 + (bl - yy) * 0.564;
            const double cr = 32768 + (r - yy) * 0.713;
            p[0] = uint16_t(std::clamp(yy + 0.5, 0.0, 65535.0));
            p[1] = uint16_t(std::clamp(cb + 0.5, 0.0, 65535.0));
            p[2] = uint16_t(std::clamp(cr + 0.5, 0.0, 65535.0));
        }
    }
}

void TevConvertYCbCrToRGB(ZRBitmap& b)
{
    if (b.bitsPerSample() != 16 || b.samplesPerPixel() < 3)
        return;
    for (int y = 0; y < b.height(); ++y) {
        auto* p = reinterpret_cast<uint16_t*>(b.row(y));
        for (int x = 0; x < b.width(); ++x, p += b.samplesPerPixel()) {
            const double yy = p[0], cb = p[1] - 32768.0, cr = p[2] - 32768.0;
            const double r = yy + cr / 0.713, bl = yy + cb / 0.564;
            // Green is not stored, so it is solved from the luminance equation once red and blue
            // are known. The unclamped values are used here; clamping them first would shift
            // green.
            const double g = (yy - 0.299 * r - 0.114 * bl) / 0.587;
            p[0] = uint16_t(std::clamp(r + 0.5, 0.0, 65535.0));
            p[1] = uint16_t(std::clamp(g + 0.5, 0.0, 65535.0));
            p[2] = uint16_t(std::clamp(bl + 0.5, 0.0, 65535.0));
        }
    }
}

TevResult TevIPFilterYCbCrToRGB::apply(ZRBitmapRef& image, int32_t, const CancelTest&)
{
    // The converter silently skips formats it can't handle, so the same test here reports them as
    // an error.
    if (!image || image->bitsPerSample() != 16 || image->samplesPerPixel() < 3)
        return kTevErrNoInterface;
    TevConvertYCbCrToRGB(*image);
    return kTevOK;
}
