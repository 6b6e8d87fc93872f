/*
 * Holds the items of a thumbnail grid and turns them into the sections a view shows. A listing
 * enters through setPreparedThumbnails, setPreviewThumbnails or replaceThumbnails, is kept flat in
 * items_, and rearrange then pairs, groups, sorts and splits it into sections_. Each section holds
 * its full list and the filtered part of it; a filter change rebuilds only the filtered part,
 * while a change of order, grouping or split runs rearrange again. The index, path and link
 * queries read sections_, so they answer for the last arrangement, and generation_ goes up
 * whenever that arrangement or its filtering is redone.
 */
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"

#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include "platform/Path.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <unordered_set>

namespace {

// The bits add up: a type passes when one of the set bits covers it. With mask 0x06, types 1 and 8
// pass (bits 0x02 and 0x04) and type 5 does not, as it needs 0x40. A mask of -1 lets every type
// through, a mask of 0 none.
bool typeMatchesMask(int t, long mask)
{
    if (mask == -1)
        return true;
    auto in = [t](std::initializer_list<int> codes) { return std::find(codes.begin(), codes.end(), t) != codes.end(); };
    if ((mask & 0x02) && in({1, 2, 6, 21, 27}))
        return true;
    if ((mask & 0x04) && t == 8)
        return true;
    if ((mask & 0x08) && in({3, 18, 19}))
        return true;
    if ((mask & 0x10) && t == 20)
        return true;
    if ((mask & 0x20) && in({4, 16, 17}))
        return true;
    if ((mask & 0x40) && t == 5)
        return true;
    if ((mask & 0x80) && in({7, 22}))
        return true;
    // 256: pictures a panorama can be made of (still images and RAW files);
    // 1024: JPEG pictures only.
    if ((mask & 0x100) && in({1, 2, 6, 8, 21, 27}))
        return true;
    if ((mask & 0x400) && in({1, 27}))
        return true;
    return false;
}

std::string displayName(const TevKV3Thumbnail& t) { return t.title().empty() ? t.fileName() : t.title(); }

// The date used for sorting: the shooting date, else the update date converted to the same number
// form so that both kinds compare with each other. 0 means neither is known, which places the item
// first in ascending order.
std::uint64_t dateKey(const TevKV3Thumbnail& t)
{
    if (t.shootingDateTime())
        return t.shootingDateTime();
    if (t.modificationDate() > 0)
        return TevKV3Date::ullValueWithDate(pf::Date::fromUnix(t.modificationDate()));
    return 0;
}

// Folder and name without the extension, in lower case, so that "/p/A1.JPG" and "/p/a1.raw" give
// the same key "/p/a1". The folder is part of the key, so files of the same name in different
// folders stay apart.
std::string stemKey(const TevKV3Thumbnail& t)
{
    std::string p = pf::path::withoutExtension(t.fullPath());
    for (auto& c : p)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return p;
}

} // namespace

// Each test can only refuse, so a file must pass them all. Folders, albums and groups are settled
// before the file tests, because those tests read facts of a single file.
bool TevKV3ThumbnailFilter::accepts(const TevKV3Thumbnail& t) const
{
    const int kind = t.kind();
    if (kind == kTevThumbKindDirectory)
        return showSubFolder;
    if (kind == kTevThumbKindAlbum || kind == kTevThumbKindPerson) {
        // A person item that has a path and a format other than kTevThumbFormatIndividual does not
        // return here: it goes on to the file tests below like a picture.
        if (t.fullPath().empty() || kind == kTevThumbKindAlbum || t.format() == kTevThumbFormatIndividual)
            return true;
    }
    if (kind == kTevThumbKindGroup) {
        // A group stays visible as long as one member passes, and the members are judged by this
        // same method. A group without members is accepted.
        for (const auto& m : t.memberThumbnails())
            if (m && accepts(*m))
                return true;
        return t.memberThumbnails().empty();
    }
    if (!typeMatchesMask(t.fileType(), displayFileType))
        return false;
    if (colorMarkSelectionFlag != 0) {
        const int m = t.colorMark();
        // Marks 1, 2 and 3 become bits 1, 2 and 4, and an unmarked item uses the "no mark" bit. A
        // flag of 5 thus shows marks 1 and 3 and refuses mark 2, since 5 & 2 is 0.
        const unsigned bit = (m >= 1 && m <= 3) ? (1u << (m - 1)) : unsigned(kTevColorMarkFilterNoMark);
        if (!(colorMarkSelectionFlag & bit))
            return false;
    }
    if (snsUploadFlagVisibility == 1 && t.snsUploadFlag() == 0)
        return false;
    if (onlyFavorite && !t.isFavorite())
        return false;
    // The box bits are tested with "or": onlySelection 3 accepts a file that is in box A, in box B
    // or in both.
    if (onlySelection != 0 && !(t.selectionBoxFlags() & onlySelection))
        return false;
    if (!displayTypes.empty()) {
        const std::string f = t.formatName();
        if (std::find(displayTypes.begin(), displayTypes.end(), f) == displayTypes.end())
            return false;
    }
    return true;
}

