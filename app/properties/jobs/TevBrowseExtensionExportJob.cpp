/*
 * Runs the browse view that lists export jobs, and holds the back rule that the upload list uses
 * too. The controls are built once, on the first call that needs them; show() then puts them and
 * the row list into the browser window, reloads the rows and marks ended jobs as seen. After that,
 * notifications drive the changes: a job reload rebuilds the row list, a suspend change retitles
 * the pause button, and scrolling swaps row views in and out. rows_ holds the controllers of the
 * listed jobs, while shownRows_ remembers those whose views were last placed in listView_.
 */
#include "app/properties/jobs/TevBrowseExtensionExportJob.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevSourceList.h"
#include "app/properties/jobs/TevExportJobProgressViewController.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRCheckBox.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Without a localisation object the id itself is returned, so a control still gets a visible
// title.
std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

// Null when there is no shared queue, so callers test the result before use.
TevExportJobManager* jobManager()
{
    auto queue = TevOperationQueue::sharedQueue();
    return queue ? queue->exportJobManager() : nullptr;
}

} // namespace

// The check box state is read and written through this one choice of store: the browser window's
// defaults if a window is attached, otherwise the standard ones.
pf::UserDefaults& TevBrowseExtensionExportJob::defaults() const
{
    return browse() ? browse()->userDefaults() : pf::UserDefaults::standardUserDefaults();
}

// Entry 1 of the history is taken as the place to return to; with fewer than two entries nothing
// happens. A history of {30, 5} selects tag 5, while {30, 12} brings the thumbnail view back and
// browses the selected directory instead of selecting a tag.
void TevBrowseExtensionGoBack(ZRBrowsWindowController* browse)
{
    TevSourceList* list = browse ? browse->sourceListController() : nullptr;
    if (!list)
        return;
    const std::vector<long> history = list->selectedItemHistory();
    if (history.size() < 2)
        return;
    const long previous = history[1];
    if (previous == 12) {
        browse->showThumbnailView();
        browse->doChangeToThumbBrowsMode(list->selectedDirectory());
    } else {
        list->setSelectedItemTag(previous);
    }
}

// The key is the same string that className() returns. The maker creates the object in a
// shared_ptr, which weak_from_this() in BrowseExtExportJob() relies on.
void TevBrowseExtensionExportJob::registerMaker()
{
    TevSourceList::registerBrowseExtensionMaker("TevBrowseExtensionExportJob",
                                                [] { return std::make_shared<TevBrowseExtensionExportJob>(); });
}

TevBrowseExtensionExportJob::TevBrowseExtensionExportJob() = default;

TevBrowseExtensionExportJob::~TevBrowseExtensionExportJob()
{
    // The clip view registration holds a plain this pointer, so no registration may outlive the
    // object.
    pf::NotificationCenter::defaultCenter().removeObserver(this);
}

// Starts from a clean slate, so a second call would not register the handlers twice. Removing by
// observer also drops the clip view registration, hence observedClip_ is reset; otherwise
// observeClipView() would see an unchanged clip and not register again.
void TevBrowseExtensionExportJob::registerObservers()
{
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    observedClip_ = nullptr;
    auto onMain = [this](void (TevBrowseExtensionExportJob::*handler)(const pf::Notification&)) { return pf::onMainThread(this, handler); };
    center.addObserver_selector_name_object(this, onMain(&TevBrowseExtensionExportJob::exportJobSuspendStatusChanged),
                                            kTevExportJogSuspendStatusChanged, nullptr);
    center.addObserver_selector_name_object(this, onMain(&TevBrowseExtensionExportJob::exportJobReloadStatus),
                                            kTevExportReloadJobStatus, nullptr);
    center.addObserver_selector_name_object(this, onMain(&TevBrowseExtensionExportJob::userDefaultsDidChangeNotification),
                                            pf::UserDefaults::kDidChangeNotification, nullptr);
}

