// TevSNSUploadListController: the pictures the user wants to upload, shown as the work
// pane (a thumbnail view in the plug-in's work-pane scroll view). Still images of an
// accepted type enter, each file once (paths compared without case), existing files
// only; each file keeps the sum of the rotations the user gave it. Index i of the list
// is thumbnail i of the work pane. The plug-in is the delegate and hears what was
// added, removed, refused, duplicated or missing, once per kind and call.
#pragma once

#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pf {
class ScrollView;
}

class TevImageEditWindowController;
class TevKV3ThumbnailView;
class TevSNSUploadListController;

class TevSNSItem : public pf::Object {
public:
    std::string className() const override { return "TevSNSItem"; }
    const std::string& filePath() const { return filePath_; }
    void setFilePath(std::string p) { filePath_ = std::move(p); }
    std::int32_t rotateAngle() const { return rotateAngle_; }
    void setRotateAngle(std::int32_t a) { rotateAngle_ = a; }

private:
    std::string filePath_;
    std::int32_t rotateAngle_ = 0;
};

class TevSNSUploadListControllerDelegate {
public:
    virtual ~TevSNSUploadListControllerDelegate() = default;
    virtual void uploadListController_didAddFiles(TevSNSUploadListController&, const std::vector<std::string>&) {}
    virtual void uploadListController_didRemoveFiles(TevSNSUploadListController&, const std::vector<std::string>&) {}
    virtual void uploadListController_wasTriedToAddSameFiles(TevSNSUploadListController&,
                                                             const std::vector<std::string>&)
    {
    }
    virtual void uploadListController_preventFileInArray(TevSNSUploadListController&, const std::vector<std::string>&) {}
    virtual void uploadListControllerPreventOverCountFiles(TevSNSUploadListController&) {}
    virtual void uploadListControllerPreventMissLinkFile(TevSNSUploadListController&) {}
    virtual std::optional<std::shared_ptr<pf::Menu>> uploadListController_needMenuForEvent(TevKV3ThumbnailView*,
                                                                                           const pf::Event&)
    {
        return std::nullopt;
    }
    // Which parts of the edit dialog exist; none by default.
    virtual void uploadListController_canCropImage_canEditTitle_canEditDescription(TevSNSUploadListController&,
                                                                                  bool* crop, bool* title,
                                                                                  bool* description)
    {
        *crop = *title = *description = false;
    }
    // The title's limit (0: none) and whether it counts UTF-8 bytes.
    virtual void uploadListController_maxTitleCharCount_treatInUTF8(TevSNSUploadListController&, std::size_t* count,
                                                                   bool* utf8)
    {
        *count = 0;
        *utf8 = false;
    }
    virtual std::size_t uploadListController_maxDescCharCount(TevSNSUploadListController&) { return 0; }
    virtual bool uploadListcontrollerApplyAutoImageCorrection(TevSNSUploadListController&) { return false; }
    // The thumbnail's crop, title or description changed in the edit dialog.
    virtual void uploadListController_editThumb(TevSNSUploadListController&, const TevKV3ThumbnailRef&) {}
};

class TevSNSUploadListController : public pf::Object, public TevKV3ThumbnailViewDelegate {
public:
    TevSNSUploadListController();
    ~TevSNSUploadListController() override;
    std::string className() const override { return "TevSNSUploadListController"; }

    TevSNSUploadListControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TevSNSUploadListControllerDelegate* d) { delegate_ = d; }

    // Builds the work pane inside the scroll view.
    void addThumbnailViewIntoScrollView(pf::ScrollView& scrollView);
    const std::shared_ptr<TevKV3ThumbnailView>& workPaneThumbView() const { return pane_; }

    void addFilesFromArray(const std::vector<std::string>& paths);
    void removeSelectedFiles();
    void removeFilesInArray(const std::vector<std::string>& paths);
    void removeAllFiles();

    bool isEmpty() const { return fileSet_.empty(); }
    std::size_t count() const { return fileSet_.size(); }
    std::string originalFileAtIndex(std::size_t i) const;
    std::string fileAtIndex(std::size_t i) const;
    // The crop kept for thumbnail i of the work pane, in the unturned picture's pixels;
    // the zero rectangle when it has none.
    pf::Rect cropAreaAtIndex(std::size_t i) const;
    // The edit dialog of the thumbnail (crop, title, description as the delegate
    // allows); OK keeps the edits in the thumbnail and tells the delegate.
    void editThumbnail(const TevKV3ThumbnailRef& thumb);
    // The picture the edit dialog shows: upright, corrected when asked, turned by angle.
    static TevImageRef prepareImageForEditWithFilePath_autoImageCorrection_rotateAngle(const std::string& path,
                                                                                     bool autoImageCorrection, int angle);
    // The dialog of the current edit, while it runs.
    TevImageEditWindowController* editWindow() const { return editWindow_.get(); }
    std::int32_t rotationAngleOfFile(const std::string& path) const;
    std::vector<std::string> allFiles() const;

    void rotateClockwiseSelectedFiles() { rotateSelected(90); }
    void rotateCounterClockwiseSelectedFiles() { rotateSelected(-90); }
    void rotate180SelectedFiles() { rotateSelected(180); }

    std::int32_t maxImageCount() const { return maxImageCount_; }
    void setMaxImageCount(std::int32_t n) { maxImageCount_ = n; }
    // Upper-case extensions; empty accepts every type.
    const std::set<std::string>& displayFileTypesSet() const { return types_; }
    void setDisplayFileTypesSet(std::set<std::string> types) { types_ = std::move(types); }
    bool checkFileType(const std::string& path) const;
    bool isChanged() const { return changed_; }
    void setChanged(bool c) { changed_ = c; }

    // The work pane's delegate.
    std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                           const pf::Event& event) override;
    void thumbnailView_clickedEditButtonOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef& thumb) override;
    void thumbnailView_clickedOptionalLine1OfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef& thumb) override;
    void thumbnailView_clickedOptionalLine2OfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef& thumb) override;

private:
    void rotateSelected(std::int32_t step);
    static std::string key(const std::string& path);

    TevSNSUploadListControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<TevKV3ThumbnailView> pane_;
    std::set<std::string> fileSet_;
    std::map<std::string, std::shared_ptr<TevSNSItem>> items_;
    bool changed_ = false;
    std::int32_t maxImageCount_ = -1;
    std::set<std::string> types_;
    std::shared_ptr<TevImageEditWindowController> editWindow_;
    pf::ObserverToken doubleClick_{};
};
