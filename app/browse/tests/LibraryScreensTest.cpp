// Pictures of the library pages in the real window, in both skin designs, for a
// person to look at: run by hand with LUMIO_SHOTS_DIR set
// (ZRBrowse_tests --gtest_filter='LibraryScreensChild.*'); the suite leaves it out.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "app/browse/ZRSelectionBoxController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace {

// Builds a small catalogue once per skin design, opens the browse window on it, then selects one
// source list row after another and saves the window's content as a PNG. Files, favourites and
// skin are in place before the window opens; the selection box is filled through the open window.
// The checks cover only the setup and the saving, so how a page looks is left to the viewer.
class LibraryScreensChild : public librarytest::LibraryPages {};

TEST_F(LibraryScreensChild, EveryPageInBothDesigns) {
    const char* out = std::getenv("LUMIO_SHOTS_DIR");
    if (!out) GTEST_SKIP() << "LUMIO_SHOTS_DIR names the folder of the pictures";
    for (const char* design : {"tsb", "tsb2"}) {
        SCOPED_TRACE(design);
        // The framework has already run SetUp once and will run TearDown at the end, so this order
        // keeps the calls paired and gives each design a fresh fixture.
        TearDown();
        SetUp();
        auto skin = std::make_shared<ZRSkin>();
        ASSERT_TRUE(skin->loadDesign(design).ok());
        for (int i = 0; i < 6; ++i) {
            const std::string n = "picture" + std::to_string(i) + ".jpg";
            // Integer division puts three pictures in each year: i = 4 gives 2024, 9, 7.
            addFile(n, {.uploadFlag = i < 2, .shot = librarytest::utcValue(2023 + i / 3, 1 + 2 * i, 3 + i)});
        }
        ASSERT_TRUE(ZRDBVirtualFolder::favorite()->addPath(path("picture1.jpg")));
        auto& w = open(6);
        w.window()->setFrame(pf::Rect(0, 0, 1280, 800));
        ASSERT_TRUE(w.selectionBoxController());
        w.selectionBoxController()->addFiles_from_to({path("picture3.jpg")}, nullptr, 1);
        w.setSourceListSelectedTab(2);
        struct Page {
            long row;
            const char* name;
        } const pages[] = {{kTevSourceListTagPhotos, "photos"}, {kTevSourceListTagAlbums, "albums"},
                           {kTevSourceListTagFavorite, "favourites"}, {kTevSourceListTagUploadFlag, "upload"},
                           {kTevSourceListTagSelectionA, "selection"}, {kTevSourceListTagLastImport, "lastimport"},
                           {kTevSourceListTagPeople, "guide-people"}};
        for (const auto& p : pages) {
            // The flag stays cleared for later rows, so this row comes last.
            if (std::string(p.name) == "guide-people") defaults().setBool_forKey(false, TevSourceList::kGuideDisplayedKey);
            list().setSelectedItemTag(p.row);
            // The result is ignored: a page still loading after 5 seconds is pictured as it
            // stands.
            browsetest::spinUntil([&] { return !view().isLoading(); }, 5);
            pf::RunLoop::mainRunLoop().runForTimeInterval(0.5);
            for (int i = 0; i < 5; ++i) pf::Application::processEvents();
            QWidget* content = pf::ui::contentWidgetOf(w.window());
            ASSERT_TRUE(content);
            const std::string file = std::string(out) + "/" + design + "-" + p.name + ".png";
            // Saving doesn't create the folder, so it must exist; a failed save is reported and
            // the remaining pages still run.
            EXPECT_TRUE(content->grab().toImage().save(QString::fromStdString(file))) << file;
        }
    }
}

} // namespace
