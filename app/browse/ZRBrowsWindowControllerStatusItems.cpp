// What the status bar says: the strings of a refresh, by kind of view, and the items
// they become.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsStatusBar.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/FileManager.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalizedCount.h"
#include "sdk/core/ZRUtilsGetSizeString.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRUtilsDate.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourcePTP.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <algorithm>
#include <cmath>

namespace {

// Chooses and builds what the status bar says. statusBarStrings settles which thumbnail the bar
// speaks of, then picks a builder by browse mode, plug-in, kind of thumbnail and data source;
// setStatusBarItemsWithStrings hands such a result to the bar. The builders read the selection,
// the Exif data or the catalogue, and leave out or blank what they cannot read. Held releases a
// catalogue interface at the end of its scope, which covers the early returns; it must not be
// copied, as each copy would release the same pointer.
template <class I> struct Held {
    I* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
};

// The first three are compared with a thumbnail's kind(). kKindNone stands for having no
// thumbnail, and matches none of the branches for a person, an album or a group.
constexpr int kKindAlbum = 8, kKindPerson = 9, kKindGroup = 10, kKindNone = 10000;

std::string trimmed(std::string s) {
    const char* space = " \t\r\n";
    const auto first = s.find_first_not_of(space);
    // A string of blanks only has to end here, because substr throws when its start is npos.
    if (first == std::string::npos) return {};
    // For " X1 " the first kept index is 1 and the last is 2, so 2 - 1 + 1 = 2 characters remain.
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

std::string selectedCountText(std::size_t n) {
    return ZRFormatString("%s : %llu", {zrbrows::text("IDGZ_KV2_SELECT_FILE_COUNT"), static_cast<long long>(n)});
}

std::string pixelsText(const ZRExifInfo& exif) {
    auto pixels = exif.stringOfPixels();
    // Without a pixel size the result is empty, so the unit never stands alone.
    return pixels ? *pixels + " " + zrbrows::text("IDGZ_PIXELS") : std::string();
}

// What the bar tells of an album or a person: the record's name and the number of its
// files through the catalogue's file manager, each missing when it cannot be read.
struct NamedRecordStrings {
    std::optional<std::string> name, files;
    // The number is kept beside its text so that the album builder can test it for zero.
    std::optional<std::uint32_t> count;
};

// One routine serves albums and people: the caller passes the record's id getter and the matching
// count method as member pointers. The name and the count are read independently, so failing at
// one still leaves the other.
template <class Record>
NamedRecordStrings namedRecordStrings(Record& record, TevDB4Result (Record::*idOf)(std::uint64_t*),
                                      TevDB4Result (ITevDB4FileDBMgr::*countOf)(std::uint64_t, std::uint32_t*)) {
    NamedRecordStrings told;
    if (std::string name; record.GetName(&name) == kTevDB4_OK) told.name = name;
    std::uint64_t id = 0;
    Held<ITevDB4FileDBMgr> files;
    std::uint32_t count = 0;
    // The order matters: the id, then the file manager, then the count. The chain stops at the
    // first failure, so the count method is not called through a null manager, and both count and
    // files stay unset.
    if ((record.*idOf)(&id) == kTevDB4_OK && TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &files.p) == kTevDB4_OK &&
        files.p && (files.p->*countOf)(id, &count) == kTevDB4_OK) {
        told.count = count;
        told.files = ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", count);
    }
    return told;
}

} // namespace

