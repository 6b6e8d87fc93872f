// SavePanel and OpenPanel: the modal choosers of a file name to save under, or
// of files and folders to open.
//
// runModal answers ModalResponseOK (1) or ModalResponseCancel (0) through the run
// loop's modal machinery. Chosen paths are absolute. allowedFileTypes are file
// extensions, matched without case; a save name without an allowed extension
// gets the first one. An accessory view is shown below the file list. A test
// script names the panels "savePanel" and "openPanel" and answers them through
// forWindow + choosePaths.
#pragma once

#include "platform/ModalSession.h"
#include "platform/ModalWindow.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {

inline constexpr ModalResponse ModalResponseOK = 1;
inline constexpr ModalResponse ModalResponseCancel = 0;

class SavePanel : public Object {
public:
    SavePanel();
    ~SavePanel() override;
    static std::shared_ptr<SavePanel> savePanel() { return std::make_shared<SavePanel>(); }
    std::string className() const override { return "SavePanel"; }

    void setTitle(const std::string& s) { title_ = s; }
    const std::string& title() const { return title_; }
    void setMessage(const std::string& s) { message_ = s; }
    const std::string& message() const { return message_; }
    void setPrompt(const std::string& s) { prompt_ = s; }
    const std::string& prompt() const { return prompt_; }
    void setDirectory(const std::string& path) { directory_ = path; }
    const std::string& directory() const { return directory_; }
    void setNameFieldStringValue(const std::string& s) { name_ = s; }
    const std::string& nameFieldStringValue() const { return name_; }
    void setAllowedFileTypes(std::vector<std::string> types) { types_ = std::move(types); }
    const std::vector<std::string>& allowedFileTypes() const { return types_; }
    void setCanCreateDirectories(bool on) { canCreateDirectories_ = on; }
    bool canCreateDirectories() const { return canCreateDirectories_; }
    void setAccessoryView(ViewRef v) { accessory_ = std::move(v); }
    const ViewRef& accessoryView() const { return accessory_; }

    ModalResponse runModal();
    // The chosen file (save) or the first chosen path (open); empty before OK.
    std::string path() const { return paths_.empty() ? std::string() : paths_.front(); }
    const std::vector<std::string>& paths() const { return paths_; }

    // While running: the panel a modal script answers, and the choice it makes.
    static SavePanel* forWindow(ModalWindow& w);
    // Chooses as the user's OK does; answers false when the choice is not allowed.
    bool choosePaths(const std::vector<std::string>& paths);
    void cancel();

    struct Impl;

protected:
    virtual bool isOpenPanel() const { return false; }
    // The paths accepted from a choice, empty when refused.
    virtual std::vector<std::string> acceptedPaths(const std::vector<std::string>& chosen) const;
    bool hasAllowedType(const std::string& path) const;

    std::string title_, message_, prompt_, directory_, name_;
    std::vector<std::string> types_;
    bool canCreateDirectories_ = true;
    ViewRef accessory_;
    std::vector<std::string> paths_;
    std::unique_ptr<Impl> d_;
};

class OpenPanel : public SavePanel {
public:
    static std::shared_ptr<OpenPanel> openPanel() { return std::make_shared<OpenPanel>(); }
    std::string className() const override { return "OpenPanel"; }

    void setCanChooseFiles(bool on) { files_ = on; }
    bool canChooseFiles() const { return files_; }
    void setCanChooseDirectories(bool on) { dirs_ = on; }
    bool canChooseDirectories() const { return dirs_; }
    void setAllowsMultipleSelection(bool on) { multiple_ = on; }
    bool allowsMultipleSelection() const { return multiple_; }
    void setResolvesAliases(bool on) { resolves_ = on; }

protected:
    bool isOpenPanel() const override { return true; }
    std::vector<std::string> acceptedPaths(const std::vector<std::string>& chosen) const override;

private:
    bool files_ = true, dirs_ = false, multiple_ = false, resolves_ = true;
};

} // namespace pf
