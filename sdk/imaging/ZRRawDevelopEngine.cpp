// Loading of the RAW development engine.
#include "sdk/imaging/ZRRawDevelopEngine.h"

#include "platform/Bundle.h"
#include "sdk/imaging/ZRImagingInternal.h"

ZRRawDevelopEngine::~ZRRawDevelopEngine() = default;

pf::Result<ZRRawDevelopEngine*> ZRRawDevelopEngine::shared()
{
    // The first outcome, success or error, is kept for the life of the process.
    static const pf::Result<ZRRawDevelopEngine*> loaded =
        zrimaging::loadFrameworkObjectOf<ZRRawDevelopEngine>(kLibraryName, kNotInstalledMessage);
    return loaded;
}

// Asks the bundle for the library by name and does not consult the result kept by shared().
bool ZRRawDevelopEngine::isInstalled() { return pf::Bundle::frameworkLibraryNamed(kLibraryName) != nullptr; }
