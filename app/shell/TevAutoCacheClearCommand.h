// TevAutoCacheClearCommand: the edit-cache trimming of the quit.
//
// When the edit cache (the folder "Photos" of the catalogue folder) holds more
// than the size limit (5 GiB), main deletes its least recently accessed files
// (older modification first among equal access times) until the total is below
// limit x fraction (0.7), on a worker thread, while a progress dialog with a
// cancel button runs. The TevDebugParam keys TevDebugDBAutoCacheClearSize and
// TevDebugDBAutoCacheClearTarget override limit and fraction. Cancel ends the
// trimming between two files; the quit goes on in every case. Only cache files
// are deleted (see TevCacheFolder); the catalogue is not touched.
//
// The worker and the main thread share only atomics: the two flags and the
// processed and total item counts.
#pragma once

#include "platform/Object.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TevDebugParam;
class TevGeneralProgressUserInfo;

class TevAutoCacheClearCommand : public pf::Object {
public:
    static constexpr std::int64_t kDefaultSizeLimit = 5368709120; // 5 GiB
    static constexpr double kDefaultTargetFraction = 0.7;

    // The edit cache of the catalogue folder named by "TevUDDBDirectory"; the debug
    // parameters of the standard store.
    TevAutoCacheClearCommand();
    TevAutoCacheClearCommand(std::string editCacheFolder, std::shared_ptr<const TevDebugParam> debugParam);
    ~TevAutoCacheClearCommand() override;
    std::string className() const override { return "TevAutoCacheClearCommand"; }

    void main();
    // YES when the cache does not exceed limit; NO as soon as it does.
    bool checkCacheTotalSize(std::int64_t limit) const;
    void clearCacheProc(const std::shared_ptr<TevGeneralProgressUserInfo>& userInfo);
    void waitForCompleteThread();

    bool completed() const { return completed_.load(); }
    void setCompleted(bool on) { completed_.store(on); }
    bool cancelled() const { return cancelled_.load(); }
    void setCancelled(bool on) { cancelled_.store(on); }
    long processedItemCount() const { return processed_.load(); }
    long totalItemCount() const { return total_.load(); }

    std::int64_t sizeLimit() const;
    double targetFraction() const;
    // limit x fraction, truncated to whole bytes.
    std::int64_t threshold() const;
    const std::string& editCacheFolder() const { return folder_; }
    // Bytes left in the cache when the worker ended (scanned total less what it deleted).
    std::int64_t remainingSize() const { return remaining_.load(); }

private:
    std::string folder_;
    std::shared_ptr<const TevDebugParam> debug_;
    std::atomic<bool> completed_{false}, cancelled_{false};
    std::atomic<long> processed_{0}, total_{0};
    std::atomic<std::int64_t> remaining_{0};
};
