/*
 * Keeps a list of shortcuts, each a path with a title, in a property list file. read() replaces
 * the list in memory with the stored one, and write() puts the whole list back. Neither posts the
 * change notification; that is left to notifyChange.
 */
#include "sdk/ui/ZRShortcutCollection.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "sdk/core/ZRInformation.h"

std::string ZRShortcutCollection::defaultStorePath()
{
    return pf::FileManager::stringByAppendingPathComponent(pf::expandTilde(ZRInformation::defaultDBDirectory()),
                                                           "shortcut.plist");
}

std::shared_ptr<ZRShortcutCollection> ZRShortcutCollection::collectionWithContentsOfFile(const std::string& path)
{
    return std::make_shared<ZRShortcutCollection>(path);
}

bool ZRShortcutCollection::read()
{
    // Cleared before reading, so a missing or unusable file leaves an empty list along with the
    // false result.
    shortcuts_.clear();
    auto stored = pf::PropertyList::readFromFile(storePath_);
    if (!stored.ok() || !stored.value().isArray())
        return false;
    for (const auto& r : stored.value().arrayValue()) {
        if (!r.isDictionary())
            continue;
        const auto& d = r.dictionaryValue();
        auto p = d.find("path");
        // A record without a path is dropped and the reading goes on; a missing title just becomes
        // empty.
        if (p == d.end() || !p->second.isString() || p->second.stringValue().empty())
            continue;
        auto t = d.find("title");
        shortcuts_.push_back({p->second.stringValue(),
                              t != d.end() && t->second.isString() ? t->second.stringValue() : std::string()});
    }
    return true;
}

bool ZRShortcutCollection::write() const
{
    pf::Array records;
    for (const auto& s : shortcuts_)
        records.push_back(pf::Value(pf::Dictionary {{"path", pf::Value(s.path)}, {"title", pf::Value(s.title)}}));
    auto& fm = pf::FileManager::defaultManager();
    // The folder has to exist before the file can be written, so it is made first, with its
    // parents.
    if (!fm.createDirectoryAtPath_withIntermediateDirectories(pf::FileManager::stringByDeletingLastPathComponent(storePath_),
                                                              true)
             .ok())
        return false;
    return pf::PropertyList::writeToFile(pf::Value(records), storePath_).ok();
}

void ZRShortcutCollection::notifyChange() const
{
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kDidChangeNotification, nullptr);
}
