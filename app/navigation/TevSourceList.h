// TevSourceList: the controller behind the source list of the browse window.
//
// It has no view of its own: the browse window owns the three tables (recent
// actions, devices, the album table of the "album" tab) and the tab, reports row
// selections here and answers the questions about selection and visibility. The
// source list decides which browse view a row shows, keeps the history of shown
// tags (newest first), restores the last tag at launch, switches rows with the
// tab, and adds and removes the rows that come and go (devices, importing,
// upload tasks, export jobs, selection boxes, capture).
#pragma once

#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevKV3SourceListTableDataSource.h"
#include "app/navigation/TevSourceListWindow.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TevAsyncNotifyWindowController;

// Source-list tags.
enum TevSourceListTag : long {
    kTevSourceListTagLastImport = 1,
    kTevSourceListTagImporting = 2,
    kTevSourceListTagFavorite = 3,
    kTevSourceListTagUploadFlag = 4,
    kTevSourceListTagUploadTask = 5,
    kTevSourceListTagDevice = 6,
    kTevSourceListTagAlbums = 7,
    kTevSourceListTagPhotos = 8,
    kTevSourceListTagPeople = 9,
    kTevSourceListTagSelectionA = 10,
    kTevSourceListTagSelectionB = 11,
    kTevSourceListTagFolder = 12,
    kTevSourceListTagExportJob = 13,
    kTevSourceListTagCapture = 14,
};

// What the selection view and the device view answer the source list.
class TevBrowseExtensionSelectionBox {
public:
    virtual ~TevBrowseExtensionSelectionBox() = default;
    virtual long boxType() const = 0; // 1 box A, 2 box B
    virtual void setBoxType(long type) = 0;
};

class TevDCComPTPDevice;

class TevBrowseExtensionDeviceSource {
public:
    virtual ~TevBrowseExtensionDeviceSource() = default;
    virtual bool isSameDeviceWithSourceListItemObject(const pf::Value& object) = 0;
    virtual void setPrevDeviceIsSame(bool same) = 0;
    virtual void setDcfMediaDirectory(const std::string& path) = 0;
    virtual void setBsdDiskName(const std::string& name) = 0;
    virtual void setPtpDevice(std::shared_ptr<TevDCComPTPDevice> device) = 0;
    virtual void goBack(pf::Object* sender) = 0;
};

class TevSourceList : public pf::Object {
public:
    static constexpr const char* kManagementTypeKey = "TevUDManagementType";
    static constexpr const char* kLastVisibleTagKey = "TevUDLastVisibleSourceListTag";
    static constexpr const char* kGuideDisplayedKey = "TevUDGuideDisplayed";
    static constexpr const char* kPeopleGuideDisplayedKey = "TevUDPeopleGuideDisplayed";
    static constexpr const char* kAutoSelectDeviceKey = "TevUDAutoSelectDevice";
    static constexpr const char* kSelectionBoxAddNotification = "zrSelectionBoxAddNotification";
    static constexpr const char* kSelectionBoxRemoveNotification = "zrSelectionBoxRemoveNotification";
    static constexpr const char* kImportUploadFlaggedFileNotification = "TevKV3ImportOperationImportUploadFlaggedFile";
    static constexpr const char* kNewFaceAvailableNotification = "TevImportFaceOperationNewFaceAvailable";

    // Makes a browse view of a class ("TevBrowseExtensionLastImport",
    // "TevBrowseExtensionPhotos", ...). The modules that build the views register
    // their makers; a class without a maker shows nothing.
    using ViewMaker = std::function<TevBrowseExtensionRef()>;
    static void registerBrowseExtensionMaker(const std::string& className, ViewMaker maker);
    static TevBrowseExtensionRef makeBrowseExtension(const std::string& className);

    TevSourceList();
    ~TevSourceList() override;
    std::string className() const override { return "TevSourceList"; }

    void setBrowseWindowController(TevSourceListWindow* window);
    // The settings it reads and writes (the standard ones unless set).
    void setUserDefaults(pf::UserDefaults* defaults) { defaults_ = defaults; }
    pf::UserDefaults& userDefaults() const;
    TevSourceListWindow* browseWindowController() const { return window_; }

    // Row selections reported by the browse window.
    void recentActionIsSelectedWithTitle_image_tag_representedObject(const std::string& title, TevImageComposerRef image, long tag, const pf::Value& object);
    void deviceIsSelectedWithTitle_image_tag_representedObject(const std::string& title, TevImageComposerRef image, long tag, const pf::Value& object);
    void albumItemIsSelectedWithTitle_image_tag_representedObject(const std::string& title, TevImageComposerRef image, long tag, const pf::Value& object);
    void changedSelectedTab();
    long sourceListItemTagWithBrowseExtension(const TevBrowseExtension* view) const;

    void restoreSourceList();
    // Stored tags that restore: 1, 7, 8, 9; every other gives 0.
    static long restoredTagForStoredTag(long stored);

