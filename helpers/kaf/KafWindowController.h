// KafWindowController: the window of the camera-control program Kaf. A pop-up lists the
// cameras (those detected, and one named on the command line); the chosen camera's
// settings are rows of controls that set it at once; Capture takes a picture and copies
// it into the Pictures folder. The last line tells what happened.
#pragma once

#include "helpers/kaf/KafCamera.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class Control;
class PopUpButton;
class ScrollView;
class TextField;
class View;
} // namespace pf

class KafWindowController : public pf::WindowDelegate {
public:
    // `cameras`: those to offer, the first opened; `pictures`: the folder captures go to.
    KafWindowController(std::vector<KafCameraEntry> cameras, std::string pictures);
    ~KafWindowController() override;

    // Fills the window from the cameras and opens the first.
    void showWindow();
    void selectCamera(long index);
    void capture();

    pf::Window* window() const { return window_.get(); }
    pf::PopUpButton* cameraPopup() const { return cameraPopup_.get(); }
    pf::Button* captureButton() const { return captureButton_.get(); }
    pf::TextField* statusField() const { return status_.get(); }
    // The control of a setting by its name (null when the camera has none).
    pf::Control* controlOfSetting(const std::string& name) const;
    KafCamera* camera() const { return camera_.get(); }

    void windowWillClose(pf::Window&) override;

private:
    void buildWindow();
    void showSettings();
    void settingChanged(const std::string& name, const std::string& label, pf::Control& control);
    void refreshValues();
    void tell(const std::string& text);

    std::vector<KafCameraEntry> cameras_;
    std::string pictures_;
    std::unique_ptr<KafCamera> camera_;
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::PopUpButton> cameraPopup_;
    std::shared_ptr<pf::ScrollView> settingsArea_;
    std::shared_ptr<pf::Button> captureButton_;
    std::shared_ptr<pf::TextField> status_;
    std::vector<std::pair<std::string, std::shared_ptr<pf::Control>>> settingControls_;
};
