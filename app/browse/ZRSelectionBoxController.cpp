/*
 * Runs the two selection boxes, numbered 1 for A and 2 for B, stacked in one split pane. A box's
 * content lives in its thumbnail view and in a shared virtual folder that outlasts the controller,
 * so a change normally has to reach both. Files come in by drop or addFiles_from_to and leave
 * through the move, copy and erase buttons, the context menu, or notifications about files cut or
 * deleted elsewhere. Changes end by refreshing the count label and posting notifications, and the
 * membership callback hears which paths were touched.
 */
#include "app/browse/ZRSelectionBoxController.h"
#include "sdk/core/ZRUtilsGetSizeString.h"
#include "sdk/shellparts/TevDirectoryWatcher.h"
#include "sdk/core/ZRLocalizedCount.h"

#include "platform/Path.h"
#include "platform/Trash.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsStatusBar.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/fileops/TevFileTransfer.h"
#include "app/properties/TevPropertyViewController.h"
#include "platform/FileManager.h"
#include "platform/FreeName.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/ModalSession.h"
#include "platform/Timer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SplitView.h"
#include "app/navigation/ZRSelectionBoxPlaceHolderView.h"
#include "sdk/ui/TevFrameImageComposer.h"
#include "platform/ui/TextField.h"
#include "platform/Workspace.h"
#include "sdk/export/TevExportCommand.h"
#include "sdk/export/TevSaveFileAsCommand.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/KVSelectFolderDialog.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr double kPaneWidth = 240, kPaneHeight = 600;

// A path that cannot be read, or that is not a regular file, counts as 0 bytes, so one vanished
// file does not spoil the total of a box.
std::uint64_t fileSizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
}

// The strings of the array under key in a notification's user info.
std::vector<std::string> stringsInUserInfo(const pf::Notification& n, const char* key) {
    // A key that is absent or holds something other than an array gives an empty list, and entries
    // that are not strings are dropped.
    std::vector<std::string> out;
    if (auto it = n.userInfo().find(key); it != n.userInfo().end() && it->second.isArray())
        for (const auto& v : it->second.arrayValue())
            if (v.isString()) out.push_back(v.stringValue());
    return out;
}

// The box's buttons carry its number as their tag. Whatever is not a view tagged 1, a null sender
// included, means box B, so the result can be used as a box number without a further check.
int boxOfSender(pf::Object* sender) {
    auto* v = dynamic_cast<pf::View*>(sender);
    return v && v->tag() == 1 ? 1 : 2;
}

} // namespace

// The controller has to be created through a shared_ptr, because its notification handlers rely on
// weak_from_this. The boxes are filled before the announcement, so a listener that takes the pane
// finds its content in place.
std::shared_ptr<ZRSelectionBoxController> ZRSelectionBoxController::selectionBoxController(pf::Object* owner) {
    auto c = std::make_shared<ZRSelectionBoxController>();
    // An owner that is not a browse window leaves window_ null, and browseWindow() then falls back
    // to the shared controller.
    c->window_ = dynamic_cast<ZRBrowsWindowController*>(owner);
    c->loadFromVirtualFolders();
    // Announced once it is owned, so that whoever keeps its views can hold on to it.
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrSelectionBoxHadBeenCreatedNotification", c.get());
    return c;
}

ZRSelectionBoxController::ZRSelectionBoxController() {
    build();
    auto& nc = pf::NotificationCenter::defaultCenter();
    // This handler and the two after it copy what they need and do the work later on the main
    // queue. The weak pointer is taken when the notification arrives, because inside the
    // constructor no shared_ptr owns the object yet and it would be empty. If the controller is
    // gone before the queued block runs, lock() gives null and the block does nothing.
    observers_.push_back(nc.addObserverForName_object_usingBlock("zrThumbInfoChangedNotification", nullptr, [this](const pf::Notification& n) {
        auto it = n.userInfo().find("paths");
        if (it != n.userInfo().end() && it->second.isDictionary()) {
            const pf::Dictionary paths = it->second.dictionaryValue();
            pf::mainQueue().async([weak = weak_from_this(), paths] {
                if (auto self = std::static_pointer_cast<ZRSelectionBoxController>(weak.lock())) self->thumbInfoChanged(paths);
            });
        }
    }));
    observers_.push_back(nc.addObserverForName_object_usingBlock("zrSelectionBoxThumbRemoveForCutNotification", nullptr, [this](const pf::Notification& n) {
        auto paths = stringsInUserInfo(n, "zrSelectionBoxPathArrayForCutKey");
        if (paths.empty()) return;
        pf::mainQueue().async([weak = weak_from_this(), paths] {
            if (auto self = std::static_pointer_cast<ZRSelectionBoxController>(weak.lock())) self->unregistFilesFromBothSelectionBoxByPath(paths);
        });
    }));
    observers_.push_back(nc.addObserverForName_object_usingBlock("zrFilesHadBeenRemovedFromHDNotification", nullptr, [this](const pf::Notification& n) {
        auto files = stringsInUserInfo(n, "files");
        pf::mainQueue().async([weak = weak_from_this(), files] {
            if (auto self = std::static_pointer_cast<ZRSelectionBoxController>(weak.lock())) self->filesHadBeenRemovedFromHD(files);
        });
    }));
}

// The timer, the split view, the observers and both thumbnail views refer to this object by plain
// pointer. They are shared objects that others may still hold, so each link is cut here before the
// members go; otherwise a later callback would reach a destroyed controller.
ZRSelectionBoxController::~ZRSelectionBoxController() {
    if (recalcTimer_) recalcTimer_->invalidate();
    if (split_) split_->setDelegate(nullptr);
    for (auto& t : observers_) pf::NotificationCenter::defaultCenter().removeObserver(t);
    for (auto* v : {viewA_.get(), viewB_.get()})
        if (v) {
            v->stopBackgroundProcessing();
            v->setDelegate(nullptr);
        }
}

