// TevBackupPlugin: the backup function (type 37).
//
// It lives beside the folder tree: the host shows the tree with check boxes and
// hands the ticked folders over (addObjectPath_sender: the ticked set as it now
// stands; setObjectPath_sender with none clears it). The function's view lists the
// catalogue's albums in the album table (the user removes the ones to leave out
// and orders them), the ticked folders, the destination folder the user chose, a
// progress bar and the report of the last run. "Back Up" copies the folders and
// albums' files into the destination on the shared operation queue
// (TevBackupCopier); the report lists what was copied, skipped and failed.
#pragma once

#include "plugins/backup/TevBackupCopier.h"

#include "platform/OperationQueue.h"
#include "platform/ui/TableView.h"
#include "sdk/plugin/ZRPlugin.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class ProgressIndicator;
class ScrollView;
class TableView;
class TextField;
class TextView;
class View;
} // namespace pf
class ZRTableController;

class TevBackupPlugin : public ZRPlugin {
public:
    TevBackupPlugin();
    ~TevBackupPlugin() override;
    std::string className() const override { return "TevBackupPlugin"; }

    static ZRPluginInfo getPluginInfo() { return {ZRPluginTypeBackup, ZRPluginFormInBrowseLayout1, 0, 0}; }
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray&) { return true; }

    std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                    const std::optional<ZRPathArray>& paths,
                                                                    ZRPluginHost* parent) override;
    void addObjectPath_sender(const ZRPathArray& paths, pf::Object* sender) override;
    void setObjectPath_sender(const ZRPathArray& paths, pf::Object* sender) override;
    std::optional<bool> pluginWillFinish() override;

    // The folders to back up, and the albums in table order.
    const std::vector<std::string>& tickedFolders() const { return folders_; }
    std::vector<TevBackupAlbum> albumsToBackUp() const;
    // Fills the album table from the open catalogue.
    void reloadAlbums();
    const std::string& destination() const { return destination_; }
    void setDestination(const std::string& path);
    // Asks for the destination folder (an open panel for folders).
    void chooseDestination();
    // Starts the copy; false (with an alert) when there is nothing to do or no destination.
    bool startBackup();
    bool isRunning() const { return running_; }
    // The last run's report and its text.
    const TevBackupReport& lastReport() const { return report_; }
    std::string reportText() const;

private:
    void buildView(const pf::Rect& frame);
    void reloadFolderList();
    void updateButtons();
    void progress(std::size_t done, std::size_t total);
    void finished(TevBackupReport report);
    void alert(const std::string& id);

    std::vector<std::string> folders_;
    std::string destination_;
    TevBackupReport report_;
    bool running_ = false;
    std::shared_ptr<TevBackupCopier> copier_;
    pf::OperationRef operation_;

    std::shared_ptr<pf::View> view_;
    std::shared_ptr<ZRTableController> albums_;
    std::shared_ptr<pf::TableView> albumTable_, folderTable_;
    std::shared_ptr<pf::TextField> destinationField_;
    std::shared_ptr<pf::Button> chooseButton_, backupButton_, removeAlbumButton_, allAlbumsButton_;
    std::shared_ptr<pf::ProgressIndicator> progress_;
    std::shared_ptr<pf::TextView> reportView_;
    // The ticked folders, one a row.
    class FolderSource : public pf::TableViewDataSource {
    public:
        explicit FolderSource(const std::vector<std::string>& folders) : folders_(folders) {}
        long numberOfRowsInTableView(pf::TableView&) override { return long(folders_.size()); }
        pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn*, long row) override;

    private:
        const std::vector<std::string>& folders_;
    };
    std::unique_ptr<FolderSource> folderSource_;
    std::shared_ptr<std::atomic<bool>> alive_;
};
