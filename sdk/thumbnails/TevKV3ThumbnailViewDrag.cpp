// Thumbnail view: dragging thumbnails out and dropping onto the view.
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include "platform/Path.h"
#include "platform/FileManager.h"
#include "platform/KeyedArchive.h"
#include "platform/ui/Event.h"

#include <unistd.h>

#include <algorithm>

namespace {

// Carries a thumbnail drag from start to drop. The source view writes the positions of its dragged
// thumbnails to a pasteboard, together with its process ID and drag token, and adds file names
// where there are any. A receiving view trusts those positions only after matching them to the
// source view. While the pointer moves, and again at the drop, it picks between merging albums or
// people, reordering its own cells, and moving or copying files into its folder. The delegate may
// answer first at both stages, and dropIndex_ carries the reorder position between them.
bool isPerson(const TevKV3Thumbnail& t) {
    return t.kind() == kTevThumbKindPerson && t.format() == kTevThumbFormatIndividual && t.individualID() != 0;
}

bool isAlbum(const TevKV3Thumbnail& t) { return t.kind() == kTevThumbKindAlbum && t.albumID() != 0; }

} // namespace

// Returns the thumbnail under the pointer if the whole drag can merge into it, else null. All
// dragged items must be of the target's sort, and the target must not be among them: two albums
// over a third album give that album, but an album and a person together give null.
TevKV3ThumbnailRef TevKV3ThumbnailView::mergeTargetOfDrag(const pf::DraggingInfo& info) const
{
    const auto dragged = draggedThumbnailsFromDraggingInfo(info);
    if (dragged.empty())
        return nullptr;
    const std::size_t i = thumbnailIndexAtPoint(convertPoint_fromView(info.draggingLocation, nullptr));
    if (i == kTevNotFound || i >= cells_.size())
        return nullptr;
    TevKV3ThumbnailRef target = cells_[i];
    if (!target)
        return nullptr;
    const bool albums = isAlbum(*target), people = !albums && isPerson(*target);
    if (!albums && !people)
        return nullptr;
    for (const auto& t : dragged)
        if (!t || t == target || (albums ? !isAlbum(*t) : !isPerson(*t)))
            return nullptr;
    return target;
}

// Expects a target from mergeTargetOfDrag, so anything that is not an album is handled as a person
// here. The delegate must agree before anything is merged; without a delegate the merge is
// refused.
bool TevKV3ThumbnailView::mergeDroppedThumbnails(const pf::DraggingInfo& info, const TevKV3ThumbnailRef& target)
{
    const auto dragged = draggedThumbnailsFromDraggingInfo(info);
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    if (!delegate_ || dragged.empty())
        return false;
    if (target->kind() == kTevThumbKindAlbum) {
        if (!delegate_->thumbnailView_willConcatAlbumThumbs_srcThumbnailView_toThumb(this, dragged, source, target))
            return false;
        return concatAlbumThumbsFromArray_srcThumbsView_toThumb(dragged, source, target);
    }
    if (!delegate_->thumbnailView_willConcatIndividualThumbs_srcThumbnailView_toThumb(this, dragged, source, target))
        return false;
    return concatIndividualThumbsFromArray_srcThumbsView_toThumb(dragged, source, target);
}

bool TevKV3ThumbnailView::writeThumbnailsInArray_toPasteboard_additionalDatas(
    const std::vector<TevKV3ThumbnailRef>& thumbnails, const std::shared_ptr<pf::Pasteboard>& pb,
    const pf::Dictionary& additionalDatas)
{
    if (!pb || thumbnails.empty())
        return false;
    // Positions and files are gathered separately. A group adds one index but the path of each
    // member that has one, so a group of three such members plus a single picture gives two
    // indexes and four files.
    auto set = std::make_shared<TevKV3IndexSet>();
    std::vector<std::string> files;
    for (const auto& t : thumbnails) {
        const std::size_t i = indexOfThumbnail(t.get());
        if (i != kTevNotFound)
            set->addIndex(i);
        if (t->kind() == kTevThumbKindGroup) {
            for (const auto& m : t->memberThumbnails())
                if (!m->fullPath().empty())
                    files.push_back(m->fullPath());
        } else if (!t->fullPath().empty()) {
            files.push_back(t->fullPath());
        }
        if (auto partner = t->pairedThumbnail(); partner && t->isPairMain())
            files.push_back(partner->fullPath());
    }
    // Thumbnails that this view doesn't hold add no index. If none is held the write fails, even
    // when file paths were found.
    if (set->count() == 0)
        return false;
    set->setProcessID(std::int64_t(::getpid()));
    set->setSourceToken(dragToken_);
    // Archiving comes before declareTypes, so a failure here leaves the pasteboard untouched.
    auto archive = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(set));
    if (!archive.ok())
        return false;
    std::vector<std::string> types{kTevThumbnailPboardType};
    if (!files.empty())
        types.push_back(pf::kPasteboardTypeFilenames);
    for (const auto& [type, value] : additionalDatas)
        types.push_back(type);
    pb->declareTypes(types);
    pb->setPropertyList_forType(pf::Value(archive.value()), kTevThumbnailPboardType);
    if (!files.empty())
        pb->setFilenames(files);
    for (const auto& [type, value] : additionalDatas)
        if (!pb->setPropertyList_forType(value, type))
            return false;
    return true;
}

