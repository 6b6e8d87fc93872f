// Libraries of Frameworks/ loaded on first use, and the object their principal class makes.
#include "sdk/imaging/ZRImagingInternal.h"

#include "platform/Bundle.h"

#include <cerrno>
#include <mutex>
#include <vector>

namespace zrimaging {

pf::Result<pf::ObjectRef> loadFrameworkObject(const std::string& name, const std::string& notInstalled)
{
    auto bundle = pf::Bundle::frameworkLibraryNamed(name);
    if (!bundle)
        return pf::Error{ENOENT, notInstalled + " (no lib" + name + ".so in " + pf::Bundle::mainBundle()->frameworksPath()
                                     + ")"};
    if (auto st = bundle->load(); !st)
        return pf::Error{ENOENT, notInstalled + " (" + st.errorMessage() + ")"};
    pf::Class* cls = bundle->principalClass();
    pf::ObjectRef object = cls && cls->name() == name ? cls->createInstance() : nullptr;
    if (!object)
        return pf::Error{ENOENT, notInstalled + " (" + bundle->executablePath() + " makes no " + name + ")"};
    // Kept for the life of the process, as the library is.
    static std::mutex lock;
    static std::vector<std::pair<std::shared_ptr<pf::Bundle>, pf::ObjectRef>> kept;
    std::lock_guard guard(lock);
    kept.emplace_back(bundle, object);
    return object;
}

} // namespace zrimaging
