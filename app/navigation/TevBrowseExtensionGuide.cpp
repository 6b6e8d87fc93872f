/*
 * Builds the guide page once, fills it to suit the selected source-list row, and puts it in the
 * window's document area in place of the thumbnails. Showing it empties the source stack and the
 * control area; hiding it brings the standard controls back. The buttons lead either to an import
 * or to the real library view. The displayed flags in the user defaults are shared with the source
 * list and record which guide has been passed.
 */
#include "app/navigation/TevBrowseExtensionGuide.h"

#include "app/navigation/TevSourceList.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"

namespace {

constexpr double kColumnWidth = 520, kImageHeight = 220, kTextHeight = 72, kButtonHeight = 32, kButtonWidth = 160,
                 kGap = 16;

std::string localized(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

std::shared_ptr<pf::Button> makeButton(const std::string& title, std::function<void()> action) {
    auto b = std::make_shared<pf::Button>(pf::Rect(0, 0, kButtonWidth, kButtonHeight));
    b->setTitle(title);
    b->setHandler([action = std::move(action)](pf::Control&) { action(); });
    return b;
}

// Built anew for each measurement and each drawing, so the skin colour is looked up at that moment
// and both use the same font.
pf::TextAttributes guideTextAttributes() {
    pf::TextAttributes a;
    a.font = pf::Font::systemFontOfSize(13);
    a.color = TevSkinColorComposer::skinColorComposerWithSkinID(0x10000061)->color();
    a.alignment = pf::TextAlignment::Center;
    a.lineBreak = pf::LineBreakMode::WordWrap;
    return a;
}

} // namespace

void TevGuideTextView::setStringValue(const std::string& s) {
    text_ = s;
    setNeedsDisplay();
}

// The height is what the wrapped text needs, capped at the bounds. In an unflipped view 72 high,
// text needing 32 starts at y = 40, which keeps it at the top.
pf::Rect TevGuideTextView::textRect() const {
    const pf::Rect b = bounds();
    const double height = std::min(b.height(), guideTextAttributes().font.heightOfString_forWidth(text_, b.width()));
    return pf::Rect(b.minX(), isFlipped() ? b.minY() : b.maxY() - height, b.width(), height);
}

void TevGuideTextView::draw(const pf::Rect&) {
    if (text_.empty()) return;
    if (auto* gc = pf::GraphicsContext::current()) gc->drawStringInRect(text_, textRect(), guideTextAttributes());
}

TevBrowseExtensionGuide::~TevBrowseExtensionGuide() {
    // The document area may still hold the page as a subview, so it is detached when its owner
    // goes.
    if (view_) view_->removeFromSuperview();
}

void TevBrowseExtensionGuide::loadView() {
    // Later calls return at once, so both show and the toolbar query can call this in either
    // order.
    if (view_) return;
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, 800, 600));
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    view_->addLayoutManager(std::make_shared<TevAlignLayoutManager>(2, 2));
    view_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x1000006e));

    // The parts add up to 220 + 16 + 72 + 16 + 32 = 356. They are stacked upwards from the buttons
    // at y = 0, with the text at 48 and the picture at 136.
    const double columnHeight = kImageHeight + kGap + kTextHeight + kGap + kButtonHeight;
    column_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kColumnWidth, columnHeight));
    view_->addSubview(column_);

    buttons_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kColumnWidth, kButtonHeight));
    column_->addSubview(buttons_);

    textView_ = std::make_shared<TevGuideTextView>(pf::Rect(0, kButtonHeight + kGap, kColumnWidth, kTextHeight));
    column_->addSubview(textView_);

    imageView_ = std::make_shared<pf::ImageView>(
        pf::Rect(0, kButtonHeight + kGap + kTextHeight + kGap, kColumnWidth, kImageHeight));
    column_->addSubview(imageView_);

    // The page owns the buttons and the buttons own their handlers, so a strong reference here
    // would form a cycle and keep the guide alive.
    std::weak_ptr<TevBrowseExtensionGuide> weak = weakSelf<TevBrowseExtensionGuide>();
    auto call = [weak](void (TevBrowseExtensionGuide::*op)(pf::Object*)) {
        return [weak, op] {
            if (auto self = weak.lock()) ((*self).*op)(nullptr);
        };
    };
    // This handler is only the initial one; setUpForSelectedRow replaces it each time the page is
    // shown.
    importButton_ = makeButton(localized("IDGZ_KL3_IMPORT"), call(&TevBrowseExtensionGuide::import));
    lookNowButton_ = makeButton(localized("IDGZ_KL3_GUIDE_LOOK_NOW"), call(&TevBrowseExtensionGuide::lookNow));
    buttons_->addSubview(importButton_);
    buttons_->addSubview(lookNowButton_);

    toolbar_ = std::make_shared<ZRToolbarPlaceholderView>(pf::Rect(0, 0, 400, 40));
}

