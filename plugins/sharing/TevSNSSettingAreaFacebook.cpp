/*
 * Lets the user choose between a new and an existing Facebook album, and set a new album's name,
 * description and privacy. Account data arrives through informationDidUpdate, which rebuilds the
 * album pop-up, and collectOptionIntoSetting turns the controls back into a setting. The pop-up
 * may start with a placeholder row for the default album that the account's list lacks, so rows
 * and list positions can differ by one. Edits mark the pane as changed and ask for the upload
 * button to be updated, while a notification about a created album updates matching rows on the
 * main thread.
 */
#include "plugins/sharing/TevSNSSettingAreaFacebook.h"

#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSMgrFacebook.h"

#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/TevUTF8LengthLimitFormatter.h"

namespace {

std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

// Controls are placed by their distance below the top edge. The lowest, the privacy column, starts
// at 470 - 412 = 58, just above the upper common check box, which ends at 34 + 20 = 54.
constexpr double kWidth = 300, kHeight = 470;

} // namespace

TevSNSSettingAreaFacebook::TevSNSSettingAreaFacebook()
{
    // "TevSNSFB".
    makeAreaView(kWidth, kHeight);
    auto label = [&](const char* id, double y) { addLabel(text(id), y); };
    label("IDGZ_KL2_FACEBOOK", kHeight - 30);
    // Stays empty until informationDidUpdate brings an account name.
    userNameField_ = addLabel("", kHeight - 52, 24);

    // The tags are the album type values that end up in the setting.
    albumTypeMatrix_ = addRadioMatrix(pf::Rect(12, kHeight - 110, kWidth - 24, 48),
                                      {{0, "IDGZ_KV2_NEW_ALBUM"}, {1, "IDGZ_KL2_EXISTING_ALBUM"}});
    albumTypeMatrix_->setHandler([this](pf::Control&) { didEdit(); });

    albumPopup_ = std::make_shared<pf::PopUpButton>(pf::Rect(24, kHeight - 140, kWidth - 36, 24));
    albumPopup_->setAutoresizingMask(pf::ViewMinYMargin);
    albumPopup_->setHandler([this](pf::Control&) { didEdit(); });
    areaView_->addSubview(albumPopup_);

    label("IDGZ_KL2_ALBUM_NAME", kHeight - 166);
    albumNameField_ = std::make_shared<pf::TextField>(pf::Rect(24, kHeight - 192, kWidth - 36, 22));
    albumNameField_->setAutoresizingMask(pf::ViewMinYMargin);
    // Unless the localized text is empty, this lets a new album pass checkCanUpload before the
    // user types anything.
    albumNameField_->setStringValue(text("IDGZ_KV2_NEW_ALBUM"));
    albumNameField_->setDelegate(this);
    albumNameField_->setFormatter(std::make_shared<TevUTF8LengthLimitFormatter>(64));
    areaView_->addSubview(albumNameField_);

    label("IDGZ_KL2_ALBUM_DESCRIPTION", kHeight - 218);
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(24, kHeight - 290, kWidth - 36, 68));
    scroll->setAutoresizingMask(pf::ViewMinYMargin);
    scroll->setHasVerticalScroller(true);
    albumDescField_ = std::make_shared<pf::TextView>(pf::Rect(0, 0, kWidth - 36, 68));
    // The description has no formatter; its length is limited in textDidChange instead.
    albumDescField_->setDelegate(this);
    scroll->setDocumentView(albumDescField_);
    areaView_->addSubview(scroll);

    label("IDGZ_KL2_PRIVACY", kHeight - 316);
    privacyTypeMatrix_ = addRadioMatrix(pf::Rect(24, kHeight - 412, kWidth - 36, 92),
                                        {{0, "IDGZ_KL2_PRIVACY_FRIENDS"},
                                         {1, "IDGZ_KL2_PRIVACY_FRIENDS_OF_FRIENDS"},
                                         {2, "IDGZ_KL2_PRIVACY_EVERYONE"},
                                         {3, "IDGZ_KL2_PRIVACY_SELF"}});
    privacyTypeMatrix_->setHandler([this](pf::Control&) { didEdit(); });

    // Both columns need a selection before loadFromUserDefaults, which decides from the album type
    // which controls are enabled.
    albumTypeMatrix_->selectCellWithTag(1);
    privacyTypeMatrix_->selectCellWithTag(0);
    // Must come before the load below, which reads the privacy type from the user defaults.
    TevSNSMgrFacebook::registerDefaults();
    loadFromUserDefaults();
    // Comes after the set-up so that filling the controls does not count as a change by the user.
    setChanged(false);

    // The new album's identifier, from the upload task's thread, applied on the main thread.
    created_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kTevSNSMgrFacebookCreatedNewAlbum, nullptr, [this](const pf::Notification& n) {
            // The notification is copied because the queued block runs after this handler may have
            // returned.
            const pf::Notification copy = n;
            auto alive = alive_;
            // The block holds its own share of the flag, so it can test whether the pane still
            // exists without touching the pane. This relies on the pane being destroyed on the
            // main thread, where the block runs.
            pf::mainQueue().async([this, copy, alive] {
                if (*alive)
                    albumCreated(copy);
            });
        });
}

