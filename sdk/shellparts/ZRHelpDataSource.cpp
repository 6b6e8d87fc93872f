/*
 * Turns a help topic into the file URL of its page and hands that to the workspace.
 * openHelpWithAnchor relies on urlForAnchor, which takes its folder from helpFolderPath; an empty
 * string from either means there is nothing to open and ends as an error status.
 */
#include "sdk/shellparts/ZRHelpDataSource.h"

#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Workspace.h"

#include <cctype>

namespace {
std::shared_ptr<ZRHelpDataSource> gShared;

std::string fileURL(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            url += char(c);
        else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}
} // namespace

std::shared_ptr<ZRHelpDataSource> ZRHelpDataSource::createHelpDataSource()
{
    if (!gShared)
        gShared = std::make_shared<ZRHelpDataSource>();
    return gShared;
}

std::shared_ptr<ZRHelpDataSource> ZRHelpDataSource::helpDataSource() { return gShared; }

std::string ZRHelpDataSource::helpFolderPath() const
{
    // A folder that was set wins and is returned without a check; only the bundle's own folder is
    // tested for existence.
    if (!folder_.empty())
        return folder_;
    auto bundle = pf::Bundle::mainBundle();
    if (!bundle)
        return {};
    const std::string path = bundle->resourcePath() + "/Help";
    return pf::FileManager::defaultManager().isDirectoryAtPath(path) ? path : std::string();
}

std::string ZRHelpDataSource::urlForAnchor(const std::string& anchor) const
{
    const std::string folder = helpFolderPath();
    if (folder.empty())
        return {};
    // An empty anchor passes this loop and selects index.html below.
    for (unsigned char c : anchor)
        if (!std::isalnum(c) && c != '_' && c != '-')
            return {};
    const std::string page = folder + "/" + (anchor.empty() ? std::string("index") : anchor) + ".html";
    if (!pf::FileManager::defaultManager().fileExistsAtPath(page))
        return {};
    return fileURL(page);
}

pf::Status ZRHelpDataSource::openHelpWithAnchor(const std::string& anchor)
{
    const std::string url = urlForAnchor(anchor);
    if (url.empty())
        return pf::Error::withMessage("no help page for \"" + anchor + "\"");
    return pf::Workspace::sharedWorkspace().openURL(url);
}
