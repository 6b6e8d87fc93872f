// TevSNSSetting: everything one upload needs and what a service learned about the
// user's account. The services share the record; each reads and writes its own
// fields and the common ones. The plug-in's manager owns the record its option pane
// fills; every upload task runs on a copy.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Values for the Glimra post type. The field itself starts as none, so a record holds neither
// until one is set.
inline constexpr const char* TevSNSSettingGlimraPostTypeNormal = "glimra";
inline constexpr const char* TevSNSSettingGlimraPostTypeAlbum = "kumi";

// The record has no lock of its own. Getters of optional fields return copies, while those of
// lists and dictionaries return references into the record, whose contents change when the same
// field is set again.
class TevSNSSetting : public pf::Object {
public:
    std::string className() const override { return "TevSNSSetting"; }

    // None means that no account name was stored; the Facebook pane then leaves its name label as
    // it was.
    std::optional<std::string> userName() const { return userName_; }
    void setUserName(std::optional<std::string> v) { userName_ = std::move(v); }
    bool isApplyMultiAspectTrimming() const { return applyMultiAspectTrimming_; }
    void setApplyMultiAspectTrimming(bool v) { applyMultiAspectTrimming_ = v; }

    // Facebook.
    const pf::Dictionary& facebookPhotoAlbumListRawData() const { return fbListRawData_; }
    // Stored independently of the name list and the raw album list below; setting one of the three
    // does not refresh the others.
    void setFacebookPhotoAlbumListRawData(pf::Dictionary v) { fbListRawData_ = std::move(v); }
    const std::vector<std::string>& facebookPhotoAlbumNameList() const { return fbNameList_; }
    void setFacebookPhotoAlbumNameList(std::vector<std::string> v) { fbNameList_ = std::move(v); }
    const std::vector<pf::Dictionary>& facebookPhotoAlbumRawDataList() const { return fbRawDataList_; }
    // The selected index is not adjusted to the new list. With index 4 and a new list of 3 albums,
    // the derived answers behave as if nothing were selected.
    void setFacebookPhotoAlbumRawDataList(std::vector<pf::Dictionary> v) { fbRawDataList_ = std::move(v); }
    std::int32_t facebookPhotoAlbumType() const { return fbAlbumType_; }
    // The Facebook pane stores 0 for a new album and 1 for an existing one.
    void setFacebookPhotoAlbumType(std::int32_t v) { fbAlbumType_ = v; }
    std::optional<std::string> facebookNewPhotoAlbumName() const { return fbNewAlbumName_; }
    // Also receives the default album's name, together with type 0, when the Facebook pane's
    // placeholder row for that album is chosen.
    void setFacebookNewPhotoAlbumName(std::optional<std::string> v) { fbNewAlbumName_ = std::move(v); }
    std::int32_t facebookPhotoAlbumSelectedIndex() const { return fbSelectedIndex_; }
    // A position in the raw album list, not a row of the pane's pop-up, which can have one more
    // row at the top. It is stored unchecked; the range is tested when the album is looked up.
    void setFacebookPhotoAlbumSelectedIndex(std::int32_t v) { fbSelectedIndex_ = v; }
    std::optional<std::string> facebookNewPhotoAlbumDescription() const { return fbNewAlbumDescription_; }
    void setFacebookNewPhotoAlbumDescription(std::optional<std::string> v) { fbNewAlbumDescription_ = std::move(v); }
    std::int32_t facebookPrivacyType() const { return fbPrivacy_; }
    // The Facebook pane stores its radio tags here: 0 friends, 1 friends of friends, 2 everyone, 3
    // only the user.
    void setFacebookPrivacyType(std::int32_t v) { fbPrivacy_ = v; }
    std::optional<std::string> facebookNewPhotoAlbumID() const { return fbNewAlbumID_; }
    // Unlike the Flickr set's identifier, this one is not cleared when the album name changes.
    void setFacebookNewPhotoAlbumID(std::optional<std::string> v) { fbNewAlbumID_ = std::move(v); }

