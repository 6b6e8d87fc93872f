/*
 * Turns a RAW file and its edit record into a finished bitmap, and gives the host a factory object
 * through which it creates the engine. A development uses one procedure for a single call: record
 * parameters go in first, the decode yields the image, and each later stage replaces that image
 * only when it succeeds. Failures to open, set up, decode or turn end the call with an error,
 * while a failed filter or edit stage leaves the previous image in place. The library calls simply
 * forward to static functions of TevRawProcedure, so engine instances hold no state of their own
 * here.
 */
#include "sdk/rawdevcontrol/KVRawDevEngine.h"

#include "platform/Bundle.h"
#include "sdk/imaging/TevIPFixedEdits.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/rawdevcontrol/KVRawDevSaveChain.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"

int32_t KVRawDevEngine::angleForParameters_orientation(const pf::Value& parameters, uint16_t orientation)
{
    // A rotation in the record wins over the file's orientation, even when it is 0. The remainder
    // keeps its sign, so 450 gives 90 and -450 gives -90.
    if (auto r = zrparams::integer(&parameters, "zrRotate"))
        return int32_t(*r % 360);
    switch (orientation) {
    case 3: return -180;
    case 6: return -90;
    case 8: return -270;
    default: return 0;
    }
}

pf::Result<ZRBitmapRef> KVRawDevEngine::developFile_withRecord_subSampling(const std::string& path,
                                                                           const pf::Value& record, int subSampling,
                                                                           const std::function<bool()>& shouldStop)
{
    const pf::Value parameters = KVRawDevControl::parametersOfRecord(record);
    auto property = TevImgProperty::openFile(path);
    if (!property)
        return pf::Error::withMessage("RAW: not a readable RAW file: " + path);
    auto procedure = TevRawProcedure::rawProcedure();
    // Runs releaseInterface on every return path below. Being declared after the procedure, it is
    // destroyed first, while the reference is still valid.
    struct Release {
        TevRawProcedure& p;
        ~Release() { p.releaseInterface(); }
    } release{*procedure};
    if (!procedure->setupProcWithImgProperty_loadBayer(property, true))
        return pf::Error::withMessage("RAW: the procedure cannot be set up: " + path);
    // Has to come before decode, which takes only the subsampling and the stop callback and so
    // gets its settings from the procedure.
    KVRawDevControl::applyParameters_toRawProc_exifInfo(parameters, *procedure, property->exif().get());
    auto decoded = procedure->decode(subSampling, shouldStop);
    if (!decoded)
        return decoded;
    ZRBitmapRef image = decoded.value();
    const int32_t angle = angleForParameters_orientation(parameters, property->orientation());
    // The sign flips for the bitmap call: orientation 6 gives angle -90, so the bitmap is rotated
    // by 90. The filter chain below still gets the unflipped angle.
    if (angle % 360 != 0) {
        ZRBitmapRef turned = zrimaging::rotateRightAngle(*image, -angle);
        if (!turned)
            return pf::Error::withMessage("RAW: the picture cannot be turned");
        turned->setIccProfile(image->iccProfile());
        image = turned;
    }
    if (auto chain = KVRawDevSaveChain::createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
            parameters, angle, property.get(), procedure.get(), subSampling)) {
        ZRBitmapRef filtered;
        int32_t failed = 0;
        const TevResult r = chain->applyFiltersForSave_srcImage_dstImage_subSampling_failedFilterCount(
            true, image, &filtered, subSampling, &failed, shouldStop);
        // Cancellation is the only chain result that ends the call; after any other failure the
        // unfiltered image goes on to the fixed edits.
        if (r == kTevErrCancelled)
            return pf::Error{ECANCELED, "RAW: development stopped"};
        if (r == kTevOK && filtered)
            image = filtered;
    }
    const auto& keys = KVRawDevControl::fixedEditKeys();
    if (auto edits = TevIPCreateFixedEditFilterList(record, std::vector<std::string>(keys.begin(), keys.end()))) {
        int failed = 0;
        // The edits work in place, so they get a copy: if applyAll fails halfway, the partly
        // edited copy is dropped and image stays as it was.
        ZRBitmapRef edited = image->copy();
        edited->setIccProfile(image->iccProfile());
        if (edits->applyAll(edited, subSampling, &failed, shouldStop) == kTevOK)
            image = edited;
    }
    return image;
}

bool KVRawDevEngine::initializeLibraries() { return TevRawProcedure::initializeLibraries(); }
void KVRawDevEngine::finalizeLibraries() { TevRawProcedure::finalizeLibraries(); }
bool KVRawDevEngine::isInitialized() { return TevRawProcedure::isInitialized(); }
std::string KVRawDevEngine::libraryVersion() { return TevRawProcedure::libraryVersion(); }
int KVRawDevEngine::supportedCameraCount() { return TevRawProcedure::supportedCameraCount(); }

namespace {
class EngineClass final : public pf::Class {
public:
    std::string name() const override { return ZRRawDevelopEngine::kLibraryName; }
    pf::ObjectRef createInstance() const override { return std::make_shared<KVRawDevEngine>(); }
};
} // namespace

// C linkage keeps the symbol name unmangled and default visibility exports it, so it can be looked
// up by name in the loaded library.
extern "C" __attribute__((visibility("default"))) pf::Class* pf_principal_class()
{
    // Built on the first call and shared by later ones; callers get a pointer to a static object
    // and must not delete it.
    static EngineClass cls;
    return &cls;
}
