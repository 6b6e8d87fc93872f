// Every page of the preferences as a user sees it, in both skin designs: titles fit
// their controls, no two controls of a page overlap, everything stays inside the
// page, and labels read on their background. With LUMIO_SHOT_DIR set, each page
// is also written there as prefs-<skin>-<page>.png.
#include "libraries/optiondialog/ZROptionDlgController.h"

#include "platform/testing/ContrastRatio.h"
#include "platform/testing/LayoutChecks.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TempFolders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/shellparts/ZRUtilsShell.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The parameter is the name of the skin design, which the test hands to loadDesign.
class OptionDialogLooks : public ::testing::TestWithParam<const char*> {};

// The frame of a view in its window's content coordinates.
pf::Rect frameInContent(const pf::View& v) {
    pf::Rect f = v.frame();
    // A frame is relative to its superview, so the origins of the enclosing views are added up.
    // The walk ends before the topmost view, whose own frame is not part of content coordinates. A
    // view at (10, 5) in a box at (100, 200) of the content view comes out at (110, 205).
    for (const pf::View* p = v.superview(); p && p->superview(); p = p->superview()) {
        f.origin.x += p->frame().origin.x;
        f.origin.y += p->frame().origin.y;
    }
    return f;
}

bool overlap(const pf::Rect& a, const pf::Rect& b) {
    // Each edge gets one point of slack, so neighbours that merely touch pass. Spans 0-100 and
    // 99-150 do not overlap, since 99 < 100 - 1 is false; with 98-150 they would. Both axes must
    // overlap for the frames to collide.
    return a.minX() < b.maxX() - 1 && b.minX() < a.maxX() - 1 && a.minY() < b.maxY() - 1 && b.minY() < a.maxY() - 1;
}

} // namespace

