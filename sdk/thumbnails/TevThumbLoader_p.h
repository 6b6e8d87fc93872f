// Internal: the picture loading of one thumbnail view. Worker operations on the
// view's queue take thumbnails from two lists (the visible ones first, then the
// rest), decode the visible ones at the view's size and only make sure the cache
// and the file data of the rest exist. Results go to the main thread in batches.
#pragma once

#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include "platform/OperationQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class TevKV3ThumbnailView;

class TevThumbLoader : public std::enable_shared_from_this<TevThumbLoader> {
public:
    TevThumbLoader(std::weak_ptr<TevKV3ThumbnailView> view, std::shared_ptr<pf::OperationQueue> queue);
    // Replaces the work: `visible` decoded at longSide first, then `rest` prepared.
    void setWork(std::vector<TevKV3ThumbnailRef> visible, std::vector<TevKV3ThumbnailRef> rest, int longSide);
    // Replaces only the visible part (scrolling); the rest list stays.
    void setVisible(std::vector<TevKV3ThumbnailRef> visible, int longSide);
    // Ends the work and waits for the workers.
    void stop();
    bool isRunning() const;
    // YES once every thumbnail given with setWork has been handled.
    bool isIdle() const;

private:
    void ensureWorkers();
    void work(pf::Operation* op);
    void deliver(const TevKV3ThumbnailRef& t, bool decoded);

    std::weak_ptr<TevKV3ThumbnailView> view_;
    std::shared_ptr<pf::OperationQueue> queue_;
    mutable std::mutex m_;
    std::deque<std::weak_ptr<TevKV3Thumbnail>> visible_, rest_, dataPending_;
    int longSide_ = 160;
    int workers_ = 0;
    std::uint64_t epoch_ = 0;
    // Thumbnails a worker is on; YES when a visible request came in meanwhile.
    std::unordered_map<const TevKV3Thumbnail*, bool> busy_;
    std::vector<TevKV3ThumbnailRef> done_;
    bool postPending_ = false;
    std::atomic<bool> stopping_{false};
};
