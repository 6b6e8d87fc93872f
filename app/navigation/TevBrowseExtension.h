// TevBrowseExtension: a page that fills the browse window's document area while
// the browse function shows a source-list row (photos, albums, people, last
// import, a device ...).
//
// The browse window owns the current view and is the only sender of these
// operations, except setBrowse and setFromGuide, which the source list sends when
// it makes a view. show, hide and the browse accessors are required; every other
// hook is optional: a query answers std::nullopt when the view does not take part
// ("does not respond") and a notice is an empty virtual. The browse window reads
// the answers through the helpers at the end of this file, which apply the rules
// for a silent view (a missing capability counts as YES, except library group
// thumbnails, which a view must ask for).
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace pf {
struct Event;
class Menu;
class MenuItem;
class View;
struct DraggingInfo;
} // namespace pf

class ZRBrowsWindowController;
class TevKV3ThumbnailView;
class TevKV3Thumbnail;
class TevKV3ThumbnailDataSource;
class TevSectionHeaderView;
class TevInlineTextEditor;
class TevNavigationBarView;

class TevBrowseExtension : public pf::Object {
public:
    std::string className() const override { return "TevBrowseExtension"; }

    // Required.
    virtual bool show() = 0;
    virtual bool hide() = 0;
    // The hosting browse window; not retained.
    ZRBrowsWindowController* browse() const { return browse_; }
    virtual void setBrowse(ZRBrowsWindowController* browse) { browse_ = browse; }

    // Optional hooks, numbered as the browse window sends them.
    /* 5 */ virtual void showThumbnailsWithDate_andDate(const std::optional<pf::Date>& first, const std::optional<pf::Date>& last) { (void)first; (void)last; }
    /* 6 */ virtual void thumbnailSectionHeaderDidCreate_section(TevSectionHeaderView& header, std::int64_t section) { (void)header; (void)section; }
    /* 7 */ virtual void browseWindowControllerAddedThumbnailView() {}
    /* 8 */ virtual void selectedTabDidChanged() {}
    /* 9 */ virtual std::optional<std::uint64_t> thumbnailView_draggingSourceOperationMaskForLocal(TevKV3ThumbnailView&, bool local) { (void)local; return std::nullopt; }
    /* 10 */ virtual std::optional<std::uint64_t> thumbnailView_draggingUpdated(TevKV3ThumbnailView&, pf::DraggingInfo&) { return std::nullopt; }
    /* 11 */ virtual std::optional<bool> thumbnailView_performDragOperation(TevKV3ThumbnailView&, pf::DraggingInfo&) { return std::nullopt; }
    /* 12 */ virtual void thumbnailViewReloaded(TevKV3ThumbnailView&) {}
    /* 13 */ virtual void showSuggestion(pf::Object* sender) { (void)sender; }
    /* 14 */ virtual void thumbnailView_clickedSelectPersonOfThumbnail(TevKV3ThumbnailView&, TevKV3Thumbnail&) {}
    /* 15 */ virtual void thumbnailView_beginInlineEdit_thumbnail_withEditor(TevKV3ThumbnailView&, std::int64_t value, TevKV3Thumbnail&, TevInlineTextEditor&) { (void)value; }
    /* 16 */ virtual void thumbnailView_endInlineEdit_thumbnail_withEditor_accept(TevKV3ThumbnailView&, std::int64_t value, TevKV3Thumbnail&, TevInlineTextEditor&, bool accept) { (void)value; (void)accept; }
    /* 17 */ virtual std::optional<bool> browseExtensionWillRefresh() { return std::nullopt; }
    /* 18 */ virtual void refresh(pf::Object* sender) { (void)sender; }
    // nullopt: not implemented; a held null pointer: implemented, no data source.
    /* 19 */ virtual std::optional<std::shared_ptr<TevKV3ThumbnailDataSource>> pluginThumbnailDataSource() { return std::nullopt; }
    /* 20 */ virtual void sectionHeaderEditedLabel_section(TevSectionHeaderView& header, std::uint64_t section) { (void)header; (void)section; }
    /* 21 */ virtual std::optional<bool> isAllowOpenEdit() { return std::nullopt; }
    /* 22 */ virtual std::optional<bool> isAllowOpenPlugin(long commandTag) { (void)commandTag; return std::nullopt; }
    /* 23 */ virtual std::optional<std::shared_ptr<pf::View>> browseExtensionToolbarView() { return std::nullopt; }
    /* 24 */ virtual std::optional<std::int64_t> maxThumbnailSize() { return std::nullopt; }
    /* 25 */ virtual void pluginWillStart() {}
    /* 26 */ virtual std::optional<std::shared_ptr<TevNavigationBarView>> createDeepThumbnailDataSourceNavigationBarViewWithDataSource(TevKV3ThumbnailDataSource&) { return std::nullopt; }
    /* 27 */ virtual void thumbnailViewDidPrepareDataSource(TevKV3ThumbnailView&) {}
    /* 28 */ virtual std::optional<bool> doFileDelete(pf::Object* sender) { (void)sender; return std::nullopt; }
    /* 29 */ virtual void thumbnailView_thumbSizeChangedWithOldSize(TevKV3ThumbnailView&, const pf::Size& oldSize) { (void)oldSize; }
    /* 30 */ virtual std::optional<bool> browseExtensionCanChangeThumbSize() { return std::nullopt; }
    // nullopt: not implemented; a held null menu: implemented, no menu.
    /* 31 */ virtual std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView&, const pf::Event&) { return std::nullopt; }
    /* 32 */ virtual void thumbnailViewPushedFaceThumbButton(TevKV3ThumbnailView&) {}
    /* 33 */ virtual std::optional<bool> browseExtensionSupportProperty() { return std::nullopt; }
    /* 34 */ virtual std::optional<bool> browseExtensionSelectionBox() { return std::nullopt; }
    /* 35 */ virtual std::optional<bool> browseExtensionSupportRotateThumbnail() { return std::nullopt; }
    /* 36 */ virtual void browseExtensionBackToBrowse() {}
    /* 37 */ virtual void browseExtensionThumbnailViewOptionChanged(TevKV3ThumbnailView&) {}
    // Answers whether the view decided; `enabled` comes preset to YES.
    /* 38 */ virtual std::optional<bool> browseExtensionValidateMenuItem_enabled(pf::MenuItem&, bool& enabled) { (void)enabled; return std::nullopt; }
    /* 39 */ virtual void setFromGuide(bool fromGuide) { (void)fromGuide; }
    /* 40 */ virtual std::optional<bool> browseExtensionSupportLibraryGroup() { return std::nullopt; }
    /* 41 */ virtual std::optional<bool> browseExtensionSupportRawJpegGroup() { return std::nullopt; }
    /* 42 */ virtual std::optional<bool> browseExtensionWillChangeManagementType(std::int64_t newType) { (void)newType; return std::nullopt; }

    // Whether the browse window was ready when show arrived; views restore their
    // selection and count their usage only then.
    bool browseReadyOnShow() const { return browseReadyOnShow_; }
    void setBrowseReadyOnShow(bool on) { browseReadyOnShow_ = on; }

