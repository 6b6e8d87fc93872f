// ZRSearchDataSource: one file search. A thread walks the folder tree (iteratively,
// depth first, never following links to folders) and tests every file against the
// criteria; the main thread keeps the progress dialog's modal session, hands the
// hits to the result view and to the "last search result" virtual folder, and
// reports the end. Made anew for every search.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sdk/ui/ZRProgress2DlgController.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TevKV3ThumbnailView;

// The tests of a search, prepared from its criteria.
struct ZRSearchTests {
    bool filenameCheck = false, dateCheck = false, timeCheck = false, commentCheck = false, kindCheck = false;
    std::string typedPattern;          // the file-name pattern as typed
    std::string filename;              // without its end asterisks, upper case
    std::vector<std::string> tokens;   // the pieces between asterisks
    bool asteriskF = false, asteriskB = false, hasQuestion = false;
    long long fromWall = 0, toWall = 0; // date bounds, wall-clock seconds
    int fromSeconds = 0, toSeconds = 0; // time-of-day bounds
    std::string comment;
    std::vector<std::string> extensions; // upper case
    long colorMark = 0;
    bool checkSNSUploadFlag = false;
    // The folders to walk; with sameFileSystem each walk stays on its root's file system.
    std::vector<std::string> roots;
    bool sameFileSystem = false;
    // Mount points of the volumes: the system folders are skipped directly in them.
    std::vector<std::string> volumeRoots;
    bool isRemovableDrive = false;
};

class ZRSearchDataSource : public pf::Object, public ZRProgress2DlgDelegate {
public:
    // Folders skipped directly in "/" and in the root of a mounted volume.
    static const std::vector<std::string>& systemFolderNames();

    ZRSearchDataSource();
    ~ZRSearchDataSource() override;
    std::string className() const override { return "ZRSearchDataSource"; }

    // Runs the whole search; returns when it has ended and the end is reported.
    void doSearch_withOutputThumbsView_andThumbSize_sender(const pf::Dictionary& criteria,
                                                           const std::shared_ptr<TevKV3ThumbnailView>& view,
                                                           pf::Size thumbSize, pf::Object* sender);
    // The tests of the criteria.
    static ZRSearchTests getSearchInformationsFromDictionary(const pf::Dictionary& criteria);

    // The file tests on one file (name with extension, full path).
    static bool filenameCheck_target(const ZRSearchTests& tests, const std::string& name);
    static bool fileMatchesKind(const ZRSearchTests& tests, const std::string& name);
    static bool fileMatches(const ZRSearchTests& tests, const std::string& path, const std::string& name);
    // The name and file-type tests, and the tests that read the file or the catalogue.
    static bool nameMatches(const ZRSearchTests& tests, const std::string& name);
    static bool otherTestsPass(const ZRSearchTests& tests, const std::string& path);
    // The skip rule: dot names everywhere, the system folders directly in a root.
    static bool isSystemDirectory(const std::string& parent, const std::string& name,
                                  const std::vector<std::string>& volumeRoots);

    // The walk on the calling thread: every hit goes to `hit`. Answers NO when a root's
    // file system went away during the walk (the medium was removed).
    struct WalkOutcome {
        bool mediumRemoved = false;
        bool stopped = false;
    };
    static WalkOutcome walk(const ZRSearchTests& tests, const std::atomic<bool>& mustExit,
                            const std::function<void(const std::string&)>& hit);

    void progressDidCancel(ZRProgress2DlgController&) override;

    // The end of the last search: the alert shown ("IDGM_FIND_FINISHED",
    // "IDGM_SEARCH_NOT_FOUND", "IDGM_DEVICE_NOT_READY" or empty after a cancel).
    const std::string& endReport() const { return endReport_; }
    bool searchCanceled() const { return searchCanceled_; }
    std::size_t hitCount() const { return hitCount_; }
    ZRProgress2DlgController* dialogController() const { return dialogController_.get(); }

private:
    void doFolderSearch();
    void takePendingHits();

    pf::Dictionary searchDictionary_;
    std::weak_ptr<TevKV3ThumbnailView> thumbView_;
    pf::Size thumbSize_;
    std::atomic<bool> threadMustExit_{false}, searchCanceled_{false}, walkDone_{false};
    pf::Object* delegate_ = nullptr;
    ZRSearchTests tests_;
    std::shared_ptr<ZRProgress2DlgController> dialogController_;
    std::mutex pendingMutex_;
    std::vector<std::string> pending_;
    WalkOutcome outcome_;
    std::string endReport_;
    std::size_t hitCount_ = 0;
};
