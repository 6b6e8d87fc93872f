#include "sdk/shellparts/TevRawProcedure.h"

#include <libraw/libraw.h>

#include <mutex>

namespace {
std::mutex gLock;
bool gInitialized = false;
std::string gVersion;
int gCameras = 0;
} // namespace

bool TevRawProcedure::initializeLibraries()
{
    std::lock_guard<std::mutex> g(gLock);
    if (gInitialized)
        return true;
    // A processor that cannot be made means the library is unusable.
    libraw_data_t* probe = libraw_init(0);
    if (!probe)
        return false;
    libraw_close(probe);
    gVersion = libraw_version();
    gCameras = libraw_cameraCount();
    gInitialized = true;
    return true;
}

void TevRawProcedure::finalizeLibraries()
{
    std::lock_guard<std::mutex> g(gLock);
    gInitialized = false;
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
    return gVersion;
}

int TevRawProcedure::supportedCameraCount()
{
    std::lock_guard<std::mutex> g(gLock);
    return gCameras;
}
