// The file dialogs as a user sees them, in both skin designs: every label and button
// title fits its control. With LUMIO_SHOT_DIR set, each dialog is also written there
// as <dialog>-<skin>.png.
#include "libraries/utilitiesdialog/ZRDeleteDialogController.h"
#include "libraries/utilitiesdialog/ZRRenameDialogController.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"

#include "platform/RunLoop.h"
#include "platform/testing/LayoutChecks.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The looks are shot and every dialog cancelled: the dialogs open, and no work is done.
class RefusingFileWork : public ZRUtilitiesFileWork {
public:
    std::string renameRefusal(const std::string&, const std::string&, const std::string&) override { return "IDGM_RENAME_FAILED"; }
    pf::Result<std::string> renameFile(const std::string&, const std::string&) override { return refused(); }
    pf::Result<std::vector<std::string>> renameFiles(const std::vector<std::string>&, const std::vector<std::string>&) override {
        return refused();
    }
    // Hands every path back in the third member and leaves the first two lists empty; no file is
    // touched.
    ZRUtilitiesDeleteResult deleteFiles(const std::vector<std::string>& paths, bool) override { return {{}, {}, paths, false}; }
    pf::Status writeShootingDate(const std::string&, const ZRExifDateTime&) override { return refused(); }

private:
    // A bare pf::Error converts to both Result types and to the Status above, so one helper serves
    // all three methods.
    static pf::Error refused() { return pf::Error::withMessage("IDGM_RENAME_FAILED"); }
};

// Each test runs once per skin design, whose name is the parameter. SetUp loads the strings and
// the skin before a dialog is built, since both bear on whether a text fits; look() and shoot()
// then do the checking.
class UtilitiesLooks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        pf::RunLoop::ensureApplication();
        char pattern[] = "/tmp/zrutillooks-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        skin_ = std::make_shared<ZRSkin>();
        ASSERT_TRUE(skin_->loadDesign(GetParam()).ok());
        ZRUtilitiesFileDialogsInstall();
        // Real JPEG files, because the album test loads one of them as an image.
        auto bmp = ZRBitmap::create(16, 16, 3, 8);
        FileSave saver;
        for (const char* n : {"IMG_0001.JPG", "IMG_0002.JPG"})
            ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, dir_ + "/" + n, 0.9f, false), 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Shows the dialog of a type, checks and shoots it, and cancels it.
    void look(int type, bool several, const std::string& name) {
        ZRUtilitiesDialog dialog;
        // A failed ASSERT leaves only look(), so the test still goes on to the next dialog.
        ASSERT_TRUE(dialog.loadDialogType(type));
        // Without file work the dialog would not open at all, and the script's answer would stay
        // unused.
        ZRUtilitiesSetFileWork(dialog, std::make_shared<RefusingFileWork>());
        if (several)
            dialog.setPathArray({dir_ + "/IMG_0001.JPG", dir_ + "/IMG_0002.JPG"});
        else
            dialog.setPath(dir_ + "/IMG_0001.JPG");
        if (type == 6) dialog.setSelectableDeleteFromStorage(true);
        pf::testing::ModalScript script;
        // The name must be the one the window answers to; types 9 and 10 share
        // ZRShootingDateDialog. The cast to a reference throws std::bad_cast if the modal window
        // is no pf::Window.
        script.answer(name, 0, [&](pf::ModalWindow& w) { shoot(dynamic_cast<pf::Window&>(w), name); });
        dialog.showDialog();
        EXPECT_TRUE(script.isFullyConsumed()) << name;
    }
    void shoot(pf::Window& w, const std::string& name) {
        // Layout and painting can post further events, so several rounds run before anything is
        // measured.
        for (int i = 0; i < 5; ++i) pf::Application::processEvents();
        pf::testing::expectFits(*w.contentView(), name + " " + GetParam());
        QWidget* content = pf::ui::contentWidgetOf(&w);
        ASSERT_TRUE(content);
        QImage shot = content->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        // The number of subviews is part of the file name, as in ZRShootingDateDialog-12-tsb.png
        // for twelve of them. It keeps types 9 and 10, which share a name, in separate files as
        // long as their counts differ.
        if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
            shot.save(QString::fromStdString(std::string(out) + "/" + name + "-" + std::to_string(w.contentView()->subviews().size()) +
                                             "-" + GetParam() + ".png"));
    }
    std::string dir_;
    std::shared_ptr<ZRSkin> skin_;
};

} // namespace

TEST_P(UtilitiesLooks, TheFileDialogsFitTheirTexts) {
    // The flag picks setPathArray() with both files over setPath() with the first one.
    look(4, false, "ZRRenameFileDialog");
    look(5, true, "ZRRenameFilesDialog");
    look(6, true, "ZRDeleteFilesDialog");
    look(9, false, "ZRShootingDateDialog");
    look(10, true, "ZRShootingDateDialog");
    KVRenameDialog rename;
    rename.setFileWork(std::make_shared<RefusingFileWork>());
    rename.setOriginalPaths({dir_ + "/IMG_0001.JPG", dir_ + "/IMG_0002.JPG"});
    rename.setVisibleCustomSort(true);
    // One script serves both dialogs below: the second answer is added once the first window has
    // closed, and the check at the end covers the two.
    pf::testing::ModalScript script;
    script.answer("KVRenameDialog", 0, [&](pf::ModalWindow& w) { shoot(dynamic_cast<pf::Window&>(w), "KVRenameDialog"); });
    EXPECT_EQ(rename.show(), 0);
    KVRotateTypeSelectDialog rotate;
    script.answer("KVRotateTypeSelectDialog", 0, [&](pf::ModalWindow& w) { shoot(dynamic_cast<pf::Window&>(w), "KVRotateTypeSelectDialog"); });
    EXPECT_FALSE(rotate.showDialog(2));
    EXPECT_TRUE(script.isFullyConsumed());
}

TEST_P(UtilitiesLooks, TheAlbumDialogsFitTheirTexts) {
    auto album = std::make_shared<TevKV3Thumbnail>();
    album->setKind(kTevThumbKindAlbum);
    // This fixture opens no catalogue. An id and a title are enough for the dialog to open, and
    // answer 0 ends it before anything is deleted.
    album->setAlbumID(7);
    album->setTitle("Holidays on the coast");
    ZRDeleteDialogController remove;
    remove.setThumbArray({album});
    pf::testing::ModalScript script;
    script.answer("ZRDeleteDialogController", 0, [&](pf::ModalWindow& w) { shoot(dynamic_cast<pf::Window&>(w), "ZRDeleteDialogController"); });
    EXPECT_FALSE(remove.showDialog());
    ZRRenameDialogController rename;
    rename.setThumbnailImage(pf::Image::imageWithContentsOfFile(dir_ + "/IMG_0001.JPG"));
    rename.setOldName("Holidays on the coast");
    rename.setNewName("Holidays on the coast");
    script.answer("ZRRenameDialogController", 0, [&](pf::ModalWindow& w) { shoot(dynamic_cast<pf::Window&>(w), "ZRRenameDialogController"); });
    EXPECT_EQ(rename.runModal(), 0);
    EXPECT_TRUE(script.isFullyConsumed());
}

// The string goes to loadDesign(), into the label of the fit check and to the end of the shot's
// file name.
INSTANTIATE_TEST_SUITE_P(BothSkins, UtilitiesLooks, ::testing::Values("tsb", "tsb2"));
