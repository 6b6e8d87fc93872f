/*
 * Runs a backup from the main thread and shows how it goes. The ticked folders and the albums left
 * in the table are copied into a TevBackupCopier, which works inside an operation on the shared
 * queue. The worker never touches the view: progress and the final report are posted to the main
 * queue, and alive_ is checked there before the plugin is used. running_, copier_ and operation_
 * are set together once the queue has accepted the operation and cleared together in finished(),
 * which also stores the report that reportText() reads.
 */
#include "plugins/backup/TevBackupPlugin.h"

#include "libraries/albumtable/ZRTableController.h"
#include "platform/MainQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <sys/stat.h>

#include <algorithm>

ZR_PLUGIN_PRINCIPAL_CLASS(TevBackupPlugin)

namespace {

// Without a localize object the ID itself is returned, so the user still sees something.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

// "ID" or "ID: system reason" in the user's words; a system reason stays as it is.
std::string reasonText(const std::string& reason)
{
    // rfind with position 0 matches only at the very start, so a system reason that merely
    // contains the prefix further on is not translated.
    if (reason.rfind("IDGM_", 0) != 0)
        return reason;
    // The tail is cut at the colon, so the separator is kept: "IDGM_ABC: Permission denied" has
    // its colon at 8, giving the text of "IDGM_ABC" followed by ": Permission denied".
    const auto colon = reason.find(": ");
    if (colon == std::string::npos)
        return text(reason);
    return text(reason.substr(0, colon)) + reason.substr(colon);
}

} // namespace

// The flag is shared so that callbacks can hold it weakly and find out whether the plugin still
// exists.
TevBackupPlugin::TevBackupPlugin() : alive_(std::make_shared<std::atomic<bool>>(true)) {}

// Callbacks already waiting on the main queue find the flag false or gone and do nothing. The
// operation's block holds the copier too, so dropping copier_ here does not free it under a
// running copy.
TevBackupPlugin::~TevBackupPlugin()
{
    *alive_ = false;
    // A copy still running ends at its next file; it reports to nobody.
    if (copier_)
        copier_->cancel();
}

// Replaces the list, dropping empty paths and repeats and keeping the first-seen order: "/a", "",
// "/b", "/a" becomes "/a", "/b". A running copy has its own list and is not affected.
void TevBackupPlugin::addObjectPath_sender(const ZRPathArray& paths, pf::Object*)
{
    folders_.clear();
    for (const auto& p : paths)
        if (!p.empty() && std::find(folders_.begin(), folders_.end(), p) == folders_.end())
            folders_.push_back(p);
    reloadFolderList();
}

void TevBackupPlugin::setObjectPath_sender(const ZRPathArray& paths, pf::Object* sender)
{
    addObjectPath_sender(paths, sender);
}

std::optional<bool> TevBackupPlugin::pluginWillFinish()
{
    // A run that has ended (cancelled by the quit) has not told the view yet.
    if (!running_ || (operation_ && operation_->isFinished()))
        return true;
    alert("IDGM_BACKUP_STILL_RUNNING");
    return false;
}

