// The IPTC dialog as a user sees it, in both skin designs: every label fits its
// place and reads on its background. With LUMIO_SHOT_DIR set, the dialog is also
// written there as iptc-<skin>.png.
#include "libraries/iptcdialog/ZRIPTCDialog.h"

#include "platform/Task.h"
#include "platform/testing/ContrastRatio.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/WindowPlacement.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Makes a small JPEG with two IPTC fields, opens the dialog on it and inspects the window from
// inside a ModalScript callback, because showDialog returns only after the modal run ends. The
// callback grabs the content widget as an image, then checks each static label twice: its measured
// text width against its frame, and its pixels against the background. The test body runs once for
// each skin name listed at the end.
class IPTCDialogLooks : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(IPTCDialogLooks, LabelsFitAndRead) {
    const std::string design = GetParam();
    pf::Application::sharedApplication();
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    // mkdtemp replaces the six X characters inside this string, so t must be writable and
    // afterwards holds the real folder name.
    std::string t = (fs::temp_directory_path() / "iptclooks-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    const std::string path = t + "/harbour.jpg";
    auto r = pf::Task::run("/usr/bin/convert", {"-size", "16x16", "xc:gray", path});
    ASSERT_TRUE(r && r->status == 0);
    ASSERT_TRUE(pf::Task::run("/usr/bin/exiftool", {"-q", "-overwrite_original", "-IPTC:City=Kiel", "-IPTC:Keywords=harbour", path}));

    ZRIPTCDialog dialog;
    dialog.setDisplayFileFullPath(path);
    pf::testing::ModalScript script;
    script.answer(ZRIPTCDialog::kWindowIdentifier, 0, [&](pf::ModalWindow& window) {
        EXPECT_TRUE(pf::testing::isCentredAcrossTheScreen(window));
        // Queued events get five rounds before the grab, so that the picture is taken after
        // pending work has been handled.
        for (int i = 0; i < 5; ++i) pf::Application::processEvents();
        QWidget* content = pf::ui::contentWidgetOf(dialog.window().get());
        ASSERT_NE(content, nullptr);
        QImage shot = content->grab().toImage();
        if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
            shot.save(QString::fromStdString(std::string(out) + "/iptc-" + design + ".png"));
        const double H = dialog.window()->contentView()->bounds().height();
        for (const auto& v : dialog.window()->contentView()->subviews()) {
            auto* label = dynamic_cast<pf::TextField*>(v.get());
            // Editable fields hold the user's text, which may be longer than the frame, so only
            // static labels are measured.
            if (!label || label->isEditable()) continue;
            // The whole label fits its frame.
            EXPECT_LE(label->font().sizeOfString(label->stringValue()).width, label->frame().width()) << label->stringValue();
            // Its text stands out from the background around it.
            const pf::Rect f = label->frame();
            // View coordinates grow upwards and image rows downwards, so the top row is H minus
            // maxY. With H 400 and a label from y 350 to 370, the rectangle starts at row 30.
            const QRect rect(int(f.minX()), int(H - f.maxY()), int(f.width()), int(f.height()));
            const QColor back = shot.pixelColor(rect.right() - 1, rect.top() + 1);
            double best = 1;
            // The strongest contrast in the first 61 columns counts, since antialiased edge pixels
            // are weaker than the strokes. It starts at 1, the ratio of two equal colours.
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.left() + 60 && x <= rect.right(); ++x)
                    best = std::max(best, pf::testing::contrastRatio(shot.pixelColor(x, y), back));
            EXPECT_GE(best, 4.5) << design << " " << label->stringValue();
        }
    });
    EXPECT_EQ(dialog.showDialog("JPEG"), 0);
    EXPECT_TRUE(script.problems().empty());
    fs::remove_all(t);
}

INSTANTIATE_TEST_SUITE_P(BothSkins, IPTCDialogLooks, ::testing::Values("tsb", "tsb2"));
