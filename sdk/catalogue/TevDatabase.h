// TevDatabase: the catalogue library as a whole, and the class operations that
// combine several catalogue steps.
//
// initializeLibrary opens (or makes) the catalogue of a folder for the process;
// every interface object of TevDB4_CreateInstance works on it until
// releaseLibrary. The edit cache lives in the folder "Photos" of the catalogue
// folder: one file per edited record, named in the record, with the edit's
// batch parameters kept in the record.
//
// Operations that take a file manager write into that manager's pending work
// and leave the commit to it when commit is NO; without a manager they make
// their own and commit when commit is YES.
#pragma once

#include "sdk/catalogue/ITevDB4FileDBMgr.h"

#include "platform/Geometry.h"
#include "platform/Result.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ITevDB4FaceDBMgr;
class TevKV3Thumbnail;
class TevKV3ThumbnailView;
namespace pf {
class FileManager;
}

class TevDatabase {
public:
    static constexpr const char* kEditCacheFolderName = "Photos";
    static constexpr const char* kFileMovedNotification = "TevDatabaseFileMovedNotification";

    // Opens the catalogue in the folder; a damaged, foreign or newer catalogue
    // file is refused and left as it is.
    static pf::Status initializeLibrary(const std::string& catalogueFolder);
    static void releaseLibrary();
    static bool isLibraryInitialized();
    // The open catalogue's folder; empty when none is open.
    static std::string libraryFolder();

    // YES when the catalogue holds at least one file record.
    static bool hasEntry();
    // The file ID of a catalogued path, 0 when the path is not catalogued.
    static std::uint64_t fileIDOfFile(const std::string& path);

    // Moves a file or folder on disk and its records (a folder's records follow by
    // path prefix) with the file manager (null: the default one). fileID 0 finds the
    // record by path; option 0 is the only option. A path that is not catalogued moves on disk only.
    // When the catalogue cannot be updated the file is moved back; YES on success.
    // When moving it back fails too, TevDB4_LastErrorMessage() says so and where the
    // file is now.
    // The notification flag posts "TevDatabaseFileMovedNotification" (object null,
    // user info "srcPath" and "dstPath") on the calling thread.
    static bool moveFilePath_toPath_fileID_option_postNotification_withCommit_fileManager_fileDBMgr(
        const std::string& srcPath, const std::string& dstPath, std::uint64_t fileID, std::int32_t option,
        bool postNotification, bool commit, const pf::FileManager* fileManager, ITevDB4FileDBMgr* fileDBMgr);

    // Re-links the records of the paths in `from` to the paths at the same places in `to`
    // (the files have moved already). Missing records are skipped. YES when all were written.
    // Without commit the change joins this thread's pending catalogue work.
    static bool changeDBLinkFromFileArray_toFileArray(const std::vector<std::string>& from,
                                                      const std::vector<std::string>& to, bool commit = true);

    // Sets the favourite flag of the catalogued files among the paths in one write
    // (paths without a record are skipped); answers the IDs of the records whose flag
    // changed. On failure nothing changed. Without commit the change joins this
    // thread's pending catalogue work.
    static pf::Result<std::vector<std::uint64_t>> setFavoriteOfFiles_favorite_commit(const std::vector<std::string>& paths,
                                                                                      bool favorite, bool commit);
    // The favourite flag of the records with these IDs, in one write.
    static bool setFavoriteOfFileIDs_favorite_commit(const std::vector<std::uint64_t>& fileIDs, bool favorite,
                                                    bool commit);

    // Puts the files of thumbnails into an album (a group thumbnail stands for its
    // members, a RAW+JPEG partner follows its file) and sets the thumbnails' album.
    // Without keepGroup the files leave their groups and a group left without files
    // is deleted. Thumbnails without a catalogued file are skipped. The records are
    // written together: when one cannot be stored, none is (NO). The view, when
    // given, is redrawn. Built with the thumbnail framework (ZRThumbnailView).
    static bool changeAlbumIDOfThumbnailsInArray_toAlbumID_keepGroup_commit_withFileDBMgr_thumbnailView(
        const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbnails, std::uint64_t albumID, bool keepGroup,
        bool commit, ITevDB4FileDBMgr* fileDBMgr, TevKV3ThumbnailView* thumbnailView);

    // The earliest and latest shooting dates of an album's files (0 and 0 when it has none).
    static bool shootingDateTimeRange_withAlbumID_fileDBMgr(std::uint64_t range[2], std::uint64_t albumID,
                                                            ITevDB4FileDBMgr* fileDBMgr);

    // Records an import at the date; answers its ID or 0.
    static std::uint64_t insertImportRecordWithDate_commit(const pf::Date& date, bool commit);

    // The first file (oldest shooting date) shot in a month of the local calendar; 0 when none.
    static std::uint64_t firstFileIDWithShootingYear_month_fileDBMgr(int year, int month,
                                                                     ITevDB4FileDBMgr* fileDBMgr);

