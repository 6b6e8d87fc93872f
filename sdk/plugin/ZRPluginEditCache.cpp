/*
 * Each original is paired with the cache path at the same index, and the pairs are handled one
 * after another, so the waits add up: 4 pictures with a limit of 10 can take about 40 seconds.
 */
#include "sdk/plugin/ZRPluginEditCache.h"

#include "platform/ModalSession.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/ui/ZRProgress2DlgController.h"

#include <chrono>
#include <filesystem>

bool ZRWaitForEditCaches(const std::vector<std::string>& originals, const std::vector<std::string>& caches,
                         double limit)
{
    auto queue = TevOperationQueue::sharedQueue();
    // Without a queue nothing can be requested; that is no cancellation, so the caller may go on.
    if (!queue)
        return true;
    ZRProgress2DlgController progress;
    progress.setMessage2("IDGM_KV2_UPDATING");
    progress.setIndeterminate(true);
    auto session = progress.showProgressWithCancel();
    std::error_code ec;
    bool going = true;
    // Surplus entries of the longer list are ignored.
    for (std::size_t i = 0; going && i < originals.size() && i < caches.size(); ++i) {
        queue->cancelAsyncUpdateCacheOfFile(originals[i]);
        auto update = queue->requestAsyncUpdateCacheOfFile_withFileID_priority(originals[i], 0, 8);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (update && !std::filesystem::exists(caches[i], ec)) {
            // An update that ended without the file will not bring it.
            if (update->isFinished() && !std::filesystem::exists(caches[i], ec))
                break;
            if (std::chrono::steady_clock::now() >= end)
                break;
            // Running the modal session between file checks lets a Cancel be noticed; clearing
            // going also ends the outer loop, which break alone would not.
            if (pf::runModalSessionWaiting(session, 0.05) != pf::kModalResponseContinue || progress.isCancel()) {
                going = false;
                break;
            }
        }
    }
    progress.CloseProgress();
    return going;
}
