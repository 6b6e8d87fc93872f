/*
 * Shows the current thumbnail as a column of one-line rows and writes the text typed into them
 * back to the file, the catalogue or the image's comment. setThumbnail() leads to refresh(), which
 * empties the view, picks one of four row sets by the sort of thumbnail, and lays the result out.
 * Tagged fields report the end of editing to controlTextDidEndEditing(), which sends the text to
 * the change method for that tag. Most buttons go through runCommand() to the panel's host, while
 * the comment button opens a dialog handled here. Rows are rebuilt and not updated, so a field or
 * button must not be kept across a refresh. The pane has to be owned by a shared_ptr, because
 * several methods call shared_from_this().
 */
#include "app/properties/TevThumbPropViewController.h"

#include "app/properties/TevPropertyViewController.h"
#include "platform/Path.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalizedCount.h"
#include "sdk/shellparts/ZRHelpDataSource.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevFrameImageComposer.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevPropPushButton.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRSkinStaticTextField.h"
#include "sdk/ui/ZRCommentDialogController.h"
#include "sdk/shellparts/ZRFileManagerWrapper.h"
#include "sdk/imaging/ZRUtilsDate.h"

#include <climits>
#include <cmath>
#include <functional>

namespace {
// Two points more than the 18-point text field placed in the row.
constexpr double kRowHeight = 20;
// Rows take up changes of the parent's width; the buttons have a flexible left margin instead, so
// they stay at the right edge of the row.
constexpr unsigned kRowMask = pf::ViewWidthSizable | pf::ViewMaxYMargin;      // 34
constexpr unsigned kButtonMask = pf::ViewMinXMargin | pf::ViewMaxYMargin;     // 33

// Owns one reference filled in through &p and releases it at the end of the scope, which covers
// the early returns below. Fill it once and do not copy it: a second fill would lose the first
// reference, and a copy would release the same one twice.
template <class I> struct Held {
    I* p = nullptr;
    ~Held() { if (p) p->Release(); }
};

// The cast to unsigned char matters because std::tolower is undefined for negative values, which
// bytes of non-ASCII text can be where char is signed.
std::string lowered(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The message for a name the file system will not take, or empty when it may.
// The name of the album the thumbnail's catalogue record belongs to, or empty.
std::string albumNameOf(const TevKV3Thumbnail& t) {
    Held<ITevDB4FileDBRecord> file;
    std::uint64_t albumID = 0;
    // An album ID of 0 counts as belonging to no album, so the result is empty just as when the
    // record can't be read.
    if (!t.fileDBRecord(&file.p) || !file.p || file.p->GetAlbumID(&albumID) != kTevDB4_OK || !albumID) return {};
    Held<ITevDB4AlbumDBMgr> albums;
    Held<ITevDB4AlbumDBRecord> album;
    std::string name;
    if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, &albums.p) != kTevDB4_OK || !albums.p ||
        albums.p->GetAlbumRecordByID(albumID, &album.p) != kTevDB4_OK || !album.p || album.p->GetName(&name) != kTevDB4_OK)
        return {};
    return name;
}

// Answers the ID of the message for the first rule the name breaks. The length is counted in
// bytes, not letters: with a NAME_MAX of 255, 100 letters of 3 bytes each make 300 and are
// refused. The empty test has to stay first because front() is undefined on an empty string, and
// ".." is caught before the general test for a leading dot so that it gets its own message.
std::string refusalOfName(const std::string& name) {
    if (name.empty()) return "IDGM_TYPE_NEW_NAME_1";
    if (name.size() > NAME_MAX) return "IDGM_ILLEGAL_LETTERS_MAC";
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "..")
        return "IDGM_ZR5_PROHIBITION_STR";
    if (name.front() == '.') return "IDGM_KV2_ERR_DOT_START_FILE_NAME";
    return {};
}
} // namespace

// The panel is kept as a reference, so it must outlive this pane. The view is not built here but
// on the first call of view().
TevThumbPropViewController::TevThumbPropViewController(TevPropertyViewController& panel) : panel_(panel) {}

