// The checkable folder outline: the local volumes' folders with tri-state check
// boxes, to choose what a backup takes. ZRFolderOutlineItem is one folder, listed
// lazily and filtered (hidden folders, applications and the system's own folders
// in a volume's root are left out); ZRFolderOutlineViewController is the data
// source and delegate of an outline view given to it, and turns ticks into lists
// of the files below the ticked folders for its delegate.
#pragma once

#include "platform/ModalSession.h"
#include "platform/ui/OutlineView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZRProgress2DlgController;

class ZRFolderOutlineItem : public pf::Object {
public:
    ZRFolderOutlineItem(const std::string& path, ZRFolderOutlineItem* parent);
    std::string className() const override { return "ZRFolderOutlineItem"; }

    // The displayable sub-folders, listed on first use (empty: none).
    const std::vector<std::shared_ptr<ZRFolderOutlineItem>>& children();
    std::shared_ptr<ZRFolderOutlineItem> childAtIndex(long i);
    // The number of sub-folders; -1 when it has none.
    long numberOfChildren();
    bool isListed() const { return listed_; }
    const std::string& relativePath() const { return relativePath_; }
    ZRFolderOutlineItem* parent() const { return parent_; }
    std::string fullPath() const;

    static long numberOfVolume();
    // The root item of a mounted local volume; its upper path items live as long as it.
    static std::shared_ptr<ZRFolderOutlineItem> volumeItem(long index);
    // The volumes' mount points (a test may set its own).
    static std::vector<std::string> volumePaths();

    long check() const { return check_; }
    void setCheck(long state) { check_ = state; }
    void setCheckWithParentOrChild(long state);
    void setCheckToChildren(long state);
    void setCheckToParent(long state);

    static bool isDisplay(const std::string& path);
    static bool isApplication(const std::string& path);

private:
    long check_ = 0;
    ZRFolderOutlineItem* parent_;
    std::shared_ptr<ZRFolderOutlineItem> chain_; // keeps the upper path items of a volume root
    std::vector<std::shared_ptr<ZRFolderOutlineItem>> children_;
    bool listed_ = false;
    std::string relativePath_;

public:
    // Test accessors: called only by tests.
    static void setVolumePathsForTesting(std::optional<std::vector<std::string>> paths);
};

using ZRFolderOutlineItemRef = std::shared_ptr<ZRFolderOutlineItem>;

class ZRFolderOutlineViewControllerDelegate {
public:
    virtual ~ZRFolderOutlineViewControllerDelegate() = default;
    // Each with a one-element list holding the list of file records {"fullPath": path}.
    virtual void doAddBackupItems(const pf::Array&) {}
    virtual void doRemoveBackupItems(const pf::Array&) {}
};

class ZRFolderOutlineViewController : public pf::Object, public pf::OutlineViewDataSource, public pf::OutlineViewDelegate {
public:
    static constexpr const char* kProgressSessionNotification = "zrBakcupProgressSessionNotification";
    static constexpr const char* kProgressSessionKey = "zrBakcupProgressSessionKey";
    static constexpr const char* kGetPathsNotification = "zrBakcupGetPathsFromDisplayThumbNotification";
    static constexpr const char* kOutlineColumn = "folOLVOutline";

    ZRFolderOutlineViewController(pf::OutlineView* view, const std::string& identifier);
    ~ZRFolderOutlineViewController() override;
    std::string className() const override { return "ZRFolderOutlineViewController"; }

    void setDelegate(ZRFolderOutlineViewControllerDelegate* d) { delegate_ = d; }
    ZRFolderOutlineViewControllerDelegate* delegate() const { return delegate_; }
    void setAddButtonExist(bool on) { isAddButtonExist_ = on; }
    const std::vector<ZRFolderOutlineItemRef>& volumeArray() const { return volumes_; }

    std::string getSelectedPath() const;
    // Appends one element (the files of every checked folder) and answers the first checked folder's name.
    std::string getSelectedObject(pf::Array& into);
    std::vector<std::string> getCheckedArrayAtVolume(ZRFolderOutlineItem& volume);
    void getSelectedObjectLeaf_withInArray(std::vector<std::string>& into, ZRFolderOutlineItem& item);
    pf::Array folderLeafSearch(const std::string& folder);
    static bool isValidFileAtPath(const std::string& path);
    void uncheckAll();
    void expandItems();
    double maxWidthOutlineView();
    void updateFolderViewWidth();
    double currentColumnWidth() const { return currentColumnWidth_; }

    long outlineView_numberOfChildrenOfItem(pf::OutlineView&, const pf::ObjectRef& item) override;
    pf::ObjectRef outlineView_child_ofItem(pf::OutlineView&, long index, const pf::ObjectRef& item) override;
    bool outlineView_isItemExpandable(pf::OutlineView&, const pf::ObjectRef& item) override;
    pf::Value outlineView_objectValueForTableColumn_byItem(pf::OutlineView&, pf::TableColumn*, const pf::ObjectRef&) override;
    void outlineView_setObjectValue_forTableColumn_byItem(pf::OutlineView&, const pf::Value&, pf::TableColumn*, const pf::ObjectRef&) override;
    std::optional<bool> outlineView_shouldEditTableColumn_item(pf::OutlineView&, pf::TableColumn*, const pf::ObjectRef&) override { return false; }
    void outlineViewItemDidExpand(pf::OutlineView&, const pf::ObjectRef&) override { updateFolderViewWidth(); }
    void outlineViewItemDidCollapse(pf::OutlineView&, const pf::ObjectRef&) override { updateFolderViewWidth(); }

private:
    void tick(ZRFolderOutlineItem& item, long state);
    ZRFolderOutlineViewControllerDelegate* delegate_ = nullptr;
    pf::OutlineView* outView_;
    std::vector<ZRFolderOutlineItemRef> volumes_;
    bool isAddButtonExist_ = true;
    pf::ModalSessionRef session_;
    double currentColumnWidth_ = 0;

public:
    // Test accessors: called only by tests.
    static std::shared_ptr<ZRFolderOutlineViewController> folderOutlineViewWith_andIdentifier(pf::OutlineView* view, const std::string& identifier);
};
