/*
 * Shows the contents of one of two selection boxes, with boxType_ choosing the virtual folder, the
 * display filter and the key for the saved selection. show sets the filter on the first thumbnail
 * view, starts observing box changes and installs the source; hide undoes the filter and the
 * observer. Set the box type before show and keep it until hide, or the selection is saved under
 * the other box's key.
 */
#include "app/navigation/TevBrowseExtensionSelection.h"

#include "platform/MainQueue.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"

TevBrowseExtensionSelection::~TevBrowseExtensionSelection() {
    // Covers destruction without a hide: the block holds a bare this, so it must not outlive the
    // object.
    if (boxToken_.id) pf::NotificationCenter::defaultCenter().removeObserver(boxToken_);
}

void TevBrowseExtensionSelection::selectionBoxFilesChanged(const pf::Notification& n) {
    // Changes to the other box are ignored, as is a notification that does not say which box
    // changed.
    auto it = n.userInfo().find("which");
    if (it == n.userInfo().end() || it->second.integerValue() != boxType_) return;
    // The window marks the thumbnails after it changed the box: filter on the next pass.
    std::weak_ptr<TevBrowseExtensionSelection> weak = weakSelf<TevBrowseExtensionSelection>();
    // By the time this runs the view may have been destroyed or replaced, hence the weak reference
    // and the check that it is still the current one.
    pf::mainQueue().async([weak] {
        auto self = weak.lock();
        auto h = self ? self->host() : nullptr;
        if (!h || h->browseExtension().get() != self.get()) return;
        for (const auto& view : h->thumbsViewArray())
            if (view) view->applyFilter();
    });
}

std::optional<bool> TevBrowseExtensionSelection::browseExtensionSupportRawJpegGroup() {
    auto h = host();
    return h && h->sourceListSelectedTab() == 1;
}

std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> TevBrowseExtensionSelection::thumbDataSource() const {
    auto source = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    source->setSortType(0);
    auto info = TevControlAreaDispInfo::dispInfo();
    info->setVisibleQuerySNSUploadFlagButton(host() && host()->sourceListSelectedTab() == 1);
    info->setVisibleDeleteButton(true);
    info->setVisibleFavoriteButton(true);
    source->setControlAreaDispInfo(info);
    auto option = source->thumbViewOption();
    option->setValidInfo(option->validInfo() | TevKV3ThumbnailViewOption::kValidSortType);
    option->setFixedSortType(0);
    // Any type other than 1 means box B, the same rule as in lastSelectedFilesKey.
    source->setVirtualFolder(boxType_ == 1 ? ZRDBVirtualFolder::selectionA() : ZRDBVirtualFolder::selectionB());
    return source;
}

bool TevBrowseExtensionSelection::show() {
    auto h = host();
    if (!h) return true;
    setBrowseReadyOnShow(h->isReady());
    h->setNavigationAreaView(nullptr);
    h->showThumbnailView();
    auto source = thumbDataSource();
    if (auto first = h->firstThumbnailView()) first->setOnlyDisplaySelection(int(boxType_));
    if (browseReadyOnShow()) h->loadRootDataSourceSelectedThumbsWithKey(lastSelectedFilesKey());
    // Registers once even if show runs twice without a hide; a second token would overwrite the
    // first, whose observer could then no longer be removed.
    if (!boxToken_.id)
        boxToken_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            "zrSelectionBoxFilesHadBeenChanged", nullptr, [this](const pf::Notification& n) { selectionBoxFilesChanged(n); });
    // An empty box shows an empty view.
    installDataSource(source);
    return true;
}

bool TevBrowseExtensionSelection::hide() {
    auto h = host();
    if (!h) return true;
    if (browseReadyOnShow()) h->saveRootDataSourceSelectedThumbsWithKey(lastSelectedFilesKey());
    if (auto first = h->firstThumbnailView()) first->setOnlyDisplaySelection(0);
    if (boxToken_.id) {
        pf::NotificationCenter::defaultCenter().removeObserver(boxToken_);
        // Clearing the token lets the next show register again and keeps the destructor from
        // removing it twice.
        boxToken_ = {};
    }
    return true;
}
