// ZRLightBoxAdditionalSettingDialog: the modal dialog of the light box's two placing
// options: add a thumbnail as soon as it is clicked in the strip, and move the focus
// to the next pane after placing. OK answers 1, Cancel 0; the options live in the
// check boxes while the dialog exists. The window's identifier is
// "ZRLightBoxAdditionalSettingDialog" (for test scripts).
#pragma once

#include "platform/Object.h"

#include <memory>

namespace pf {
class Button;
class Window;
}

class ZRLightBoxAdditionalSettingDialog : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "ZRLightBoxAdditionalSettingDialog";
    ZRLightBoxAdditionalSettingDialog();
    ~ZRLightBoxAdditionalSettingDialog() override;
    std::string className() const override { return "ZRLightBoxAdditionalSettingDialog"; }

    void setAddBySelecting(bool on);
    void setSelectNextWhenAdding(bool on);
    bool addBySelecting() const;
    bool selectNextWhenAdding() const;
    long show() { return showDialog(); }
    // Centres, shows and runs the window modally, then closes it: the modal result.
    long showDialog();
    pf::Window* window() const { return window_.get(); }
    pf::Button* addBySelectingCheckBox() const { return addBySelecting_.get(); }
    pf::Button* selectNextWhenAddingCheckBox() const { return selectNext_.get(); }

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::Button> addBySelecting_, selectNext_;
};