    // Flickr. A set name other than the current one clears the set's identifier and page.
    std::optional<std::string> flickrImageSetName() const { return flSetName_; }
    // Call this before the setters of the identifier and page. If the set is "A", storing "A"
    // again keeps both, while "B" or none clears them.
    void setFlickrImageSetName(std::optional<std::string> v);
    std::optional<std::string> flickrPhotosetID() const { return flSetID_; }
    void setFlickrPhotosetID(std::optional<std::string> v) { flSetID_ = std::move(v); }
    std::optional<std::string> flickrPhotosetURL() const { return flSetURL_; }
    void setFlickrPhotosetURL(std::optional<std::string> v) { flSetURL_ = std::move(v); }
    std::int32_t flickrPrivacyType() const { return flPrivacy_; }
    void setFlickrPrivacyType(std::int32_t v) { flPrivacy_ = v; }
    std::int32_t flickrImageSize() const { return flImageSize_; }
    void setFlickrImageSize(std::int32_t v) { flImageSize_ = v; }
    bool isFlickrFriendsCanSee() const { return flFriends_; }
    // Stored apart from the privacy type; neither this setter nor the family one alters the other
    // fields.
    void setFlickrFriendsCanSee(bool v) { flFriends_ = v; }
    bool isFlickrFamilyCanSee() const { return flFamily_; }
    void setFlickrFamilyCanSee(bool v) { flFamily_ = v; }

    // Glimra.
    std::optional<std::string> glimraClientTaskID() const { return glClientTaskID_; }
    void setGlimraClientTaskID(std::optional<std::string> v) { glClientTaskID_ = std::move(v); }
    std::int32_t glimraRemainImageCount() const { return glRemain_; }
    void setGlimraRemainImageCount(std::int32_t v) { glRemain_ = v; }
    std::optional<std::string> glimraPostType() const { return glPostType_; }
    // Any text is accepted; it is not checked against the two post type constants.
    void setGlimraPostType(std::optional<std::string> v) { glPostType_ = std::move(v); }
    std::int32_t glimraImageSize() const { return glImageSize_; }
    void setGlimraImageSize(std::int32_t v) { glImageSize_ = v; }
    std::optional<std::string> glimraNickName() const { return glNickName_; }
    void setGlimraNickName(std::optional<std::string> v) { glNickName_ = std::move(v); }

    // ZK. The two album names are kept without white space and line ends at either end.
    const pf::Array& zkAlbumInfoArray() const { return zkAlbums_; }
    void setZKAlbumInfoArray(pf::Array v) { zkAlbums_ = std::move(v); }
    std::int64_t zkStorageFreeSize() const { return zkFree_; }
    void setZKStorageFreeSize(std::int64_t v) { zkFree_ = v; }
    bool zkCreateNewAlbum() const { return zkCreate_; }
    // Switching this flag leaves the selected album's ID and both album names in place, so a
    // reader has to consult the flag to know which of them applies.
    void setZKCreateNewAlbum(bool v) { zkCreate_ = v; }
    std::optional<std::string> zkLastCreatedAlbumID() const { return zkLastCreated_; }
    void setZKLastCreatedAlbumID(std::optional<std::string> v) { zkLastCreated_ = std::move(v); }
    std::optional<std::string> zkSelectedAlbumID() const { return zkSelected_; }
    void setZKSelectedAlbumID(std::optional<std::string> v) { zkSelected_ = std::move(v); }
    std::optional<std::string> zkNewAlbumName() const { return zkNewAlbumName_; }
    // A name of only spaces becomes an empty string, not none, so code looking for a missing name
    // has to test for both.
    void setZKNewAlbumName(std::optional<std::string> v);
    std::optional<std::string> zkAlbumListPageURL() const { return zkListURL_; }
    void setZKAlbumListPageURL(std::optional<std::string> v) { zkListURL_ = std::move(v); }
    std::optional<std::string> zkAlbumName() const { return zkAlbumName_; }
    void setZKAlbumName(std::optional<std::string> v);