TevThumbPropViewController::~TevThumbPropViewController() = default;

// Builds the bare root view without rows. Calling it again replaces view_ with an empty one, so
// the rows are gone until the next refresh(). The width of 280 is what the row builders read back
// to size their rows.
void TevThumbPropViewController::ThumbPropView() {
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, 280, 100));
    view_->setFlipped(true);
    auto stack = std::make_shared<TevKV3LayoutManager>(1);
    stack->setViewSpacing(pf::Size{0, 2});
    view_->addLayoutManager(stack);
    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
}

std::shared_ptr<pf::View> TevThumbPropViewController::view() {
    if (!view_) ThumbPropView();
    return view_;
}

// The same non-null thumbnail again leaves the rows untouched, so data that changed inside it
// shows up only through refresh(). Null always rebuilds: the first time through the lower path, as
// refreshed_ is still false, and later through the early branch.
void TevThumbPropViewController::setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) {
    if (t == thumbnail_ && (t || refreshed_)) {
        if (!t) refresh();
        return;
    }
    thumbnail_ = t;
    refresh();
}

// Calls view() first because the code below uses view_ directly. commentEditable_ is cleared here
// since only the file rows set it again.
void TevThumbPropViewController::refresh() {
    view();
    refreshed_ = true;
    commentEditable_ = false;
    view_->removeAllSubviews();
    // The album record is tried first, so a thumbnail that has one gets the album rows whatever
    // its format or kind. The reference is released by hand once the rows are built;
    // refreshWithAlbumThumbnail() only borrows it.
    ITevDB4AlbumDBRecord* album = nullptr;
    if (thumbnail_ && thumbnail_->albumDBRecord(&album) && album) {
        refreshWithAlbumThumbnail(album);
        album->Release();
    } else if (thumbnail_ && thumbnail_->format() == kTevThumbFormatIndividual) {
        refreshWithIndividualThumbnail();
    } else if (thumbnail_ && thumbnail_->kind() == kTevThumbKindGroup) {
        refreshWithGroupThumbnail();
    } else {
        // Also taken when there is no thumbnail, which gives blank rows with disabled buttons.
        refreshWithFileThumbnail();
    }
    // The layout is run again after the expansion, since the first pass worked with the view's
    // size from before it.
    view_->layoutSubviewsWithLayoutManager();
    view_->expandToVisibleAllSubviews();
    view_->layoutSubviewsWithLayoutManager();
}

// Adds one row to intoView, or to the pane's own view when that is null. In a view 280 wide the
// field runs from 10 to 270 and a 16-point button starts at 264. The lower bound of 0 keeps the
// field's width from going negative in a view narrower than 20.
std::shared_ptr<pf::TextField> TevThumbPropViewController::addStaticTextLine(const std::string& text, const std::shared_ptr<pf::View>& button,
                                                                             int fieldTag, TevKV3View* intoView, bool editable) {
    view();
    TevKV3View* into = intoView ? intoView : view_.get();
    const double w = into->frame().width();
    auto row = std::make_shared<TevKV3View>(pf::Rect(0, 0, w, kRowHeight));
    row->setAutoresizingMask(kRowMask);
    auto field = std::make_shared<ZRSkinStaticTextField>(pf::Rect(10, 0, std::max(0.0, w - 20), 18));
    field->notifyControlIsCreated();
    field->setStringValue(text);
    // Tag 0 means a plain label: it gets no delegate, so the end of editing is not reported for
    // it.
    if (fieldTag) {
        field->setTag(fieldTag);
        field->setDelegate(this);
    }
    field->setEditable(editable);
    field->setSelectable(editable);
    row->addSubview(field);
    if (button) {
        const pf::Rect f = button->frame();
        button->setFrameOrigin(pf::Point{w - f.width(), 0});
        button->setAutoresizingMask(kButtonMask);
        row->addSubview(button);
    }
    into->addSubview(row);
    return field;
}

