/*
 * Lets the user pick between a new album and a listed one, with the pop-up itself serving as the
 * album list: each real entry carries its album as represented object, and the loading placeholder
 * carries none. informationDidUpdate rebuilds the list from the setting, and didCreateAlbum adds
 * an album between two such readings. Code that changes the items must then call
 * adjustControlState, which withdraws the existing-album choice when no album is listed.
 * collectOptionIntoSetting finally turns the choice into an album ID and name.
 */
#include "plugins/sharing/TevSNSSettingAreaZK.h"

#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSZKAlbumInfo.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "sdk/ui/ZRStringFormatter.h"


using snsaddress::text;

namespace {

constexpr double kWidth = 300, kHeight = 400;
constexpr const char* kAlbumIDKey = "TevSNSMgrZKAlbumID";
constexpr const char* kAlbumNameKey = "TevSNSMgrZKAlbumName";

} // namespace

TevSNSSettingAreaZK::TevSNSSettingAreaZK()
{
    // "TevSNSZK".
    makeAreaView(kWidth, kHeight);
    addLabel(text("IDGZ_KL2_ZK_UPLOAD_TO"), kHeight - 30);
    // The two choices, then the new album's name and the album pop-up (each enabled
    // with its choice), as wide as the pane so that an album's name and count read whole.
    albumActionMatrix_ = addRadioMatrix(pf::Rect(12, kHeight - 84, kWidth - 24, 48),
                                        {{0, "IDGZ_KV2_NEW_ALBUM"}, {1, "IDGZ_KL2_EXISTING_ALBUM"}});
    albumActionMatrix_->setHandler([this](pf::Control&) { albumActionDidChange(albumActionMatrix_.get()); });
    newAlbumNameField_ = std::make_shared<pf::TextField>(pf::Rect(24, kHeight - 114, kWidth - 36, 22));
    newAlbumNameField_->setAutoresizingMask(pf::ViewMinYMargin | pf::ViewWidthSizable);
    newAlbumNameField_->setDelegate(this);
    areaView_->addSubview(newAlbumNameField_);
    albumPopupButton_ = std::make_shared<pf::PopUpButton>(pf::Rect(24, kHeight - 146, kWidth - 36, 24));
    albumPopupButton_->setAutoresizingMask(pf::ViewMinYMargin | pf::ViewWidthSizable);
    albumPopupButton_->setHandler([this](pf::Control&) { setChanged(true); });
    areaView_->addSubview(albumPopupButton_);
    // A choice has to be selected before awakeFromNib, because adjustControlState reads it there.
    albumActionMatrix_->selectCellWithTag(0);
    awakeFromNib();
    setChanged(false);
}

TevSNSSettingAreaZK::~TevSNSSettingAreaZK()
{
    // Notices must not reach a destroyed pane, and the name field, which the area view also owns,
    // must not keep it as delegate.
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    if (newAlbumNameField_)
        newAlbumNameField_->setDelegate(nullptr);
}

// The constructor calls this itself, once the controls exist. Emptying the pop-up before
// adjustControlState makes the pane start with the existing-album choice disabled.
void TevSNSSettingAreaZK::awakeFromNib()
{
    albumPopupButton_->removeAllItems();
    adjustControlState();
    newAlbumNameField_->setFormatter(std::make_shared<ZRStringFormatter>(64, true));
}

bool TevSNSSettingAreaZK::isCreateNewAlbum() const
{
    return albumActionMatrix_->selectedTag() == 0;
}

void TevSNSSettingAreaZK::setIsCreateNewAlbum(bool on)
{
    albumActionMatrix_->selectCellWithTag(on ? 0 : 1);
}

std::string TevSNSSettingAreaZK::newAlbumName() const
{
    return newAlbumNameField_->stringValue();
}

void TevSNSSettingAreaZK::albumActionDidChange(pf::Object*)
{
    setChanged(true);
    adjustControlState();
}

// Keeps the rule that an existing album can be chosen only while at least one is listed. With an
// empty pop-up, or only the placeholder in it, the cell with tag 1 is disabled and a selection of
// it goes back to the new album.
void TevSNSSettingAreaZK::adjustControlState()
{
    const bool createNew = isCreateNewAlbum();
    albumPopupButton_->setEnabled(!createNew);
    newAlbumNameField_->setEnabled(createNew);
    auto existing = albumActionMatrix_->cellWithTag(1);
    // Only albums can be chosen (the placeholder item while they load is none).
    bool albums = false;
    for (long i = 0; i < albumPopupButton_->numberOfItems() && !albums; ++i)
        albums = albumPopupButton_->itemAtIndex(i)->representedObject().objectAs<TevSNSZKAlbumInfo>() != nullptr;
    if (!albums) {
        if (existing)
            existing->setEnabled(false);
        if (!createNew)
            setIsCreateNewAlbum(true);
    } else if (existing)
        existing->setEnabled(true);
}

std::shared_ptr<TevSNSZKAlbumInfo> TevSNSSettingAreaZK::selectedAlbum() const
{
    auto item = albumPopupButton_->selectedItem();
    return item ? item->representedObject().objectAs<TevSNSZKAlbumInfo>() : nullptr;
}

