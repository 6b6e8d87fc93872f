/*
 * Builds the pane that edits the upload values of the selected movies and turns the checked movies
 * into one queued upload task. A user's edit sets lastChangedItem_, and
 * setParamsForSelectedPathArray then copies that one control's value into the store for each
 * selected path. Showing another movie goes the other way: setFilePathArray first writes out a
 * pending edit, then takes the new selection and fills the controls from the store, adding
 * defaults where a value is absent. doUpload runs the same write-out before its connection,
 * sign-in and text checks. Two values outlive the pane in the user defaults: the last privacy
 * choice and the last category used for an upload.
 */
#include "plugins/videoupload/KVYTSettingAreaController.h"

#include "plugins/videoupload/KVYTSettings.h"
#include "plugins/videoupload/KVYTUploadController.h"
#include "plugins/videoupload/TevYTUploadOperation.h"

#include "platform/Path.h"
#include "platform/UserDefaults.h"
#include "platform/Utf8.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>

namespace {

// Without a localisation object the ID itself is shown, so a label or alert still has some text.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

// The layout starts from this size: the box reaches from 6 to 6 + (520 - 36) = 490, exactly where
// the title label begins at 520 - 30. Change both offsets together.
constexpr double kWidth = 320, kHeight = 520;

} // namespace

// The order matters: loadInterface creates the controls that the category setup and enableControls
// use without a null check. defaultCategoryID_ must be read before the popup is filled, because it
// decides the selected item. The pane starts disabled, as no movie is shown yet.
KVYTSettingAreaController::KVYTSettingAreaController()
    : categoryInfo_(std::make_shared<TevYTCategoryInfo>()), paramStore_(std::make_shared<KVYTPramStore>())
{
    kvyt::registerSettings();
    const std::string stored = defaults().stringForKey(kTevUDYTLastSelectedCategoryIdv3);
    defaultCategoryID_ = stored.empty() ? kTevYTFallbackCategoryId : stored;
    loadInterface();
    uploadController_ = std::make_shared<KVYTUploadController>();
    uploadController_->setParamStore(paramStore_);
    setupCategoryPopupFromParamStore();
    enableControls(false);
}

// The fields are handed out as shared pointers and may outlive the pane, while their delegate is a
// plain pointer to it. Clearing it keeps a surviving field from calling a destroyed object.
KVYTSettingAreaController::~KVYTSettingAreaController()
{
    signIn_.reset();
    if (titleField_)
        titleField_->setDelegate(nullptr);
    if (tagsField_)
        tagsField_->setDelegate(nullptr);
    if (descriptionView_)
        descriptionView_->setDelegate(nullptr);
}

