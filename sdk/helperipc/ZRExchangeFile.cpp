/*
 * Writes request data, or the keyed archive of an object, to a file with owner-only access.
 */
#include "sdk/helperipc/ZRExchangeFile.h"

#include "platform/FileContents.h"
#include "platform/KeyedArchive.h"

pf::Status ZRWriteExchangeFile(const std::string& path, const pf::Data& data)
{
    return pf::writeFileContents(path, data,
                                 {.atomically = false, .flush = false, .noFollow = true, .createMode = 0600});
}

pf::Status ZRArchiveToExchangeFile(const pf::Value& root, const std::string& path)
{
    // Archiving comes first, so a root that cannot be archived leaves the file untouched.
    auto data = pf::KeyedArchiver::archivedDataWithRootObject(root);
    if (!data)
        return data.error();
    return ZRWriteExchangeFile(path, *data);
}