std::optional<std::shared_ptr<pf::View>> TevBrowseExtensionGuide::browseExtensionToolbarView() {
    loadView();
    return std::static_pointer_cast<pf::View>(toolbar_);
}

// Needs loadView to have run, since the subviews are used unchecked. Without a host or source list
// the row counts as not found and the general guide is used.
void TevBrowseExtensionGuide::setUpForSelectedRow() {
    auto h = host();
    TevSourceList* list = h ? h->sourceList() : nullptr;
    const long row = list ? list->selectedItemTag() : kTevSourceListNotFound;
    const bool guideSeen = h && h->userDefaults().boolForKey(TevSourceList::kGuideDisplayedKey);
    const bool hasEntry = TevDatabase::hasEntry();

    std::string picture = "guide-album.png", text = "IDGM_KL3_GUIDE_APP";
    // Look now is offered only when the catalogue has an entry; the favourites, upload-flag and
    // second people pages hide it regardless.
    bool importShown = true, lookNowShown = hasEntry;
    std::string importTitle = localized("IDGZ_KL3_IMPORT");
    switch (row) {
    case kTevSourceListTagFavorite:
        picture = "guide-favorite.png", text = "IDGM_KL3_GUIDE_FAVORITE", importShown = lookNowShown = false;
        break;
    case kTevSourceListTagUploadFlag:
        picture = "guide-upload.png", text = "IDGM_KL3_GUIDE_UPDALOD_TASK", importShown = lookNowShown = false;
        break;
    case kTevSourceListTagPeople:
        // People has two stages. Until the general guide has been seen the defaults above stand;
        // after that the page gets its own picture and text, and the import button becomes the
        // start button.
        if (guideSeen) {
            picture = "guide-people.png", text = "IDGM_KL3_GUIDE_PEOPLE_3", lookNowShown = false;
            importTitle = localized("IDGZ_KL3_GUIDE_START_PEOPLE");
        }
        break;
    default:
        break;
    }
    imageName_ = picture;
    imageView_->setImage(pf::Image::imageNamed(picture));
    textView_->setStringValue(localized(text.c_str()));
    importButton_->setTitle(importTitle);
    std::weak_ptr<TevBrowseExtensionGuide> weak = weakSelf<TevBrowseExtensionGuide>();
    // Row and guideSeen are captured by value, so the button's action keeps matching the title set
    // above even if the selection or the flag changes later.
    importButton_->setHandler([weak, row, guideSeen](pf::Control&) {
        auto self = weak.lock();
        if (!self) return;
        if (row == kTevSourceListTagPeople && guideSeen) self->lookNow(nullptr);
        else self->import(nullptr);
    });
    importButton_->setHidden(!importShown);
    lookNowButton_->setHidden(!lookNowShown);
    layOutButtons();
}

void TevBrowseExtensionGuide::layOutButtons() {
    // An earlier pass may have left the centring manager in place, which would compete with the
    // fixed positions below.
    buttons_->removeAllLayoutManagers();
    if (lookNowButton_->isHidden()) {
        // The remaining button in the middle.
        buttons_->addLayoutManager(std::make_shared<TevAlignLayoutManager>(2, 0));
        buttons_->layoutSubviewsWithLayoutManager();
        return;
    }
    // Centres the pair: (520 - 320 - 16) / 2 = 92, so the second button starts at 92 + 160 + 16 =
    // 268.
    const double left = (kColumnWidth - 2 * kButtonWidth - kGap) / 2;
    importButton_->setFrameOrigin(pf::Point(left, 0));
    lookNowButton_->setFrameOrigin(pf::Point(left + kButtonWidth + kGap, 0));
}

