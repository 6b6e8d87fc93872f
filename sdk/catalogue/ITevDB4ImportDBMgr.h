// ITevDB4ImportDBMgr: the records of imports, and ITevDB4ImportDBRecord, one import.
//
// An import has an ID and a date; files carry the ID of the import they came from.
#pragma once

#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"

#include "platform/Value.h"

class ITevDB4ImportDBRecord : public ITevDB4Unknown {
public:
    virtual TevDB4Result GetImportID(std::uint64_t* out) = 0;
    virtual TevDB4Result GetImportDate(pf::Date* out) = 0;
};

class ITevDB4ImportDBMgr : public ITevDB4Unknown {
public:
    virtual TevDB4Result InsertImportRecord(const pf::Date& date, std::uint64_t* importID) = 0;
    // The most recent import (latest date, then highest ID); kTevDB4_ErrNotFound when none.
    virtual TevDB4Result GetLastImportRecord(ITevDB4ImportDBRecord** out) = 0;
    // The files of an import, oldest shooting date first.
    virtual TevDB4Result GetFileListOfImport(std::uint64_t importID, CTevGeneralList<ITevDB4FileDBRecord>* list) = 0;
    virtual TevDB4Result Commit(std::uint32_t kind) = 0;
};
