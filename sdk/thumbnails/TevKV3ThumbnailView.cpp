// Thumbnail view: data source, loading, layout and picture memory.
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"

#include "sdk/thumbnails/TevThumbLoader_p.h"

#include "sdk/ui/ZRSkin.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <unordered_map>

namespace {
// Applies on each side, so a cell is 16 wider than its picture area.
constexpr double kPadding = 8;     // around the picture inside a cell

// Zero means that no count has been set, and loaderThreadCount() then works one out from the
// hardware.
std::atomic<int> gLoaderThreads{0};
// Tokens start at 1 and rise by one for each view made.
std::uint64_t gNextToken = 1;
// Maps drag tokens to views for viewWithDragToken(). The weak pointers let a view die while it is
// registered; its destructor removes the entry.
std::map<std::uint64_t, std::weak_ptr<TevKV3ThumbnailView>>& tokenRegistry()
{
    static std::map<std::uint64_t, std::weak_ptr<TevKV3ThumbnailView>> r;
    return r;
}
// Holds the views that postUpdateThumbImageWithFilePath_fileID_image() must reach. Dead entries
// stay here until that method next runs and drops them.
std::vector<std::weak_ptr<TevKV3ThumbnailView>>& allViews()
{
    static std::vector<std::weak_ptr<TevKV3ThumbnailView>> v;
    return v;
}
} // namespace

// Nothing here may use shared_from_this(), since no shared pointer owns the view yet. Registration
// therefore waits for setDataSource() or viewDidMoveToWindow(), and the loader for ensureLoader().
TevKV3ThumbnailView::TevKV3ThumbnailView(const pf::Rect& frame)
    : pf::View(frame), queue_(std::make_shared<pf::OperationQueue>())
{
    queue_->setName("TevKV3ThumbnailView");
    // Listings run on the same queue that the picture loader is given, so the limit is one above
    // the loader thread count.
    queue_->setMaxConcurrentOperationCount(loaderThreadCount() + 1);
    setAcceptsFirstResponder(true);
    frameColor_ = pf::Color::colorWithCalibratedRed(1.0, 0.886, 0.8);
    shadowColor_ = pf::Color::colorWithCalibratedRed(0.843, 0.831, 0.835);
    textColor_ = pf::Color::colorWithCalibratedRed(1.0, 0.592, 0.333);
    backColor_ = pf::Color::colorWithCalibratedWhite(0.95);
    dragToken_ = gNextToken++;
    updateToolTipTracking();
    registerForDraggedTypes({kTevThumbnailPboardType, pf::kPasteboardTypeFilenames});
}

// Observers go first, so no notification reaches a half-destroyed view. Then the loader is stopped
// and the queue drained, which means the destructor blocks until running operations have returned.
TevKV3ThumbnailView::~TevKV3ThumbnailView()
{
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    if (loader_)
        loader_->stop();
    queue_->cancelAllOperations();
    queue_->waitUntilAllOperationsAreFinished();
    tokenRegistry().erase(dragToken_);
}

// Counts below 1 become 1, so zero keeps its meaning of "not set". The constructor reads the count
// for its queue limit, so set it before views are made.
void TevKV3ThumbnailView::setLoaderThreadCount(int n) { gLoaderThreads = std::max(1, n); }

int TevKV3ThumbnailView::loaderThreadCount()
{
    const int n = gLoaderThreads.load();
    if (n > 0)
        return n;
    const unsigned hw = std::thread::hardware_concurrency();
    // One hardware thread is left free and the result is held between 1 and 6: 4 threads give 3,
    // 16 give 6, a single one gives 1, and an unknown count (0) gives 2.
    return int(std::clamp(hw == 0 ? 2u : hw - 1, 1u, 6u));
}

bool TevKV3ThumbnailView::checkIsDataSourceForFiles(const TevKV3ThumbnailDataSource* ds)
{
    return ds && ds->isDataSourceForFiles();
}

// Swaps the source and shows whatever the new one already holds; it starts no listing, so a reload
// has to follow for a source that is not prepared. The view must already be owned by a shared
// pointer, even when ds is null, because registration calls shared_from_this().
void TevKV3ThumbnailView::setDataSource(const TevKV3ThumbnailDataSourceRef& ds)
{
    if (ds == dataSource_)
        return;
    // Has to run while dataSource_ is still the old source, because that is the one whose load
    // gets cancelled and waited for.
    stopBackgroundProcessing();
    auto& nc = pf::NotificationCenter::defaultCenter();
    // The observer is tied to one source object, so it is removed by that object before the
    // pointer is replaced.
    if (dataSource_)
        nc.removeObserver_name_object(this, kTevKV3ThumbnailDataSourceDirDidChangeNotification, dataSource_.get());
    dataSource_ = ds;
    tokenRegistry_register();
    cells_.clear();
    // The last hit and the anchor belong to the old list and would point at wrong cells in the new
    // one.
    lastHit_.reset();
    anchor_ = kTevNotFound;
    layoutGeneration_ = ~0ull;
    if (ds) {
        // The block holds a weak pointer so that the notification centre does not keep the view
        // alive.
        std::weak_ptr<TevKV3ThumbnailView> weak =
            std::static_pointer_cast<TevKV3ThumbnailView>(shared_from_this());
        nc.addObserver_selector_name_object(
            this,
            [weak](const pf::Notification&) {
                auto self = weak.lock();
                if (!self || !self->dataSource_)
                    return;
                // The folder is not listed again here: the source's present items are filtered,
                // laid out and given to the loader.
                self->dataSourceDidPrepare(self->dataSource_);
                if (self->delegate_)
                    self->delegate_->thumbnailViewReloaded(self.get());
            },
            kTevKV3ThumbnailDataSourceDirDidChangeNotification, ds.get());
    }
    layoutCells();
    setNeedsDisplay();
}

// Sends a copy of the view's sort, grouping and filter to the source. Overrides change the copy
// alone, so arrangement_ keeps the user's choice for the next source.
void TevKV3ThumbnailView::pushSettingsToDataSource()
{
    if (!dataSource_)
        return;
    TevKV3ThumbnailArrangement a = arrangement_;
    // A data source that fixes its order keeps it whatever the window's sort is.
    if (const auto& option = dataSource_->thumbViewOption(); option && (option->validInfo() & TevKV3ThumbnailViewOption::kValidSortType))
        a.sortKind = option->fixedSortType();
    // The delegate is asked only when library groups are switched on, so it can turn them off but
    // not on. No answer leaves them on.
    if (a.createLibraryGroup && delegate_)
        if (auto answer = delegate_->thumbnailViewShouldCreateLibraryGroup_withResult(this, true))
            a.createLibraryGroup = *answer;
    dataSource_->setArrangement(a);
    dataSource_->setFilter(sourceFilter());
}

