// TevRawProcedure: the RAW library's process-wide set-up.
//
// initializeLibraries checks that the RAW support (libZRRaw.so, on LibRaw) is
// installed, without loading it: the first RAW file or the first question for its
// version or camera list loads it. isInitialized is NO until it has run;
// finalizeLibraries undoes it; both may be called again.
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
