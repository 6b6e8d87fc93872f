// TevAppDataUpdater: brings the catalogue up to date at start-up.
//
// A catalogue of version 1199 or lower is upgraded by the catalogue library and
// its pictures' shooting locations are filled in from their Exif GPS data, under
// one progress dialog. The catalogue file is copied aside first: when the
// upgrade fails, the copy is put back (the catalogue is left as it was), the
// library stays closed for this run and the user is told.
#pragma once

#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"

#include "platform/Object.h"

#include <functional>
#include <string>

class TevAppDataUpdater : public pf::Object {
public:
    std::string className() const override { return "TevAppDataUpdater"; }

    enum class Outcome { NotNeeded, Upgraded, Failed };
    Outcome updateDatabase();
    // Where the failure is told (default: a message alert); the text is localised.
    void setFailureReporter(std::function<void(const std::string&)> reporter) { reporter_ = std::move(reporter); }

    static bool findFileRecordShouldUpdateLocation_withFileDBMgr(CTevGeneralList<ITevDB4FileDBRecord>* list,
                                                                ITevDB4FileDBMgr* manager);
    static bool checkShouldUpdateLocationWithFile(ITevDB4FileDBRecord* record);
    static bool updateLocationInfoWithFileDBRecord_fileDBMgr(ITevDB4FileDBRecord* record, ITevDB4FileDBMgr* manager);
    // The last version that is upgraded.
    static constexpr std::uint32_t kLastVersionToUpgrade = 1199;

private:
    // To the reporter when one is set, else in an alert.
    void tell(const std::string& text);
    std::function<void(const std::string&)> reporter_;
};