// Builds the pane from the outside in: the split view, then for each box a holder with a scrolled
// thumbnail view and three buttons. The loop counts boxes from 0 for the arrays, while tags and
// method arguments count from 1, hence box + 1. The labels come last because they need both views
// and holders in place.
void ZRSelectionBoxController::build() {
    pane_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kPaneWidth, kPaneHeight));
    pane_->setAutoresizingMask(pf::ViewHeightSizable);
    pane_->setMiniWidth(140);
    split_ = std::make_shared<pf::SplitView>(pf::Rect(0, 0, kPaneWidth, kPaneHeight));
    split_->setVertical(false);
    split_->setDividerStyle(pf::SplitViewDividerStyle::Thin);
    split_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    split_->setDelegate(this);
    pane_->addSubview(split_);
    // The divider's thickness is taken off before halving: with a divider of 1 the 600 high pane
    // gives (600 - 1) / 2 = 299.5, rounded down to 299 for each box.
    const double half = std::floor((kPaneHeight - split_->dividerThickness()) / 2);
    for (int box = 0; box < 2; ++box) {
        auto holder = std::make_shared<ZRSelectionBoxPlaceHolderView>(
            pf::Rect(0, 0, kPaneWidth, half), zrbrows::text(box == 0 ? "IDGZ_KV2_SELECTION_A" : "IDGZ_KV2_SELECTION_B"));
        // The handler is installed before the box's scroll view, buttons and holder are stored in
        // their arrays, which is why fitBoxView and layoutButtons accept empty slots.
        holder->setResizeHandler([this, box] { fitBoxView(box + 1); });
        TevKV3View* content = holder->contentView();
        const double ch = content->frame().height();
        auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(4, 36, kPaneWidth - 8, std::max(0.0, ch - 38)));
        scroll->setHasVerticalScroller(true);
        scroll->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        auto view = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, 100, 100));
        view->setThumbnailSize(pf::Size(60, 60));
        view->setDelegate(this);
        // A double click in a box opens the file as one in the window's own views does.
        observers_.push_back(pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            kDoubleclickedThumbnailNotification, view.get(), [](const pf::Notification& n) {
                pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
                    "zrSelectionBoxDoubleclickedThumbnailNotification", n.object(), n.userInfo());
            }));
        view->setNeedDisplayName(false);
        view->setNeedDisplayDate(false);
        view->setNeedDisplayFormat(false);
        auto source = std::make_shared<TevKV3ThumbnailDataSourceDirectory>();
        source->setDirectoryWatching(TevDirectoryWatcher::sharedDirectoryWatcher());
        view->setDataSource(source);
        scroll->setDocumentView(view);
        view->setFrameSize(scroll->contentSize());
        view->reloadDataWithPrepareDataSource(false);
        content->addSubview(scroll);
        scrolls_[box] = scroll;
        const char* const titles[] = {"IDGZ_KV2_MOVE", "IDGZ_COPY", "IDGZ_KV2_ERASE"};
        for (int i = 0; i < 3; ++i) {
            auto b = std::make_shared<pf::Button>(pf::Rect(4 + i * 78, 4, 74, 28), pf::ButtonType::MomentaryPushIn);
            b->setTitle(zrbrows::text(titles[i]));
            // doMove, doCopy and doEraseFiles learn their box from this tag by way of boxOfSender.
            b->setTag(box + 1);
            b->setHandler([this, i](pf::Control& c) {
                if (i == 0) doMove(&c);
                else if (i == 1) doCopy(&c);
                else doEraseFiles(&c);
            });
            content->addSubview(b);
            buttons_[box][i] = b;
        }
        content->setFrameImageComposer(TevFrameImageComposer::scrollViewFrameImageComposer());
        split_->addSubview(holder);
        holders_[box] = holder;
        (box == 0 ? viewA_ : viewB_) = view;
    }
    split_->adjustSubviews();
    // The notification is observed for any sender, so a holder that belongs to another controller
    // can arrive here; placeholderTriangleClicked ignores those.
    observers_.push_back(pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "zrPlaceholderTriangleButtonNotification", nullptr,
        [this](const pf::Notification& n) { placeholderTriangleClicked(dynamic_cast<ZRSelectionBoxPlaceHolderView*>(n.object())); }));
    calcAndSetThumbCountAndSizeTo(1);
    calcAndSetThumbCountAndSizeTo(2);
}

double ZRSelectionBoxController::usableBoxHeight() const {
    return std::max(0.0, split_->frame().height() - split_->dividerThickness());
}

// Box A from the top with height a, box B below it with the rest.
void ZRSelectionBoxController::placeBoxes(double a) {
    // The height is rounded to a whole unit and kept between 0 and the usable height, and box B
    // gets exactly what is left. With a split 600 high and a divider of 1, asking for 299.5 gives
    // box A 300 and box B 299, placed at 301.
    const double usable = usableBoxHeight(), w = split_->frame().width();
    a = std::clamp(std::round(a), 0.0, usable);
    holders_[0]->setFrame(pf::Rect(0, 0, w, a));
    holders_[1]->setFrame(pf::Rect(0, a + split_->dividerThickness(), w, usable - a));
    split_->setNeedsDisplay();
}

// A closed box is cut down to its header and the other takes the rest. With both open, the present
// heights set the proportion: boxes of 200 and 100 in a usable height of 600 become 400 and 200.
// The remembered aRatio_ steps in when both heights are 0, which would otherwise divide by zero.
void ZRSelectionBoxController::layoutBoxes() {
    const double usable = usableBoxHeight(), header = ZRSelectionBoxPlaceHolderView::kHeaderHeight;
    const bool openA = holders_[0]->isOpen(), openB = holders_[1]->isOpen();
    if (!openA) placeBoxes(std::min(header, usable));
    else if (!openB) placeBoxes(usable - std::min(header, usable));
    else {
        // Both open: box A keeps its share of the height.
        const double a = holders_[0]->frame().height(), b = holders_[1]->frame().height();
        placeBoxes(usable * (a + b > 0 ? a / (a + b) : aRatio_));
    }
}

// Opens a closed box or closes an open one, as long as the other box stays open. Since one box is
// open at any time, opening the closed one means both are open, and the remembered ratio can be
// used to divide the height between them.
void ZRSelectionBoxController::placeholderTriangleClicked(ZRSelectionBoxPlaceHolderView* holder) {
    const int clicked = holder == holders_[0].get() ? 0 : holder == holders_[1].get() ? 1 : -1;
    if (clicked < 0) return;
    auto& other = holders_[1 - clicked];
    const double usable = usableBoxHeight();
    if (!holder->isOpen()) {
        holder->doOpenClosePane(true);
        placeBoxes(usable * aRatio_);
    } else if (other->isOpen()) {
        // The ratio must be saved before the box is closed, because layoutBoxes then overwrites
        // the heights it is worked out from. Opening the box again brings this proportion back.
        if (usable > 0) aRatio_ = float(holders_[0]->frame().height() / usable);
        holder->doOpenClosePane(false);
        layoutBoxes();
    } else {
        return; // one box always stays open
    }
    fitBoxView(1);
    fitBoxView(2);
}

// True means that the boxes have been laid out here; false leaves any other split view to its own
// resizing.
bool ZRSelectionBoxController::splitView_resizeSubviewsWithOldSize(pf::SplitView& split, const pf::Size&) {
    if (&split != split_.get()) return false;
    layoutBoxes();
    return true;
}