TevKV3ThumbnailDataSource::TevKV3ThumbnailDataSource()
    : dispInfo_(std::make_shared<TevControlAreaDispInfo>()), option_(std::make_shared<TevKV3ThumbnailViewOption>())
{
}

TevKV3ThumbnailDataSource::~TevKV3ThumbnailDataSource() = default;

std::size_t TevKV3ThumbnailDataSource::numberOfSectionsForView(TevKV3ThumbnailView*) const
{
    // A view gets at least one section even before the first arrangement. Asking for the contents
    // of that section is harmless: the count below gives 0 for a section that is not in sections_.
    return sections_.empty() ? 1 : sections_.size();
}

std::size_t TevKV3ThumbnailDataSource::numberOfThumbnailsForView_inSection_ignoreFilter(TevKV3ThumbnailView*,
                                                                                    std::size_t section,
                                                                                    bool ignoreFilter) const
{
    if (section >= sections_.size())
        return 0;
    return ignoreFilter ? sections_[section].all.size() : sections_[section].filtered.size();
}

TevKV3ThumbnailRef TevKV3ThumbnailDataSource::thumbnailAtIndex_inSection_forView_ignoreFilter(
    std::size_t index, std::size_t section, TevKV3ThumbnailView*, bool ignoreFilter) const
{
    if (section >= sections_.size())
        return nullptr;
    const auto& list = ignoreFilter ? sections_[section].all : sections_[section].filtered;
    return index < list.size() ? list[index] : nullptr;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSource::thumbnailsInSection_ignoreFilter(std::size_t section,
                                                                                           bool ignoreFilter) const
{
    if (section >= sections_.size())
        return {};
    return ignoreFilter ? sections_[section].all : sections_[section].filtered;
}

// Joins the sections in display order. ignoreFilter lifts the filter only: the hidden half of a
// RAW+JPEG pair and the members of a closed group are not in sections_ at all, so they are missing
// here either way.
std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSource::allThumbnailsIgnoreFilter(bool ignoreFilter) const
{
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& s : sections_) {
        const auto& list = ignoreFilter ? s.all : s.filtered;
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

// Compares object identity, not path: a thumbnail from an earlier listing of the same file is not
// found and gives kTevNotFound.
std::size_t TevKV3ThumbnailDataSource::sectionOfThumbnail_inView_ignoreFilter(const TevKV3Thumbnail* t,
                                                                             TevKV3ThumbnailView*,
                                                                             bool ignoreFilter) const
{
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& list = ignoreFilter ? sections_[s].all : sections_[s].filtered;
        for (const auto& x : list)
            if (x.get() == t)
                return s;
    }
    return kTevNotFound;
}

std::size_t TevKV3ThumbnailDataSource::indexOfThumbnail_inSection_ignoreFilter(const TevKV3Thumbnail* t,
                                                                              std::size_t section,
                                                                              bool ignoreFilter) const
{
    if (section >= sections_.size())
        return kTevNotFound;
    const auto& list = ignoreFilter ? sections_[section].all : sections_[section].filtered;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == t)
            return i;
    return kTevNotFound;
}