void TevSNSSettingAreaZK::informationDidUpdate(TevSNSSetting& setting)
{
    // The selection is remembered by ID because the rebuild replaces the items, and the new list
    // may hold other objects for the same albums.
    const auto kept = selectedAlbum();
    const std::string keptID = kept ? kept->albumID() : std::string();
    albumPopupButton_->removeAllItems();
    for (const auto& v : setting.zkAlbumInfoArray()) {
        auto album = v.objectAs<TevSNSZKAlbumInfo>();
        if (!album)
            continue;
        albumPopupButton_->addItemWithTitle(album->albumName());
        auto item = albumPopupButton_->lastItem();
        // An album "Trip" with 12 pictures reads "Trip (12)". The count belongs to the title only;
        // the plain name is taken from the album object when collecting.
        item->setTitle(album->albumName() + " (" + std::to_string(album->imageCount()) + ")");
        item->setRepresentedObject(pf::Value(album));
    }
    albumPopupButton_->synchronizeTitleAndSelectedItem();
    adjustControlState();
    // If the kept album is no longer listed, selectAlbumWithAlbumID finds no match and leaves the
    // pop-up's selection alone.
    if (!keptID.empty())
        selectAlbumWithAlbumID(keptID);
}

void TevSNSSettingAreaZK::selectAlbumWithAlbumID(const std::string& albumID)
{
    for (long i = 0; i < albumPopupButton_->numberOfItems(); ++i) {
        auto album = albumPopupButton_->itemAtIndex(i)->representedObject().objectAs<TevSNSZKAlbumInfo>();
        if (album && album->albumID() == albumID) {
            albumPopupButton_->selectItemAtIndex(i);
            adjustControlState();
            return;
        }
    }
}

void TevSNSSettingAreaZK::collectOptionIntoSetting(TevSNSSetting& setting)
{
    TevSNSSettingArea::collectOptionIntoSetting(setting);
    // A new album has a name but no ID, a listed one has both, and with neither the two are
    // cleared so that no earlier target stays in the setting. The typed name is stored in each
    // case.
    const bool createNew = isCreateNewAlbum();
    setting.setZKCreateNewAlbum(createNew);
    setting.setZKNewAlbumName(newAlbumName());
    if (createNew) {
        setting.setZKSelectedAlbumID(std::nullopt);
        setting.setZKAlbumName(newAlbumName());
    } else if (auto album = selectedAlbum()) {
        setting.setZKSelectedAlbumID(album->albumID());
        setting.setZKAlbumName(album->albumName());
    } else {
        setting.setZKSelectedAlbumID(std::nullopt);
        setting.setZKAlbumName(std::nullopt);
    }
}

void TevSNSSettingAreaZK::didCreateAlbum(const pf::Notification& notification)
{
    const auto& info = notification.userInfo();
    const auto it = info.find(kAlbumIDKey);
    // Without a string ID the album can't be found or selected, so the notice is dropped.
    if (it == info.end() || !it->second.isString())
        return;
    const std::string id = it->second.stringValue();
    bool listed = false;
    for (long i = 0; i < albumPopupButton_->numberOfItems() && !listed; ++i)
        if (auto a = albumPopupButton_->itemAtIndex(i)->representedObject().objectAs<TevSNSZKAlbumInfo>())
            listed = a->albumID() == id;
    // The album the task made joins the list until the next reading replaces it.
    if (!listed && !id.empty()) {
        // A single item with no album behind it is the loading placeholder, which gives way to the
        // first real album.
        if (albumPopupButton_->numberOfItems() == 1 && !selectedAlbum())
            albumPopupButton_->removeAllItems();
        const auto name = info.find(kAlbumNameKey);
        // The album object is built from a node, so a small one is put together here with the
        // name, a picture count of 0 and the ID. A notice without a name gives an album with an
        // empty one.
        auto event = TevZKProtocolNode::nodeWithName("event");
        event->addChildNode(TevZKProtocolNode::nodeWithName_text(
            "eventName", name != info.end() && name->second.isString() ? name->second.stringValue() : std::string()));
        event->addChildNode(TevZKProtocolNode::nodeWithName_text("eventImageNumber", "0"));
        event->addChildNode(TevZKProtocolNode::nodeWithName_text("nsEventId", id));
        auto album = std::make_shared<TevSNSZKAlbumInfo>(event);
        albumPopupButton_->addItemWithTitle(album->albumName());
        albumPopupButton_->lastItem()->setTitle(album->albumName() + " (0)");
        albumPopupButton_->lastItem()->setRepresentedObject(pf::Value(album));
    }
    // The album must be in the list by now, or adjustControlState would switch back to the new
    // album. With it chosen, the next upload goes into the same album instead of creating another.
    setIsCreateNewAlbum(false);
    selectAlbumWithAlbumID(id);
    adjustControlState();
}

void TevSNSSettingAreaZK::willBeginCollectInfo(const pf::Notification&)
{
    // Shown only in an empty pop-up, so albums already listed stay usable during a reading. The
    // item gets no represented object, which keeps it from counting as an album.
    if (albumPopupButton_->numberOfItems() == 0)
        albumPopupButton_->addItemWithTitle(text("IDGZ_KL2_MSG_GET_INFORMATION"));
}

void TevSNSSettingAreaZK::controlTextDidChange(pf::TextField&)
{
    setChanged(true);
    postNeedUpdateUploadButton();
}