void TevKV3ThumbnailView::reloadData() { reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, false); }

void TevKV3ThumbnailView::reloadDataWithPrepareDataSource(bool prepare)
{
    reloadDataWithPrepareDataSource_skipEmptyItem_performSync(prepare, false, false);
}

// There are four ways through: without a source the view is emptied; without prepare the present
// items are laid out again; with performSync the source is prepared before returning; otherwise
// the listing runs on the queue and its results come back through the main queue.
void TevKV3ThumbnailView::reloadDataWithPrepareDataSource_skipEmptyItem_performSync(bool prepare, bool skipEmptyItem,
                                                                                  bool performSync)
{
    if (loader_)
        loader_->stop();
    // A local reference keeps this source alive, also inside the queued block, if the view is
    // given another one meanwhile.
    auto ds = dataSource_;
    if (!ds) {
        cells_.clear();
        layoutCells();
        adjustViewFrame(true);
        setNeedsDisplay();
        if (delegate_)
            delegate_->thumbnailViewReloaded(this);
        return;
    }
    pushSettingsToDataSource();
    if (!prepare) {
        if (skipEmptyItem) {
            std::vector<TevKV3ThumbnailRef> goneItems;
            // An item without a path cannot be looked up on disk, so it is kept.
            for (const auto& t : ds->allItems())
                if (!t->fullPath().empty() && !t->isExistWithFileManager())
                    goneItems.push_back(t);
            if (!goneItems.empty())
                ds->removeThumbnails(goneItems);
        }
        dataSourceDidPrepare(ds);
        if (delegate_)
            delegate_->thumbnailViewReloaded(this);
        return;
    }
    // Each new listing gets a higher ticket. Results carry the ticket they were started with, and
    // the take and finish methods drop them when it is no longer the latest.
    const std::uint64_t ticket = ++listTicket_;
    if (performSync) {
        ds->setLoadCancelled(false);
        ds->prepareForThumbnailView(this);
        // The source has prepared itself here, so take is false and the empty list passed along is
        // not stored.
        finishListing(ticket, ds, {}, false);
        return;
    }
    listing_ = true;
    ds->setLoadCancelled(false);
    // Weak, so that a long listing does not hold a closed view in memory; its results are simply
    // dropped when the view is gone.
    std::weak_ptr<TevKV3ThumbnailView> weak = std::static_pointer_cast<TevKV3ThumbnailView>(shared_from_this());
    // A long folder shows its first screen as soon as the source can tell it: at once
    // when it knows it already, else as soon as the listing has read it.
    const int previewKind = ds->previewSortKind();
    const std::size_t previewCount = previewKind ? previewCellCount() : 0;
    // A preview sort kind of 0 means that the source offers no preview; the count is then 0 and
    // nothing is shown before the listing ends.
    std::vector<TevKV3ThumbnailRef> quick = previewKind ? ds->quickPreview(previewKind, previewCount)
                                                        : std::vector<TevKV3ThumbnailRef>{};
    // The list is copied here because the block below still needs it: it is moved there and handed
    // on to the source.
    if (!quick.empty())
        takePreviewListing(ticket, ds, quick);
    queue_->addOperationWithBlock([weak, ds, ticket, previewKind, previewCount, quick = std::move(quick)] {
        auto items = ds->loadThumbnailsWithPreview(
            previewKind, previewCount,
            [weak, ds, ticket](std::vector<TevKV3ThumbnailRef> first) {
                // The source calls this from within the queued operation, while cells and frames
                // are changed on the main queue, so the first items are sent over there.
                pf::mainQueue().async([weak, ds, ticket, first = std::move(first)]() mutable {
                    if (auto self = weak.lock())
                        self->takePreviewListing(ticket, ds, std::move(first));
                });
            },
            quick);
        pf::mainQueue().async([weak, ds, ticket, items = std::move(items)]() mutable {
            if (auto self = weak.lock())
                self->finishListing(ticket, ds, std::move(items), true);
        });
    });
}

// Ends a listing, synchronous or not. The list is stored first, then laid out, then offered to
// auto import, and the delegate hears of it last, when the view already shows the new cells.
void TevKV3ThumbnailView::finishListing(std::uint64_t ticket, const TevKV3ThumbnailDataSourceRef& ds,
                                        std::vector<TevKV3ThumbnailRef> items, bool take)
{
    if (ticket != listTicket_ || ds != dataSource_)
        return; // a newer reload or another data source took over
    listing_ = false;
    if (take)
        ds->setPreparedThumbnails(std::move(items));
    // Numbers the finished listings. It must rise before handOverToAutoImport(), which compares it
    // with the last listing handed over.
    ++listingCount_;
    dataSourceDidPrepare(ds);
    handOverToAutoImport();
    if (delegate_) {
        delegate_->thumbnailViewDidPrepareDataSource(this);
        delegate_->thumbnailViewReloaded(this);
    }
}

void TevKV3ThumbnailView::setAutoImportHandler(AutoImportHandler handler) { autoImportHandler_ = std::move(handler); }

// Switching it on after a listing has ended hands that listing over at once, provided it was not
// handed over before.
void TevKV3ThumbnailView::setEnableAutoImport(bool on)
{
    autoImport_ = on;
    handOverToAutoImport();
}

void TevKV3ThumbnailView::handOverToAutoImport()
{
    // Once per listing, when it has ended.
    if (!autoImport_ || listing_ || !dataSource_ || !dataSource_->isPrepared() || autoImportedListing_ == listingCount_)
        return;
    // Returning before the listing is marked leaves it due, so a later call can still hand it over
    // once a handler is set.
    if (!autoImportHandler_)
        return;
    std::vector<std::string> paths;
    // Goes through the source's whole list, so files hidden by the filter are handed over too.
    for (const auto& t : dataSource_->allItems())
        if ((t->kind() == kTevThumbKindImage || t->kind() == kTevThumbKindMovie) && !t->fullPath().empty())
            paths.push_back(t->fullPath());
    // Marked before the handler runs, so a handler that calls back into the view does not receive
    // the same listing twice. A listing without pictures or movies is marked as well.
    autoImportedListing_ = listingCount_;
    if (!paths.empty())
        autoImportHandler_(this, paths);
}

