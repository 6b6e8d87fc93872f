// KVMySettingsNameWindowController: the dialog "KVMySettingsName" that asks for the
// name of a my setting (an edit field, OK and Cancel), built in code.
//
// OK accepts the name only when checkName finds nothing wrong; otherwise the
// message is shown over the hidden dialog, which then shows again and keeps
// running. runModal answers 1 with an accepted name() and 0 for cancel.
//
// A name is refused when it is empty, begins with ".", holds one of the nine
// characters " * / : < > ? \ | or a control character, takes more than 255 bytes
// with the extension ".myst", or is "000" in any letter case (the previous
// setting's file). So a setting's file always lies in its folder.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class TextField;
class Window;
} // namespace pf

class KVMySettingsNameWindowController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "KVMySettingsName";
    KVMySettingsNameWindowController();
    ~KVMySettingsNameWindowController() override;
    std::string className() const override { return "KVMySettingsNameWindowController"; }

    std::string name() const;
    void setWindowTitleString(const std::string& title);
    int runModal();
    void onOK();
    void onCancel();

    // YES unless the name holds one of the nine characters.
    static bool checkConsistOfValidCharacters(const std::string& name);
    // The message ID that refuses a name, or nullopt for a good one.
    static std::optional<std::string> checkName(const std::string& name);
    void showError(const std::string& messageID);

    pf::Window* window() const { return window_.get(); }
    pf::TextField* nameField() const { return field_.get(); }

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> field_;
};
