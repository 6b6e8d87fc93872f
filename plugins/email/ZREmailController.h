// ZREmailController and ZREmailOptionCtrl: the older controller of the e-mail
// function and its option pane, which the host's commands reach through the
// function (rotate, edit, the delete and mail commands 772, 773 and 840, and the
// notice of files removed from the disk).
//
// The controller works on the function's attachment list (its list view): the
// pictures there are the user's originals, which the function only reads. Its
// rotation therefore never writes into a listed file: it turns the entries'
// rotation setting, which the export applies to the copies it writes.
//
// The option pane keeps the older function's choices (attach type, size item) in
// the defaults; it shows no views of its own, since none of its settings reaches
// the files the function writes.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// What the controller asks of its list view.
class ZREmailControllerListView {
public:
    virtual ~ZREmailControllerListView() = default;
    // Original paths of the selected entries and of every entry (filter applied).
    virtual std::vector<std::string> emailListSelectedPaths() const = 0;
    virtual std::vector<std::string> emailListAllPaths() const = 0;
    // Turns the selected entries by angle degrees, clockwise positive.
    virtual void emailListRotateSelected(int angle) = 0;
    // Removes the entries of these original paths.
    virtual void emailListRemovePaths(const std::vector<std::string>& paths) = 0;
    // Writes the entries and hands them to the mail composer.
    virtual void emailListOpenMailer() = 0;
};

class ZREmailOptionCtrl;

class ZREmailController : public pf::Object {
public:
    std::string className() const override { return "ZREmailController"; }

    void setThumbsView(ZREmailControllerListView* view) { thumbsView_ = view; }
    void setEmailOptionObj(std::shared_ptr<ZREmailOptionCtrl> pane) { emailOptionObj_ = std::move(pane); }
    const std::shared_ptr<ZREmailOptionCtrl>& emailOptionObj() const { return emailOptionObj_; }

    std::vector<std::string> getSelectedThumbFullPath() const;
    std::vector<std::string> getAllThumbFullPath() const;
    // A JPEG or TIFF file (the kinds the older function turned and edited).
    static bool isEditEnable(const std::string& path);
    static bool isRotateEnable(const std::string& path);
    // The host's rotate commands send 90, 270 and 180: the selected entries' rotation
    // setting turns by that angle (270 is a quarter turn to the left).
    void rotateSelectedThumbImage(int angle);
    // The paths among the given ones that the list holds.
    std::vector<std::string> getTempPathKeyArrayWithSourcePathArray(const std::vector<std::string>& paths) const;
    void deleteRegistedThumbnailsWithPathArray(const std::vector<std::string>& paths);
    // 772: the selected entries leave the list; 773: every entry; 840: the mailer.
    void doEmailDel_Button();
    void doEmailAllDel_Button();
    void doEmailOpen_Button();
    // For tests
    // Entries turned through this controller since they were listed.
    bool isRotated(const std::string& path) const;

private:
    ZREmailControllerListView* thumbsView_ = nullptr; // not retained
    std::shared_ptr<ZREmailOptionCtrl> emailOptionObj_;
    std::map<std::string, bool> rotateDic_;
};

class ZREmailOptionCtrl : public pf::Object {
public:
    static constexpr const char* kDefaultsKey = "zrUDEmailPlugin";
    static constexpr const char* kFileTypeKey = "zrUDEmailFileType";
    static constexpr const char* kFileSizeTypeKey = "zrUDEmailFileSizeType";

    ZREmailOptionCtrl();
    ~ZREmailOptionCtrl() override;
    std::string className() const override { return "ZREmailOptionCtrl"; }

    void setObjController(ZREmailController* controller) { objController_ = controller; }
    // The stored attach type and size item; the size item's square size becomes the size.
    void readUserdefaultsData();
    void writeUserdefaultsData() const;

    // For tests
    int fileType() const { return fileType_; }
    int fileSizeType() const { return fileSizeType_; }
    pf::Size getMailChanegeSize() const { return emailSize_; }
    // The six items of the size popup by tag (0..5): 320 to 1920, square.
    static double sizeOfSizeItem(int tag);

private:
    ZREmailController* objController_ = nullptr; // not retained
    pf::Size emailSize_{800, 800};
    int fileType_ = 0, fileSizeType_ = 2;
};
