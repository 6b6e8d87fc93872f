// TevImportFromDevicePane: what the two import panes of the device view share: the
// browse window and the device kind they are set up with, the illustration, header
// and background views, the import and delete controls, and the steps after an
// import is handed to the queue: the card's log folders, the progress dialog until the
// operation ends, its errors, and the question whether to look at the pictures.
#pragma once

#include "app/browse/ZRBrowsWindowController.h"
#include "sdk/ui/ZRProgress2DlgController.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class TextField;
class View;
class UserDefaults;
} // namespace pf
class TevKV3ImportOperation;
class TevKV3View;
class TevDCComPTPDevice;
class TevKV3Thumbnail;
using TevKV3ThumbnailRef = std::shared_ptr<TevKV3Thumbnail>;

class TevImportFromDevicePane : public ZRRightPaneController, public ZRProgress2DlgDelegate {
public:
    static constexpr const char* kGuideDisplayedKey = "TevUDGuideDisplayed";
    // How long an import command waits for a cancelled import to clear.
    static constexpr double kCancelWaitSeconds = 180;
    static constexpr double kWidth = 270, kHeight = 420;

    ~TevImportFromDevicePane() override;

    // Set before the view is loaded.
    void setBrows(ZRBrowsWindowController* brows) { brows_ = brows; }
    ZRBrowsWindowController* brows() const { return brows_; }
    void setPtpConnection(bool on) { ptpConnection_ = on; }
    bool ptpConnection() const { return ptpConnection_; }

    std::shared_ptr<pf::View> view() override;

    // The card's "GPSLOG" and "SNSLOG" folders into the catalogue's log folders (a card only).
    void importGPSLogData();
    void importSnsLogData();
    void progressDidCancel(ZRProgress2DlgController& dialog) override;
    // Runs the progress dialog until the operation ends; YES when it ended without cancel or error.
    bool showProgressWithOperation(const std::shared_ptr<TevKV3ImportOperation>& op);
    // The import's sources: each thumbnail's path, or the link of a camera's file (the
    // first such file's camera becomes `camera`).
    static std::vector<std::string> importSourcesOfThumbnails(const std::vector<TevKV3ThumbnailRef>& thumbnails,
                                                              std::shared_ptr<TevDCComPTPDevice>& camera);

    const std::shared_ptr<TevKV3View>& illustView() const { return illustView_; }
    const std::shared_ptr<pf::Button>& autoDeleteCheck() const { return autoDeleteCheck_; }
    const std::shared_ptr<pf::Button>& importAllButton() const { return importAllButton_; }
    const std::shared_ptr<pf::Button>& importSelectedButton() const { return importSelectedButton_; }

protected:
    virtual void loadView() = 0;
    virtual void import(pf::Object* sender) = 0;
    pf::UserDefaults& defaults() const;
    // The pane's frame: header, illustration, settings area of the height given, command area with both import buttons.
    std::shared_ptr<TevKV3View> makeFrame(double settingsHeight);
    // The delete check box and its caption at a place of the settings area, set up from the defaults key.
    void addAutoDeleteCheck(double y, const char* captionID, const char* key);
    // After the hand-over: the progress, then "look now" (the last import) or, with
    // the delete check box on, the device's files again.
    void followImport(const std::shared_ptr<TevKV3ImportOperation>& op);

    static std::string text(const char* id);
    static std::shared_ptr<pf::Button> pushButton(const pf::Rect& frame, const char* title);
    static std::shared_ptr<pf::Button> checkBox(const pf::Rect& frame, const char* title);
    static std::shared_ptr<pf::TextField> label(const pf::Rect& frame, const std::string& s);

    ZRBrowsWindowController* brows_ = nullptr;
    bool ptpConnection_ = false;
    std::shared_ptr<pf::View> view_;
    std::shared_ptr<TevKV3View> illustView_, funcNameHeader_, execBackView_, paramBackView_;
    std::shared_ptr<pf::TextField> autoDeleteCheckCaption_;
    std::shared_ptr<pf::Button> autoDeleteCheck_, importAllButton_, importSelectedButton_;

private:
    // The log files of one of the card's root folders (its name without case) of a file type.
    void importLogFolder(const char* folderName, int fileType, bool (*copy)(const std::string&, const std::string&));
    std::shared_ptr<ZRProgress2DlgController> progress_;
    std::shared_ptr<TevKV3ImportOperation> running_;
};
