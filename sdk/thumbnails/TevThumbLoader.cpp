/*
 * Feeds a thumbnail view with pictures from worker operations that share three queues under one
 * mutex. A caller replaces the queues and workers are started to match; each worker takes
 * thumbnails until nothing is left, then ends. Finished thumbnails collect in a list that a single
 * main-queue block hands to the view. The queues and the blocks hold weak references, so pending
 * work keeps neither the thumbnails nor the loader alive. After a stop, giving new work starts the
 * loader again.
 */
#include "sdk/thumbnails/TevThumbLoader_p.h"

#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"

#include "platform/MainQueue.h"

TevThumbLoader::TevThumbLoader(std::weak_ptr<TevKV3ThumbnailView> view, std::shared_ptr<pf::OperationQueue> queue)
    : view_(std::move(view)), queue_(std::move(queue))
{
}

// Thumbnails that workers are already on are not interrupted; they stay in busy_ and finish beside
// the new lists.
void TevThumbLoader::setWork(std::vector<TevKV3ThumbnailRef> visible, std::vector<TevKV3ThumbnailRef> rest,
                             int longSide)
{
    {
        std::lock_guard<std::mutex> g(m_);
        visible_.clear();
        rest_.clear();
        dataPending_.clear();
        for (auto& t : visible)
            visible_.push_back(t);
        for (auto& t : rest)
            rest_.push_back(t);
        longSide_ = longSide;
        ++epoch_;
        stopping_ = false;
    }
    ensureWorkers();
}

// Visible thumbnails not yet taken are dropped unless they are in the new list, so fast scrolling
// does not decode pictures that have passed by. The file data still owed to earlier ones stays
// queued.
void TevThumbLoader::setVisible(std::vector<TevKV3ThumbnailRef> visible, int longSide)
{
    {
        std::lock_guard<std::mutex> g(m_);
        visible_.clear();
        for (auto& t : visible)
            visible_.push_back(t);
        longSide_ = longSide;
        stopping_ = false;
    }
    ensureWorkers();
}

void TevThumbLoader::ensureWorkers()
{
    const int want = TevKV3ThumbnailView::loaderThreadCount();
    std::lock_guard<std::mutex> g(m_);
    const std::size_t pending = visible_.size() + rest_.size() + dataPending_.size();
    // Starts no more workers than there are queued thumbnails. With a limit of 4, no workers and 2
    // thumbnails pending, two are started; with 4 already counted, none is.
    while (workers_ < want && std::size_t(workers_) < pending) {
        ++workers_;
        std::weak_ptr<TevThumbLoader> weak = shared_from_this();
        // The operation captures a weak reference and makes it strong only while it runs, so a
        // queued operation does nothing once the loader is gone.
        auto op = std::make_shared<pf::BlockOperation>([weak] {
            if (auto self = weak.lock())
                self->work(nullptr);
        });
        // Counted down when the operation ends, also when it is cancelled unrun.
        op->setCompletionBlock([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            bool last = false;
            {
                std::lock_guard<std::mutex> g(self->m_);
                if (self->workers_ > 0)
                    --self->workers_;
                // Only the worker that brings the count to zero with all queues empty reports the
                // end, as an empty batch to the view.
                last = self->workers_ == 0 && self->visible_.empty() && self->rest_.empty() && self->dataPending_.empty();
            }
            if (last)
                pf::mainQueue().async([weak] {
                    if (auto s2 = weak.lock())
                        if (auto view = s2->view_.lock())
                            view->picturesDidLoad({});
                });
        });
        queue_->addOperation(op);
    }
}

