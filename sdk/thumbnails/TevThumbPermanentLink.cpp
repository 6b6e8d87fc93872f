/*
 * Builds, compares and archives the lasting identity of a thumbnail. Creating a link copies the
 * identifiers that apply and sets one bit for each; matching later reads those bits to decide what
 * to compare. Archiving writes the bits beside the values, so a restored link matches by the same
 * rules. The class registers itself for decoding when this file's static objects are set up.
 */
#include "sdk/thumbnails/TevThumbPermanentLink.h"

#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <mutex>

// Zero or empty means that the thumbnail lacks the field, so its bit stays clear. An image with a
// path and a file ID gets 1 | 2 = 3.
std::shared_ptr<TevThumbPermanentLink> TevThumbPermanentLink::linkWithThumbnail(const TevKV3Thumbnail& t)
{
    auto link = std::make_shared<TevThumbPermanentLink>();
    link->kind_ = t.kind();
    unsigned valid = 0;
    if (!t.fullPath().empty()) {
        link->path_ = t.fullPath();
        valid |= kValidPath;
    }
    if (t.fileID()) {
        link->fileID_ = t.fileID();
        valid |= kValidFileID;
    }
    // An album ID names the thumbnail only when it is an album itself; on other kinds it is left
    // out.
    if (t.albumID() && t.kind() == kTevThumbKindAlbum) {
        link->albumID_ = t.albumID();
        valid |= kValidAlbumID;
    }
    if (t.faceID()) {
        link->faceID_ = t.faceID();
        valid |= kValidFaceID;
    }
    // Left out when there is a face ID, which is the narrower identity.
    if (t.individualID() && t.kind() == kTevThumbKindPerson && !t.faceID()) {
        link->individualID_ = t.individualID();
        valid |= kValidIndividualID;
    }
    link->validField_ = valid;
    return link;
}

bool TevThumbPermanentLink::matchesThumbnail(const TevKV3Thumbnail& t) const
{
    // Every identifier whose bit is set must agree; a single difference rejects the thumbnail, and
    // the path is not consulted.
    const unsigned ids = validField_ & (kValidFileID | kValidAlbumID | kValidFaceID | kValidIndividualID);
    if (ids) {
        if ((ids & kValidFaceID) && t.faceID() != faceID_)
            return false;
        if ((ids & kValidFileID) && t.fileID() != fileID_)
            return false;
        if ((ids & kValidAlbumID) && (t.kind() != kTevThumbKindAlbum || t.albumID() != albumID_))
            return false;
        if ((ids & kValidIndividualID) &&
            (t.kind() != kTevThumbKindPerson || t.individualID() != individualID_ || t.faceID() != 0))
            return false;
        return true;
    }
    if (validField_ & kValidPath)
        return !path_.empty() && t.fullPath() == path_;
    // A link with no valid field matches nothing.
    return false;
}

// The kind is not compared, so links that differ only in kind are equal.
bool TevThumbPermanentLink::isEqualToLink(const TevThumbPermanentLink& o) const
{
    return validField_ == o.validField_ && path_ == o.path_ && fileID_ == o.fileID_ && albumID_ == o.albumID_ &&
           faceID_ == o.faceID_ && individualID_ == o.individualID_;
}

void TevThumbPermanentLink::encodeWithCoder(pf::KeyedArchiver& c) const
{
    c.encodeInt64_forKey(validField_, "validField");
    c.encodeString_forKey(path_, "path");
    c.encodeInt64_forKey(std::int64_t(fileID_), "fileID");
    c.encodeInt64_forKey(std::int64_t(albumID_), "albumID");
    c.encodeInt64_forKey(std::int64_t(faceID_), "faceID");
    c.encodeInt64_forKey(std::int64_t(individualID_), "individualID");
    c.encodeInt32_forKey(kind_, "kind");
}

// The keys must stay the same as in encodeWithCoder. Identifiers pass through a signed 64-bit
// value and are cast back, which keeps large ones intact.
std::shared_ptr<TevThumbPermanentLink> TevThumbPermanentLink::initWithCoder(pf::KeyedUnarchiver& c)
{
    auto link = std::make_shared<TevThumbPermanentLink>();
    link->validField_ = unsigned(c.decodeInt64ForKey("validField"));
    link->path_ = c.decodeStringForKey("path");
    link->fileID_ = std::uint64_t(c.decodeInt64ForKey("fileID"));
    link->albumID_ = std::uint64_t(c.decodeInt64ForKey("albumID"));
    link->faceID_ = std::uint64_t(c.decodeInt64ForKey("faceID"));
    link->individualID_ = std::uint64_t(c.decodeInt64ForKey("individualID"));
    link->kind_ = int(c.decodeInt32ForKey("kind"));
    return link;
}

void TevThumbPermanentLink::registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] { pf::registerCodingClass<TevThumbPermanentLink>("TevThumbPermanentLink"); });
}

namespace {
const bool registered = (TevThumbPermanentLink::registerClass(), true);
}