// Puts a heading and the type text in a framed box. The height of 42 is two rows of 20 plus the
// spacing of 2. The rows go into the box and not the pane, so the box carries its own layout
// managers and is laid out once both rows are in.
std::shared_ptr<TevKV3View> TevThumbPropViewController::addGroupTypeLine(const std::string& typeText) {
    const double w = view()->frame().width();
    auto box = std::make_shared<TevKV3View>(pf::Rect(0, 0, w, 42));
    box->setFlipped(true);
    box->setAutoresizingMask(kRowMask);
    // The pieces are listed as left column, right column, then centre column with the middle piece
    // last, not in reading order.
    box->setImageComposer(TevFrameImageComposer::composerWithSkinKeys(
        {"TEV_IDC_PROP_INFO_FRAME_2_LEFT_TOP", "TEV_IDC_PROP_INFO_FRAME_2_LEFT", "TEV_IDC_PROP_INFO_FRAME_2_LEFT_BOTTOM",
         "TEV_IDC_PROP_INFO_FRAME_2_RIGHT_TOP", "TEV_IDC_PROP_INFO_FRAME_2_RIGHT", "TEV_IDC_PROP_INFO_FRAME_2_RIGHT_BOTTOM",
         "TEV_IDC_PROP_INFO_FRAME_2_CENTER_TOP", "TEV_IDC_PROP_INFO_FRAME_2_CENTER_BOTTOM", "TEV_IDC_PROP_INFO_FRAME_2_CENTER"}));
    auto stack = std::make_shared<TevKV3LayoutManager>(1);
    stack->setViewSpacing(pf::Size{0, 2});
    box->addLayoutManager(stack);
    box->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
    view_->addSubview(box);
    addStaticTextLine(TevLocalizedText("IDGZ_KV2_GROUP"), nullptr, 0, box.get());
    addStaticTextLine(typeText, nullptr, 0, box.get());
    box->layoutSubviewsWithLayoutManager();
    return box;
}

// The row is 5 points taller than the image, so an image 100 high gets a row of 105, and a null
// image leaves an empty row of 5. The scaling shrinks an image that is too large but does not
// enlarge a small one.
std::shared_ptr<pf::ImageView> TevThumbPropViewController::addImageViewWithImage(const std::shared_ptr<pf::Image>& image) {
    const double w = view()->frame().width();
    const double h = (image ? image->size().height : 0) + 5;
    auto row = std::make_shared<TevKV3View>(pf::Rect(0, 0, w, h));
    row->setAutoresizingMask(kRowMask);
    auto iv = std::make_shared<pf::ImageView>(pf::Rect(0, 0, w, h));
    iv->setImageFrameStyle(pf::ImageFrameStyle::None);
    iv->setImageScaling(pf::ImageScaling::ProportionallyDown);
    iv->setImageAlignment(pf::ImageAlignment::Center);
    iv->setAutoresizingMask(kRowMask);
    iv->setImage(image);
    row->addSubview(iv);
    view_->addSubview(row);
    return iv;
}

namespace {
// The tag only marks the button. What a press does is decided by the handler that the caller sets
// afterwards.
std::shared_ptr<TevPropPushButton> propButton(const std::string& icon, const std::string& tip, long tag) {
    auto b = std::make_shared<TevPropPushButton>(pf::Rect(0, 0, 16, 16));
    b->setIconSkinKey(icon);
    b->setToolTipID(tip);
    b->setTag(tag);
    b->notifyControlIsCreated();
    return b;
}
} // namespace

std::shared_ptr<pf::Button> TevThumbPropViewController::createChangeShootingDateButton() {
    auto b = propButton("TEV_IDI_PROP_EDIT", "IDGZ_ZR5_CHANGE_SHOOTING_DATE", 140);
    // The handler captures plain this, as do those of the other buttons. A shared pointer would
    // close a circle from pane to view to button and back, and the pane would not be freed; in
    // return, a button must not be pressed once the pane is gone.
    b->setHandler([this](pf::Control&) { changeShootingDate(nullptr); });
    return b;
}

std::shared_ptr<pf::Button> TevThumbPropViewController::createChangeAnyShootingDateButton() {
    auto b = propButton("TEV_IDI_PROP_EDIT", "IDGZ_ZR5_CHANGE_ALL_SHOOTING_DATE", 141);
    b->setHandler([this](pf::Control&) { changeShootingDateAny(nullptr); });
    return b;
}

