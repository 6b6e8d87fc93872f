// TevThumbInstanceMgr: the shared store of thumbnail objects, so that a page shown
// again reuses the thumbnails (and their loaded data) it made before.
//
// Items are kept per source-list row: pushEmptyItemWithSourceListTag makes the row's
// item current and empty; data sources that use the manager look thumbnails up by
// key (a file ID or a path) in the current item and store the ones they make.
// clear drops every item. The application delegate's sharedThumbInstanceMgr is
// sharedManager. Thread-safe.
#pragma once

#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <map>
#include <mutex>
#include <string>

class TevThumbInstanceMgr : public pf::Object {
public:
    static std::shared_ptr<TevThumbInstanceMgr> sharedManager();
    std::string className() const override { return "TevThumbInstanceMgr"; }

    void clear();
    void pushEmptyItemWithSourceListTag(long tag);
    long currentSourceListTag() const;
    // The thumbnail stored under a key in the current item, or nullptr.
    TevKV3ThumbnailRef thumbnailForKey(const std::string& key) const;
    void setThumbnail_forKey(const TevKV3ThumbnailRef& thumbnail, const std::string& key);
    void removeThumbnailForKey(const std::string& key);
    // Keys of thumbnails: "id:<fileID>" for catalogued files, else "path:<path>".
    static std::string keyForFileID(std::uint64_t fileID);
    static std::string keyForPath(const std::string& path);

private:
    mutable std::mutex lock_;
    long tag_ = 0;
    std::map<long, std::map<std::string, TevKV3ThumbnailRef>> items_;

public:
    // Test accessors: called only by tests.
    std::size_t count() const;
};
