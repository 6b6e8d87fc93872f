// ZRIRISSWrapperImp: the red-eye kit as one object. It loads the kit
// "Pixology IRISS 011.framework" from the application's private frameworks
// folder, finds its functions by name, serialises every kit call of the object
// under a recursive lock with a 60 s limit and converts between the
// application's pixel layouts (ZRBitmap: RGB order; ITevImage: colour types 2
// and 3 blue first, 4 and 5 red first, 3 and 5 with alpha) and the kit's
// (3 bytes, blue first). The caller's pixels always end as they began unless the
// operation writes them.
//
// Codes: the kit's 0..9 unchanged, 0x7FFFFFFF for other kit codes, 10 the kit
// could not be loaded or no session was made, 110 a kit function is missing,
// 102 out of memory, 1 the lock was not had in time or a local step failed.
#pragma once

#include "frameworks/redeye-kit/ZRIRISSFramework.h"
#include "platform/Bundle.h"
#include "platform/Value.h"
#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/ZRBitmap.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZRIRISSWrapperImp {
public:
    static constexpr const char* kKitFrameworkName = "Pixology IRISS 011.framework";
    static constexpr std::uint32_t kCodeKitNotLoaded = 10;
    static constexpr std::uint32_t kCodeFunctionMissing = 110;
    static constexpr std::uint32_t kCodeNoMemory = 102;
    static constexpr std::uint32_t kCodeLocalFailure = 1;

    ZRIRISSWrapperImp(); // init: no kit yet
    ~ZRIRISSWrapperImp();
    ZRIRISSWrapperImp(const ZRIRISSWrapperImp&) = delete;
    ZRIRISSWrapperImp& operator=(const ZRIRISSWrapperImp&) = delete;

    // init followed by setupBundle; the object exists even when the kit failed.
    static std::unique_ptr<ZRIRISSWrapperImp> initBundle();

    // Loads the kit and creates the session: 0, or 10 when the kit cannot be
    // loaded, lacks its session function or made no session.
    std::uint32_t setupBundle();
    void* getIRISSFunctionPointer(const std::string& name) const;
    bool hasSession() const { return session_ != nullptr; }

    std::uint32_t setBitmap(const ZRBitmapRef& bitmap);
    std::uint32_t getBitmap(const ZRBitmapRef& bitmap);
    std::uint32_t detectRedEyeAtPointX_Y_circle(std::int32_t x, std::int32_t y, ZRIRISSCircle* circle);
    std::uint32_t correctDetectedRedEye();
    std::uint32_t correctSpecifiedRedEye_override(const ZRIRISSCircle& circle, bool override);
    std::uint32_t setITevImage(ITevImage* image);
    std::uint32_t getITevImage(ITevImage* image);
    std::uint32_t autoCorrectITevImage_function_callbackRef(ITevImage* image, IRISSProgressProc function,
                                                            void* callbackRef);

    // Kit layout pixels given directly, without the lock.
    std::uint32_t setBitmapWithWidth_height_topDown_bytesPerRow_bits(std::int32_t width, std::int32_t height,
                                                                      bool topDown, std::int32_t bytesPerRow,
                                                                      const std::uint8_t* bits);
    std::uint32_t autoCorrectBitmapWithWidth_height_topDown_bytesPerRow_bits(std::int32_t width, std::int32_t height,
                                                                              bool topDown, std::int32_t bytesPerRow,
                                                                              std::uint8_t* bits);
    // The session's image in the kit layout; nothing when there is none.
    std::optional<pf::Data> bitmapBitsData();

    // A copy of the first three bytes of every 4-byte pixel, rows of width * 3 bytes;
    // the caller frees *outBits with std::free.
    static bool removeAlphaChannel_width_height_bytesPerRow_outBits_outBytesPerRow(
        const std::uint8_t* bits, std::int32_t width, std::int32_t height, std::int32_t bytesPerRow,
        std::uint8_t** outBits, std::int32_t* outBytesPerRow);
    // Copies bytes 0..2 of every pixel; further bytes of the target stay as they are.
    static void setRGBfromBits_width_height_bytesPerRow_samplesPerPixel_toBits_bytesPerRow_samplesPerPixel(
        const std::uint8_t* from, std::int32_t width, std::int32_t height, std::int32_t fromBytesPerRow,
        std::int32_t fromSamplesPerPixel, std::uint8_t* to, std::int32_t toBytesPerRow, std::int32_t toSamplesPerPixel);

    // How long a call waits for the lock (60 s; tests shorten it).
    void setLockTimeoutForTesting(double seconds) { lockTimeout_ = seconds; }
    // Holds the object's lock as another caller would, for tests.
    std::recursive_timed_mutex& lockForTesting() { return lock_; }

private:
    struct Pixels;
    std::uint32_t giveToKit(Pixels& px, bool exchange);
    std::uint32_t readFromKit(std::uint8_t* target, std::int32_t width, std::int32_t height, std::size_t bytesPerRow,
                              std::int32_t bytesPerPixel, bool exchange);
    bool acquire();
    // 110 without the kit function, 1 for an image the kit cannot take, else 0 and its colour type.
    std::uint32_t checkImage(const char* function, ITevImage* image, std::int32_t* type) const;
    // Runs a kit call under the lock (1 when the lock was not had) and converts its code.
    template <typename Call>
    std::uint32_t callLocked(Call&& call);

    std::shared_ptr<pf::Bundle> bundle_;
    IRISSSessionRef session_ = nullptr;
    std::recursive_timed_mutex lock_;
    double lockTimeout_ = 60.0;
};
