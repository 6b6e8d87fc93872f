/*
 * Holds one process-wide weak reference to the cell images behind a mutex, so shared() gives null
 * once their owner lets go.
 */
#include "sdk/thumbnails/TevThumbnailCellImages.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::weak_ptr<TevThumbnailCellImages> gImages;
} // namespace

void TevThumbnailCellImages::setShared(const std::shared_ptr<TevThumbnailCellImages>& images) {
    std::lock_guard lock(gMutex);
    gImages = images;
}

std::shared_ptr<TevThumbnailCellImages> TevThumbnailCellImages::shared() {
    std::lock_guard lock(gMutex);
    return gImages.lock();
}