// Returns the dragged positions only if the pasteboard data decodes and belongs to the dragging
// source; otherwise null, which callers take to mean a foreign drag. A non-null result therefore
// also guarantees that info.draggingSource is a thumbnail view.
std::shared_ptr<TevKV3IndexSet> TevKV3ThumbnailView::draggedIndexSetFromDraggingInfo(const pf::DraggingInfo& info)
{
    if (!info.pasteboard)
        return nullptr;
    auto plist = info.pasteboard->propertyListForType(kTevThumbnailPboardType);
    if (!plist || plist->type() != pf::Value::Type::Data)
        return nullptr;
    TevKV3IndexSet::registerClass();
    auto r = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TevKV3IndexSet>("TevKV3IndexSet",
                                                                                  plist->dataValue());
    if (!r.ok() || !r.value())
        return nullptr;
    auto setRef = r.value();
    const TevKV3IndexSet& set = *setRef;
    // Only a drag of this process, from a thumbnail view that is still there.
    if (set.processID() != std::int64_t(::getpid()))
        return nullptr;
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    // The token has to agree three ways: the one in the archive, the one the source view reports,
    // and the registry's entry, which must lead back to that same view.
    if (!source || source->dragToken() != set.sourceToken() || viewWithDragToken(set.sourceToken()) != source)
        return nullptr;
    return setRef;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(const pf::DraggingInfo& info)
{
    auto set = draggedIndexSetFromDraggingInfo(info);
    if (!set)
        return {};
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    // The indexes count in the source view, not in this one, so the source has to resolve them. It
    // can't be null here because the index set was accepted.
    return source->thumbnailsAtIndexes(set->toVector());
}

void TevKV3ThumbnailView::startDragFromEvent(const pf::Event&)
{
    auto selected = selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty())
        return;
    auto pb = pf::Pasteboard::pasteboardWithUniqueName();
    if (!writeThumbnails_toPasteboard(selected, pb))
        return;
    // The view has to be findable by its token before the drag begins, or
    // draggedIndexSetFromDraggingInfo would reject its own drag.
    tokenRegistry_register();
    pf::ImageRef image = selected.front()->thumbImage();
    // The drag picture is 64 wide with its proportions kept: 400 x 300 becomes 64 x 48. The lower
    // bound of 1 avoids dividing by a zero width.
    if (image)
        image = image->scaledToSize(pf::Size{64, 64 * image->size().height / std::max(1.0, image->size().width)});
    const std::uint64_t mask = delegate_ ? delegate_->thumbnailView_draggingSourceOperationMaskForLocal(this, true)
                                               .value_or(defaultDraggingSourceOperationMaskForLocal(true))
                                         : defaultDraggingSourceOperationMaskForLocal(true);
    dragPasteboard(pb, image, unsigned(mask));
}

std::uint64_t TevKV3ThumbnailView::defaultDraggingSourceOperationMaskForLocal(bool local) const
{
    // Move has to be offered locally, since reordering in defaultDraggingUpdated is answered with
    // Move or nothing.
    if (local)
        return pf::DragOperationCopy | pf::DragOperationMove | pf::DragOperationGeneric;
    return pf::DragOperationCopy | pf::DragOperationLink | pf::DragOperationGeneric;
}

// Besides returning the operation, this sets dropIndex_, which stays kTevNotFound except when
// reordering. The merge test comes first because its target may lie in the source view itself,
// where the drag would otherwise count as a reorder.
std::uint64_t TevKV3ThumbnailView::defaultDraggingUpdated(pf::DraggingInfo& info)
{
    dropIndex_ = kTevNotFound;
    const auto dragged = draggedIndexSetFromDraggingInfo(info);
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    // Albums onto an album, people onto a person: a merge.
    if (dragged && mergeTargetOfDrag(info)) {
        if (info.sourceOperationMask & pf::DragOperationMove)
            return pf::DragOperationMove;
        return info.sourceOperationMask & pf::DragOperationGeneric;
    }
    if (dragged && source == this) {
        // Reordering inside the view.
        if (!canExchange_)
            return pf::DragOperationNone;
        const pf::Point p = convertPoint_fromView(info.draggingLocation, nullptr);
        const std::size_t i = thumbnailIndexAtPoint(p);
        // Over no cell, the drop goes to the end: with 10 cells, dropIndex_ becomes 10.
        dropIndex_ = i == kTevNotFound ? cells_.size() : i;
        return info.sourceOperationMask & pf::DragOperationMove;
    }
    const std::string dir = dataSource_ ? dataSource_->directoryPath() : std::string();
    if (dir.empty())
        return pf::DragOperationNone;
    if (!dragged && !info.pasteboard->availableTypeFromArray({pf::kPasteboardTypeFilenames}))
        return pf::DragOperationNone;
    // Files into the folder this view shows: move within the volume, copy with Ctrl.
    // Only a mover takes a file's catalogue record along: without one, files are copied.
    const bool copy = (info.modifierFlags & pf::AlternateKeyMask) != 0 || !fileMover_;
    const unsigned wanted = copy ? pf::DragOperationCopy : pf::DragOperationMove;
    // If the wanted operation isn't offered, copying is the fallback. A source that allows only
    // Copy and Link gets Copy although Move was wanted; one without Copy gets nothing.
    if (info.sourceOperationMask & wanted)
        return wanted;
    return info.sourceOperationMask & pf::DragOperationCopy;
}

