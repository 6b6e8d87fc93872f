// ZRAppController: the application delegate, hub of the process-wide services.
//
// So far it owns the application's settings: the factory values registered in
// two steps at start-up and the per-run states reset at every launch. The first
// step runs before any window exists, the second after the catalogue is open;
// registration never overwrites a value the user stored, the resets do. The
// registration domain lives in memory only and is rebuilt at every launch.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Responder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZRBitmap;
class ZRExifInfo;
struct ZRExifDateTime;
namespace pf {
class Lock;
}
struct ZRAppControllerCacheState;

// What the shell asks of a thumbnail view of the selection-box pane.
class ZRSelectionBoxThumbnailView {
public:
    virtual ~ZRSelectionBoxThumbnailView() = default;
    virtual void replaceDirPathInAllThumbnailsFrom_to(const std::string& from, const std::string& to) = 0;
};

// What the shell asks of the browse window's selection-box controller.
class ZRSelectionBoxUnregistering {
public:
    virtual ~ZRSelectionBoxUnregistering() = default;
    // which: 1 box A, 2 box B.
    virtual void unregistFilesByPath_fromWhich(const std::vector<std::string>& paths, int which) = 0;
};

class ZRPluginModel;

class ZRAppController : public pf::Responder, public pf::ApplicationDelegate {
public:
    // Works on the application's standard defaults.
    ZRAppController();
    // Works on the given defaults (kept by reference; they must outlive this object).
    explicit ZRAppController(pf::UserDefaults& defaults);

    std::string className() const override { return "ZRAppController"; }

    // The factory catalogue folder, with its leading tilde kept: the application
    // support folder, "TEVARNE", the application name.
    static std::string defaultDBDirectory();

    // Stage 1: the first registration and the first per-run writes; no synchronise.
    void registerUserDefaultsFirst();
    // Stage 2: the second registration, the one-time switch-on of automatic
    // updates and the second per-run writes; ends with a synchronise.
    void registerUserDefaults();

    pf::UserDefaults& userDefaults() const { return defaults_; }

    // ---- Launch (ZRAppControllerLaunch.cpp)
    // The main interface file is loaded: localisation table and the delegate's first state.
    void awakeFromNib();
    // Stage 1.
    void applicationDidFinishLaunching(const pf::Notification& n) override;

    // ---- Quit (ZRAppControllerQuit.cpp)
    pf::TerminateReply applicationShouldTerminate(pf::Application& app) override;
    std::optional<bool> applicationShouldTerminateAfterLastWindowClosed(pf::Application& app) override;

    // The registry of function plug-ins; nil until start-up's second stage made it.
    std::shared_ptr<ZRPluginModel> getZRPluginModel() const { return pluginModel_; }
    void setZRPluginModel(std::shared_ptr<ZRPluginModel> model) { pluginModel_ = std::move(model); }

    // --- Thumbnail-cache files and the catalogue's Exif record (ZRAppControllerCache.cpp).
    // Large thumbnails: JPEG at quality 0.5, at most 640 pixels on the long side, in the
    // catalogue's large-thumbnail folder below the source's own absolute path (the middle
    // thumbnail is the same file). Cache files are written to a temporary file and renamed
    // into place; a picture without width or height writes nothing; a cache path never
    // leads out of the cache folder (nor through a link inside it to elsewhere).
    static constexpr int kSaveLargeThumbNoImage = -1;
    static constexpr int kSaveLargeThumbNotWritten = -2; // folder or write failure
    // The fit rule: the size of source fitted to target, keeping the ratio.
    static pf::Size fitSize(pf::Size source, pf::Size target);
    // nullopt when the file was written, else one of the two codes above.
    std::optional<int> saveLargeThumbnail_dstPath_size(const std::string& sourcePath, const std::string& dstPath,
                                                       pf::Size size);
    // The image written (the resized one when resized), or null.
    std::shared_ptr<ZRBitmap> saveLargeThumbnail_dstPath_size_needResize(const std::shared_ptr<ZRBitmap>& image,
                                                                         const std::string& dstPath, pf::Size size,
                                                                         bool needResize);
    // The small-thumbnail record, or nil.
    pf::Value saveLargeThumbnail_dstPath_size_andMakeSmallThumb_smallSize_kind(const std::string& sourcePath,
                                                                                const std::string& dstPath,
                                                                                pf::Size largeSize,
                                                                                const pf::Data* fallbackImageData,
                                                                                pf::Size smallSize,
                                                                                const pf::Value& kind);
    // {"thumbImage", "kind", "repInfo": {"width", "height", "bps", "spp", "hasAlpha",
    // "isPlanar", "rBytes", "pBits"}} of the image fitted to size; nil for no image.
    pf::Value makeSmallThumb_size_kind(const std::shared_ptr<ZRBitmap>& image, pf::Size size, const pf::Value& kind);
    std::shared_ptr<ZRBitmap> getAndSaveMiddleImageByOriginalPath(const std::string& sourcePath);
    std::string getLargeThumbPathByOriginalFullpath(const std::string& sourcePath) const;
    std::string getMiddleThumbPathByOriginalFullpath(const std::string& sourcePath) const;
    std::shared_ptr<ZRBitmap> getLargeThumbImageByPath(const std::string& path) const;
    std::shared_ptr<ZRBitmap> getMiddleThumbImageByPath(const std::string& path) const;
    std::shared_ptr<ZRBitmap> getOriginalThumbImage800pxByPath(const std::string& path) const;
    std::shared_ptr<ZRBitmap> readJPEGFast(const std::string& path) const;
    std::shared_ptr<ZRBitmap> getLargeThumbImageByOriginalFullpath(const std::string& sourcePath) const;
    void removeLargeMiddleThumbByOriginalFullpath(const std::string& sourcePath);
    pf::Value createFolderDataBaseDictionaryAtPath(const std::string& folderPath);
    pf::Value createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(const std::string& folderPath,
                                                                                bool createLargeThumb,
                                                                                bool registFlag);
    bool makeDirectories(const std::string& folderPath);
    // {"format", "calendar", "orient", "thumbOrient", "panoMode", "panoNum", "driveMode",
    // "driveNum", "MULTIASPECT_TRIMMING_DICT"}: see the catalogue's file records.
    pf::Value getExifDictionaryForDB(const std::string& path);
    pf::Value getExifDictionaryForDB_exifInfo(const std::string& path, const ZRExifInfo* exifInfo);
    // The lock of a path (plain); the same object for the life of the process.
    std::shared_ptr<pf::Lock> lockForPath(const std::string& path);

