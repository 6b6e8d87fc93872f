// ITevDB4FaceDBMgr: faces found in catalogued files, face groups and individuals.
//
// A face belongs to one file and to an individual (0 = unassigned); it has a
// rectangle in the file's picture (fractions of width and height), feature-point
// data and an image. A face group (feature-point group) is a cluster of faces
// that detection judged to be one person before anyone named it; it vanishes
// when its faces are registered. An individual has a name, a 32-bit attribute
// (1 for a person made by the user), a 32-bit option word, feature-point data,
// a representative image and a show-recommendation flag.
//
// List operations fill a TevDB4RecordArray: a heap buffer of record references
// and a count; TevDB4ClearRecordArray releases every record and frees the buffer.
// The constant "scope" arguments the callers pass (1, 2) select the whole
// catalogue; other values are refused.
#pragma once

#include "sdk/catalogue/TevDB4.h"

#include "platform/Value.h"

#include <vector>

template <class T>
struct TevDB4RecordArray {
    T** records = nullptr;
    std::uint32_t count = 0;
};

template <class T>
void TevDB4ClearRecordArray(TevDB4RecordArray<T>* array)
{
    if (!array)
        return;
    for (std::uint32_t i = 0; i < array->count; ++i)
        if (array->records[i])
            array->records[i]->Release();
    delete[] array->records;
    array->records = nullptr;
    array->count = 0;
}

class ITevDB4FaceDBRecord : public ITevDB4Unknown {
public:
    virtual TevDB4Result GetFaceID(std::uint64_t* out) = 0;
    virtual TevDB4Result GetFileID(std::uint64_t* out) = 0;
    virtual TevDB4Result SetFileID(std::uint64_t fileID) = 0;
    virtual TevDB4Result GetIndividualID(std::uint64_t* out) = 0;
    virtual TevDB4Result SetIndividualID(std::uint64_t individualID) = 0;
    virtual TevDB4Result GetGroupID(std::uint64_t* out) = 0;
    virtual TevDB4Result SetGroupID(std::uint64_t groupID) = 0;
    virtual TevDB4Result GetFaceRect(float* x, float* y, float* width, float* height) = 0;
    virtual TevDB4Result SetFaceRect(float x, float y, float width, float height) = 0;
};

class ITevDB4IndividualDBRecord : public ITevDB4Unknown {
public:
    virtual TevDB4Result GetIndividualID(std::uint64_t* out) = 0;
    virtual TevDB4Result GetName(std::string* out) = 0;
    virtual TevDB4Result SetName(const std::string& name) = 0;
    virtual TevDB4Result GetAttribute(std::uint32_t* out) = 0;
    virtual TevDB4Result SetAttribute(std::uint32_t attribute) = 0;
    virtual TevDB4Result GetOption(std::uint32_t* out) = 0;
    virtual TevDB4Result SetOption(std::uint32_t option) = 0;
};

class ITevDB4FaceFeatureGroupRecord : public ITevDB4Unknown {
public:
    virtual TevDB4Result GetGroupID(std::uint64_t* out) = 0;
    // The group's face IDs.
    virtual TevDB4Result GetFaceIDs(std::vector<std::uint64_t>* out) = 0;
    // kTevDB4_ErrNoData when the group has no feature-point data.
    virtual TevDB4Result GetFeaturePointData(pf::Data* out) = 0;
};

