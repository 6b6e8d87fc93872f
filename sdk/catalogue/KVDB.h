// KVDB: the catalogue object of the earlier product family.
//
// It names the earlier family's catalogue folder ("TEVARNEVistraDB" in the
// parent folder) and whether one is there (it holds "PATH_MANAGEMENT.txt"), and
// keeps the application's ZRDB, which it hands its requests to.
#pragma once

#include "sdk/catalogue/ZRDB.h"

#include <memory>
#include <string>

class KVDB : public pf::Object {
public:
    static constexpr const char* kOldCatalogueFolderName = "TEVARNEVistraDB";
    static constexpr const char* kOldCatalogueMarkerFile = "PATH_MANAGEMENT.txt";

    static std::shared_ptr<KVDB> initWithParentDirectory(const std::string& parentDirectory);

    std::string className() const override { return "KVDB"; }

    void setZRDB(std::shared_ptr<ZRDB> db) { zrdb_ = std::move(db); }
    const std::shared_ptr<ZRDB>& getZRDB() const { return zrdb_; }

    std::string oldCatalogueDirectory() const;
    bool hasOldCatalogue() const;

private:
    explicit KVDB(std::string parent) : parent_(std::move(parent)) {}
    std::string parent_;
    std::shared_ptr<ZRDB> zrdb_;
};
