// The map function's guide for a new user, shown on the first opening of the map.
#include "plugins/map/tests/function/MapFunctionFixture.h"

#include "plugins/map/TevMapPreviewWindowController.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace fs = std::filesystem;
using browsetest::spinUntil;
using namespace maptest;

namespace {

class MapGuideAndPreview : public MapFunction {};

} // namespace

// The guide shows once per user, with the illustration of the skin design.
TEST_F(MapGuideAndPreview, TheGuideShowsOnTheFirstOpeningOnly)
{
    const struct {
        const char* design;
        const char* image;
    } designs[] = {{"tsb2", "Map_BK.png"}, {"tsb", "Map_WT.png"}, {"", "Map_WT.png"}};
    for (const auto& d : designs)
        EXPECT_EQ(TevMapPluginGuideWindowController::imageNameForSkinDesign(d.design), d.image) << d.design;

    auto& d = pf::UserDefaults::standardUserDefaults();
    d.setBool_forKey(false, TevMapPluginGuideWindowController::kGuideDisplayedKey);
    d.setObject_forKey(pf::Value("tsb2"), "TevUDSkinDesign");
    photo("a.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'");
    openWindow(1);
    {
        pf::testing::ModalScript script;
        script.answer(TevMapPluginGuideWindowController::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            auto* win = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(win);
            bool image = false;
            for (const auto& v : win->contentView()->subviews())
                if (auto iv = std::dynamic_pointer_cast<pf::ImageView>(v)) image = iv->image() != nullptr;
            EXPECT_TRUE(image) << "the illustration is in the bundle";
            pf::Application::sharedApplication().stopModalWithCode(1);
        });
        ASSERT_TRUE(open());
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(d.boolForKey(TevMapPluginGuideWindowController::kGuideDisplayedKey));
    EXPECT_TRUE(fs::exists(std::string(LUMIO_PLUGINS_DIR) + "/TevMapPlugin.plugin/Resources/Map_BK.png"));
    leave();
    pf::testing::ModalScript none; // a second opening asks nothing
    ASSERT_TRUE(open());
    EXPECT_TRUE(none.isFullyConsumed());
    EXPECT_TRUE(none.problems().empty());
    d.removeObjectForKey("TevUDSkinDesign");
}