void KVYTSettingAreaController::loadInterface()
{
    // "KVSettingAreaView": a titled box with the fields of one movie.
    view_ = std::make_shared<pf::View>(pf::Rect(0, 0, kWidth, kHeight));
    view_->setAutoresizesSubviews(true);
    box_ = std::make_shared<pf::Box>(pf::Rect(6, 6, kWidth - 12, kHeight - 36));
    box_->setTitlePosition(pf::TitlePosition::NoTitle);
    box_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    box_->setAutoresizesSubviews(true);
    view_->addSubview(box_);
    // The box's title as a label in the skin's text colour, readable in both designs.
    boxTitle_ = pf::TextField::labelWithString(text("IDGZ_KV2_SETTING"));
    boxTitle_->setFrame(pf::Rect(10, kHeight - 30, kWidth - 20, 20));
    boxTitle_->setAutoresizingMask(pf::ViewMinYMargin | pf::ViewWidthSizable);
    if (auto c = ZRSkin::currentTextColor())
        boxTitle_->setTextColor(
            ZRSkin::readableTextColor(*c, TevSkinColorComposer::skinColorComposerWithSkinID(0x10000074)->color()));
    view_->addSubview(boxTitle_);
    // The fields live in the box's content view, below its title.
    auto content = box_->contentView();
    content->setAutoresizesSubviews(true);
    // W and H are the content size plus fixed margins that the rows take off again: W - 24 is the
    // content width, and the first label at H - 50 lies 20 below the content's top.
    const double W = content->frame().width() + 24, H = content->frame().height() + 30;
    const auto ink = TevSkinColorComposer::skinColorComposerWithSkinID(0x10000074);
    auto label = [&](const std::string& id, double y) {
        auto l = pf::TextField::labelWithString(text(id));
        l->setFrame(pf::Rect(0, y, W - 24, 18));
        l->setAutoresizingMask(pf::ViewMinYMargin | pf::ViewWidthSizable);
        if (auto c = ZRSkin::currentTextColor())
            l->setTextColor(ZRSkin::readableTextColor(*c, ink->color()));
        content->addSubview(l);
    };
    // y is the bottom of the current label and moves down row by row. A control's top edge sits at
    // y - 4, and each step leaves 12 before the next label. For the title, the field ends at y -
    // 26 and the next label's top is y - 56 + 18 = y - 38. A changed control height needs the same
    // change in its step.
    double y = H - 50;
    label("IDGZ_KV2_TITLE", y);
    titleField_ = std::make_shared<pf::TextField>(pf::Rect(0, y - 26, W - 24, 22));
    titleField_->setAutoresizingMask(pf::ViewMinYMargin | pf::ViewWidthSizable);
    titleField_->setDelegate(this);
    content->addSubview(titleField_);
    y -= 56;
    label("IDGZ_KV2_DESCRIPTION", y);
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, y - 126, W - 24, 122));
    scroll->setAutoresizingMask(pf::ViewMinYMargin | pf::ViewWidthSizable);
    scroll->setHasVerticalScroller(true);
    descriptionView_ = std::make_shared<pf::TextView>(pf::Rect(0, 0, W - 24, 122));
    descriptionView_->setDelegate(this);
    scroll->setDocumentView(descriptionView_);
    content->addSubview(scroll);
    y -= 156;
    label("IDGZ_KV2_TAGS", y);
    tagsField_ = std::make_shared<pf::TextField>(pf::Rect(0, y - 26, W - 24, 22));
    tagsField_->setAutoresizingMask(pf::ViewMinYMargin | pf::ViewWidthSizable);
    tagsField_->setDelegate(this);
    content->addSubview(tagsField_);
    y -= 56;
    label("IDGZ_KV2_CATEGORY", y);
    categoryPopup_ = std::make_shared<pf::PopUpButton>(pf::Rect(0, y - 28, W - 24, 24));
    categoryPopup_->setAutoresizingMask(pf::ViewMinYMargin | pf::ViewWidthSizable);
    // A category picked here also becomes the default for movies added later, besides going to the
    // selected ones. lastChangedItem_ must be set before the write-out, which otherwise stores
    // nothing.
    categoryPopup_->setHandler([this](pf::Control&) {
        lastChangedItem_ = Category;
        if (auto item = categoryPopup_->selectedItem(); item && item->representedObject().isString())
            defaultCategoryID_ = item->representedObject().stringValue();
        setParamsForSelectedPathArray();
    });
    content->addSubview(categoryPopup_);
    y -= 58;
    label("IDGZ_KV2_PRIVACY", y);
    accessMatrix_ = std::make_shared<pf::Matrix>(pf::Rect(0, y - 50, W - 24, 46), pf::MatrixMode::Radio,
                                                 pf::ButtonType::Radio, 2, 1);
    accessMatrix_->setCellSize(pf::Size(W - 24, 22));
    accessMatrix_->setAutoresizingMask(pf::ViewMinYMargin);
    // The row number becomes the cell's tag, and the tag is what the store keeps as access index:
    // 0 is public, 1 is private. Reordering the rows would change the meaning of values already
    // stored.
    const char* titles[] = {"IDGZ_KV2_PUBLIC", "IDGZ_KV2_PRIVATE"};
    for (long row = 0; row < 2; ++row)
        if (auto cell = accessMatrix_->cellAtRow_column(row, 0)) {
            cell->setTitle(text(titles[row]));
            cell->setTag(row);
        }
    accessMatrix_->setHandler([this](pf::Control&) {
        lastChangedItem_ = Privacy;
        setParamsForSelectedPathArray();
        setEditedStateToUserDefaults();
    });
    content->addSubview(accessMatrix_);
    // This has to follow the loop above, since the cell is found by the tag assigned there.
    accessMatrix_->selectCellWithTag(defaultPrivacyTag());
}