std::shared_ptr<pf::Button> TevThumbPropViewController::createRenameButton() {
    auto b = propButton("TEV_IDI_PROP_EDIT", "IDGZ_RENAME", 61);
    b->setHandler([this](pf::Control&) { rename(nullptr); });
    return b;
}

std::shared_ptr<pf::Button> TevThumbPropViewController::createEditCommentButton() {
    auto b = propButton("TEV_IDI_PROP_TEXT", "IDGZ_EDIT_COMMENT", 822);
    // Unlike the other edit buttons, this one does not pass its tag to the host; editComment()
    // does the whole job.
    b->setHandler([this](pf::Control&) { editComment(nullptr); });
    return b;
}

std::shared_ptr<pf::View> TevThumbPropViewController::createRevealInFinderButton() {
    auto b = std::make_shared<TevPropPopupButton>(pf::Rect(0, 0, 16, 16), true);
    b->setIconSkinKey("TEV_IDI_PROP_OPEN_FOLDER");
    b->setToolTip(TevLocalizedText("IDGZ_OPEN_FOLDER_ON_FILE"));
    b->setTag(64);
    // This first entry has neither command tag nor handler; the two that act are added after it.
    b->addItemWithTitle("TEV_IDI_PROP_OPEN_FOLDER");
    // Whether an entry is enabled is asked of the host once, while the button is being built. A
    // later change shows only when a refresh makes a new button. Without a host the entry keeps
    // its default state.
    auto add = [&](const char* id, long tag, void (TevThumbPropViewController::*action)(pf::Object*)) {
        auto item = pf::MenuItem::itemWithTitle(TevLocalizedText(id));
        item->setTag(tag);
        item->setHandler([this, action](pf::MenuItem&) { (this->*action)(nullptr); });
        if (auto* host = panel_.host()) item->setEnabled(host->validateCommandTag(tag));
        b->menu()->addItem(item);
    };
    add("IDGZ_KV2_ORIGINAL", 2211, &TevThumbPropViewController::openOriginalFileLocation);
    add("IDGZ_KL3_EDITED_IMAGE", 2212, &TevThumbPropViewController::openEditCacheFileLocation);
    b->notifyControlIsCreated();
    return b;
}

// Without a host the command is skipped, but the refresh still happens if it was asked for.
void TevThumbPropViewController::runCommand(long tag, bool refreshAfter) {
    // The command may make the panel replace its panes: keep this one alive through it.
    auto keep = std::static_pointer_cast<TevThumbPropViewController>(shared_from_this());
    if (auto* host = panel_.host()) host->doPluginToolButton_tag(nullptr, tag);
    if (refreshAfter) refresh();
}

// The numbers passed on match the tags of the buttons and menu entries. The two date commands
// leave the rows as they are, while rename and the two file locations rebuild them afterwards. The
// sender is ignored, so the handlers can pass null.
void TevThumbPropViewController::changeShootingDate(pf::Object*) { runCommand(140, false); }
void TevThumbPropViewController::changeShootingDateAny(pf::Object*) { runCommand(141, false); }
void TevThumbPropViewController::rename(pf::Object*) { runCommand(61, true); }
void TevThumbPropViewController::openOriginalFileLocation(pf::Object*) { runCommand(2211, true); }
void TevThumbPropViewController::openEditCacheFileLocation(pf::Object*) { runCommand(2212, true); }

