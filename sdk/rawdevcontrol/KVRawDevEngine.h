// KVRawDevEngine: the engine's principal class, what the application reaches by
// loading the framework (ZRRawDevelopEngine). developFile_withRecord_subSampling is
// the development of saved files: the record's parameters applied to the file's
// procedure, the decode turned upright by "zrRotate" or the file's orientation, the
// save filter chain, then the record's fixed edits.
#pragma once

#include "sdk/imaging/ZRRawDevelopEngine.h"

class KVRawDevEngine final : public ZRRawDevelopEngine {
public:
    std::string className() const override { return "KVRawDevEngine"; }

    // The angle a file's picture is turned by before filtering (6.114's rule).
    static int32_t angleForParameters_orientation(const pf::Value& parameters, uint16_t orientation);
    static pf::Result<ZRBitmapRef> developFile_withRecord_subSampling(const std::string& path,
                                                                      const pf::Value& record, int subSampling,
                                                                      const std::function<bool()>& shouldStop);

    pf::Result<ZRBitmapRef> developFileWithRecord(const std::string& path, const pf::Value& record, int subSampling,
                                                  const std::function<bool()>& shouldStop) override
    {
        return developFile_withRecord_subSampling(path, record, subSampling, shouldStop);
    }
    bool initializeLibraries() override;
    void finalizeLibraries() override;
    bool isInitialized() override;
    std::string libraryVersion() override;
    int supportedCameraCount() override;
};
