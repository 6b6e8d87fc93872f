// TevKV3ThumbnailDataSource: what a thumbnail grid shows, shared by every view that
// shows it (one view per section, and a function's strip beside them).
//
// A data source lists its items (loadThumbnails, which may read the disk or the
// catalogue and runs on a worker thread when a view reloads in the background),
// then arranges them on the main thread: RAW+JPEG pairs and library groups, the
// sort kind, the sections of its split type and the filter of its views. Every
// question comes in two forms: with the filter applied (thumbnails hidden by the
// file-type, colour-mark or upload-flag filter do not count) or ignoring it.
// Questions asked with no view use the filter the views set last.
//
// Selection and check marks live in the thumbnails, so every view of one data
// source shows the same selection.
#pragma once

#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"
#include "sdk/thumbnails/TevThumbPermanentLink.h"

#include "platform/Value.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class TevKV3ThumbnailView;

// "Not found" of index answers.
inline constexpr std::size_t kTevNotFound = std::numeric_limits<std::size_t>::max();

// The filter a view applies to its data source.
struct TevKV3ThumbnailFilter {
    long displayFileType = -1;           // file-type mask; -1 every file
    unsigned colorMarkSelectionFlag = 0; // colour-mark bits 1, 2, 4, 64; 0 no filter
    int snsUploadFlagVisibility = 0;     // 1 only files flagged for upload
    bool showSubFolder = true;           // folders among the thumbnails
    std::vector<std::string> displayTypes; // upper-case extensions shown; empty all
    bool onlyFavorite = false;           // only favourite files (the favourites view)
    int onlySelection = 0;               // only files of selection box 1 (A) or 2 (B); 0 every file
    bool operator==(const TevKV3ThumbnailFilter&) const = default;
    // YES when the thumbnail passes.
    bool accepts(const TevKV3Thumbnail& t) const;
};

// How items are arranged.
struct TevKV3ThumbnailArrangement {
    int sortKind = 1000;
    bool createRawJpegGroup = false;
    bool rawJpegUseJpegAsMain = false;
    bool createLibraryGroup = false;
    bool operator==(const TevKV3ThumbnailArrangement&) const = default;
};

class TevKV3ThumbnailDataSource : public pf::Object {
public:
    TevKV3ThumbnailDataSource();
    ~TevKV3ThumbnailDataSource() override;
    std::string className() const override { return "TevKV3ThumbnailDataSource"; }

    // Sections and contents. A null view is allowed everywhere.
    virtual std::size_t numberOfSectionsForView(TevKV3ThumbnailView* view) const;
    std::size_t numberOfThumbnailsForView_inSection_ignoreFilter(TevKV3ThumbnailView* view, std::size_t section,
                                                                 bool ignoreFilter) const;
    TevKV3ThumbnailRef thumbnailAtIndex_inSection_forView_ignoreFilter(std::size_t index, std::size_t section,
                                                                       TevKV3ThumbnailView* view,
                                                                       bool ignoreFilter) const;
    // The thumbnails of a section in display order.
    std::vector<TevKV3ThumbnailRef> thumbnailsInSection_ignoreFilter(std::size_t section, bool ignoreFilter) const;
    // Every shown thumbnail of every section, in order.
    std::vector<TevKV3ThumbnailRef> allThumbnailsIgnoreFilter(bool ignoreFilter) const;
    // Every listed item, grouped members and hidden pair partners included.
    const std::vector<TevKV3ThumbnailRef>& allItems() const { return items_; }
    // kTevNotFound when the thumbnail is not shown.
    std::size_t sectionOfThumbnail_inView_ignoreFilter(const TevKV3Thumbnail* thumbnail, TevKV3ThumbnailView* view,
                                                       bool ignoreFilter) const;
    std::size_t indexOfThumbnail_inSection_ignoreFilter(const TevKV3Thumbnail* thumbnail, std::size_t section,
                                                        bool ignoreFilter) const;
    std::vector<std::size_t> indexesOfThumbnailsInSet_inSection_view_ignoreFilter(
        const std::vector<TevKV3ThumbnailRef>& thumbnails, std::size_t section, TevKV3ThumbnailView* view,
        bool ignoreFilter) const;
    // The name of a section; nullopt when sections are not named.
    virtual std::optional<std::string> sectionName(std::size_t section) const;
    TevKV3ThumbnailRef thumbnailWithPath_ignoreFilter(const std::string& path, bool ignoreFilter) const;

