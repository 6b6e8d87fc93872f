// The map function's guide for a new user, shown on the first opening of the map, and the preview of a pin's photo.
#include "plugins/map/tests/function/MapFunctionFixture.h"

#include "plugins/map/TevMapPreviewWindowController.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "sdk/rawdevcontrol/KVRawDevView.h"
#include "sdk/shellparts/TevMoviePreviewWindowController.h"

namespace fs = std::filesystem;
using browsetest::spinUntil;
using namespace maptest;

namespace {

class MapGuideAndPreview : public MapFunction {};

} // namespace

// The guide shows once per user, with the illustration of the skin design.
TEST_F(MapGuideAndPreview, TheGuideShowsOnTheFirstOpeningOnly)
{
    // An empty design name falls back to the same picture as "tsb"; only "tsb2" gives the other
    // one.
    const struct {
        const char* design;
        const char* image;
    } designs[] = {{"tsb2", "Map_BK.png"}, {"tsb", "Map_WT.png"}, {"", "Map_WT.png"}};
    for (const auto& d : designs)
        EXPECT_EQ(TevMapPluginGuideWindowController::imageNameForSkinDesign(d.design), d.image) << d.design;

    auto& d = pf::UserDefaults::standardUserDefaults();
    // Both defaults must be in place before the window opens the map: a displayed flag left true
    // would keep the guide away and leave the script below with an unused answer, and the design
    // decides which illustration is loaded.
    d.setBool_forKey(false, TevMapPluginGuideWindowController::kGuideDisplayedKey);
    d.setObject_forKey(pf::Value("tsb2"), "TevUDSkinDesign");
    photo("a.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'");
    openWindow(1);
    {
        // The script has to exist before open(), because the guide runs modally and is answered
        // from inside that call. The block ends its life before the second script is made.
        pf::testing::ModalScript script;
        script.answer(TevMapPluginGuideWindowController::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            auto* win = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(win);
            bool image = false;
            // Only the direct children of the content view are looked at, so an image view nested
            // deeper would not be found here.
            for (const auto& v : win->contentView()->subviews())
                if (auto iv = std::dynamic_pointer_cast<pf::ImageView>(v)) image = iv->image() != nullptr;
            EXPECT_TRUE(image) << "the illustration is in the bundle";
            pf::Application::sharedApplication().stopModalWithCode(1);
        });
        ASSERT_TRUE(open());
        EXPECT_TRUE(script.isFullyConsumed());
    }
    // The first opening itself has to set the flag; the second opening below relies on it.
    EXPECT_TRUE(d.boolForKey(TevMapPluginGuideWindowController::kGuideDisplayedKey));
    EXPECT_TRUE(fs::exists(std::string(LUMIO_PLUGINS_DIR) + "/TevMapPlugin.plugin/Resources/Map_BK.png"));
    leave();
    pf::testing::ModalScript none; // a second opening asks nothing
    ASSERT_TRUE(open());
    EXPECT_TRUE(none.isFullyConsumed());
    EXPECT_TRUE(none.problems().empty());
    // The standard defaults are shared by the whole process, so the design is taken out again to
    // keep "tsb2" from reaching later tests.
    d.removeObjectForKey("TevUDSkinDesign");
}

