// TevKV3ThumbnailDataSourceDirectory: the files and subfolders of one folder (and,
// with isIncludeSubFolder, of its subfolders, shown without the folders), hidden
// files left out. With watching on (the default once listed), a file added,
// removed or renamed on disk re-lists the folder within a second: the source
// re-arranges itself and its views reload. Custom order lives in a property-list
// file per folder at the path the custom-sort path hook names (the catalogue's
// getCustomSortInfoPathForDirectory), read in either property-list format.
#pragma once

#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"

#include <functional>
#include <memory>
#include <mutex>

namespace pf {
class DirectoryWatching;
}

class TevKV3ThumbnailDataSourceDirectory : public TevKV3ThumbnailDataSource {
public:
    TevKV3ThumbnailDataSourceDirectory();
    explicit TevKV3ThumbnailDataSourceDirectory(const std::string& directoryPath);
    ~TevKV3ThumbnailDataSourceDirectory() override;
    std::string className() const override { return "TevKV3ThumbnailDataSourceDirectory"; }

    std::string directoryPath() const override;
    void setDirectoryPath(const std::string& path);
    bool isIncludeSubFolder() const { return includeSubFolder_; }
    void setIsIncludeSubFolder(bool on) { includeSubFolder_ = on; }
    // Folder watching (on by default); changes arrive on the main thread.
    bool isWatching() const { return watch_; }
    void setWatchDirectory(bool on);
    // The watcher the folder is watched through (the program's one watcher); without
    // one the source makes its own when it starts watching.
    void setDirectoryWatching(const std::shared_ptr<pf::DirectoryWatching>& watching);

    bool isDataSourceForFiles() const override { return true; }
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override;
    // Folders sorted by name (either way), without their subfolders' contents, preview.
    int previewSortKind() const override;
    std::vector<TevKV3ThumbnailRef> quickPreview(int sortKind, std::size_t count) override;
    std::vector<TevKV3ThumbnailRef> loadThumbnailsWithPreview(int sortKind, std::size_t count,
                                                              const PreviewHandler& preview,
                                                              const std::vector<TevKV3ThumbnailRef>& previewed) override;
    void preparedListingWillArrange() override;
    void preparedListingDidArrange() override;
    std::optional<std::vector<std::string>> customSortArray() const override;
    bool writeCustomSortArray() override;

    // The hook that names a folder's custom-sort file; without one the catalogue's
    // ZRDBUtilities::getCustomSortInfoPathForDirectory names it. Empty answer: none.
    using CustomSortPathHook = std::function<std::string(const std::string& directory)>;
    static void setCustomSortInfoPathHook(CustomSortPathHook hook);
    static std::string getCustomSortInfoPathForDirectory(const std::string& directory);
    // Reads a custom-sort file (XML or binary property list of names); nullopt when
    // it is missing or not an array of strings.
    static std::optional<std::vector<std::string>> readCustomSortFile(const std::string& path);

    // Applies changed paths reported by the watcher (tests call it directly too).
    void directoryDidChange(const std::vector<std::string>& changedPaths);

private:
    void startWatching();
    void readCustomOrder();
    std::string directory_;
    bool includeSubFolder_ = false;
    bool watch_ = true;
    std::shared_ptr<pf::DirectoryWatching> watching_;
    std::shared_ptr<void> watch_subscription_;
    std::mutex pendingLock_;
    std::optional<std::vector<std::string>> pendingOrder_; // read with the listing
};