std::optional<double> ZRSelectionBoxController::splitView_constrainSplitPosition_ofSubviewAt(pf::SplitView& split,
                                                                                          double proposed, long) {
    if (&split != split_.get()) return std::nullopt;
    // A closed box keeps its header height: the divider stays.
    if (!holders_[0]->isOpen() || !holders_[1]->isOpen()) return holders_[0]->frame().height();
    return proposed;
}

// The divider stops where box A would become lower than its header. Together with the maximum
// below, both headers stay visible: with a usable height of 599 and a header of 30 the divider
// moves between 30 and 569.
std::optional<double> ZRSelectionBoxController::splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView& split,
                                                                                          double, long) {
    if (&split != split_.get()) return std::nullopt;
    return ZRSelectionBoxPlaceHolderView::kHeaderHeight;
}

std::optional<double> ZRSelectionBoxController::splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView& split,
                                                                                          double, long) {
    if (&split != split_.get()) return std::nullopt;
    return usableBoxHeight() - ZRSelectionBoxPlaceHolderView::kHeaderHeight;
}

// Any number other than 1 gives box B here, while viewOf answers null for a number that is neither
// 1 nor 2. calcAndSetThumbCountAndSizeTo therefore checks the number itself first.
ZRSelectionBoxPlaceHolderView* ZRSelectionBoxController::placeHolder(int which) const {
    return holders_[which == 1 ? 0 : 1].get();
}

// The virtual folders live for one run; a window made again in that run shows what they hold.
void ZRSelectionBoxController::loadFromVirtualFolders() {
    for (int which : {1, 2}) {
        auto folder = folderOf(which);
        if (!folder || folder->isEmpty()) continue;
        // The view alone is filled, since the folder holds these paths already. Going through
        // addFiles_from_to would add nothing, because it skips paths the folder contains.
        viewOf(which)->addThumbnailsFromImagePaths(folder->allPaths());
        calcAndSetThumbCountAndSizeTo(which);
    }
}

pf::View* ZRSelectionBoxController::getSelectionBoxPaneView() const { return pane_.get(); }

TevKV3ThumbnailView* ZRSelectionBoxController::viewOf(int which) const {
    return which == 1 ? viewA_.get() : which == 2 ? viewB_.get() : nullptr;
}

std::shared_ptr<ZRDBVirtualFolder> ZRSelectionBoxController::folderOf(int which) {
    return which == 1 ? ZRDBVirtualFolder::selectionA() : which == 2 ? ZRDBVirtualFolder::selectionB() : nullptr;
}

void ZRSelectionBoxController::setRawJpegUseJpegAsMain(bool on) {
    jpegAsMain_ = on;
    for (auto* v : {viewA_.get(), viewB_.get()}) v->setRawJpegUseJpegAsMain(on);
}

void ZRSelectionBoxController::setCreateRawJpegGroups(bool on) {
    rawJpegGroups_ = on;
    for (auto* v : {viewA_.get(), viewB_.get()})
        if (v->createRawJpegGroup() != on) v->setCreateRawJpegGroup(on);
}

// Works on the shared virtual folders, so it needs no controller or window. Folders and files that
// are not pictures, sounds or movies are passed over: a list of one folder and one picture depends
// on the picture alone. A list with nothing to check, an empty one included, gives true, and an
// unknown box number gives false as soon as a file has to be looked up.
bool ZRSelectionBoxController::boxHoldsEveryFile(int which, const std::vector<std::string>& paths) {
    const auto box = which == 1 ? ZRDBVirtualFolder::selectionA() : which == 2 ? ZRDBVirtualFolder::selectionB() : nullptr;
    auto& fm = pf::FileManager::defaultManager();
    for (const auto& p : paths) {
        if (fm.isDirectoryAtPath(p)) continue;
        const std::int32_t kind = ZRUtilsGetFileKind(p);
        if (kind != kZRFileKindImage && kind != kZRFileKindSound && kind != kZRFileKindMovie) continue;
        if (!box || !box->containsPath(p)) return false;
    }
    return true;
}

std::vector<std::string> ZRSelectionBoxController::pathsOfBox(int which) const {
    auto* v = viewOf(which);
    return v ? v->getAllThumbFullPath() : std::vector<std::string>();
}

pf::Button* ZRSelectionBoxController::moveButton(int which) const { return buttons_[which == 1 ? 0 : 1][0].get(); }
pf::Button* ZRSelectionBoxController::copyButton(int which) const { return buttons_[which == 1 ? 0 : 1][1].get(); }
pf::Button* ZRSelectionBoxController::eraseButton(int which) const { return buttons_[which == 1 ? 0 : 1][2].get(); }
pf::TextField* ZRSelectionBoxController::countLabel(int which) const { return placeHolder(which)->countLabel(); }

