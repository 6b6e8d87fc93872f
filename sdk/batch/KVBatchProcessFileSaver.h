// KVBatchProcessFileSaver: writes the files that a batch run makes.
//
// The process registers as a client of batch saving once (initializeClientID):
// a registration file named after the client ID in the runtime folder, which
// releaseClientID removes; a second initialise keeps the first ID. quitKle ends
// the batch helper ("Kle" in Helpers) when one of ours is left running.
// A saver writes data under a name in a folder and never replaces a file: a
// name that exists gets " 1", " 2"... before its extension.
//
// A saver also runs a job's items (dictionaries with "sourceFilePath",
// "destFilePath" and what its writer needs): one at a time, each announced before
// it is written, pausing while the job manager is suspended, stopping before the
// next item once cancelled (cancelRemainingItems or the operation's cancel). An
// item that fails goes to the failed-items list with its dictionary and reason.
#pragma once

#include "platform/Object.h"
#include "platform/OperationQueue.h"
#include "platform/Result.h"
#include "platform/Value.h"
#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/operations/TevOperationQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Writes one item; answers the path written.
class KVBatchProcessItemWriter {
public:
    virtual ~KVBatchProcessItemWriter() = default;
    virtual pf::Result<std::string> writeItem(const pf::Dictionary& item) = 0;
};

class KVBatchProcessFileSaver : public pf::Object {
public:
    std::string className() const override { return "KVBatchProcessFileSaver"; }

    static bool initializeClientID();
    static void releaseClientID();
    static std::string clientID();            // empty while not registered
    static std::string registrationFilePath(); // empty while not registered
    static void quitKle();
    // The catalogue's location of the source written into the file (a copy of it); nothing
    // when the catalogue knows no location. An error when the file cannot take it.
    static pf::Status updateLocationInfoOfFileWithDB_srcFile(const std::string& file, const std::string& source);
    // The automatic correction of a picture loaded from path, in place: the catalogue's
    // automatic tone (black and white points from the picture's own histogram, its
    // tones stretched between them, at most fourfold about the middle tone), so a dull or
    // hazy picture gains its full range, one that has it already barely changes and one of
    // nearly a single tone keeps it. Grey pictures stay grey, 16 bits stay 16.
    // NO without pixels; the picture is then left as it was.
    static bool applyAutoImageCorrectionToImage_withFilePath(ITevImage* image, const std::string& path);
    // A picture as the functions send it: upright, a RAW file without a preview developed,
    // and with correction on corrected (16 bits kept for it); none when it cannot be read
    // or corrected.
    static TevImageRef imageForExportWithContentsOfFile_autoImageCorrection(const std::string& path,
                                                                           bool autoImageCorrection);

    // Answers the path written.
    pf::Result<std::string> saveData_toFolder_name(const pf::Data& data, const std::string& folder,
                                                   const std::string& name) const;

    void setItemsArray(pf::Array items);
    pf::Array itemsArray() const;
    void setFailedItems(std::shared_ptr<TevExportFailedItems> failed);
    const std::shared_ptr<TevExportFailedItems>& failedItems() const { return failed_; }
    // Not retained; no call reaches it yet beyond being kept.
    void setDelegate(pf::Object* delegate) { delegate_ = delegate; }
    pf::Object* delegate() const { return delegate_; }
    void setBuryIPTCInfoFlag(bool on) { buryIPTC_ = on; }
    bool buryIPTCInfoFlag() const { return buryIPTC_; }
    // The saver of a background job shows no window of its own.
    void setShowProgressWindow(bool on) { showProgressWindow_ = on; }
    bool showProgressWindow() const { return showProgressWindow_; }
    void setItemWriter(std::shared_ptr<KVBatchProcessItemWriter> writer) { writer_ = std::move(writer); }
    const std::shared_ptr<KVBatchProcessItemWriter>& itemWriter() const { return writer_; }
    void cancelRemainingItems() { cancelled_ = true; }
    bool remainingItemsCancelled() const { return cancelled_; }

    // Runs the items on the calling thread for the operation (job and manager may be null).
    void saveItems(const pf::Operation& operation, const std::shared_ptr<TevExportJobInfo>& job,
                   TevExportJobManager* manager);
    std::size_t processedCount() const { return processed_; }
    std::vector<std::string> writtenFiles() const;
    // Each failed source with the reason, in order.
    std::vector<std::pair<std::string, std::string>> failures() const;

private:
    mutable std::mutex lock_;
    pf::Array items_;
    std::shared_ptr<TevExportFailedItems> failed_;
    pf::Object* delegate_ = nullptr;
    bool buryIPTC_ = false, showProgressWindow_ = true;
    std::shared_ptr<KVBatchProcessItemWriter> writer_;
    std::atomic<bool> cancelled_{false};
    std::atomic<std::size_t> processed_{0};
    std::vector<std::string> written_;
    std::vector<std::pair<std::string, std::string>> failures_;
};

// Runs one saver as an export job's operation.
class TevBatchProcessSaverOperation : public TevExportJobOperation {
public:
    std::string className() const override { return "TevBatchProcessSaverOperation"; }
    void setSaver(std::shared_ptr<KVBatchProcessFileSaver> saver) { saver_ = std::move(saver); }
    const std::shared_ptr<KVBatchProcessFileSaver>& saver() const { return saver_; }
    void main() override;

private:
    std::shared_ptr<KVBatchProcessFileSaver> saver_;
};
