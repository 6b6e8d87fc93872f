// The album table: records, row texts and pictures, editing and reordering by drag.
#include "libraries/albumtable/ZRTableController.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <set>

namespace {

// A missing key and a value that is not a string both read as empty, so callers need one test for
// either.
std::string stringFor(const pf::Dictionary& r, const char* key) {
    auto it = r.find(key);
    return it != r.end() && it->second.isString() ? it->second.stringValue() : std::string();
}

// Continues behind each inserted text, so a replacement that contains the pattern is not replaced
// again. The pattern must not be empty, as it would match at every position.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

} // namespace

// Draws the picture at the left edge, centred vertically, and the text lines beside it as one
// centred block.
void ZRThumbCell::drawWithFrame_inView(const pf::Rect& frame, pf::View&) {
    auto* g = pf::GraphicsContext::current();
    if (!g) return;
    if (drawsBackground_) {
        g->setFillColor(pf::Color::whiteColor());
        g->fillRect(frame);
    }
    // Each side is limited to the frame separately, so a large icon size cannot make the picture
    // spill into neighbouring rows.
    const double iw = std::min(iconSize_.width, frame.size.width), ih = std::min(iconSize_.height, frame.size.height);
    if (thumb_) thumb_->drawInRect(pf::Rect(frame.origin.x, frame.origin.y + (frame.size.height - ih) / 2, iw, ih), 1.0);
    pf::TextAttributes attrs;
    attrs.font = font_;
    attrs.color = textColor();
    attrs.lineBreak = pf::LineBreakMode::TruncateTail;
    const double lineH = font_.pointSize + 6;
    // With a 10-point font a line is 16 high; three lines take 48, so in a frame 80 high the text
    // starts (80 - 48) / 2 = 16 from the frame's origin.
    double y = frame.origin.y + (frame.size.height - lineH * double(lines_.size())) / 2;
    int shown = 0;
    for (const auto& l : lines_) {
        if (shown++ >= maxRows_) break;
        // Leaves 8 between picture and text and 4 at the right edge, 12 in all. In a very narrow
        // column the width stops at 0 instead of turning negative.
        g->drawStringInRect(l, pf::Rect(frame.origin.x + iw + 8, y, std::max(0.0, frame.size.width - iw - 12), lineH), attrs);
        y += lineH;
    }
}

// Controllers are to be made here and not by the constructor alone: the observer needs a weak
// pointer and the announcement a shared one, and neither exists until the object is owned by a
// shared_ptr.
std::shared_ptr<ZRTableController> ZRTableController::init() {
    auto c = std::make_shared<ZRTableController>();
    std::weak_ptr<ZRTableController> weak = c;
    // The block holds the controller weakly. A strong pointer would keep it alive through its own
    // observer, and the destructor that removes the observer would not run.
    c->skinObserver_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kZRSkinChangeSkin, nullptr, [weak](const pf::Notification& n) {
            if (auto self = weak.lock()) self->handleSkinChanged(n);
        });
    pf::Dictionary info;
    info[kZRSKeyControl] = pf::Value(std::static_pointer_cast<pf::Object>(c));
    info[kZRSKeySelector] = pf::Value(std::string("handleSkinChanged:"));
    // Announces the control together with the selector name for skin changes. It is posted last,
    // when the controller already listens.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kZRSkinControlIsCreated, c.get(), info);
    return c;
}

ZRTableController::ZRTableController() : _Localize(ZRLocalize::getLocalizeObject()), cell_(std::make_shared<ZRThumbCell>()) {}

// The table refers back to this object as data source and delegate, so both links are cut here.
// Each is compared first, because another controller may have taken the table over in the
// meantime.
ZRTableController::~ZRTableController() {
    if (skinObserver_) pf::NotificationCenter::defaultCenter().removeObserver(skinObserver_);
    if (_tableViewObj) {
        if (_tableViewObj->dataSource() == this) _tableViewObj->setDataSource(nullptr);
        if (_tableViewObj->delegate() == this) _tableViewObj->setDelegate(nullptr);
    }
}

