// ZRMenuWindowController: the start-menu window ("ZRMenuWindow"), opened from the
// Help menu. A header with the version, a page area in which the main page and
// its three sub-pages (creating and sharing, getting pictures, printing) replace
// each other, a check box for not showing the menu again and a help button that
// opens the help topic of the page shown.
//
// A button's tag goes to the application delegate (menuWindowButtonAction_doHide),
// which opens that function in the browse window; tag 0 does nothing. A function
// button is enabled only while the plug-in registry has its function. Closing the
// window, or destroying the controller, tells the delegate menuWindowDidClose.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZRAppController;

class ZRMenuWindowController : public pf::WindowController {
public:
    explicit ZRMenuWindowController(ZRAppController& delegate);
    ~ZRMenuWindowController() override;
    std::string className() const override { return "ZRMenuWindowController"; }
    static constexpr const char* kWindowIdentifier = "ZRMenuWindow";

    void windowDidLoad() override;
    std::optional<bool> windowShouldClose(pf::Window&) override;

    // Buttons: by the sender's tag.
    void buttonAction(pf::Object* sender);
    void doPreference(pf::Object* sender);
    // Tags 30 and 31: the software update and the firmware updater.
    void doDownloadUpdater(pf::Object* sender);
    void doDownloadFirmware(pf::Object* sender);
    void goHP(pf::Object* sender);
    void doFun(pf::Object* sender);
    void doGet(pf::Object* sender);
    void doPrint(pf::Object* sender);
    void doBackMainMenu(pf::Object* sender);
    // Opens the help page of the page shown.
    void doMenuHelp(pf::Object* sender);
    void setMenuHideCheck(int value);

    // The help topic the help button carries.
    const std::string& helpTopic() const { return helpTopic_; }
    const std::shared_ptr<pf::View>& shownPage() const { return shownPage_; }
    const std::shared_ptr<pf::View>& mainView() const { return mainView_; }
    const std::shared_ptr<pf::View>& funView() const { return funView_; }
    const std::shared_ptr<pf::View>& getView() const { return getView_; }
    const std::shared_ptr<pf::View>& printView() const { return printView_; }
    const std::shared_ptr<pf::Button>& hideMenuCheck() const { return hideMenuCheck_; }
    const std::shared_ptr<pf::Button>& helpButton() const { return helpButton_; }
    const std::shared_ptr<pf::TextField>& versionText() const { return versionText_; }
    const std::shared_ptr<pf::Button>& updateSoftwareButton() const { return updateSoftwareButton_; }
    const std::shared_ptr<pf::Button>& updateCameraButton() const { return updateCameraButton_; }
    const std::shared_ptr<pf::TextField>& updateCameraText() const { return updateCameraText_; }

    // Test accessors: called only by tests.
    // The page's button of a tag (nullptr when none).
    pf::Button* buttonWithTag(const std::shared_ptr<pf::View>& page, long tag) const;

protected:
    pf::WindowRef loadWindow() override;

private:
    struct Row {
        long tag; // a function's tag, or 0 with an action
        const char* title;
        void (ZRMenuWindowController::*action)(pf::Object*);
    };
    std::shared_ptr<pf::View> makePage(const std::vector<Row>& rows, bool withBack);
    void showPage(const std::shared_ptr<pf::View>& page, const char* topic);
    void enableFunctionButtons(pf::View& page);

    ZRAppController& delegate_;
    std::shared_ptr<pf::View> parentView_, mainView_, funView_, getView_, printView_, shownPage_;
    std::shared_ptr<pf::TextField> versionText_, headerText_, updateSoftwareText_, updateCameraText_;
    std::shared_ptr<pf::Button> hideMenuCheck_, helpButton_, updateSoftwareButton_, updateCameraButton_;
    std::string helpTopic_;
    // The main page's buttons that open a sub-page.
    std::vector<std::pair<pf::Button*, std::shared_ptr<pf::View>>> openers_;
    bool toldClosed_ = false;
};