    // --- Selection boxes, colour marks and file-record clean-up (ZRAppControllerSelection.cpp).
    // The selection-box pane's views and the window's selection-box controller; not
    // retained, nil until they exist.
    void setSelectionBoxThumbnailViews(const std::weak_ptr<ZRSelectionBoxThumbnailView>& a,
                                       const std::weak_ptr<ZRSelectionBoxThumbnailView>& b);
    void setSelectionBoxController(const std::weak_ptr<ZRSelectionBoxUnregistering>& controller);
    bool isPathInSelectionA(const std::string& path);
    bool isPathInSelectionB(const std::string& path);
    bool checkPathFromArrayInSelectionA(const std::vector<std::string>& paths);
    bool checkPathFromArrayInSelectionB(const std::vector<std::string>& paths);
    std::vector<std::string> pathArrayInSelectionA();
    std::vector<std::string> pathArrayInSelectionB();
    void replaceDirPathInSelectionBoxFrom_to(const std::string& from, const std::string& to);
    int markNumForPath(const std::string& path);
    // The mark's colour {red, green, blue, alpha} and name; nullopt / empty for no such mark.
    std::optional<std::vector<double>> markColor(int markNum);
    std::string markName(int markNum);
    std::vector<std::vector<double>> colorMarkColors();
    bool updateMarkNum_with(const std::vector<std::string>& oldPaths, const std::vector<std::string>& newPaths);
    // nil items post the notification without user information.
    void notifyImportedItems(const pf::Value& items);
    void removeAllInfoOfFile(const std::string& path);

    // --- File helpers (ZRAppControllerFileHelpers.cpp).
    std::optional<ZRExifDateTime> suitableDateFromPath(const std::string& path);
    // A TIFF file (type 2) with LZW compression (code 5).
    static bool isCompressTiffPath(const std::string& path);
    std::vector<std::string> removeCompressTiffPathFromArray_isRemove(const std::vector<std::string>& paths,
                                                                      bool* isRemove);
    template <class Thumb>
    std::vector<Thumb> removeCompressTiffThumbnailsFromArray_isRemove(const std::vector<Thumb>& thumbs, bool* isRemove)
    {
        if (isRemove)
            *isRemove = false;
        std::vector<Thumb> out;
        for (const auto& t : thumbs) {
            if (t && isCompressTiffPath(t->fullPath())) {
                if (isRemove)
                    *isRemove = true;
            } else
                out.push_back(t);
        }
        return out;
    }
    pf::Data imageDataOfMPOFile_atIndex(const std::string& path, std::int32_t index);
    std::optional<std::string> getKV1xDBPath();
    void doKV1xDB(pf::Object* sender) { doKV1xDB_needAlert(sender, true); }
    void doKV1xDB_needAlert(pf::Object*, bool) {}
    void doGetZR4Album(pf::Object* sender) { doGetZR4Album_needAlert(sender, true); }
    void doGetZR4Album_needAlert(pf::Object*, bool) {}
    void updateDBByPaths(const std::vector<std::string>&) {}

    // --- Cache clearing (TevAutoCacheClearCommand, TevManualCacheClearCommand).
    // The edit-cache trimming of the quit: runs TevAutoCacheClearCommand once.
    void trimEditCacheAtQuit();
    // The manual cache clearing of the browse window's menu command; YES when it ran.
    // The window then refreshes and drops the answered dead paths from selection boxes.
    bool runManualCacheClear(std::vector<std::string>* clearedVirtualFolderFiles = nullptr);

private:
    pf::UserDefaults& defaults_;
    std::shared_ptr<ZRPluginModel> pluginModel_;
    std::shared_ptr<ZRAppControllerCacheState> cacheState_;
    ZRAppControllerCacheState& cacheState();
};