pf::Window* KVYTSettingAreaController::window() const
{
    return delegate_ ? delegate_->settingAreaWindow() : nullptr;
}

void KVYTSettingAreaController::alert(const std::string& id)
{
    alertMessage(text(id));
}

void KVYTSettingAreaController::alertMessage(const std::string& message)
{
    ZRAlertDialogController a;
    a.setFromWindow(window());
    a.doAlert(message);
}

// Despite the key's name, a stored true stands for tag 1, the private row, and false for tag 0,
// the public row. setEditedStateToUserDefaults writes it by the same rule, so both must change
// together.
int KVYTSettingAreaController::defaultPrivacyTag() const
{
    kvyt::registerSettings();
    return defaults().boolForKey(kTevUDYTLastPublicStatus) ? 1 : 0;
}

// With no movie shown the radio buttons only display the default, so nothing is written then.
void KVYTSettingAreaController::setEditedStateToUserDefaults()
{
    if (filePathString_.empty())
        return;
    defaults().setBool_forKey(accessMatrix_->selectedTag() != 0, kTevUDYTLastPublicStatus);
}

// A missing or empty ID becomes the fallback category. The popup is not touched here;
// setupCategoryPopupFromParamStore brings the display in line.
void KVYTSettingAreaController::setDefaultCategoryID(const std::optional<std::string>& id)
{
    defaultCategoryID_ = id && !id->empty() ? *id : std::string(kTevYTFallbackCategoryId);
}

// Rebuilds the popup from the category list, with the ID as each item's represented object, so
// that lookups don't depend on the translated title. If the default ID is no longer in the list,
// defaultCategoryID_ itself is changed to the fallback, which later movies and uploads then use.
void KVYTSettingAreaController::setupCategoryPopupFromParamStore()
{
    categoryPopup_->removeAllItems();
    for (const auto& item : categoryInfo_->infoItems()) {
        categoryPopup_->addItemWithTitle(item->title());
        categoryPopup_->lastItem()->setRepresentedObject(pf::Value(item->categoryId()));
    }
    long index = categoryPopup_->indexOfItemWithRepresentedObject(pf::Value(defaultCategoryID_));
    if (index < 0) {
        defaultCategoryID_ = kTevYTFallbackCategoryId;
        index = categoryPopup_->indexOfItemWithRepresentedObject(pf::Value(defaultCategoryID_));
    }
    if (index >= 0)
        categoryPopup_->selectItemAtIndex(index);
    // A shown movie keeps its own category.
    if (!filePathString_.empty())
        if (auto item = paramStore_->categoryInfoItemForPath(filePathString_))
            if (long i = categoryPopup_->indexOfItemWithRepresentedObject(pf::Value(item->categoryId())); i >= 0)
                categoryPopup_->selectItemAtIndex(i);
}