TEST_P(OptionDialogLooks, EveryPageFitsAndReads) {
    const std::string design = GetParam();
    pf::Application::sharedApplication();
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    // As the program does: the design's palette reaches the standard controls.
    skin->notifySkinIsChanged();
    // Goes after the settings and the dialog below, which store into it when they go.
    pf::testing::TempFolder folder("prefslooks");
    const std::string& t = folder.path();
    ASSERT_FALSE(t.empty());
    // A catalogue whose marks carry palette colours, as the application's start-up leaves them.
    ASSERT_TRUE(TevDatabase::initializeLibrary(t + "/TEVARNE Lumio 3").ok());
    const auto palette = ZRUtilsGetColorMarkColors();
    for (int n = 1; n <= 3; ++n) {
        // Marks count from 1 and take every second palette entry: marks 1, 2 and 3 get entries 0,
        // 2 and 4.
        const pf::Color& c = palette[std::size_t(2 * n - 2)];
        ASSERT_TRUE(ZRDBColorMark::colorMarkWhich(n)->setColor(ZRDBColor{c.red, c.green, c.blue, c.alpha}));
    }
    pf::UserDefaults defaults("com.tevarne.prefs.looks", t + "/prefs.plist");
    defaults.setObject_forKey(pf::Value(t), "TevUDDBDirectory");

    ZROptionDlgController c(defaults);
    pf::testing::ModalScript script;
    // The checks are only registered here and run while doOptionDialog shows the dialog below. An
    // ASSERT that fails inside leaves this lambda and skips the remaining pages, but the test body
    // still goes on to its last lines.
    script.answer(ZROptionDlgController::kWindowIdentifier, 0, [&](pf::ModalWindow&) {
        for (int page = 0; page < ZROptionDlgController::kNumberOfPages; ++page) {
            SCOPED_TRACE(page);
            // Pages are switched the way a user does it, through the table's selection; the next
            // line confirms that the matching page came up.
            c.optionTable->selectRowIndexes_byExtendingSelection({long(page)}, false);
            ASSERT_EQ(c.shownPageView(), c.pageView(page));
            // Layout and repaint events are queued, so several rounds are processed before the
            // picture is taken.
            for (int i = 0; i < 5; ++i) pf::Application::processEvents();
            QWidget* content = pf::ui::contentWidgetOf(c.window().get());
            ASSERT_NE(content, nullptr);
            // This one picture serves both the background check and the contrast checks of the
            // page's labels.
            const QImage shot = content->grab().toImage();
            // The window's background is the design's: dark in tsb2, the desktop's light one in tsb.
            const QColor corner = shot.pixelColor(shot.width() - 3, 3);
            if (const auto window = skin->interfaceColors().window) {
                // Two steps of an 8-bit colour channel are allowed, because the pixel is rounded
                // and the skin's colour is a fraction.
                EXPECT_NEAR(corner.redF(), window->red, 2.0 / 255) << design;
                EXPECT_NEAR(corner.blueF(), window->blue, 2.0 / 255) << design;
            } else {
                EXPECT_GT(corner.lightnessF(), 0.7) << design;
            }
            if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
                shot.save(QString::fromStdString(std::string(out) + "/prefs-" + design + "-" + std::to_string(page) + ".png"));
            pf::testing::expectFits(*c.pageView(page), "page " + std::to_string(page));
            const double H = c.window()->contentView()->bounds().height();
            const pf::Rect area = frameInContent(*c.optionArea);

            // The visible controls of the page, its boxes' contents included.
            std::vector<pf::View*> controls;
            // Depth-first walk from the page. A hidden view is dropped together with everything
            // inside it.
            std::vector<pf::View*> stack{c.pageView(page).get()};
            while (!stack.empty()) {
                pf::View* v = stack.back();
                stack.pop_back();
                if (v->isHidden()) continue;
                // A control counts as one piece even if it has subviews, and so does a plain view
                // without any. Other views are mere containers: they are searched but not
                // compared, or a box would collide with its own contents.
                const bool leaf = dynamic_cast<pf::Control*>(v) || v->subviews().empty();
                if (leaf && v != c.pageView(page).get()) controls.push_back(v);
                if (!dynamic_cast<pf::Matrix*>(v) && !dynamic_cast<pf::Control*>(v))
                    for (const auto& s : v->subviews()) stack.push_back(s.get());
            }
            for (std::size_t i = 0; i < controls.size(); ++i) {
                const pf::Rect f = frameInContent(*controls[i]);
                EXPECT_GE(f.minX(), area.minX() - 0.5);
                EXPECT_LE(f.maxX(), area.maxX() + 0.5) << controls[i]->className() << " " << controls[i]->title();
                EXPECT_GE(f.minY(), area.minY() - 0.5);
                EXPECT_LE(f.maxY(), area.maxY() + 0.5) << controls[i]->className() << " " << controls[i]->title();
                // Starting at i + 1 compares each pair once: three controls give 0-1, 0-2 and 1-2.
                for (std::size_t j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE(overlap(f, frameInContent(*controls[j])))
                        << controls[i]->className() << " '" << controls[i]->title() << "' and " << controls[j]->className()
                        << " '" << controls[j]->title() << "' at " << f.minY() << "-" << f.maxY() << " and "
                        << frameInContent(*controls[j]).minY() << "-" << frameInContent(*controls[j]).maxY();
                // A title fits its control.
                if (auto* b = dynamic_cast<pf::Button*>(controls[i])) {
                    // Room the control needs besides its text, in the same units as its width. A
                    // switch whose title is 80 wide must be at least 102 wide, another button 92.
                    const double extra = b->buttonType() == pf::ButtonType::Switch ? 22 : 12;
                    EXPECT_LE(b->font().sizeOfString(b->title()).width + extra, f.width()) << b->title();
                } else if (auto* m = dynamic_cast<pf::Matrix*>(controls[i])) {
                    // All cells share one size, so the longest title decides whether the matrix is
                    // wide enough.
                    for (const auto& cell : m->cells())
                        EXPECT_LE(cell->font().sizeOfString(cell->title()).width + 22, m->cellSize().width) << cell->title();
                } else if (auto* l = dynamic_cast<pf::TextField*>(controls[i]); l && !l->isEditable() && !l->isBezeled() &&
                                                                               l->stringValue().find('\n') == std::string::npos) {
                    // Only static single-line labels get here; editable or bezeled fields and
                    // texts with a line break skip both the width and the contrast check.
                    EXPECT_LE(l->font().sizeOfString(l->stringValue()).width, f.width() + 0.5) << l->stringValue();
                    if (l->stringValue().empty()) continue;
                    // The label reads on the background around it.
                    const QRect r(int(f.minX()), int(H - f.maxY()), int(f.width()), int(f.height()));
                    // A pixel near the label's top right corner stands for its background. The
                    // column is clamped to the picture, because a label may reach its right edge.
                    const QColor back = shot.pixelColor(std::min(r.right() - 1, shot.width() - 1), r.top() + 1);
                    // 1 is the ratio of two equal colours. The highest ratio in the label's first
                    // 61 columns counts, since smoothed glyph edges are paler than the strokes
                    // themselves.
                    double best = 1;
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        for (int x = r.left(); x <= r.left() + 60 && x <= r.right(); ++x)
                            best = std::max(best, pf::testing::contrastRatio(shot.pixelColor(x, y), back));
                    EXPECT_GE(best, 4.5) << design << " " << l->stringValue();
                }
            }
        }
    });
    // All the page checks above happen during this call. The script answers with code 0, and the
    // dialog is expected to report false for it.
    EXPECT_FALSE(c.doOptionDialog(nullptr));
    EXPECT_TRUE(script.problems().empty());
    TevDatabase::releaseLibrary();
}

INSTANTIATE_TEST_SUITE_P(BothSkins, OptionDialogLooks, ::testing::Values("tsb", "tsb2"));