// Estimates how many items a preview needs from the present view size, before any new cells are
// laid out.
std::size_t TevKV3ThumbnailView::previewCellCount() const
{
    // Two screens of cells and as many again for what the filter hides.
    const pf::Rect visible = visibleRectInView();
    const double width = std::max(visible.size.width, frame().size.width);
    const double cellW = thumbSize_.width + 2 * kPadding, cellH = thumbSize_.height + 2 * kPadding + captionHeight();
    const std::size_t cols = std::max<std::size_t>(1, std::size_t(width / cellW));
    double height = visible.size.height;
    // An empty view may have no height of its own, so the height shown by the scroll view is used
    // when it is larger.
    if (auto* scroll = enclosingScrollView())
        height = std::max(height, scroll->documentVisibleRect().size.height);
    // Rounds up and adds one row for a partly scrolled position: 500 high with cells of 120 gives
    // 5 + 1 = 6 rows.
    const std::size_t rows = std::size_t(std::ceil(std::max(height, cellH) / cellH)) + 1;
    // Five columns by 6 rows give 4 * 30 = 120 items. Small views still ask for 64, and huge ones
    // stop at 2048.
    return std::clamp<std::size_t>(4 * cols * rows, 64, 2048);
}

// Made on first use, because the loader needs a shared pointer to the view and the constructor
// cannot supply one.
void TevKV3ThumbnailView::ensureLoader()
{
    if (!loader_)
        loader_ = std::make_shared<TevThumbLoader>(std::static_pointer_cast<TevKV3ThumbnailView>(shared_from_this()),
                                                   queue_);
}

void TevKV3ThumbnailView::takePreviewListing(std::uint64_t ticket, const TevKV3ThumbnailDataSourceRef& ds,
                                             std::vector<TevKV3ThumbnailRef> items)
{
    // Besides stale tickets, this refuses a preview that arrives after its listing has ended or
    // been stopped, which would replace the full list with a partial one.
    if (ticket != listTicket_ || ds != dataSource_ || !listing_)
        return;
    // Settings go in before the items, so that the preview is already sorted and filtered as the
    // full list will be.
    pushSettingsToDataSource();
    ds->setPreviewThumbnails(std::move(items));
    layoutGeneration_ = ~0ull;
    layoutCells();
    // The delegate is not told of this height, since it belongs to a partial list and changes when
    // the listing ends.
    adjustViewFrame(false);
    ensureLoader();
    loader_->setWork(visibleWork(), cells_, pictureSide());
    setNeedsDisplay();
}

// The common step after the source's items, order or filter have changed: it pushes the settings,
// lays out the cells, fits the frame and restarts the picture work. The order matters, since the
// visible work is worked out from the new cells and frame.
void TevKV3ThumbnailView::dataSourceDidPrepare(const TevKV3ThumbnailDataSourceRef& ds)
{
    if (!ds || ds != dataSource_)
        return;
    pushSettingsToDataSource();
    layoutGeneration_ = ~0ull;
    layoutCells();
    adjustViewFrame(true);
    // Pictures: the visible ones first, then every other.
    ensureLoader();
    std::vector<TevKV3ThumbnailRef> rest;
    rest.reserve(cells_.size());
    for (const auto& t : cells_)
        rest.push_back(t);
    // New work has been set, so thumbnailViewDidFinishLoading() is due once more when the loader
    // goes idle.
    finishedNotified_ = false;
    const int side = pictureSide();
    loader_->setWork(visibleWork(), std::move(rest), side);
    setNeedsDisplay();
}

// Blocks until the queue is empty. The cancel flag is raised before the wait so that a running
// listing can give up early instead of being waited out.
void TevKV3ThumbnailView::stopBackgroundProcessing()
{
    // Results already posted to the main queue cannot be taken back; the higher ticket makes them
    // stale when they arrive.
    ++listTicket_;
    const bool wasListing = listing_;
    listing_ = false;
    if (dataSource_)
        dataSource_->setLoadCancelled(true);
    if (loader_)
        loader_->stop();
    queue_->cancelAllOperations();
    queue_->waitUntilAllOperationsAreFinished();
    if (dataSource_) {
        // Lowered again only after the wait, when no listing of this view is left to miss it;
        // otherwise the next load would start cancelled.
        dataSource_->setLoadCancelled(false);
        // A preview of a listing that did not end gives way to the earlier listing.
        if (wasListing && dataSource_->isShowingPreview()) {
            dataSource_->abandonPreview();
            layoutGeneration_ = ~0ull;
            layoutCells();
            adjustViewFrame(true);
            setNeedsDisplay();
        }
    }
}

bool TevKV3ThumbnailView::isThumbThreadRunning() const
{
    return listing_ || (loader_ && loader_->isRunning());
}

// Takes a batch of finished pictures: records them for the memory bound, redraws the cells on
// screen, drops old pictures and reports the end of loading.
void TevKV3ThumbnailView::picturesDidLoad(const std::vector<TevKV3ThumbnailRef>& thumbs)
{
    const pf::Rect visible = visibleRectInView();
    for (const auto& t : thumbs) {
        if (!t->isCompleteLoadImage())
            continue;
        // Recorded before the index check, so a picture whose thumbnail has no cell still counts
        // towards the memory bound.
        touchDecoded(t);
        const std::size_t i = indexOfThumbnail(t.get());
        if (i == kTevNotFound)
            continue;
        const pf::Rect f = thumbFrameWithThumbnailIndex(i);
        if (f.intersects(visible))
            setNeedsDisplayInRect(f);
    }
    evictDecoded();
    // Sent once for each set of work, and not while a listing is still running, because more
    // thumbnails are then to come.
    if (!finishedNotified_ && !listing_ && loader_ && loader_->isIdle()) {
        finishedNotified_ = true;
        if (delegate_)
            delegate_->thumbnailViewDidFinishLoading(this);
    }
}

