// KVBatchProcessJob: one batch run: every input picture written as JPEG or TIFF at a
// chosen size into an output folder.
//
// Inputs that are not pictures (still images or RAW files) are skipped and listed as
// failures, as are pictures that cannot be decoded or written. The output name is
// the input's name with the format's extension; a name already taken in the output
// folder gets " 1", " 2" ... so no file is overwritten, the originals least of all.
// The picture is turned upright by its orientation and fitted into longSide pixels
// on its long side (0 keeps the full size); Exif data is carried over.
//
// run() works on the calling thread (the queue's); progress and failures may be read
// from any thread while it runs; cancel() stops before the next file.
#pragma once

#include "platform/OperationQueue.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class KVBatchProcessJob : public pf::Operation {
public:
    enum class Format { JPEG = 0, TIFF = 1 };
    struct Settings {
        Format format = Format::JPEG;
        int longSide = 0;         // 0: full size
        float quality = 0.85f;    // JPEG quality 0..1
        std::string outputFolder;
    };
    struct Failure {
        std::string path;
        std::string reason;
    };

    KVBatchProcessJob(std::vector<std::string> inputs, Settings settings);
    std::string className() const override { return "KVBatchProcessJob"; }

    void main() override;

    std::size_t totalCount() const { return inputs_.size(); }
    std::size_t doneCount() const { return done_.load(); }
    std::vector<Failure> failures() const;
    std::vector<std::string> writtenFiles() const;

    // The pictures of a folder (with its subfolders when recursive), sorted by path.
    static std::vector<std::string> picturesInFolder(const std::string& folder, bool recursive);

private:
    void processOne(const std::string& path);
    std::vector<std::string> inputs_;
    Settings settings_;
    std::atomic<std::size_t> done_{0};
    mutable std::mutex lock_;
    std::vector<Failure> failures_;
    std::vector<std::string> written_;
};