// Null paths leave the "paths" entry out of the user info. A list that is not empty also goes to
// the membership callback, so a caller that passes null has to call membership_ itself when files
// changed.
void ZRSelectionBoxController::post(const char* name, int which, const std::vector<std::string>* paths) {
    pf::Dictionary info{{"which", pf::Value(std::int64_t(which))}};
    if (paths) {
        pf::Array a;
        for (const auto& p : *paths) a.push_back(pf::Value(p));
        info["paths"] = pf::Value(a);
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(name, this, info);
    if (paths && !paths->empty() && membership_) membership_(*paths);
}

// Returns the paths that were really added, in the order given. Empty paths, folders, files the
// box holds already and repeats within the list are left out: for a, a, b with b in the box the
// result is a. The add notification is posted even when the result is empty, but the membership
// callback is not called then.
std::vector<std::string> ZRSelectionBoxController::addFiles_from_to(const std::vector<std::string>& paths, pf::Object*,
                                                                    int which) {
    std::vector<std::string> added;
    auto* view = viewOf(which);
    auto folder = folderOf(which);
    if (!view || !folder) return added;
    auto& fm = pf::FileManager::defaultManager();
    std::set<std::string> seen;
    for (const auto& p : paths) {
        // The insertion into seen is the last test, so a path is recorded there only once it has
        // passed the others.
        if (p.empty() || folder->containsPath(p) || fm.isDirectoryAtPath(p) || !seen.insert(p).second) continue;
        added.push_back(p);
    }
    if (!added.empty()) {
        view->addThumbnailsFromImagePaths(added);
        // Loops of addPath and removePath in this class run between restrainCreateDBOn and
        // restrainCreateDBOff. The two must stay paired: a return between them would leave the
        // restraint on for the shared folder.
        folder->restrainCreateDBOn();
        for (const auto& p : added) folder->addPath(p);
        folder->restrainCreateDBOff();
    }
    calcAndSetThumbCountAndSizeTo(which);
    post("zrSelectionBoxAddNotification", which, &added);
    checkAreFilesInSelectionBoxes();
    return added;
}

// Takes paths out of one box's folder and view; the files on disk are not touched. A path without
// a thumbnail in the view is still removed from the folder. The first notification carries the
// paths and so reaches the membership callback; the second goes without them, which keeps that
// call to one.
void ZRSelectionBoxController::unregistFilesByPath_fromWhich(const std::vector<std::string>& paths, int which) {
    auto* view = viewOf(which);
    auto folder = folderOf(which);
    if (paths.empty() || !view || !folder) return;
    folder->restrainCreateDBOn();
    for (const auto& p : paths) folder->removePath(p);
    folder->restrainCreateDBOff();
    std::vector<ThumbRef> gone;
    for (const auto& p : paths)
        if (auto t = view->thumbnailWithPath_ignoreFilter(p, true)) gone.push_back(t);
    view->removeThumbnailsInArray(gone);
    calcAndSetThumbCountAndSizeTo(which);
    post("zrSelectionBoxRemoveNotification", which, &paths);
    post("zrSelectionBoxFilesHadBeenChanged", which, nullptr);
    checkAreFilesInSelectionBoxes();
}

void ZRSelectionBoxController::unregistFilesFromBothSelectionBoxByPath(const std::vector<std::string>& paths) {
    for (int which : {1, 2}) {
        auto* view = viewOf(which);
        std::vector<ThumbRef> gone;
        for (const auto& p : paths)
            if (auto t = view->thumbnailWithPath_ignoreFilter(p, true)) gone.push_back(t);
        view->removeThumbnailsInArray(gone);
        calcAndSetThumbCountAndSizeTo(which);
    }
    checkAreFilesInSelectionBoxes();
}

// Tells listeners to show the boxes when either one holds a thumbnail and to hide them when both
// are empty. The two remove notifications that follow carry no paths, so they do not reach the
// membership callback.
bool ZRSelectionBoxController::checkAreFilesInSelectionBoxes() {
    const bool any = viewA_->numberOfThumbnailsIgnoreFilter(true) > 0 || viewB_->numberOfThumbnailsIgnoreFilter(true) > 0;
    auto& nc = pf::NotificationCenter::defaultCenter();
    nc.postNotificationName_object(any ? "zrVirtualFolderShowSelectionBox" : "zrVirtualFolderHideSelectionBox", this);
    post("zrSelectionBoxRemoveNotification", 1, nullptr);
    post("zrSelectionBoxRemoveNotification", 2, nullptr);
    return any;
}

namespace {
std::uint64_t totalSizeOf(const std::vector<std::string>& paths) {
    std::uint64_t total = 0;
    for (const auto& p : paths) total += fileSizeOf(p);
    return total;
}

std::string countLabelFor(long count, std::uint64_t total) {
    return ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", count) + " / " + ZRUtilsGetSizeString(total);
}
} // namespace

std::string ZRSelectionBoxController::countLabelOfBox(int which) const {
    const auto paths = pathsOfBox(which);
    return countLabelFor(long(paths.size()), totalSizeOf(paths));
}

// The sizes are read from disk on each call, so the label follows files that changed or vanished
// since the last one. The number is checked first, because placeHolder and fitBoxView would accept
// or index with a wrong one.
void ZRSelectionBoxController::calcAndSetThumbCountAndSizeTo(int which) {
    if (which != 1 && which != 2) return;
    const auto paths = pathsOfBox(which);
    const std::uint64_t total = totalSizeOf(paths);
    placeHolder(which)->setItemNum_size_string(long(paths.size()), total, countLabelFor(long(paths.size()), total));
    fitBoxView(which);
}

// Gathers bursts of deletions into one recount. While a timer is pending its due time is pushed
// back instead of a second one being started: calls at 0.0 and 0.3 seconds lead to one recount at
// 0.8.
void ZRSelectionBoxController::installRecalcTimer() {
    const pf::Date due = pf::Date::fromUnix(pf::Date::now().unixSeconds() + 0.5);
    if (recalcTimer_ && recalcTimer_->isValid()) {
        recalcTimer_->setFireDate(due);
        return;
    }
    recalcTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.5, this, [this](pf::Timer&) {
        recalcTimer_.reset();
        calcAndSetThumbCountAndSizeTo(1);
        calcAndSetThumbCountAndSizeTo(2);
    }, false);
}

void ZRSelectionBoxController::layoutButtons(int which) {
    // The box's three buttons share its width, whatever width the pane is given.
    auto& holder = holders_[which - 1];
    if (!holder) return;
    // Four gaps of 4 are taken off and the rest is divided by three: a width of 240 gives (240 -
    // 16) / 3, rounded down to 74, with the buttons at 4, 82 and 160. A very narrow pane gives a
    // width of 0, not a negative one.
    const double gap = 4, w = std::floor(std::max(0.0, holder->contentView()->bounds().width() - 4 * gap) / 3);
    for (int i = 0; i < 3; ++i)
        if (auto& b = buttons_[which - 1][i]) b->setFrame(pf::Rect(gap + i * (w + gap), 4, w, 28));
}

// Makes the thumbnail view as high as its content but at least as high as the visible area: in an
// area of 300, content of 120 gives 300 and content of 900 gives 900. The number must be 1 or 2,
// because it is used as an array index before anything is checked.
void ZRSelectionBoxController::fitBoxView(int which) {
    layoutButtons(which);
    auto* view = viewOf(which);
    auto& scroll = scrolls_[which - 1];
    if (!view || !scroll || fitting_) return;
    // adjustViewFrame can report back through thumbnailViewDidAdjustFrameSize, which calls this
    // method again. The flag stops that recursion, and it is shared by both boxes.
    fitting_ = true;
    view->adjustViewFrame(false);
    const pf::Size shown = scroll->contentSize();
    view->setFrameSize(pf::Size(shown.width, std::max(view->frame().height(), shown.height)));
    fitting_ = false;
}

// Only the box that has the focus may change the property panel, so a selection change in the
// other one does not replace what is shown. If the thumbnail hit last is no longer selected, the
// panel gets none.
void ZRSelectionBoxController::selectedThumbnailsChangedInView(TevKV3ThumbnailView* view) {
    if (!boxOfView(view) || !view->isFocusedView()) return;
    auto* w = browseWindow();
    auto* panel = w ? w->propertyViewController() : nullptr;
    if (!panel) return;
    auto last = view->lastHitThumbnail();
    panel->setThumbnail(last && last->isSelected() ? last : nullptr);
    panel->refresh();
}

void ZRSelectionBoxController::thumbnailViewDidAdjustFrameSize(TevKV3ThumbnailView* view) {
    if (view == viewA_.get()) fitBoxView(1);
    else if (view == viewB_.get()) fitBoxView(2);
}