    // The edit cache.
    static std::string editCacheDirectory();
    // The full path of an edit-cache file name as the record holds it; empty for a
    // name that is not a plain file name.
    static std::string editCacheFilePathWithNameInDB(const std::string& name);
    // The edit-cache file of a file, when the record names one and it exists on disk.
    static std::optional<std::string> editCacheFileForFile(const std::string& path);
    // The batch parameters of a file's edit; nil when there are none or the file is not catalogued.
    static pf::Value editCacheBatchParamForFile(const std::string& path);
    static bool setEditCacheBatchParam_forFile_commit_fileDBMgr(const pf::Value& params, const std::string& path,
                                                               bool commit, ITevDB4FileDBMgr* fileDBMgr);
    // Names the edit-cache file of a file (a plain name inside the edit-cache folder).
    static bool setEditCacheFileName_forFile_commit_fileDBMgr(const std::string& name, const std::string& path,
                                                             bool commit, ITevDB4FileDBMgr* fileDBMgr);
    // Forgets the RAW development parameters of files: every section of their
    // records but the image-edit function's ("zrEdit..."), in both the parameters and
    // the header states, and the file-saver form's entries; a record left empty is
    // cleared. Files without a record are skipped. NO when a record could not be
    // stored (what was stored before stays).
    static bool removeRawDevParamsOfFiles_commit_withFileDBMgr(const std::vector<std::string>& paths, bool commit,
                                                               ITevDB4FileDBMgr* fileDBMgr);
    // Deletes a file's edit-cache file and clears its name and batch parameters.
    static bool removeEditCacheForFile_commit(const std::string& path, bool commit);
    // The catalogue forgets a file: its colour mark, edit copy and record go (the file stays).
    static void forgetFile(const std::string& path);
    // Turns the edit parameters measured on a file's picture with the picture: the
    // trimming frame of "zrTrimming" (pixels of the upright full-size picture).
    // imageSize is the upright picture's size before the turn; fileID 0 finds the
    // record by path. A file without parameters answers YES; an angle that is not
    // a multiple of 90 answers NO.
    static bool rotateEditBatchParamForFile_fileID_withAngle_imageSize_commit_fileDBMgr(
        const std::string& path, std::uint64_t fileID, std::int32_t angle, const pf::Size& imageSize, bool commit,
        ITevDB4FileDBMgr* fileDBMgr);

    // People.
    static bool setShowRecommend_withIndividualID_commit_faceDBMgr(bool show, std::uint64_t individualID, bool commit,
                                                                  ITevDB4FaceDBMgr* faceDBMgr);
    // The encoded face picture that represents a person (the individual's image of kind
    // 2); empty when the person has none or the manager is missing.
    static pf::Data individualImageWithIndividualID_faceDBMgr(std::uint64_t individualID, ITevDB4FaceDBMgr* faceDBMgr);
    static bool isVisibleRecommendWithIndividualID_faceDBMgr(std::uint64_t individualID, ITevDB4FaceDBMgr* faceDBMgr);
    static bool changeIndividualIDOfFaceID_toIndividualID_commit_withFaceDBMgr(std::uint64_t faceID,
                                                                              std::uint64_t individualID, bool commit,
                                                                              ITevDB4FaceDBMgr* faceDBMgr);
    static bool setIndividualIDOfFacesInFileWithFileID_fromIndividualID_toIndividualID_withFaceDBMgr(
        std::uint64_t fileID, std::uint64_t fromIndividualID, std::uint64_t toIndividualID,
        ITevDB4FaceDBMgr* faceDBMgr);
    // A new individual (attribute 1) holding the faces; YES on success.
    static bool insertIndividualWithFaceIDArray_individualName_commit_faceDBMgr(
        const std::vector<std::uint64_t>& faceIDs, const std::string& name, bool commit, ITevDB4FaceDBMgr* faceDBMgr);
    // Deletes every face group whose faces all belong to no individual.
    static bool removeAllNoIndividualFaceFeaturePointGroupsWithCommit_faceDBMgr(bool commit,
                                                                               ITevDB4FaceDBMgr* faceDBMgr);
    // Appends a face group's feature-point data to the individual's accumulated data.
    // Empty data or an unknown individual answers NO. Without a manager the change
    // is committed at once; with one it waits for that manager's commit.
    static bool addIndividualFeaturePointData_withIndividualID_faceDBMgr(const pf::Data& featurePointData,
                                                                       std::uint64_t individualID,
                                                                       ITevDB4FaceDBMgr* faceDBMgr);
    // Turns the face frames of a file by a clockwise angle (a multiple of 90 degrees).
    // imageSize is the picture's size before the turn, in the pixels the frames are
    // measured in (origin top left). A file without faces answers YES.
    static bool rotateFaceFrameWithFileDBRecord_angle_imageSize_commit_faceDBMgr(ITevDB4FileDBRecord* record,
                                                                               std::int32_t angle,
                                                                               const pf::Size& imageSize, bool commit,
                                                                               ITevDB4FaceDBMgr* faceDBMgr);
};
