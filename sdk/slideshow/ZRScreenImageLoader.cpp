/*
 * Finds a requested picture in a short list of recent results, or decodes it on an operation queue
 * that runs two at a time. Hits and fresh decodes both reach the caller through a block on the
 * main queue, so a completion never runs inside the request. The list has no lock: workers only
 * decode, and a miss is stored in the main-queue block, so requests belong on the main thread too.
 */
#include "sdk/slideshow/ZRScreenImageLoader.h"

#include "platform/MainQueue.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"

namespace {
constexpr std::size_t kCacheSize = 4;
}

ZRScreenImageLoader::ZRScreenImageLoader()
    : queue_(std::make_shared<pf::OperationQueue>()), alive_(std::make_shared<bool>(true))
{
    queue_->setMaxConcurrentOperationCount(2);
}

// The flag goes down first, so result blocks still waiting on the main queue return without
// touching the loader.
ZRScreenImageLoader::~ZRScreenImageLoader()
{
    *alive_ = false;
    queue_->cancelAllOperations();
    queue_->waitUntilAllOperationsAreFinished();
}

pf::ImageRef ZRScreenImageLoader::decodeImageAtPath_size(const std::string& path, const pf::Size& size)
{
    auto bitmap = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(path, size, false);
    return bitmap ? ZRImageFromBitmap(bitmap) : nullptr;
}

void ZRScreenImageLoader::cancelAll()
{
    queue_->cancelAllOperations();
}

void ZRScreenImageLoader::loadImageAtPath_size_completion(const std::string& path, const pf::Size& size,
                                                          Completion completion)
{
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->path == path && it->size == size) {
            // Moves the hit to the front without copying it, so the entry dropped from the back is
            // the one unused for longest.
            cache_.splice(cache_.begin(), cache_, it);
            auto image = cache_.front().image;
            pf::mainQueue().async([alive = alive_, completion, path, image] {
                if (*alive && completion)
                    completion(path, image);
            });
            return;
        }
    std::weak_ptr<bool> alive = alive_;
    queue_->addOperationWithBlock([this, alive, path, size, completion] {
        pf::ImageRef image = decodeImageAtPath_size(path, size);
        pf::mainQueue().async([this, alive, path, size, image, completion] {
            auto a = alive.lock();
            if (!a || !*a)
                return;
            cache_.push_front({path, size, image});
            if (cache_.size() > kCacheSize)
                cache_.pop_back();
            if (completion)
                completion(path, image);
        });
    });
}
