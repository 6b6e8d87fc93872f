// ZRRawDevelopEngine: the RAW development engine (the framework KVRawDevControl,
// Frameworks/libKVRawDevControl.so) as the application reaches it: loaded on first
// use, like the RAW support it builds on, so that the application links neither.
//
// developFileWithRecord develops a RAW file as saved files are developed: the
// parameter set of the file's edit-cache record (its "zrBatchParams" and
// "zrBatchHeaderState"), the save filter chain and the image-edit function's fixed
// edits, turned by the set's "zrRotate" or else by the file's orientation. The
// answer is 16-bit RGB with the output profile.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/Value.h"
#include "sdk/imaging/ZRBitmap.h"

#include <functional>
#include <string>

class ZRRawDevelopEngine : public pf::Object {
public:
    std::string className() const override { return "ZRRawDevelopEngine"; }
    ~ZRRawDevelopEngine() override;

    static constexpr const char* kLibraryName = "KVRawDevControl";
    static constexpr const char* kNotInstalledMessage = "the RAW development engine is not installed";

    // Loads the library on the first call (thread-safe); later calls answer the same.
    static pf::Result<ZRRawDevelopEngine*> shared();
    static bool isInstalled();

    virtual pf::Result<ZRBitmapRef> developFileWithRecord(const std::string& path, const pf::Value& record,
                                                          int subSampling,
                                                          const std::function<bool()>& shouldStop) = 0;

    // The RAW library's process-wide set-up (TevRawProcedure's class operations).
    virtual bool initializeLibraries() = 0;
    virtual void finalizeLibraries() = 0;
    virtual bool isInitialized() = 0;
    virtual std::string libraryVersion() = 0;
    virtual int supportedCameraCount() = 0;
};
