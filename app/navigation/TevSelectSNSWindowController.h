// TevSelectSNSWindowController: the small modal dialog that asks which service the
// upload-flagged files go to. Its pop-up lists the services whose sharing function
// is installed, each item tagged with the service's command tag; the caller runs
// the application's modal loop for the window (OK answers 1, Cancel 0) and then
// reads selectedPluginType and the selected item's tag.
#pragma once

#include "platform/ui/WindowController.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pf {
class Button;
class Menu;
class PopUpButton;
} // namespace pf

class TevSelectSNSWindowController : public pf::WindowController {
public:
    static constexpr const char* kWindowIdentifier = "SelectServiceWindow";
    static constexpr std::int64_t kVideoUploadPluginType = 38;
    static constexpr std::int64_t kPhotoSharingPluginType = 41;
    // Whether the function of a type is installed.
    using InstalledCheck = std::function<bool(std::int64_t pluginType)>;

    explicit TevSelectSNSWindowController(InstalledCheck installed = {});
    std::string className() const override { return "TevSelectSNSWindowController"; }

    // The function type serving a service's command tag: 38 video, 41 photo sharing, 0 none.
    static std::int64_t pluginTypeForTag(long tag);
    std::int64_t selectedPluginType() const;
    const std::shared_ptr<pf::PopUpButton>& servicePopup();
    const std::shared_ptr<pf::Menu>& serviceMenu();
    // False when no offered service is installed (the dialog has nothing to offer).
    bool hasServices();

    void ok(pf::Object* sender);
    void cacel(pf::Object* sender);

protected:
    pf::WindowRef loadWindow() override;

private:
    InstalledCheck installed_;
    std::shared_ptr<pf::Menu> serviceMenu_;
    std::shared_ptr<pf::PopUpButton> servicePopup_;
    std::shared_ptr<pf::Button> okButton_, cancelButton_;
};
