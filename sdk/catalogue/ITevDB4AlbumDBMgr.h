// ITevDB4AlbumDBMgr: the catalogue's albums, and ITevDB4AlbumDBRecord, one album.
//
// An album has an ID, a name, a parent album (0 at the top), a start and an end
// date (the range of its files' shooting dates), a main file whose image stands
// for it, and an image of kind 2 (its small picture).
#pragma once

#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/TevDB4.h"

#include "platform/Value.h"

class ITevDB4AlbumDBRecord : public ITevDB4Unknown {
public:
    virtual TevDB4Result GetAlbumID(std::uint64_t* out) = 0;
    virtual TevDB4Result GetName(std::string* out) = 0;
    virtual TevDB4Result SetName(const std::string& name) = 0;
    virtual TevDB4Result GetParentID(std::uint64_t* out) = 0;
    virtual TevDB4Result SetParentID(std::uint64_t parentID) = 0;
    // kTevDB4_ErrNoData when the date is not set.
    virtual TevDB4Result GetStartDate(pf::Date* out) = 0;
    virtual TevDB4Result SetStartDate(const pf::Date& date) = 0;
    virtual TevDB4Result GetEndDate(pf::Date* out) = 0;
    virtual TevDB4Result SetEndDate(const pf::Date& date) = 0;
    virtual TevDB4Result GetMainFileID(std::uint64_t* out) = 0;
    virtual TevDB4Result SetMainFileID(std::uint64_t fileID) = 0;
};

class ITevDB4AlbumDBMgr : public ITevDB4Unknown {
public:
    // Every album, by start date then ID.
    virtual TevDB4Result GetAlbumList(CTevGeneralList<ITevDB4AlbumDBRecord>* list) = 0;
    virtual TevDB4Result GetAlbumRecordByID(std::uint64_t albumID, ITevDB4AlbumDBRecord** out) = 0;
    virtual TevDB4Result UpdateAlbumRecord(std::uint64_t albumID, ITevDB4AlbumDBRecord* record) = 0;
    virtual TevDB4Result AddAlbumRecord(ITevDB4AlbumDBRecord* record, std::uint64_t* albumID) = 0;
    // Deletes the album; its files keep their records and belong to no album.
    virtual TevDB4Result DeleteAlbumRecord(std::uint64_t albumID) = 0;
    // The albums holding a file that shows the individual.
    virtual TevDB4Result GetAlbumRecordsOfIndividual(std::uint64_t individualID,
                                                     CTevGeneralList<ITevDB4AlbumDBRecord>* list) = 0;
    // The album's image of a kind (2: small picture); kTevDB4_ErrNoData when none.
    virtual TevDB4Result GetAlbumImage(std::uint64_t albumID, std::int32_t kind, pf::Data* out) = 0;
    virtual TevDB4Result SetAlbumImage(std::uint64_t albumID, std::int32_t kind, const pf::Data& data) = 0;
    virtual TevDB4Result Commit(std::uint32_t kind) = 0;
};
