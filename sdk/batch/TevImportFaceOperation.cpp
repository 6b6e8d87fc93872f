/*
 * Finds faces in catalogued pictures and sorts them into groups of similar faces, one file at a
 * time. The run first collects the unmarked files, then starts a helper client and loads the
 * unregistered groups into memory. For each file it decodes the picture, has the client detect and
 * measure the faces, stores them, matches each against the groups, marks the file and commits. The
 * in-memory groups must stay in step with the catalogue, because later faces are scored against
 * them and not against the stored records.
 */
#include "sdk/batch/TevImportFaceOperation.h"

#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/faceclient/TevFeaturePointRun.h"
#include "sdk/faceclient/TevKlfManager.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRUtilsImage.h"

#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace {

// A working copy of one unregistered group: its catalogue ID and the feature blobs of its faces
// joined in one run, so that scoring a face needs no catalogue read.
struct Group {
    std::uint64_t id = 0;
    pf::Data run;
};

std::string lowerExtension(const std::string& path)
{
    // A dot before the last slash belongs to a folder name: "/a.b/c" has no extension.
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string e = path.substr(dot + 1);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

// The picture at most kDetectionLongSide on its long side, as 8-bit RGB.
ZRBitmapRef readPicture(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    ZRBitmapRef bmp;
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe")
        bmp = ZRJPEGLib::readJPEGFile_targetSize_faster(path, TevImportFaceOperation::kDetectionLongSide, false);
    else if (ext == "png" || ext == "tif" || ext == "tiff")
        bmp = ZRUtilsReadImageWithoutCache(path, 0);
    // A null result, also given for unlisted extensions, means "no faces here" to main, which
    // still marks the file as looked at.
    if (!bmp || bmp->bitsPerSample() != 8 || bmp->width() < 2 || bmp->height() < 2)
        return nullptr;
    if (bmp->samplesPerPixel() >= 3)
        return bmp;
    // Grey pictures become RGB for the face record.
    auto rgb = ZRBitmap::create(bmp->width(), bmp->height(), 3, 8);
    if (!rgb)
        return nullptr;
    // Only the first sample of each pixel is taken, so a second one, such as alpha, is dropped.
    for (int y = 0; y < bmp->height(); ++y) {
        const std::uint8_t* s = bmp->row(y);
        std::uint8_t* d = rgb->row(y);
        for (int x = 0; x < bmp->width(); ++x)
            d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x * bmp->samplesPerPixel()];
    }
    return rgb;
}

// The face with a margin around it, scaled to fit kFaceImageSide, as JPEG bytes.
pf::Data faceImage(const ZRBitmap& picture, const TevFaceRectF& r)
{
    // A quarter of the face size is added on each side, then cut at the picture's edges. A face at
    // x 100 with width 80 gives columns 80 to 200.
    const double margin = 0.25;
    const int x0 = std::max(0, int(std::floor(r.x - r.width * margin)));
    const int y0 = std::max(0, int(std::floor(r.y - r.height * margin)));
    const int x1 = std::min(picture.width(), int(std::ceil(r.x + r.width * (1 + margin))));
    const int y1 = std::min(picture.height(), int(std::ceil(r.y + r.height * (1 + margin))));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0)
        return {};
    // The cap of 1.0 keeps small faces at their own size. A 320 by 240 cut-out gets scale 0.5 and
    // becomes 160 by 120.
    const double scale = std::min(1.0, double(TevImportFaceOperation::kFaceImageSide) / std::max(w, h));
    const int ow = std::max(1, int(w * scale)), oh = std::max(1, int(h * scale));
    auto out = ZRBitmap::create(ow, oh, 3, 8);
    if (!out)
        return {};
    const int spp = picture.samplesPerPixel();
    // Box average of the source pixels under each output pixel.
    for (int oy = 0; oy < oh; ++oy) {
        // Integer bounds make neighbouring cells meet without gap or overlap, though their sizes
        // differ. With h 400 and oh 160 the first cells cover rows 0-1, 2-4 and 5-6, counted from
        // y0.
        const int sy0 = y0 + oy * h / oh, sy1 = std::max(sy0 + 1, y0 + (oy + 1) * h / oh);
        std::uint8_t* d = out->row(oy);
        for (int ox = 0; ox < ow; ++ox) {
            const int sx0 = x0 + ox * w / ow, sx1 = std::max(sx0 + 1, x0 + (ox + 1) * w / ow);
            unsigned sum[3] = {0, 0, 0}, n = 0;
            for (int sy = sy0; sy < sy1; ++sy) {
                const std::uint8_t* s = picture.row(sy);
                for (int sx = sx0; sx < sx1; ++sx, ++n)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += s[sx * spp + c];
            }
            for (int c = 0; c < 3; ++c)
                d[3 * ox + c] = std::uint8_t(sum[c] / std::max(1u, n));
        }
    }
    auto bytes = ZRJPEGLib::jpegDataOfBitmap_quality(out, 0.85f);
    return pf::Data(bytes.begin(), bytes.end());
}