// Serves menu items and tool buttons alike: 11000 copies, 11001 moves and 11002 erases, and other
// tags are ignored. Box A is meant when its view is the window's first responder, in all other
// cases box B.
void ZRSelectionBoxController::doPluginToolButton(pf::Object* sender) {
    long tag = 0;
    if (auto* item = dynamic_cast<pf::MenuItem*>(sender)) tag = item->tag();
    else if (auto* v = dynamic_cast<pf::View*>(sender)) tag = v->tag();
    if (tag < 11000 || tag > 11002) return;
    auto* a = viewOf(1);
    const int which = a && a->window() && a->window()->firstResponder() == a ? 1 : 2;
    // The box's copy button stands in as sender: its tag names the box.
    pf::Button* box = copyButton(which);
    if (tag == 11000) doCopy(box);
    else if (tag == 11001) doMove(box);
    else doEraseFiles(box);
}

// Erase deletes all the box's files through the browse window's delete (it asks
// first, and takes deleted files out of both boxes); a RAW+JPEG partner of a file
// that is gone follows it to the Trash.
void ZRSelectionBoxController::doEraseFiles(pf::Object* sender) {
    const int which = boxOfSender(sender);
    auto* view = viewOf(which);
    if (!view || !erase_) return;
    if (auto* w = view->window()) w->makeFirstResponder(view);
    // This list keeps the thumbnails alive after the delete has taken them out of the view; the
    // loop below still needs their paths and partners.
    const auto thumbs = view->thumbnailsIgnoreFilter(true);
    if (thumbs.empty()) return;
    std::vector<std::string> paths;
    for (const auto& t : thumbs) paths.push_back(t->fullPath());
    erase_(paths, thumbs);
    auto& fm = pf::FileManager::defaultManager();
    for (const auto& t : thumbs) {
        // A file that still exists was not deleted, for example because the user cancelled, so its
        // partner stays as well.
        if (fm.fileExistsAtPath(t->fullPath())) continue;
        if (auto partner = t->pairedThumbnail(); partner && fm.fileExistsAtPath(partner->fullPath()))
            (void)pf::Trash::trashItemAtPath(partner->fullPath());
    }
}

// An empty result means that the dialog was not confirmed; doMove and doCopy stop on it before
// touching any file.
std::string ZRSelectionBoxController::selectDirectory(const std::string& titleID) {
    auto dialog = std::make_shared<KVSelectFolderDialog>();
    dialog->setTitle(titleID);
    dialog->setPath(pf::homeDirectory());
    return dialog->showDialog() == 1 ? dialog->selectedPath() : std::string();
}

// A taken name gets a space and a number starting at 2, so photo.jpg becomes photo 2.jpg. The
// result is empty when no free name was found.
std::string ZRSelectionBoxController::makeUniquePath(const std::string& path) {
    const std::string name = pf::freeNameInFolder(pf::path::parent(path), pf::path::lastComponent(path), {.separator = " ", .firstNumber = 2});
    return name.empty() ? std::string() : pf::path::join(pf::path::parent(path, "."), name);
}

// Transfers the thumbnails' files to a folder and reports which were moved and which copied. A
// thumbnail and its new path are added together, so moved matches movedNewPaths entry by entry,
// and copied matches copiedNewPaths. The lists given are emptied at the start, even when there is
// nothing to transfer, so results of successive calls do not add up. Any list may be null when the
// caller has no use for it.
void ZRSelectionBoxController::copyThumbnails_to_isMove_modalSession_progressDialog(
    const std::vector<ThumbRef>& thumbs, const std::string& folder, bool isMove,
    const std::shared_ptr<pf::ModalSession>& session, ZRProgress2DlgController* progress, std::vector<ThumbRef>* moved,
    std::vector<std::string>* movedNewPaths, std::vector<ThumbRef>* copied, std::vector<std::string>* copiedNewPaths) {
    for (auto* l : {moved, copied})
        if (l) l->clear();
    for (auto* l : {movedNewPaths, copiedNewPaths})
        if (l) l->clear();
    if (thumbs.empty()) return;
    auto add = [](auto* list, const auto& value) {
        if (list) list->push_back(value);
    };
    // Copies take the edited version (a movie its own file); a taken name gets "name 2.ext", "name 3.ext"...
    std::vector<TevFileTransferItem> items;
    for (const auto& t : thumbs) items.push_back({t->fullPath(), !isMove && t->format() != 8 ? t->cacheFullPath() : std::string()});
    TevFileTransferOptions options;
    options.move = isMove;
    options.names = {.separator = " ", .firstNumber = 2};
    options.soundMemoFollows = true;
    // Runs before each file so that the progress window stays responsive and counts on. The step
    // is a member that the callers reset, not this method: in a move of 2 writable and 2 other
    // files the second call starts at "3 / 4".
    options.beforeEach = [&](const std::string&) {
        if (session) pf::runModalSession(session);
        if (progress) {
            ++progressStep_;
            progress->setMessage2(ZRFormatString("%d / %d", {long(progressStep_), long(progress->maxValue())}));
            progress->setDoubleValue(progressStep_);
        }
    };
    const TevFileReport report = TevFileTransfer::transfer(items, folder, options);
    // A move that could not happen is made a copy of the file.
    std::vector<std::size_t> notMoved;
    bool failed = false;
    for (std::size_t i = 0; i < report.rows.size(); ++i) {
        const auto& row = report.rows[i];
        // A row belongs to the thumbnail at the same index. A move counts as moved only if the
        // original really went away; one that the transfer finished as a copy is listed as copied,
        // since its original is still there.
        if (row.outcome == TevFileOutcome::Done && isMove && !row.copiedInstead) {
            add(moved, thumbs[i]);
            add(movedNewPaths, row.newPath);
        } else if (row.outcome == TevFileOutcome::Done) {
            add(copied, thumbs[i]);
            add(copiedNewPaths, row.newPath);
        } else if (isMove && row.outcome == TevFileOutcome::Failed) {
            // A failed move gets a second chance as a copy below. A failed copy or a skipped file
            // has none and leads straight to the alert.
            notMoved.push_back(i);
        } else {
            failed = true;
        }
    }
    if (!notMoved.empty()) {
        std::vector<TevFileTransferItem> copies;
        for (std::size_t i : notMoved) copies.push_back({thumbs[i]->fullPath(), {}});
        options.move = false;
        // These files were counted in the first pass, so the progress must not step again for
        // them.
        options.beforeEach = nullptr;
        const TevFileReport second = TevFileTransfer::transfer(copies, folder, options);
        for (std::size_t k = 0; k < second.rows.size(); ++k) {
            if (second.rows[k].outcome != TevFileOutcome::Done) {
                failed = true;
                continue;
            }
            // The second report is indexed by position in notMoved, not in thumbs: with notMoved
            // holding 1 and 4, its row 1 belongs to thumbs[4].
            add(copied, thumbs[notMoved[k]]);
            add(copiedNewPaths, second.rows[k].newPath);
        }
    }
    // One alert covers the whole batch, however many files failed.
    if (failed) {
        ZRAlertDialogController alert;
        alert.doAlert("IDGM_KV2_ERR_ACTION_FILE");
    }
}

