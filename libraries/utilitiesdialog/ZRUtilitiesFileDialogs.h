// The file dialogs of the utilities: ZRUtilitiesDialog types 4 (rename one file),
// 5 (rename several files by a name pattern), 6 (delete files), 9 (shooting date
// of one file) and 10 (shooting date of several files), and KVRenameDialog (rename
// several files by a pattern, numbered in a chosen sort order).
//
// ZRUtilitiesFileDialogsInstall registers the types with ZRUtilitiesDialog (once;
// later calls do nothing). Each dialog is a modal window with the identifier named
// below; its OK does the work and ends the dialog only when the work was done, so a
// refused name or date keeps it open with the reason shown. The work itself is the
// ZRUtilitiesFileWork the opener gives the dialog; without it a dialog shows nothing
// and answers NO.
#pragma once

#include "libraries/utilitiesdialog/ZRUtilitiesFileWork.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class DatePicker;
class PopUpButton;
class TextField;
class Window;
}

void ZRUtilitiesFileDialogsInstall();

// A dialog that changes files through the work it is given.
class ZRUtilitiesFileWorkUser {
public:
    virtual ~ZRUtilitiesFileWorkUser() = default;
    void setFileWork(std::shared_ptr<ZRUtilitiesFileWork> work) { work_ = std::move(work); }

protected:
    std::shared_ptr<ZRUtilitiesFileWork> work_;
};
// Gives the dialog a ZRUtilitiesDialog has loaded its work (nothing for a type without files).
void ZRUtilitiesSetFileWork(ZRUtilitiesDialog& dialog, std::shared_ptr<ZRUtilitiesFileWork> work);

// Type 4: "ZRRenameFileDialog".
class ZRRenameFileDialog : public ZRUtilitiesDialogContent, public ZRUtilitiesFileWorkUser {
public:
    ZRRenameFileDialog();
    ~ZRRenameFileDialog() override;
    void setFromWindow(pf::Window* w) override { from_ = w; }
    // Action 0 only asks for a name: newPath answers it in the file's folder and
    // the file is left as it is. Any other action (the default) renames the file.
    void setAction(int action) override { action_ = action; }
    void setPath(const std::string& path) override;
    bool showDialog() override;
    std::string newPath() const override { return newPath_; }

    pf::TextField* nameField() const { return nameField_.get(); }
    pf::TextField* messageField() const { return messageField_.get(); }
    pf::Button* okButton() const { return okButton_.get(); }
    pf::Window* window() const { return window_.get(); }

private:
    void doOK();
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> nameField_, messageField_;
    std::shared_ptr<pf::Button> okButton_, cancelButton_;
    pf::Window* from_ = nullptr;
    std::string path_, newPath_;
    int action_ = 1;
};

// The name-pattern controls shared by type 5 and KVRenameDialog: base name, first
// number and digits, with a sample of the first new name.
class ZRRenamePatternPanel : public ZRUtilitiesFileWorkUser {
public:
    pf::TextField* baseNameField() const { return baseName_.get(); }
    pf::TextField* startNumberField() const { return startNumber_.get(); }
    pf::PopUpButton* digitsPopUp() const { return digits_.get(); }
    pf::TextField* sampleField() const { return sample_.get(); }
    pf::TextField* messageField() const { return message_.get(); }
    pf::Button* okButton() const { return ok_.get(); }
    pf::Window* window() const { return window_.get(); }

protected:
    void buildPanel(const std::string& identifier, const std::string& titleID, double extraHeight);
    void updateSample(const std::vector<std::string>& paths);
    // The names for the paths, or empty with the reason shown.
    std::vector<std::string> namesFor(const std::vector<std::string>& paths);
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> baseName_, startNumber_, sample_, message_;
    std::shared_ptr<pf::PopUpButton> digits_;
    std::shared_ptr<pf::Button> ok_, cancel_;
    pf::Window* from_ = nullptr;
};

// Type 5: "ZRRenameFilesDialog". getNewPathArray answers the new paths in the order
// of the given paths.
class ZRRenameFilesDialog : public ZRUtilitiesDialogContent, public ZRRenamePatternPanel {
public:
    ZRRenameFilesDialog();
    ~ZRRenameFilesDialog() override;
    void setFromWindow(pf::Window* w) override { from_ = w; }
    void setPathArray(const std::vector<std::string>& paths) override;
    bool showDialog() override;
    std::vector<std::string> getNewPathArray() const override { return newPaths_; }

private:
    void doOK();
    std::vector<std::string> paths_, newPaths_;
};

// "KVRenameDialog": show answers non-zero when confirmed; rename renames the files;
// sourcePathAndNewName lists each file's original path and new name.
class KVRenameDialog : public ZRRenamePatternPanel {
public:
    KVRenameDialog();
    ~KVRenameDialog();
    void setFromWindow(pf::Window* w) { from_ = w; }
    void setSortType(int sortType);
    void setOriginalPaths(const std::vector<std::string>& paths);
    void setVisibleCustomSort(bool visible);
    int show();
    bool rename();
    struct Renamed {
        std::string originalPath;
        std::string convetedName;
    };
    const std::vector<Renamed>& sourcePathAndNewName() const { return renamed_; }
    // The sort kind chosen in the dialog (1000 to 1008).
    int chosenSortType() const;
    pf::PopUpButton* sortPopUp() const { return sort_.get(); }

private:
    std::vector<std::string> orderedPaths() const;
    std::shared_ptr<pf::PopUpButton> sort_;
    std::vector<int> sortTypes_;
    std::vector<std::string> paths_, names_;
    std::vector<Renamed> renamed_;
    int sortType_ = 1000;
    bool customVisible_ = false;
};

