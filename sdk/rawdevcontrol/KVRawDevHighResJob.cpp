/*
 * Exports one RAW file at full size as a background job and reports the outcome on the main
 * thread. The start call copies the caller's procedure setup into a private one, wraps it in a
 * writer, and nests that in a saver, an operation and a job for the manager. The writer decodes,
 * filters and saves a TIFF; the saver collects the written paths. A notification observer,
 * registered before the job is queued, picks out this job's end and turns the saver's list and the
 * job's status into one result item.
 */
#include "sdk/rawdevcontrol/KVRawDevHighResJob.h"

#include "platform/NotificationCenter.h"
#include "platform/MainQueue.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"

#include <atomic>
#include <filesystem>

namespace {

// Develops the item's file at full size into the job folder.
class HighResWriter : public KVBatchProcessItemWriter {
public:
    HighResWriter(std::shared_ptr<TevRawProcedure> procedure, KVFilterImageRef filters, std::string folder)
        : procedure_(std::move(procedure)), filters_(std::move(filters)), folder_(std::move(folder))
    {
    }
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    // The item dictionary is ignored: the picture and its path come from the procedure given at
    // construction, so one writer serves one source file.
    pf::Result<std::string> writeItem(const pf::Dictionary&) override
    {
        auto developed = procedure_->decode(1, [c = cancelled] { return c->load(); });
        if (!developed)
            return pf::Error{developed.error().code, developed.errorMessage()};
        ZRBitmapRef image = developed.value();
        if (filters_) {
            ZRBitmapRef filtered;
            int32_t failed = 0;
            // Filtering is optional in effect: without filters, or when they fail or give no
            // bitmap, the plain decoded image is saved.
            if (filters_->applyFiltersForSave_srcImage_dstImage_subSampling_failedFilterCount(false, image, &filtered, 1,
                                                                                              &failed)
                    == kTevOK
                && filtered)
                image = filtered;
        }
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        // Only the last extension is dropped, so "a/shot.1.raw" becomes "shot.1-full.tif" in the
        // job folder. Sources with equal stems get the same path in the same folder.
        const std::string path =
            (std::filesystem::path(folder_) / (std::filesystem::path(procedure_->imgProperty()->path()).stem().string() + "-full.tif"))
                .string();
        FileSave save;
        save.setFlushesToDisk(false);
        if (const int32_t rc = save.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(
                image, std::string(), path, true, true, 16);
            rc != 0)
            return pf::Error{rc, save.lastError()};
        return path;
    }

private:
    std::shared_ptr<TevRawProcedure> procedure_;
    KVFilterImageRef filters_;
    std::string folder_;
};

} // namespace

// Returns false before anything is registered or queued, and then finished is never called. True
// means only that the job was handed over; its outcome arrives through finished.
bool KVRawDevHighResJob::start(TevExportJobManager& manager, const std::shared_ptr<TevRawProcedure>& procedure,
                               const KVFilterImageRef& filters, const std::string& jobFolder,
                               std::function<void(const KVRawDevExportItem&)> finished)
{
    if (!procedure || !procedure->imgProperty() || jobFolder.empty())
        return false;
    // A procedure of the job's own, set up like the preview's.
    auto own = TevRawProcedure::newProcedure();
    // The job decodes with this copy, which the writer keeps alive, so the caller's procedure is
    // not used once start returns.
    if (!own->setupProcWithRawProcedure(*procedure))
        return false;
    const std::string source = procedure->imgProperty()->path();
    auto writer = std::make_shared<HighResWriter>(own, filters, jobFolder);
    auto saver = std::make_shared<KVBatchProcessFileSaver>();
    saver->setShowProgressWindow(false);
    saver->setItemWriter(writer);
    saver->setItemsArray(pf::Array{pf::Value(pf::Dictionary{{"sourcePath", source}})});
    auto operation = std::make_shared<TevBatchProcessSaverOperation>();
    operation->setSaver(saver);
    std::string name = ZRLocalize::getLocalizeObject()->getLocalizedString(kJobNameID);
    auto job = std::make_shared<TevExportJobInfo>(name, operation, saver->itemsArray());
    // Saver and job share this one failed-items object, so it must be connected before the job is
    // queued.
    saver->setFailedItems(job->failedItems());
    // The end of this job: the result goes to the caller on the main thread.
    auto token = std::make_shared<pf::ObserverToken>();
    // Weak, so that the registered observer does not itself keep the job alive.
    std::weak_ptr<TevExportJobInfo> weakJob = job;
    *token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kTevExportJobFinishedNotification, nullptr,
        [weakJob, saver, source, token, finished](const pf::Notification& n) {
            auto j = weakJob.lock();
            // The observer is registered without an object filter and hears other jobs finishing
            // too; comparing the job in the notification with its own lets those pass.
            auto it = n.userInfo().find(kTevExportJobInfoKey);
            if (!j || it == n.userInfo().end() || it->second.objectValue() != j)
                return;
            pf::NotificationCenter::defaultCenter().removeObserver(*token);
            KVRawDevExportItem item;
            item.sourcePath = source;
            const auto written = saver->writtenFiles();
            item.hasResult = true;
            // Success needs both a written file and the Finished status. A job that wrote its file
            // but ended in another state gives -1, with destinationPath still filled in below.
            item.resultCode = written.empty() || j->status() != TevExportJobInfo::Finished ? -1 : 0;
            if (!written.empty())
                item.destinationPath = written.front();
            // Captures copies, as this runs later, after the notification block has returned. An
            // empty finished is allowed and skipped.
            pf::mainQueue().async([finished, item] {
                if (finished)
                    finished(item);
            });
        });
    // Comes last: with the observer already in place, even a job that ends at once is noticed.
    manager.addJob(job);
    return true;
}