// Clicking the photo in a pin's balloon shows it large in the preview window, whose Close
// ends it; a photo that no longer reads is told in an alert; a photo taken away from the disk
// leaves the strip and the map with its balloon, and nothing opens.
TEST_F(MapGuideAndPreview, TheBalloonsPhotoOpensThePreview)
{
    enum class Then { Intact, Removed, Damaged };
    // The order counts: a must be shown while it still reads, and it is damaged only in the last
    // case. For that case answeredBy is a message ID, which becomes "alert:" plus its text further
    // down.
    const struct {
        Then then;
        const char* answeredBy; // the modal window expected, none for nullptr
    } cases[] = {
        {Then::Intact, TevMapPreviewWindowController::kWindowIdentifier},
        {Then::Removed, nullptr},
        {Then::Damaged, "IDGM_KV2_ERR_ACTION_FILE"},
    };
    // The two photos lie at different places, 10 N 20 E and 12 N 22 E, and two markers are awaited
    // before any balloon is opened.
    const std::string a = photo("a.jpg", "-GPSLatitude=10.0 -GPSLatitudeRef=N -GPSLongitude=20.0 -GPSLongitudeRef=E");
    const std::string b = photo("b.jpg", "-GPSLatitude=12.0 -GPSLatitudeRef=N -GPSLongitude=22.0 -GPSLongitudeRef=E");
    openWindow(2);
    ASSERT_TRUE(open());
    ASSERT_TRUE(spinUntil([&] { return state("markers") == 2; }, 60));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answeredBy ? c.answeredBy : "removed");
        // The removed one is b; a is shown, then damaged.
        const std::string& path = c.then == Then::Removed ? b : a;
        // The path becomes a JavaScript string literal inside the script text, so it is escaped
        // first; a quote or backslash in it would otherwise break the call.
        const std::string pa = "\"" + TevMapViewController::escapeStringForJavaScript(path) + "\"";
        // Each round tries again, since the marker may not be there yet, and opens the balloon
        // only when it is closed. Exactly one image is awaited because the click further down
        // takes the first one it finds.
        ASSERT_TRUE(spinUntil([&] {
            page("(function(){var m=mapMarker(" + pa + ");if(m&&!m.isPopupOpen())m.openPopup();return 1;})()");
            return page("document.querySelectorAll('.map-balloon img').length").integerValue() == 1;
        }, 30));
        if (c.then == Then::Removed) {
            // The script without answers is in place before the file goes, so that a modal window
            // coming up during the removal is noticed.
            pf::testing::ModalScript none;
            fs::remove(b);
            // Nothing asks for a refresh here: the map has to notice the removal by itself and go
            // from two markers to one.
            EXPECT_TRUE(spinUntil([&] { return state("markers") == 1; }, 30));
            EXPECT_FALSE(thumb(b));
            EXPECT_TRUE(thumb(a));
            EXPECT_TRUE(spinUntil([&] { return page("document.querySelectorAll('.map-balloon img').length").integerValue() == 0; }, 20));
            EXPECT_TRUE(none.problems().empty());
            // With b's balloon gone there is no image to click, so this case ends here.
            continue;
        }
        // The file is overwritten only after its balloon is open, so there is still an image to
        // click. The temporary stream closes at the end of the statement, which puts the new bytes
        // in the file before the click.
        if (c.then == Then::Damaged) std::ofstream(a, std::ios::binary | std::ios::trunc) << "not a picture any more";

        bool shown = false;
        pf::testing::ModalScript script;
        if (c.then == Then::Intact) {
            script.answer(c.answeredBy, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
                shown = true;
                auto* win = dynamic_cast<pf::Window*>(&w);
                ASSERT_TRUE(win);
                EXPECT_EQ(win->title(), text("IDGZ_KL3_MAP_PREVIEW"));
                ZRBitmapRef image;
                std::shared_ptr<pf::Button> close;
                // The Close button is recognised by its localized title, the bitmap by the type of
                // the view that holds it.
                for (const auto& v : win->contentView()->subviews()) {
                    if (auto view = std::dynamic_pointer_cast<KVRawDevView>(v)) image = view->tevImage();
                    if (auto b = std::dynamic_pointer_cast<pf::Button>(v); b && b->title() == text("IDGZ_CLOSE")) close = b;
                }
                ASSERT_TRUE(image);
                EXPECT_EQ(image->width(), 64);
                EXPECT_EQ(image->height(), 48);
                ASSERT_TRUE(close);
                // The click goes through the button's own handler instead of stopping the modal
                // run directly, so the test also covers that the button is connected.
                close->performClick(); // ends the run with 1
            });
        } else {
            script.answer(std::string("alert:") + text(c.answeredBy), pf::AlertFirstButtonReturn, [&](pf::ModalWindow&) {
                shown = true;
                pf::Application::sharedApplication().stopModalWithCode(pf::AlertFirstButtonReturn);
            });
        }
        page("(function(){document.querySelector('.map-balloon img').click();return 1;})()");
        // The preview need not be up when page() returns, so the callback's flag is awaited.
        EXPECT_TRUE(spinUntil([&] { return shown; }, 20));
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty()) << (script.problems().empty() ? "" : script.problems().front());
    }
}

// A movie's preview, as the page asks for it: the movie preview window, titled with the
// movie's name, showing its picture until its close box ends the run; a movie without a picture
// that plays is told in an alert.
TEST_F(MapGuideAndPreview, AMoviesPreviewPlaysItInItsOwnWindow)
{
    photo("a.jpg", "");
    const std::string clip = folder_ + "/photos/clip.mov";
    // One second of a test pattern at 10 frames per second makes a clip of ten frames. The command
    // must be found on the path; a non-zero result stops the test here.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel quiet -y -f lavfi -i testsrc=duration=1:size=320x180:rate=10 "
                           "-pix_fmt yuv420p " + quoted(clip)).c_str()),
              0);
    const std::string broken = folder_ + "/photos/broken.mov";
    // Plain text under a movie's extension: the file still gets its place in the strip, as the
    // check on thumb(broken) asks, and fails only when it is to be played.
    std::ofstream(broken, std::ios::binary) << "not a movie";
    // The 3 counts a.jpg, clip.mov and broken.mov.
    openWindow(3);
    ASSERT_TRUE(open());
    ASSERT_TRUE(thumb(clip) && thumb(broken));
    ASSERT_EQ(thumb(clip)->kind(), kTevThumbKindMovie);
    const struct {
        std::string path;
        bool plays;
    } cases[] = {{clip, true}, {broken, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        bool shown = false;
        pf::testing::ModalScript script;
        if (c.plays) {
            script.answer(TevMoviePreviewWindowController::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
                auto* win = dynamic_cast<pf::Window*>(&w);
                ASSERT_TRUE(win);
                shown = true;
                EXPECT_EQ(win->title(), "clip.mov");
                EXPECT_TRUE(win->isVisible());
                bool picture = false;
                // The picture may sit at any depth, so the whole view tree is walked. The lambda
                // is held in a std::function because it calls itself by name.
                std::function<void(pf::View&)> look = [&](pf::View& v) {
                    if (auto* iv = dynamic_cast<pf::ImageView*>(&v); iv && iv->image()) picture = true;
                    for (const auto& s : v.subviews()) look(*s);
                };
                look(*win->contentView());
                EXPECT_TRUE(picture) << "the movie's first frame";
                // Closing the window must end the modal run by itself; no stopModalWithCode is
                // called here, unlike in the alert's answer.
                win->performClose();
            });
        } else {
            script.answer("alert:" + text("IDGM_KV2_ERR_ACTION_FILE"), pf::AlertFirstButtonReturn, [&](pf::ModalWindow&) {
                shown = true;
                pf::Application::sharedApplication().stopModalWithCode(pf::AlertFirstButtonReturn);
            });
        }
        // No balloon is clicked here: the command goes straight to the plug-in's handler, with the
        // prefix and the unescaped path in one string.
        plugin()->mapViewController_showPreviewDialog(map().get(), "showpreviewdlg:" + c.path);
        EXPECT_TRUE(spinUntil([&] { return shown; }, 30));
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty()) << (script.problems().empty() ? "" : script.problems().front());
    }
}
