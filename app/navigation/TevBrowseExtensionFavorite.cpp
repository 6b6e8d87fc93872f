/*
 * Builds a file source limited to favourites and installs it, or schedules the guide when there is
 * nothing to list. The selection is loaded on show and saved on hide, both only if the window was
 * ready on show. The window's sort control is hidden in between, so hide must follow show to bring
 * it back.
 */
#include "app/navigation/TevBrowseExtensionFavorite.h"

#include "app/navigation/TevSourceList.h"

#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"

std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> TevBrowseExtensionFavorite::thumbDataSource() const {
    auto source = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    source->setSortType(0);
    auto info = TevControlAreaDispInfo::dispInfo();
    info->setVisibleQuerySNSUploadFlagButton(host() && host()->sourceListSelectedTab() == 1);
    info->setVisibleDeleteButton(false);
    info->setVisibleFavoriteButton(false);
    info->setVisibleTurnOffFavoriteButton(true);
    info->setVisibleSortPopUp(false);
    source->setControlAreaDispInfo(info);
    auto option = source->thumbViewOption();
    // The bit is added to the existing mask so that options already marked valid stay so; it marks
    // the fixed sort type set next.
    option->setValidInfo(option->validInfo() | TevKV3ThumbnailViewOption::kValidSortType);
    option->setFixedSortType(0);
    option->setVisibleOnlyFavorite(true);
    return source;
}

bool TevBrowseExtensionFavorite::show() {
    auto h = host();
    if (!h) return true;
    setBrowseReadyOnShow(h->isReady());
    if (browseReadyOnShow()) {
        recordUsage(2048, 12);
        h->loadRootDataSourceSelectedThumbsWithKey(kLastSelectedFilesKey);
    }
    h->setNavigationAreaView(nullptr);
    h->showThumbnailView();
    h->setSortPopUpHidden(true);
    auto source = thumbDataSource();
    auto folder = ZRDBVirtualFolder::favorite();
    // A missing folder counts as empty, so both cases lead to the guide and no source is
    // installed.
    const bool empty = !folder || folder->isEmpty();
    if (!empty) {
        source->setVirtualFolder(folder);
        installDataSource(source);
    } else {
        performLaterWhileCurrent(kGuideDelay, [](TevBrowseViewHost& window) {
            if (TevSourceList* list = window.sourceList()) list->showGuide();
        });
    }
    return true;
}

bool TevBrowseExtensionFavorite::hide() {
    auto h = host();
    if (!h) return true;
    if (browseReadyOnShow()) h->saveRootDataSourceSelectedThumbsWithKey(kLastSelectedFilesKey);
    // Undoes the hiding done in show, whether or not the window was ready then.
    h->setSortPopUpHidden(false);
    return true;
}
