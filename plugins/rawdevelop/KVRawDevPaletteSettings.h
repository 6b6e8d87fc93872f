// KVRawDevPaletteSettings: the palettes-and-settings part of the RAW development
// function, owned by its principal class (which forwards the operations it is
// asked for by name).
//
// My settings: named settings are property lists "<name>.myst" in the folder
// "MySettings" of the application's data folder; "000.myst" is the previous
// (automatic) setting, written when the function is left. The bar above the
// palettes holds the popup (tag 900) listing the not-set entry (20001), the
// previous setting (20003, while its file exists), "load from file" (20004), the
// recent settings files (20100 upward) and the named settings (0), the save button
// (901) and the delete button (902, enabled but on 20001 and 20003). Files are
// read only when regular and at most 4 MiB; names never leave the folder.
//
// Section states: {section key: {"zrStateOpen", "zrStateApply": YES}} of the three
// palettes, stored under "TevUDRawDevPaletteState" when the function is left and
// applied when the palettes are built; my settings carry them too.
#pragma once

#include "platform/Geometry.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Button;
class PopUpButton;
class View;
} // namespace pf
class KVMySettingRecentItem;
class KVRawDevelopPlugin;

class KVRawDevPaletteSettings {
public:
    static constexpr int kPopupTag = 900, kSaveTag = 901, kDeleteTag = 902;
    static constexpr long kNotSetTag = 20001, kPreviousTag = 20003, kLoadFromFileTag = 20004;
    static constexpr long kFirstRecentTag = 20100;
    // The plug-in menu's delete command.
    static constexpr long kDeleteMenuTag = 20010;
    static constexpr int kMaxSettings = 100;
    static constexpr std::size_t kMaxSettingFileSize = 4u << 20;
    static constexpr const char* kParametersKey = "kKVRawDevPluginParameters";
    static constexpr const char* kStatesKey = "kKVRawDevPluginColumnHeaderStatus2";
    static constexpr const char* kOldStatesKey = "kKVRawDevPluginColumnHeaderStatus";
    static constexpr const char* kPaletteStateKey = "TevUDRawDevPaletteState";
    static constexpr const char* kRecentKey = "zrUDRecentRawDevPluginMySettingFiles";
    static constexpr const char* kHideTrimmingMessageKey = "zrUDBatchAndMySettingSaveHideTrimmingMessage";
    static constexpr double kBarHeight = 30;

    explicit KVRawDevPaletteSettings(KVRawDevelopPlugin& owner);
    ~KVRawDevPaletteSettings();

    // --- The bar ---
    void initMySettingsView(pf::View& parent, const pf::Rect& frame);
    const std::shared_ptr<pf::View>& mySettingsView() const { return bar_; }
    pf::PopUpButton* popup() const { return popup_.get(); }
    pf::Button* saveButton() const { return save_.get(); }
    pf::Button* deleteButton() const { return delete_.get(); }
    KVMySettingRecentItem& recentItem() const { return *recent_; }

    // --- Files ---
    static std::string filePathToMySettingsDirectory();
    // "000.myst" when autosave, else "<name>.myst"; nullopt for a name that would
    // leave the folder or when the folder cannot be made.
    static std::optional<std::string> filePathToMySettingsWithName_isAutoSave_createDirectory(const std::string& name,
                                                                                              bool autoSave,
                                                                                              bool createDirectory);
    static int countMySettingsIncludingAutoSave(bool excludeAutoSave);
    // The named settings in listing order (names without ".myst").
    static std::vector<std::string> mySettingNames();
    pf::Value collectParametersForMySetting() const;
    pf::Value trimmingSizeOverCheck(const pf::Value& parameters) const;
    bool saveMySettingsWithName_isAutoSave(const std::optional<std::string>& name, bool autoSave);
    void saveMySettings();

    // --- Popup ---
    void initMySettingsPopupItems();
    void updateRecentItemsOfMySettingsPopup();
    void selectMySettingsAtIndex_doAction(int index, bool doAction);
    void selectMySettingsWithName_doAction(const std::string& name, bool doAction);
    void selectMySettingsWithTag_doAction(long tag, bool doAction);
    std::string selectedMySettingsName() const;
    long selectedTag() const;
    void adjustEnableOfControlsForMySettings();
    bool canRemoveSelectedMySettings() const;
    void chooseMySettings();
    void removeSelectedMySettings();
    void doReadMySettingFileWithDialog();

    // --- Loading ---
    void loadMySettingsWithName_isAutoSave(const std::optional<std::string>& name, bool autoSave);
    void loadRecentMySettingsWithTag(long tag);
    bool loadMySettingWithContentsOfFile(const std::string& path);
    void loadMySettingWithDictionary(const pf::Value& mySetting);
    long addRecentMySettingFile(const std::string& path);

    // --- Section states ---
    std::optional<std::string> keyWithExpandSubview(const pf::View* view) const;
    int32_t oldStyleCodeWithExpandSubview(const pf::View* view) const;
    pf::Value collectColumnHeaderStatus() const;
    void setColumnHeaderStatusWithDictionary2(const pf::Value& states);
    void setColumnHeaderStatusWithDictionary1(const pf::Value& states);
    void savePaletteState() const;
    void restorePaletteState();

private:
    std::string notSetTitle() const;
    void alert(const std::string& messageID) const;

    KVRawDevelopPlugin& p_;
    std::unique_ptr<KVMySettingRecentItem> recent_;
    std::shared_ptr<pf::View> bar_;
    std::shared_ptr<pf::PopUpButton> popup_;
    std::shared_ptr<pf::Button> save_, delete_;
};