// Connects the controller to a table; null just forgets the current one. Row height and drag type
// are handed over here, so the height has to be set beforehand.
ZRTableController* ZRTableController::initTableView(pf::TableView* table) {
    _tableViewObj = table;
    if (!table) return this;
    table->setDelegate(this);
    table->setDataSource(this);
    table->setRowHeight(_AlbumRowHeight);
    // The identifier "name" ties this to the two display callbacks, which fill the cell only for
    // that column.
    if (auto* column = table->tableColumnWithIdentifier("name")) {
        cell_ = std::make_shared<ZRThumbCell>();
        column->setDataCell(cell_);
    }
    // Without this registration the table would not offer dragged rows to the drop methods below.
    table->registerForDraggedTypes({kRowsPboardType});
    return this;
}

// Only stores the value; a table that is already connected keeps its height until initTableView
// runs again.
void ZRTableController::setAlbumRowHeight(std::int32_t h) { _AlbumRowHeight = h; }

void ZRTableController::setAlbumIconSize(const std::string& size) {
    // Text that cannot be parsed leaves the previous size in place.
    if (auto s = pf::sizeFromString(size)) _AlbumIconSize = *s;
}

std::string ZRTableController::getAlbumIconSize() const { return pf::stringFromSize(_AlbumIconSize); }

void ZRTableController::reloadTableView() {
    if (_tableViewObj) _tableViewObj->noteNumberOfRowsChanged();
}

// Makes the thumbnail once, on adding, and keeps it in the stored copy of the record, so that
// drawing a row need not read the image file. The table is not told; call reloadTableView after
// adding.
void ZRTableController::addRowArray_albumName(const pf::Dictionary& record, const std::string&) {
    pf::Dictionary copy = record;
    if (auto image = makeAlbumKeyIconImage(copy)) copy[_zrKeyThumbImage] = pf::Value(std::static_pointer_cast<pf::Object>(image));
    _AlbumsArray.push_back(std::move(copy));
}

// Replaces the file list of an existing row and ignores a row out of range. The thumbnail made on
// adding is kept.
void ZRTableController::addFileArray_albumName(const pf::Array& files, std::int32_t row) {
    if (row >= 0 && std::size_t(row) < _AlbumsArray.size()) _AlbumsArray[std::size_t(row)][_zrKeyFILES] = pf::Value(files);
}

pf::Array ZRTableController::getAlbumIDArray() const {
    pf::Array out;
    for (const auto& r : _AlbumsArray) {
        auto it = r.find(_zrkeyID);
        // A record without an ID contributes an empty value, so that positions in the result match
        // row numbers.
        out.push_back(it == r.end() ? pf::Value() : it->second);
    }
    return out;
}

pf::Array ZRTableController::getAlbumNameArray() const {
    pf::Array out;
    for (const auto& r : _AlbumsArray) out.push_back(pf::Value(stringFor(r, _zrKeyNAME)));
    return out;
}

std::string ZRTableController::getAlbumNameAtIndex(std::int32_t row) const {
    return row >= 0 && std::size_t(row) < _AlbumsArray.size() ? stringFor(_AlbumsArray[std::size_t(row)], _zrKeyNAME) : std::string();
}

pf::Array ZRTableController::getAlbumsArrayAtAlbumName(std::int32_t row) const {
    if (row < 0 || std::size_t(row) >= _AlbumsArray.size()) return {};
    auto it = _AlbumsArray[std::size_t(row)].find(_zrKeyFILES);
    return it != _AlbumsArray[std::size_t(row)].end() && it->second.isArray() ? it->second.arrayValue() : pf::Array{};
}

pf::ImageRef ZRTableController::getMakeAlbumIconImage(std::int32_t row) const {
    if (row < 0 || std::size_t(row) >= _AlbumsArray.size()) return nullptr;
    auto it = _AlbumsArray[std::size_t(row)].find(_zrKeyThumbImage);
    if (it == _AlbumsArray[std::size_t(row)].end()) return nullptr;
    // Yields null when the stored object is not an image, just as for a record without a
    // thumbnail.
    return std::dynamic_pointer_cast<pf::Image>(it->second.objectValue());
}

// Without a table the answer is -1, the same as for no selection; callers only test for a negative
// row.
long ZRTableController::getSelectedRowNo() const { return _tableViewObj ? _tableViewObj->selectedRow() : -1; }

pf::Value ZRTableController::getSelectedAlbumID() const {
    const long r = getSelectedRowNo();
    if (r < 0 || std::size_t(r) >= _AlbumsArray.size()) return pf::Value();
    auto it = _AlbumsArray[std::size_t(r)].find(_zrkeyID);
    return it == _AlbumsArray[std::size_t(r)].end() ? pf::Value() : it->second;
}