    // Selection and tab (answered by the browse window).
    void setSelectedItemTag(long tag);
    long selectedItemTag() const;
    TevKV3SourceListTableDataSourceItemRef selectedItem() const;
    long selectedTab() const;
    void setSelectedTab(long tab);
    std::string selectedTabIdentifier() const;
    std::string selectedDirectory() const;
    void selectDirectory(const std::string& path);
    long deviceCount() const;

    // Rows.
    void addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(const std::string& title, TevImageComposerRef image, long tag, const pf::Value& object, bool commit, long sortOrderIndex);
    void addAlbumItemWithTitle_image_tag_representedObject_commit_sortOrderIndex(const std::string& title, TevImageComposerRef image, long tag, const pf::Value& object, bool commit, long sortOrderIndex);
    void removeRecentActionWithTag(long tag);
    void reloadRecentActions();
    void unselectAll();
    void addCaptureItem();
    bool isVisibleItemTag(long tag) const;

    // History of shown tags.
    void setLastVisibleTag(long tag);
    long lastVisibleTag();
    long lastVisibleTagWithSkipItemTag(long skip);
    const std::vector<long>& selectedItemHistory() const { return history_; }

    // Show operations.
    void showLastImport();
    void showImporting();
    void showFavorite();
    void showUploadFlag();
    void showUploadTask();
    // The upload tasks once a function being left has handed back to the browse function
    // and the task's row is there; tried every 0.1 s, triesLeft more times.
    static void showUploadTaskOnceBack(const std::shared_ptr<TevSourceList>& list, int triesLeft = 50);
    void showSelectionA();
    void showSelectionB();
    void showExportJob();
    void showCapture();
    void showAlbums();
    void showPhotos();
    void showPeoples();
    void showGuide();

    bool enableAutoSelectDevice() const { return autoSelectDevice_; }
    void setEnableAutoSelectDevice(bool on) { autoSelectDevice_ = on; }
    bool enableAutoSelectLastImport() const { return autoSelectLastImport_; }
    void setEnableAutoSelectLastImport(bool on) { autoSelectLastImport_ = on; }

    // Status and notices.
    bool reloadDevices();
    void selectFirstDevice();
    void setVisibleOfDeviceTable(bool visible);
    bool visibleOfDeviceTable() const;
    void volumeIsMounted(const pf::Notification& n);
    void volumeIsUnmounted(const pf::Notification& n);
    // The camera detector's notices (TevDeviceDetector).
    void deviceIsConnected(const pf::Notification& n);
    void deviceIsDisconnected(const pf::Notification& n);
    void deviceTableReloadRequested(const pf::Notification& n);
    void startProgressIndicatorCellType2WithItemTag(long tag);
    void setActionCell_withItemTag(pf::CellRef cell, long tag);
    void clearActionCellWithItemTag(long tag);
    void updateEjectButtonStatus();
    // Upload tasks (row 5) and export jobs (row 13) of the shared operation queue.
    void addedUploadTask(const pf::Notification& n);
    void finishedUploadTask(const pf::Notification& n);
    void exportJobAddedNotification(const pf::Notification& n);
    void allExportJobFinishedNotification(const pf::Notification& n);
    void exportJobFailedNotification(const pf::Notification& n);
    void exportJobSuspendStatusChanged(const pf::Notification& n);
    void updateExportJobItemStatus();
    // Banners: device connected (group 1), removed (2), upload-flagged files imported (3), new faces (4).
    void requestBanner(const std::string& message, double seconds, long groupTag, std::function<void()> onClick = {});
    // An import found files flagged for upload: the banner that offers to upload them.
    void notifyUploadFlaggedFile(const pf::Notification& n);
    // The banner's click: the last import is shown and the chosen sharing function opened for its flagged files.
    void actionForUploadFlaggedFile();
    // Face detection found new faces.
    void notifyNewFaceAvailable(const pf::Notification& n);
    // The new-face banner's click: the people row, while the library's thumbnails are shown.
    void actionForNewFaceAvailable();
    // The running import failed on a file: the importing row shows the warning sign.
    void importErrorOccurred(const pf::Notification& n);
    TevAsyncNotifyWindowController* bannerController() const { return banner_.get(); }
    // The label and icon of a row kind, as the rows are made.
    static std::string localizedLabelForTag(long tag);
    static TevImageComposerRef iconForSkinKey(const std::string& key);

    // Test accessors: called only by tests.
    static void unregisterBrowseExtensionMaker(const std::string& className);

private:
    // After a reload: a new device row is selected and told; a gone one leaves its view.
    void devicesAppeared(long rowsBefore);
    void devicesWent(long rowsBefore);
    void showBrowseExtensionOfClass(const std::string& className, long tag, const std::function<void(TevBrowseExtension&)>& setUp = {});
    void selectionBoxChanged(const pf::Notification& n, bool added);
    void registerObservers();

    TevSourceListWindow* window_ = nullptr;
    pf::UserDefaults* defaults_ = nullptr;
    std::vector<long> history_;
    bool autoSelectDevice_ = true;
    bool autoSelectLastImport_ = true;
    bool deviceTableVisible_ = true;
    std::shared_ptr<TevAsyncNotifyWindowController> banner_;
};
