// The album dialog as a user sees it, in both skin designs: labels and titles fit,
// nothing overlaps, the name field is usable only for a new album. With
// LUMIO_SHOT_DIR set, the dialog is also written there as ZRAlbumSelectDialog-<skin>.png.
#include "libraries/albumtool/ZRAlbumToolViewController.h"

#include "platform/RunLoop.h"
#include "platform/testing/LayoutChecks.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Gives each skin design named by the test parameter a fresh library in a temporary directory of
// its own. skin_ keeps the loaded design for as long as the test runs.
class AlbumToolLooks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        pf::RunLoop::ensureApplication();
        // mkdtemp writes the directory's name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/zralbumlooks-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        skin_ = std::make_shared<ZRSkin>();
        ASSERT_TRUE(skin_->loadDesign(GetParam()).ok());
        ASSERT_TRUE(TevDatabase::initializeLibrary(dir_ + "/catalogue").ok());
    }
    // The library is released first, because its catalogue lies in the directory that is then
    // deleted.
    void TearDown() override {
        TevDatabase::releaseLibrary();
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
    std::shared_ptr<ZRSkin> skin_;
};

} // namespace

TEST_P(AlbumToolLooks, TheAlbumDialogFitsItsTexts) {
    ASSERT_NE(ZRAlbumToolViewController::createAlbumNamed("Holidays on the coast"), 0u);
    ASSERT_NE(ZRAlbumToolViewController::createAlbumNamed("Garden"), 0u);
    ZRAlbumToolViewController tool;
    pf::testing::ModalScript script;
    // The lambda runs while the dialog is up, and the answer 0 cancels it; that is why the call
    // below must return 0.
    script.answer("ZRAlbumSelectDialog", 0, [&](pf::ModalWindow& w) {
        auto& window = dynamic_cast<pf::Window&>(w);
        auto* pop = tool.albumPopUp();
        // Two albums and the entry for a new one make the items 0 to 2, so this visits item 0 and
        // item 2, with the name field disabled for the first and enabled for the second.
        for (long item : {0L, pop->numberOfItems() - 1}) {
            pop->selectItemAtIndex(item);
            pop->sendAction();
            for (int i = 0; i < 5; ++i) pf::Application::processEvents();
            pf::testing::expectFits(*window.contentView(), std::string("ZRAlbumSelectDialog ") + GetParam());
            EXPECT_EQ(tool.newNameField()->isEnabled(), item == pop->numberOfItems() - 1);
        }
        QWidget* content = pf::ui::contentWidgetOf(&window);
        ASSERT_TRUE(content);
        QImage shot = content->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
            shot.save(QString::fromStdString(std::string(out) + "/ZRAlbumSelectDialog-" + GetParam() + ".png"));
    });
    // The file does not exist, yet the dialog still has to open, or the scripted answer would be
    // left over.
    EXPECT_EQ(tool.addImageToAlbum_defaultTargetAlbumID({dir_ + "/none.jpg"}, 0), 0u);
    EXPECT_TRUE(script.isFullyConsumed());
}

INSTANTIATE_TEST_SUITE_P(BothSkins, AlbumToolLooks, ::testing::Values("tsb", "tsb2"));
