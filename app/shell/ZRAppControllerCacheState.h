// The state the delegate's cache and selection-box services keep: the per-path
// locks and the not-retained selection-box views and controller.
#pragma once

#include "app/shell/ZRAppController.h"
#include "platform/Lock.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct ZRAppControllerCacheState {
    std::mutex locksMonitor;
    std::map<std::string, std::shared_ptr<pf::Lock>> locks;
    std::mutex selectionMutex;
    std::weak_ptr<TevKV3ThumbnailView> selectionViewA, selectionViewB;
    std::weak_ptr<ZRSelectionBoxController> selectionBoxController;
};