// Rebuilds the table from nothing, so albums the user removed come back and their order is lost.
// If the library is not open or a manager cannot be had, the table stays empty.
void TevBackupPlugin::reloadAlbums()
{
    if (!albums_)
        return;
    albums_->initAlbumsArray();
    if (TevDatabase::isLibraryInitialized()) {
        TevDB4Ref<ITevDB4AlbumDBMgr> albumMgr;
        TevDB4Ref<ITevDB4FileDBMgr> fileMgr;
        CTevGeneralList<ITevDB4AlbumDBRecord> list;
        if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albumMgr.put()) == kTevDB4_OK &&
            TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, fileMgr.put()) == kTevDB4_OK &&
            albumMgr->GetAlbumList(&list) == kTevDB4_OK) {
            for (auto* item = list.First(); item; item = item->next) {
                TevDB4Ref<ITevDB4AlbumDBRecord> album(item->record);
                std::uint64_t id = 0;
                std::string name;
                album->GetAlbumID(&id);
                album->GetName(&name);
                CTevGeneralList<ITevDB4FileDBRecord> files;
                pf::Array paths;
                std::uint64_t bytes = 0;
                // An album whose files cannot be listed still gets a row, with no files and 0
                // bytes.
                if (fileMgr->GetFileRecordsOfAlbum(id, kTevDB4FileOrderShootingDate, &files) == kTevDB4_OK)
                    for (auto* f = files.First(); f; f = f->next) {
                        TevDB4Ref<ITevDB4FileDBRecord> file(f->record);
                        std::string path;
                        if (file->GetFilePath(&path) != kTevDB4_OK || path.empty())
                            continue;
                        struct stat st{};
                        // A file that cannot be examined stays in the list but adds no bytes:
                        // files of 100 and 200 bytes plus a missing one show as 3 files, 300
                        // bytes.
                        if (::stat(path.c_str(), &st) == 0)
                            bytes += std::uint64_t(st.st_size);
                        paths.push_back(pf::Value(path));
                    }
                // The paths travel inside the row, and albumsToBackUp() takes them from there
                // without asking the catalogue again.
                albums_->addRowArray_albumName({{ZRTableController::_zrkeyID, pf::Value(std::int64_t(id))},
                                                {ZRTableController::_zrKeyNAME, pf::Value(name)},
                                                {ZRTableController::_zrKeyFILECOUNT, pf::Value(std::to_string(paths.size()))},
                                                {ZRTableController::_zrKeyFILESIZE, pf::Value(std::int64_t(bytes))},
                                                {ZRTableController::_zrKeyFILES, pf::Value(paths)}},
                                               name);
            }
        }
    }
    albums_->reloadTableView();
    updateButtons();
}

// Follows the table's present rows and order. The file lists are as old as the last
// reloadAlbums(), and an album without files is still returned.
std::vector<TevBackupAlbum> TevBackupPlugin::albumsToBackUp() const
{
    std::vector<TevBackupAlbum> out;
    if (!albums_)
        return out;
    for (const auto& record : albums_->_AlbumsArray) {
        TevBackupAlbum a;
        if (auto it = record.find(ZRTableController::_zrKeyNAME); it != record.end())
            a.name = it->second.stringValue();
        if (auto it = record.find(ZRTableController::_zrKeyFILES); it != record.end())
            for (const auto& v : it->second.arrayValue())
                a.files.push_back(v.stringValue());
        out.push_back(std::move(a));
    }
    return out;
}

// Works before the view exists too; buildView() then puts the stored path into the field.
void TevBackupPlugin::setDestination(const std::string& path)
{
    destination_ = path;
    if (destinationField_)
        destinationField_->setStringValue(path);
    updateButtons();
}

void TevBackupPlugin::chooseDestination()
{
    auto panel = pf::OpenPanel::openPanel();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setCanCreateDirectories(true);
    panel->setAllowsMultipleSelection(false);
    panel->setTitle(text("IDGZ_BACKUP_CHOOSE_DESTINATION"));
    panel->setPrompt(text("IDGZ_BACKUP_CHOOSE"));
    if (!destination_.empty())
        panel->setDirectory(destination_);
    // Cancelling the panel leaves the former destination in place.
    if (panel->runModal() == pf::ModalResponseOK && !panel->path().empty())
        setDestination(panel->path());
}