// Brings a changed picture to every registered view that has a source. Thumbnails match by path or
// by file ID; an empty path or an ID of 0 matches nothing, so unsaved items are not mixed up.
void TevKV3ThumbnailView::postUpdateThumbImageWithFilePath_fileID_image(const std::string& path,
                                                                        std::uint64_t fileID,
                                                                        const pf::ImageRef& image)
{
    auto& views = allViews();
    views.erase(std::remove_if(views.begin(), views.end(), [](const auto& w) { return w.expired(); }), views.end());
    for (const auto& w : views) {
        auto v = w.lock();
        if (!v || !v->dataSource_)
            continue;
        bool hit = false;
        for (const auto& t : v->dataSource_->allItems())
            if ((!path.empty() && t->fullPath() == path) || (fileID && t->fileID() == fileID)) {
                if (image)
                    t->setThumbImage(image);
                else
                    t->unloadImage();
                hit = true;
            }
        if (hit) {
            // Without an image the old picture was unloaded, so the loader must be asked again. A
            // given image needs just the redraw.
            if (!image)
                v->requestVisiblePictures();
            v->setNeedsDisplay();
        }
    }
    // Posted once after all views are updated, and also when none of them held the file.
    pf::Dictionary info;
    info[kTevKV3ThumbnailFilePath] = pf::Value(path);
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kTevKV3ThumbnailIsUpdatedNotification,
                                                                                 nullptr, info);
}

// May be called repeatedly: the list of views is checked for duplicates, and the token entry is
// overwritten with the same view.
void TevKV3ThumbnailView::tokenRegistry_register()
{
    auto& views = allViews();
    auto self = std::static_pointer_cast<TevKV3ThumbnailView>(shared_from_this());
    if (std::none_of(views.begin(), views.end(), [&](const auto& w) { return w.lock() == self; }))
        views.push_back(self);
    tokenRegistry()[dragToken_] = self;
}

void TevKV3ThumbnailView::viewDidMoveToWindow()
{
    // Registers a view that has been given no source yet, so its drag token can be resolved too.
    tokenRegistry_register();
    requestVisiblePictures();
}

void TevKV3ThumbnailView::setMaxDecodedImageCount(std::size_t n)
{
    // At least one picture may stay, whatever is asked for.
    maxDecoded_ = std::max<std::size_t>(n, 1);
    evictDecoded();
}

std::size_t TevKV3ThumbnailView::decodedImageCount() const
{
    std::size_t n = 0;
    // The table can also hold dead, unloaded or failed entries until the next eviction, so they
    // are left out of the count.
    for (const auto& [p, entry] : decoded_)
        if (auto t = entry.first.lock())
            if (t->isCompleteLoadImage() && !t->isImageLoadFailed())
                ++n;
    return n;
}

// Marks a picture as most recently used. The key is a bare address used for lookup; the weak
// pointer beside it tells whether the thumbnail is still alive.
void TevKV3ThumbnailView::touchDecoded(const TevKV3ThumbnailRef& t)
{
    auto& e = decoded_[t.get()];
    e.first = t;
    e.second = ++useClock_;
}

// Keeps the number of decoded pictures near maxDecoded_ by unloading the least recently used. Dead
// and unloaded entries are cleared out first, and may already bring it under the bound.
void TevKV3ThumbnailView::evictDecoded()
{
    if (decoded_.size() <= maxDecoded_)
        return;
    // Cells on screen are never dropped.
    const pf::Rect visible = visibleRectInView();
    std::vector<std::pair<std::uint64_t, const TevKV3Thumbnail*>> order;
    for (auto it = decoded_.begin(); it != decoded_.end();) {
        auto t = it->second.first.lock();
        if (!t || !t->isCompleteLoadImage()) {
            it = decoded_.erase(it);
            continue;
        }
        order.emplace_back(it->second.second, it->first);
        ++it;
    }
    if (order.size() <= maxDecoded_)
        return;
    // Pairs compare by use stamp first, which puts the oldest picture in front.
    std::sort(order.begin(), order.end());
    // With 130 pictures and a bound of 100, 30 must go. Pictures on screen are passed over without
    // being counted, so the total can stay above the bound when many are visible.
    std::size_t excess = order.size() - maxDecoded_;
    for (const auto& [stamp, ptr] : order) {
        if (excess == 0)
            break;
        auto it = decoded_.find(ptr);
        auto t = it->second.first.lock();
        if (t) {
            const std::size_t i = indexOfThumbnail(t.get());
            if (i != kTevNotFound && thumbFrameWithThumbnailIndex(i).intersects(visible))
                continue;
            t->unloadImage();
        }
        decoded_.erase(it);
        --excess;
    }
}

// Layout.

double TevKV3ThumbnailView::captionHeight() const
{
    const double line = TevThumbCaptionLineHeight();
    double h = 0;
    // Relies on hasDirectories_ from layoutCells(). One folder in the list gives every cell a name
    // line, since all cells share one height.
    if (dispName_ || hasDirectories_) // folders show their names in any case
        h += line;
    if (dispDate_)
        h += line;
    if (dispFormat_)
        h += line;
    for (bool on : dispOptional_)
        if (on)
            h += line;
    if (dispMarkRotate_)
        h += kTevThumbButtonRowHeight;
    return h;
}

void TevKV3ThumbnailView::setNeedDisplayOptionalLine_emptyText(int line, bool on, const std::string& emptyText)
{
    // Lines are numbered 1 and 2 and stored at 0 and 1; other numbers are ignored.
    if (line < 1 || line > 2)
        return;
    dispOptional_[line - 1] = on;
    optionalEmptyText_[line - 1] = emptyText;
    layoutCells();
    setNeedsDisplay();
}

