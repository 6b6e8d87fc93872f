// ZRUtilitiesDialog: the utility dialogs by type. Type 11 is the message alert
// and its variants (the same alerts as ZRAlertDialogController). The other types
// are made by the library that builds them, registered with registerDialogType;
// the calls below reach the loaded dialog. loadDialogType answers false for a
// type this build has no dialog for; the alert calls and showDialog then show
// nothing and answer NO.
#pragma once

#include "sdk/ui/ZRAlertDialogController.h"

#include <functional>
#include <memory>
#include <vector>

// One dialog of a type other than the alert. Thumbnails are passed as objects so
// that this layer need not know them.
class ZRUtilitiesDialogContent {
public:
    virtual ~ZRUtilitiesDialogContent() = default;
    virtual void setFromWindow(pf::Window*) {}
    virtual void setAction(int) {}
    virtual void setPath(const std::string&) {}
    virtual void setPathArray(const std::vector<std::string>&) {}
    virtual void setThumbnail(const pf::ObjectRef&) {}
    virtual void setThumbnailsArray(const std::vector<pf::ObjectRef>&) {}
    virtual void setThumbArrayForPaired(const std::vector<pf::ObjectRef>&) {}
    virtual void setIsInCalendarMode(bool) {}
    virtual void setSelectableDeleteFromStorage(bool) {}
    virtual void setHelpButtonTitle(const std::string&) {}
    // YES when the dialog was confirmed and did its work.
    virtual bool showDialog() = 0;
    virtual void closeDialog() {}
    virtual std::string newPath() const { return {}; }
    virtual std::vector<std::string> getNewPathArray() const { return {}; }
    virtual std::vector<std::string> deletedFiles() const { return {}; }
    virtual std::vector<std::string> deletedFromStorageFiles() const { return {}; }
    virtual std::vector<std::string> errFiles() const { return {}; }
    virtual bool hasMissLinkFile() const { return false; }
};

class ZRUtilitiesDialog : public pf::Object {
public:
    static constexpr int kMessageAlertType = 11;
    std::string className() const override { return "ZRUtilitiesDialog"; }

    using ContentFactory = std::function<std::unique_ptr<ZRUtilitiesDialogContent>()>;
    // Makes the dialogs of a type (replacing an earlier registration).
    static void registerDialogType(int type, ContentFactory factory);
    static bool isDialogTypeRegistered(int type);

    bool loadDialogType(int type);
    int dialogType() const { return type_; }
    // The loaded dialog of a registered type, else null.
    ZRUtilitiesDialogContent* content() const { return content_.get(); }

    void setAlertStyle(pf::AlertStyle s) { alert_.setAlertStyle(s); }
    void setOKButtonTitle(const std::string& s) { alert_.setOKButtonTitle(s); }
    void setCancelButtonTitle(const std::string& s) { alert_.setCancelButtonTitle(s); }
    void setRightButtonTitle(const std::string& s) { alert_.setRightButtonTitle(s); }
    void setCenterButtonTitle(const std::string& s) { alert_.setCenterButtonTitle(s); }
    void setLeftButtonTitle(const std::string& s) { alert_.setLeftButtonTitle(s); }
    void setCheckBoxTitle(const std::string& s) { alert_.setCheckBoxTitle(s); }
    void setFromWindow(pf::Window* w) {
        alert_.setFromWindow(w);
        if (content_) content_->setFromWindow(w);
    }
    void setWindowWidth(double w) { alert_.setWindowWidth(w); }
    void setWindowHeight(double h) { alert_.setWindowHeight(h); }
    void setLinkViewWithString_urlString(const std::string& text, const std::string& url) {
        alert_.setLinkViewWithString_urlString(text, url);
    }

    // The message alert with an OK button (OK and Cancel: answers OK), on the window when
    // one is given; the message is an ID of the table or a text.
    static void showMessage(const std::string& message, pf::Window* from = nullptr);
    static bool askOKOrCancel(const std::string& message, pf::Window* from = nullptr);

    void doAlert(const std::string& message);
    bool doAlertWithCancel(const std::string& message);
    bool doAlertWithYESorNO(const std::string& message);
    void doAlertWithCheck_isCheckResult(const std::string& message, bool* checked);
    bool doAlertWithCancelAndCheck_isCheckResult(const std::string& message, bool* checked);
    int doAlertThreeButton(const std::string& message);
    std::optional<std::string> doAlertWithInputText_defaultText(const std::string& message, const std::string& defaultText = {});

    // The calls of the registered types (nothing happens without a loaded dialog).
    void setAction(int action) { if (content_) content_->setAction(action); }
    void setPath(const std::string& path) { if (content_) content_->setPath(path); }
    void setPathArray(const std::vector<std::string>& paths) { if (content_) content_->setPathArray(paths); }
    void setThumbnail(const pf::ObjectRef& t) { if (content_) content_->setThumbnail(t); }
    void setThumbnailsArray(const std::vector<pf::ObjectRef>& t) { if (content_) content_->setThumbnailsArray(t); }
    void setThumbArrayForPaired(const std::vector<pf::ObjectRef>& t) { if (content_) content_->setThumbArrayForPaired(t); }
    void setIsInCalendarMode(bool on) { if (content_) content_->setIsInCalendarMode(on); }
    void setSelectableDeleteFromStorage(bool on) { if (content_) content_->setSelectableDeleteFromStorage(on); }
    void setHelpButtonTitle(const std::string& s) { if (content_) content_->setHelpButtonTitle(s); }
    bool showDialog() { return content_ && content_->showDialog(); }
    void closeDialog() { if (content_) content_->closeDialog(); }
    std::string newPath() const { return content_ ? content_->newPath() : std::string(); }
    std::vector<std::string> getNewPathArray() const { return content_ ? content_->getNewPathArray() : std::vector<std::string>(); }
    std::vector<std::string> deletedFiles() const { return content_ ? content_->deletedFiles() : std::vector<std::string>(); }
    std::vector<std::string> deletedFromStorageFiles() const {
        return content_ ? content_->deletedFromStorageFiles() : std::vector<std::string>();
    }
    std::vector<std::string> errFiles() const { return content_ ? content_->errFiles() : std::vector<std::string>(); }
    bool hasMissLinkFile() const { return content_ && content_->hasMissLinkFile(); }

private:
    bool isAlert() const { return type_ == kMessageAlertType; }
    int type_ = 0;
    ZRAlertDialogController alert_;
    std::unique_ptr<ZRUtilitiesDialogContent> content_;
};
