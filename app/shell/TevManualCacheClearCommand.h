// TevManualCacheClearCommand: the manual cache clearing as a whole. main shows
// the choice window (TevManualCacheClearWindowController) modally and, when the
// user confirms, deletes what its estimate listed on a worker thread under a
// progress dialog (no cancel), tells the application which files are gone
// ("zrFilesHadBeenRemovedFromHDNotification", "files") and reports completion.
//
// Files are deleted only inside the two cache folders (TevCacheFolder); records
// of files on volumes that are not mounted are kept. The worker shares only
// atomics with the main thread (completed, processed and total counts); the
// collected lists are read after it has completed. The command must be owned by a
// shared_ptr while main runs.
#pragma once

#include "app/shell/TevManualCacheClearWindowController.h"
#include "platform/Object.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TevGeneralProgressUserInfo;

class TevManualCacheClearCommand : public pf::Object {
public:
    TevManualCacheClearCommand();
    explicit TevManualCacheClearCommand(TevCacheClearFolders folders);
    ~TevManualCacheClearCommand() override;
    std::string className() const override { return "TevManualCacheClearCommand"; }

    // YES when the user confirmed and the clearing ran; NO when the window was cancelled.
    bool main();
    void deleteThreadProc(const std::shared_ptr<TevGeneralProgressUserInfo>& userInfo);
    void searchFeaturePointDataWithUserInfo(const std::shared_ptr<TevGeneralProgressUserInfo>& userInfo);
    void deleteFeaturePointWithUserInfo(const std::shared_ptr<TevGeneralProgressUserInfo>& userInfo);
    void showCompleted();

    bool deleteEditCache = false, deleteFeaturePoint = false, deleteThumbnail = false, deleteMissLink = false;

    std::vector<std::string> clearFiles() const;
    void setClearFiles(std::vector<std::string> v);
    std::vector<std::uint64_t> clearFileIDs() const;
    void setClearFileIDs(std::vector<std::uint64_t> v);
    // Unset until the worker collected them (only with deleteMissLink).
    std::optional<std::vector<std::string>> clearVirtualFolderFiles() const;
    std::optional<std::vector<std::string>> clearColorMarkFiles() const;
    std::optional<std::vector<std::uint64_t>> faceIDs() const;
    std::optional<std::vector<std::uint64_t>> groupIDs() const;

    bool completed() const { return completed_.load(); }
    void setCompleted(bool on) { completed_.store(on); }
    long processedItemCount() const { return processed_.load(); }
    long totalItemCount() const { return total_.load(); }
    const TevCacheClearFolders& folders() const { return folders_; }
    // The choice window of the last main (kept until the command goes).
    const std::shared_ptr<TevManualCacheClearWindowController>& windowController() const { return window_; }

private:
    std::vector<std::string> roots() const { return {folders_.editCache, folders_.largeThumbnail}; }
    TevCacheClearFolders folders_;
    std::shared_ptr<TevManualCacheClearWindowController> window_;
    mutable std::mutex mutex_;
    std::vector<std::string> clearFiles_;
    std::vector<std::uint64_t> clearFileIDs_;
    std::optional<std::vector<std::string>> virtualFolderFiles_, colorMarkFiles_;
    std::optional<std::vector<std::uint64_t>> faceIDs_, groupIDs_;
    std::atomic<bool> completed_{false};
    std::atomic<long> processed_{0}, total_{0};
};
