/*
 * Runs a modal window in which the user picks a profile file, and holds the settings section read
 * from it. Choosing a file leads to loadProfileFile, which checks the content, stores the section
 * and switches the OK button. After runModal answers 1, parameterDictionary hands the section out.
 * The stored section, the status text and the button are changed together, so OK is enabled just
 * while a valid section is held.
 */
#include "plugins/rawdevelop/TevRawDevImportProfileWindowController.h"

#include "platform/FileManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/mysetting/KVMySetting.h"
#include "sdk/ui/ZRAlertDialogController.h"

namespace {

std::string text(const char* id) { return ZRAlertDialogController::localized(id); }

} // namespace

TevRawDevImportProfileWindowController::TevRawDevImportProfileWindowController()
{
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 420, 170), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_KL3_IMPORT_PROFILE_WINDOW"));
    auto content = window_->contentView();
    // Adds a caption and an empty value label beside it, and returns the value label so that it
    // can be filled later.
    auto row = [&](const char* labelID, double y) {
        auto l = pf::TextField::labelWithString(text(labelID));
        l->setAlignment(pf::TextAlignment::Right);
        l->setFrame(pf::Rect(10, y, 90, 18));
        content->addSubview(l);
        auto value = pf::TextField::labelWithString("");
        value->setFrame(pf::Rect(106, y, 200, 18));
        content->addSubview(value);
        return value;
    };
    file_ = row("IDGZ_KL3_PROFILE_FOR", 134);
    profile_ = row("IDGZ_KL3_PROFILE_FILE", 104);
    auto choose = std::make_shared<pf::Button>(pf::Rect(312, 98, 96, 28));
    choose->setTitle(text("IDGZ_KL3_PROFILE_CHOOSE"));
    // The handler captures this, so the controller must still exist whenever the button is
    // pressed.
    choose->setHandler([this](pf::Control&) { chooseProfile(); });
    content->addSubview(choose);
    status_ = pf::TextField::labelWithString(text("IDGZ_KL3_PROFILE_NONE"));
    status_->setFrame(pf::Rect(20, 64, 380, 18));
    content->addSubview(status_);
    ok_ = std::make_shared<pf::Button>(pf::Rect(312, 14, 96, 28));
    ok_->setTitle(text("IDGZ_OK"));
    ok_->setKeyEquivalent("\r");
    // There is no profile yet; loadProfileFile enables the button.
    ok_->setEnabled(false);
    ok_->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(1); });
    auto cancel = std::make_shared<pf::Button>(pf::Rect(208, 14, 96, 28));
    cancel->setTitle(text("IDGZ_CANCEL"));
    cancel->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); });
    content->addSubview(ok_);
    content->addSubview(cancel);
}

TevRawDevImportProfileWindowController::~TevRawDevImportProfileWindowController()
{
    if (window_)
        window_->orderOut();
}

void TevRawDevImportProfileWindowController::setRawFilePath(const std::string& path)
{
    // Just the file name is shown; the path itself is not kept here.
    file_->setStringValue(pf::FileManager::lastPathComponent(path));
}

bool TevRawDevImportProfileWindowController::loadProfileFile(const std::string& path)
{
    const pf::Value content = KVMySettingReadXMLForRawDevPlugin::readFromFile(path);
    // The section may lie under both outer keys. A value that is not a dictionary is passed down
    // unchanged, so the single check below rejects a wrong shape at each level.
    const pf::Value& parameters = content.isDictionary() ? content["kKVRawDevPluginParameters"] : content;
    const pf::Value& section = parameters.isDictionary() ? parameters["zrPictureMode"] : parameters;
    profile_->setStringValue(pf::FileManager::lastPathComponent(path));
    if (!section.isDictionary() || !section["zrSettingValue"].isNumber()) {
        // A failed load also drops the section of an earlier successful one, so the window never
        // shows one file's name while holding another's settings.
        section_ = pf::Value();
        status_->setStringValue(text("IDGM_KL3_NOT_A_PROFILE"));
        ok_->setEnabled(false);
        return false;
    }
    section_ = section;
    // A matching mode changes the status text only; the profile can be accepted either way.
    status_->setStringValue(text(section["zrSettingValue"].integerValue() == finishingMode_ ? "IDGZ_KL3_PROFILE_SAME_MODE"
                                                                                          : "IDGZ_KL3_PROFILE_READY"));
    ok_->setEnabled(true);
    return true;
}

// Wraps the section under its key again, or returns an empty value when no valid profile is
// loaded.
pf::Value TevRawDevImportProfileWindowController::parameterDictionary() const
{
    if (!section_.isDictionary())
        return pf::Value();
    return pf::Value(pf::Dictionary{{"zrPictureMode", section_}});
}

void TevRawDevImportProfileWindowController::chooseProfile()
{
    auto panel = pf::OpenPanel::openPanel();
    panel->setCanChooseDirectories(false);
    // Cancelling the panel leaves an earlier profile and its status as they were.
    if (panel->runModal() == 1 && !panel->path().empty())
        loadProfileFile(panel->path());
}

int TevRawDevImportProfileWindowController::runModal()
{
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    window_->orderOut();
    // The answer is 1 only if the loop ended with code 1 and a section is held. The section is not
    // cleared between runs, so a profile loaded earlier still counts.
    return code == 1 && section_.isDictionary() ? 1 : 0;
}