// Rebuilds cells, index and row positions from the filtered list of the section. It does not
// change the frame; callers follow with adjustViewFrame() when the height may differ.
void TevKV3ThumbnailView::layoutCells()
{
    if (dataSource_)
        cells_ = dataSource_->thumbnailsInSection_ignoreFilter(section_, false);
    else
        cells_.clear();
    cellIndex_.clear();
    // Must be settled before captionHeight() is called below, which reads it.
    hasDirectories_ = false;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cellIndex_.emplace(cells_[i].get(), i);
        hasDirectories_ = hasDirectories_ || cells_[i]->isDirectory();
    }
    // Remembered so that refreshIfRearranged() can tell when the source has changed its order
    // since this layout.
    layoutGeneration_ = dataSource_ ? dataSource_->generation() : 0;
    const double width = std::max(1.0, frame().size.width);
    cellWidth_ = thumbSize_.width + 2 * kPadding;
    const double cellHeight = thumbSize_.height + 2 * kPadding + captionHeight();
    // A picture width of 100 makes cells of 116, so a view 610 wide holds 5 columns. A view
    // narrower than one cell still gets one column, which also keeps the divisions by columns_
    // valid.
    columns_ = std::max<std::size_t>(1, std::size_t(std::floor(width / cellWidth_)));
    hGap_ = 0;
    // The spare width is shared among the gaps, including both outer edges: (610 - 5 * 116) / 6 =
    // 5.
    if (widthSpread_ && columns_ > 0)
        hGap_ = std::max(0.0, (width - double(columns_) * cellWidth_) / double(columns_ + 1));
    // Rounds up: 11 cells in 5 columns need 3 rows, and no cells need none.
    const std::size_t rows = (cells_.size() + columns_ - 1) / columns_;
    // One entry more than there are rows. The last one is the bottom of the list, which serves as
    // the frame height and as the end of the last row.
    rowTops_.assign(rows + 1, 0);
    for (std::size_t r = 0; r <= rows; ++r)
        rowTops_[r] = double(r) * cellHeight;
}

// The cells are right on return, while the frame, the picture requests and the redraw wait for the
// main queue, so the caller does not see the view resized in the middle of its work.
void TevKV3ThumbnailView::refreshIfRearranged()
{
    if (dataSource_ && dataSource_->generation() != layoutGeneration_) {
        layoutCells();
        std::weak_ptr<TevKV3ThumbnailView> weak = std::static_pointer_cast<TevKV3ThumbnailView>(shared_from_this());
        pf::mainQueue().async([weak] {
            if (auto self = weak.lock()) {
                self->adjustViewFrame(true);
                self->requestVisiblePictures();
                self->setNeedsDisplay();
            }
        });
    }
}

double TevKV3ThumbnailView::lineHeightOfRow(std::size_t row) const
{
    // A row past the end has height 0.
    return row + 1 < rowTops_.size() ? rowTops_[row + 1] - rowTops_[row] : 0;
}

// All rows share one height, so the range is not used and the whole layout is done again.
void TevKV3ThumbnailView::updateLineHeightOfRange(std::size_t, std::size_t) { layoutCells(); }

void TevKV3ThumbnailView::adjustViewFrame(bool notify)
{
    pf::Size size = frame().size;
    if (superview()) {
        const double w = superview()->bounds().size.width;
        // The width is settled before the height, because a new width can change the columns and
        // with them the number of rows.
        if (w > 0 && w != size.width) {
            size.width = w;
            setFrameSize(size); // relayout happens in frameSizeDidChange
        }
    }
    // Read after the width step, which may have rebuilt rowTops_.
    const double h = rowTops_.empty() ? 0 : rowTops_.back();
    if (h != frame().size.height) {
        setFrameSize(pf::Size{frame().size.width, h});
        // The delegate hears of height changes alone, and only when the caller wants it told.
        if (notify && delegate_)
            delegate_->thumbnailViewDidAdjustFrameSize(this);
    }
}

void TevKV3ThumbnailView::adjustViewFrameForce()
{
    layoutCells();
    adjustViewFrame(true);
    setNeedsDisplay();
}

void TevKV3ThumbnailView::frameSizeDidChange(const pf::Size& old)
{
    // Column count and gaps depend on the width; a change of height leaves the layout as it is.
    if (old.width != frame().size.width) {
        const std::size_t before = columns_;
        layoutCells();
        if (before != columns_) {
            std::weak_ptr<TevKV3ThumbnailView> weak =
                std::static_pointer_cast<TevKV3ThumbnailView>(shared_from_this());
            // Another column count means another total height. The resize is posted rather than
            // made here, inside the handling of the current one.
            pf::mainQueue().async([weak] {
                if (auto self = weak.lock())
                    self->adjustViewFrame(true);
            });
        }
    }
    requestVisiblePictures();
}

void TevKV3ThumbnailView::setWidthSpread(bool on)
{
    widthSpread_ = on;
    layoutCells();
    setNeedsDisplay();
}

// Gives the cell in view coordinates, or an empty rectangle for an index past the end. With cells
// of 116 and a gap of 5, column 2 starts at 5 + 2 * 121 = 247.
pf::Rect TevKV3ThumbnailView::thumbFrameWithThumbnailIndex(std::size_t index) const
{
    if (index >= cells_.size() || columns_ == 0)
        return {};
    const std::size_t row = index / columns_, col = index % columns_;
    const double x = hGap_ + double(col) * (cellWidth_ + hGap_);
    return pf::Rect{pf::Point{x, rowTops_[row]}, pf::Size{cellWidth_, lineHeightOfRow(row)}};
}

pf::Rect TevKV3ThumbnailView::calcWholeFrameWithThumbnail_index_frame(const TevKV3ThumbnailRef&, std::size_t,
                                                                      const pf::Rect& frame) const
{
    // The cell holds the captions and buttons; the whole frame is the cell.
    return frame;
}

// The picture area sits at the top of the cell; captions and buttons use the height left below it.
pf::Rect TevKV3ThumbnailView::imageFrameInCellFrame(const pf::Rect& cell) const
{
    return pf::Rect{pf::Point{cell.origin.x + kPadding, cell.origin.y + kPadding}, thumbSize_};
}

std::size_t TevKV3ThumbnailView::thumbnailIndexAtPoint(const pf::Point& p) const
{
    if (cells_.empty() || p.y < 0 || rowTops_.empty() || p.y >= rowTops_.back())
        return kTevNotFound;
    // Finds the first row top beyond the point, so the row before it holds the point. The check
    // above guarantees that such a top exists.
    const auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), p.y);
    const std::size_t row = std::size_t(it - rowTops_.begin()) - 1;
    const double stride = cellWidth_ + hGap_;
    const double x = p.x - hGap_;
    if (x < 0)
        return kTevNotFound;
    const std::size_t col = std::size_t(x / stride);
    // A point in the gap after a cell is a miss. With cells of 116 and gaps of 5, x = 125 lies 120
    // into column 0 and hits nothing, while x = 126 hits column 1.
    if (col >= columns_ || x - double(col) * stride > cellWidth_)
        return kTevNotFound;
    // The last row may be partly filled, so the index is checked against the cell count.
    const std::size_t i = row * columns_ + col;
    return i < cells_.size() ? i : kTevNotFound;
}