// The indexes come out in ascending order whatever the order of thumbs, since the section's list
// is walked and the set only answers membership. Items that are not in the section are passed
// over.
std::vector<std::size_t> TevKV3ThumbnailDataSource::indexesOfThumbnailsInSet_inSection_view_ignoreFilter(
    const std::vector<TevKV3ThumbnailRef>& thumbs, std::size_t section, TevKV3ThumbnailView*,
    bool ignoreFilter) const
{
    std::vector<std::size_t> out;
    if (section >= sections_.size())
        return out;
    std::unordered_set<const TevKV3Thumbnail*> wanted;
    for (const auto& t : thumbs)
        wanted.insert(t.get());
    const auto& list = ignoreFilter ? sections_[section].all : sections_[section].filtered;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (wanted.count(list[i].get()))
            out.push_back(i);
    return out;
}

bool TevKV3ThumbnailDataSource::namesSections() const
{
    return splitType_ == kTevSplitShootingDate || splitType_ == kTevSplitAlbum;
}

// No value means that the split type has no headings or that the section does not exist. An empty
// name can still come back, from the single section made for an empty listing.
std::optional<std::string> TevKV3ThumbnailDataSource::sectionName(std::size_t section) const
{
    if (!namesSections() || section >= sections_.size())
        return std::nullopt;
    return sections_[section].name;
}

TevKV3ThumbnailRef TevKV3ThumbnailDataSource::thumbnailWithPath_ignoreFilter(const std::string& path,
                                                                           bool ignoreFilter) const
{
    for (const auto& s : sections_)
        for (const auto& t : ignoreFilter ? s.all : s.filtered)
            if (t->fullPath() == path)
                return t;
    return nullptr;
}

// Loads and arranges in one go on the calling thread. The cancel flag is cleared first, so that a
// cancel meant for an earlier load does not carry over to this one.
void TevKV3ThumbnailDataSource::prepareForThumbnailView(TevKV3ThumbnailView*)
{
    cancelled_ = false;
    setPreparedThumbnails(loadThumbnails());
}

namespace {
// Path and all four catalogue IDs together, such as "/p/a.jpg#12#0#0#7". The IDs keep apart items
// that share a path, for example two faces of one file, and items that have no path.
std::string markKey(const TevKV3Thumbnail& t, const std::string& path)
{
    return path + "#" + std::to_string(t.fileID()) + "#" + std::to_string(t.albumID()) + "#" +
           std::to_string(t.individualID()) + "#" + std::to_string(t.faceID());
}
} // namespace

// Keeps the selection and check marks of items listed again (same path or ID).
void TevKV3ThumbnailDataSource::carryMarks(const std::vector<TevKV3ThumbnailRef>& from,
                                           const std::vector<TevKV3ThumbnailRef>& to,
                                           const std::unordered_set<const TevKV3Thumbnail*>& skip)
{
    // Only items with a mark are recorded, so an item without an entry keeps the marks it already
    // has instead of being cleared.
    std::map<std::string, std::pair<bool, bool>> marks;
    for (const auto& t : from)
        if (t->isSelected() || t->isChecked())
            marks[markKey(*t, t->permanentLink()->path())] = {t->isSelected(), t->isChecked()};
    if (marks.empty())
        return;
    for (const auto& t : to) {
        if (skip.count(t.get()))
            continue;
        auto it = marks.find(markKey(*t, t->fullPath()));
        if (it != marks.end()) {
            t->setSelected(it->second.first);
            t->setChecked(it->second.second);
        }
    }
}

