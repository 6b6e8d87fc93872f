// Thumbnail view: selection, check marks and permanent links.
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include "platform/NotificationCenter.h"

#include <algorithm>
#include <unordered_set>

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailView::selectedThumbnailsSetIgnoreFilter(bool ignoreFilter) const
{
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& t : thumbnailsIgnoreFilter(ignoreFilter))
        if (t->isSelected())
            out.push_back(t);
    return out;
}

std::vector<std::size_t> TevKV3ThumbnailView::selectedThumbnailsIndexesIgnoreFilter(bool ignoreFilter) const
{
    std::vector<std::size_t> out;
    const auto list = thumbnailsIgnoreFilter(ignoreFilter);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->isSelected())
            out.push_back(i);
    return out;
}

TevKV3ThumbnailRef TevKV3ThumbnailView::lastHitThumbnail() const
{
    auto t = lastHit_.lock();
    if (t && indexOfThumbnail(t.get()) != kTevNotFound)
        return t;
    return nullptr;
}

std::size_t TevKV3ThumbnailView::lastHitThumbnailIndex() const
{
    auto t = lastHit_.lock();
    return t ? indexOfThumbnail(t.get()) : kTevNotFound;
}

void TevKV3ThumbnailView::notifySelectionChanged(bool post, bool selected)
{
    setNeedsDisplay();
    if (post) {
        pf::Dictionary info;
        if (auto hit = lastHitThumbnail()) {
            info[kThumbObjectKey] = pf::Value(hit);
            info[kThumbFullpathKey] = pf::Value(hit->fullPath());
        }
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            selected ? kSelectThumbObjectNotification : kUnselectThumbObjectNotification, this, info);
    }
    if (delegate_)
        delegate_->selectedThumbnailsChangedInView(this);
}

void TevKV3ThumbnailView::selectThumbnail_expandSelection_postNotification(const TevKV3ThumbnailRef& thumbnail,
                                                                           bool expand, bool postNotification)
{
    if (!thumbnail)
        return;
    selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification({thumbnail}, thumbnail, expand,
                                                                         postNotification);
}

void TevKV3ThumbnailView::selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
    const std::vector<TevKV3ThumbnailRef>& thumbnails, const TevKV3ThumbnailRef& hit, bool expand,
    bool postNotification)
{
    if (!dataSource_)
        return;
    if (!expand)
        for (const auto& t : dataSource_->allItems())
            t->setSelected(false);
    for (const auto& t : thumbnails)
        if (t)
            t->setSelected(true);
    if (hit) {
        lastHit_ = hit;
        anchor_ = indexOfThumbnail(hit.get());
    } else if (!thumbnails.empty()) {
        lastHit_ = thumbnails.back();
        anchor_ = indexOfThumbnail(thumbnails.back().get());
    }
    notifySelectionChanged(postNotification, true);
}

void TevKV3ThumbnailView::selectThumbnailsAtIndexes_expandSelection_postNotification(
    const std::vector<std::size_t>& indexes, bool expand, bool postNotification)
{
    auto thumbs = thumbnailsAtIndexes(indexes);
    selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
        thumbs, thumbs.empty() ? nullptr : thumbs.back(), expand, postNotification);
}

void TevKV3ThumbnailView::selectAll()
{
    selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(cells_, lastHitThumbnail(), true, true);
}

void TevKV3ThumbnailView::unselectAll() { unselectAllWithPostNotification(true); }

void TevKV3ThumbnailView::unselectAllWithPostNotification(bool post)
{
    if (!dataSource_)
        return;
    dataSource_->unselectAllInView(this);
    lastHit_.reset();
    anchor_ = kTevNotFound;
    notifySelectionChanged(post, false);
}

bool TevKV3ThumbnailView::isThumbSelected() const
{
    return std::any_of(cells_.begin(), cells_.end(), [](const TevKV3ThumbnailRef& t) { return t->isSelected(); });
}

std::string TevKV3ThumbnailView::getFirstSelectedThumbFullPath() const
{
    for (const auto& t : cells_)
        if (t->isSelected())
            return t->kind() == kTevThumbKindGroup && !t->memberThumbnails().empty()
                       ? t->memberThumbnails().front()->fullPath()
                       : t->fullPath();
    return {};
}

std::string TevKV3ThumbnailView::getFirstSelectedThumbFullPathAndUnselectOther()
{
    TevKV3ThumbnailRef first;
    for (const auto& t : cells_)
        if (t->isSelected()) {
            first = t;
            break;
        }
    if (!first)
        return {};
    selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification({first}, first, false, false);
    return getFirstSelectedThumbFullPath();
}

void TevKV3ThumbnailView::setCheckedPathArray(const std::vector<std::string>& paths)
{
    if (!dataSource_)
        return;
    std::unordered_set<std::string> wanted(paths.begin(), paths.end());
    for (const auto& t : dataSource_->allItems())
        t->setChecked(!t->fullPath().empty() && wanted.count(t->imageOriginalPath()) != 0);
    setNeedsDisplay();
}

std::vector<std::string> TevKV3ThumbnailView::getCheckedOriginalThumbFullPath() const
{
    std::vector<std::string> out;
    for (const auto& t : thumbnailsIgnoreFilter(true))
        if (t->isChecked() && !t->fullPath().empty())
            out.push_back(t->imageOriginalPath());
    return out;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailView::checkedThumbObjIgnoreFilter(bool ignoreFilter) const
{
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& t : thumbnailsIgnoreFilter(ignoreFilter))
        if (t && t->isChecked())
            out.push_back(t);
    return out;
}

std::vector<TevThumbPermanentLinkRef> TevKV3ThumbnailView::permanentLinksWithThumbnails(
    const std::vector<TevKV3ThumbnailRef>& thumbnails) const
{
    std::vector<TevThumbPermanentLinkRef> out;
    for (const auto& t : thumbnails)
        if (t) {
            auto l = t->permanentLink();
            if (l->validField())
                out.push_back(l);
        }
    return out;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailView::thumbnailsWithPermanentLinks_ignoreFilter(
    const std::vector<TevThumbPermanentLinkRef>& links, bool ignoreFilter) const
{
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& t : thumbnailsIgnoreFilter(ignoreFilter))
        for (const auto& l : links)
            if (l && l->matchesThumbnail(*t)) {
                out.push_back(t);
                break;
            }
    return out;
}
