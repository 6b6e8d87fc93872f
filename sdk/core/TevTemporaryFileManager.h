// TevTemporaryFileManager: private folders for temporary files, deleted when
// their owner is done with them.
//
// Each manager owns one folder, made on first use with mkdtemp in the system's
// temporary folder, so only this user can enter it (mode 0700). A path asked
// for by name lies in a fresh subfolder of its own, so it keeps the exact name
// (an attachment keeps its file name) and never collides with an earlier one;
// the path itself is not created. Only the last component of a name is used,
// so a name can never lead outside the folder. deleteTemporaryFiles removes the
// folder with everything in it; the next request makes a new one. Destroying a
// manager deletes its files. The shared manager is the application's; it is
// emptied at quit. All operations are thread-safe.
#pragma once

#include "platform/FileManager.h"
#include "platform/Result.h"

#include <memory>
#include <string>

class TevTemporaryFileManager {
public:
    TevTemporaryFileManager();
    ~TevTemporaryFileManager();
    TevTemporaryFileManager(const TevTemporaryFileManager&) = delete;
    TevTemporaryFileManager& operator=(const TevTemporaryFileManager&) = delete;

    static TevTemporaryFileManager& sharedTemporaryFileManager();

    // The manager's folder, made when missing; an empty string when it cannot be made.
    std::string temporaryDirectoryPath();
    std::string temporaryDirectoryPathWithFileManager(const pf::FileManager& fileManager);
    pf::Result<std::string> makeTemporaryDirectory();

    // A path named after name in a new subfolder; empty when no folder can be made.
    std::string temporaryFilePathWithName(const std::string& name);
    std::string temporaryFilePath_withFileManager(const std::string& name, const pf::FileManager& fileManager);

    // Removes the folder and everything in it.
    pf::Status deleteTemporaryFiles();

private:
    struct Private;
    std::unique_ptr<Private> d_;
};