// Takes over a finished listing. Marks are copied before items_ is replaced, because the old items
// are their source. During a preview that source is the listing from before the preview. The two
// hooks enclose rearrange, so the first runs with the new items_ but the old sections_, the second
// with both new.
void TevKV3ThumbnailDataSource::setPreparedThumbnails(std::vector<TevKV3ThumbnailRef> items)
{
    // Items shown in a preview keep their own state (the user may have clicked them).
    if (inPreview_)
        carryMarks(beforePreview_, items, previewed_);
    else
        carryMarks(items_, items, {});
    inPreview_ = false;
    beforePreview_.clear();
    previewed_.clear();
    items_ = std::move(items);
    prepared_ = true;
    preparedListingWillArrange();
    rearrange();
    preparedListingDidArrange();
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSource::quickPreview(int, std::size_t) { return {}; }

// The default ignores the preview arguments and never calls the handler; a source that can show
// part of its items early does so by overriding it.
std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSource::loadThumbnailsWithPreview(
    int, std::size_t, const PreviewHandler&, const std::vector<TevKV3ThumbnailRef>&)
{
    return loadThumbnails();
}

void TevKV3ThumbnailDataSource::setPreviewThumbnails(std::vector<TevKV3ThumbnailRef> items)
{
    // The old listing is saved only at the first preview. A second preview would otherwise save
    // the first one as the state to go back to, and abandonPreview could not restore the real
    // listing.
    if (!inPreview_) {
        beforePreview_ = items_;
        inPreview_ = true;
    }
    carryMarks(beforePreview_, items, {});
    // Remembers just the items of the latest preview, so that setPreparedThumbnails can leave
    // their marks alone when the same objects come back in the final listing.
    previewed_.clear();
    for (const auto& t : items)
        previewed_.insert(t.get());
    items_ = std::move(items);
    rearrange();
}

// Puts back the listing saved by the first setPreviewThumbnails. Outside a preview it does
// nothing, which matters because beforePreview_ is empty then and would wipe items_.
void TevKV3ThumbnailDataSource::abandonPreview()
{
    if (!inPreview_)
        return;
    items_ = std::move(beforePreview_);
    beforePreview_.clear();
    previewed_.clear();
    inPreview_ = false;
    rearrange();
}

// Unlike setPreparedThumbnails this copies no marks and calls no hooks: the items are shown with
// the marks they bring. It also ends a running preview, so a later abandonPreview cannot bring the
// old listing back.
void TevKV3ThumbnailDataSource::replaceThumbnails(std::vector<TevKV3ThumbnailRef> items)
{
    inPreview_ = false;
    beforePreview_.clear();
    previewed_.clear();
    items_ = std::move(items);
    prepared_ = true;
    rearrange();
}

void TevKV3ThumbnailDataSource::setArrangement(const TevKV3ThumbnailArrangement& a)
{
    if (a == arrangement_)
        return;
    arrangement_ = a;
    rearrange();
}

// For when something the filter reads has changed, such as a colour mark or the favourite flag,
// while the filter itself is the same; setFilter would return early in that case.
void TevKV3ThumbnailDataSource::reapplyFilter()
{
    refilter();
    ++generation_;
}

void TevKV3ThumbnailDataSource::setFilter(const TevKV3ThumbnailFilter& f)
{
    if (f == filter_)
        return;
    filter_ = f;
    // The full lists do not depend on the filter, so pairing, grouping and sorting need not run
    // again. generation_ is raised here by hand because only rearrange does it on its own.
    refilter();
    ++generation_;
}

void TevKV3ThumbnailDataSource::setSplitType(int t)
{
    if (t == splitType_)
        return;
    splitType_ = t;
    rearrange();
}

void TevKV3ThumbnailDataSource::setSortType(int kind)
{
    if (kind == arrangement_.sortKind)
        return;
    arrangement_.sortKind = kind;
    rearrange();
}

bool TevKV3ThumbnailDataSource::isSupportedSortType(int kind) const
{
    // A sort kind without a visibility bit gives 0 and counts as unsupported, whatever
    // supportedSortTypes_ holds.
    const unsigned bit = TevKV3SortKindVisibilityBit(kind);
    return bit != 0 && (supportedSortTypes_ & bit) != 0;
}

void TevKV3ThumbnailDataSource::setCustomSortArray(std::optional<std::vector<std::string>> names)
{
    customOrder_ = std::move(names);
    // The new order is kept in any case but moves items only while custom sorting is on; otherwise
    // it waits until that sort kind is chosen.
    if (arrangement_.sortKind == kTevSortCustom)
        rearrange();
}

// Builds one key per item, sorts the keys and writes the items back in that order. Only the field
// that the sort kind needs is filled; the others stay equal in all keys, so one comparison chain
// serves every kind but the custom one.
void TevKV3ThumbnailDataSource::sortThumbnails(std::vector<TevKV3ThumbnailRef>& v) const
{
    const int kind = arrangement_.sortKind;
    // Keys made once per thumbnail, so comparisons allocate nothing.
    struct Key {
        bool dir;
        std::size_t rank;
        std::uint64_t date;
        double mtime;
        std::string format, lower, name;
        std::uint64_t fileID;
        TevKV3ThumbnailRef t;
    };
    std::map<std::string, std::size_t> rank;
    if (kind == kTevSortCustom)
        if (auto order = customSortArray())
            for (std::size_t i = 0; i < order->size(); ++i)
                rank.emplace((*order)[i], i);
    std::vector<Key> keys;
    keys.reserve(v.size());
    for (auto& t : v) {
        Key k{t->isDirectory(), kTevNotFound, 0, 0, {}, {}, displayName(*t), t->fileID(), t};
        k.lower = k.name;
        for (auto& c : k.lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (kind == kTevSortCustom) {
            // Looked up by file name, not by the title shown, because
            // moveThumbnails_toIndex_inSection stores file names.
            auto it = rank.find(t->fileName());
            if (it != rank.end())
                k.rank = it->second;
        } else if (kind == 1002 || kind == 1003) {
            k.date = dateKey(*t);
        } else if (kind == 1004 || kind == 1005) {
            k.format = t->formatName();
            for (auto& c : k.format)
                c = char(std::tolower(static_cast<unsigned char>(c)));
        } else if (kind == 1006 || kind == 1007) {
            k.mtime = t->modificationDate();
        }
        keys.push_back(std::move(k));
    }
    // Ignores case first and uses it only to break a tie: "b.jpg" comes after "A.jpg", and "A.jpg"
    // comes before "a.jpg" because their lower-case forms are equal and 'A' is the smaller
    // character. Returns a negative, zero or positive number like compare.
    auto byName = [](const Key& a, const Key& b) {
        if (int c = a.lower.compare(b.lower))
            return c;
        return a.name.compare(b.name);
    };
    if (kind == kTevSortCustom) {
        // Named files first in their order, the others after them by name.
        std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            if (a.rank != b.rank)
                return a.rank < b.rank;
            return byName(a, b) < 0;
        });
    } else {
        const bool descending = kind == 1001 || kind == 1003 || kind == 1005 || kind == 1007;
        std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            // Decided before the direction is applied, so folders stay on top in descending order
            // too.
            if (a.dir != b.dir)
                return a.dir; // folders first
            int r = 0;
            if (a.date != b.date)
                r = a.date < b.date ? -1 : 1;
            else if (a.mtime != b.mtime)
                r = a.mtime < b.mtime ? -1 : 1;
            else if (int c = a.format.compare(b.format))
                r = c;
            if (r == 0)
                r = byName(a, b);
            // The file ID separates items with equal names, so their order does not depend on the
            // order in which they were listed.
            if (r == 0 && a.fileID != b.fileID)
                r = a.fileID < b.fileID ? -1 : 1;
            // Descending turns the whole chain round, tie-breakers included: items of the same
            // date then run from Z to A.
            return descending ? r > 0 : r < 0;
        });
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        v[i] = std::move(keys[i].t);
}

