// ZRDBVirtualFolder: a shared set of file paths kept in the catalogue.
//
// Six folders exist, each made once per process by its class operation:
// selection A and B and the last search result live for one run (their stored
// paths go with removeTemporaryFiles at quit); the last import, the favourites
// and the capture-imported files persist. Membership answers come from memory;
// each change is written to the catalogue at once, or, between
// restrainCreateDBOn and restrainCreateDBOff (which nest), in one write at the
// end. A change the catalogue refuses leaves the folder as it is stored.
// Safe to use from any thread.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class TevDB4Store;

class ZRDBVirtualFolder : public pf::Object {
public:
    static std::shared_ptr<ZRDBVirtualFolder> selectionA();
    static std::shared_ptr<ZRDBVirtualFolder> selectionB();
    static std::shared_ptr<ZRDBVirtualFolder> lastSearchResult();
    static std::shared_ptr<ZRDBVirtualFolder> lastImport();
    static std::shared_ptr<ZRDBVirtualFolder> favorite();
    static std::shared_ptr<ZRDBVirtualFolder> captureImported();
    static std::vector<std::shared_ptr<ZRDBVirtualFolder>> allVirtualFolders();
    // Empties the folders that live for one run, in memory and in the catalogue.
    static void removeTemporaryFiles();

    std::string className() const override { return "ZRDBVirtualFolder"; }
    const std::string& name() const { return name_; }
    bool isTemporary() const { return temporary_; }

    bool containsPath(const std::string& path);
    bool addPath(const std::string& path);
    bool removePath(const std::string& path);
    bool removePathsInArray(const std::vector<std::string>& paths);
    bool removeAllPaths();
    bool isEmpty();
    std::size_t count();
    // The paths, sorted.
    std::vector<std::string> allPaths();
    std::vector<std::string> getFullPathArrayInVirtualFolderDB() { return allPaths(); }
    // The same paths under the names the callers use: the folder's paths and them as a plain array.
    std::vector<std::string> paths() { return allPaths(); }
    std::vector<std::string> objects() { return allPaths(); }
    // Replaces the folder prefix `from` (the folder itself and everything below it) with `to`.
    bool replaceDirPathFrom_to(const std::string& from, const std::string& to);
    // The paths whose files no longer exist.
    std::vector<std::string> deadLinkFiles();

    void restrainCreateDBOn();
    // Writes the changes held back; false when the catalogue refused them.
    bool restrainCreateDBOff();

    ZRDBVirtualFolder(std::string name, bool temporary) : name_(std::move(name)), temporary_(temporary) {}

private:
    void loadIfNeeded();
    bool store(const std::set<std::string>& added, const std::set<std::string>& removed);
    bool apply(const std::set<std::string>& next);
    bool change(const std::set<std::string>& added, const std::set<std::string>& removed);

    const std::string name_;
    const bool temporary_;
    std::mutex mutex_;
    std::set<std::string> paths_;
    std::weak_ptr<TevDB4Store> loadedFrom_;
    bool loaded_ = false;
    int restrainDepth_ = 0;
    // While changes are held back: what was added to and removed from what the catalogue holds.
    std::set<std::string> pendingAdded_, pendingRemoved_;
};