// Builds the control area and the toolbar once; controlAreaView_ doubles as the "already built"
// mark. It is called by every method that may come first, and it cannot move into the constructor
// because weak_from_this() yields nothing there.
void TevBrowseExtensionExportJob::BrowseExtExportJob()
{
    if (controlAreaView_)
        return;
    registerObservers();
    // The buttons belong to this object and keep their handlers, so a strong pointer in a handler
    // would form a cycle and neither would be freed. A handler that runs after the object is gone
    // does nothing.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TevBrowseExtensionExportJob>(weak.lock()); };

    auto control = std::make_shared<TevKV3View>(pf::Rect(0, 0, 600, 34));
    control->setAutoresizingMask(pf::ViewWidthSizable);
    pauseButton_ = std::make_shared<pf::Button>(pf::Rect(10, 4, 190, 26));
    pauseButton_->setFont(ZRSkin::controlFont());
    pauseButton_->setHandler([self](pf::Control& sender) {
        if (auto s = self())
            s->pause(&sender);
    });
    control->addSubview(pauseButton_);
    auto check = std::make_shared<ZRCheckBox>(pf::Rect(214, 6, 560, 22));
    check->setSkinKey("TEV_IDC_CHECK_BOX_2");
    notifyCheck_ = check;
    notifyCheck_->setTitle(text("IDGZ_KL3_NOTIFY_WITH_POPUP_MESSAGE"));
    notifyCheck_->setHandler([self](pf::Control& sender) {
        if (auto s = self())
            s->changeNotifyPopup(&sender);
    });
    control->addSubview(notifyCheck_);
    controlAreaView_ = control;

    toolbar_ = std::make_shared<pf::View>(pf::Rect(0, 0, 600, 40));
    toolbar_->setAutoresizingMask(pf::ViewWidthSizable);
    backButton_ = std::make_shared<pf::Button>(pf::Rect(10, 6, 100, 28));
    backButton_->setFont(ZRSkin::controlFont());
    backButton_->setTitle(text("IDGZ_KL3_BACK"));
    backButton_->setHandler([self](pf::Control& sender) {
        if (auto s = self())
            s->goBack(&sender);
    });
    toolbar_->addSubview(backButton_);
}

std::optional<std::shared_ptr<pf::View>> TevBrowseExtensionExportJob::browseExtensionToolbarView()
{
    BrowseExtExportJob();
    return toolbar_;
}