// The view may be the scroll view's document itself, lie inside a larger document, or have no
// scroll view at all. In the second case the visible part is converted and cut to the bounds, so
// it can be empty.
pf::Rect TevKV3ThumbnailView::visibleRectInView() const
{
    if (auto* scroll = enclosingScrollView()) {
        const pf::Rect docVisible = scroll->documentVisibleRect();
        const auto& doc = scroll->documentView();
        if (doc.get() == this)
            return docVisible;
        if (doc) {
            pf::Rect r = convertRect_fromView(docVisible, doc.get());
            return r.intersection(bounds());
        }
    }
    return bounds();
}

// Moves the visible pictures to the front of work already begun; until a listing or layout step
// has made the loader there is nothing to do.
void TevKV3ThumbnailView::requestVisiblePictures()
{
    if (!loader_ || cells_.empty())
        return;
    loader_->setVisible(visibleWork(), pictureSide());
}

// Lists the thumbnails near the screen that need a picture, most urgent first. Failed ones are
// left out so they are not tried again and again, while pictures smaller than the wanted side are
// included so they can be replaced.
std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailView::visibleWork() const
{
    std::vector<TevKV3ThumbnailRef> want;
    const pf::Rect visible = visibleRectInView();
    if (cells_.empty() || visible.size.width <= 0 || visible.size.height <= 0)
        return want;
    const int side = pictureSide();
    // On screen first, then one screen below and one above.
    auto addRange = [&](double top, double bottom) {
        if (bottom <= top || rowTops_.size() < 2)
            return;
        // Starts at the row that contains the top edge, so a row cut by the edge is included.
        auto first = std::upper_bound(rowTops_.begin(), rowTops_.end(), std::max(0.0, top));
        std::size_t row = std::size_t(std::max<std::ptrdiff_t>(0, (first - rowTops_.begin()) - 1));
        for (; row + 1 < rowTops_.size() && rowTops_[row] < bottom; ++row)
            for (std::size_t c = 0; c < columns_; ++c) {
                const std::size_t i = row * columns_ + c;
                if (i >= cells_.size())
                    break;
                const auto& t = cells_[i];
                // A row cut by a screen edge falls into two of the ranges, so thumbnails already
                // listed are skipped.
                if (!t->isImageLoadFailed() && (!t->isCompleteLoadImage() || t->loadedImageSize() < side) &&
                    std::find(want.begin(), want.end(), t) == want.end())
                    want.push_back(t);
            }
    };
    const double top = visible.origin.y, bottom = visible.origin.y + visible.size.height, h = visible.size.height;
    addRange(top, bottom);
    addRange(bottom, bottom + h);
    addRange(top - h, top);
    // The near cells fit in the memory bound.
    if (want.size() > maxDecoded_)
        want.resize(maxDecoded_);
    return want;
}

void TevKV3ThumbnailView::setThumbnailSize(const pf::Size& size) { setThumbnailSize_redisplay(size, true); }

// The longer side of the cell's picture area, limited by largeThumbnailSize_. A cell of 200 by 150
// asks for 200 unless that limit is lower.
int TevKV3ThumbnailView::pictureSide() const
{
    return int(std::min(std::max(thumbSize_.width, thumbSize_.height), largeThumbnailSize_));
}

void TevKV3ThumbnailView::setLargeThumbnailSize(double side)
{
    side = std::clamp(side, kMinThumbnailSize, kMaxThumbnailSize);
    if (side == largeThumbnailSize_)
        return;
    largeThumbnailSize_ = side;
    requestVisiblePictures();
    setNeedsDisplay();
}

// With redisplay off, the cells are laid out but the frame, scroll position and pictures are left
// to the caller. The delegate is told in both cases, but not when the size is the same after
// clamping.
void TevKV3ThumbnailView::setThumbnailSize_redisplay(const pf::Size& size, bool redisplay)
{
    const pf::Size clamped{std::clamp(size.width, kMinThumbnailSize, kMaxThumbnailSize),
                           std::clamp(size.height, kMinThumbnailSize, kMaxThumbnailSize)};
    if (clamped == thumbSize_)
        return;
    const pf::Size old = thumbSize_;
    thumbSize_ = clamped;
    layoutCells();
    if (redisplay) {
        adjustViewFrame(true);
        // Larger or smaller cells move every row, so the chosen thumbnail is scrolled back into
        // view.
        keepChosenThumbnailInView();
        requestVisiblePictures();
        setNeedsDisplay();
    }
    if (delegate_)
        delegate_->thumbnailView_thumbSizeChangedWithOldSize(this, old);
}

pf::Size TevKV3ThumbnailView::calcThumbnailSizeBySelfHeight() const
{
    // Works back from the frame height to a square picture: 200 high with 40 of captions leaves
    // 200 - 16 - 40 = 144, if that is within the size limits.
    const double side = std::clamp(frame().size.height - 2 * kPadding - captionHeight(), kMinThumbnailSize,
                                   kMaxThumbnailSize);
    return pf::Size{side, side};
}

void TevKV3ThumbnailView::scrollToThumbnail(const TevKV3ThumbnailRef& thumbnail)
{
    const std::size_t i = indexOfThumbnail(thumbnail.get());
    if (i == kTevNotFound)
        return;
    auto* scroll = enclosingScrollView();
    if (!scroll)
        return;
    const pf::Rect f = thumbFrameWithThumbnailIndex(i);
    const auto& doc = scroll->documentView();
    // The scroll view expects document coordinates, so the cell is converted when this view is
    // only a part of the document.
    scroll->scrollRectToVisible(doc && doc.get() != this ? convertRect_toView(f, doc.get()) : f);
    requestVisiblePictures();
}

// Prefers the last thumbnail hit, as long as it is still selected and has a cell; otherwise the
// first selected one is used. Without a selection the scroll position stays.
void TevKV3ThumbnailView::keepChosenThumbnailInView()
{
    auto chosen = lastHitThumbnail();
    if (!chosen || !chosen->isSelected() || indexOfThumbnail(chosen.get()) == kTevNotFound) {
        const auto selected = selectedThumbnailsSetIgnoreFilter(false);
        chosen = selected.empty() ? nullptr : selected.front();
    }
    if (chosen)
        scrollToThumbnail(chosen);
}

// Contents.