private:
    ZRBrowsWindowController* browse_ = nullptr;
    bool browseReadyOnShow_ = false;
};

using TevBrowseExtensionRef = std::shared_ptr<TevBrowseExtension>;

// How the browse window reads the optional answers. A null view counts as silent.
namespace TevBrowseExtensionAnswer {

inline constexpr std::int64_t kDefaultMaxThumbnailSize = 640;
// The fixed sizes of the size-step commands, smallest first.
inline constexpr std::array<std::int64_t, 7> kThumbnailSizeSteps{60, 80, 160, 240, 320, 480, kDefaultMaxThumbnailSize};

// A BOOL capability: YES when the view does not answer (hooks 17, 21, 22, 30, 33, 34, 35).
bool capability(const std::optional<bool>& answer);
bool willRefresh(TevBrowseExtension* view);
bool allowOpenEdit(TevBrowseExtension* view);
bool allowOpenPlugin(TevBrowseExtension* view, long commandTag);
bool canChangeThumbSize(TevBrowseExtension* view);
bool supportProperty(TevBrowseExtension* view);
bool selectionBox(TevBrowseExtension* view);
bool supportRotateThumbnail(TevBrowseExtension* view);
// Management-type change: NO cancels it.
bool willChangeManagementType(TevBrowseExtension* view, std::int64_t newType);
// Hook 24: the answer, or 640.
std::int64_t maxThumbnailSize(TevBrowseExtension* view);
// The size-increment command: below 640 the next of 60, 80, 160, 240, 320, 480,
// 640; from 640 on the view's maximum when it exceeds 640, else unchanged.
std::int64_t nextThumbnailSize(TevBrowseExtension* view, std::int64_t current);
// The size-decrement command: the next smaller fixed size (640 from above it); 60 and less stay.
std::int64_t previousThumbnailSize(std::int64_t current);
// Library group thumbnails: only when the view answers YES, the browse function
// shows thumbnails and "TevUDDontCreateGroupThumb" is off.
bool createLibraryGroups(TevBrowseExtension* view, bool browseThumbnailMode, bool dontCreateGroupThumb);
// RAW+JPEG groups: the user's setting, off in the "album" tab (2) and when the view answers NO.
bool createRawJpegGroups(TevBrowseExtension* view, bool userSetting, long navigationTab);
// Hook 28: YES when the view deleted what it shows.
bool didFileDelete(TevBrowseExtension* view, pf::Object* sender);
// Hook 38: whether the view decided the item; `enabled` then holds its state.
bool validateMenuItem(TevBrowseExtension* view, pf::MenuItem& item, bool& enabled);
// Hook 23: the tool view, null when none.
std::shared_ptr<pf::View> toolbarView(TevBrowseExtension* view);

} // namespace TevBrowseExtensionAnswer