// The controls must exist before the window and check box steps below use them. Clearing the
// document view also takes the list out of it; reloadJobViewControllers() adds it again. Without a
// window the rows and controls are still brought up to date.
bool TevBrowseExtensionExportJob::show()
{
    ZRBrowsWindowController* window = browse();
    if (window && window->isReady()) {
        TevAccessLogDB log(window->userDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
        log.addLogDataFlagWithLogType_flag(1, 0x40000);
        log.addHistoryData(19);
        log.commit();
    }
    BrowseExtExportJob();
    if (window) {
        window->setNavigationAreaView(nullptr);
        window->hideThumbnailView();
        if (auto dv = window->documentView())
            dv->removeAllSubviews();
        window->setControlAreaWithView(controlAreaView_);
    }
    reloadJobViewControllers();
    updatePauseButton();
    notifyCheck_->setState(defaults().boolForKey(kNotifyDefaultsKey) ? pf::OnState
                                                                                                  : pf::OffState);
    // The jobs are marked before the source list refreshes its export row, so that the refresh
    // works from the new marks.
    markSeenJobs();
    if (TevSourceList* list = window ? window->sourceListController() : nullptr)
        list->updateExportJobItemStatus();
    return true;
}

// Marks again on leaving, because jobs may have ended while the list was on show.
bool TevBrowseExtensionExportJob::hide()
{
    markSeenJobs();
    ZRBrowsWindowController* window = browse();
    if (window) {
        window->setControlAreaToStadard();
        if (TevSourceList* list = window->sourceListController())
            list->updateExportJobItemStatus();
    }
    return true;
}

// Waiting also covers a job that is already being processed, as the row controller tells the two
// apart by the start time. Such jobs stay unmarked, so their end can still be noticed later.
void TevBrowseExtensionExportJob::markSeenJobs()
{
    for (const auto& row : rows_)
        if (row->jobInfo() && row->jobInfo()->status() != TevExportJobInfo::Waiting)
            row->jobInfo()->setChecked(true);
}

// Matches the manager's jobs to the present rows by job pointer, makes controllers for the new
// ones, then sizes the list and places the visible views. Jobs A, B, C in the manager become rows
// C, B, A. Without a manager the list ends up empty.
void TevBrowseExtensionExportJob::reloadJobViewControllers()
{
    ZRBrowsWindowController* window = browse();
    auto dv = window ? window->documentView() : nullptr;
    // The rows of jobs still listed are kept, views and all.
    std::unordered_map<const TevExportJobInfo*, std::shared_ptr<TevExportJobProgressViewController>> previous;
    // The rows are moved out, which leaves null pointers in rows_ until it is cleared just below.
    for (auto& row : rows_)
        previous.emplace(row->jobInfo().get(), std::move(row));
    rows_.clear();
    if (TevExportJobManager* manager = jobManager()) {
        // The jobs reference is used only up to endDirectAccess(). Keep the two calls paired: a
        // return added inside the loop would skip the second one.
        const auto& jobs = manager->beginDirectAccess();
        rows_.reserve(jobs.size());
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
            if (auto found = previous.find(it->get()); found != previous.end()) {
                rows_.push_back(std::move(found->second));
                previous.erase(found);
                continue;
            }
            auto row = std::make_shared<TevExportJobProgressViewController>();
            row->setJobInfo(*it);
            row->setBrowse(window);
            rows_.push_back(std::move(row));
        }
        manager->endDirectAccess();
    }
    // Reused rows were erased from the map, so what remains belongs to jobs that are no longer
    // listed. The isViewLoaded() test keeps view() from building a view merely to remove it.
    for (const auto& [job, row] : previous)
        if (row && row->isViewLoaded())
            row->view()->removeFromSuperview();

    if (!listView_) {
        auto list = std::make_shared<TevKV3View>(pf::Rect(0, 0, 600, 0));
        // Flipped, so y grows downwards and row 0, at y 0, is the topmost.
        list->setFlippedView(true);
        list->setAutoresizingMask(pf::ViewWidthSizable);
        listView_ = list;
    }
    const double width = dv ? dv->bounds().width() : listView_->frame().width();
    // The height counts all rows, not just those with a placed view, so that the scroll range fits
    // the whole list.
    listView_->setFrameSize(pf::Size(width, double(rows_.size()) * TevExportJobProgressViewController::kRowHeight));
    if (dv) {
        if (listView_->superview() != dv.get())
            dv->addSubview(listView_);
        dv->layoutSubviewsWithLayoutManager();
        dv->expandToVisibleAllSubviews();
    }
    // The document view must be settled first, since its superview is the clip to watch; the
    // visible rows are then worked out from the new list size.
    observeClipView();
    updateVisibleRows();
}

// Turns the visible span into a range of row indexes, takes out views that left it and places
// those inside it. Views are asked for only within the range, which is what keeps their creation
// lazy.
void TevBrowseExtensionExportJob::updateVisibleRows()
{
    if (!listView_)
        return;
    const double rowHeight = TevExportJobProgressViewController::kRowHeight;
    // The visible part in the list's coordinates; a list not yet shown in a scroll
    // view gets its first screenful.
    double top = 0, bottom = 1200;
    ZRBrowsWindowController* window = browse();
    auto dv = window ? window->documentView() : nullptr;
    if (dv && listView_->superview() == dv.get()) {
        const pf::Rect visible = listView_->convertRect_fromView(dv->visibleRect(), dv.get());
        if (visible.height() >= 1) {
            top = visible.minY();
            bottom = visible.maxY();
        }
    }
    const auto count = std::ptrdiff_t(rows_.size());
    // Two spare rows are added on either side. A span from 10.5 to 15.5 row heights gives first =
    // 10 - 2 = 8 and last = 16 + 2 = 18, so rows 8 to 17 are placed; with 12 rows last is cut to
    // 12. Using first as the lower bound for last keeps the range valid even when the span lies
    // past the end.
    const std::ptrdiff_t first = std::clamp(std::ptrdiff_t(std::floor(top / rowHeight)) - 2, std::ptrdiff_t(0), count);
    const std::ptrdiff_t last = std::clamp(std::ptrdiff_t(std::ceil(bottom / rowHeight)) + 2, first, count);

    std::vector<std::shared_ptr<TevExportJobProgressViewController>> shown(rows_.begin() + first, rows_.begin() + last);
    // Only views still in this list are removed; one that has already left it, or moved elsewhere,
    // is not touched.
    for (const auto& row : shownRows_)
        if (std::find(shown.begin(), shown.end(), row) == shown.end() && row->isViewLoaded() &&
            row->view()->superview() == listView_.get())
            row->view()->removeFromSuperview();
    const double width = listView_->bounds().width();
    for (std::ptrdiff_t i = first; i < last; ++i) {
        auto view = rows_[std::size_t(i)]->view();
        const pf::Rect frame(0, double(i) * rowHeight, width, rowHeight);
        if (view->frame() != frame)
            view->setFrame(frame);
        if (view->superview() != listView_.get())
            listView_->addSubview(view);
    }
    shownRows_ = std::move(shown);
}