    // Listing. prepareForThumbnailView lists the items now, on the calling thread,
    // and arranges them. isPrepared is YES once a listing has been taken.
    virtual void prepareForThumbnailView(TevKV3ThumbnailView* view);
    bool isPrepared() const { return prepared_; }
    // Lists the items; safe on a worker thread (touches nothing of the data source
    // but what it reads). Sources override it.
    virtual std::vector<TevKV3ThumbnailRef> loadThumbnails() { return {}; }
    // Takes a listing made by loadThumbnails and arranges it (main thread).
    void setPreparedThumbnails(std::vector<TevKV3ThumbnailRef> items);
    // A first part of a listing, to show a first screen before a long listing ends.
    // The sort kind a preview is made for, read on the main thread before listing;
    // 0 when the source cannot tell its first items without listing them all.
    virtual int previewSortKind() const { return 0; }
    // Main thread, without reading files: the first `count` items in the order of
    // `sortKind` when the source knows them already (a folder unchanged since its
    // last listing); empty otherwise.
    virtual std::vector<TevKV3ThumbnailRef> quickPreview(int sortKind, std::size_t count);
    // Lists like loadThumbnails. `previewed` (from quickPreview) are the objects the
    // listing holds for those items; without them, sources that preview call
    // `preview` once, on the listing's thread, with the first `count` items in the
    // order of `sortKind`, the same objects the whole listing then holds.
    using PreviewHandler = std::function<void(std::vector<TevKV3ThumbnailRef>)>;
    virtual std::vector<TevKV3ThumbnailRef> loadThumbnailsWithPreview(int sortKind, std::size_t count,
                                                                      const PreviewHandler& preview,
                                                                      const std::vector<TevKV3ThumbnailRef>& previewed);
    // Arranges a preview (main thread). The selection and check marks of the earlier
    // listing carry over to the preview and to the whole listing that follows.
    void setPreviewThumbnails(std::vector<TevKV3ThumbnailRef> items);
    // Puts the earlier listing back when the listing of a preview did not end.
    void abandonPreview();
    bool isShowingPreview() const { return inPreview_; }
    // Replaces the items with a list made by the caller (no listing hooks run).
    void replaceThumbnails(std::vector<TevKV3ThumbnailRef> items);
    // Hooks around taking a listing (main thread): before it is arranged, after.
    virtual void preparedListingWillArrange() {}
    virtual void preparedListingDidArrange() {}
    // Cancel flag a long listing polls.
    bool isLoadCancelled() const { return cancelled_.load(); }
    void setLoadCancelled(bool on) { cancelled_ = on; }

    // Arrangement and filter (set by the views; each change re-arranges).
    const TevKV3ThumbnailArrangement& arrangement() const { return arrangement_; }
    void setArrangement(const TevKV3ThumbnailArrangement& a);
    const TevKV3ThumbnailFilter& filter() const { return filter_; }
    void setFilter(const TevKV3ThumbnailFilter& f);
    // Filters again with the same filter (a thumbnail's marks changed).
    void reapplyFilter();
    // Re-arranges from the listing (after items changed in place).
    void rearrange();
    // Counts changes of the arrangement, so views know when to re-measure.
    std::uint64_t generation() const { return generation_; }

    // Custom order: names of the files in order (others follow, by name).
    virtual std::optional<std::vector<std::string>> customSortArray() const { return customOrder_; }
    void setCustomSortArray(std::optional<std::vector<std::string>> names);
    // Moves thumbnails to just before the thumbnail at index `before` of a section
    // (the section's count appends) and keeps the new order as the custom order.
    bool moveThumbnails_toIndex_inSection(const std::vector<TevKV3ThumbnailRef>& thumbs, std::size_t before,
                                          std::size_t section);
    // Writes the custom order where the source keeps it; NO when it keeps none.
    virtual bool writeCustomSortArray() { return false; }

    // Description.
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    int splitType() const { return splitType_; }
    void setSplitType(int t);
    int sortType() const { return arrangement_.sortKind; }
    void setSortType(int kind);
    // Sort kinds this source offers (visibility bits); 0x1FF all.
    unsigned supportedSortTypes() const { return supportedSortTypes_; }
    void setSupportedSortTypes(unsigned bits) { supportedSortTypes_ = bits; }
    bool isSupportedSortType(int kind) const;
    const TevControlAreaDispInfoRef& controlAreaDispInfo() const { return dispInfo_; }
    void setControlAreaDispInfo(TevControlAreaDispInfoRef info) { dispInfo_ = std::move(info); }
    const TevKV3ThumbnailViewOptionRef& thumbViewOption() const { return option_; }
    void setThumbViewOption(TevKV3ThumbnailViewOptionRef o) { option_ = std::move(o); }
    // YES when RAW+JPEG pairs can be shown as one (sources of files).
    virtual bool isSupportRawJpegGroup() const { return isDataSourceForFiles(); }
    bool createRawJpegGroup() const { return arrangement_.createRawJpegGroup; }
    // YES for sources that list files (folders, catalogue files, cards, cameras).
    virtual bool isDataSourceForFiles() const { return false; }
    // The folder a source lists, when it lists one.
    virtual std::string directoryPath() const { return {}; }
    bool useInstanceMgr() const { return useInstanceMgr_; }
    void setUseInstanceMgr(bool on) { useInstanceMgr_ = on; }