void TevThumbLoader::work(pf::Operation*)
{
    // Each round takes one thumbnail under the lock, loads it without the lock so that other
    // workers can go on, then takes the lock again to settle what happened meanwhile.
    for (;;) {
        TevKV3ThumbnailRef t;
        bool visible = false;
        int side = 160;
        {
            std::lock_guard<std::mutex> g(m_);
            if (stopping_.load())
                return;
            // A thumbnail another worker is on is not taken twice; a visible request
            // for it is noted so that worker keeps the picture.
            auto take = [&](std::deque<std::weak_ptr<TevKV3Thumbnail>>& list, bool asVisible) {
                // Stops at the first usable thumbnail. As t is shared by the three calls below, a
                // hit in an earlier list leaves the later lists alone, which gives the order
                // visible, owed file data, rest.
                while (!t && !list.empty()) {
                    auto c = list.front().lock();
                    list.pop_front();
                    // The thumbnail was released while it waited, so its entry is dropped.
                    if (!c)
                        continue;
                    auto it = busy_.find(c.get());
                    if (it != busy_.end()) {
                        if (asVisible)
                            it->second = true;
                        continue;
                    }
                    t = std::move(c);
                    visible = asVisible;
                }
            };
            take(visible_, true);
            take(dataPending_, false);
            take(rest_, false);
            if (!t)
                return;
            // The raw pointer is a valid key because t holds the thumbnail until the entry is
            // erased. The flag starts as false and turns true when a visible request meets this
            // entry.
            busy_.emplace(t.get(), false);
            side = longSide_;
        }
        // Tells whether the thumbnail was asked for on screen since this worker took it.
        auto wanted = [&] {
            std::lock_guard<std::mutex> g(m_);
            auto it = busy_.find(t.get());
            return it != busy_.end() && it->second;
        };
        bool decoded = false;
        if (visible) {
            // A picture at least as large as the wanted side is kept: one loaded at 320 serves a
            // side of 160, but not one of 640.
            const bool had = t->isCompleteLoadImage() && t->loadedImageSize() >= side;
            if (!had) {
                t->loadThumbnailImageWithSize(side);
                decoded = true;
            }
        } else {
            if (!t->isCompleteLoadData())
                t->loadThumbnailData();
            // Make sure the cache holds the picture; kept only when it came into view meanwhile.
            if (!t->isCompleteLoadImage() && !t->isImageLoadFailed() &&
                (t->kind() == kTevThumbKindImage || t->kind() == kTevThumbKindMovie)) {
                auto service = TevThumbnailCacheService::sharedService();
                // The picture returned here is discarded; the call matters for the cache file it
                // stores, which a later decode can use.
                if (!service->cachedThumbnailForPath(t->cacheFullPath(), side))
                    (void)service->makeAndStoreThumbnailForPath(t->cacheFullPath(), side);
                if (wanted()) {
                    t->loadThumbnailImageWithSize(side);
                    decoded = true;
                }
            }
        }
        {
            std::lock_guard<std::mutex> g(m_);
            // Asked for on screen after the check above: decoded next.
            auto it = busy_.find(t.get());
            // Queued again before the busy entry is erased, but under the same lock, so no other
            // worker can see the thumbnail in both places and skip it.
            if (it != busy_.end() && it->second && !t->isCompleteLoadImage())
                visible_.push_front(t);
            busy_.erase(t.get());
            // The file's own data (the date caption) comes once the visible pictures are done.
            if (visible && !t->isCompleteLoadData())
                dataPending_.push_back(t);
        }
        // A visible thumbnail whose picture was already large enough brings nothing new, so the
        // view is not told.
        if (decoded || !visible)
            deliver(t, decoded);
    }
}

void TevThumbLoader::deliver(const TevKV3ThumbnailRef& t, bool)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> g(m_);
        done_.push_back(t);
        // Joins results into batches: if three thumbnails finish before the main queue gets to
        // run, the first posts the block and the other two only join the list.
        if (!postPending_) {
            postPending_ = true;
            post = true;
        }
    }
    if (!post)
        return;
    std::weak_ptr<TevThumbLoader> weak = shared_from_this();
    pf::mainQueue().async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        std::vector<TevKV3ThumbnailRef> batch;
        bool idle = false;
        {
            std::lock_guard<std::mutex> g(self->m_);
            // The list is emptied and the flag reset under one lock, so a thumbnail finished after
            // this point posts a block of its own. The view is called after the lock is released.
            batch.swap(self->done_);
            self->postPending_ = false;
            idle = self->visible_.empty() && self->rest_.empty() && self->workers_ == 0;
        }
        (void)idle;
        if (auto view = self->view_.lock())
            view->picturesDidLoad(batch);
    });
}

// The lock must be free during the wait, because workers need it to finish their round. A load
// already under way is waited for, not broken off.
void TevThumbLoader::stop()
{
    {
        std::lock_guard<std::mutex> g(m_);
        stopping_ = true;
        visible_.clear();
        rest_.clear();
        dataPending_.clear();
    }
    queue_->cancelAllOperations();
    queue_->waitUntilAllOperationsAreFinished();
    std::lock_guard<std::mutex> g(m_);
    // Cleared only after the wait, since a worker may still add a result until it ends.
    done_.clear();
}

// A posted batch that the main queue has not picked up yet still counts as running.
bool TevThumbLoader::isRunning() const
{
    std::lock_guard<std::mutex> g(m_);
    return workers_ > 0 || !visible_.empty() || !rest_.empty() || !dataPending_.empty() || postPending_;
}

bool TevThumbLoader::isIdle() const { return !isRunning(); }