// Reads each mark's path list once and then looks every thumbnail up in it. The binary search
// needs those lists sorted. A file found under several marks gets the lowest number, and a file
// found under none is reset to 0.
void TevKV3ThumbnailDataSource::applyColorMarks(const std::vector<TevKV3ThumbnailRef>& thumbs)
{
    std::vector<std::pair<int, std::vector<std::string>>> marked;
    for (int which = 1; which <= 3; ++which)
        if (auto mark = ZRDBColorMark::colorMarkWhich(which))
            marked.emplace_back(which, mark->paths());
    for (const auto& t : thumbs) {
        int m = 0;
        for (const auto& [which, paths] : marked)
            if (std::binary_search(paths.begin(), paths.end(), t->fullPath())) {
                m = which;
                break;
            }
        t->setColorMark(m);
    }
}

std::string TevKV3ThumbnailDataSource::albumNameOfThumbnail(const TevKV3Thumbnail&) const { return {}; }

// Sections appear in the order in which their first item comes in sorted, and items keep their
// order inside them. Items dated 05/02, 05/01, 05/02 of one year give the section 05/02 with two
// items, then 05/01 with one.
std::vector<TevKV3ThumbnailDataSource::Section>
TevKV3ThumbnailDataSource::makeSections(const std::vector<TevKV3ThumbnailRef>& sorted) const
{
    std::vector<Section> out;
    if (splitType_ == kTevSplitShootingDate || splitType_ == kTevSplitAlbum) {
        std::map<std::string, std::size_t> index;
        for (const auto& t : sorted) {
            std::string name;
            if (splitType_ == kTevSplitShootingDate) {
                // Uses the shooting date alone. An item that dateKey sorted by its update date has
                // no shooting date to split by and does not land under the day of its update.
                auto c = TevKV3Date::dateComponentsWithUllValue(t->shootingDateTime());
                if (c) {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", c->year, c->month, c->day);
                    name = buf;
                } else {
                    name = "-";
                }
            } else {
                name = albumNameOfThumbnail(*t);
                if (name.empty())
                    name = "-";
            }
            auto it = index.find(name);
            if (it == index.end()) {
                it = index.emplace(name, out.size()).first;
                out.push_back(Section{name, {}, {}});
            }
            out[it->second].all.push_back(t);
        }
    }
    // Reached without a split, or with a split and no items. One nameless section is made, so
    // sections_ is never empty after rearrange.
    if (out.empty())
        out.push_back(Section{"", sorted, {}});
    return out;
}

