#include "platform/ui/Resources.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace pf::Resources {

std::string resourcesDirectory() {
    if (const char* b = std::getenv("LUMIO_BUNDLE_PATH"); b && *b) return (fs::path(b) / "Resources").string();
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&resourcesDirectory), &info) && info.dli_fname) {
        fs::path lib = fs::absolute(info.dli_fname);
        return (lib.parent_path().parent_path() / "Resources").string();
    }
    return {};
}

std::string pathForResource_ofType(const std::string& name, const std::string& type) {
    if (name.empty() || name.find("..") != std::string::npos) return {};
    fs::path p = fs::path(resourcesDirectory()) / (type.empty() ? name : name + "." + type);
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? p.string() : std::string();
}

std::string pathForImageNamed(const std::string& name) {
    for (const char* ext : {"", "png", "svg"})
        if (auto p = pathForResource_ofType(name, ext); !p.empty()) return p;
    return {};
}

} // namespace pf::Resources
