// TevFileTransfer: files moved or copied into a folder with what belongs to them.
//
// A move on one file system is a rename that never replaces; the catalogue's record
// (with its albums and groups) follows, and when the catalogue refuses, the file goes
// back. Across file systems the file is copied, the copy read back and compared with the
// source byte for byte, the record moved to the copy, and only then is the source
// removed; a source that cannot go keeps its record and the copy stays a copy (reported
// as copiedInstead). A copy carries no record. Colour marks follow moved files to the
// names they really got; a sound memo beside a picture goes along when asked.
//
// Every new file takes a free name in the folder under the rule given, claimed by the
// rename or copy itself, so a file appearing meanwhile is never replaced. Each file is
// done, skipped or failed on its own; the report says which and why.
#pragma once

#include "app/fileops/TevFileReport.h"
#include "platform/FreeName.h"
#include "platform/Result.h"

#include <functional>
#include <string>
#include <vector>

struct TevFileTransferItem {
    std::string path;
    std::string copyFrom; // what a copy is made of when not the file itself (its edited version)
};

struct TevFileTransferOptions {
    bool move = false;
    pf::FreeNameRule names;            // how a taken name is numbered
    bool dropDuplicatedExtension = false; // "a.jpg.jpg" goes in as "a.jpg"
    bool skipFilesOfTheFolder = false; // a file directly in the folder already stays where it is
    bool soundMemoFollows = false;     // the "wav" (else "WAV") of the picture's name goes along
    std::function<void(const std::string& path)> beforeEach; // told each file before it goes
};

class TevFileTransfer {
public:
    // While one lives on a thread, the records of files moved by a rename there join one
    // pending catalogue transaction instead of being stored file by file; a move across
    // file systems stores what is pending before its source goes. commit() stores the
    // rest. When the catalogue loses or refuses the pending work, every file renamed
    // since the last store goes back (last first), so files and records agree again.
    class CatalogueBatch {
    public:
        CatalogueBatch();
        ~CatalogueBatch(); // stores what is still pending
        CatalogueBatch(const CatalogueBatch&) = delete;
        CatalogueBatch& operator=(const CatalogueBatch&) = delete;

        // Stores the pending records; answers the sources of the files that went back
        // (empty when everything was stored).
        std::vector<std::string> commit();
        // The sources of the files that went back since the batch began.
        const std::vector<std::string>& putBack() const { return putBack_; }

    private:
        friend class TevFileTransfer;
        void renamed(const std::string& src, const std::string& dst) { renamed_.emplace_back(src, dst); }
        void stored() { renamed_.clear(); }
        void undo();

        std::vector<std::pair<std::string, std::string>> renamed_;
        std::vector<std::string> putBack_;
        CatalogueBatch* outer_ = nullptr;
    };

    // Each file into folder.
    static TevFileReport transfer(const std::vector<TevFileTransferItem>& items, const std::string& folder,
                                  const TevFileTransferOptions& options);
    static TevFileReport transferPaths(const std::vector<std::string>& paths, const std::string& folder,
                                       const TevFileTransferOptions& options);

    // A move that takes effect only when every file got its copy: all are copied first
    // (checked), and only then do the records and marks move and the sources go. When a
    // copy fails, every source stays as it was, the copies made stay as copies.
    static TevFileReport moveAllOrNone(const std::vector<std::string>& paths, const std::string& folder,
                                       const TevFileTransferOptions& options);

    // One verified move to dst (which must be free): see above. copiedInstead says that
    // the source could not go and dst is a copy.
    static pf::Status moveFile(const std::string& src, const std::string& dst, bool* copiedInstead = nullptr);

    // A folder moved to dst (a free path) with the records of everything in it, the
    // colour marks and the virtual folders' paths below it; never into or below itself.
    // On one file system a rename; across file systems the tree is copied, compared
    // file by file, and only then is the source removed. landed says that the folder is at
    // dst with its records, which a source that could be removed only in part leaves too.
    static pf::Status moveFolder(const std::string& src, const std::string& dst, bool* landed = nullptr);
    // destination is source or lies below it (canonical paths).
    static bool isInsideItself(const std::string& source, const std::string& destination);

    // The two files hold the same bytes.
    static bool sameContents(const std::string& a, const std::string& b);
    // The sound memo beside a picture: the same name with "wav", else "WAV"; empty when none.
    static std::string soundMemoOf(const std::string& picture);
};