std::size_t TevKV3ThumbnailView::numberOfThumbnailsIgnoreFilter(bool ignoreFilter) const
{
    return dataSource_ ? dataSource_->numberOfThumbnailsForView_inSection_ignoreFilter(
                             const_cast<TevKV3ThumbnailView*>(this), section_, ignoreFilter)
                       : 0;
}

TevKV3ThumbnailRef TevKV3ThumbnailView::thumbnailAtIndex(std::size_t index) const
{
    return index < cells_.size() ? cells_[index] : nullptr;
}

// Indexes out of range are skipped, so the result can be shorter than the request and need not
// line up with it.
std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailView::thumbnailsAtIndexes(const std::vector<std::size_t>& indexes) const
{
    std::vector<TevKV3ThumbnailRef> out;
    for (auto i : indexes)
        if (i < cells_.size())
            out.push_back(cells_[i]);
    return out;
}

TevKV3ThumbnailRef TevKV3ThumbnailView::thumbnailWithPath_ignoreFilter(const std::string& path, bool ignoreFilter) const
{
    for (const auto& t : thumbnailsIgnoreFilter(ignoreFilter))
        if (t->fullPath() == path)
            return t;
    return nullptr;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailView::thumbnailsIgnoreFilter(bool ignoreFilter) const
{
    return dataSource_ ? dataSource_->thumbnailsInSection_ignoreFilter(section_, ignoreFilter)
                       : std::vector<TevKV3ThumbnailRef>{};
}

// Follows a renamed or moved folder without listing it again. From /a/b/ to /a/c, the path
// /a/b/x.jpg becomes /a/c/x.jpg.
void TevKV3ThumbnailView::replaceDirPathInAllThumbnailsFrom_to(const std::string& from, const std::string& to)
{
    std::string dir = from, dest = to;
    // Trailing slashes are cut so that the comparison below works, but a lone "/" is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    while (dest.size() > 1 && dest.back() == '/')
        dest.pop_back();
    if (dir.empty() || dir == dest)
        return;
    bool changed = false;
    // Thumbnails hidden by the filter are renamed too, or they would show up later with the old
    // path.
    for (const auto& t : thumbnailsIgnoreFilter(true)) {
        const std::string& p = t->fullPath();
        // The character after the folder name must be a slash, so /a/bc/x.jpg is not taken for a
        // file inside /a/b.
        if (p == dir || (p.size() > dir.size() && p.compare(0, dir.size(), dir) == 0 && p[dir.size()] == '/')) {
            t->setFullPath(dest + p.substr(dir.size()));
            changed = true;
        }
    }
    if (changed)
        setNeedsDisplay();
}

std::size_t TevKV3ThumbnailView::indexOfThumbnail(const TevKV3Thumbnail* t) const
{
    auto it = cellIndex_.find(t);
    return it == cellIndex_.end() ? kTevNotFound : it->second;
}

// Returns just the thumbnails made here. A path the source already holds is skipped even if the
// filter hides it.
std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailView::addThumbnailsFromImagePaths(const std::vector<std::string>& paths)
{
    if (!dataSource_)
        return {};
    std::vector<TevKV3ThumbnailRef> made;
    for (const auto& p : paths) {
        if (dataSource_->thumbnailWithPath_ignoreFilter(p, true))
            continue;
        made.push_back(TevKV3Thumbnail::thumbnailWithPath(p));
    }
    if (!made.empty()) {
        dataSource_->addThumbnails(made);
        dataSourceDidPrepare(dataSource_);
    }
    return made;
}

void TevKV3ThumbnailView::removeThumbnailsInArray(const std::vector<TevKV3ThumbnailRef>& thumbnails)
{
    if (!dataSource_ || thumbnails.empty())
        return;
    // Removed thumbnails leave the memory table at once, so they do not use up room under the
    // bound.
    for (const auto& t : thumbnails)
        if (t)
            decoded_.erase(t.get());
    dataSource_->removeThumbnails(thumbnails);
    dataSourceDidPrepare(dataSource_);
}

void TevKV3ThumbnailView::removeThumbnailsFromImagePaths(const std::vector<std::string>& paths)
{
    std::vector<TevKV3ThumbnailRef> gone;
    // Searches past the filter, so hidden files can be removed as well; unknown paths are ignored.
    for (const auto& p : paths)
        if (auto t = thumbnailWithPath_ignoreFilter(p, true))
            gone.push_back(t);
    removeThumbnailsInArray(gone);
}

// Removes the selected thumbnails, hidden ones included, and posts their paths. The paths are
// collected before the removal, and a thumbnail without a path is removed but not reported.
void TevKV3ThumbnailView::deleteThumbnails()
{
    auto selected = selectedThumbnailsSetIgnoreFilter(true);
    if (selected.empty())
        return;
    pf::Array paths;
    for (const auto& t : selected)
        if (!t->fullPath().empty())
            paths.push_back(pf::Value(t->fullPath()));
    removeThumbnailsInArray(selected);
    pf::Dictionary info;
    info[kThumbFullpathArrayKey] = pf::Value(paths);
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kDeleteThumbnailsNotification, this,
                                                                                 info);
    if (delegate_)
        delegate_->selectedThumbnailsChangedInView(this);
}

// Sorting, grouping, filter.

void TevKV3ThumbnailView::setSortKind(int kind)
{
    if (kind == arrangement_.sortKind)
        return;
    arrangement_.sortKind = kind;
    // Without a source the kind is just kept, and goes out with the settings of the next reload.
    if (dataSource_) {
        pushSettingsToDataSource();
        dataSourceDidPrepare(dataSource_);
        keepChosenThumbnailInView();
    }
    if (delegate_)
        delegate_->thumbnailViewDidChangeSortKind(this);
}

bool TevKV3ThumbnailView::isSupportedSortType(int kind) const
{
    // With no source to ask, each sort kind that has a visibility bit counts as supported.
    return dataSource_ ? dataSource_->isSupportedSortType(kind) : TevKV3SortKindVisibilityBit(kind) != 0;
}

bool TevKV3ThumbnailView::canEnableSortType(int kind) const
{
    // Custom order makes sense only if the user can rearrange thumbnails or the source already has
    // such an order.
    if (kind == kTevSortCustom && !(canExchange_ || (dataSource_ && dataSource_->customSortArray())))
        return false;
    return !listing_ && isSupportedSortType(kind);
}