// Extends the selection where the table allows several rows. Callers that want only the new rows
// selected have to call deselectAll first, as deletion and dropping do.
void ZRTableController::selectRow(long row) {
    if (!_tableViewObj) return;
    _tableViewObj->selectRowIndexes_byExtendingSelection({row}, _tableViewObj->allowsMultipleSelection());
}

// A missing name is refused, but an empty string is accepted as a title. On success the observers
// get the whole changed record as user info.
bool ZRTableController::changeAlbumTitle(const std::optional<std::string>& name) {
    const long r = getSelectedRowNo();
    if (!name || r < 0 || std::size_t(r) >= _AlbumsArray.size()) return false;
    pf::Dictionary copy = _AlbumsArray[std::size_t(r)];
    copy[_zrKeyNAME] = pf::Value(*name);
    _AlbumsArray[std::size_t(r)] = copy;
    reloadTableView();
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kChangedBackupViewTableViewContentsNotification,
                                                                                 nullptr, copy);
    return true;
}

// Returns true even when no row is selected; the result does not tell whether something was
// deleted.
bool ZRTableController::deleteSelectedRow() {
    const long r = getSelectedRowNo();
    if (r < 0 || std::size_t(r) >= _AlbumsArray.size()) return true;
    _AlbumsArray.erase(_AlbumsArray.begin() + r);
    if (_tableViewObj) {
        _tableViewObj->deselectAll();
        _tableViewObj->noteNumberOfRowsChanged();
        // Moves the selection to the row above: after deleting row 3 it is row 2, and after
        // deleting row 0 the new first row. The old selection was cleared before, since its index
        // now means another record.
        if (!_AlbumsArray.empty()) selectRow(std::max(r - 1, 0L));
    }
    reloadTableView();
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kChangedBackupViewThumbnailNotification, nullptr);
    return true;
}

bool ZRTableController::moveSelectedRowIsUpper(bool up) {
    const long r = getSelectedRowNo();
    const long count = getRowCount();
    if (r < 0 || r >= count) return true;
    // At either end the step is 0, so the record is swapped with itself and its row selected
    // again. With 4 rows, row 3 moved down stays 3 and row 1 moved up becomes 0.
    const long d = up ? (r > 0 ? -1 : 0) : (r < count - 1 ? 1 : 0);
    std::swap(_AlbumsArray[std::size_t(r)], _AlbumsArray[std::size_t(r + d)]);
    selectRow(r + d);
    reloadTableView();
    return true;
}

std::string ZRTableController::getLocalizeStringFromKey(const std::string& key) const {
    // An unknown key gives an empty text, not the key itself.
    if (!_Localize || !_Localize->hasLocalizedString(key)) return {};
    return _Localize->getLocalizedStringWithReplaceEscape(key);
}

std::string ZRTableController::getChangeEnterString(const std::optional<std::string>& text) {
    if (!text) return {};
    // The row texts fill their placeholders with strings, even for the file count, so the number
    // and C string forms are turned into the object form: "%s: %d" becomes "%@: %@".
    return replaceAll(replaceAll(*text, "%d", "%@"), "%s", "%@");
}

std::string ZRTableController::sizeTextForBytes(std::uint64_t bytes) const {
    // Rounds down to whole kilobytes, and the megabyte figure is derived from that: 1,048,575
    // bytes give 1023 and stay in KB, while 1,572,864 bytes give 1536 and show as 1.50 in MB.
    const std::uint64_t kb = bytes / 1024;
    if (kb > 1023) return ZRFormatString("%.2f %@", {double(kb) / 1024.0, getLocalizeStringFromKey("IDGZ_UNIT_MB")});
    return std::to_string(kb) + " " + getLocalizeStringFromKey("IDGZ_UNIT_KB");
}

