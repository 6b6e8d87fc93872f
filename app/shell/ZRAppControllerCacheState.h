// The state the delegate's cache and selection-box services keep: the per-path
// locks and the not-retained selection-box views and controller.
#pragma once

#include "app/shell/ZRAppController.h"
#include "platform/Lock.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct ZRAppControllerCacheState {
    std::shared_ptr<TevPathLocks> pathLocks = std::make_shared<TevPathLocks>();
    std::mutex thumbnailCacheMutex;
    std::shared_ptr<TevThumbnailCacheService> thumbnailCache; // over thumbnailCacheFolder
    std::string thumbnailCacheFolder;
    std::mutex selectionMutex;
    std::weak_ptr<TevKV3ThumbnailView> selectionViewA, selectionViewB;
    std::weak_ptr<ZRSelectionBoxController> selectionBoxController;
};
