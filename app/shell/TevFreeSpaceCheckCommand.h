// TevFreeSpaceCheckCommand: the daily free-space check of the start-up.
//
// When the volume of the catalogue folder has no more than the threshold free
// (500 MiB; TevDebugDBFreeSpaceMin overrides it), main shows the warning window
// (TevFreeSpaceWarningWindowController) modally: delete the caches, open the
// manual cache clearing, move the catalogue in the preferences, or dismiss the
// warning for the rest of the calendar day ("TevUDFreeSpaceLastCheckedDate",
// seconds since 1 January 2001; TevDebugDBFreeSpaceIgnoreDate ignores it).
//
// Deleting the caches lists the files of the edit cache and of the large
// thumbnails, then the two folders, and deletes them on a worker thread under a
// progress dialog; when space is still short the catalogue is compacted too.
// Only files inside the two cache folders are deleted (TevCacheFolder). Each
// worker publishes through atomics only (the target list once, then counts).
#pragma once

#include "app/shell/TevManualCacheClearWindowController.h"
#include "platform/ModalSession.h"
#include "platform/Object.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Button;
class ImageView;
class Panel;
class UserDefaults;
} // namespace pf
class TevDebugParam;
class TevGeneralProgressUserInfo;
class ZRShellTextView;

class TevFreeSpaceWarningWindowController : public pf::Object {
public:
    // Codes of the window's modal run.
    static constexpr long kCodeDismiss = 0;
    static constexpr long kCodeDeleteCaches = 1;
    static constexpr long kCodeManualClear = 10;
    static constexpr long kCodeMoveCatalogue = 11;

    TevFreeSpaceWarningWindowController();
    ~TevFreeSpaceWarningWindowController() override;
    std::string className() const override { return "TevFreeSpaceWarningWindowController"; }

    // Localises the window and fills its texts (once).
    void windowDidLoad();
    long runModal();
    void close();

    void moveDBLocation(pf::Object* sender);
    void manualCacheClear(pf::Object* sender);
    void ok(pf::Object* sender);
    void cancel(pf::Object* sender);

    pf::Button* manualClearButton() const { return manualClearButton_.get(); }
    pf::Button* moveDBButton() const { return moveDBButton_.get(); }
    ZRShellTextView* messageField1() const { return messageField1_.get(); }
    ZRShellTextView* messageField2() const { return messageField2_.get(); }
    pf::ImageView* imageView() const { return imageView_.get(); }
    pf::Panel* window() const { return window_.get(); }

private:
    void buildWindow();
    std::shared_ptr<pf::Panel> window_;
    std::shared_ptr<pf::Button> manualClearButton_, moveDBButton_, okButton_, cancelButton_;
    std::shared_ptr<ZRShellTextView> messageField1_, messageField2_;
    std::shared_ptr<pf::ImageView> imageView_;
    bool loaded_ = false;
};

class TevFreeSpaceCheckCommand : public pf::Object {
public:
    static constexpr std::uint64_t kDefaultThreshold = 524288000; // 500 MiB

    // The catalogue folder and cache folders of the open catalogue, the standard
    // defaults and debug parameters.
    TevFreeSpaceCheckCommand();
    TevFreeSpaceCheckCommand(std::string catalogueFolder, TevCacheClearFolders folders, pf::UserDefaults& defaults,
                             std::shared_ptr<const TevDebugParam> debugParam);
    ~TevFreeSpaceCheckCommand() override;
    std::string className() const override { return "TevFreeSpaceCheckCommand"; }

    // NO when the user chose to move the catalogue or to clear manually.
    bool main();
    bool checkDBDiskFreeSpace() const;
    // The free bytes of the catalogue folder's file system; 0 when it cannot be examined.
    std::uint64_t freeBytes() const;
    std::uint64_t threshold() const;
    static bool hasEnoughSpace(std::uint64_t freeBytes, std::uint64_t threshold) { return freeBytes > threshold; }
    // Whether two moments (seconds since 1 January 2001) fall on one local calendar day.
    static bool isSameCalendarDay(double a, double b);

    std::optional<double> lastCheckedDate() const;
    void saveLastCheckedDate();
    void moveDBLocation();
    void manualCacheClear();
    void clearCache();

    void searchTargetFiles();
    void deleteTargetFiles(const std::shared_ptr<TevGeneralProgressUserInfo>& userInfo);
    void vacuumDB(const std::shared_ptr<TevGeneralProgressUserInfo>& userInfo);

    // Null until the search has finished.
    std::shared_ptr<const std::vector<std::string>> targetFiles() const { return targetFiles_.load(); }
    long processedItemCount() const { return processed_.load(); }
    const std::shared_ptr<TevFreeSpaceWarningWindowController>& windowController() const { return window_; }
    const std::shared_ptr<class TevManualCacheClearCommand>& manualClearCommand() const { return manualClear_; }
    // How the last clearCache went: whether the compaction ran.
    bool didVacuum() const { return didVacuum_; }

private:
    std::vector<std::string> roots() const { return {folders_.editCache, folders_.largeThumbnail}; }
    std::string catalogueFolder_;
    TevCacheClearFolders folders_;
    pf::UserDefaults& defaults_;
    std::shared_ptr<const TevDebugParam> debug_;
    std::shared_ptr<TevFreeSpaceWarningWindowController> window_;
    std::shared_ptr<class TevManualCacheClearCommand> manualClear_;
    std::atomic<std::shared_ptr<const std::vector<std::string>>> targetFiles_;
    std::atomic<long> processed_{0};
    bool didVacuum_ = false;
};