    // Selection (over every view of the source).
    std::vector<TevKV3ThumbnailRef> selectedThumbnailsSetIgnoreFilter(bool ignoreFilter) const;
    void unselectAllInView(TevKV3ThumbnailView* view);
    void selectThumbnail_inView(const TevKV3ThumbnailRef& thumbnail, TevKV3ThumbnailView* view);
    std::vector<TevKV3ThumbnailRef> thumbnailsWithPermanentLinks_ignoreFilter(
        const std::vector<TevThumbPermanentLinkRef>& links, bool ignoreFilter) const;
    std::vector<TevThumbPermanentLinkRef> permanentLinksWithThumbnails(
        const std::vector<TevKV3ThumbnailRef>& thumbnails) const;

    // Adding and removing shown items.
    void addThumbnails(const std::vector<TevKV3ThumbnailRef>& thumbs);
    void removeThumbnails(const std::vector<TevKV3ThumbnailRef>& thumbs);

    // Called after the source re-arranged itself (a folder change, a move); views
    // of the source observe it through the notification
    // kTevKV3ThumbnailDataSourceDirDidChangeNotification.
    void postContentsChanged();

protected:
    struct Section {
        std::string name;
        std::vector<TevKV3ThumbnailRef> all;
        std::vector<TevKV3ThumbnailRef> filtered;
    };
    // Gives listed thumbnails the colour marks the catalogue keeps for their paths
    // (three look-ups for any number of files; nothing without an open catalogue).
    static void applyColorMarks(const std::vector<TevKV3ThumbnailRef>& thumbs);
    // Sorts the shown thumbnails (the default compares by the sort kind).
    virtual void sortThumbnails(std::vector<TevKV3ThumbnailRef>& thumbs) const;
    // Splits the sorted thumbnails into sections (the default: by split type 3 and 4).
    virtual std::vector<Section> makeSections(const std::vector<TevKV3ThumbnailRef>& sorted) const;
    // YES when a name is given to the sections.
    virtual bool namesSections() const;
    // The name of the album a thumbnail belongs to (split type 4).
    virtual std::string albumNameOfThumbnail(const TevKV3Thumbnail& t) const;
    // A source's own condition on shown thumbnails, applied with the filter.
    virtual bool passesSourceFilter(const TevKV3Thumbnail& t) const { (void)t; return true; }

    std::vector<TevKV3ThumbnailRef> items_;
    std::vector<Section> sections_;
    TevKV3ThumbnailArrangement arrangement_;
    TevKV3ThumbnailFilter filter_;
    std::optional<std::vector<std::string>> customOrder_;
    std::string title_;
    int splitType_ = 0;
    unsigned supportedSortTypes_ = 0x1FF;
    TevControlAreaDispInfoRef dispInfo_;
    TevKV3ThumbnailViewOptionRef option_;
    bool prepared_ = false, useInstanceMgr_ = true;
    std::atomic<bool> cancelled_{false};
    // YES while the arrangement needs the files' shooting dates at listing time
    // (read by listings on worker threads).
    std::atomic<bool> needsFileDates_{false};
    // YES while it needs the files' update dates and sizes (a stat of each).
    std::atomic<bool> needsFileStat_{false};
    std::uint64_t generation_ = 0;

private:
    void refilter();
    void carryMarks(const std::vector<TevKV3ThumbnailRef>& from, const std::vector<TevKV3ThumbnailRef>& to,
                    const std::unordered_set<const TevKV3Thumbnail*>& skip);
    bool inPreview_ = false;
    std::vector<TevKV3ThumbnailRef> beforePreview_;
    std::unordered_set<const TevKV3Thumbnail*> previewed_;
};
using TevKV3ThumbnailDataSourceRef = std::shared_ptr<TevKV3ThumbnailDataSource>;