// Switching off also empties the texts and shows the default category and privacy, so no values of
// a former movie stay visible. Switching on leaves the values alone; setFilePathArray fills them
// afterwards.
void KVYTSettingAreaController::enableControls(bool on)
{
    titleField_->setEnabled(on);
    tagsField_->setEnabled(on);
    categoryPopup_->setEnabled(on);
    accessMatrix_->setEnabled(on);
    descriptionView_->setEditable(on);
    descriptionView_->setSelectable(on);
    if (!on) {
        titleField_->setStringValue("");
        tagsField_->setStringValue("");
        // The flag makes textDidChange ignore this change. Without it, a notification from
        // clearing the view would be taken for a user's edit and store an empty description for
        // the selected movies.
        settingDescription_ = true;
        descriptionView_->setString("");
        settingDescription_ = false;
        acceptedDescription_.clear();
        if (long i = categoryPopup_->indexOfItemWithRepresentedObject(pf::Value(defaultCategoryID_)); i >= 0)
            categoryPopup_->selectItemAtIndex(i);
        accessMatrix_->selectCellWithTag(defaultPrivacyTag());
        boxTitle_->setStringValue(text("IDGZ_KV2_SETTING"));
    }
    controlStateOfButtons();
}

// The button follows the checked movies, not the selected ones. Without a delegate, or with no
// list or an empty one, it is disabled.
void KVYTSettingAreaController::controlStateOfButtons()
{
    if (!uploadButton_)
        return;
    std::optional<std::vector<std::string>> checked;
    if (delegate_)
        checked = delegate_->checkedPathArray();
    uploadButton_->setEnabled(checked && !checked->empty());
}

// Stores just the control named by lastChangedItem_, so a title edit with three movies selected
// gives all three that title but leaves their tags and descriptions as they were. The item goes
// back to None at the end, which makes a repeated call harmless.
void KVYTSettingAreaController::setParamsForSelectedPathArray()
{
    for (const auto& path : selectedPathArray_) {
        switch (lastChangedItem_) {
        case Title:
            paramStore_->setTitle_forPath(titleField_->stringValue(), path);
            break;
        case Description:
            paramStore_->setDescription_forPath(descriptionView_->string(), path);
            break;
        case Tags:
            paramStore_->setTags_forPath(tagsField_->stringValue(), path);
            break;
        case Category:
            if (auto item = categoryPopup_->selectedItem(); item && item->representedObject().isString())
                paramStore_->setCategoryInfoItem_forPath(
                    categoryInfo_->categoryInfoItemWithCategoryId(item->representedObject().stringValue()), path);
            break;
        case Privacy:
            paramStore_->setAccessIndex_forPath(std::int32_t(accessMatrix_->selectedTag()), path);
            break;
        default:
            break;
        }
    }
    lastChangedItem_ = None;
}

// Any existing record is left as it is, even one that lacks some values; setFilePathArray fills
// such gaps when the movie is shown. The test must come before the first setter, because that
// setter creates the record.
void KVYTSettingAreaController::makeDefaultParamStoreForPath(const std::string& path)
{
    if (path.empty() || paramStore_->dictForPath(path))
        return;
    paramStore_->setTitle_forPath(pf::path::lastComponent(path), path);
    paramStore_->setDescription_forPath(text("IDGZ_KV2_NO_COMMENT"), path);
    paramStore_->setTags_forPath(text("IDGZ_KV2_YOUTUBE_DEFAULT_TAG_VALUE"), path);
    paramStore_->setCategoryInfoItem_forPath(categoryInfo_->categoryInfoItemWithCategoryId(defaultCategoryID_), path);
    paramStore_->setAccessIndex_forPath(defaultPrivacyTag(), path);
}

// A path listed twice, or added again later, keeps its values, because the second call finds a
// record.
void KVYTSettingAreaController::addedFilesWithPathArray(const std::vector<std::string>& paths)
{
    for (const auto& p : paths)
        makeDefaultParamStoreForPath(p);
}

