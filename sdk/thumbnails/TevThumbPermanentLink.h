// TevThumbPermanentLink: what identifies a thumbnail across reloads and renames:
// the catalogue identifiers it has and its path. validField says which fields count
// when a link is matched against thumbnails; the identifiers win over the path, so
// a file renamed in the catalogue is still found by its file ID. Keyed-archivable
// (class "TevThumbPermanentLink"), so saved selections survive a restart.
#pragma once

#include "platform/KeyedArchive.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

class TevKV3Thumbnail;

class TevThumbPermanentLink : public pf::Object, public pf::Coding {
public:
    enum : unsigned {
        kValidPath = 1,
        kValidFileID = 2,
        kValidAlbumID = 4,
        kValidFaceID = 8,
        kValidIndividualID = 16,
    };

    TevThumbPermanentLink() = default;
    std::string className() const override { return "TevThumbPermanentLink"; }
    // The link of a thumbnail: every identifier it has, and its path.
    static std::shared_ptr<TevThumbPermanentLink> linkWithThumbnail(const TevKV3Thumbnail& thumbnail);

    unsigned validField() const { return validField_; }
    void setValidField(unsigned f) { validField_ = f; }
    const std::string& path() const { return path_; }
    void setPath(const std::string& p) { path_ = p; }
    std::uint64_t fileID() const { return fileID_; }
    void setFileID(std::uint64_t id) { fileID_ = id; }
    std::uint64_t albumID() const { return albumID_; }
    void setAlbumID(std::uint64_t id) { albumID_ = id; }
    std::uint64_t faceID() const { return faceID_; }
    void setFaceID(std::uint64_t id) { faceID_ = id; }
    std::uint64_t individualID() const { return individualID_; }
    void setIndividualID(std::uint64_t id) { individualID_ = id; }
    int kind() const { return kind_; }
    void setKind(int k) { kind_ = k; }

    // YES when the thumbnail is the one this link names. An identifier field that is
    // valid decides; the path is compared only when no identifier field is valid.
    bool matchesThumbnail(const TevKV3Thumbnail& thumbnail) const;
    bool isEqualToLink(const TevThumbPermanentLink& other) const;

    void encodeWithCoder(pf::KeyedArchiver& coder) const override;
    static std::shared_ptr<TevThumbPermanentLink> initWithCoder(pf::KeyedUnarchiver& coder);
    // Registers the class with the keyed unarchiver (done once, by any caller).
    static void registerClass();

private:
    unsigned validField_ = 0;
    std::string path_;
    std::uint64_t fileID_ = 0, albumID_ = 0, faceID_ = 0, individualID_ = 0;
    int kind_ = 0;
};
using TevThumbPermanentLinkRef = std::shared_ptr<TevThumbPermanentLink>;