// Moves the box's files to a chosen folder, but copies those that cannot or should not leave their
// place. Files that really moved leave the box; files that were merely copied stay in it.
// Notifications and the refresh come after the progress window is closed, when the box and its
// folder are up to date.
void ZRSelectionBoxController::doMove(pf::Object* sender) {
    const int which = boxOfSender(sender);
    auto* view = viewOf(which);
    auto* other = viewOf(which == 1 ? 2 : 1);
    const auto otherPaths = other->getAllThumbFullPath();
    const std::set<std::string> inOther(otherPaths.begin(), otherPaths.end());
    auto& fm = pf::FileManager::defaultManager();
    std::vector<ThumbRef> shared, writable, readOnly;
    for (const auto& t : view->thumbnailsIgnoreFilter(false)) {
        // A file that is also in the other box is copied, because moving it would leave that box
        // with a path that no longer exists. Of the rest, a file counts as movable if both it and
        // its folder are writable, since a move also removes the entry from the folder.
        if (inOther.count(t->fullPath())) shared.push_back(t);
        else if (fm.isWritableFileAtPath(t->fullPath()) && fm.isWritableFileAtPath(pf::path::parent(t->fullPath()))) writable.push_back(t);
        else readOnly.push_back(t);
    }
    if (!shared.empty()) {
        ZRAlertDialogController alert;
        alert.doAlert("IDGM_KV2_WARNING_SELECTION_MOVING");
    }
    if (shared.empty() && writable.empty() && readOnly.empty()) return;
    const std::string folder = selectDirectory(shared.empty() ? "IDGZ_KV2_MOVE_TO_FOLDER" : "IDGZ_KV2_COPY_TO_FOLDER");
    if (folder.empty()) return;
    auto progress = std::make_shared<ZRProgress2DlgController>();
    progress->setWindowTitle(zrbrows::text(!shared.empty() || !readOnly.empty() ? "IDGZ_COPY" : "IDGZ_KV2_MOVE"));
    progress->setIndeterminate(false);
    progress->setStopModal(false);
    progress->setMinValue(0);
    // The maximum covers all three groups, because the transfers below share one progress window
    // and one running count.
    progress->setMaxValue(double(shared.size() + writable.size() + readOnly.size()));
    auto session = progress->showProgressSimple();
    progressStep_ = 0;
    std::vector<ThumbRef> moved, copiedWritable, copied;
    std::vector<std::string> movedNew, copiedNew;
    copyThumbnails_to_isMove_modalSession_progressDialog(writable, folder, true, session, progress.get(), &moved,
                                                         &movedNew, &copiedWritable, &copiedNew);
    copyThumbnails_to_isMove_modalSession_progressDialog(shared, folder, false, session, progress.get(), nullptr,
                                                         nullptr, &copied, &copiedNew);
    copyThumbnails_to_isMove_modalSession_progressDialog(readOnly, folder, false, session, progress.get(), nullptr,
                                                         nullptr, &copied, &copiedNew);
    std::vector<std::string> old;
    // The thumbnails still carry their former paths here, as the transfer reports new paths
    // separately and does not change the thumbnails.
    for (const auto& t : moved) old.push_back(t->fullPath());
    if (auto vf = folderOf(which)) {
        // The box holds the files where they are now: their old paths leave it.
        vf->removePathsInArray(old);
        vf->removePathsInArray(movedNew);
    }
    view->removeThumbnailsInArray(moved);
    // The notification posted further down carries the new paths, so the callback has to hear
    // about the old ones here.
    if (membership_ && !old.empty()) membership_(old);
    if (session) pf::endModalSession(session);
    progress->CloseProgress();
    // The user hears that some files were copied instead of moved. Files shared with the other box
    // do not count here, because the alert before the folder dialog covered them.
    if (!readOnly.empty() || !copiedWritable.empty()) {
        ZRAlertDialogController alert;
        alert.doAlert("IDGM_KV2_WARNING_SELECTION_MOVED");
    }
    calcAndSetThumbCountAndSizeTo(which);
    checkAreFilesInSelectionBoxes();
    post("zrSelectionBoxRemoveNotification", which, writable.empty() ? nullptr : &movedNew);
    post("zrSelectionBoxFilesHadBeenChanged", which, nullptr);
    // The refresh callback takes precedence; the browse window is refreshed directly only when
    // none is set.
    if (refresh_) refresh_();
    else if (auto* w = browseWindow()) w->doRefresh(nullptr);
}

// Copies the box's files to a chosen folder and takes the copied ones out of the box, while the
// originals stay on disk. Files whose copy failed remain in the box, because the removal uses the
// list of successful copies and not the full list.
void ZRSelectionBoxController::doCopy(pf::Object* sender) {
    const int which = boxOfSender(sender);
    auto* view = viewOf(which);
    const auto thumbs = view->thumbnailsIgnoreFilter(false);
    const std::string folder = selectDirectory("IDGZ_KV2_COPY_TO_FOLDER");
    if (folder.empty()) return;
    auto progress = std::make_shared<ZRProgress2DlgController>();
    progress->setIndeterminate(false);
    progress->setStopModal(false);
    progress->setMinValue(0);
    progress->setMaxValue(double(thumbs.size()));
    progress->setMessage1(zrbrows::text("IDGM_ZR5_COPYING"));
    auto session = progress->showProgressSimple();
    progressStep_ = 0;
    std::vector<ThumbRef> copied;
    std::vector<std::string> copiedNew;
    copyThumbnails_to_isMove_modalSession_progressDialog(thumbs, folder, false, session, progress.get(), nullptr, nullptr,
                                                         &copied, &copiedNew);
    std::vector<std::string> originals;
    for (const auto& t : copied) originals.push_back(t->fullPath());
    if (auto vf = folderOf(which)) vf->removePathsInArray(originals);
    view->removeThumbnailsInArray(copied);
    if (session) pf::endModalSession(session);
    progress->CloseProgress();
    calcAndSetThumbCountAndSizeTo(which);
    checkAreFilesInSelectionBoxes();
    post("zrSelectionBoxRemoveNotification", which, &originals);
    post("zrSelectionBoxFilesHadBeenChanged", which, nullptr);
}

