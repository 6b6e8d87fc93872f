// KVRawDevHighResJob: the full-resolution development of a preview's file as an
// export job. The job's one item develops the file at sub-sampling 1 with a copy of
// the preview's procedure and filters, and writes a 16-bit TIFF into a folder of its
// own; when the job ends its result is handed to the caller on the main thread.
#pragma once

#include "sdk/rawdevcontrol/KVFilterImage.h"

#include <functional>
#include <memory>
#include <string>

class TevRawProcedure;
class TevExportJobManager;

// What a finished development job hands back.
struct KVRawDevExportItem {
    bool hasResult = false;
    int resultCode = -1; // 0 success
    std::string sourcePath, destinationPath;
    int subSampling = 1;
};

class KVRawDevHighResJob {
public:
    static constexpr const char* kJobNameID = "IDGZ_KV2_HIGH_RES_JOB";
    // Adds the job to the manager; NO without a procedure or path.
    static bool start(TevExportJobManager& manager, const std::shared_ptr<TevRawProcedure>& procedure,
                      const KVFilterImageRef& filters, const std::string& jobFolder,
                      std::function<void(const KVRawDevExportItem&)> finished);
};