std::optional<std::vector<std::string>> ZRBrowsWindowController::statusBarStrings() const {
    auto view = cmdTargetThumbnailView();
    ThumbList selected = view ? view->selectedThumbnailsSetIgnoreFilter(false) : ThumbList();
    TevKV3ThumbnailRef hit = view ? view->lastHitThumbnail() : nullptr;
    // The last hit thumbnail may no longer be selected. With A and B selected and C hit last, the
    // bar speaks of A; with nothing selected, of none.
    if (!hit || std::find(selected.begin(), selected.end(), hit) == selected.end())
        hit = selected.empty() ? nullptr : selected.front();
    const int kind = hit ? hit->kind() : kKindNone;
    const bool browsing = functionHost_->info().pluginType == ZRPluginTypeBrowse;
    // Outside mode 1, or with a function other than browsing, the plug-in answers first. An empty
    // list from it is an answer too; only an absent one goes on to the file info.
    if (!(browsMode_ == 1 && browsing)) {
        if (auto plugin = functionHost_->plugin())
            if (auto own = plugin->pluginStatusBarStrings()) return own;
        if (browsMode_ != 1) return statusBarItemsWithFileInfoOfThumb(hit.get());
    }
    if (!browsing) return statusBarItemsWithFileInfoOfThumb(hit.get());
    // From here on the window is in mode 1 and browsing, so the choice rests on the view and its
    // contents.
    if (!view) return std::nullopt;
    // People and albums are told by the hit thumbnail's kind, before the data source is asked.
    if (kind == kKindPerson) return faceThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(*view, selected, hit);
    if (kind == kKindAlbum) return albumThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(*view, selected, hit);
    if (TevKV3ThumbnailView::checkIsDataSourceForFiles(view->dataSource().get())) {
        // A group stands for its members.
        if (kind == kKindGroup && hit) selected = hit->memberThumbnails();
        // The members have replaced the whole selection by now, so a group of three is reported as
        // three files.
        return fileThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(*view, selected, hit);
    }
    // The cast serves only as a test of the data source's type.
    if (std::dynamic_pointer_cast<TevKV3ThumbnailDataSourcePTP>(view->dataSource()))
        return ptpThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(*view, selected, hit);
    return std::nullopt;
}

void ZRBrowsWindowController::setStatusBarItemsWithStrings(const std::optional<std::vector<std::string>>& strings) {
    // Absent strings and an empty list both leave the bar without items.
    statusBar_->setItems(strings.value_or(std::vector<std::string>()));
    // The job indicator follows the items (made on the first refresh).
    insertStatusBarExternalProcessView();
}

std::vector<std::string> ZRBrowsWindowController::statusBarItemsWithFileInfoOfThumb(const TevKV3Thumbnail* thumb) const {
    if (!thumb || thumb->fullPath().empty()) return {};
    return statusBarItemsWithFileInfoOfFile(thumb->fullPath());
}

// Name, shooting date, pixels (only for a file that exists), camera model and size; "" where missing.
std::vector<std::string> ZRBrowsWindowController::statusBarItemsWithFileInfoOfFile(const std::string& path) const {
    if (path.empty()) return {};
    std::vector<std::string> items{pf::FileManager::lastPathComponent(path)};
    const bool exists = pf::FileManager::defaultManager().fileExistsAtPath(path);
    // Exif data is read only for a file that exists; for a missing one each Exif item below falls
    // back to "".
    auto exif = exists ? ZRExifInfo::initWithPath_readOnly(path, true) : nullptr;
    items.push_back(exif ? exif->stringOfDateOriginalBySystemOrder_withTime_yearIsFourDigit_includeDB(true, true, false, true)
                               .value_or("")
                         : std::string());
    // This item depends on the file, so the list varies in length: five entries for an existing
    // file, four for a missing one (the name and three blanks). Model and size therefore have no
    // fixed index from the front.
    if (exists) items.push_back(exif ? pixelsText(*exif) : std::string());
    items.push_back(exif ? trimmed(exif->stringOfModelname().value_or("")) : std::string());
    items.push_back(exif ? exif->stringOfFileSize().value_or("") : std::string());
    return items;
}

