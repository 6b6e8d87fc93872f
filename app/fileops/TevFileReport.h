// TevFileReport: what a file operation did with each file it was given.
//
// A row a file, in the order given: done (with the path the file or its copy has now),
// skipped with the reason, or failed with the reason. Reasons are message IDs of the
// localisation table, so the window that shows the report says them in the user's words.
#pragma once

#include <string>
#include <vector>

enum class TevFileOutcome { Done, Skipped, Failed };

struct TevFileReportRow {
    std::string path;     // the file the operation was given
    TevFileOutcome outcome = TevFileOutcome::Done;
    std::string reason;   // message ID; empty when done
    std::string newPath;  // done: where the file (a copy: the copy) is now
    bool copiedInstead = false; // a move that could only copy: the source stays, with its record
};

struct TevFileReport {
    std::vector<TevFileReportRow> rows;

    void done(const std::string& path, const std::string& newPath, bool copiedInstead = false) {
        rows.push_back({path, TevFileOutcome::Done, {}, newPath, copiedInstead});
    }
    void skipped(const std::string& path, const std::string& reason) {
        rows.push_back({path, TevFileOutcome::Skipped, reason, {}, false});
    }
    void failed(const std::string& path, const std::string& reason) {
        rows.push_back({path, TevFileOutcome::Failed, reason, {}, false});
    }

    bool anyFailed() const {
        for (const auto& r : rows)
            if (r.outcome == TevFileOutcome::Failed) return true;
        return false;
    }
    // The rows done (a move that could only copy counts as done when copies count).
    std::vector<const TevFileReportRow*> doneRows(bool withCopiedInstead = true) const {
        std::vector<const TevFileReportRow*> out;
        for (const auto& r : rows)
            if (r.outcome == TevFileOutcome::Done && (withCopiedInstead || !r.copiedInstead)) out.push_back(&r);
        return out;
    }
};