// Gives 1 or 2 for the boxes' views and 0 for any other view or null. The drag code finds the
// opposite box as 3 - target, that is 2 for 1 and 1 for 2, and a foreign source with 0 can match
// neither.
int ZRSelectionBoxController::boxOfView(const TevKV3ThumbnailView* view) const {
    return view && view == viewA_.get() ? 1 : view && view == viewB_.get() ? 2 : 0;
}

// Chooses the operation offered while a drag hovers over a box. Thumbnails from the opposite box
// are moved if the source allows it; other thumbnails and plain files are copied, and a drag
// within the same view is refused. No value is returned for a view that is not a box or a drag
// without a pasteboard.
std::optional<std::uint64_t> ZRSelectionBoxController::thumbnailView_draggingUpdated(TevKV3ThumbnailView* view,
                                                                                    pf::DraggingInfo& info) {
    const int target = boxOfView(view);
    if (!target || !info.pasteboard) return std::nullopt;
    const auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    if (source == view) return std::uint64_t(pf::DragOperationNone);
    if (info.pasteboard->availableTypeFromArray({kTevThumbnailPboardType})) {
        if (boxOfView(source) == 3 - target && (info.sourceOperationMask & pf::DragOperationMove))
            return std::uint64_t(pf::DragOperationMove);
        return std::uint64_t(pf::DragOperationCopy);
    }
    if (!info.pasteboard->filenames().empty()) return std::uint64_t(pf::DragOperationCopy);
    return std::uint64_t(pf::DragOperationNone);
}

std::optional<bool> ZRSelectionBoxController::thumbnailView_performDragOperation(TevKV3ThumbnailView* view,
                                                                                pf::DraggingInfo& info) {
    const int target = boxOfView(view);
    if (!target) return std::nullopt;
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    if (source == view || !info.pasteboard) return false;
    std::vector<std::string> paths;
    if (info.pasteboard->availableTypeFromArray({kTevThumbnailPboardType})) {
        for (const auto& t : TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info)) {
            if (!t) continue;
            paths.push_back(t->imageOriginalPath());
            // The paired file of a RAW and JPEG pair travels along, so that both enter the box and
            // both leave the other one.
            if (auto pair = t->pairedThumbnail()) paths.push_back(pair->imageOriginalPath());
        }
        if (paths.empty()) return false;
        addFiles_from_to(paths, source, target);
        view->setNeedsDisplay(true);
        // This is the same test as in thumbnailView_draggingUpdated, and the two must stay alike
        // so that the drop does what was offered during the drag.
        if (boxOfView(source) == 3 - target && (info.sourceOperationMask & pf::DragOperationMove)) {
            // All dragged paths leave the source box, not just those newly added: a file that the
            // target held already would otherwise stay in both after a move.
            unregistFilesByPath_fromWhich(paths, 3 - target);
            source->setNeedsDisplay(true);
        }
        return true;
    }
    paths = info.pasteboard->filenames();
    if (paths.empty()) return false;
    thumbnailDropPathArray_from_info(paths, view, info);
    return true;
}

void ZRSelectionBoxController::thumbnailDropPathArray_from_info(const std::vector<std::string>& paths,
                                                                 TevKV3ThumbnailView* view, const pf::DraggingInfo& info) {
    // Files dragged in from outside have no thumbnail view as their source, so the comparison with
    // the opposite box fails below and nothing is removed.
    const int target = boxOfView(view);
    if (!target) return;
    const auto added = addFiles_from_to(paths, info.draggingSource, target);
    // Ctrl copies, as file managers do: the files stay in the other box too.
    const bool copy = (info.modifierFlags & pf::CommandKeyMask) != 0;
    if (!copy && boxOfView(dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource)) == 3 - target && !added.empty())
        unregistFilesByPath_fromWhich(added, 3 - target);
}

// Follows renames, given as a dictionary from old path to new path. The thumbnails are changed in
// place, so they keep their position and selection, and then the folders behind the boxes are
// brought in line.
void ZRSelectionBoxController::thumbInfoChanged(const pf::Dictionary& oldToNew) {
    for (auto* view : {viewA_.get(), viewB_.get()}) {
        for (const auto& t : view->thumbnailsIgnoreFilter(false)) {
            auto it = oldToNew.find(t->fullPath());
            if (it == oldToNew.end() || !it->second.isString()) continue;
            t->setFullPath(it->second.stringValue());
            t->setFileName(pf::path::lastComponent(it->second.stringValue()));
        }
        view->setNeedsDisplay(true);
    }
    // The catalogue's rename does not reach the boxes' folders: the box keeps the file under its new name.
    std::vector<std::string> touched;
    for (int box : {1, 2}) {
        auto folder = folderOf(box);
        if (!folder) continue;
        folder->restrainCreateDBOn();
        for (const auto& [from, to] : oldToNew) {
            // Entries without a usable new path and files that are not in this box are skipped, so
            // a rename elsewhere does not add a file to a box.
            if (!to.isString() || to.stringValue().empty() || !folder->containsPath(from)) continue;
            folder->removePath(from);
            folder->addPath(to.stringValue());
            // Both names are reported: the old one has left the box and the new one has entered
            // it.
            touched.push_back(from);
            touched.push_back(to.stringValue());
        }
        folder->restrainCreateDBOff();
    }
    if (membership_ && !touched.empty()) membership_(touched);
}

// Takes files deleted from disk out of whichever boxes hold them. The label is recounted by the
// delayed timer rather than at once, so a series of deletions costs one recount.
void ZRSelectionBoxController::filesHadBeenRemovedFromHD(const std::vector<std::string>& paths) {
    int which = 0;
    for (int box : {1, 2}) {
        auto folder = folderOf(box);
        std::vector<std::string> gone;
        for (const auto& p : paths)
            if (folder && folder->containsPath(p)) gone.push_back(p);
        if (gone.empty()) continue;
        // Here the value is a set of bits and not a box number: 1 for A, 2 for B, 3 when both lost
        // files and 0 when neither did. The notification below carries it in that form.
        which |= box;
        folder->restrainCreateDBOn();
        for (const auto& p : gone) folder->removePath(p);
        folder->restrainCreateDBOff();
        std::vector<ThumbRef> thumbs;
        for (const auto& p : gone)
            if (auto t = viewOf(box)->thumbnailWithPath_ignoreFilter(p, true)) thumbs.push_back(t);
        viewOf(box)->removeThumbnailsInArray(thumbs);
    }
    post("zrSelectionBoxFilesHadBeenChanged", which, nullptr);
    checkAreFilesInSelectionBoxes();
    installRecalcTimer();
    // The notification above went out without paths, so the callback is called here, and only when
    // a box really lost a file.
    if (membership_ && which) membership_(paths);
}

