// TevBrowseExtensionPhotos: source-list row 8, every image and movie of the catalogue
// in shooting-date order under the time line. A range chosen on the time line
// narrows the list; the selection, the time line's button and its range come back
// on the next visit in the same run. The first reload jumps to the newest day.
#pragma once

#include "app/navigation/TevLibraryBrowseView.h"

#include "platform/NotificationCenter.h"
#include "platform/Value.h"

#include <optional>

class TevKV3Thumbnail;
class TevKV3ThumbnailDataSourceDBFileRecord;

class TevBrowseExtensionPhotos : public TevLibraryBrowseView {
public:
    static constexpr const char* kLastSelectedFilesKey = "TevUDBrowseExtensionPhotosLastSelectedFiles";
    static constexpr const char* kTimeLineAutoRangeKey = "TevUDBrowseExtensionPhotosTimeLineAutoRange";
    static constexpr const char* kTimeLineRangeStartKey = "TevUDBrowseExtensionPhotosTimeLineRangeStart";
    static constexpr const char* kTimeLineRangeLastKey = "TevUDBrowseExtensionPhotosTimeLineRangeLast";

    explicit TevBrowseExtensionPhotos(std::weak_ptr<TevBrowseViewHost> host);
    ~TevBrowseExtensionPhotos() override;
    std::string className() const override { return "TevBrowseExtensionPhotos"; }

    bool show() override;
    bool hide() override;
    void showThumbnailsWithDate_andDate(const std::optional<pf::Date>& first, const std::optional<pf::Date>& last) override;
    void refresh(pf::Object* sender) override;
    std::optional<std::shared_ptr<TevKV3ThumbnailDataSource>> pluginThumbnailDataSource() override;
    void thumbnailViewReloaded(TevKV3ThumbnailView& view) override;
    std::optional<bool> browseExtensionSupportLibraryGroup() override { return true; }
    void pluginWillStart() override;

    void showAllPhotos();
    std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> thumbDataSourceAll() const;
    std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> thumbDataSourceWithDate_andDate(const pf::Date& first,
                                                                                         const pf::Date& last) const;
    // The first thumbnail of the newest local shooting day (null for an empty view).
    static std::shared_ptr<TevKV3Thumbnail> findFirstThumbInLatestDate(TevKV3ThumbnailView& view);
    void restoreLastSelectedFiles();
    void restoreLastSelectedRange();
    void saveLastSelectedFiles();

    void importedItemsNotification(const pf::Notification& n);
    void addedFilesToDBNotification(const pf::Notification& n);

    const std::optional<pf::Date>& firstDate() const { return firstDate_; }
    const std::optional<pf::Date>& secondDate() const { return secondDate_; }
    bool dontScrollToLatest() const { return dontScrollToLatest_; }

private:
    std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> makeDataSource() const;
    bool isCurrent() const;
    bool browsingThumbnails() const;
    std::optional<pf::Date> firstDate_, secondDate_;
    bool dontScrollToLatest_ = false;
    pf::ObserverToken importedToken_, addedToken_;
};