class ITevDB4FaceDBMgr : public ITevDB4Unknown {
public:
    // Individuals.
    virtual TevDB4Result GetIndividualCount(std::int32_t scope, std::uint32_t* count) = 0;
    // loadOption 2 (names and IDs) or 4 (with images) both give whole records.
    virtual TevDB4Result GetIndividualList(std::int32_t scope, TevDB4RecordArray<ITevDB4IndividualDBRecord>* array,
                                           std::int32_t loadOption) = 0;
    // The individuals with a face in a file of the album.
    virtual TevDB4Result GetIndividualsOfAlbum(std::uint64_t albumID, std::int32_t scope,
                                               TevDB4RecordArray<ITevDB4IndividualDBRecord>* array,
                                               std::int32_t loadOption) = 0;
    virtual TevDB4Result GetIndividual(std::uint64_t individualID, std::int32_t scope,
                                       ITevDB4IndividualDBRecord** out) = 0;
    virtual TevDB4Result InsertIndividual(ITevDB4IndividualDBRecord* record, std::uint64_t* individualID) = 0;
    virtual TevDB4Result UpdateIndividual(std::uint64_t individualID, ITevDB4IndividualDBRecord* record,
                                          std::int32_t scope) = 0;
    // Deletes the individual; its faces become unassigned.
    virtual TevDB4Result DeleteIndividual(std::uint64_t individualID, std::int32_t scope) = 0;
    virtual TevDB4Result GetIndividualFeatureData(std::uint64_t individualID, std::int32_t scope, pf::Data* out) = 0;
    virtual TevDB4Result SetIndividualFeatureData(std::uint64_t individualID, const pf::Data& data) = 0;
    virtual TevDB4Result GetShowRecommend(std::uint64_t individualID, bool* out) = 0;
    virtual TevDB4Result SetShowRecommend(std::uint64_t individualID, bool show) = 0;
    // The representative image (kind 2).
    virtual TevDB4Result GetIndividualImage(std::uint64_t individualID, std::int32_t kind, pf::Data* out) = 0;
    virtual TevDB4Result AddIndividualImage(std::uint64_t individualID, std::int32_t kind, std::int32_t scope,
                                            std::int32_t replace, const pf::Data& image) = 0;

    // Face groups.
    virtual TevDB4Result InsertFaceFeatureGroup(const std::vector<std::uint64_t>& faceIDs, const pf::Data& featureData,
                                                std::uint64_t* groupID) = 0;
    virtual TevDB4Result GetFaceFeatureGroupList(std::int32_t scope,
                                                 TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord>* array) = 0;
    // The groups whose faces belong to no individual.
    virtual TevDB4Result GetUnregisteredFaceFeatureGroupList(std::int32_t scope,
                                                             TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord>* array,
                                                             std::int32_t option) = 0;
    virtual TevDB4Result GetFaceFeatureGroup(std::uint64_t groupID, std::int32_t scope,
                                             ITevDB4FaceFeatureGroupRecord** out, std::int32_t option) = 0;
    virtual TevDB4Result DeleteFaceFeatureGroup(std::uint64_t groupID, std::int32_t scope) = 0;
    // Replaces a group's feature-point data (a face joining the group adds its own).
    virtual TevDB4Result SetFaceFeatureGroupData(std::uint64_t groupID, const pf::Data& data) = 0;
    // Drops only the feature-point data of a group or of a face; the records stay.
    virtual TevDB4Result DeleteFaceFeatureGroupData(std::uint64_t groupID, std::int32_t scope) = 0;
    virtual TevDB4Result DeleteFaceFeatureData(std::uint64_t faceID, std::int32_t scope) = 0;

    // Faces.
    virtual TevDB4Result InsertFace(ITevDB4FaceDBRecord* record, const pf::Data& featureData, const pf::Data& image,
                                    std::uint64_t* faceID) = 0;
    virtual TevDB4Result GetFaceList(std::int32_t scope, TevDB4RecordArray<ITevDB4FaceDBRecord>* array) = 0;
    virtual TevDB4Result GetFacesOfFile(std::uint64_t fileID, TevDB4RecordArray<ITevDB4FaceDBRecord>* array) = 0;
    virtual TevDB4Result GetFace(std::uint64_t faceID, std::int32_t scope, ITevDB4FaceDBRecord** out) = 0;
    virtual TevDB4Result UpdateFace(std::uint64_t faceID, std::int32_t scope, ITevDB4FaceDBRecord* record) = 0;
    virtual TevDB4Result DeleteFace(std::uint64_t faceID, std::int32_t scope) = 0;
    virtual TevDB4Result GetFaceFeatureData(std::uint64_t faceID, pf::Data* out) = 0;
    virtual TevDB4Result GetFaceImage(std::uint64_t faceID, std::int32_t kind, std::int32_t scope,
                                      std::int32_t option, pf::Data* out) = 0;
    // The number of files with a face of the individual.
    virtual TevDB4Result GetFileCountOfIndividual(std::uint64_t individualID, std::uint32_t* count) = 0;

    virtual TevDB4Result Commit(std::uint32_t kind) = 0;
    // The closing call after a batch of face changes.
    TevDB4Result Commit() { return Commit(kTevDB4CommitAll); }
};
