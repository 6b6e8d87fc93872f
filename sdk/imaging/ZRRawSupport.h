// ZRRawSupport: camera RAW files read with LibRaw (sizes, embedded previews,
// development), in a library of its own, Frameworks/libZRRaw.so, loaded the first
// time a RAW file is read, so that a process that reads no RAW file never maps
// LibRaw and its OpenMP runtime.
//
// shared() answers the loaded support, or the reason it cannot be had: a missing
// library is the error "the RAW support is not installed" with dlopen's reason
// after it, asked once per process. RAW files then fail with that reason; every
// other file works as before.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "sdk/imaging/ZRBitmap.h"

#include <functional>
#include <optional>
#include <string>

struct ZRRawDevelopSettings;

struct ZRRawSizes {
    int width = 0, height = 0;
    int flip = -1;  // LibRaw's orientation code
    int bits = 0;   // significant bits of the sensor data
};

class ZRRawSupport : public pf::Object {
public:
    std::string className() const override { return "ZRRawSupport"; }
    ~ZRRawSupport() override;

    static constexpr const char* kNotInstalledMessage = "the RAW support is not installed";
    // The name of the library in Frameworks/ (lib<name>.so) and of its principal class.
    static constexpr const char* kLibraryName = "ZRRaw";

    // Loads the library on the first call (thread-safe); later calls answer the same.
    static pf::Result<ZRRawSupport*> shared();
    // Whether the library is there, without loading it.
    static bool isInstalled();

    virtual std::optional<ZRRawSizes> sizes(const std::string& path) = 0;
    // The embedded preview when usePreview and there is one; otherwise, when
    // develop, the development (sRGB, 8 or 16 bits, full or half size).
    virtual pf::Result<ZRBitmapRef> decode(const std::string& path, bool usePreview, bool develop, bool keep16Bits,
                                           bool halfSize, bool& wasPreview) = 0;
    // The development of the file with the settings' development sections (exposure,
    // white balance, saturation, levels, contrast, colour space): 16-bit RGB in the
    // output colour space (sRGB, or Adobe RGB for colour space 2) with its profile,
    // orientation not applied. subSampling 1 full size, 2 half, 4 and 8 reduced
    // further. The declared size is checked before the data is read (at most
    // kMaxRawPixels, inside the file). shouldStop is asked while the data is read and
    // between blocks of rows; a stop answers the error ECANCELED.
    static constexpr int64_t kMaxRawPixels = 200'000'000;
    virtual pf::Result<ZRBitmapRef> develop(const std::string& path, const ZRRawDevelopSettings& settings,
                                            int subSampling, const std::function<bool()>& shouldStop) = 0;
    // Whether the file's RAW data reads back whole.
    virtual bool readsBack(const std::string& path) = 0;
    virtual std::string libraryVersion() = 0;
    virtual int supportedCameraCount() = 0;
};
