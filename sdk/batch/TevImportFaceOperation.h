// TevImportFaceOperation: face detection over the catalogue's pictures.
//
// Every catalogued picture whose record lacks kFacesLookedForFlag is read, its
// faces are found and measured by a face helper of its own, and each face is
// stored with its rectangle (fractions of the stored picture's width and height,
// origin top left), its feature blob and a small JPEG of the face. A new face
// joins the unregistered face group whose best blob scores highest against it,
// when that score reaches groupJoinScore, or starts a group of its own. The
// file's record then gets the flag, so the next run skips it; each file's faces
// are committed at once. After a file that gave faces the operation posts
// kNewFaceAvailableNotification (object: the operation) on its own thread.
//
// Files that are not JPEG, PNG or TIFF pictures, or cannot be read, are marked
// as looked at and hold no faces. cancel() stops before the next file.
#pragma once

#include "platform/OperationQueue.h"

#include <atomic>
#include <cstdint>
#include <vector>

class TevImportFaceOperation : public pf::Operation {
public:
    static constexpr const char* kNewFaceAvailableNotification = "TevImportFaceOperationNewFaceAvailable";
    // The bit of a file record's flags word that marks a picture already looked at.
    static constexpr std::uint32_t kFacesLookedForFlag = 0x100u;
    static constexpr double kDefaultGroupJoinScore = 0.62;
    // Long side of the picture the faces are looked for in.
    static constexpr int kDetectionLongSide = 1600;
    // Long side of a stored face image.
    static constexpr int kFaceImageSide = 160;

    TevImportFaceOperation();
    std::string className() const override { return "TevImportFaceOperation"; }

    // Only these files (catalogue IDs); every file of the catalogue when empty.
    void setFileIDs(std::vector<std::uint64_t> fileIDs) { fileIDs_ = std::move(fileIDs); }
    double groupJoinScore() const { return groupJoinScore_; }
    void setGroupJoinScore(double score) { groupJoinScore_ = score; }

    void main() override;

    // Read from any thread while it runs.
    std::size_t filesLookedAt() const { return filesLookedAt_; }
    std::size_t facesFound() const { return facesFound_; }
    // NO when no face helper could be started (nothing was marked then).
    bool helperAvailable() const { return helperAvailable_; }

private:
    std::vector<std::uint64_t> fileIDs_;
    double groupJoinScore_ = kDefaultGroupJoinScore;
    std::atomic<std::size_t> filesLookedAt_{0};
    std::atomic<std::size_t> facesFound_{0};
    std::atomic<bool> helperAvailable_{true};
};
