// TevDataAvailableInLibWindowController: the notice that the library already
// holds photos, shown once to a user who manages photos by folder
// ("DataAvailableInLibWindow"). OK ends the modal run with 1.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/UserDefaults.h"
#include "platform/ui/WindowController.h"

class TevDataAvailableInLibWindowController : public pf::WindowController {
public:
    TevDataAvailableInLibWindowController();
    std::string className() const override { return "TevDataAvailableInLibWindowController"; }
    void windowDidLoad() override;
    void ok(pf::Object* sender);
    const std::shared_ptr<pf::Button>& okButton() const { return okButton_; }

    // Shows the notice once: when "TevUDDisplayedDataAvailableInLibrary" is NO, the
    // folder tab is selected and the catalogue has entries. The key is then YES in every case.
    static void showOnceIfNeeded(pf::UserDefaults& defaults, int selectedSourceListTab, bool catalogueHasEntry);

protected:
    pf::WindowRef loadWindow() override;

private:
    std::shared_ptr<pf::Button> okButton_;
};