bool TevKV3ThumbnailView::defaultPerformDragOperation(pf::DraggingInfo& info)
{
    // Evaluated again at the drop, so dropIndex_ fits the final position even if the delegate
    // answered the earlier updates. Past this check, a file drop is known to have a data source
    // with a non-empty folder.
    const auto op = defaultDraggingUpdated(info);
    if (op == pf::DragOperationNone)
        return false;
    if (auto target = mergeTargetOfDrag(info))
        return mergeDroppedThumbnails(info, target);
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    if (source == this) {
        auto thumbs = draggedThumbnailsFromDraggingInfo(info);
        if (thumbs.empty() || !dataSource_)
            return false;
        if (!dataSource_->moveThumbnails_toIndex_inSection(thumbs, dropIndex_, section_))
            return false;
        // The sort kind switches to custom before the data source is taken up again, so that the
        // new order is the one shown.
        arrangement_.sortKind = kTevSortCustom;
        dataSourceDidPrepare(dataSource_);
        if (delegate_)
            delegate_->thumbnailViewDidChangeCustomSortOrder(this);
        return true;
    }
    const std::string dir = dataSource_->directoryPath();
    std::vector<std::string> files;
    if (draggedIndexSetFromDraggingInfo(info)) {
        for (const auto& t : draggedThumbnailsFromDraggingInfo(info))
            if (!t->fullPath().empty())
                files.push_back(t->fullPath());
    } else {
        files = info.pasteboard->filenames();
    }
    std::vector<std::string> taken;
    for (const auto& f : files) {
        const std::string name = pf::path::lastComponent(f);
        // Files already in the destination folder are skipped: with folder /p/a, /p/a/1.jpg is
        // dropped from the list and /p/b/1.jpg stays. Names such as ".." would make the joined
        // path point at a folder instead of a new file in it.
        if (name.empty() || name == "." || name == ".." || pf::path::parent(f) == dir)
            continue;
        taken.push_back(f);
    }
    std::vector<std::string> failed;
    if (op == pf::DragOperationMove && fileMover_) {
        failed = fileMover_(taken, dir);
    } else {
        auto& fm = pf::FileManager::defaultManager();
        for (const auto& f : taken)
            if (!fm.copyItemAtPath_toPath(f, pf::path::join(dir, pf::path::lastComponent(f))))
                failed.push_back(f);
    }
    // True if at least one file got through. With five files and two failures, the delegate hears
    // of both the failure and the success. With nothing left to transfer, 0 < 0 is false and
    // neither is reported.
    const bool any = failed.size() < taken.size();
    // Set before the delegate calls, which for a success pass only the view and not the folder.
    lastFileOperationDirectory_ = dir;
    if (delegate_) {
        if (!failed.empty()) {
            if (op == pf::DragOperationMove)
                delegate_->thumbnailView_didFailMoveFileInArray(this, failed);
            else
                delegate_->thumbnailView_didFailCopyFileInArray(this, failed);
        }
        if (any) {
            if (op == pf::DragOperationMove)
                delegate_->thumbnailViewDidMoveFile(this);
            else
                delegate_->thumbnailViewDidCopyFile(this);
        }
    }
    return any;
}

unsigned TevKV3ThumbnailView::draggingEntered(pf::DraggingInfo& info) { return draggingUpdated(info); }

unsigned TevKV3ThumbnailView::draggingUpdated(pf::DraggingInfo& info)
{
    // An answer of zero still counts as an answer and refuses the drop; only nullopt leads to the
    // default.
    if (delegate_)
        if (auto answer = delegate_->thumbnailView_draggingUpdated(this, info))
            return unsigned(*answer);
    return unsigned(defaultDraggingUpdated(info));
}

void TevKV3ThumbnailView::draggingExited()
{
    dropIndex_ = kTevNotFound;
    if (delegate_)
        delegate_->thumbnailView_draggingExited(this);
}

bool TevKV3ThumbnailView::performDragOperation(pf::DraggingInfo& info)
{
    bool done = false;
    if (delegate_) {
        if (auto answer = delegate_->thumbnailView_performDragOperation(this, info))
            done = *answer;
        else
            done = defaultPerformDragOperation(info);
        // Called whether or not the drop succeeded, and also when the delegate performed it
        // itself.
        delegate_->thumbnailView_didPerformDragOperation(this, info);
    } else {
        done = defaultPerformDragOperation(info);
    }
    return done;
}