// Type 6: "ZRDeleteFilesDialog". Files go to the trash: always when removal from the
// disk is not selectable (folders), else when its check box is on; otherwise only
// the catalogue forgets them.
class ZRDeleteFilesDialog : public ZRUtilitiesDialogContent, public ZRUtilitiesFileWorkUser {
public:
    ZRDeleteFilesDialog();
    ~ZRDeleteFilesDialog() override;
    void setFromWindow(pf::Window* w) override { from_ = w; }
    void setPathArray(const std::vector<std::string>& paths) override { paths_ = paths; }
    void setThumbArrayForPaired(const std::vector<pf::ObjectRef>& thumbs) override { paired_ = thumbs; }
    void setSelectableDeleteFromStorage(bool on) override { selectable_ = on; }
    void setHelpButtonTitle(const std::string& s) override { help_ = s; }
    bool showDialog() override;
    std::vector<std::string> deletedFiles() const override { return result_.deletedFiles; }
    std::vector<std::string> deletedFromStorageFiles() const override { return result_.deletedFromStorageFiles; }
    std::vector<std::string> errFiles() const override { return result_.errFiles; }
    bool hasMissLinkFile() const override { return result_.hasMissLinkFile; }

    pf::Button* deleteFromStorageCheckBox() const { return storageBox_.get(); }
    pf::TextField* messageField() const { return message_.get(); }
    pf::Window* window() const { return window_.get(); }
    const std::string& helpTopic() const { return help_; }

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> message_;
    std::shared_ptr<pf::Button> storageBox_, ok_, cancel_;
    pf::Window* from_ = nullptr;
    std::vector<std::string> paths_;
    std::vector<pf::ObjectRef> paired_;
    bool selectable_ = false;
    std::string help_;
    ZRUtilitiesDeleteResult result_;
};

// "KVRotateTypeSelectDialog": how to turn a picture shot with a multi-aspect setting.
// showDialog answers NO when cancelled; rotateType then says 1 (by the orientation
// tag, the trimming kept), 2 (the whole picture rewritten) or 4 (skip the file).
class KVRotateTypeSelectDialog {
public:
    KVRotateTypeSelectDialog();
    ~KVRotateTypeSelectDialog();
    void setFromWindow(pf::Window* w) { from_ = w; }
    bool showDialog(int kind);
    int rotateType() const { return rotateType_; }
    pf::PopUpButton* typePopUp() const { return type_.get(); }
    pf::Button* okButton() const { return ok_.get(); }
    pf::Window* window() const { return window_.get(); }

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::PopUpButton> type_;
    std::shared_ptr<pf::Button> ok_, cancel_;
    pf::Window* from_ = nullptr;
    int rotateType_ = 0;
};

// Types 9 and 10: "ZRShootingDateDialog". One file: the date and time to write. Several
// files: every file set to one date, or each file's own date moved by an offset.
class ZRShootingDateDialog : public ZRUtilitiesDialogContent, public ZRUtilitiesFileWorkUser {
public:
    explicit ZRShootingDateDialog(bool several);
    ~ZRShootingDateDialog() override;
    void setFromWindow(pf::Window* w) override { from_ = w; }
    void setPath(const std::string& path) override { paths_ = {path}; }
    void setPathArray(const std::vector<std::string>& paths) override { paths_ = paths; }
    void setThumbnail(const pf::ObjectRef& t) override { thumbs_ = {t}; }
    void setThumbnailsArray(const std::vector<pf::ObjectRef>& t) override { thumbs_ = t; }
    void setIsInCalendarMode(bool on) override { calendarMode_ = on; }
    bool isInCalendarMode() const { return calendarMode_; }
    bool showDialog() override;
    std::vector<std::string> errFiles() const override { return failed_; }

    // 0: set the date; 1: move by the offset (several files only).
    pf::PopUpButton* modePopUp() const { return mode_.get(); }
    pf::DatePicker* datePicker() const { return date_.get(); }
    // Offset fields: days, hours, minutes, and its sign pop-up (0 later, 1 earlier).
    pf::TextField* daysField() const { return days_.get(); }
    pf::TextField* hoursField() const { return hours_.get(); }
    pf::TextField* minutesField() const { return minutes_.get(); }
    pf::PopUpButton* signPopUp() const { return sign_.get(); }
    pf::TextField* messageField() const { return message_.get(); }
    pf::Button* okButton() const { return ok_.get(); }
    pf::Window* window() const { return window_.get(); }

    // The wall-clock fields of a picker date and back (the local zone).
    static ZRExifDateTime wallClockOfDate(const pf::Date& d);
    static pf::Date dateOfWallClock(const ZRExifDateTime& w);

private:
    void doOK();
    bool several_;
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::PopUpButton> mode_, sign_;
    std::shared_ptr<pf::DatePicker> date_;
    std::shared_ptr<pf::TextField> days_, hours_, minutes_, message_;
    std::shared_ptr<pf::Button> ok_, cancel_;
    pf::Window* from_ = nullptr;
    std::vector<std::string> paths_, failed_;
    std::vector<pf::ObjectRef> thumbs_;
    bool calendarMode_ = false;
};
