// KlrInterfaceImp: the red-eye helper's vended object. It drives the red-eye kit
// through ZRIRISSWrapperImp and reads and writes only the exchange files it is
// given, and only inside its working folder: a bits file of width x 3 bytes per
// row (blue, green, red), the meta property list, and the 12-byte circle of a
// detection (centre x, centre y, radius, little-endian). Codes: 0 success, 1 a
// local failure (file refused, unreadable, short or not written), else the kit's
// code.
#pragma once

#include "frameworks/redeye-kit/ZRIRISSWrapperImp.h"
#include "sdk/helperipc/KlfWorkingFolder.h"

#include "platform/DistributedObjects.h"

#include <cstdint>
#include <memory>
#include <string>

class KlrInterfaceImp {
public:
    explicit KlrInterfaceImp(KlfWorkingFolder folder) : folder_(std::move(folder)) {}

    std::uint32_t setupBundle() { return imp_.setupBundle(); }

    std::uint32_t setIRISSImageWithMetaFile_bitsFile(const std::string& meta, const std::string& bits);

    std::uint32_t writeIRISSImageToBitsFile(const std::string& bits);

    std::uint32_t detectRedEyeAtPointX_Y_resultFile(std::int32_t x, std::int32_t y, const std::string& result);

    std::uint32_t correctDetectedRedEye() { return imp_.correctDetectedRedEye(); }

    std::uint32_t correctSpecified(std::int32_t x, std::int32_t y, std::int32_t r, bool override);

    std::uint32_t autoCorrect(const std::string& meta, const std::string& bits, const std::string& result);

    std::shared_ptr<pf::RemoteObject> remoteObject();

private:
    struct Image;
    bool readImage(const std::string& meta, const std::string& bits, Image& img) const;

    KlfWorkingFolder folder_;
    ZRIRISSWrapperImp imp_;
};
