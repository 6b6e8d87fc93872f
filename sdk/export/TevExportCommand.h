// TevExportCommand: exports copies of the chosen pictures as a background job
// on the shared queue's export job manager.
//
// mainProcess shows the export window (identifier "TevExportWindow"): format,
// long side, JPEG quality, naming (the original names, or a prefix with a serial
// number), whether the shooting information is kept and where the copies go
// (beside each original, or in a chosen folder). Export queues the job and
// answers true (saved()); Cancel answers false. The job (TevExportOperation)
// writes one copy at a time, each under a free name (a file that exists is never
// replaced) through a temporary file in the destination folder; the originals
// are only read. Items that could not be written are listed as the job's failed
// items; cancelling stops the job between items.
//
// A caller may offer extra choices of what to do after each file is saved
// (setExtraPostProcessItems: menu items whose represented object is the choice's
// number). With one chosen, the job posts "zrSavePostProcessNotification" after
// each written file, on the job's thread, with {"savePostProcess": the number,
// "sourceFilePath", "destFilePath"}.
#pragma once

#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/export/TevExportImageWriter.h"

#include "platform/Object.h"
#include "platform/OperationQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TevKV3Thumbnail;

namespace pf {
class Button;
class MenuItem;
class PopUpButton;
class TextField;
class Window;
} // namespace pf

struct TevExportSettings {
    enum Naming { OriginalName = 0, PrefixAndNumber = 1 };
    enum Location { BesideOriginal = 0, ChosenFolder = 1 };
    TevImageCopySettings image;
    int naming = OriginalName;
    std::string prefix = "Photo";
    int firstNumber = 1;
    int digits = 3;
    int location = ChosenFolder;
    std::string destinationFolder;
    // The chosen after-saving choice (0: none).
    long postProcess = 0;
};

// Writes an export item: the copy of "sourceFilePath" in the folder of
// "destFilePath", named after it (a taken name gets the next free one), with the
// settings the item carries.
class TevExportItemWriter : public KVBatchProcessItemWriter {
public:
    pf::Result<std::string> writeItem(const pf::Dictionary& item) override;
    static pf::Dictionary itemFor(const std::string& source, const std::string& destination,
                                  const TevImageCopySettings& settings);
    static TevImageCopySettings settingsOfItem(const pf::Dictionary& item);
};

// One export job's work: the sources in order, written as the settings say,
// through a batch file saver.
class TevExportOperation : public TevBatchProcessSaverOperation {
public:
    TevExportOperation(std::vector<std::string> sources, TevExportSettings settings);
    std::string className() const override { return "TevExportOperation"; }

    const std::vector<std::string>& sources() const { return sources_; }
    const TevExportSettings& settings() const { return settings_; }
    // The name (without extension) the item at index gets.
    std::string stemForItem(std::size_t index) const;
    // The job's items, one a source.
    pf::Array itemDictionaries() const;

    std::size_t processedCount() const { return saver()->processedCount(); }
    std::vector<std::string> writtenFiles() const { return saver()->writtenFiles(); }
    // Each failed source with the reason.
    std::vector<std::pair<std::string, std::string>> failures() const { return saver()->failures(); }
    // Called once on the job's thread when the work has ended (at once when it has).
    void setEndHandler(std::function<void()> handler);
    void main() override;

private:
    std::vector<std::string> sources_;
    TevExportSettings settings_;
    std::mutex endLock_;
    std::function<void()> endHandler_;
    bool ended_ = false;
};

class TevExportCommand : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "TevExportWindow";

    TevExportCommand();
    ~TevExportCommand() override;
    std::string className() const override { return "TevExportCommand"; }

    void setMakeAccessLog(bool on) { makeAccessLog_ = on; }
    bool makeAccessLog() const { return makeAccessLog_; }
    void setEnableExternalProcess(bool on) { externalProcess_ = on; }
    bool enableExternalProcess() const { return externalProcess_; }
    void setEnabledApplyScriptFile(bool on) { applyScript_ = on; }
    // The folder the chosen-folder location starts at.
    void setWorkingDirectory(const std::string& folder) { workingDirectory_ = folder; }
    const std::string& workingDirectory() const { return workingDirectory_; }
    void setSrcThumbnailsArray(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbnails);
    void setSrcFilesArray(std::vector<std::string> paths) { sources_ = std::move(paths); }
    const std::vector<std::string>& sourceFiles() const { return sources_; }
    void setExtraPostProcessItems(std::vector<std::shared_ptr<pf::MenuItem>> items) { extraPostProcess_ = std::move(items); }
    // Called once when the queued job has ended (on the job's thread).
    void setJobEndHandler(std::function<void()> handler);

    bool mainProcess();
    bool saved() const { return saved_; }
    // The job queued by the last export, or null.
    std::shared_ptr<TevExportJobInfo> job() const { return job_; }
    std::shared_ptr<TevExportOperation> operation() const { return operation_; }

    // Queues a job for the sources with these settings (what the window's Export
    // does); false when the destination folder is not a writable folder.
    bool exportWithSettings(const TevExportSettings& settings);

    // The window and its controls, for the window's own buttons and for tests.
    TevExportSettings settings() const;
    std::shared_ptr<pf::PopUpButton> formatPopUp() const { return formatPopUp_; }
    std::shared_ptr<pf::PopUpButton> sizePopUp() const { return sizePopUp_; }
    std::shared_ptr<pf::PopUpButton> qualityPopUp() const { return qualityPopUp_; }
    std::shared_ptr<pf::PopUpButton> namingPopUp() const { return namingPopUp_; }
    std::shared_ptr<pf::TextField> prefixField() const { return prefixField_; }
    std::shared_ptr<pf::PopUpButton> locationPopUp() const { return locationPopUp_; }
    std::shared_ptr<pf::TextField> folderField() const { return folderField_; }
    std::shared_ptr<pf::Button> keepMetadataCheck() const { return keepMetadata_; }
    std::shared_ptr<pf::PopUpButton> postProcessPopUp() const { return postProcessPopUp_; }
    std::shared_ptr<pf::Button> exportButton() const { return exportButton_; }
    std::shared_ptr<pf::Button> cancelButton() const { return cancelButton_; }
    std::shared_ptr<pf::TextField> messageField() const { return message_; }

private:
    void loadWindow();
    void exportFromWindow();

    bool makeAccessLog_ = false, externalProcess_ = false, applyScript_ = false, saved_ = false;
    std::string workingDirectory_;
    std::vector<std::string> sources_;
    std::shared_ptr<TevExportJobInfo> job_;
    std::shared_ptr<TevExportOperation> operation_;
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::PopUpButton> formatPopUp_, sizePopUp_, qualityPopUp_, namingPopUp_, locationPopUp_,
        postProcessPopUp_;
    std::vector<std::shared_ptr<pf::MenuItem>> extraPostProcess_;
    std::shared_ptr<pf::TextField> prefixField_, folderField_, message_;
    std::shared_ptr<pf::Button> keepMetadata_, chooseButton_, exportButton_, cancelButton_;
};