// Returns false without an alert when a run is already going; the other refusals each show one.
bool TevBackupPlugin::startBackup()
{
    if (running_)
        return false;
    const auto albums = albumsToBackUp();
    if (folders_.empty() && albums.empty()) {
        alert("IDGM_BACKUP_NOTHING_TO_BACK_UP");
        return false;
    }
    if (destination_.empty()) {
        alert("IDGM_BACKUP_NO_DESTINATION");
        return false;
    }
    auto copier = std::make_shared<TevBackupCopier>(destination_, folders_, albums);
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    copier->setProgressHandler([this, alive](std::size_t done, std::size_t total) {
        pf::mainQueue().async([this, alive, done, total] {
            if (auto a = alive.lock(); a && *a)
                progress(done, total);
        });
    });
    // Cancelling the run on the queue (the quit does) stops the copy too.
    auto self = std::make_shared<std::weak_ptr<pf::Operation>>();
    // The operation owns the copier through its block, so the copier may refer back only weakly,
    // or neither would be freed. The pointer is filled in before the operation is queued, because
    // the worker may read it as soon as it starts.
    copier->setStopWhen([self] {
        auto op = self->lock();
        return op && op->isCancelled();
    });
    auto op = pf::BlockOperation::blockOperationWithBlock([this, copier, alive] {
        TevBackupReport report = copier->run();
        pf::mainQueue().async([this, alive, report = std::move(report)]() mutable {
            if (auto a = alive.lock(); a && *a)
                finished(std::move(report));
        });
    });
    *self = op;
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue || !queue->addGeneralOperation(op)) {
        alert("IDGM_BACKUP_QUEUE_REFUSED");
        return false;
    }
    // State changes only after the queue has accepted, so a refusal keeps the last report. Called
    // on the main thread, this function returns before finished() can run, even if the copy ends
    // at once.
    copier_ = copier;
    operation_ = op;
    running_ = true;
    report_ = {};
    if (progress_) {
        progress_->setMinValue(0);
        progress_->setMaxValue(1);
        progress_->setDoubleValue(0);
        progress_->setHidden(false);
    }
    if (reportView_)
        reportView_->setString(text("IDGZ_BACKUP_RUNNING"));
    updateButtons();
    return true;
}

void TevBackupPlugin::progress(std::size_t done, std::size_t total)
{
    if (!progress_)
        return;
    // The maximum is at least 1, so a total of 0 does not give an empty range.
    progress_->setMaxValue(double(std::max<std::size_t>(total, 1)));
    progress_->setDoubleValue(double(done));
}

// report_ must be stored before reportText() reads it, and running_ cleared before
// updateButtons(), or the buttons would stay disabled. The bar goes to its end even after a failed
// or cancelled run. Failed files and cancelling raise no alert; they appear in the report only.
void TevBackupPlugin::finished(TevBackupReport report)
{
    running_ = false;
    copier_.reset();
    operation_.reset();
    report_ = std::move(report);
    if (progress_)
        progress_->setDoubleValue(progress_->maxValue());
    if (reportView_)
        reportView_->setString(reportText());
    updateButtons();
    if (!report_.error.empty())
        alert(report_.error);
    else if (report_.destinationFull)
        alert("IDGM_BACKUP_DESTINATION_FULL");
}

// A run that could not start gives its error alone, without counts. Otherwise copied files are
// only counted, while skipped and failed ones are listed with their reasons.
std::string TevBackupPlugin::reportText() const
{
    const TevBackupReport& r = report_;
    if (!r.error.empty())
        return text(r.error);
    std::string s = ZRFormatString(text("IDGZ_BACKUP_REPORT_COPIED"), {r.copied.size()}) + "\n";
    s += ZRFormatString(text("IDGZ_BACKUP_REPORT_SKIPPED"), {r.skipped.size()}) + "\n";
    for (const auto& p : r.skipped)
        s += "    " + p.source + ": " + reasonText(p.reason) + "\n";
    s += ZRFormatString(text("IDGZ_BACKUP_REPORT_FAILED"), {r.failed.size()}) + "\n";
    for (const auto& p : r.failed)
        s += "    " + p.source + ": " + reasonText(p.reason) + "\n";
    if (r.destinationFull)
        s += ZRFormatString(text("IDGZ_BACKUP_REPORT_FULL"), {r.notCopied}) + "\n";
    if (r.cancelled)
        s += ZRFormatString(text("IDGZ_BACKUP_REPORT_CANCELLED"), {r.notCopied}) + "\n";
    return s;
}

void TevBackupPlugin::alert(const std::string& idOrText)
{
    ZRAlertDialogController a;
    if (_browsWindowControler)
        a.setFromWindow(_browsWindowControler->getWindow());
    a.doAlert(ZRAlertDialogController::localized(idOrText));
}
