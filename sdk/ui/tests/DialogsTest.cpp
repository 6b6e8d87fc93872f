#include "platform/ModalSession.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/Window.h"
#include "sdk/ui/KVSelectFolderDialog.h"
#include "sdk/ui/TevSectionHeaderView.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <gtest/gtest.h>

#include <filesystem>

using pf::testing::ModalScript;

namespace {
std::function<void(pf::ModalWindow&)> press(size_t index, bool tick = false) {
    return [index, tick](pf::ModalWindow& w) {
        pf::Alert* a = pf::Alert::forWindow(w);
        ASSERT_NE(a, nullptr);
        if (tick) a->suppressionButton()->performClick();
        a->pressButtonAtIndex(index);
    };
}
} // namespace

TEST(Dialogs, AlertVariantsAnswerByTheButtonPressed) {
    ModalScript script;
    ZRAlertDialogController alert;
    script.answer("alert:Quit now?", pf::kModalResponseStop, press(0));
    EXPECT_TRUE(alert.doAlertWithYESorNO("Quit now?"));
    script.answer("alert:Quit now?", pf::kModalResponseStop, press(1));
    EXPECT_FALSE(alert.doAlertWithYESorNO("Quit now?"));
    script.answer("alert:Delete?", pf::kModalResponseStop, press(1));
    EXPECT_FALSE(alert.doAlertWithCancel("Delete?"));

    // Three buttons: right 1, centre 0, left 2.
    const std::pair<size_t, int> three[] = {{0, 1}, {1, 0}, {2, 2}};
    for (auto [button, answer] : three) {
        script.answer("alert:Where from?", pf::kModalResponseStop, press(button));
        EXPECT_EQ(alert.doAlertThreeButton("Where from?"), answer);
    }
    bool checked = false;
    script.answer("alert:Warn", pf::kModalResponseStop, press(0, true));
    alert.doAlertWithCheck_isCheckResult("Warn", &checked);
    EXPECT_TRUE(checked);
    script.answer("alert:Warn", pf::kModalResponseStop, press(1, false));
    EXPECT_FALSE(alert.doAlertWithCancelAndCheck_isCheckResult("Warn", &checked));
    EXPECT_TRUE(checked); // the box kept its state

    // Line breaks of the tables become new lines in the alert.
    script.answer("alert:one\ntwo", pf::kModalResponseStop, press(0));
    alert.doAlert("one\r\ntwo");
    EXPECT_TRUE(script.problems().empty());
    EXPECT_TRUE(script.isFullyConsumed());
}

TEST(Dialogs, UtilitiesDialogType11AndTextInput) {
    ModalScript script;
    ZRUtilitiesDialog d;
    EXPECT_FALSE(d.loadDialogType(7));
    EXPECT_FALSE(d.doAlertWithCancel("ignored")); // no dialog: NO, nothing shown
    ASSERT_TRUE(d.loadDialogType(11));
    script.answer("alert:Name?", pf::kModalResponseStop, [](pf::ModalWindow& w) {
        pf::Alert* a = pf::Alert::forWindow(w);
        auto field = std::dynamic_pointer_cast<pf::TextField>(a->accessoryView());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->stringValue(), "Untitled");
        field->setStringValue("Trip");
        a->pressButtonAtIndex(0);
    });
    EXPECT_EQ(d.doInputAlert("Name?", "Untitled"), std::optional<std::string>("Trip"));
    script.answer("alert:Name?", pf::kModalResponseStop, press(1));
    EXPECT_EQ(d.doInputAlert("Name?"), std::nullopt);
    EXPECT_TRUE(script.problems().empty());
}

namespace {
class CancelWatcher : public ZRProgress2DlgDelegate {
public:
    int cancels = 0;
    void progressDidCancel(ZRProgress2DlgController&) override { ++cancels; }
};
} // namespace