void KVYTSettingAreaController::setFilePathArray(const std::vector<std::string>& paths)
{
    // A pending edit belongs to the movies selected until now, so it is written before
    // selectedPathArray_ is replaced. In the other order the newly selected movies would receive
    // it.
    setParamsForSelectedPathArray();
    if (delegate_)
        if (auto selected = delegate_->getSelectedThumbnailFullPathArray())
            selectedPathArray_ = *selected;
    // The radio buttons still show the previous movie at this point, so its privacy is what
    // becomes the default, which a movie without an access index receives below.
    setEditedStateToUserDefaults();
    if (paths.empty()) {
        filePathString_.clear();
        enableControls(false);
        return;
    }
    // With several movies selected, the last in the list is the one shown, although an edit goes
    // to the whole selection.
    filePathString_ = paths.back();
    const std::string path = filePathString_;
    enableControls(true);
    boxTitle_->setStringValue(text("IDGZ_KV2_SETTING") + " - " + pf::path::lastComponent(path));
    auto title = paramStore_->titleForPath(path);
    if (!title) {
        title = pf::path::lastComponent(path);
        paramStore_->setTitle_forPath(title, path);
    }
    titleField_->setStringValue(*title);
    auto description = paramStore_->descriptionForPath(path);
    if (!description) {
        description = text("IDGZ_KV2_NO_COMMENT");
        paramStore_->setDescription_forPath(description, path);
    }
    settingDescription_ = true;
    descriptionView_->setString(*description);
    settingDescription_ = false;
    // The fallback for a refused edit must move to this movie too. Otherwise an overlong paste
    // would bring back the previous movie's description.
    acceptedDescription_ = *description;
    auto tags = paramStore_->tagsForPath(path);
    if (!tags) {
        tags = text("IDGZ_KV2_YOUTUBE_DEFAULT_TAG_VALUE");
        paramStore_->setTags_forPath(tags, path);
    }
    tagsField_->setStringValue(*tags);
    const auto item = paramStore_->categoryInfoItemForPath(path);
    // The movie's own category comes first, then the default if it has none or the popup doesn't
    // list it. If neither is listed, the popup's selection stays unchanged.
    long index = categoryPopup_->indexOfItemWithRepresentedObject(pf::Value(item ? item->categoryId() : defaultCategoryID_));
    if (index < 0)
        index = categoryPopup_->indexOfItemWithRepresentedObject(pf::Value(defaultCategoryID_));
    if (index >= 0)
        categoryPopup_->selectItemAtIndex(index);
    auto access = paramStore_->accessIndexForPath(path);
    if (!access) {
        access = defaultPrivacyTag();
        paramStore_->setAccessIndex_forPath(*access, path);
    }
    accessMatrix_->selectCellWithTag(*access);
}

// When the shown movie has left the selection, the pane is emptied and disabled. A pending edit is
// dropped rather than stored, since it was made for a movie that is no longer selected.
void KVYTSettingAreaController::checkCurrentPathIsSelected()
{
    if (filePathString_.empty())
        return;
    if (std::find(selectedPathArray_.begin(), selectedPathArray_.end(), filePathString_) == selectedPathArray_.end()) {
        filePathString_.clear();
        lastChangedItem_ = None;
        enableControls(false);
    }
}

void KVYTSettingAreaController::limitField(pf::TextField& field)
{
    // Limits count bytes, not characters: a title of 21 three-byte characters has 63 bytes and is
    // cut to 20 characters, 60 bytes. Any field other than the title is handled as the tags field.
    const std::size_t limit = &field == titleField_.get() ? kTitleBytes : kTagsBytes;
    const std::string value = field.stringValue();
    if (value.size() > limit)
        field.setStringValue(pf::utf8::truncated(value, limit));
    lastChangedItem_ = &field == titleField_.get() ? Title : Tags;
    setParamsForSelectedPathArray();
}

void KVYTSettingAreaController::controlTextDidBeginEditing(pf::TextField& field)
{
    // limitField stores the field's text for the whole selection. If the shown movie isn't part of
    // that selection, merely entering the field would copy its text to other movies.
    if (!filePathString_.empty() &&
        std::find(selectedPathArray_.begin(), selectedPathArray_.end(), filePathString_) != selectedPathArray_.end())
        limitField(field);
}

// Runs on each change, so the store keeps up with the typing and needs no end of editing.
void KVYTSettingAreaController::controlTextDidChange(pf::TextField& field)
{
    limitField(field);
}

