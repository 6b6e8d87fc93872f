// Loading of the movie support library.
#include "sdk/imaging/ZRMovieSupport.h"

#include "sdk/imaging/ZRImagingInternal.h"

ZRMovieSupport::~ZRMovieSupport() = default;

pf::Result<ZRMovieSupport*> ZRMovieSupport::shared()
{
    // A failed load is kept as well, so a library added later is not noticed until the process
    // restarts.
    static const pf::Result<ZRMovieSupport*> loaded =
        zrimaging::loadFrameworkObjectOf<ZRMovieSupport>(kLibraryName, kNotInstalledMessage);
    return loaded;
}
