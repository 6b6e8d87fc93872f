// The browse window's side of the library browse views: the remembered selection
// of the root data source.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "platform/KeyedArchive.h"
#include "platform/UserDefaults.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevThumbPermanentLink.h"

// Keeps the selection of the root data source between runs, as an archived array of permanent
// links in the user defaults. Loading puts the links into a new state and pushes it only while the
// state stack is empty, so a state already there is not covered.
void ZRBrowsWindowController::loadRootDataSourceSelectedThumbsWithKey(const std::string& key) {
    const pf::Data data = defaults_->dataForKey(key);
    if (data.empty() || docViewStateStack_->count() != 0) return;
    // The archive names this class, so it is registered before the reading.
    TevThumbPermanentLink::registerClass();
    auto root = pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromData({"TevThumbPermanentLink"}, data);
    if (!root.ok() || !root.value().isArray()) return;
    auto state = std::make_shared<TevDocumentViewState>();
    state->setSelectedThumbPermLinks(root.value());
    docViewStateStack_->pushState(state);
}

void ZRBrowsWindowController::saveRootDataSourceSelectedThumbsWithKey(const std::string& key) {
    pf::Array links;
    if (!thumbsDataSourceArray_.empty() && thumbsDataSourceArray_.front()) {
        const auto& root = thumbsDataSourceArray_.front();
        // Ignores the filter, so selected files hidden by it are kept too.
        for (const auto& link : root->permanentLinksWithThumbnails(root->selectedThumbnailsSetIgnoreFilter(true)))
            if (link) links.push_back(pf::Value(link));
    }
    // Without a selection an empty array is stored, which replaces the older one.
    auto data = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(links));
    if (!data.ok()) return;
    defaults_->setObject_forKey(pf::Value(data.value()), key);
    defaults_->synchronize();
}
