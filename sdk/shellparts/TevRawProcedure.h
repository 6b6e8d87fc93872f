// TevRawProcedure: the RAW library's process-wide set-up.
//
// initializeLibraries checks the linked LibRaw and reads what it supports
// (version, camera list); RAW decoding is refused (isInitialized NO) until it has
// run. finalizeLibraries undoes it; both may be called again.
#pragma once

#include <string>

class TevRawProcedure {
public:
    static bool initializeLibraries();
    static void finalizeLibraries();
    static bool isInitialized();
    // Empty / 0 while not initialised.
    static std::string libraryVersion();
    static int supportedCameraCount();
};