TEST(Dialogs, ProgressSessionIsPumpedUntilCancelled) {
    auto dlg = std::make_shared<ZRProgress2DlgController>();
    CancelWatcher watcher;
    dlg->setDelegate(&watcher);
    dlg->setWindowTitle("Copy");
    dlg->setMessage1("Copying");
    dlg->setIndeterminate(false);
    TevGeneralProgressUserInfo info;
    info.progressDialog = dlg;
    info.modalSession = dlg->showProgressWithCancel();
    info.totalItemCount = 4;
    ASSERT_NE(info.modalSession, nullptr);
    EXPECT_TRUE(dlg->window()->isVisible());
    EXPECT_TRUE(pf::isModal());
    EXPECT_EQ(info.advance(), pf::kModalResponseContinue);
    EXPECT_EQ(info.percent(), 25);
    EXPECT_EQ(dlg->doubleValue(), 1);
    dlg->doCancel(); // as the cancel button does
    EXPECT_TRUE(dlg->isCancel());
    EXPECT_EQ(watcher.cancels, 1);
    EXPECT_EQ(pf::runModalSession(info.modalSession), pf::kModalResponseAbort);
    dlg->CloseProgress();
    EXPECT_FALSE(pf::isModal());
    EXPECT_FALSE(dlg->window()->isVisible());

    // Without automatic stop the caller decides; the cancel flag tells it.
    auto quiet = std::make_shared<ZRProgress2DlgController>();
    quiet->setStopModal(false);
    auto session = quiet->showProgressSimple();
    quiet->doCancel();
    EXPECT_EQ(pf::runModalSession(session), pf::kModalResponseContinue);
    EXPECT_TRUE(quiet->isCancel());
    quiet->CloseProgress();
    EXPECT_TRUE(session->isEnded());
}

TEST(Dialogs, FolderChooserStartsAtAFolderAndAnswersOne) {
    ModalScript script;
    auto dir = std::filesystem::temp_directory_path() / ("pick-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "album");
    auto chooser = std::make_shared<KVSelectFolderDialog>();
    chooser->setPath(dir.string());
    script.answer("openPanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        auto* p = pf::SavePanel::forWindow(w);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->directory(), dir.string());
        EXPECT_FALSE(p->choosePaths({(dir / "nothing-here").string()}));
        EXPECT_TRUE(p->choosePaths({(dir / "album").string()}));
    });
    EXPECT_EQ(chooser->runModal(), 1);
    EXPECT_EQ(chooser->path(), std::filesystem::canonical(dir / "album").string());
    auto select = std::make_shared<ZRSelectDialogController>();
    select->setShowEditField(false);
    select->setPath("/no/such/folder"); // starts at home instead
    script.answer("openPanel", pf::kModalResponseStop, [](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->cancel(); });
    EXPECT_EQ(select->runModal(), 0);
    EXPECT_TRUE(select->selectedPath().empty());
    EXPECT_TRUE(script.problems().empty());
    std::filesystem::remove_all(dir);
}

namespace {
class HeaderWatcher : public TevSectionHeaderViewDelegate {
public:
    std::vector<bool> states;
    void sectionHeaderExpandedChanged(TevSectionHeaderView& h) override { states.push_back(h.isExpanded()); }
};
} // namespace

TEST(Dialogs, SectionHeaderTogglesAndTellsItsDelegate) {
    auto h = std::make_shared<TevSectionHeaderView>(pf::Rect(0, 0, 200, 30));
    HeaderWatcher w;
    h->setDelegate(&w);
    h->setSkinText(true);
    h->createTextLabelWithFrame(pf::Rect(25, 0, 175, 20));
    h->setTitle("IDGZ_ZR5_DETAILS");
    EXPECT_EQ(h->title(), "IDGZ_ZR5_DETAILS");
    EXPECT_EQ(h->currentDisclosureKey(), "TEV_IDC_PROP_HEADER_BTN_OPEN");
    pf::Event click = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, pf::Point{10, 15});
    h->mouseDown(click);
    EXPECT_EQ(h->currentDisclosureKey(), "TEV_IDC_PROP_HEADER_BTN_CLOSE");
    h->setExpanded(true);
    EXPECT_EQ(w.states, (std::vector<bool>{false, true}));
}
