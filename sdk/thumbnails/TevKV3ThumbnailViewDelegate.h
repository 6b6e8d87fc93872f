// TevKV3ThumbnailViewDelegate: what a thumbnail view tells and asks its delegate.
// Every call is optional: a hook's default does nothing, and a question's default
// answers nullopt ("does not answer"), after which the view uses its own behaviour.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Image;
using ImageRef = std::shared_ptr<Image>;
class Menu;
struct Event;
struct DraggingInfo;
}
class TevKV3ThumbnailView;
class TevKV3Thumbnail;
class TevInlineTextEditor;
using TevKV3ThumbnailRef = std::shared_ptr<TevKV3Thumbnail>;

class TevKV3ThumbnailViewDelegate {
public:
    virtual ~TevKV3ThumbnailViewDelegate() = default;

    // Loading.
    virtual void thumbnailViewDidPrepareDataSource(TevKV3ThumbnailView*) {}
    virtual void thumbnailViewReloaded(TevKV3ThumbnailView*) {}
    virtual void thumbnailViewDidAdjustFrameSize(TevKV3ThumbnailView*) {}
    // Every thumbnail of the view has been loaded once (pictures and data).
    virtual void thumbnailViewDidFinishLoading(TevKV3ThumbnailView*) {}

    // The view became its window's first responder.
    virtual void thumbnailViewBecomeFirstResponder(TevKV3ThumbnailView*) {}

    // Selection and order.
    virtual void selectedThumbnailsChangedInView(TevKV3ThumbnailView*) {}
    virtual void thumbnailViewDidChangeCustomSortOrder(TevKV3ThumbnailView*) {}
    virtual void thumbnailViewDidChangeSortKind(TevKV3ThumbnailView*) {}

    // File operations inside a view (drops that copy or move files into its folder).
    virtual void thumbnailView_didFailCopyFileInArray(TevKV3ThumbnailView*, const std::vector<std::string>&) {}
    virtual void thumbnailView_didFailMoveFileInArray(TevKV3ThumbnailView*, const std::vector<std::string>&) {}
    // The argument answers directoryPath (the destination folder).
    virtual void thumbnailViewDidCopyFile(TevKV3ThumbnailView*) {}
    virtual void thumbnailViewDidMoveFile(TevKV3ThumbnailView*) {}

    // Editing and size.
    virtual void thumbnailView_beginInlineEdit_thumbnail_withEditor(TevKV3ThumbnailView*, std::int64_t,
                                                                    const TevKV3ThumbnailRef&, TevInlineTextEditor*) {}
    virtual void thumbnailView_endInlineEdit_thumbnail_withEditor_accept(TevKV3ThumbnailView*, std::int64_t,
                                                                         const TevKV3ThumbnailRef&,
                                                                         TevInlineTextEditor*, bool) {}
    virtual void thumbnailView_thumbSizeChangedWithOldSize(TevKV3ThumbnailView*, const pf::Size&) {}
    virtual std::optional<bool> thumbnailViewShouldCreateLibraryGroup_withResult(TevKV3ThumbnailView*, bool)
    {
        return std::nullopt;
    }

    // Buttons inside a thumbnail.
    virtual void thumbnailView_clickedFavoriteFlagOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailView_clickedUploadFlagOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailView_clickedRotateOfThumbnail_isLeft(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&, bool) {}
    virtual void thumbnailView_clickedLinkSoundOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailView_clickedGroupMovieButtonOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailView_clickedColorMarkOfThumbnail_markNumber(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&,
                                                                      int) {}
    virtual void thumbnailView_clickedSelectionAOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailView_clickedSelectionBOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailView_clickedSelectPersonOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailView_clickedEditButtonOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailView_clickedOptionalLine1OfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailView_clickedOptionalLine2OfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailView_clickedRemoveButtonOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&) {}
    virtual void thumbnailViewPushedFaceThumbButton(TevKV3ThumbnailView*) {}

    // Drawing: a picture of the delegate's own drawn in place of the thumbnail's
    // (nil: the thumbnail's), and a call after each cell is drawn (its graphics state).
    virtual pf::ImageRef thumbnailView_needThumbnailImageForSize_withThumbnail_index(TevKV3ThumbnailView*,
                                                                                     const pf::Size&,
                                                                                     const TevKV3ThumbnailRef&,
                                                                                     std::size_t)
    {
        return nullptr;
    }
    virtual void thumbnailView_didDrawThumbnail_index(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&, std::size_t) {}
    // After each draw: the first and last thumbnails of the view's visible rectangle.
    virtual void thumbnailView_drawThumb_toThumb(TevKV3ThumbnailView*, const TevKV3ThumbnailRef&, const TevKV3ThumbnailRef&) {}

    // Menus.
    virtual std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView*,
                                                                                    const pf::Event&)
    {
        return std::nullopt;
    }

    // Dragging; unanswered questions fall back to the view's default behaviour
    // (defaultDraggingSourceOperationMaskForLocal and its kin).
    virtual std::optional<std::uint64_t> thumbnailView_draggingSourceOperationMaskForLocal(TevKV3ThumbnailView*, bool)
    {
        return std::nullopt;
    }
    virtual std::optional<std::uint64_t> thumbnailView_draggingUpdated(TevKV3ThumbnailView*, pf::DraggingInfo&)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> thumbnailView_performDragOperation(TevKV3ThumbnailView*, pf::DraggingInfo&)
    {
        return std::nullopt;
    }
    virtual void thumbnailView_didPerformDragOperation(TevKV3ThumbnailView*, pf::DraggingInfo&) {}
    // Album or person thumbnails dropped onto another album or person (the target):
    // YES lets the view merge them into it; a delegate that does not answer refuses.
    virtual bool thumbnailView_willConcatAlbumThumbs_srcThumbnailView_toThumb(TevKV3ThumbnailView*,
                                                                              const std::vector<TevKV3ThumbnailRef>&,
                                                                              TevKV3ThumbnailView*,
                                                                              const TevKV3ThumbnailRef&)
    {
        return false;
    }
    virtual bool thumbnailView_willConcatIndividualThumbs_srcThumbnailView_toThumb(TevKV3ThumbnailView*,
                                                                                   const std::vector<TevKV3ThumbnailRef>&,
                                                                                   TevKV3ThumbnailView*,
                                                                                   const TevKV3ThumbnailRef&)
    {
        return false;
    }
    virtual void thumbnailView_draggingExited(TevKV3ThumbnailView*) {}
};
