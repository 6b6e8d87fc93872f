/*
 * Registers makers for the library's browse views with TevSourceList and gives those views their
 * common services: the usage log, the root data source and delayed actions. The host is held
 * weakly throughout, and once it is gone these services do nothing. The makers have to be
 * registered before the source list can build one of the views, as it finds them by class name.
 */
#include "app/navigation/TevLibraryBrowseView.h"

#include "app/navigation/TevBrowseExtensionAlbums.h"
#include "app/navigation/TevBrowseExtensionFavorite.h"
#include "app/navigation/TevBrowseExtensionGuide.h"
#include "app/navigation/TevBrowseExtensionImporting.h"
#include "app/navigation/TevBrowseExtensionLastImport.h"
#include "app/navigation/TevBrowseExtensionPhotos.h"
#include "app/navigation/TevBrowseExtensionSelection.h"
#include "app/navigation/TevBrowseExtensionUploadFlag.h"
#include "app/navigation/TevSourceList.h"

#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "sdk/catalogue/TevAccessLogDB.h"

namespace {

template <class View>
void registerView(const char* className, const std::weak_ptr<TevBrowseViewHost>& host) {
    // The maker captures the weak host, so an entry in the static registry does not keep the
    // window alive. Each call builds a new view.
    TevSourceList::registerBrowseExtensionMaker(className, [host]() -> TevBrowseExtensionRef { return std::make_shared<View>(host); });
}

// This list has to match registerMakers; a class left out here would keep its maker after
// unregisterMakers.
const char* const kLibraryViewClasses[] = {"TevBrowseExtensionFavorite", "TevBrowseExtensionUploadFlag", "TevBrowseExtensionSelection",
                                           "TevBrowseExtensionPhotos",   "TevBrowseExtensionAlbums",     "TevBrowseExtensionLastImport",
                                           "TevBrowseExtensionGuide",    "TevBrowseExtensionImporting"};

} // namespace

void TevLibraryBrowseView::registerMakers(const std::weak_ptr<TevBrowseViewHost>& host) {
    registerView<TevBrowseExtensionFavorite>("TevBrowseExtensionFavorite", host);
    registerView<TevBrowseExtensionUploadFlag>("TevBrowseExtensionUploadFlag", host);
    registerView<TevBrowseExtensionSelection>("TevBrowseExtensionSelection", host);
    registerView<TevBrowseExtensionPhotos>("TevBrowseExtensionPhotos", host);
    registerView<TevBrowseExtensionAlbums>("TevBrowseExtensionAlbums", host);
    registerView<TevBrowseExtensionLastImport>("TevBrowseExtensionLastImport", host);
    registerView<TevBrowseExtensionGuide>("TevBrowseExtensionGuide", host);
    registerView<TevBrowseExtensionImporting>("TevBrowseExtensionImporting", host);
}

void TevLibraryBrowseView::unregisterMakers() {
    for (const char* cls : kLibraryViewClasses) TevSourceList::unregisterBrowseExtensionMaker(cls);
}

void TevLibraryBrowseView::recordUsage(std::uint64_t flag, std::int64_t history) const {
    auto h = host();
    if (!h) return;
    // The agreement is read for each event, so a change of the setting counts from the next visit.
    TevAccessLogDB log(h->userDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
    log.addLogDataFlagWithLogType_flag(1, flag);
    log.addHistoryData(history);
    log.commit();
}

void TevLibraryBrowseView::installDataSource(const std::shared_ptr<TevKV3ThumbnailDataSource>& source) const {
    auto h = host();
    if (!h) return;
    // Emptying the stack makes the new source its root; a push alone would leave the earlier
    // sources beneath it.
    h->popAllThumbnailDataSource();
    h->pushThumbnailDataSource(source);
}

void TevLibraryBrowseView::performLaterWhileCurrent(double seconds, std::function<void(TevBrowseViewHost&)> action) {
    // A pending timer keeps neither view nor host alive. weakSelf uses shared_from_this, so the
    // view must already be owned by a shared_ptr, which rules out a call from a constructor.
    std::weak_ptr<TevLibraryBrowseView> weak = weakSelf<TevLibraryBrowseView>();
    std::weak_ptr<TevBrowseViewHost> weakHost = host_;
    pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        seconds, nullptr,
        [weak, weakHost, action = std::move(action)](pf::Timer&) {
            auto self = weak.lock();
            auto h = weakHost.lock();
            // A view the window has already replaced does not act any more.
            if (!self || !h || h->browseExtension().get() != self.get()) return;
            // Both locks are still held here, so view and host outlive the action even if it
            // replaces the view.
            action(*h);
        },
        false);
}