// Rebuilds everything shown from items_, in a fixed order: pairs, groups, sort, open groups,
// sections, filter. Each step uses the result of the one before, and items_ itself is left in its
// listed order.
void TevKV3ThumbnailDataSource::rearrange()
{
    needsFileDates_ = arrangement_.sortKind == kTevSortShootingDateAscending ||
                      arrangement_.sortKind == kTevSortShootingDateDescending || splitType_ == kTevSplitShootingDate;
    // Sorting by shooting date needs the update date as well, because dateKey falls back to it.
    needsFileStat_ = arrangement_.sortKind == kTevSortUpdateDateAscending ||
                     arrangement_.sortKind == kTevSortUpdateDateDescending || needsFileDates_.load();
    // RAW+JPEG pairs.
    std::unordered_set<const TevKV3Thumbnail*> hidden;
    // Undoes the pairing of the last pass, so that no item stays paired after its partner has gone
    // or the option was switched off.
    for (const auto& t : items_) {
        t->setPairedThumbnail(nullptr);
        t->setPairMain(false);
    }
    if (arrangement_.createRawJpegGroup) {
        std::map<std::string, std::pair<TevKV3ThumbnailRef, TevKV3ThumbnailRef>> pairs;
        std::map<std::string, int> counts;
        for (const auto& t : items_) {
            if (t->fullPath().empty() || t->isDirectory())
                continue;
            const std::string key = stemKey(*t);
            ++counts[key];
            if (t->fileType() == kZRFileTypeRAW)
                pairs[key].first = t;
            else if (t->fileType() == kZRFileTypeJPEG)
                pairs[key].second = t;
        }
        for (auto& [key, p] : pairs) {
            // A pair is exactly one RAW and one JPEG of the same stem. With a.raw, a.jpg and a.tif
            // the count is 3 and all three are shown singly; two JPEGs count 2 but leave the RAW
            // side empty.
            if (!p.first || !p.second || counts[key] != 2)
                continue;
            p.first->setPairedThumbnail(p.second);
            p.second->setPairedThumbnail(p.first);
            auto& main = arrangement_.rawJpegUseJpegAsMain ? p.second : p.first;
            auto& other = arrangement_.rawJpegUseJpegAsMain ? p.first : p.second;
            main->setPairMain(true);
            hidden.insert(other.get());
            // The selection moves to the half that stays visible; a hidden item must not remain
            // selected where the user cannot see it.
            if (other->isSelected())
                main->setSelected(true);
            other->setSelected(false);
        }
    }
    // Library groups.
    std::vector<TevKV3ThumbnailRef> shownItems;
    std::map<std::uint64_t, TevKV3ThumbnailRef> groups;
    std::map<std::uint64_t, std::vector<TevKV3ThumbnailRef>> members;
    // The groups are gathered in a pass of their own, so a member finds its group even when it is
    // listed before it.
    for (const auto& t : items_) {
        if (hidden.count(t.get()))
            continue;
        if (t->kind() == kTevThumbKindGroup)
            groups[t->groupID()] = t;
    }
    for (const auto& t : items_) {
        if (hidden.count(t.get()) || t->kind() == kTevThumbKindGroup)
            continue;
        // An item joins a group only if the group itself is in the listing. Without it the item is
        // shown singly rather than lost.
        if (arrangement_.createLibraryGroup && t->groupID() != 0 && groups.count(t->groupID())) {
            members[t->groupID()].push_back(t);
            continue;
        }
        t->setGroup(nullptr);
        shownItems.push_back(t);
    }
    // A group with no members in this listing is not shown, and with grouping off none is, since
    // the members then stand on their own.
    for (auto& [id, g] : groups) {
        auto& m = members[id];
        if (!arrangement_.createLibraryGroup || m.empty())
            continue;
        g->setMemberThumbnails(m);
        g->setItemCount(std::uint32_t(m.size()));
        for (const auto& x : m)
            x->setGroup(g);
        // A group without a date or path borrows from its first listed member. This has to happen
        // before sortThumbnails, which places the group by these values.
        if (!g->shootingDateTime() && m.front()->shootingDateTime())
            g->setShootingDateTime(m.front()->shootingDateTime());
        if (g->fullPath().empty())
            g->setTitle(m.front()->fileName());
        shownItems.push_back(g);
    }
    sortThumbnails(shownItems);
    // Open groups show their members right after them.
    std::vector<TevKV3ThumbnailRef> ordered;
    ordered.reserve(shownItems.size());
    for (const auto& t : shownItems) {
        ordered.push_back(t);
        // The members were taken out of the sorted list, so they are added here in their listed
        // order and do not follow the sort.
        if (t->kind() == kTevThumbKindGroup && t->isGroupOpened())
            for (const auto& m : t->memberThumbnails())
                ordered.push_back(m);
    }
    sections_ = makeSections(ordered);
    refilter();
    ++generation_;
}