// The name row is left out if the name can't be read, but the count row is added in any case, with
// 0 when the count fails.
void TevThumbPropViewController::refreshWithAlbumThumbnail(ITevDB4AlbumDBRecord* album) {
    std::string name;
    if (album->GetName(&name) == kTevDB4_OK) addStaticTextLine(name, nullptr, kAlbumNameField);
    std::uint64_t albumID = 0;
    album->GetAlbumID(&albumID);
    std::uint32_t count = 0;
    Held<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &files.p) == kTevDB4_OK && files.p)
        if (files.p->GetFileCountOfAlbum(albumID, &count) != kTevDB4_OK) count = 0;
    addStaticTextLine(ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", count));
    pf::Date first, last;
    if (album->GetStartDate(&first) == kTevDB4_OK && album->GetEndDate(&last) == kTevDB4_OK) {
        auto shortDate = [](const pf::Date& d) {
            // Rounds down and not towards zero, which matters before 1970: -0.5 seconds becomes
            // -1, still in the old year in UTC, where a plain cast would give 0 and the next day.
            const ZRExifDateTime f = ZRUtilsConvDateToCalendarDate(std::int64_t(std::floor(d.unixSeconds())));
            return ZRUtilsGetLocalizedShortDateString(f.year, f.month, f.day);
        };
        const std::string a = shortDate(first), b = shortDate(last);
        // The range needs both ends. An album whose dates fall on one day still shows that day on
        // both sides of the dash.
        if (!a.empty() && !b.empty()) addStaticTextLine(ZRFormatString("%s - %s", {a, b}));
    }
}

void TevThumbPropViewController::refreshWithIndividualThumbnail() {
    std::string name;
    std::uint32_t count = 0;
    pf::ImageRef face;
    Held<ITevDB4IndividualDBRecord> person;
    Held<ITevDB4FileDBMgr> files;
    Held<ITevDB4FaceDBMgr> faces;
    // The person's record and both managers are needed together. If one is unavailable, the name
    // stays empty, the count 0 and the picture null, and the pane shows just a blank name row with
    // its rename button.
    if (thumbnail_->individualDBRecord(&person.p) && person.p &&
        TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &files.p) == kTevDB4_OK && files.p &&
        TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, &faces.p) == kTevDB4_OK && faces.p) {
        std::uint64_t id = 0;
        person.p->GetIndividualID(&id);
        // Cleared on failure so that nothing the failed call may have written is shown.
        if (person.p->GetName(&name) != kTevDB4_OK) name.clear();
        if (files.p->GetFileCountOfIndividual(id, &count) != kTevDB4_OK) count = 0;
        if (const pf::Data png = TevDatabase::individualImageWithIndividualID_faceDBMgr(id, faces.p); !png.empty())
            face = pf::Image::imageWithData(png);
    }
    addStaticTextLine(name, createRenameButton(), kIndividualNameField);
    // A count of 0 gets no row here, unlike in the album rows.
    if (count) addStaticTextLine(ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", count));
    if (face && face->isValid()) addImageViewWithImage(face);
}

void TevThumbPropViewController::refreshWithGroupThumbnail() {
    Held<ITevDB4FileGroupRecord> group;
    // Wider than the 32-bit group type, so that -1 can stand for "not known" without colliding
    // with a real value.
    std::int64_t type = -1;
    if (thumbnail_->groupFileDBRecord(&group.p) && group.p) {
        std::uint32_t t = 0;
        if (group.p->GetGroupType(&t) == kTevDB4_OK) type = t;
    }
    if (const std::string album = albumNameOf(*thumbnail_); !album.empty()) addStaticTextLine(album);
    const char* typeID = nullptr;
    // The top byte selects the text: 0x02000003 gives 0x02, sequential shooting. An unknown type
    // is turned into 0xFF, which matches no case; falling back to 0 would wrongly label it as
    // multi-format. Values without a case get no type box.
    switch (type < 0 ? 0xFF : (std::uint32_t(type) & 0xFF000000u) >> 24) {
    case 0x00: typeID = "IDGZ_KL3_MULTI_FORMAT"; break;
    case 0x01: typeID = "IDSS_SCENE_PANORAMA"; break;
    case 0x02: typeID = "IDSS_SEQUENTIAL_SHOOTING"; break;
    case 0x04: typeID = "IDGZ_KL3_BRACKET"; break;
    case 0x05: typeID = "IDGZ_KL3_MULTI_REC_MR"; break;
    case 0x08: typeID = "IDGZ_KL3_INTERVAL_CAPTURE"; break;
    default: break;
    }
    if (typeID) addGroupTypeLine(TevLocalizedText(typeID));
    if (const std::string date = thumbnail_->shootingDateTimeString(); !date.empty())
        addStaticTextLine(date, createChangeAnyShootingDateButton());
    // The count is that of the thumbnail's members, not a query to the catalogue as in the album
    // and person rows.
    addStaticTextLine(ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", thumbnail_->memberThumbnails().size()),
                      createRevealInFinderButton());
}

