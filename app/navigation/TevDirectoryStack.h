// TevDirectoryStack: the browse history of the navigation area (back, forward and
// the history pop-up): folders of the disks and the four virtual folders.
//
// One history exists per process (sharedStack). The back list ends with the
// current entry; the forward list ends with the next entry forward. At most 20
// entries stand in the back list; the same target is never recorded twice in a
// row. A folder entry keeps the folder's path together with its (device, inode),
// kept current from the file operations' move and rename notices and looked up
// again by inode below the old parent folders when the path is gone; a folder
// whose volume is unmounted keeps its last path and shows as unavailable.
#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum TevDirectoryStackItemType : std::int32_t {
    kTevDirectoryStackItemFolder = 0,
    kTevDirectoryStackItemLastSearchResult = 1,
    kTevDirectoryStackItemSelectionA = 2,
    kTevDirectoryStackItemSelectionB = 3,
    kTevDirectoryStackItemLastImport = 4,
};

// The file reference of a folder: where it was and which file it is.
struct TevFileReference {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birth = 0; // nanoseconds, 0 when the file system does not tell
    bool isValid() const { return inode != 0; }
    // The reference of an existing path (invalid when it cannot be read).
    static TevFileReference referenceWithPath(const std::string& path);
    // The folder's path now: the stored path while it still is that file; else the
    // file found by inode on the same device, looked for below the stored path's
    // parents (nearest first, a bounded walk) with its old name or in its old
    // folder (a reused inode is not taken for it); empty when it is not found.
    std::string resolvedPath() const;
};

class TevDirectoryStackItem : public pf::Object {
public:
    std::string className() const override { return "TevDirectoryStackItem"; }

    // The folder's current path (it follows the folder when it was moved or
    // renamed); the last stored path when the folder cannot be found.
    std::string directoryPath();
    void setDirectoryPath(const std::string& path);
    std::int32_t itemType() const { return itemType_; }
    void setItemType(std::int32_t t) { itemType_ = t; }
    const std::shared_ptr<TevFileReference>& fileRefURL() const { return ref_; }
    void setFileRefURL(std::shared_ptr<TevFileReference> ref) { ref_ = std::move(ref); }
    // The name shown: a folder's display name, a virtual folder's localised name.
    std::string itemName();
    // A folder entry whose folder cannot be reached now (volume unmounted, removed).
    bool isUnavailable();
    bool isSameTarget(const TevDirectoryStackItem* other);
    // Our own move or rename of a folder: the entry follows it when it is the folder or lies below it.
    void folderMovedFrom_to(const std::string& from, const std::string& to);

private:
    std::string path_;
    bool hasPath_ = false;
    std::int32_t itemType_ = 0;
    std::shared_ptr<TevFileReference> ref_;
};

using TevDirectoryStackItemRef = std::shared_ptr<TevDirectoryStackItem>;

class TevDirectoryStack : public pf::Object {
public:
    static constexpr const char* kOpenDirectoryTypeKey = "UDBrowseOpenDirectoryType";
    // Posted by the folder operations after a folder moved: "src", "dst".
    static constexpr const char* kFolderMovedNotification = "TevDirectoryStackFolderMovedNotification";
    static constexpr std::size_t kMaxBackItems = 20;

    static std::shared_ptr<TevDirectoryStack> sharedStack();
    TevDirectoryStack();
    ~TevDirectoryStack() override;
    std::string className() const override { return "TevDirectoryStack"; }

    // At quit: keeps the current entry's type in "UDBrowseOpenDirectoryType" (removes it when empty).
    void callRelease(const pf::Notification& n);

    void addItem(const TevDirectoryStackItemRef& item);
    TevDirectoryStackItemRef currentItem() const;
    void goBack();
    void goForward();
    bool canGoBack() const { return back_.size() > 1; }
    bool canGoForward() const { return !forward_.empty(); }
    bool selectItem(const TevDirectoryStackItem* item);
    const std::vector<TevDirectoryStackItemRef>& backItemArray() const { return back_; }
    const std::vector<TevDirectoryStackItemRef>& forwardItemArray() const { return forward_; }
    void setBackItemArray(std::vector<TevDirectoryStackItemRef> a) { back_ = std::move(a); }
    void setForwardItemArray(std::vector<TevDirectoryStackItemRef> a) { forward_ = std::move(a); }
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }

    // Test accessors: called only by tests.
    void clear();

private:
    std::vector<TevDirectoryStackItemRef> back_, forward_;
    bool enabled_ = true;
    pf::ObserverToken quitToken_, moveToken_, dbMoveToken_;
};
