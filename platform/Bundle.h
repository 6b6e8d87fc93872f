// Bundle: a folder of code and resources laid out as the application folder
// "TEVARNE Lumio 3/" or a plug-in "<Name>.plugin/".
//
// The application folder holds the program, Frameworks/ (shared libraries),
// PlugIns/ (<Name>.plugin folders), Helpers/ (helper programs) and Resources/.
// mainBundle() finds it from the running program (an enclosing folder named
// "TEVARNE Lumio 3"), else from $LUMIO_BUNDLE_PATH, else the build's folder.
// A plug-in folder holds "Info.plist" (CFBundleIdentifier, CFBundleExecutable,
// NSPrincipalClass ...), its shared library and an optional Resources/.
//
// Loading a bundle dlopens its library, which stays loaded for the life of the
// process. The principal class is what the library's exported C function
// "pf_principal_class" answers: a Class object that names the class and makes
// instances; plug-in kinds derive from Class to add their class operations.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {

// The class object a bundle exports as its principal class.
class Class : public Object {
public:
    std::string className() const override { return "Class"; }
    virtual std::string name() const = 0;
    virtual ObjectRef createInstance() const = 0;
};

// The principal class of a library whose object is a T made without arguments.
template <class T>
class ClassOf final : public Class {
public:
    explicit ClassOf(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    ObjectRef createInstance() const override { return std::make_shared<T>(); }

private:
    std::string name_;
};

// The exported entry point: extern "C" pf::Class* pf_principal_class();
using PrincipalClassFunction = Class* (*)();
inline constexpr const char* kPrincipalClassSymbol = "pf_principal_class";

inline constexpr const char* kApplicationFolderName = "TEVARNE Lumio 3";

class Bundle : public Object {
public:
    std::string className() const override { return "Bundle"; }

    static std::shared_ptr<Bundle> mainBundle();
    // The bundle at a folder; null when the folder does not exist. The same folder
    // answers the same object.
    static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);
    // A library of the application's Frameworks/ ("lib<name>.so") that the program
    // loads on first use instead of linking it; null when it is not installed. Its
    // executable is the library itself; it has no Info.plist or resources.
    static std::shared_ptr<Bundle> frameworkLibraryNamed(const std::string& name);
    // The object the principal class (named `name`) of Frameworks/lib<name>.so makes,
    // the library loaded now; library and object are kept for the process. The error
    // starts with notInstalled when the library is missing or broken.
    static Result<ObjectRef> principalObjectOfFrameworkLibrary(const std::string& name, const std::string& notInstalled);

    const std::string& bundlePath() const { return path_; }
    // The library (plug-in) or program (application); empty when it is not there.
    std::string executablePath() const;
    std::string resourcePath() const;
    std::string frameworksPath() const;
    std::string privateFrameworksPath() const; // the same folder as frameworksPath
    std::string builtInPlugInsPath() const;
    std::string helpersPath() const;
    // A helper program of the application (Helpers/<name>); empty when there is none.
    std::string pathForAuxiliaryExecutable(const std::string& name) const;

    // name plus "." type (type may be empty, or be already part of the name) in
    // Resources/ or Resources/<subfolder>; empty when missing.
    std::string pathForResource_ofType(const std::string& name, const std::string& type) const;
    std::string pathForResource_ofType_inDirectory(const std::string& name, const std::string& type,
                                                   const std::string& subfolder) const;
    // Every resource whose extension is type (without case; empty = all), sorted.
    std::vector<std::string> pathsForResourcesOfType_inDirectory(const std::string& type,
                                                                 const std::string& subfolder) const;

    std::string bundleIdentifier() const;
    const Dictionary& infoDictionary() const;
    const Value& objectForInfoDictionaryKey(const std::string& key) const;

    // Loads the library; idempotent. Fails with dlopen's reason.
    Status load();
    bool isLoaded() const;
    // Loads the bundle when needed and answers its principal class (null when it has none).
    Class* principalClass();
    // An exported C symbol of the loaded library; null when missing or not loaded.
    void* symbolNamed(const std::string& name) const;

    explicit Bundle(std::string path, bool isApplication);
    ~Bundle() override;

private:
    std::string path_;
    bool application_;
    bool library_ = false;
    Dictionary info_;
    void* handle_ = nullptr;
    Class* principal_ = nullptr;
    bool principalLooked_ = false;
};

} // namespace pf
