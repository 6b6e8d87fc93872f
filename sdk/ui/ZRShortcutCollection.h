// ZRShortcutCollection: the folders of the shortcut list, kept in one property-list
// file (an array of {"path", "title"} records in the list's order, XML or binary).
//
// read answers false for a missing or damaged file and leaves the collection empty;
// records without a path are skipped. notifyChange tells every shortcut list to
// read the default store again (posted from any thread).
#pragma once

#include "platform/Object.h"

#include <memory>
#include <string>
#include <vector>

class ZRShortcutCollection : public pf::Object {
public:
    struct Shortcut {
        std::string path, title;
        friend bool operator==(const Shortcut&, const Shortcut&) = default;
    };
    static constexpr const char* kDidChangeNotification = "ZRShortcutCollectionDidChangeNotification";

    explicit ZRShortcutCollection(std::string storePath) : storePath_(std::move(storePath)) {}
    std::string className() const override { return "ZRShortcutCollection"; }

    // "shortcut.plist" in the catalogue folder.
    static std::string defaultStorePath();
    static std::shared_ptr<ZRShortcutCollection> collectionWithContentsOfFile(const std::string& path);

    const std::string& storePath() const { return storePath_; }
    bool read();
    // Writes the store (its folder made when missing); false when it could not be kept.
    bool write() const;
    void notifyChange() const;

    const std::vector<Shortcut>& shortcuts() const { return shortcuts_; }
    void setShortcuts(std::vector<Shortcut> shortcuts) { shortcuts_ = std::move(shortcuts); }

private:
    std::string storePath_;
    std::vector<Shortcut> shortcuts_;
};