    // Per file, entry i for list file i.
    const std::vector<std::string>& titleArray() const { return titles_; }
    // The list may be shorter than the file list, in which case titleAtIndex gives none for the
    // rest. A file without a title in the middle needs an empty entry, or later titles move to the
    // wrong file.
    void setTitleArray(std::vector<std::string> v) { titles_ = std::move(v); }
    const std::vector<std::string>& descriptionArray() const { return descriptions_; }
    void setDescriptionArray(std::vector<std::string> v) { descriptions_ = std::move(v); }
    bool shouldDoAutoImageCorrection() const { return autoCorrection_; }
    // This flag and the location flag are filled from the two check boxes that the base pane
    // offers.
    void setShouldDoAutoImageCorrection(bool v) { autoCorrection_ = v; }
    bool shouldRemoveGPSData() const { return removeGPS_; }
    void setShouldRemoveGPSData(bool v) { removeGPS_ = v; }

    // Derived answers.
    std::optional<std::string> facebookSelectedPhotoAlbumName() const;
    std::optional<std::string> facebookSelectedPhotoAlbumID() const;
    // 0 stands for an empty album, an album without a count and no valid selection alike; the
    // album's name or ID helps to tell them apart.
    std::int64_t facebookSelectedPhotoAlbumImageCount() const;
    // Searches the whole list regardless of the selection and returns a copy, which stays valid
    // after the list is replaced.
    std::optional<pf::Dictionary> facebookAlbumDictionaryWithAlbumID(const std::string& albumID) const;
    // None past the end, for a negative index or an empty entry.
    std::optional<std::string> titleAtIndex(long index) const;
    std::optional<std::string> descriptionAtIndex(long index) const;

    // Every field set through its setter, in order (the ZK names trimmed again, the
    // Flickr set's identifier and page kept, being set after its name).
    std::shared_ptr<TevSNSSetting> copy() const;

private:
    // Points into the raw album list, or is null when the index is out of range. Replacing the
    // list invalidates the pointer, so it must not be kept.
    const pf::Dictionary* selectedAlbum() const;

    std::optional<std::string> userName_;
    bool applyMultiAspectTrimming_ = false;
    pf::Dictionary fbListRawData_;
    std::vector<std::string> fbNameList_;
    std::vector<pf::Dictionary> fbRawDataList_;
    std::int32_t fbAlbumType_ = 0;
    std::optional<std::string> fbNewAlbumName_;
    // Starting at 0 means that the first album counts as selected as soon as the list is filled,
    // even if no choice was made.
    std::int32_t fbSelectedIndex_ = 0;
    std::optional<std::string> fbNewAlbumDescription_;
    std::int32_t fbPrivacy_ = 0;
    std::optional<std::string> fbNewAlbumID_;
    // The identifier and page belong to the set name: a different name resets both.
    std::optional<std::string> flSetName_, flSetID_, flSetURL_;
    std::int32_t flPrivacy_ = 0, flImageSize_ = 0;
    bool flFriends_ = false, flFamily_ = false;
    std::optional<std::string> glClientTaskID_;
    // Starting at -1 keeps a count that was not set yet apart from a real count of 0.
    std::int32_t glRemain_ = -1;
    std::optional<std::string> glPostType_;
    std::int32_t glImageSize_ = 4;
    std::optional<std::string> glNickName_;
    pf::Array zkAlbums_;
    std::int64_t zkFree_ = 0;
    bool zkCreate_ = false;
    // Only the two album names are trimmed by their setters; the others are stored as given.
    std::optional<std::string> zkLastCreated_, zkSelected_, zkNewAlbumName_, zkListURL_, zkAlbumName_;
    // The two lists are independent, so their lengths may differ.
    std::vector<std::string> titles_, descriptions_;
    bool autoCorrection_ = false, removeGPS_ = false;
};