bool TevBrowseExtensionGuide::show() {
    auto h = host();
    if (!h) return true;
    loadView();
    h->popAllThumbnailDataSource();
    // Reloaded after the pop so that the first thumbnail view does not go on showing items from a
    // removed source.
    if (auto first = h->firstThumbnailView()) first->reloadData();
    h->setNavigationAreaView(nullptr);
    auto document = h->documentView();
    if (document) document->removeAllSubviews();
    h->setControlAreaWithView(nullptr);
    if (document) {
        view_->setFrame(document->bounds());
        document->addSubview(view_);
    }
    // The content is set before the layout pass, with the page already sized to the document area.
    setUpForSelectedRow();
    view_->layoutSubviewsWithLayoutManager();
    return true;
}

bool TevBrowseExtensionGuide::hide() {
    auto h = host();
    if (!h) return true;
    if (auto document = h->documentView()) document->removeAllSubviews();
    h->showNavigationAreaStandardControls();
    h->setControlAreaToStadard();
    return true;
}

void TevBrowseExtensionGuide::browseExtensionBackToBrowse() {
    // Holds a reference through the hide and show calls, so the object outlives them. It requires
    // the guide to be owned by a shared_ptr.
    auto keep = shared_from_this();
    hide();
    show();
    if (auto h = host()) h->showBrowseExtensionToolView(std::static_pointer_cast<pf::View>(toolbar_));
}

void TevBrowseExtensionGuide::import(pf::Object*) {
    auto h = host();
    if (!h) return;
    TevSourceList* list = h->sourceList();
    // Automatic device selection stays off while the dialogs are open and is turned on again after
    // the loop, which all answers leave by the same way.
    if (list) list->setEnableAutoSelectDevice(false);
    const std::string message = localized("IDGM_KL3_TRANSFER_CAMERA") + "\n" + localized("IDGM_KL3_TRANSFER_FOLDER");
    // Repeats only when the camera is chosen and no device is present: the notice appears, then
    // the question returns. Answer 1 with a device selects the first one, 0 opens the folder
    // import, and other answers just end the loop.
    for (;;) {
        ZRAlertDialogController alert;
        alert.setCenterButtonTitle("IDGZ_KL3_FROM_SPECIFIED_LOCATION");
        alert.setRightButtonTitle("IDGZ_KL3_FROM_CAMERA");
        const int answer = alert.doAlertThreeButton(message);
        if (answer == 1 && (!list || list->deviceCount() == 0)) {
            ZRAlertDialogController notFound;
            notFound.doAlert("IDGM_KL3_NOT_FOUND_DEVICE");
            continue;
        }
        if (answer == 1) {
            if (list) list->selectFirstDevice();
        } else if (answer == 0) {
            importFromFolder(nullptr);
        }
        break;
    }
    if (list) list->setEnableAutoSelectDevice(true);
}

void TevBrowseExtensionGuide::lookNow(pf::Object*) {
    auto h = host();
    TevSourceList* list = h ? h->sourceList() : nullptr;
    if (!list) return;
    pf::UserDefaults& d = h->userDefaults();
    // Showing another view can make the window drop this one, so a reference is held until the
    // switch is done.
    auto keep = shared_from_this();
    switch (list->selectedItemTag()) {
    case kTevSourceListTagLastImport:
        d.setBool_forKey(true, TevSourceList::kGuideDisplayedKey);
        list->showLastImport();
        break;
    case kTevSourceListTagAlbums:
        d.setBool_forKey(true, TevSourceList::kGuideDisplayedKey);
        list->showAlbums();
        break;
    case kTevSourceListTagPhotos:
        d.setBool_forKey(true, TevSourceList::kGuideDisplayedKey);
        list->showPhotos();
        break;
    case kTevSourceListTagPeople:
        // Each click passes one stage: with both flags unset, the first sets the general flag and
        // the next sets the people flag. The flag is written before showPeoples, so the source
        // list can already read it there.
        if (d.boolForKey(TevSourceList::kGuideDisplayedKey)) d.setBool_forKey(true, TevSourceList::kPeopleGuideDisplayedKey);
        else d.setBool_forKey(true, TevSourceList::kGuideDisplayedKey);
        list->showPeoples();
        break;
    default:
        break;
    }
}

void TevBrowseExtensionGuide::importFromFolder(pf::Object*) {
    // This tag is the one command isAllowOpenPlugin permits while the guide is shown.
    if (auto h = host()) h->doPluginToolButton_tag(nullptr, kImportFromFolderTag);
}