// Builds the three lines drawn beside the picture: name, file count and size. A row out of range
// gives no lines.
std::vector<std::string> ZRTableController::getAlbumRowArrayAtAlbumName(std::int32_t row) const {
    if (row < 0 || std::size_t(row) >= _AlbumsArray.size()) return {};
    const auto& r = _AlbumsArray[std::size_t(row)];
    std::uint64_t bytes = 0;
    if (auto it = r.find(_zrKeyFILESIZE); it != r.end()) bytes = std::uint64_t(it->second.integerValue());
    const std::string sizeLine = ZRFormatString(getChangeEnterString(getLocalizeStringFromKey("IDGZ_ZR5_SIZE_X")), {sizeTextForBytes(bytes)});
    std::string name = stringFor(r, _zrKeyNAME);
    if (name.empty()) name = "no name";
    std::string count = stringFor(r, _zrKeyFILECOUNT);
    if (count.empty()) count = "0";
    const std::string countText =
        ZRFormatString(getChangeEnterString(getLocalizeStringFromKey("IDGZ_ZR5_X_FILE_COUNT_X")), {name, count});
    // The localized text holds name and count in one string, split at its first line break:
    // "Trip\n12 files" gives "Trip" and "12 files". Without a break the second line is left blank,
    // so the size stays on the third; a text that begins with a break gives no lines at all.
    const auto nl = countText.find('\n');
    if (nl == 0) return {};
    if (nl == std::string::npos) return {countText, "", sizeLine};
    return {countText.substr(0, nl), countText.substr(nl + 1), sizeLine};
}

// Uses the first file only. A record with no files, a first entry that is not a path or an image
// that cannot be read gives null, and the row is then drawn without a picture.
pf::ImageRef ZRTableController::makeAlbumKeyIconImage(const pf::Dictionary& record) const {
    auto it = record.find(_zrKeyFILES);
    if (it == record.end() || !it->second.isArray() || it->second.arrayValue().empty()) return nullptr;
    const pf::Value& first = it->second.arrayValue().front();
    if (!first.isString()) return nullptr;
    auto bitmap = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(first.stringValue(), pf::Size{160, 120});
    if (!bitmap) return nullptr;
    return fitSizeWithBack_newFrame(ZRImageFromBitmap(bitmap), pf::Rect(0, 0, 160, 120));
}

// Scales the image to fit the frame without distortion and centres it on white. Null is returned
// for a missing image and for sizes that would lead to a division by zero.
pf::ImageRef ZRTableController::fitSizeWithBack_newFrame(const pf::ImageRef& image, const pf::Rect& frame) {
    if (!image || frame.size.width == 0 || frame.size.height == 0) return nullptr;
    const float x = float(frame.origin.x), y = float(frame.origin.y), w = float(frame.size.width), h = float(frame.size.height);
    const float iw = float(image->size().width), ih = float(image->size().height);
    if (iw <= 0 || ih <= 0) return nullptr;
    pf::Rect target(x, y, w, h);
    if (iw / ih != w / h) {
        // Tries the full height first. In a 160 x 120 frame a 100 x 200 image becomes 60 x 120 and
        // starts at x = 80 - 30 = 50. A 300 x 100 image would be 360 wide, so the width is fixed
        // at 160 instead and the height becomes about 53.3, starting at y = 33.3.
        const float fw = (h / ih) * iw;
        if (w >= fw) {
            target = pf::Rect(x + w / 2 - fw / 2, y, fw, h);
        } else {
            const float fh = ih * (w / iw);
            target = pf::Rect(x, y + h / 2 - fh / 2, w, fh);
        }
    }
    auto out = pf::Image::imageWithSize(pf::Size{w, h});
    out->lockFocus();
    if (auto* g = pf::GraphicsContext::current()) {
        g->setFillColor(pf::Color::whiteColor());
        g->fillRect(pf::Rect(0, 0, w, h));
        image->drawInRect_fromRect_operation_fraction(target, pf::Rect(), pf::CompositingOperation::SourceOver, 1.0);
    }
    // Stands outside the test for a context, because each lockFocus needs its unlockFocus even
    // when nothing could be drawn.
    out->unlockFocus();
    return out;
}

long ZRTableController::numberOfRowsInTableView(pf::TableView&) { return getRowCount(); }

// The column's one cell serves all its rows, so it is loaded with the row's picture and texts on
// every request. The returned value is the plain album name.
pf::Value ZRTableController::tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn* column, long row) {
    if (!column || column->identifier() != "name" || row < 0 || row >= getRowCount()) return pf::Value();
    if (auto cell = std::dynamic_pointer_cast<ZRThumbCell>(column->dataCell())) {
        cell->setThumbImage(getMakeAlbumIconImage(std::int32_t(row)));
        cell->setIconSize(_AlbumIconSize);
        cell->setMaxRowCount(_MaxRowCount);
        cell->setTextLines(getAlbumRowArrayAtAlbumName(std::int32_t(row)));
    }
    (void)table;
    return pf::Value(getAlbumNameAtIndex(std::int32_t(row)));
}