// Sections left without a visible item are kept with an empty list, so section numbers do not
// shift when the filter changes.
void TevKV3ThumbnailDataSource::refilter()
{
    for (auto& s : sections_) {
        s.filtered.clear();
        for (const auto& t : s.all)
            if (filter_.accepts(*t) && passesSourceFilter(*t))
                s.filtered.push_back(t);
    }
}

// Moves items by hand, which switches the source to custom sorting. before counts in the filtered
// list the user sees, while the new order is built from the full lists, so filtered-out items keep
// their places. Moving D before index 1 of A B C D takes D out, finds B in A B C and gives A D B
// C.
bool TevKV3ThumbnailDataSource::moveThumbnails_toIndex_inSection(const std::vector<TevKV3ThumbnailRef>& thumbs,
                                                                 std::size_t before, std::size_t section)
{
    if (section >= sections_.size() || thumbs.empty())
        return false;
    std::unordered_set<const TevKV3Thumbnail*> moving;
    for (const auto& t : thumbs)
        moving.insert(t.get());
    auto& list = sections_[section].filtered;
    const TevKV3ThumbnailRef target = before < list.size() ? list[before] : nullptr;
    // The whole order, with the moved ones taken out and put back before the target.
    std::vector<TevKV3ThumbnailRef> order;
    for (const auto& s : sections_)
        for (const auto& t : s.all)
            if (!moving.count(t.get()))
                order.push_back(t);
    auto pos = order.end();
    if (target && !moving.count(target.get()))
        pos = std::find(order.begin(), order.end(), target);
    else if (!target && section + 1 < sections_.size() && !sections_[section + 1].all.empty())
        pos = std::find(order.begin(), order.end(), sections_[section + 1].all.front());
    order.insert(pos, thumbs.begin(), thumbs.end());
    std::vector<std::string> names;
    // Items without a path have no file name to store and are left out of the custom order.
    for (const auto& t : order)
        if (!t->fullPath().empty())
            names.push_back(t->fileName());
    // Set directly, not through setCustomSortArray and setSortType, so that a single rearrange
    // covers both changes.
    customOrder_ = names;
    arrangement_.sortKind = kTevSortCustom;
    rearrange();
    writeCustomSortArray();
    return true;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSource::selectedThumbnailsSetIgnoreFilter(bool ignoreFilter) const
{
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& s : sections_)
        for (const auto& t : ignoreFilter ? s.all : s.filtered)
            if (t->isSelected())
                out.push_back(t);
    return out;
}

