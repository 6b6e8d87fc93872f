// The shortcut list of the folder side through the real window: the add command
// keeps the folder shown, a chosen shortcut shows its folder, and the list with
// its names is there again in the next window.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRShortcutView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Drives the add, rename and delete commands for folder shortcuts through the window controller
// and reads the results back from its shortcut view. Setup makes two picture folders below a
// canonical root and stores one of them as the folder to open. Each open() call closes the current
// window and starts a new one in its place, so what a later window lists has to have outlived the
// earlier one. References and pointers taken from one window are not to be used after the next
// open().
class BrowseShortcuts : public browsetest::CatalogueFolderFixture {
protected:
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        // A fatal assertion in the base setup only returns from that function, so without this
        // check the rest would run on a half-built fixture.
        if (HasFatalFailure()) return;
        // The tests compare paths as plain strings; resolving links once here keeps one folder
        // from being spelled in two ways.
        folder_ = fs::canonical(folder_).string();
        for (const char* f : {"trip", "family"}) {
            fs::create_directories(folder_ + "/" + f);
            ASSERT_TRUE(browsetest::writeTestJPEG(folder_ + "/" + f + "/1.jpg"));
        }
        defaults().setObject_forKey(pf::Value(folder_ + "/trip"), "zrBWOpenDirPathKey");
    }
    void TearDown() override {
        if (window_) window_->close();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    ZRBrowsWindowController& open() {
        if (window_) window_->close();
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        return *window_;
    }
    bool validate(long tag) {
        pf::MenuItem item("", "doPluginToolButton:");
        item.setTag(tag);
        // A validator that gives no answer counts as not offering the command.
        return window_->validateMenuItem(item).value_or(false);
    }
    std::string shownFolder() {
        // A data source of another kind, or none, gives an empty string, so the comparison with a
        // real path fails without a crash.
        auto ds = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDirectory>(window_->currentThumbnailDataSource());
        return ds ? ds->directoryPath() : std::string();
    }
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(BrowseShortcuts, TheAddCommandKeepsTheFolderShownAndAChosenShortcutShowsIt) {
    auto& w = open();
    const std::string trip = folder_ + "/trip", family = folder_ + "/family";
    for (const auto& f : {trip, family}) {
        ASSERT_TRUE(w.goToDirectory(f));
        ASSERT_TRUE(validate(805));
        w.doPluginToolButton_tag(nullptr, 805);
    }
    // The same folder again is kept once, and no longer offered.
    EXPECT_FALSE(validate(805));
    // This call goes past validation, so the command itself has to refuse the duplicate.
    w.doPluginToolButton_tag(nullptr, 805);
    EXPECT_EQ(w.shortcutView()->shortcuts(), (std::vector<std::string>{trip, family}));
    w.shortcutView()->selectRow(0);
    EXPECT_EQ(w.lastSelectedPath(), trip);
    EXPECT_EQ(shownFolder(), trip);
}

TEST_F(BrowseShortcuts, TheListAndItsNamesComeBackInTheNextWindow) {
    auto& w = open();
    const std::string trip = folder_ + "/trip", family = folder_ + "/family";
    for (const auto& f : {trip, family}) {
        ASSERT_TRUE(w.goToDirectory(f));
        w.doPluginToolButton_tag(nullptr, 805);
    }
    auto* list = w.shortcutView();
    list->selectRow(1);
    ASSERT_TRUE(w.window()->makeFirstResponder(list));
    pf::testing::ModalScript script;
    // The answer is registered before the command is sent, because the alert runs modally inside
    // that command and the callback has to rename and confirm while it is up.
    script.answer("alert:" + ZRAlertDialogController::localized("IDGZ_SHORTCUT_RENAME"), pf::kModalResponseStop,
                  [](pf::ModalWindow& win) {
                      pf::Alert* a = pf::Alert::forWindow(win);
                      auto field = std::dynamic_pointer_cast<pf::TextField>(a->accessoryView());
                      // Inside the callback this assertion leaves only the callback, with no
                      // button pressed.
                      ASSERT_TRUE(field);
                      field->setStringValue("Everyone");
                      a->pressButtonAtIndex(0);
                  });
    w.doPluginToolButton_tag(nullptr, 61);
    ASSERT_TRUE(script.isFullyConsumed());

    auto& again = open();
    EXPECT_EQ(again.shortcutView()->shortcuts(), (std::vector<std::string>{trip, family}));
    EXPECT_EQ(again.shortcutView()->titleOfRow(0), "trip");
    EXPECT_EQ(again.shortcutView()->titleOfRow(1), "Everyone");
    // Deleting one is kept too.
    again.shortcutView()->selectRow(0);
    ASSERT_TRUE(again.window()->makeFirstResponder(again.shortcutView()));
    again.doPluginToolButton_tag(nullptr, 63);
    // Row 0 was trip, so a third window must list family alone.
    EXPECT_EQ(open().shortcutView()->shortcuts(), std::vector<std::string>{family});
    // A damaged store leaves an empty list and the window works.
    { std::ofstream(ZRBrowsWindowController::shortcutStorePath()) << "not a property list"; }
    EXPECT_TRUE(open().shortcutView()->shortcuts().empty());
}