// The name and date rows are added in every case, so the pane keeps its shape for a directory or
// for no thumbnail; they are then blank and can't be edited.
void TevThumbPropViewController::refreshWithFileThumbnail() {
    const bool editable = thumbnail_ && !thumbnail_->isDirectory();
    if (thumbnail_)
        if (const std::string album = albumNameOf(*thumbnail_); !album.empty()) addStaticTextLine(album);

    const std::string name = editable ? thumbnail_->fileName() : std::string();
    auto reveal = createRevealInFinderButton();
    // The builder answers a plain view, so it is cast back to reach setEnabled(). The cast is
    // unchecked and relies on createRevealInFinderButton() making a control.
    static_cast<pf::Control&>(*reveal).setEnabled(!name.empty());
    addStaticTextLine(name, reveal, kFileNameField, nullptr, editable);

    std::string date;
    if (editable) {
        date = thumbnail_->shootingDateTimeString();
        // The date may be missing until the thumbnail's data is loaded, so it is loaded and asked
        // for once more. If that gives nothing either, the row stays blank.
        if (date.empty() && thumbnail_->loadThumbnailData()) date = thumbnail_->shootingDateTimeString();
    }
    auto dateButton = createChangeShootingDateButton();
    dateButton->setEnabled(editable);
    addStaticTextLine(date, dateButton);

    if (thumbnail_)
        if (const std::string duration = thumbnail_->durationString(); !duration.empty()) addStaticTextLine(duration);

    if (!thumbnail_ || thumbnail_->fullPath().empty()) return;
    auto exif = ZRExifInfo::initWithPath_readOnly(thumbnail_->fullPath(), true);
    // A file whose information can't be read counts as format 0. That lies outside the accepted
    // range of 8 to 10, so it gets no comment row.
    const std::uint32_t format = exif ? exif->format() : 0;
    if (format < 8 || format > 10) return;
    const std::string comment = editable ? exif->stringOfComment().value_or(std::string()) : std::string();
    auto commentButton = createEditCommentButton();
    commentButton->setEnabled(editable);
    auto field = addStaticTextLine(comment, commentButton, kCommentField, nullptr, editable);
    if (editable) field->setPlaceholderString(TevLocalizedText("IDGZ_KV2_NO_COMMENT"));
    // Set last, once the comment row exists; each earlier return leaves it false as refresh() set
    // it.
    commentEditable_ = editable;
}

// Searches depth first and answers the first match. It has to descend because the fields sit
// inside row views, and those of the type box one level deeper still. Before the view is built the
// answer is null.
std::shared_ptr<pf::TextField> TevThumbPropViewController::fieldWithTag(int tag) const {
    if (!view_) return nullptr;
    std::function<std::shared_ptr<pf::TextField>(pf::View&)> find = [&](pf::View& v) -> std::shared_ptr<pf::TextField> {
        for (const auto& s : v.subviews()) {
            if (auto f = std::dynamic_pointer_cast<ZRSkinStaticTextField>(s); f && f->tag() == tag) return f;
            if (auto f = find(*s)) return f;
        }
        return nullptr;
    };
    return find(*view_);
}

// Gives up the keyboard focus before the change is applied, as the handlers may show an alert or
// rebuild the rows. How the editing ended is ignored, so each way of leaving the field applies the
// text.
void TevThumbPropViewController::controlTextDidEndEditing(pf::TextField& field, int) {
    if (auto* w = field.window()) w->makeFirstResponder(nullptr);
    switch (field.tag()) {
    case kAlbumNameField: changeAlbumName(field); break;
    case kFileNameField: changeFileName(field); break;
    case kCommentField: changeExifComment(field); break;
    case kIndividualNameField: changeIndividualName(field); break;
    default: break;
    }
}