void TevKV3ThumbnailDataSource::unselectAllInView(TevKV3ThumbnailView*)
{
    // Walks items_ instead of the sections, so items that are filtered out, hidden behind a pair
    // or inside a closed group lose their selection too.
    for (const auto& t : items_)
        t->setSelected(false);
}

void TevKV3ThumbnailDataSource::selectThumbnail_inView(const TevKV3ThumbnailRef& t, TevKV3ThumbnailView*)
{
    if (t)
        t->setSelected(true);
}

// The result follows the display order, not the order of links, and holds a thumbnail once even if
// several links match it. Links that match nothing are dropped silently.
std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSource::thumbnailsWithPermanentLinks_ignoreFilter(
    const std::vector<TevThumbPermanentLinkRef>& links, bool ignoreFilter) const
{
    std::vector<TevKV3ThumbnailRef> out;
    if (links.empty())
        return out;
    for (const auto& s : sections_)
        for (const auto& t : ignoreFilter ? s.all : s.filtered)
            for (const auto& l : links)
                if (l && l->matchesThumbnail(*t)) {
                    out.push_back(t);
                    break;
                }
    return out;
}

std::vector<TevThumbPermanentLinkRef> TevKV3ThumbnailDataSource::permanentLinksWithThumbnails(
    const std::vector<TevKV3ThumbnailRef>& thumbs) const
{
    std::vector<TevThumbPermanentLinkRef> out;
    for (const auto& t : thumbs)
        if (t) {
            auto l = t->permanentLink();
            // Thumbnails whose link is not valid are skipped, so the result can be shorter than
            // thumbs and must not be matched to it by index.
            if (l->validField())
                out.push_back(l);
        }
    return out;
}

void TevKV3ThumbnailDataSource::addThumbnails(const std::vector<TevKV3ThumbnailRef>& thumbs)
{
    std::unordered_set<std::string> known;
    for (const auto& t : items_)
        if (!t->fullPath().empty())
            known.insert(t->fullPath());
    bool added = false;
    // A path is accepted once: insert reports whether it was new, which catches files already
    // listed as well as repeats within thumbs. Items without a path cannot be compared this way
    // and are added each time.
    for (const auto& t : thumbs)
        if (t && (t->fullPath().empty() || known.insert(t->fullPath()).second)) {
            items_.push_back(t);
            added = true;
        }
    if (added)
        rearrange();
}

void TevKV3ThumbnailDataSource::removeThumbnails(const std::vector<TevKV3ThumbnailRef>& thumbs)
{
    std::unordered_set<const TevKV3Thumbnail*> gone;
    for (const auto& t : thumbs)
        if (t) {
            gone.insert(t.get());
            // Removing a group takes its members with it; otherwise they would reappear as single
            // items at the next rearrange.
            for (const auto& m : t->memberThumbnails())
                gone.insert(m.get());
        }
    const auto before = items_.size();
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const TevKV3ThumbnailRef& t) { return gone.count(t.get()) != 0; }),
                 items_.end());
    if (items_.size() != before || !gone.empty())
        rearrange();
}

void TevKV3ThumbnailDataSource::postContentsChanged()
{
    // Passes the source as the object, so that an observer can tell which source changed.
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kTevKV3ThumbnailDataSourceDirDidChangeNotification,
                                                                        this);
}
