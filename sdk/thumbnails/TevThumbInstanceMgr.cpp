#include "sdk/thumbnails/TevThumbInstanceMgr.h"

std::shared_ptr<TevThumbInstanceMgr> TevThumbInstanceMgr::sharedManager()
{
    static auto mgr = std::make_shared<TevThumbInstanceMgr>();
    return mgr;
}

void TevThumbInstanceMgr::clear()
{
    std::lock_guard<std::mutex> g(lock_);
    items_.clear();
}

void TevThumbInstanceMgr::pushEmptyItemWithSourceListTag(long tag)
{
    std::lock_guard<std::mutex> g(lock_);
    tag_ = tag;
    items_[tag].clear();
}

long TevThumbInstanceMgr::currentSourceListTag() const
{
    std::lock_guard<std::mutex> g(lock_);
    return tag_;
}

TevKV3ThumbnailRef TevThumbInstanceMgr::thumbnailForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> g(lock_);
    auto item = items_.find(tag_);
    if (item == items_.end())
        return nullptr;
    auto it = item->second.find(key);
    return it == item->second.end() ? nullptr : it->second;
}

void TevThumbInstanceMgr::setThumbnail_forKey(const TevKV3ThumbnailRef& thumbnail, const std::string& key)
{
    std::lock_guard<std::mutex> g(lock_);
    if (thumbnail)
        items_[tag_][key] = thumbnail;
    else
        items_[tag_].erase(key);
}

void TevThumbInstanceMgr::removeThumbnailForKey(const std::string& key)
{
    std::lock_guard<std::mutex> g(lock_);
    items_[tag_].erase(key);
}

std::size_t TevThumbInstanceMgr::count() const
{
    std::lock_guard<std::mutex> g(lock_);
    std::size_t n = 0;
    for (const auto& [tag, item] : items_)
        n += item.size();
    return n;
}

std::string TevThumbInstanceMgr::keyForFileID(std::uint64_t fileID) { return "id:" + std::to_string(fileID); }
std::string TevThumbInstanceMgr::keyForPath(const std::string& path) { return "path:" + path; }