void ZRTableController::tableView_willDisplayCell_forTableColumn_row(pf::TableView& table, pf::Cell& cell,
                                                                     pf::TableColumn* column, long row) {
    cell.setTextColor(_textColor);
    cell.setFont(pf::Font::fontWithName_size("monospace", 10));
    if (auto* thumb = dynamic_cast<ZRThumbCell*>(&cell)) {
        // The cell fills its frame with white only when this flag is set.
        thumb->setDrawsBackground(true);
        // The prepared cell may be a copy of the column's: give it the row's contents.
        if (column && column->identifier() == "name" && row >= 0 && row < getRowCount()) {
            thumb->setThumbImage(getMakeAlbumIconImage(std::int32_t(row)));
            thumb->setIconSize(_AlbumIconSize);
            thumb->setMaxRowCount(_MaxRowCount);
            thumb->setTextLines(getAlbumRowArrayAtAlbumName(std::int32_t(row)));
        }
    }
    (void)table;
}

bool ZRTableController::tableView_writeRowsWithIndexes_toPasteboard(pf::TableView&, const std::set<long>& rows, pf::Pasteboard& pb) {
    pb.declareTypes({kRowsPboardType});
    pf::Array list;
    // The set is ordered, so the row numbers are written in ascending order whatever the order of
    // selection.
    for (long r : rows) list.push_back(pf::Value(std::int64_t(r)));
    pb.setPropertyList_forType(pf::Value(list), kRowsPboardType);
    return true;
}

unsigned ZRTableController::tableView_validateDrop_proposedRow_proposedDropOperation(pf::TableView&, const pf::DraggingInfo& info,
                                                                                     long&, pf::TableViewDropOperation& op) {
    // Accepts a drop between rows only, and only if the pasteboard carries the row list that this
    // table's drags write.
    if (op == pf::TableViewDropOperation::Above && info.pasteboard && info.pasteboard->availableTypeFromArray({kRowsPboardType}))
        return pf::DragOperationGeneric;
    return pf::DragOperationNone;
}

bool ZRTableController::tableView_acceptDrop_row_dropOperation(pf::TableView&, const pf::DraggingInfo& info, long row,
                                                               pf::TableViewDropOperation op) {
    if (op != pf::TableViewDropOperation::Above || !info.pasteboard || !info.pasteboard->availableTypeFromArray({kRowsPboardType}))
        return false;
    auto plist = info.pasteboard->propertyListForType(kRowsPboardType);
    std::set<long> dragged;
    if (plist && plist->isArray())
        for (const auto& v : plist->arrayValue())
            if (v.isInteger() && v.integerValue() >= 0 && v.integerValue() < getRowCount()) dragged.insert(long(v.integerValue()));
    std::vector<pf::Dictionary> before, moved, after;
    // Sorts each record into exactly one group, so none is lost or doubled. The target row counts
    // positions before the move: with A B C D E, rows 1 and 3 dropped at 3 give before = A C,
    // moved = B D, after = E, and so A C B D E.
    for (long i = 0; i < getRowCount(); ++i) {
        if (dragged.count(i)) moved.push_back(_AlbumsArray[std::size_t(i)]);
        else if (i < row) before.push_back(_AlbumsArray[std::size_t(i)]);
        else after.push_back(_AlbumsArray[std::size_t(i)]);
    }
    _AlbumsArray = before;
    _AlbumsArray.insert(_AlbumsArray.end(), moved.begin(), moved.end());
    _AlbumsArray.insert(_AlbumsArray.end(), after.begin(), after.end());
    if (_tableViewObj) {
        _tableViewObj->noteNumberOfRowsChanged();
        _tableViewObj->deselectAll();
        // The moved records now lie directly behind the first group; in the example above that is
        // rows 2 and 3. The old selection is cleared first, because selectRow may extend it.
        for (std::size_t i = 0; i < moved.size(); ++i) selectRow(long(before.size() + i));
    }
    reloadTableView();
    return true;
}
