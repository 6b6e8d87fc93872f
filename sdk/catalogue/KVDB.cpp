/*
 * Builds the path of an earlier catalogue folder under a given parent and detects it by its marker
 * file; an empty parent yields no object.
 */
#include "sdk/catalogue/KVDB.h"

#include <filesystem>

namespace fs = std::filesystem;

std::shared_ptr<KVDB> KVDB::initWithParentDirectory(const std::string& parentDirectory)
{
    if (parentDirectory.empty())
        return nullptr;
    return std::shared_ptr<KVDB>(new KVDB(parentDirectory));
}

std::string KVDB::oldCatalogueDirectory() const
{
    return (fs::path(parent_) / kOldCatalogueFolderName).string();
}

bool KVDB::hasOldCatalogue() const
{
    // With an error code the test answers false on a file system error instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(fs::path(oldCatalogueDirectory()) / kOldCatalogueMarkerFile, ec);
}