// Takes the ID of a text, not the text itself. The alert is tied to the pane's window if there is
// one and is shown without it otherwise.
void TevThumbPropViewController::showAlert(const std::string& messageID) {
    ZRAlertDialogController alert;
    if (auto* w = view_ ? view_->window() : nullptr) alert.setFromWindow(w);
    alert.doAlert(TevLocalizedText(messageID));
}

// Renames the file on disk and in the catalogue, or puts the current name back into the field
// after an alert. The pane holds itself for the duration because the rename, the notification and
// the redraw can reach code that drops it.
void TevThumbPropViewController::changeFileName(pf::TextField& field) {
    auto keep = std::static_pointer_cast<TevThumbPropViewController>(shared_from_this());
    if (!thumbnail_) return;
    if (!thumbnail_->isExistWithFileManager()) {
        showAlert("IDGM_KV2_LINKED_FILE_MISSING");
        field.setStringValue(thumbnail_->fileName());
        return;
    }
    std::string name = field.stringValue();
    const std::string oldName = thumbnail_->fileName();
    if (!name.empty()) {
        // Keeps the old extension. For "IMG.ARW", "trip" becomes "trip.ARW", "trip.arw" stays
        // because case is ignored, and "trip.jpg" becomes "trip.jpg.ARW". An empty name is left
        // empty so that it is refused as such and does not turn into ".ARW".
        const std::string oldExt = pf::path::extension(oldName);
        if (!oldExt.empty() && lowered(pf::path::extension(name)) != lowered(oldExt)) name += "." + oldExt;
    }
    // The name is checked before anything is renamed; the rename stays in the file's folder.
    std::string refusal = refusalOfName(name);
    // Compared after the extension was added, so typing just "IMG" for "IMG.ARW" counts as no
    // change: nothing is renamed or announced, and the field gets the full name back.
    if (refusal.empty() && name == oldName) {
        field.setStringValue(oldName);
        return;
    }
    if (refusal.empty()) {
        // Both old paths are read before the rename, since observers of the notification need them
        // to find what they hold under the old name. A path that is empty is left out of the
        // dictionary.
        const std::string oldPath = thumbnail_->fullPath();
        const std::string oldCache = thumbnail_->cacheFullPath();
        if (thumbnail_->setFileName_applyToStorage_commit(name, true, true)) {
            pf::Dictionary info;
            info["zrImageInfoNameRefreshNotificationThumbnail"] = pf::Value(thumbnail_);
            if (!oldPath.empty()) info["zrImageInfoNameRefreshNotificationOldFullPath"] = pf::Value(oldPath);
            if (!oldCache.empty()) info["zrImageInfoNameRefreshNotificationOldCachePath"] = pf::Value(oldCache);
            pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kZRImageInfoNameRefreshNotification, this, info);
            if (auto* host = panel_.host()) host->redrawThumbnailViews();
            field.setStringValue(name);
            return;
        }
        // A rename that fails joins the path of a refused name below.
        refusal = "IDGM_KV2_ERR_ACTION_FILE";
    }
    showAlert(refusal);
    if (auto* host = panel_.host()) host->redrawThumbnailViews();
    field.setStringValue(thumbnail_->fileName());
}

void TevThumbPropViewController::changeAlbumName(pf::TextField& field) {
    auto keep = std::static_pointer_cast<TevThumbPropViewController>(shared_from_this());
    // The kind is checked again because the field tells only its tag. The status bar is notified
    // even when nothing was renamed.
    if (thumbnail_ && thumbnail_->kind() == kTevThumbKindAlbum) {
        thumbnail_->setFileName_applyToStorage_commit(field.stringValue(), true, true);
        if (auto* host = panel_.host()) host->redrawThumbnailViews();
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kTevStatusBarNeedUpdateNotification, nullptr);
}

