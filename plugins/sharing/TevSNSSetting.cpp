/*
 * Implements the parts of the settings record that do more than store a value. Some setters tidy
 * their input or discard fields that depended on the old value, and the answers about the selected
 * Facebook album go through one bounds-checked lookup, so a stale index gives no name, no ID and a
 * count of 0. The copy is made through the public setters, which means their side effects dictate
 * the order in which fields are transferred.
 */
#include "plugins/sharing/TevSNSSetting.h"

namespace {

// Keeps "none" apart from "blank": no value stays none, while a value of only white space becomes
// an empty string.
std::optional<std::string> trimmed(std::optional<std::string> v)
{
    if (!v)
        return v;
    const char* space = " \t\r\n\v\f";
    const auto first = v->find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    // A visible character is known to exist here, so this search succeeds. For "  ab " first is 2
    // and last is 3, which gives a length of 2.
    const auto last = v->find_last_not_of(space);
    return v->substr(first, last - first + 1);
}

std::optional<std::string> entry(const std::vector<std::string>& list, long index)
{
    // The sign is tested before the cast to an unsigned size. An empty entry is reported as none,
    // just like an index past the end.
    if (index < 0 || std::size_t(index) >= list.size() || list[std::size_t(index)].empty())
        return std::nullopt;
    return list[std::size_t(index)];
}

} // namespace

void TevSNSSetting::setFlickrImageSetName(std::optional<std::string> v)
{
    // None and a value count as different, so clearing the name also drops the identifier and
    // page. The comparison must come before the move below, which empties v.
    if (v != flSetName_) {
        flSetID_.reset();
        flSetURL_.reset();
    }
    flSetName_ = std::move(v);
}

void TevSNSSetting::setZKNewAlbumName(std::optional<std::string> v)
{
    zkNewAlbumName_ = trimmed(std::move(v));
}

void TevSNSSetting::setZKAlbumName(std::optional<std::string> v)
{
    zkAlbumName_ = trimmed(std::move(v));
}

const pf::Dictionary* TevSNSSetting::selectedAlbum() const
{
    if (fbSelectedIndex_ < 0 || std::size_t(fbSelectedIndex_) >= fbRawDataList_.size())
        return nullptr;
    return &fbRawDataList_[std::size_t(fbSelectedIndex_)];
}

namespace {

// A value of another type is not converted: an ID held as a number gives none.
std::optional<std::string> textOf(const pf::Dictionary* d, const std::string& key)
{
    if (!d)
        return std::nullopt;
    const auto it = d->find(key);
    if (it == d->end() || !it->second.isString())
        return std::nullopt;
    return it->second.stringValue();
}

} // namespace

std::optional<std::string> TevSNSSetting::facebookSelectedPhotoAlbumName() const
{
    return textOf(selectedAlbum(), "name");
}

std::optional<std::string> TevSNSSetting::facebookSelectedPhotoAlbumID() const
{
    return textOf(selectedAlbum(), "id");
}

std::int64_t TevSNSSetting::facebookSelectedPhotoAlbumImageCount() const
{
    const auto* d = selectedAlbum();
    if (!d)
        return 0;
    const auto it = d->find("count");
    if (it == d->end())
        return 0;
    // A count held as text is parsed from its leading digits, so "12" gives 12 and text without a
    // number gives 0.
    if (it->second.isString())
        return std::atoll(it->second.stringValue().c_str());
    return it->second.integerValue();
}

std::optional<pf::Dictionary> TevSNSSetting::facebookAlbumDictionaryWithAlbumID(const std::string& albumID) const
{
    // An album without a text ID gives none, which equals no string, not even an empty albumID.
    // With duplicate IDs the first album wins.
    for (const auto& d : fbRawDataList_)
        if (textOf(&d, "id") == albumID)
            return d;
    return std::nullopt;
}

std::optional<std::string> TevSNSSetting::titleAtIndex(long index) const
{
    return entry(titles_, index);
}

std::optional<std::string> TevSNSSetting::descriptionAtIndex(long index) const
{
    return entry(descriptions_, index);
}

// A field added to the class needs a line here too, otherwise the copy silently keeps that field's
// default.
std::shared_ptr<TevSNSSetting> TevSNSSetting::copy() const
{
    auto c = std::make_shared<TevSNSSetting>();
    c->setUserName(userName());
    c->setApplyMultiAspectTrimming(isApplyMultiAspectTrimming());
    c->setFacebookPhotoAlbumListRawData(facebookPhotoAlbumListRawData());
    c->setFacebookPhotoAlbumNameList(facebookPhotoAlbumNameList());
    c->setFacebookPhotoAlbumRawDataList(facebookPhotoAlbumRawDataList());
    c->setFacebookPhotoAlbumType(facebookPhotoAlbumType());
    c->setFacebookNewPhotoAlbumName(facebookNewPhotoAlbumName());
    c->setFacebookPhotoAlbumSelectedIndex(facebookPhotoAlbumSelectedIndex());
    c->setFacebookNewPhotoAlbumDescription(facebookNewPhotoAlbumDescription());
    c->setFacebookPrivacyType(facebookPrivacyType());
    c->setFacebookNewPhotoAlbumID(facebookNewPhotoAlbumID());
    // Must precede the identifier and page: the new record has no set name, so storing one clears
    // both.
    c->setFlickrImageSetName(flickrImageSetName());
    c->setFlickrPhotosetID(flickrPhotosetID());
    c->setFlickrPhotosetURL(flickrPhotosetURL());
    c->setFlickrPrivacyType(flickrPrivacyType());
    c->setFlickrImageSize(flickrImageSize());
    c->setFlickrFriendsCanSee(isFlickrFriendsCanSee());
    c->setFlickrFamilyCanSee(isFlickrFamilyCanSee());
    c->setGlimraClientTaskID(glimraClientTaskID());
    c->setGlimraRemainImageCount(glimraRemainImageCount());
    c->setGlimraPostType(glimraPostType());
    c->setGlimraImageSize(glimraImageSize());
    c->setGlimraNickName(glimraNickName());
    c->setZKAlbumInfoArray(zkAlbumInfoArray());
    c->setZKStorageFreeSize(zkStorageFreeSize());
    c->setZKCreateNewAlbum(zkCreateNewAlbum());
    c->setZKLastCreatedAlbumID(zkLastCreatedAlbumID());
    c->setZKSelectedAlbumID(zkSelectedAlbumID());
    c->setZKNewAlbumName(zkNewAlbumName());
    c->setZKAlbumListPageURL(zkAlbumListPageURL());
    c->setZKAlbumName(zkAlbumName());
    c->setTitleArray(titleArray());
    c->setDescriptionArray(descriptionArray());
    c->setShouldDoAutoImageCorrection(shouldDoAutoImageCorrection());
    c->setShouldRemoveGPSData(shouldRemoveGPSData());
    return c;
}
