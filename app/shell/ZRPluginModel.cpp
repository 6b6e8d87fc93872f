/*
 * Lists a folder, opens each entry whose name ends in ".plugin" as a bundle and stores it with the
 * bytes of its plug-in record. Both constructors fix the folder and scan at once, so the look-ups
 * work on a finished list. The type look-up compares stored bytes, while the class list asks the
 * bundles again for their principal class.
 */
#include "app/shell/ZRPluginModel.h"

#include "platform/FileManager.h"

#include <cstring>

namespace {
bool endsWithPluginSuffix(const std::string& name)
{
    static constexpr std::string_view kSuffix = ".plugin";
    // The strict size test keeps the subtraction from wrapping and turns away a bare ".plugin".
    // "Edit.plugin" has 11 characters, so the 7 from position 4 are compared.
    return name.size() > kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}
} // namespace

ZRPluginModel::ZRPluginModel() : folder_(pf::Bundle::mainBundle() ? pf::Bundle::mainBundle()->builtInPlugInsPath() : "")
{
    searchPlugins();
}

ZRPluginModel::ZRPluginModel(std::string pluginsFolder) : folder_(std::move(pluginsFolder))
{
    searchPlugins();
}

ZRPluginClass* ZRPluginModel::pluginClassOfBundle(pf::Bundle& bundle)
{
    // The cast gives null both for a missing principal class and for one of another kind.
    return dynamic_cast<ZRPluginClass*>(bundle.principalClass());
}

void ZRPluginModel::searchPlugins()
{
    pluginArray_.clear();
    if (folder_.empty())
        return;
    // Errors are ignored: a missing folder lists nothing.
    const std::vector<std::string> names =
        pf::FileManager::defaultManager().contentsOfDirectoryAtPath(folder_).valueOr({});
    const size_t count = names.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = names[i];
        if (!endsWithPluginSuffix(name))
            continue;
        auto bundle = pf::Bundle::bundleWithPath(folder_ + "/" + name);
        // A bundle that cannot be opened gets no entry, unlike one without a plug-in class.
        if (!bundle)
            continue;
        Entry entry;
        entry.bundle = bundle;
        if (ZRPluginClass* cls = pluginClassOfBundle(*bundle))
            entry.info = ZRPluginInfoToBytes(cls->getPluginInfo());
        pluginArray_.push_back(std::move(entry));
    }
}

std::shared_ptr<pf::Bundle> ZRPluginModel::getPluginBundleByType(std::int32_t type) const
{
    for (const auto& e : pluginArray_) {
        std::int32_t stored = 0;
        // The type is the first four bytes of the record; memcpy reads them whatever the alignment
        // of the byte array. Type 0 matches a record left at zeroes.
        std::memcpy(&stored, e.info.data(), sizeof stored);
        if (stored == type)
            return e.bundle;
    }
    return nullptr;
}

std::vector<ZRPluginClass*> ZRPluginModel::principalClassArray() const
{
    std::vector<ZRPluginClass*> classes;
    for (const auto& e : pluginArray_)
        if (ZRPluginClass* cls = pluginClassOfBundle(*e.bundle))
            classes.push_back(cls);
    return classes;
}