void TevThumbPropViewController::changeIndividualName(pf::TextField& field) {
    auto keep = std::static_pointer_cast<TevThumbPropViewController>(shared_from_this());
    if (thumbnail_ && thumbnail_->format() == kTevThumbFormatIndividual) {
        const std::string text = field.stringValue();
        if (thumbnail_->setFileName_applyToStorage_commit(text, true, true)) {
            if (auto* host = panel_.host()) host->redrawThumbnailViews();
        } else {
            showAlert(text.empty() ? "IDGM_TYPE_NEW_NAME_1" : "IDGM_KV2_ERR_ACTION_FILE");
        }
        // Read back from the thumbnail after success and failure alike, so a refused name does not
        // stay in the field.
        field.setStringValue(thumbnail_->title());
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kTevStatusBarNeedUpdateNotification, this);
}

// The main file is written first, and a failure there stops before the paired file and the edited
// copy are touched. Failures in those two do not change the answer. The callers must have checked
// that thumbnail_ is set.
bool TevThumbPropViewController::writeCommentEverywhere(const std::string& comment) {
    const std::string path = thumbnail_->fullPath();
    auto exif = ZRExifInfo::initWithPath(path);
    const bool ok = exif && exif->writeComment(comment);
    if (!ok) return false;
    if (auto paired = thumbnail_->pairedThumbnail(); paired && !paired->fullPath().empty())
        if (auto e = ZRExifInfo::initWithPath(paired->fullPath())) e->writeComment(comment);
    // The copy is skipped when its path is the main file's own, which has already been written.
    if (const std::string cache = thumbnail_->cacheFullPath(); !cache.empty() && cache != path)
        if (auto e = ZRExifInfo::initWithPath(cache)) e->writeComment(comment);
    return true;
}

void TevThumbPropViewController::refreshPanel() { panel_.refresh(); }

void TevThumbPropViewController::changeExifComment(pf::TextField& field) {
    if (!thumbnail_ || thumbnail_->fullPath().empty()) return;
    const std::string path = thumbnail_->fullPath();
    const std::string comment = field.stringValue();
    // Leaving the field without a change must not rewrite the file. A file with no comment
    // compares as empty text.
    if (auto exif = ZRExifInfo::initWithPath_readOnly(path, true); exif && exif->stringOfComment().value_or("") == comment) return;
    if (!ZRFileManagerWrapper::createInstance()->isWritableFileAtPath(path) || ZRFileManagerWrapper::createInstance()->getLock_traverseLink(path, true)) {
        showAlert("IDGM_FILE_READONLY");
        // Rebuilding the rows replaces the typed text with the comment still stored in the file.
        refreshPanel();
        return;
    }
    if (!writeCommentEverywhere(comment)) showAlert("IDGM_FAILED_TO_SAVE_COMMENT");
    refreshPanel();
}

void TevThumbPropViewController::editComment(pf::Object*) {
    if (!thumbnail_ || thumbnail_->fullPath().empty()) return;
    const std::string path = thumbnail_->fullPath();
    // Checked before the dialog opens, so that nobody types a comment that can't be saved. The
    // lock is checked only after the dialog is confirmed.
    if (!ZRFileManagerWrapper::createInstance()->isWritableFileAtPath(path)) {
        showAlert("IDGM_FILE_READONLY");
        return;
    }
    pf::Dictionary info;
    info["fullpath"] = pf::Value(path);
    // Sent before the comment is read and even if the dialog is then cancelled; the notification
    // of a change further down goes out only after a successful write.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kZRRequireWriteCommentNotification, this, info);
    auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    ZRCommentDialogController dialog;
    if (exif)
        if (auto c = exif->stringOfComment()) dialog.setComment(*c);
    dialog.setShowHelpButton(true);
    dialog.setHelpHandler([] {
        if (auto help = ZRHelpDataSource::helpDataSource()) (void)help->openHelpWithAnchor("comment");
    });
    if (!dialog.showDialog()) return;
    if (ZRFileManagerWrapper::createInstance()->getLock_traverseLink(path, true)) {
        showAlert("IDGM_FILE_READONLY");
        return;
    }
    if (!writeCommentEverywhere(dialog.comment())) {
        showAlert("IDGM_FAILED_TO_SAVE_COMMENT");
        return;
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kZRCommentHadBeenChangedNotification, this, info);
    refreshPanel();
}
