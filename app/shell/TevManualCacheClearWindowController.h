// TevManualCacheClearWindowController: the modal window of the manual cache
// clearing ("ManualCacheClearWindow"): four kinds of data with a check box each
// (edit cache, face feature data, large thumbnails, missing links) and the space
// the chosen kinds would free.
//
// Every change of the boxes cancels the running estimate and starts a new
// TevManualCacheClearSizeCalcOperation on a private queue (one at a time); the
// estimate also lists what the run will delete (clearFiles, fileIDs), so what is
// shown is exactly what is removed. Results cross from the queue's thread through
// atomics (validSize written last) and a locked copy of the lists.
//
// Missing links are catalogue records whose files are gone, their cache files,
// and dead paths of virtual folders and colour marks; a file on a volume that is
// not mounted is not missing (TevCacheFolder::isMissingFile).
#pragma once

#include "platform/Object.h"
#include "platform/OperationQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pf {
class Button;
class Panel;
class TextField;
class Timer;
class Control;
} // namespace pf
class TevCacheClearStore;
class ITevDB4FileDBMgr;

// The two cache folders of a catalogue.
struct TevCacheClearFolders {
    std::string editCache;      // "Photos" of the catalogue folder
    std::string largeThumbnail; // the large-thumbnail folder
    // The folders of the catalogue named by "TevUDDBDirectory" and of ZRDB::sharedDB.
    static TevCacheClearFolders current();
};

class TevManualCacheClearWindowController : public pf::Object {
public:
    TevManualCacheClearWindowController();
    explicit TevManualCacheClearWindowController(TevCacheClearFolders folders);
    ~TevManualCacheClearWindowController() override;
    std::string className() const override { return "TevManualCacheClearWindowController"; }

    // Builds the window (once) and sets the boxes to their first states.
    void windowDidLoad();
    // Shows the window and runs it modally: 1 for OK, 0 for cancel.
    long runModal();
    void close();
    void hide();

    void ok(pf::Object* sender);
    void cancel(pf::Object* sender);
    void changeOption(pf::Object* sender);
    void requestUpdateSize(int checkedCount);
    void updateSizeFieldTimerProc(pf::Timer* timer);

    // The size text of an estimate: GiB with at most three decimals, "0" below one byte.
    static std::string sizeTextForBytes(std::int64_t bytes);

    pf::Button* editCacheCheck() const { return editCacheCheck_.get(); }
    pf::Button* featurePointCheck() const { return featurePointCheck_.get(); }
    pf::Button* thumbnailCheck() const { return thumbnailCheck_.get(); }
    pf::Button* missLinkCheck() const { return missLinkCheck_.get(); }
    pf::TextField* sizeField() const { return sizeField_.get(); }
    pf::Button* okButton() const { return okButton_.get(); }
    pf::Panel* window() const { return window_.get(); }
    pf::OperationQueue& queue() { return *queue_; }
    const std::shared_ptr<pf::Timer>& updateSizeFieldTimer() const { return timer_; }

    bool validSize() const { return validSize_.load(); }
    std::int64_t totalSize() const { return totalSize_.load(); }
    std::vector<std::string> clearFiles() const;
    std::vector<std::uint64_t> fileIDs() const;
    const TevCacheClearFolders& folders() const { return folders_; }

    // Called by the size operation from its thread, validSize last.
    void setTotalSize(std::int64_t v) { totalSize_.store(v); }
    void setClearFiles(std::vector<std::string> files);
    void setFileIDs(std::vector<std::uint64_t> ids);
    void setValidSize(bool v) { validSize_.store(v); }

private:
    void buildWindow();
    int checkedCount() const;
    void stopTimer();
    TevCacheClearFolders folders_;
    std::shared_ptr<pf::Panel> window_;
    std::shared_ptr<pf::Button> editCacheCheck_, featurePointCheck_, thumbnailCheck_, missLinkCheck_;
    std::shared_ptr<pf::Button> okButton_, cancelButton_;
    std::shared_ptr<pf::TextField> sizeField_, messageField_;
    std::shared_ptr<pf::OperationQueue> queue_;
    std::shared_ptr<pf::Timer> timer_;
    std::atomic<bool> validSize_{false};
    std::atomic<std::int64_t> totalSize_{0};
    mutable std::mutex resultsMutex_;
    std::vector<std::string> clearFiles_;
    std::vector<std::uint64_t> fileIDs_;
    bool loaded_ = false;
};

class TevManualCacheClearSizeCalcOperation : public pf::Operation {
public:
    std::string className() const override { return "TevManualCacheClearSizeCalcOperation"; }
    // The controller is not retained.
    void setController(const std::shared_ptr<TevManualCacheClearWindowController>& c) { controller_ = c; }
    void setFolders(TevCacheClearFolders folders) { folders_ = std::move(folders); }
    bool calcEditCache = false, calcFeaturePoint = false, calcThumbnail = false, calcMissLink = false;

    void main() override;
    void searchEditCacheSizeWithContext(TevCacheClearStore& context);
    std::int64_t calcFeaturePointSize();
    void searchThumbnailSizeWithContext(TevCacheClearStore& context);
    void searchMissLinkSizeWithContext_fileIDs_smallThumbTotalSize(TevCacheClearStore& context,
                                                                   std::vector<std::uint64_t>& fileIDs,
                                                                   std::int64_t* smallThumbTotalSize);
    void searchFilesInDirectory_withContext(const std::string& folder, TevCacheClearStore& context);
    void removeDuplicatedItemWithContext(TevCacheClearStore& context);
    std::int64_t sumFileSizeWithContext(TevCacheClearStore& context);
    void addRelatedFilesWithFilePath_fileID_fileDBMgr_context(const std::string& path, std::uint64_t fileID,
                                                              ITevDB4FileDBMgr* fileDBMgr,
                                                              TevCacheClearStore& context);
    std::uint32_t smallThumbSizeWithFileID_fileDBMgr(std::uint64_t fileID, ITevDB4FileDBMgr* fileDBMgr);

private:
    std::weak_ptr<TevManualCacheClearWindowController> controller_;
    TevCacheClearFolders folders_;
};
