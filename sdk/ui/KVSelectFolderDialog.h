// KVSelectFolderDialog and ZRSelectDialogController: choosers of one folder,
// started at a folder, answering 1 (OK, with the chosen path) or 0. Both are the
// open panel of the platform layer in folder mode, so a test script answers them
// ("openPanel"). The include-sub-folders check box (includeSubDirCheck) is hidden
// until the caller shows it; shown, it sits above the accessory view and keeps the
// state the user left it in after the run.
#pragma once

#include "platform/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <memory>

#include <string>

class KVSelectFolderDialog : public pf::Object {
public:
    std::string className() const override { return "KVSelectFolderDialog"; }
    void setPath(const std::string& p) { start_ = p; }
    void setTitle(const std::string& t) { title_ = t; }
    void setMessage(const std::string& m) { message_ = m; }
    void setCanCreateDirectories(bool on) { create_ = on; }
    void setAccessoryView(pf::ViewRef v) { accessory_ = std::move(v); }
    const std::shared_ptr<pf::Button>& includeSubDirCheck();
    // 1 when a folder was chosen.
    int runModal();
    int showDialog() { return runModal(); }
    const std::string& path() const { return chosen_; }
    const std::string& selectedPath() const { return chosen_; }

protected:
    std::string start_, title_, message_, chosen_;
    bool create_ = true;
    pf::ViewRef accessory_;
    std::shared_ptr<pf::Button> includeSubDirCheck_;
};

class ZRSelectDialogController : public KVSelectFolderDialog {
public:
    std::string className() const override { return "ZRSelectDialogController"; }
    void setShowEditField(bool on) { editField_ = on; }
    void setShowNewFolderButton(bool on) { setCanCreateDirectories(on); }
    void setShowHelpButton(bool on) { help_ = on; }
    bool showsEditField() const { return editField_; }
    bool showsHelpButton() const { return help_; }

private:
    bool editField_ = true, help_ = true;
};