// The flag is cleared first so that blocks already queued do nothing. The text controls are shared
// and may outlive the pane, so their pointers back to it are removed.
TevSNSSettingAreaFacebook::~TevSNSSettingAreaFacebook()
{
    *alive_ = false;
    pf::NotificationCenter::defaultCenter().removeObserver(created_);
    if (albumNameField_)
        albumNameField_->setDelegate(nullptr);
    if (albumDescField_)
        albumDescField_->setDelegate(nullptr);
}

void TevSNSSettingAreaFacebook::adjustEnableOfControls()
{
    // Name, description and privacy apply only to a new album, the pop-up only to an existing one
    // and only if it has rows.
    const bool newAlbum = albumTypeMatrix_->selectedTag() == 0;
    albumNameField_->setEnabled(newAlbum);
    albumDescField_->setEditable(newAlbum);
    privacyTypeMatrix_->setEnabled(newAlbum);
    albumPopup_->setEnabled(!newAlbum && albumPopup_->numberOfItems() > 0);
    postNeedUpdateUploadButton();
}

void TevSNSSettingAreaFacebook::didEdit()
{
    setChanged(true);
    adjustEnableOfControls();
}

// Only the privacy type is restored; the album type, name and description keep their current
// values.
void TevSNSSettingAreaFacebook::loadFromUserDefaults()
{
    privacyTypeMatrix_->selectCellWithTag(pf::UserDefaults::standardUserDefaults().integerForKey(kTevUDSNSFBPrivacyType));
    adjustEnableOfControls();
}

// Rebuilds the pop-up from the account's albums and keeps the user's choice by album ID, since
// positions may have changed. Without a match the default album is selected, whether it is listed
// or added as a placeholder.
void TevSNSSettingAreaFacebook::informationDidUpdate(TevSNSSetting& setting)
{
    if (auto name = setting.userName())
        userNameField_->setStringValue(*name);
    // Has to be read before the rows are removed.
    std::string previous;
    if (auto item = albumPopup_->selectedItem(); item && item->representedObject().isString())
        previous = item->representedObject().stringValue();
    albumPopup_->removeAllItems();
    long selection = 0;
    bool matched = false, haveDefault = false;
    const auto& albums = setting.facebookPhotoAlbumRawDataList();
    for (std::size_t k = 0; k < albums.size(); ++k) {
        const auto& d = albums[k];
        // A missing key gives an empty string and a number becomes text, so an ID of 123 and one
        // of "123" compare as equal.
        auto entry = [&](const char* key) {
            auto it = d.find(key);
            if (it == d.end())
                return std::string();
            return it->second.isString() ? it->second.stringValue() : std::to_string(it->second.integerValue());
        };
        const std::string name = entry("name"), id = entry("id");
        // Gives a title such as "Trip(12)"; a missing or unreadable count shows as 0.
        albumPopup_->addItemWithTitle(name + "(" + std::to_string(std::atoll(entry("count").c_str())) + ")");
        albumPopup_->lastItem()->setRepresentedObject(pf::Value(id));
        // The default album is preselected only while the earlier choice has not been found; a
        // later match still overrides it.
        if (name == kTevSNSFacebookDefaultAlbumName) {
            haveDefault = true;
            if (!matched)
                selection = long(k);
        }
        // The test for an empty value keeps albums without an ID from matching when nothing was
        // selected before.
        if (!previous.empty() && previous == id) {
            selection = long(k);
            matched = true;
        }
    }
    // The placeholder carries the default album's name where other rows carry an ID.
    // collectOptionIntoSetting recognises it by that.
    if (!haveDefault) {
        if (albumPopup_->numberOfItems() == 0)
            albumPopup_->addItemWithTitle(kTevSNSFacebookDefaultAlbumName);
        else
            albumPopup_->insertItemWithTitle_atIndex(kTevSNSFacebookDefaultAlbumName, 0);
        albumPopup_->itemAtIndex(0)->setRepresentedObject(pf::Value(std::string(kTevSNSFacebookDefaultAlbumName)));
        // The inserted row moves the albums down by one: a match at list position 2 is now row 3.
        // Without a match the selection stays 0, the placeholder itself.
        if (matched)
            ++selection;
    }
    albumPopup_->selectItemAtIndex(selection);
    albumPopup_->setEnabled(albumTypeMatrix_->selectedTag() == 1);
    if (auto cell = albumTypeMatrix_->cellWithTag(1))
        cell->setEnabled(true);
    postNeedUpdateUploadButton();
}

