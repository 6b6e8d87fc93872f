// Loading of the RAW support library.
#include "sdk/imaging/ZRRawSupport.h"

#include "platform/Bundle.h"
#include "sdk/imaging/ZRImagingInternal.h"

ZRRawSupport::~ZRRawSupport() = default;

pf::Result<ZRRawSupport*> ZRRawSupport::shared()
{
    // The static local is initialised by one thread while others wait, and it keeps a failure as
    // well, so later calls never retry.
    static const pf::Result<ZRRawSupport*> loaded =
        zrimaging::loadFrameworkObjectOf<ZRRawSupport>(kLibraryName, kNotInstalledMessage);
    return loaded;
}

bool ZRRawSupport::isInstalled() { return pf::Bundle::frameworkLibraryNamed(kLibraryName) != nullptr; }
