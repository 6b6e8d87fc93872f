/*
 * Finds folders and libraries on disk, reads their Info.plist and makes objects from their native
 * code. mainBundle, bundleWithPath and frameworkLibraryNamed enter what they make in one registry
 * of weak pointers keyed by path, from which the latter two hand out a bundle that is still alive.
 * From there load() opens the file that executablePath() picks, symbolNamed() searches the opened
 * library, and principalClass() calls its entry function and checks the answer against Info.plist.
 * gMutex guards the registry and the opening of libraries.
 */
#include "platform/Bundle.h"

#include "platform/FileManager.h"
#include "platform/PropertyList.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#ifndef LUMIO_BUILD_BUNDLE_DIR
#define LUMIO_BUILD_BUNDLE_DIR ""
#endif

namespace pf {
namespace {

std::mutex gMutex;
std::map<std::string, std::weak_ptr<Bundle>>& registry()
{
    // Weak pointers let a bundle die with its last user; the expired entry stays until the same
    // path is asked for again and overwrites it.
    static std::map<std::string, std::weak_ptr<Bundle>> r;
    return r;
}

bool isDir(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string findMainBundlePath()
{
    char buf[4096];
    // readlink writes no terminating zero, hence the byte held back here and the zero stored at
    // buf[n].
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        std::string dir = FileManager::stringByDeletingLastPathComponent(buf);
        // Climbs from the program's folder towards the root. For /opt/X/bin/tool, with X equal to
        // kApplicationFolderName, it tests bin, goes up and answers /opt/X.
        while (!dir.empty() && dir != "/") {
            if (FileManager::lastPathComponent(dir) == kApplicationFolderName)
                return dir;
            dir = FileManager::stringByDeletingLastPathComponent(dir);
        }
    }
    if (const char* env = std::getenv("LUMIO_BUNDLE_PATH"); env && *env && isDir(env))
        return FileManager::canonicalPath(env);
    return FileManager::canonicalPath(LUMIO_BUILD_BUNDLE_DIR);
}

Dictionary readInfo(const std::string& bundlePath)
{
    // A candidate that is missing or does not parse to a dictionary leads on to the next; when
    // both fail the bundle gets an empty dictionary, not an error.
    for (const std::string& candidate : {bundlePath + "/Info.plist", bundlePath + "/Resources/Info.plist"}) {
        if (!isFile(candidate))
            continue;
        auto v = PropertyList::readFromFile(candidate);
        if (v && v->isDictionary())
            return v->dictionaryValue();
    }
    return {};
}

} // namespace

Bundle::Bundle(std::string path, bool isApplication) : path_(std::move(path)), application_(isApplication)
{
    info_ = readInfo(path_);
}

Bundle::~Bundle() = default; // libraries stay loaded: code of theirs may still be referenced

std::shared_ptr<Bundle> Bundle::mainBundle()
{
    // The initialiser runs once even when threads race here, and this strong pointer keeps the
    // main bundle from expiring in the registry.
    static std::shared_ptr<Bundle> main = [] {
        std::string path = findMainBundlePath();
        auto b = std::make_shared<Bundle>(path, true);
        std::lock_guard lock(gMutex);
        registry()[path] = b;
        return b;
    }();
    return main;
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path)
{
    if (path.empty() || !isDir(path))
        return nullptr;
    std::string canon = FileManager::canonicalPath(path);
    std::lock_guard lock(gMutex);
    // For an unknown path operator[] adds an empty entry, whose lock() answers null just as an
    // expired one does. The mutex spans lookup and creation, so two threads cannot make two
    // bundles for one path.
    if (auto existing = registry()[canon].lock())
        return existing;
    bool app = FileManager::lastPathComponent(canon) == kApplicationFolderName;
    auto b = std::make_shared<Bundle>(canon, app);
    registry()[canon] = b;
    return b;
}

std::shared_ptr<Bundle> Bundle::frameworkLibraryNamed(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return nullptr;
    // mainBundle() has to be called before gMutex is taken: its first call locks that mutex too,
    // and it is not recursive.
    const std::string file = mainBundle()->frameworksPath() + "/lib" + name + ".so";
    if (!isFile(file))
        return nullptr;
    std::string canon = FileManager::canonicalPath(file);
    std::lock_guard lock(gMutex);
    if (auto existing = registry()[canon].lock())
        return existing;
    auto b = std::make_shared<Bundle>(canon, false);
    // Set before the bundle enters the registry, because executablePath() depends on it: path_ is
    // the .so file itself here, not a folder.
    b->library_ = true;
    registry()[canon] = b;
    return b;
}

Result<ObjectRef> Bundle::principalObjectOfFrameworkLibrary(const std::string& name, const std::string& notInstalled)
{
    auto bundle = frameworkLibraryNamed(name);
    if (!bundle)
        return Error{ENOENT, notInstalled + " (no lib" + name + ".so in " + mainBundle()->frameworksPath() + ")"};
    if (auto st = bundle->load(); !st)
        return Error{ENOENT, notInstalled + " (" + st.errorMessage() + ")"};
    Class* cls = bundle->principalClass();
    // A library bundle has an empty info dictionary, so principalClass() has no declared name to
    // compare; the check is made here instead.
    ObjectRef object = cls && cls->name() == name ? cls->createInstance() : nullptr;
    if (!object)
        return Error{ENOENT, notInstalled + " (" + bundle->executablePath() + " makes no " + name + ")"};
    static std::mutex keptLock;
    static std::vector<std::pair<std::shared_ptr<Bundle>, ObjectRef>> kept;
    std::lock_guard guard(keptLock);
    // Keeping the bundle also keeps its weak registry entry alive, so a later call for this name
    // finds the loaded bundle and makes a further instance from it.
    kept.emplace_back(bundle, object);
    return object;
}

std::string Bundle::executablePath() const
{
    if (library_)
        return isFile(path_) ? path_ : std::string();
    std::string name;
    if (const Value& v = objectForInfoDictionaryKey("CFBundleExecutable"); v.isString())
        name = v.stringValue();
    // For /x/Foo.plugin without CFBundleExecutable the name becomes Foo, and Foo.so, Foo and
    // libFoo.so are tried in that folder, the first regular file winning.
    if (name.empty())
        name = FileManager::stringByDeletingPathExtension(FileManager::lastPathComponent(path_));
    // The name is a file of this folder, never a path elsewhere.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return {};
    std::vector<std::string> candidates;
    if (application_) {
        candidates = {path_ + "/" + name};
    } else {
        candidates = {path_ + "/" + name + ".so", path_ + "/" + name, path_ + "/lib" + name + ".so"};
    }
    for (const auto& c : candidates)
        if (isFile(c))
            return c;
    return {};
}

std::string Bundle::resourcePath() const { return path_ + "/Resources"; }
std::string Bundle::frameworksPath() const { return path_ + "/Frameworks"; }
std::string Bundle::privateFrameworksPath() const { return frameworksPath(); }
std::string Bundle::builtInPlugInsPath() const { return path_ + "/PlugIns"; }
std::string Bundle::helpersPath() const { return path_ + "/Helpers"; }

std::string Bundle::pathForAuxiliaryExecutable(const std::string& name) const
{
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    std::string p = helpersPath() + "/" + name;
    return isFile(p) && ::access(p.c_str(), X_OK) == 0 ? p : std::string();
}

std::string Bundle::pathForResource_ofType(const std::string& name, const std::string& type) const
{
    return pathForResource_ofType_inDirectory(name, type, {});
}

std::string Bundle::pathForResource_ofType_inDirectory(const std::string& name, const std::string& type,
                                                       const std::string& subfolder) const
{
    if (name.empty() || name.find("..") != std::string::npos || subfolder.find("..") != std::string::npos)
        return {};
    std::string file = name;
    // "icon" with type "png" becomes icon.png, while "icon.png" with the same type is left as it
    // is.
    if (!type.empty() && !FileManager::hasExtension(name, type))
        file += "." + type;
    std::string dir = resourcePath() + (subfolder.empty() ? "" : "/" + subfolder);
    std::string p = dir + "/" + file;
    struct stat st {};
    // Unlike isFile(), this accepts a folder too, so a resource may be a directory.
    return ::stat(p.c_str(), &st) == 0 ? p : std::string();
}

std::vector<std::string> Bundle::pathsForResourcesOfType_inDirectory(const std::string& type,
                                                                     const std::string& subfolder) const
{
    std::vector<std::string> out;
    if (subfolder.find("..") != std::string::npos)
        return out;
    std::string dir = resourcePath() + (subfolder.empty() ? "" : "/" + subfolder);
    auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(dir);
    if (!names)
        return out;
    for (const auto& n : *names)
        if (type.empty() || FileManager::hasExtension(n, type))
            out.push_back(dir + "/" + n);
    return out;
}

std::string Bundle::bundleIdentifier() const
{
    const Value& v = objectForInfoDictionaryKey("CFBundleIdentifier");
    return v.isString() ? v.stringValue() : std::string();
}

const Dictionary& Bundle::infoDictionary() const { return info_; }

// The reference points into info_ or to nilValue(), so callers must not use it after the bundle is
// gone.
const Value& Bundle::objectForInfoDictionaryKey(const std::string& key) const
{
    auto it = info_.find(key);
    return it == info_.end() ? nilValue() : it->second;
}

Status Bundle::load()
{
    std::lock_guard lock(gMutex);
    if (handle_)
        return {};
    std::string exe = executablePath();
    if (exe.empty())
        return Error{ENOENT, "load bundle " + path_ + ": no executable"};
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here, with a message, instead of at some later call.
    // RTLD_LOCAL keeps the library's symbols out of other libraries' lookups, which matters
    // because bundles export the same entry point name.
    void* h = ::dlopen(exe.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        return Error{ENOEXEC, "load bundle " + path_ + ": " + (why ? why : "dlopen failed")};
    }
    handle_ = h;
    return {};
}

bool Bundle::isLoaded() const { return handle_ != nullptr; }

Class* Bundle::principalClass()
{
    if (principalLooked_)
        return principal_;
    if (!load())
        return nullptr;
    // Set after load() has succeeded, so a failed load is tried again next time, while a missing
    // or rejected class is remembered as null.
    principalLooked_ = true;
    auto fn = reinterpret_cast<PrincipalClassFunction>(symbolNamed(kPrincipalClassSymbol));
    principal_ = fn ? fn() : nullptr;
    // A class of another name than the one Info.plist declares is not this bundle's principal class.
    if (principal_) {
        const Value& declared = objectForInfoDictionaryKey("NSPrincipalClass");
        if (declared.isString() && !declared.stringValue().empty() && declared.stringValue() != principal_->name())
            principal_ = nullptr;
    }
    return principal_;
}

void* Bundle::symbolNamed(const std::string& name) const
{
    if (!handle_ || name.empty())
        return nullptr;
    return ::dlsym(handle_, name.c_str());
}

} // namespace pf
