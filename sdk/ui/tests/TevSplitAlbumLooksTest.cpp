// The split dialog as a user sees it, in both skin designs: texts fit, the count
// says how many pictures go, OK needs a name. With LUMIO_SHOT_DIR set, the dialog
// is also written there as TevSplitAlbumWindow-<skin>.png.
#include "sdk/ui/TevSplitAlbumWindowController.h"

#include "platform/RunLoop.h"
#include "platform/testing/LayoutChecks.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Loads the string table and one skin for each test. A fatal failure in SetUp keeps the test body
// from running, so the body can rely on both.
class SplitAlbumLooks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        pf::RunLoop::ensureApplication();
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        skin_ = std::make_shared<ZRSkin>();
        ASSERT_TRUE(skin_->loadDesign(GetParam()).ok());
    }
    std::shared_ptr<ZRSkin> skin_;
};

} // namespace

TEST_P(SplitAlbumLooks, TheDialogSaysHowManyGoAndNeedsAName) {
    struct Case {
        // With a selected count of 1, the expected number runs from the index to the end: 12 - 5 =
        // 7 and 12 - 11 = 1. With 3 selected, it is the selection itself.
        std::size_t selected, index, count, moving;
    } cases[] = {{1, 5, 12, 7}, {3, 0, 12, 3}, {1, 11, 12, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moving);
        TevSplitAlbumWindowController dialog;
        dialog.setSelectedAlbumCount(c.selected);
        dialog.setSelectedAlbumIndex(c.index);
        dialog.setAlbumCount(c.count);
        EXPECT_EQ(dialog.movingCount(), c.moving);
        pf::testing::ModalScript script;
        // The answer is registered before runModal below, so the checks run while the dialog is
        // up; dialog and c are captured by reference and outlive the call.
        script.answer("TevSplitAlbumWindow", 0, [&](pf::ModalWindow& w) {
            auto& window = dynamic_cast<pf::Window&>(w);
            for (int i = 0; i < 5; ++i) pf::Application::processEvents();
            pf::testing::expectFits(*window.contentView(), std::string("TevSplitAlbumWindow ") + GetParam());
            const std::string count = dialog.messageField()->stringValue();
            EXPECT_NE(count.find(std::to_string(c.moving)), std::string::npos) << count;
            EXPECT_TRUE(dialog.okButton()->isEnabled());
            // An emptied name disables OK; typing one enables it again.
            dialog.albumNameField()->setStringValue("");
            // The test calls the delegate itself, standing in for the notice that typing would
            // send, and reads the state of OK right after.
            if (auto* d = dialog.albumNameField()->delegate()) d->controlTextDidChange(*dialog.albumNameField());
            EXPECT_FALSE(dialog.okButton()->isEnabled());
            dialog.albumNameField()->setStringValue("Second week");
            if (auto* d = dialog.albumNameField()->delegate()) d->controlTextDidChange(*dialog.albumNameField());
            // A fatal assertion in this lambda returns from the lambda only: the click below is
            // then skipped, while the outer test goes on.
            ASSERT_TRUE(dialog.okButton()->isEnabled());
            QImage shot = pf::ui::contentWidgetOf(&window)->grab().toImage();
            EXPECT_FALSE(shot.isNull());
            // Only the first case has moving 7, so each skin writes one picture instead of three
            // overwriting each other.
            if (const char* out = std::getenv("LUMIO_SHOT_DIR"); out && c.moving == 7)
                shot.save(QString::fromStdString(std::string(out) + "/TevSplitAlbumWindow-" + GetParam() + ".png"));
            dialog.okButton()->performClick();
        });
        EXPECT_EQ(dialog.runModal(), 1);
        EXPECT_EQ(dialog.albumNameField()->stringValue(), "Second week");
        // Catches a dialog that never ran the script, in which case none of the checks inside it
        // would have happened.
        EXPECT_TRUE(script.isFullyConsumed());
    }
}

INSTANTIATE_TEST_SUITE_P(BothSkins, SplitAlbumLooks, ::testing::Values("tsb", "tsb2"));