std::vector<std::string> ZRBrowsWindowController::ptpThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(
    TevKV3ThumbnailView&, const ThumbList& selected, const TevKV3ThumbnailRef&) const {
    std::vector<std::string> out;
    if (selected.size() == 1) {
        if (const std::string name = selected.front()->fileName(); !name.empty()) out.push_back(name);
    } else if (selected.size() > 1) {
        out.push_back(selectedCountText(selected.size()));
    } else {
        std::size_t n = 0;
        // With nothing selected the total runs over the window's thumbnail views, not just the one
        // passed in.
        for (const auto& v : thumbsViewArray_) n += v->numberOfThumbnailsIgnoreFilter(false);
        out.push_back(ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", std::int64_t(n)));
    }
    return out;
}

std::vector<std::string> ZRBrowsWindowController::fileThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(
    TevKV3ThumbnailView&, const ThumbList& selected, const TevKV3ThumbnailRef&) const {
    std::vector<std::string> out;
    if (selected.size() == 1) {
        const auto& t = *selected.front();
        const std::string& path = t.fullPath();
        if (path.empty()) return out;
        out.push_back(pf::FileManager::lastPathComponent(path));
        // The date comes from the thumbnail, not from the Exif data, so it can be shown even when
        // the file is missing. Unlike statusBarItemsWithFileInfoOfFile, this builder drops empty
        // values instead of keeping blanks.
        if (const std::string date = t.shootingDateTimeString(); !date.empty()) out.push_back(date);
        auto exif = pf::FileManager::defaultManager().fileExistsAtPath(path) ? ZRExifInfo::initWithPath_readOnly(path, true)
                                                                             : nullptr;
        if (exif) {
            if (const std::string pixels = pixelsText(*exif); !pixels.empty()) out.push_back(pixels);
            if (const std::string model = trimmed(exif->stringOfModelname().value_or("")); !model.empty())
                out.push_back(model);
            if (auto size = exif->stringOfFileSize(); size && !size->empty()) out.push_back(*size);
        }
        return out;
    }
    if (selected.size() > 1) {
        // The first thumbnail decides for the selection: without a path there, the bar shows
        // neither count nor size.
        if (selected.front()->fullPath().empty()) return out;
        // Summed in 64 bits, since a selection easily passes 4 GB: 300 files of 20 MB make 6 GB.
        std::uint64_t bytes = 0;
        for (const auto& t : selected) bytes += t->fileSize();
        out.push_back(selectedCountText(selected.size()));
        if (const std::string size = ZRUtilsGetSizeString(bytes); !size.empty()) out.push_back(size);
        return out;
    }
    // Nothing selected: every shown file of the window, a group counting as its members.
    std::size_t count = 0;
    std::uint64_t bytes = 0;
    for (const auto& v : thumbsViewArray_)
        for (const auto& t : v->thumbnailsIgnoreFilter(false)) {
            const auto& members = t->memberThumbnails();
            // A group with three members and two single pictures count as 3 + 1 + 1 = 5. A group
            // that lists no members counts as one.
            count += t->kind() == kKindGroup && !members.empty() ? members.size() : 1;
            bytes += t->fileSize();
        }
    out.push_back(ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", std::int64_t(count)));
    if (const std::string size = ZRUtilsGetSizeString(bytes); !size.empty()) out.push_back(size);
    return out;
}

std::vector<std::string> ZRBrowsWindowController::faceThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(
    TevKV3ThumbnailView&, const ThumbList&, const TevKV3ThumbnailRef& hit) const {
    Held<ITevDB4IndividualDBRecord> person;
    // No thumbnail, a failed call or a null record each give an empty list.
    if (!hit || !hit->individualDBRecord(&person.p) || !person.p) return {};
    const auto told = namedRecordStrings(*person.p, &ITevDB4IndividualDBRecord::GetIndividualID,
                                         &ITevDB4FileDBMgr::GetFileCountOfIndividual);
    std::vector<std::string> out;
    if (told.name) out.push_back(*told.name);
    if (told.files) out.push_back(*told.files);
    return out;
}

std::vector<std::string> ZRBrowsWindowController::albumThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(
    TevKV3ThumbnailView&, const ThumbList&, const TevKV3ThumbnailRef& hit) const {
    Held<ITevDB4AlbumDBRecord> album;
    if (!hit || !hit->albumDBRecord(&album.p) || !album.p) return {};
    const auto told = namedRecordStrings(*album.p, &ITevDB4AlbumDBRecord::GetAlbumID, &ITevDB4FileDBMgr::GetFileCountOfAlbum);
    std::vector<std::string> out;
    if (told.name) out.push_back(*told.name);
    pf::Date first, last;
    // Both dates must be readable; otherwise the date item is left out and the file count follows
    // the name directly.
    if (album.p->GetStartDate(&first) == kTevDB4_OK && album.p->GetEndDate(&last) == kTevDB4_OK) {
        auto shortDate = [](const pf::Date& d) {
            // floor keeps times before 1970 on their own day: -0.5 becomes -1, the last second of
            // 1969, where a plain cast would give 0 and so 1970 in UTC.
            const ZRExifDateTime f = ZRUtilsConvDateToCalendarDate(std::int64_t(std::floor(d.unixSeconds())));
            return ZRUtilsGetLocalizedShortDateString(f.year, f.month, f.day);
        };
        // An album without files (or a catalogue that cannot count them) shows no date range.
        out.push_back(told.count.value_or(0) == 0 ? zrbrows::text("IDGZ_KL3_NO_DATE")
                                                  : ZRFormatString("%s-%s", {shortDate(first), shortDate(last)}));
    }
    // The count goes last, after the name and the dates, although it was read before the dates.
    if (told.files) out.push_back(*told.files);
    return out;
}
