/*
 * Finds files in the main bundle and answers an empty string when there is no bundle.
 */
#include "platform/ui/Resources.h"

#include "platform/Bundle.h"

namespace pf::Resources {

std::string resourcesDirectory() {
    auto bundle = Bundle::mainBundle();
    return bundle ? bundle->resourcePath() : std::string();
}

std::string pathForResource_ofType(const std::string& name, const std::string& type) {
    auto bundle = Bundle::mainBundle();
    return bundle ? bundle->pathForResource_ofType(name, type) : std::string();
}

std::string pathForImageNamed(const std::string& name) {
    // The first hit wins, and png comes before svg: if just "logo.png" and "logo.svg" exist,
    // "logo" gives the png.
    for (const char* ext : {"", "png", "svg"})
        if (auto p = pathForResource_ofType(name, ext); !p.empty()) return p;
    return {};
}

} // namespace pf::Resources