// Follows the document view's superview when that is a clip view, and moves the registration
// whenever it changes. An unchanged clip returns early, so repeated reloads do not add further
// registrations.
void TevBrowseExtensionExportJob::observeClipView()
{
    ZRBrowsWindowController* window = browse();
    auto dv = window ? window->documentView() : nullptr;
    pf::Object* clip = dv ? dynamic_cast<pf::ClipView*>(dv->superview()) : nullptr;
    if (clip == observedClip_)
        return;
    auto& center = pf::NotificationCenter::defaultCenter();
    if (observedClip_)
        center.removeObserver_name_object(this, pf::ClipView::kBoundsDidChangeNotification, observedClip_);
    observedClip_ = clip;
    if (clip)
        center.addObserver_selector_name_object(
            this, [this](const pf::Notification& n) { clipViewBoundsDidChange(n); }, pf::ClipView::kBoundsDidChangeNotification,
            clip);
}

void TevBrowseExtensionExportJob::clipViewBoundsDidChange(const pf::Notification&)
{
    // Once another view has cleared the document view, the list has no superview and scrolling
    // there must not place rows.
    if (listView_ && listView_->superview())
        updateVisibleRows();
}

void TevBrowseExtensionExportJob::updatePauseButton()
{
    BrowseExtExportJob();
    TevExportJobManager* manager = jobManager();
    const bool suspended = manager && manager->suspended();
    // Skin number 0 while paused (offers resume), 1 while running (offers pause).
    pauseButton_->setTag(suspended ? 0 : 1);
    pauseButton_->setTitle(text(suspended ? "IDGZ_KL3_RESUME_EXPORT_JOB" : "IDGZ_KL3_PAUSE_EXPORT_JOB"));
}

void TevBrowseExtensionExportJob::exportJobSuspendStatusChanged(const pf::Notification&) { updatePauseButton(); }

void TevBrowseExtensionExportJob::exportJobReloadStatus(const pf::Notification&) { reloadJobViewControllers(); }

void TevBrowseExtensionExportJob::userDefaultsDidChangeNotification(const pf::Notification&)
{
    if (notifyCheck_)
        notifyCheck_->setState(defaults().boolForKey(kNotifyDefaultsKey) ? pf::OnState
                                                                                                      : pf::OffState);
}

// Only flips the queue's state. The button's title and tag follow in updatePauseButton(), which
// runs on the suspend status notification, so a pause made from a row's menu takes the same path.
void TevBrowseExtensionExportJob::pause(pf::Object*)
{
    if (TevExportJobManager* manager = jobManager())
        manager->setSuspended(!manager->suspended());
}

void TevBrowseExtensionExportJob::changeNotifyPopup(pf::Object*)
{
    defaults().setBool_forKey(notifyCheck_->state() == pf::OnState, kNotifyDefaultsKey);
}

void TevBrowseExtensionExportJob::goBack(pf::Object*) { TevBrowseExtensionGoBack(browse()); }
