// The video function's remembered sign-in: kept in the key store between runs, read
// when the function starts and written when it ends; the older product's remembered
// value is moved into the key store once.
#include "plugins/videoupload/KVYTPlugin.h"

#include "plugins/videoupload/KVYTSettings.h"

#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/secret/SecretStore.h"
#include "sdk/core/ZRInformation.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

constexpr const char* kNameForKeyChain = "Upload to YouTube";
constexpr const char* kOlderPreferencesFile = "com.tevarne.TEVARNEVistra2.plist";
constexpr const char* kOlderSignInKey = "TEVARNE Vistra Upload to YouTube";
// The older product's preferences are a small file: anything larger is not read.
constexpr off_t kOlderPreferencesMaxBytes = 1 << 20;

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

// The older product's remembered value; nullopt when the file is missing, too large,
// damaged or holds no text under the key.
std::optional<std::string> olderSignInValue()
{
    const std::string folder = pf::folderPath(pf::FolderKind::Preferences);
    if (folder.empty())
        return std::nullopt;
    const std::string path = folder + "/" + kOlderPreferencesFile;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kOlderPreferencesMaxBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    bytes.reserve(std::size_t(st.st_size));
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return std::nullopt;
    if (bytes.size() > std::size_t(kOlderPreferencesMaxBytes))
        return std::nullopt;
    auto plist = pf::PropertyList::read(std::string_view(bytes));
    if (!plist || !plist->isDictionary())
        return std::nullopt;
    const auto& d = plist->dictionaryValue();
    const auto found = d.find(kOlderSignInKey);
    if (found == d.end() || !found->second.isString() || found->second.stringValue().empty())
        return std::nullopt;
    return found->second.stringValue();
}

} // namespace

std::string KVYTPlugin::keyChainAccountName()
{
    const auto* info = ZRInformation::getInformationObject();
    std::string name = info ? info->getApplicationName() : std::string();
    return name.empty() ? std::string(TevApplicationName) : name;
}

std::string KVYTPlugin::keyChainServiceName()
{
    return keyChainAccountName() + " " + kNameForKeyChain;
}

std::string KVYTPlugin::storedSignInValue(const std::optional<std::string>& name, const std::optional<std::string>& password)
{
    const std::string n = name.value_or(std::string()), p = password.value_or(std::string());
    if (n.empty() && p.empty())
        return {};
    return n + '\t' + p;
}

void KVYTPlugin::migrateFromKV23()
{
    if (defaults().boolForKey(kTevUDYTDidMigrateFromKV23))
        return;
    if (const auto value = olderSignInValue()) {
        const auto written = pf::SecretStore(keyChainServiceName()).writeSecret(keyChainAccountName(), *value);
        if (!written) {
            // Tried again next time: the older file keeps the value meanwhile.
            keyStoreError_ = written.error().message;
            return;
        }
        defaults().setBool_forKey(true, kZrUDYouTubeSaveUserNameAndPassword);
    }
    defaults().setBool_forKey(true, kTevUDYTDidMigrateFromKV23);
    defaults().synchronize();
}

void KVYTPlugin::readStoredSignIn()
{
    userName_.reset();
    password_.reset();
    rememberUserNameAndPassword_ = defaults().boolForKey(kZrUDYouTubeSaveUserNameAndPassword);
    rememberedAtStart_ = rememberUserNameAndPassword_;
    if (!rememberUserNameAndPassword_)
        return;
    auto stored = pf::SecretStore(keyChainServiceName()).readSecret(keyChainAccountName());
    if (!stored) {
        keyStoreError_ = stored.error().message;
        return;
    }
    if (!*stored)
        return;
    const std::string& value = **stored;
    const auto tab = value.find('\t');
    std::string name = value.substr(0, tab), password = tab == std::string::npos ? std::string() : value.substr(tab + 1);
    if (!name.empty())
        userName_ = std::move(name);
    if (!password.empty())
        password_ = std::move(password);
}

void KVYTPlugin::storeSignIn()
{
    // Not remembering and never remembered in this run: the store holds nothing of ours to forget.
    if (!rememberUserNameAndPassword_ && !rememberedAtStart_)
        return;
    const std::string value = rememberUserNameAndPassword_ ? storedSignInValue(userName_, password_) : std::string();
    const pf::SecretStore store(keyChainServiceName());
    const auto done = value.empty() ? store.removeSecret(keyChainAccountName()) : store.writeSecret(keyChainAccountName(), value);
    keyStoreError_ = done ? std::string() : done.error().message;
}