void TevKV3ThumbnailView::setCreateRawJpegGroup(bool on)
{
    arrangement_.createRawJpegGroup = on;
    // A source that is not prepared has nothing to regroup; it receives the setting when it is
    // loaded.
    if (dataSource_ && dataSource_->isPrepared()) {
        pushSettingsToDataSource();
        dataSourceDidPrepare(dataSource_);
    }
}

void TevKV3ThumbnailView::setRawJpegUseJpegAsMain(bool on)
{
    arrangement_.rawJpegUseJpegAsMain = on;
    if (dataSource_ && dataSource_->isPrepared()) {
        pushSettingsToDataSource();
        dataSourceDidPrepare(dataSource_);
    }
}

void TevKV3ThumbnailView::setCreateLibraryGroup(bool on)
{
    arrangement_.createLibraryGroup = on;
    if (dataSource_ && dataSource_->isPrepared()) {
        pushSettingsToDataSource();
        dataSourceDidPrepare(dataSource_);
    }
}

// This and the filter setters after it only store the value, so several can be changed together.
// applyFilter() then sends them to the source in one go.
void TevKV3ThumbnailView::setDisplayFileType(long mask) { filter_.displayFileType = mask; }
void TevKV3ThumbnailView::setColorMarkSelectionFlag(unsigned flag) { filter_.colorMarkSelectionFlag = flag; }
void TevKV3ThumbnailView::setSnsUploadFlagVisibility(int v) { filter_.snsUploadFlagVisibility = v; }
void TevKV3ThumbnailView::setShowSubFolder(bool on) { filter_.showSubFolder = on; }
void TevKV3ThumbnailView::setDisplayTypesArray(const std::vector<std::string>& types) { filter_.displayTypes = types; }

// Values other than 1 and 2 switch the selection filter off.
void TevKV3ThumbnailView::setOnlyDisplaySelection(int box) { filter_.onlySelection = (box == 1 || box == 2) ? box : 0; }

TevKV3ThumbnailFilter TevKV3ThumbnailView::sourceFilter() const
{
    // The favourites rule of the source's option is added to a copy, so it does not stay behind in
    // filter_ when another source is set.
    TevKV3ThumbnailFilter f = filter_;
    if (dataSource_ && dataSource_->thumbViewOption() && dataSource_->thumbViewOption()->visibleOnlyFavorite())
        f.onlyFavorite = true;
    return f;
}

void TevKV3ThumbnailView::applyFilter()
{
    if (!dataSource_)
        return;
    const TevKV3ThumbnailFilter f = sourceFilter();
    // An unchanged filter can still let through other files, for instance after the selection
    // changed, so the source is told to run it again.
    if (f == dataSource_->filter())
        dataSource_->reapplyFilter();
    else
        dataSource_->setFilter(f);
    dataSourceDidPrepare(dataSource_);
}

void TevKV3ThumbnailView::setNeedDisplayLocationIcon(bool on)
{
    if (on)
        displayAttribute_ |= kTevThumbDisplayLocationIcon;
    else
        displayAttribute_ &= ~unsigned(kTevThumbDisplayLocationIcon);
    setNeedsDisplay();
}

pf::Color TevKV3ThumbnailView::backgroundColor() const
{
    // A fixed background wins over the skin; the skin's colour wins over backColor_ when it has
    // one.
    if (!fixedBack_)
        if (auto skin = ZRSkin::currentSkin())
            if (auto c = skin->colorWithInfoID(kSkinBackgroundID))
                return *c;
    return backColor_;
}

pf::Color TevKV3ThumbnailView::captionColor() const
{
    if (auto skin = ZRSkin::currentSkin())
        if (auto c = skin->colorWithInfoID(ZRSkin::kTextColorID))
            return *c;
    return pf::Color::colorWithCalibratedWhite(0.19);
}

// Gives null for an unknown token or a view that has died. The pointer carries no ownership, so
// use it at once and do not store it.
TevKV3ThumbnailView* TevKV3ThumbnailView::viewWithDragToken(std::uint64_t token)
{
    auto it = tokenRegistry().find(token);
    if (it == tokenRegistry().end())
        return nullptr;
    return it->second.lock().get();
}

std::vector<std::string> TevKV3ThumbnailView::getAllThumbFullPath() const
{
    std::vector<std::string> out;
    for (const auto& t : thumbnailsIgnoreFilter(false))
        if (!t->fullPath().empty())
            out.push_back(t->fullPath());
    return out;
}

// Shows exactly the given files in the given order. A view without a source gets a folder source
// that does not watch its folder, since the list does not come from one.
void TevKV3ThumbnailView::setThumbnailsFromPathArray(const std::vector<std::string>& paths)
{
    if (!dataSource_) {
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>();
        ds->setWatchDirectory(false);
        setDataSource(ds);
    }
    // A listing still under way must end first, or its result would replace the list set here.
    stopBackgroundProcessing();
    std::vector<TevKV3ThumbnailRef> thumbs;
    std::unordered_map<std::string, TevKV3ThumbnailRef> known;
    for (const auto& t : dataSource_->allItems())
        known.emplace(t->fullPath(), t);
    for (const auto& p : paths) {
        // Thumbnails already in the source are used again, so what they hold, such as a loaded
        // picture, is not lost.
        auto it = known.find(p);
        thumbs.push_back(it != known.end() ? it->second : TevKV3Thumbnail::thumbnailWithPath(p));
    }
    // Shown in the order given.
    std::vector<std::string> names;
    for (const auto& t : thumbs)
        names.push_back(t->fileName());
    // The order is given by file names and set before the items are replaced. The view's sort kind
    // stays custom afterwards.
    dataSource_->setCustomSortArray(names);
    arrangement_.sortKind = kTevSortCustom;
    pushSettingsToDataSource();
    dataSource_->replaceThumbnails(std::move(thumbs));
    dataSourceDidPrepare(dataSource_);
    if (delegate_)
        delegate_->thumbnailViewReloaded(this);
}

bool TevKV3ThumbnailView::isThumbSelectedWithoutDirectory() const
{
    const auto selected = selectedThumbnailsSetIgnoreFilter(false);
    // An empty selection gives false, which none_of alone would report as true.
    return !selected.empty() &&
           std::none_of(selected.begin(), selected.end(), [](const TevKV3ThumbnailRef& t) { return t->isDirectory(); });
}

bool TevKV3ThumbnailView::isFocusedView() const
{
    auto* w = window();
    return w && w->isKeyWindow() && w->firstResponder() == this;
}