void KVYTSettingAreaController::controlTextDidEndEditing(pf::TextField& field, int)
{
    limitField(field);
}

// Unlike the single-line fields, an overlong description is not shortened: the whole change is
// refused. With 4990 bytes accepted, a paste of 20 gives 5010 and disappears entirely, while
// exactly 5000 is still accepted. The flag is raised around the restoring setString so that it
// isn't handled as another edit.
void KVYTSettingAreaController::textDidChange(pf::TextView& view)
{
    if (settingDescription_ || &view != descriptionView_.get())
        return;
    const std::string now = view.string();
    if (now.size() > kDescriptionBytes) {
        // Refused: the text goes back to the last one accepted.
        settingDescription_ = true;
        view.setString(acceptedDescription_);
        settingDescription_ = false;
        return;
    }
    acceptedDescription_ = now;
    lastChangedItem_ = Description;
    setParamsForSelectedPathArray();
}

// Separates refusals from warnings. A one-character tag ends the check at once with a message ID,
// leaving later movies unchecked; the other findings only raise flags for doUpload to report.
// Missing category and privacy values are filled in on the way. The flags are shared by all the
// paths, so one movie is enough to raise them.
std::string KVYTSettingAreaController::prepareUploadOfPaths(const std::vector<std::string>& paths)
{
    paramStore_->setSpaceCheckFlag(false);
    paramStore_->setInvalidStringCheckFlag(false);
    paramStore_->setTagLengthCheckFlag(false);
    paramStore_->setUploadPathArray(paths);
    for (const auto& path : paths) {
        const std::string limited = paramStore_->getLimitedTagsForPath(path);
        std::size_t at = 0;
        // Walks the comma-separated pieces: "cat,x,dog" yields "cat", then "x", whose count of 1
        // refuses the upload. Characters are counted, not bytes, so a single multi-byte character
        // is refused as well. An empty piece, as after a trailing comma, counts 0 and passes.
        for (;;) {
            const std::size_t comma = limited.find(',', at);
            const std::string piece = limited.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            if (KVYTPramStore::characterCount(piece) == 1)
                return "IDGM_KV2_ERR_YOUTUBE_MIN_TAG_SIZE";
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        if (!paramStore_->categoryInfoItemForPath(path)) {
            // The default category is tried first and the fallback second. If the list has
            // neither, the movie goes on without a category.
            auto item = categoryInfo_->categoryInfoItemWithCategoryId(defaultCategoryID_);
            if (!item)
                item = categoryInfo_->categoryInfoItemWithCategoryId(kTevYTFallbackCategoryId);
            if (item)
                paramStore_->setCategoryInfoItem_forPath(item, path);
        }
        if (!paramStore_->accessIndexForPath(path))
            paramStore_->setAccessIndex_forPath(defaultPrivacyTag(), path);
        // The check functions answer true for a good text, so a single false among them raises the
        // flag. The upload still continues.
        if (!KVYTPramStore::lengthAndSpaceCheck(paramStore_->titleForPath(path)) ||
            !KVYTPramStore::lengthAndSpaceCheck(paramStore_->tagsForPath(path)) ||
            !KVYTPramStore::lengthAndSpaceCheck(paramStore_->descriptionForPath(path)) ||
            !KVYTPramStore::commaAndSpaceCheck(paramStore_->tagsForPath(path)))
            paramStore_->setSpaceCheckFlag(true);
        if (!paramStore_->titleStringCheckForPath(path) || !paramStore_->tagsStringCheckForPath(path) ||
            !paramStore_->descriptionStringCheckForPath(path))
            paramStore_->setInvalidStringCheckFlag(true);
        if (!paramStore_->checkTagLengthForPath(path))
            paramStore_->setTagLengthCheckFlag(true);
    }
    return {};
}

// The steps run from outside in: connection, movie list, sign-in, texts, and only then the queue.
// A false answer at any step means that no task was queued.
bool KVYTSettingAreaController::doUpload()
{
    setParamsForSelectedPathArray();
    setEditedStateToUserDefaults();
    // prepareUploadOfPaths clears these too, but an earlier return below would otherwise leave the
    // flags of a former attempt standing.
    paramStore_->setSpaceCheckFlag(false);
    paramStore_->setInvalidStringCheckFlag(false);
    paramStore_->setTagLengthCheckFlag(false);
    const std::string check = kvyt::serviceBase(kTevUDYTAccountTestURL);
    if (!check.empty())
        if (auto e = ZRUtilsCheckURLConnection(check + "/"); e && e->code <= -1000) {
            alert("IDIS_ERR_CONNECT_TO_INTERNET");
            return false;
        }
    const auto movies = delegate_ ? delegate_->checkedPathArray() : std::nullopt;
    if (!movies || movies->empty())
        return false;
    // With a token, the channel list is requested first. If it arrives, it must contain a channel.
    // If the request fails, checkUserHasChannelWithReason decides between the no-channel message
    // and a new sign-in. Without a token, sign-in starts right away.
    if (!accessToken_.empty()) {
        if (channelsFromServer()) {
            if (!checkUserHasChannelWithChannelsStatus(channelsDictionary_)) {
                showNoChannelError();
                return false;
            }
        } else if (!checkUserHasChannelWithReason(nullptr)) {
            showNoChannelError();
            return false;
        } else if (!doLoginInfoSetting()) {
            return false;
        }
    } else if (!doLoginInfoSetting()) {
        return false;
    }
    if (const std::string refusal = prepareUploadOfPaths(*movies); !refusal.empty()) {
        alert(refusal);
        return false;
    }
    // The category and tokens of this moment are set on a copy, so the queued task has its own
    // controller and uploadController_ remains the pane's.
    auto engine = uploadController_->copy();
    engine->setLastCategoryIdInDefaults(defaultCategoryID_);
    engine->setAccessToken(accessToken_);
    engine->setRefreshToken(refreshToken_);
    engine->setAccessTokenExpiry(tokenExpiry_);
    auto operation = std::make_shared<TevYTUploadOperation>(engine, categoryInfo_);
    // The next pane reads this ID in its constructor. It is saved before queueing, so the choice
    // is kept even when the queue refuses the task.
    defaults().setObject_forKey(pf::Value(defaultCategoryID_), kTevUDYTLastSelectedCategoryIdv3);
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue || !queue->addUploadOperation(operation)) {
        alert("IDGM_ZR5_ERR_COMSRV");
        return false;
    }
    // These warnings come after the task is queued and cannot stop it. Up to three may appear, one
    // for each flag raised by prepareUploadOfPaths.
    if (paramStore_->spaceCheckFlag())
        alert("IDGM_KV2_ENTERED_DEFAULT_VALUE_AND_UPLOAD");
    if (paramStore_->invalidStringCheckFlag())
        alert("IDGM_KV2_REPLACED_INVALID_CHARACTER_AND_UPLOAD");
    if (paramStore_->tagLengthCheckFlag())
        alert("IDGM_KV2_CHARACTER_25TH_OR_LATER_DELETED_AND_UPLOAD");
    TevAccessLogDB log(defaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
    // The first count grows by one for each upload command and the second by its movies, so an
    // upload of three movies adds 1 and 3. The result of the commit is dropped, because the upload
    // is already queued.
    log.incrementLogDataCountWithLogType_withCount(logCountExecYouTube, 1);
    log.incrementLogDataCountWithLogType_withCount(logCountFileYouTube, std::int64_t(movies->size()));
    (void)log.commit();
    // Told last: the delegate may leave the function, and this pane with it.
    if (delegate_)
        delegate_->settingAreaControllerAddedUploadTask(*this);
    // Keep this a plain constant: members must not be read once the delegate has been called.
    return true;
}