std::vector<Group> unregisteredGroups(ITevDB4FaceDBMgr* faces)
{
    std::vector<Group> groups;
    TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> list;
    if (faces->GetUnregisteredFaceFeatureGroupList(1, &list, 0) != kTevDB4_OK)
        return groups;
    for (std::uint32_t i = 0; i < list.count; ++i) {
        Group g;
        // A group without a readable ID is left out, since a joining face must be written back
        // under that ID.
        if (!list.records[i] || list.records[i]->GetGroupID(&g.id) != kTevDB4_OK)
            continue;
        list.records[i]->GetFeaturePointData(&g.run);
        groups.push_back(std::move(g));
    }
    TevDB4ClearRecordArray(&list);
    return groups;
}

} // namespace

TevImportFaceOperation::TevImportFaceOperation() = default;

void TevImportFaceOperation::main()
{
    if (!TevDatabase::isLibraryInitialized() || isCancelled())
        return;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK ||
        TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK)
        return;

    // The files to look at: their IDs and paths.
    std::vector<std::pair<std::uint64_t, std::string>> todo;
    // Both ways of choosing files pass through here, so a file named in setFileIDs is also skipped
    // once it carries the flag. IDs and paths are copied, so no record has to be held during the
    // long loop.
    auto consider = [&](ITevDB4FileDBRecord* rec) {
        std::uint32_t flags = 0;
        std::uint64_t id = 0;
        std::string path;
        if (rec && rec->GetFlags(&flags) == kTevDB4_OK && !(flags & kFacesLookedForFlag) &&
            rec->GetFileID(&id) == kTevDB4_OK && rec->GetFilePath(&path) == kTevDB4_OK)
            todo.emplace_back(id, path);
    };
    if (fileIDs_.empty()) {
        CTevGeneralList<ITevDB4FileDBRecord> all;
        if (files->GetFileRecordList(nullptr, 1, 0, &all) == kTevDB4_OK)
            for (auto* item = all.First(); item; item = item->next)
                consider(item->record);
        all.ReleaseAll();
    } else {
        for (std::uint64_t id : fileIDs_) {
            TevDB4Ref<ITevDB4FileDBRecord> rec;
            if (files->GetFileRecordByID(id, rec.put()) == kTevDB4_OK)
                consider(rec.get());
        }
    }
    // Returning before the launch spares starting a helper for nothing and leaves helperAvailable
    // true.
    if (todo.empty())
        return;

    std::unique_ptr<TevKlfClient> client;
    if (auto manager = TevKlfManager::sharedManager())
        client = manager->launchClient();
    if (!client) {
        helperAvailable_ = false;
        return;
    }
    std::vector<Group> groups = unregisteredGroups(faces.get());

    for (const auto& [fileID, path] : todo) {
        // Cancelling is checked only between files, so a file already begun is carried through to
        // its commit.
        if (isCancelled())
            break;
        std::size_t added = 0;
        bool helperFailed = false;
        ZRBitmapRef picture = readPicture(path);
        if (picture) {
            TevFaceRecognizerImage image;
            // The source description points into the picture's own pixels; picture is declared
            // outside this block and so outlives the image and the client calls that use it.
            TevFaceRecognizerImage::SourcePixels src;
            src.pixels = picture->bitmapData();
            src.width = std::uint32_t(picture->width());
            src.height = std::uint32_t(picture->height());
            src.bytesPerRow = std::uint32_t(picture->bytesPerRow());
            src.bytesPerPixel = std::uint32_t(picture->bytesPerPixel());
            src.colorType = 4; // byte 0 red
            image.setImageDataWithPixels_subSample(&src, 1);
            auto found = client->detectFacesInImage(image);
            // This stays empty both when there are no faces and when measuring failed; only the
            // second case sets helperFailed. Either way the loop below does nothing.
            std::optional<std::vector<pf::Data>> blobs;
            if (!found)
                helperFailed = true;
            else if (found->faceCount() > 0 &&
                     !(blobs = client->extractFeaturePointDatasInImage_withFaces(image, *found)))
                helperFailed = true;
            for (int i = 0; blobs && i < found->faceCount(); ++i) {
                const pf::Data& blob = (*blobs)[std::size_t(i)];
                if (blob.empty())
                    continue;
                const TevFaceRectF r = found->faceRectAtIndex(i);
                TevDB4Ref<ITevDB4FaceDBRecord> face;
                if (TevDB4_CreateInstance(IID_ITevDB4FaceDBRecord, face.put()) != kTevDB4_OK)
                    continue;
                face->SetFileID(fileID);
                // Dividing by the decoded size makes the rectangle independent of the detection
                // scale: x 400 in a picture 1600 wide is stored as 0.25.
                face->SetFaceRect(r.x / float(picture->width()), r.y / float(picture->height()),
                                  r.width / float(picture->width()), r.height / float(picture->height()));
                std::uint64_t faceID = 0;
                // The insert comes before grouping because both the join and a new group need the
                // face ID it returns.
                if (faces->InsertFace(face.get(), blob, faceImage(*picture, r), &faceID) != kTevDB4_OK)
                    continue;
                // The scoring call compares two runs, so the single blob is wrapped as a run of
                // its own.
                pf::Data own;
                TevFeaturePointRunAppend(own, blob);
                // This points into groups, so it must not be used after the push_back below, which
                // may move the elements.
                Group* best = nullptr;
                double bestScore = 0.0;
                for (Group& g : groups) {
                    // Only a strictly higher score replaces the best, so the earlier group wins a
                    // tie. Scores of 0.58, 0.71 and 0.66 pick the second group, which the default
                    // limit of 0.62 accepts.
                    const double s = client->bestPairScoreOfRun_withRun(g.run, own);
                    if (s > bestScore) {
                        bestScore = s;
                        best = &g;
                    }
                }
                bool grouped = false;
                if (best && bestScore >= groupJoinScore_) {
                    // The blob is appended to a copy, which replaces the group's run only after
                    // both catalogue writes succeed. Otherwise later faces would be scored against
                    // data the catalogue did not take.
                    pf::Data run = best->run;
                    TevFeaturePointRunAppend(run, blob);
                    face->SetGroupID(best->id);
                    if (faces->UpdateFace(faceID, 1, face.get()) == kTevDB4_OK &&
                        faces->SetFaceFeatureGroupData(best->id, run) == kTevDB4_OK) {
                        best->run = std::move(run);
                        grouped = true;
                    }
                }
                // Reached when no group scored high enough and also when a join could not be
                // written. The new group goes into the list at once, so the next face, even in the
                // same picture, can join it.
                if (!grouped) {
                    Group g;
                    if (faces->InsertFaceFeatureGroup({faceID}, own, &g.id) == kTevDB4_OK) {
                        g.run = own;
                        groups.push_back(std::move(g));
                    }
                }
                ++added;
            }
        }
        // A helper that failed leaves the file to a later run.
        if (!helperFailed) {
            // The record is fetched afresh and the bit is added with OR, which keeps its other
            // flags.
            TevDB4Ref<ITevDB4FileDBRecord> rec;
            std::uint32_t flags = 0;
            if (files->GetFileRecordByID(fileID, rec.put()) == kTevDB4_OK && rec->GetFlags(&flags) == kTevDB4_OK &&
                rec->SetFlags(flags | kFacesLookedForFlag) == kTevDB4_OK)
                files->UpdateFileRecord(fileID, rec.get());
        }
        if (faces->Commit() != kTevDB4_OK) {
            // A refused commit drops the file's faces: the groups read back from the catalogue.
            groups = unregisteredGroups(faces.get());
            // Skipping the rest keeps the dropped faces out of the counters and posts no
            // notification for them.
            continue;
        }
        ++filesLookedAt_;
        // The count is published and observers are told only after the commit succeeded.
        if (added) {
            facesFound_ += added;
            pf::NotificationCenter::defaultCenter().postNotificationName_object(kNewFaceAvailableNotification, this);
        }
    }
}