void TevSNSSettingAreaFacebook::collectOptionIntoSetting(TevSNSSetting& setting)
{
    TevSNSSettingArea::collectOptionIntoSetting(setting);
    setting.setFacebookPhotoAlbumType(std::int32_t(albumTypeMatrix_->selectedTag()));
    setting.setFacebookNewPhotoAlbumName(albumNameField_->stringValue());
    long index = albumPopup_->indexOfSelectedItem();
    // Checks the stored value rather than the title, since a default album listed by the account
    // carries its ID there and causes no shift.
    const bool defaultFirst = albumPopup_->numberOfItems() > 0 && albumPopup_->itemAtIndex(0)->representedObject().isString() &&
                              albumPopup_->itemAtIndex(0)->representedObject().stringValue() == kTevSNSFacebookDefaultAlbumName;
    // Turns a row into a position in the raw album list: with the placeholder on top, row 3 is
    // album 2.
    if (index > 0 && defaultFirst)
        --index;
    setting.setFacebookPhotoAlbumSelectedIndex(std::int32_t(index));
    setting.setFacebookNewPhotoAlbumDescription(albumDescField_->string());
    setting.setFacebookPrivacyType(std::int32_t(privacyTypeMatrix_->selectedTag()));
    // Choosing the placeholder under "existing album" means an album that the account does not
    // list, so the setting asks for a new one with that name and privacy 0. This must follow the
    // assignments above because it overrides three of them.
    if (setting.facebookPhotoAlbumType() == 1)
        if (auto item = albumPopup_->selectedItem();
            item && item->representedObject().isString() && item->representedObject().stringValue() == kTevSNSFacebookDefaultAlbumName) {
            setting.setFacebookPhotoAlbumType(0);
            setting.setFacebookNewPhotoAlbumName(std::string(kTevSNSFacebookDefaultAlbumName));
            setting.setFacebookPrivacyType(0);
        }
}

bool TevSNSSettingAreaFacebook::checkCanUpload()
{
    // Only a new album without a name blocks the upload; for an existing album the pop-up's
    // content is not examined.
    return albumTypeMatrix_->selectedTag() != 0 || !albumNameField_->stringValue().empty();
}

void TevSNSSettingAreaFacebook::controlTextDidChange(pf::TextField&)
{
    // Typing a name does not alter which controls apply, so the enabling step of didEdit is
    // skipped and only the upload button is refreshed.
    postNeedUpdateUploadButton();
    setChanged(true);
}

void TevSNSSettingAreaFacebook::textDidChange(pf::TextView& view)
{
    const std::string value = view.string();
    // The limit counts bytes, not characters: 85 characters of three bytes each already fill 255.
    if (value.size() > 255)
        view.setString(snsaddress::utf8Prefix(value, 255));
    didEdit();
}

// Stores the ID of a newly created album in the rows whose title is exactly its name. Rows built
// from the account have the count in their title, so "Trip" does not match "Trip(12)", whereas the
// placeholder has the bare name. No row is added when nothing matches.
void TevSNSSettingAreaFacebook::albumCreated(const pf::Notification& n)
{
    const auto& info = n.userInfo();
    const auto name = info.find("TevSNSMgrFacebookAlbumName"), id = info.find("TevSNSMgrFacebookAlbumID");
    // A notification that lacks the name or the ID is ignored.
    if (name == info.end() || id == info.end())
        return;
    for (long i = 0; i < albumPopup_->numberOfItems(); ++i) {
        auto item = albumPopup_->itemAtIndex(i);
        if (item->title() == name->second.stringValue()) {
            item->setRepresentedObject(id->second);
            item->setTitle(name->second.stringValue());
        }
    }
    albumPopup_->synchronizeTitleAndSelectedItem();
}
