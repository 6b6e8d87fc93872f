/*
 * Lists the files flagged for upload and, when there are none, brings up the source list's guide
 * instead. show turns the view down in the folder tab; otherwise it builds the source with
 * thumbDataSource and installs it only if files were found. savedSNSFlagVisibility_ carries the
 * first view's flag setting from show to hide, which puts it back.
 */
#include "app/navigation/TevBrowseExtensionUploadFlag.h"

#include "app/navigation/TevSourceList.h"

#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/ITevDB4QueryMgr.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"

// Always returns a source. If a step of the query fails, hasFiles reports false, so the caller
// cannot tell a failure from an empty list. hasFiles may be null.
std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> TevBrowseExtensionUploadFlag::thumbDataSource(bool* hasFiles) const {
    auto source = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    source->setSortType(0);
    auto info = TevControlAreaDispInfo::dispInfo();
    info->setVisibleQuerySNSUploadFlagButton(false);
    info->setVisibleDeleteButton(true);
    info->setVisibleFavoriteButton(true);
    info->setVisibleTurnOffSNSUploadFlagButton(true);
    info->setVisibleSortPopUp(false);
    source->setControlAreaDispInfo(info);
    auto option = source->thumbViewOption();
    option->setValidInfo(option->validInfo() | TevKV3ThumbnailViewOption::kValidSortType);
    option->setFixedSortType(0);

    bool found = false;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4QueryMgr> queries;
    TevDB4Ref<ITevDB4Query> query;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) == kTevDB4_OK &&
        TevDB4_CreateInstance(IID_ITevDB4QueryMgr, queries.put()) == kTevDB4_OK &&
        queries->CreateQueryUploadFlag(query.put()) == kTevDB4_OK) {
        CTevGeneralList<ITevDB4FileDBRecord> list;
        if (files->GetFileRecordList(query.get(), 1, 0, &list) == kTevDB4_OK) {
            found = !list.IsEmpty();
            source->setFileRecordList(&list);
        } else {
            list.ReleaseAll();
        }
    }
    if (hasFiles) *hasFiles = found;
    return source;
}

bool TevBrowseExtensionUploadFlag::show() {
    auto h = host();
    if (!h) return true;
    // The tab check follows at once, so a refused show has not yet changed the window's views or
    // controls.
    setBrowseReadyOnShow(h->isReady());
    // The upload flags belong to library management.
    if (h->sourceListSelectedTab() == 1) return false;
    if (browseReadyOnShow()) {
        recordUsage(4096, 13);
        h->loadRootDataSourceSelectedThumbsWithKey(kLastSelectedFilesKey);
    }
    auto first = h->firstThumbnailView();
    // Must be read before the setting is forced to 1 below, or hide would put back 1 instead of
    // the earlier value.
    savedSNSFlagVisibility_ = first ? first->snsUploadFlagVisibility() : 0;
    h->setNavigationAreaView(nullptr);
    h->showThumbnailView();
    h->setSortPopUpHidden(true);
    bool hasFiles = false;
    auto source = thumbDataSource(&hasFiles);
    if (hasFiles) {
        if (first) first->setSnsUploadFlagVisibility(1);
        installDataSource(source);
    } else {
        // The callback gets the window as its argument and captures nothing, so it does not depend
        // on this object's members. The source list may be null by then.
        performLaterWhileCurrent(0.05, [](TevBrowseViewHost& window) {
            if (TevSourceList* list = window.sourceList()) list->showGuide();
        });
    }
    return true;
}

bool TevBrowseExtensionUploadFlag::hide() {
    auto h = host();
    if (!h) return true;
    if (browseReadyOnShow()) h->saveRootDataSourceSelectedThumbsWithKey(kLastSelectedFilesKey);
    // With no flagged files show left this setting alone, so the same value is written back.
    if (auto first = h->firstThumbnailView()) first->setSnsUploadFlagVisibility(int(savedSNSFlagVisibility_));
    h->setSortPopUpHidden(false);
    return true;
}
