#include "sdk/shellparts/TevRawProcedure.h"

#include "sdk/imaging/ZRRawSupport.h"

#include <mutex>

namespace {
std::mutex gLock;
bool gInitialized = false;
bool gAsked = false; // the RAW support was asked for its version and cameras
std::string gVersion;
int gCameras = 0;

// Loads the RAW support the first time it is asked; false when it cannot be had.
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
    // The library is loaded with the first RAW file; here only its presence counts.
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
