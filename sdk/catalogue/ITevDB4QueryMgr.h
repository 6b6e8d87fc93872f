// ITevDB4QueryMgr: makes the queries that file managers turn into record lists.
//
// A query (ITevDB4Query) is a value: its conditions and order are fixed when it
// is made, and any file manager can run it.
#pragma once

#include "sdk/catalogue/TevDB4.h"

#include "platform/Value.h"

class ITevDB4Query : public ITevDB4Unknown {
public:
    // The number of files the query matches at this moment.
    virtual TevDB4Result GetCount(std::uint32_t* count) = 0;
};

class ITevDB4QueryMgr : public ITevDB4Unknown {
public:
    // Every file. recordType 0 means every type; order is a file-list order
    // (1 shooting date, 2 file name).
    virtual TevDB4Result CreateQueryAllFiles(std::int32_t recordType, std::int32_t order, ITevDB4Query** out) = 0;
    // The files shot between two dates, both included, in the given order.
    virtual TevDB4Result CreateQueryShootingDateRange(std::int32_t order, const pf::Date& first, const pf::Date& last,
                                                      ITevDB4Query** out) = 0;
    // The files whose upload flag is set, oldest first.
    virtual TevDB4Result CreateQueryUploadFlag(ITevDB4Query** out) = 0;
    // The favourite files, oldest first.
    virtual TevDB4Result CreateQueryFavorite(ITevDB4Query** out) = 0;
};
