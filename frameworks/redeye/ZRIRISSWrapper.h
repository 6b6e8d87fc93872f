// ZRIRISSWrapper: the red-eye kit as seen from the application. Each object
// starts its own red-eye helper and turns every kit operation into a call of the
// helper's protocol; images travel through exchange files in the helper's
// working folder, which live only during one operation:
//   "image_bits.bin"   rows of width x 3 bytes (blue, green, red), no header, in the
//                      source's row order, exactly width x 3 x height bytes;
//   "image_meta.plist" {imageWidth, imageHeight, imageBytesPerRow, imageTopDown};
//   "result.bin"       a 12-byte circle (x, y, radius, little-endian) or a bits file.
// Codes: 0 success, 1 a local failure (no helper, an exchange file not created,
// written or read whole, no answer within the call time limit of 60 s, the kit
// wrapper's own), any other value the helper's own code.
#pragma once

#include "frameworks/redeye/TevKlrClient.h"

#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/imaging/ZRBitmap.h"

#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// A red eye: its centre and radius in image pixels.
struct ZRIRISSCircle {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t radius = 0;
};

// Called with (done, total, context) during an automatic correction; a non-zero answer cancels.
using ZRIRISSProgressProc = int (*)(int done, int total, void* context);

class ZRIRISSWrapper {
public:
    static constexpr std::uint32_t kLocalFailure = 1;

    ZRIRISSWrapper(); // launches a helper
    ~ZRIRISSWrapper(); // ends it and removes its working folder
    ZRIRISSWrapper(const ZRIRISSWrapper&) = delete;
    ZRIRISSWrapper& operator=(const ZRIRISSWrapper&) = delete;

    TevKlrClient* klrClient() const { return klrClient_.get(); }
    static constexpr double kCallTimeLimit = 60.0; // seconds
    void setCallTimeLimitForTesting(double seconds) { callTimeLimit_ = seconds; }

    std::uint32_t setupBundle();
    std::uint32_t setITevImage(ITevImage* image);
    std::uint32_t getITevImage(ITevImage* image);
    std::uint32_t setBitmap(const ZRBitmapRef& bitmap);
    std::uint32_t getBitmap(const ZRBitmapRef& bitmap);
    std::uint32_t detectRedEyeAtPointX_Y_circle(std::int32_t x, std::int32_t y, ZRIRISSCircle* circle);
    std::uint32_t correctDetectedRedEye();
    std::uint32_t correctSpecifiedRedEye_override(const ZRIRISSCircle& circle, bool override);
    // The progress function and its context are not used: the helper cannot call back.
    std::uint32_t autoCorrectITevImage_function_callbackRef(ITevImage* image, ZRIRISSProgressProc function,
                                                            void* callbackRef);

    // Exchange files, named uniquely in the working folder under the object's lock.
    bool createEmptyBitsFile_metaFile(std::string* bitsFile, std::string* metaFile);
    bool createEmptyResultFile(std::string* resultFile);
    // YES only when both files were written whole (8-bit images of colour types 2 to 5).
    bool writeIRISSImage_withMetaFile_bitsFile(const TevImageRef& image, const std::string& metaFile,
                                               const std::string& bitsFile);
    // Pixels beyond the end of a short file stay as they were, and the answer is NO.
    bool copyIRISSImageToITevImage_fromBitsFile(ITevImage* image, const std::string& bitsFile);
    bool copyIRISSImageToNSBitmapImageRep_fromBitsFile(const ZRBitmapRef& bitmap, const std::string& bitsFile);

    // Rows per block when streaming an image to its bits file.
    static constexpr int kRowsPerBlock = 1000;

private:
    std::uint32_t callHelper(const std::string& method, const pf::RemoteArguments& args);
    bool createEmpty(const std::string& base, std::string* path);
    void removeFile(const std::string& path) const;
    std::uint32_t readHelperImage(const std::function<bool(const std::string&)>& copy);

    std::unique_ptr<TevKlrClient> klrClient_;
    double callTimeLimit_ = kCallTimeLimit;
    std::mutex lock_;
};
