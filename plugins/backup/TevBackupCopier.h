// TevBackupCopier: copies ticked folders and albums into a destination folder.
//
// Each source becomes a folder of its own in the destination: a folder under its
// own name with its whole tree below it, an album under its name (made a single,
// safe name) with its files side by side. A name already taken in the destination
// gets a new one ("Trip_1", "IMG_0001_1.JPG"); nothing there is ever replaced.
// Each file is written to a hidden temporary file beside its final place, synced,
// read back and compared with what was read from the source (size and SHA-256),
// and only then given its name. A failure removes the temporary file. A full
// destination (no space, file-size or quota limit) ends the run: the files not
// copied yet are counted, nothing already copied is touched.
//
// run() is meant for a worker thread; cancel() and the progress counters may be
// used from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TevBackupAlbum {
    std::string name;
    std::vector<std::string> files;
};

struct TevBackupReport {
    struct Copied {
        std::string source, target;
    };
    // reason: a text ID of the English table, ": " and the system's reason where there
    // is one; or the system's reason alone.
    struct Problem {
        std::string source, reason;
    };
    std::vector<Copied> copied;
    std::vector<Problem> skipped;
    std::vector<Problem> failed;
    // The destination ran out of room; notCopied files were left for it.
    bool destinationFull = false;
    bool cancelled = false;
    std::size_t notCopied = 0;
    std::uint64_t copiedBytes = 0;
    // The text ID of what kept the run from starting (destination missing or not writable).
    std::string error;
    bool succeeded() const { return error.empty() && failed.empty() && !destinationFull && !cancelled; }
};

class TevBackupCopier {
public:
    TevBackupCopier(std::string destination, std::vector<std::string> folders, std::vector<TevBackupAlbum> albums);

    TevBackupReport run();
    void cancel() { cancelled_ = true; }
    // A second way to stop: asked between chunks and files (the queue's cancel of the run).
    void setStopWhen(std::function<bool()> stop) { stopWhen_ = std::move(stop); }

    // Progress: files and bytes done out of the totals counted before copying.
    std::size_t totalFiles() const { return totalFiles_; }
    std::size_t doneFiles() const { return doneFiles_; }
    std::uint64_t totalBytes() const { return totalBytes_; }
    std::uint64_t doneBytes() const { return doneBytes_; }
    // Called on the worker thread after each file (copied, skipped or failed).
    void setProgressHandler(std::function<void(std::size_t done, std::size_t total)> h) { progress_ = std::move(h); }

    // The name an album gets as a folder: one path component, never "." or "..".
    static std::string folderNameForAlbum(const std::string& name);

private:
    struct Job {
        std::string source;
        std::string targetFolder; // relative to the destination
        std::uint64_t size = 0;
    };
    void planFolder(const std::string& folder, TevBackupReport& report);
    void walk(const std::string& dir, const std::string& relTarget, TevBackupReport& report);
    void planAlbum(const TevBackupAlbum& album, TevBackupReport& report);
    std::string makeTopFolder(const std::string& name, std::string& error);
    // 0 ok, else errno; reason filled.
    int copyOne(const Job& job, TevBackupReport& report);
    void step();

    std::string dest_;
    std::vector<std::string> folders_;
    std::vector<TevBackupAlbum> albums_;
    std::vector<Job> jobs_;
    std::vector<std::string> madeFolders_;
    std::atomic<bool> cancelled_{false};
    std::function<bool()> stopWhen_;
    bool stopped() const { return cancelled_ || (stopWhen_ && stopWhen_()); }
    std::atomic<std::size_t> totalFiles_{0}, doneFiles_{0};
    std::atomic<std::uint64_t> totalBytes_{0}, doneBytes_{0};
    std::function<void(std::size_t, std::size_t)> progress_;
};