std::optional<std::shared_ptr<pf::Menu>> ZRSelectionBoxController::thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                                                 const pf::Event&) {
    const int box = boxOfView(view);
    // A view that is not one of the boxes gets an empty menu pointer, which is a different answer
    // from an optional without a value.
    if (!box) return std::shared_ptr<pf::Menu>();
    // The menu is built once and used again for both boxes, so whatever depends on the box is set
    // at each opening below. A row with a negative tag stands for a separator.
    if (!contextMenu_) {
        contextMenu_ = pf::Menu::menuWithTitle("selectionBox");
        const struct {
            long tag;
            const char* title;
            void (ZRSelectionBoxController::*action)(pf::Object*);
        } rows[] = {{2211, "IDGZ_REVEAL_ORIGINAL", &ZRSelectionBoxController::doOpenOriginalFileDestination},
                    {2212, "IDGZ_REVEAL_EDITED_IMAGE", &ZRSelectionBoxController::doOpenEditCacheFileDestination},
                    {-1, nullptr, nullptr},
                    {2216, "IDGZ_SAVE_AS", &ZRSelectionBoxController::saveFileAs},
                    {2213, "IDGZ_EXPORT_AS", &ZRSelectionBoxController::exportFileAs},
                    {2269, "IDGZ_EXPORT_TIME_LAPSE_MOVIE", &ZRSelectionBoxController::exportTimeLapseMovie},
                    {-1, nullptr, nullptr},
                    {11010, "IDGZ_KV2_REMOVE_FROM_SELECTION_BOX", &ZRSelectionBoxController::doUnregistFiles}};
        for (const auto& r : rows) {
            if (r.tag < 0) {
                contextMenu_->addItem(pf::MenuItem::separatorItem());
                continue;
            }
            auto item = pf::MenuItem::itemWithTitle(zrbrows::text(r.title));
            item->setTag(r.tag);
            // The method pointer is captured by value because the table of rows is gone by the
            // time an item is chosen.
            item->setHandler([this, action = r.action](pf::MenuItem& i) { (this->*action)(&i); });
            contextMenu_->addItem(item);
        }
    }
    // This must be set before the items are validated: validation asks for the selection of the
    // focused box, which falls back to menuBox_ when neither box has the focus.
    menuBox_ = box;
    for (const auto& item : contextMenu_->itemArray())
        if (!item->isSeparatorItem()) item->setEnabled(validateMenuItem(*item));
    return contextMenu_;
}

ZRBrowsWindowController* ZRSelectionBoxController::browseWindow() const {
    return window_ ? window_ : ZRBrowsWindowController::sharedController();
}

TevKV3ThumbnailView* ZRSelectionBoxController::focusedBoxView() const {
    if (viewA_->isFocusedView()) return viewA_.get();
    if (viewB_->isFocusedView()) return viewB_.get();
    // A right click leaves the focus where it was: the box the menu was opened on.
    return viewOf(menuBox_);
}

// Without a focused box or an opened menu the list is empty, so the commands below do nothing.
std::vector<ZRSelectionBoxController::ThumbRef> ZRSelectionBoxController::selectedInFocusedBox() const {
    auto* view = focusedBoxView();
    return view ? view->selectedThumbnailsSetIgnoreFilter(false) : std::vector<ThumbRef>();
}

bool ZRSelectionBoxController::validateMenuItem(pf::MenuItem& item) {
    const auto selected = selectedInFocusedBox();
    switch (item.tag()) {
    case 2211: return selected.size() == 1;
    // A cache path that differs from the original path shows that there is an edited version to
    // reveal; when the two are equal the item stays off.
    case 2212: return selected.size() == 1 && selected[0]->cacheFullPath() != selected[0]->fullPath();
    case 2213:
    case 2216:
    case 11010: return !selected.empty();
    case 2269: {
        auto* w = browseWindow();
        // The browse window decides on this item, and without a window it is disabled.
        return w && w->validateExportTimeLapseMovieMenuItem(item);
    }
    default: return true;
    }
}

namespace {
// The file shown in the file manager, or the message that it is gone.
void revealOrSayMissing(ZRBrowsWindowController* window, const std::string& path, bool present) {
    if (!present) ZRAlertDialogController().doAlert("IDGM_KV2_LINKED_FILE_MISSING");
    else if (window) window->revealInFileManager(path);
}
} // namespace

void ZRSelectionBoxController::doOpenOriginalFileDestination(pf::Object*) {
    const auto selected = selectedInFocusedBox();
    // The menu enables this command for a single selection; the check here keeps to the same rule
    // when it is called in another way.
    if (selected.size() != 1) return;
    const std::string& path = selected[0]->fullPath();
    revealOrSayMissing(browseWindow(), path, pf::FileManager::defaultManager().fileExistsAtPath(path));
}

// The edited version: the file the thumbnail shows, which differs from the original.
void ZRSelectionBoxController::doOpenEditCacheFileDestination(pf::Object*) {
    const auto selected = selectedInFocusedBox();
    if (selected.empty()) return;
    const std::string path = selected[0]->cacheFullPath();
    auto& fm = pf::FileManager::defaultManager();
    revealOrSayMissing(browseWindow(), path, fm.isDirectoryAtPath(pf::path::parent(path)) && fm.fileExistsAtPath(path));
}

void ZRSelectionBoxController::saveFileAs(pf::Object*) {
    const auto selected = selectedInFocusedBox();
    if (selected.empty()) return;
    auto command = std::make_shared<TevSaveFileAsCommand>();
    command->setTargetThumbnails(selected);
    command->mainProcess();
}

void ZRSelectionBoxController::exportFileAs(pf::Object*) {
    const auto selected = selectedInFocusedBox();
    if (selected.empty()) return;
    auto command = std::make_shared<TevExportCommand>();
    command->setEnableExternalProcess(true);
    command->setSrcThumbnailsArray(selected);
    command->mainProcess();
}

void ZRSelectionBoxController::exportTimeLapseMovie(pf::Object* sender) {
    if (auto* w = browseWindow()) w->exportTimeLapseMovie(sender);
}

// Takes the selected files out of their box without touching them on disk. The paths are original
// paths, the form in which dropped thumbnails were added, so the folder finds them again.
void ZRSelectionBoxController::doUnregistFiles(pf::Object*) {
    auto* view = focusedBoxView();
    const int box = boxOfView(view);
    // This may be cleared only after focusedBoxView has used it to find the view; from here on the
    // last opened menu no longer decides which box is meant.
    menuBox_ = 0;
    if (!box) return;
    std::vector<std::string> paths;
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(true)) paths.push_back(t->imageOriginalPath());
    unregistFilesByPath_fromWhich(paths, box);
}
