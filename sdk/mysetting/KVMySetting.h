// KVMySetting: what the RAW development function keeps of its my settings outside
// its own folder.
//
// Settings files in XML form: an XML property list (no DOCTYPE) of
// {"KVMySettingFormat": 1, "KVMySettingContent": the my-setting dictionary}, written
// through a temporary file in the destination folder and renamed. Reading takes a
// regular file of at most kMaxSettingFileSize bytes, checks it with the bounded XML
// reader (no DTD, no entity declarations) and answers the content dictionary, or nil.
//
// Recent files: at most `maximum` canonical paths, most recent first, kept in the
// user defaults under one key; menu items carry the tags kFirstRecentTag upward in
// list order, titled with the file name.
//
// Dialogs: the save dialog asks whether to save a named setting or a settings file,
// then runs the name step (given by the caller) or a save panel; the open dialog is
// an open panel for settings files. Both answer 1 for OK.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Menu;
class MenuItem;
class Window;
class Button;
} // namespace pf

// A regular file of at most `limit` bytes, read whole; nullopt otherwise (missing,
// a folder, a device, a link to one of them, or larger).
std::optional<std::string> KVMySettingReadBoundedFile(const std::string& path, std::size_t limit);

class KVMySettingWriteXMLForRawDevPlugin {
public:
    static constexpr const char* kFormatKey = "KVMySettingFormat";
    static constexpr const char* kContentKey = "KVMySettingContent";
    static constexpr std::int64_t kFormat = 1;
    // The picture the setting was made on (kept for the caller's messages).
    void setHintFilePath(const std::string& path) { hint_ = path; }
    const std::string& hintFilePath() const { return hint_; }
    bool writeToFile_withParameters(const std::string& path, const pf::Value& mySetting) const;

private:
    std::string hint_;
};

class KVMySettingReadXMLForRawDevPlugin {
public:
    static constexpr std::size_t kMaxSettingFileSize = 4u << 20;
    // The content dictionary, or nil when the file cannot be read as a settings file.
    static pf::Value readFromFile(const std::string& path);
};

class KVMySettingRecentItem {
public:
    static constexpr long kFirstRecentTag = 20100;
    KVMySettingRecentItem(std::string defaultsKey, std::size_t maximum);

    void addPath(const std::string& path);
    void removePath(const std::string& path);
    const std::vector<std::string>& paths() const { return paths_; }
    std::optional<std::string> pathForMenuItem(const pf::MenuItem& item) const;
    std::optional<std::string> pathForTag(long tag) const;
    // One item per path, in list order.
    std::vector<std::shared_ptr<pf::MenuItem>> menuItemArray() const;
    // Takes the list's items (by their tags) out of a menu.
    void removeMenuItems(pf::Menu& menu) const;
    std::size_t maximum() const { return max_; }

private:
    void load();
    void save() const;
    std::string key_;
    std::size_t max_;
    std::vector<std::string> paths_;
};

class KVRawDevPluginMySettingSaveDialog : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "KVRawDevPluginMySettingSaveDialog";
    KVRawDevPluginMySettingSaveDialog();
    ~KVRawDevPluginMySettingSaveDialog() override;
    std::string className() const override { return "KVRawDevPluginMySettingSaveDialog"; }

    // The name step of a named setting: the accepted name, or nullopt for cancel.
    void setNameStep(std::function<std::optional<std::string>()> step) { nameStep_ = std::move(step); }
    // Where a settings file is offered first.
    void setDefaultFileName(const std::string& name) { fileName_ = name; }
    // 1 OK, 0 cancel.
    int doDialog();
    bool isSaveAsFile() const { return saveAsFile_; }
    const std::string& dstName() const { return dstName_; }
    const std::string& dstPath() const { return dstPath_; }
    pf::Window* window() const { return window_.get(); }
    // The choice between a named setting (off) and a settings file (on).
    pf::Button* fileChoice() const { return fileChoice_.get(); }

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::Button> settingChoice_, fileChoice_;
    std::function<std::optional<std::string>()> nameStep_;
    std::string fileName_ = "MySetting.xml", dstName_, dstPath_;
    bool saveAsFile_ = false;
};

class KVRawDevPluginMySettingOpenDialog {
public:
    // 1 OK, 0 cancel. The window is not used: the panel is modal to the application.
    int doDialogFromWindow(pf::Window* window);
    const std::string& selectedPath() const { return path_; }

private:
    std::string path_;
};
