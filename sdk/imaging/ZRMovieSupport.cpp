// Loading of the movie support library.
#include "sdk/imaging/ZRMovieSupport.h"

#include "platform/Bundle.h"

#include <cerrno>

ZRMovieSupport::~ZRMovieSupport() = default;

pf::Result<ZRMovieSupport*> ZRMovieSupport::shared()
{
    static const pf::Result<ZRMovieSupport*> loaded = []() -> pf::Result<ZRMovieSupport*> {
        const std::string notInstalled = kNotInstalledMessage;
        static std::shared_ptr<pf::Bundle> bundle = pf::Bundle::frameworkLibraryNamed(kLibraryName);
        if (!bundle)
            return pf::Error{ENOENT, notInstalled + " (no lib" + kLibraryName + ".so in "
                                         + pf::Bundle::mainBundle()->frameworksPath() + ")"};
        if (auto st = bundle->load(); !st)
            return pf::Error{ENOENT, notInstalled + " (" + st.errorMessage() + ")"};
        pf::Class* cls = bundle->principalClass();
        static std::shared_ptr<ZRMovieSupport> instance =
            cls && cls->name() == kLibraryName ? std::dynamic_pointer_cast<ZRMovieSupport>(cls->createInstance())
                                               : nullptr;
        if (!instance)
            return pf::Error{ENOENT, notInstalled + " (" + bundle->executablePath() + " makes no movie support)"};
        return instance.get();
    }();
    return loaded;
}
