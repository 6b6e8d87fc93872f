/*
 * Exercises skins from loading to drawing: design files are parsed, images and colours are looked
 * up by key or id, composers draw from them, and a change of design is announced to controls and
 * observers. Loading a design also makes that skin the current one, which the static registration
 * call and the composers depend on, so the tests load before they register or draw. Files written
 * by a test go into a temporary directory that carries the process id. One further test covers the
 * layout managers of the base view.
 */
#include "platform/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "sdk/ui/TevFrameImageComposer.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/ui/ZRSkin.h"
#include "platform/ui/Resources.h"
#include "sdk/imaging/KVZRProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::vector<std::string> partKeys() { return ZRSkin::skinKeys(); }

// Stands in for a control. It keeps the user info of the last notification so that the test can
// inspect its contents after the announcement has finished.
class Skinned : public pf::Object, public ZRSkinnable {
public:
    int changes = 0;
    pf::Dictionary info;
    void handleSkinChanged(const pf::Notification& n) override {
        ++changes;
        info = n.userInfo();
    }
};

} // namespace

TEST(Skin, BothDesignsPaintEveryKeyThePartsName) {
    auto keys = partKeys();
    // Stops an empty or badly shortened key list from letting the loops below pass without
    // checking anything.
    ASSERT_GT(keys.size(), 100u);
    for (const char* design : {"tsb", "tsb2"}) {
        auto skin = std::make_shared<ZRSkin>();
        ASSERT_TRUE(skin->loadDesign(design).ok()) << design;
        EXPECT_EQ(skin->designName(), design);
        for (auto& k : keys) {
            auto img = skin->imageForSkinKey(k);
            ASSERT_NE(img, nullptr) << design << " " << k;
            EXPECT_GT(img->size().width, 0) << k;
            // Something is painted: not every pixel transparent.
            bool painted = false;
            // Pixels are packed with red in the top byte and alpha in the lowest, hence the mask
            // 0xff. Every second pixel in both directions is sampled, and both loops end at the
            // first one that is not fully transparent.
            for (int y = 0; y < int(img->pixelSize().height) && !painted; y += 2)
                for (int x = 0; x < int(img->pixelSize().width) && !painted; x += 2) painted = (img->pixelRGBA(x, y) & 0xff) != 0;
            EXPECT_TRUE(painted) << design << " " << k;
        }
        // Keys made at run time from formats resolve too.
        EXPECT_NE(skin->imageForSkinKey("TEV_IDC_GROUP_THUMBNAIL_FRAME2_3_LEFT_TOP"), nullptr);
        EXPECT_NE(skin->imageForSkinKey("TEV_IDC_PROP_HEADER_BTN_OPEN"), nullptr);
        for (unsigned id : {0x10000005u, 0x10000070u, 0x10000078u}) EXPECT_TRUE(skin->colorWithInfoID(id).has_value()) << id;
        // An unknown id gives an empty optional rather than a default colour, so callers have to
        // test the result before they dereference it.
        EXPECT_FALSE(skin->colorWithInfoID(0x12345678).has_value());
    }
    // The two designs differ: the dark one has a dark background colour.
    auto light = std::make_shared<ZRSkin>(), dark = std::make_shared<ZRSkin>();
    ASSERT_TRUE(light->loadDesign("tsb").ok());
    ASSERT_TRUE(dark->loadDesign("tsb2").ok());
    EXPECT_GT(light->colorWithInfoID(0x10000070)->red, 0.8);
    EXPECT_LT(dark->colorWithInfoID(0x10000070)->red, 0.3);
    // A name without a design falls back to "tsb".
    EXPECT_EQ(ZRSkin::designFilePath("nonesuch"), ZRSkin::designFilePath("tsb"));
}

TEST(Skin, StatesShadeAndDamagedDesignsAreRefused) {
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign("tsb").ok());
    auto normal = skin->imageForSkinKey("TEV_IDC_TIMELINE_CONTROLLER_2_CENTER_NORMAL");
    auto pushed = skin->imageForSkinKey("TEV_IDC_TIMELINE_CONTROLLER_2_CENTER_PUSHED");
    ASSERT_TRUE(normal && pushed);
    int y = int(normal->pixelSize().height / 2);
    // Shifting by 24 leaves the red byte. The comparison is made in the leftmost column at half
    // height, where the pushed state has to be darker than the normal one.
    EXPECT_LT(pushed->pixelRGBA(0, y) >> 24, normal->pixelRGBA(0, y) >> 24);
    auto on = skin->imageForSkinKey("TEV_IDC_RAW_THUMBNAIL_CHECK_BOX_ON");
    auto off = skin->imageForSkinKey("TEV_IDC_RAW_THUMBNAIL_CHECK_BOX_OFF");
    EXPECT_NE(on->PNGRepresentation(), off->PNGRepresentation());

    auto dir = std::filesystem::temp_directory_path() / ("zrs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Each text breaks one rule of the format: no header line, a colour that is not written as a
    // hex value, an image size with zero width, an unknown directive, and a file with no content
    // at all.
    const std::pair<const char*, const char*> bad[] = {
        {"notzrs", "hello\n"}, {"badcolor", "zrs 1\ncolor 0x1 red\n"}, {"badsize", "zrs 1\nimage X part 0x4\n"},
        {"unknown", "zrs 1\nfrobnicate\n"}, {"empty", ""}};
    for (auto& [name, text] : bad) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next line loads it.
        std::ofstream((dir / name).string()) << text;
        EXPECT_FALSE(skin->loadSkinWithContentsOfFile_colorProfileFile((dir / name).string()).ok()) << name;
        EXPECT_EQ(skin->designName(), "tsb") << name; // the previous design stays
    }
    // A file that does not exist is reported through the same failed result as a damaged one.
    EXPECT_FALSE(skin->loadSkinWithContentsOfFile_colorProfileFile((dir / "missing").string()).ok());
    std::filesystem::remove_all(dir);
}

TEST(Skin, PicturesAreResourceImagesFittedAndCentred) {
    auto dir = std::filesystem::temp_directory_path() / ("zrs-picture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = (dir / "pictures.zrs").string();
    // The file has a version line, a design name and two pictures of 40x20 points. The second
    // names a resource that cannot be found, yet the load below still has to succeed.
    std::ofstream(file) << "zrs 1\ndesign pictures\n"
                           "image TEV_IDC_WIDE_ILLUST picture 40x20 name=AppIcon.png\n"
                           "image TEV_IDC_MISSING_ILLUST picture 40x20 name=NoSuchPicture.png\n";
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadSkinWithContentsOfFile_colorProfileFile(file).ok());
    auto wide = skin->imageForSkinKey("TEV_IDC_WIDE_ILLUST");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->size(), (pf::Size{40, 20}));
    // Sampling positions come from the pixel size, not from the 40x20 points, so they hold at
    // whatever scale the image was painted.
    const int w = int(wide->pixelSize().width), h = int(wide->pixelSize().height);
    // The square picture fills the height in the middle; the sides stay clear.
    EXPECT_NE(wide->pixelRGBA(w / 2, h / 2) & 0xff, 0u);
    // A square picture fitted to a height of 20 is 20 wide and covers x 10 to 30 of 40. A tenth of
    // the width is x 4, well inside the clear strip; the next line checks the mirrored position on
    // the right.
    EXPECT_EQ(wide->pixelRGBA(w / 10, h / 2) & 0xff, 0u);
    EXPECT_EQ(wide->pixelRGBA(w - 1 - w / 10, h / 2) & 0xff, 0u);
    // A picture the application lacks paints nothing.
    auto missing = skin->imageForSkinKey("TEV_IDC_MISSING_ILLUST");
    // The key still yields an image object, so code that draws it needs no special case; only its
    // pixels are empty.
    ASSERT_NE(missing, nullptr);
    for (int y = 0; y < int(missing->pixelSize().height); y += 3)
        for (int x = 0; x < int(missing->pixelSize().width); x += 3) ASSERT_EQ(missing->pixelRGBA(x, y) & 0xff, 0u) << x << "," << y;
    std::filesystem::remove_all(dir);
}

TEST(Skin, TheConsentIllustrationIsTheApplicationIcon) {
    auto icon = pf::Image::imageNamed("AppIcon.png");
    ASSERT_NE(icon, nullptr);
    auto channel = [](unsigned rgba, int shift) { return int((rgba >> shift) & 0xff); };
    // The centre pixel of the icon is the reference. The illustration may have another size, so
    // its own centre is computed separately below.
    const unsigned want = icon->pixelRGBA(int(icon->pixelSize().width / 2), int(icon->pixelSize().height / 2));
    for (const char* design : {"tsb", "tsb2"}) {
        auto skin = std::make_shared<ZRSkin>();
        ASSERT_TRUE(skin->loadDesign(design).ok()) << design;
        auto illust = skin->imageForSkinKey("TEV_IDC_MARKETING_AGREEMENT_ILLUST");
        ASSERT_NE(illust, nullptr) << design;
        const unsigned got = illust->pixelRGBA(int(illust->pixelSize().width / 2), int(illust->pixelSize().height / 2));
        // The shifts select red, green, blue and alpha in turn. The tolerance of 12 steps out of
        // 255 allows for the blending that scaling causes.
        for (int shift : {24, 16, 8, 0}) EXPECT_NEAR(channel(got, shift), channel(want, shift), 12) << design << " " << shift;
    }
}

TEST(Skin, AnnouncedControlsHearTheChange) {
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign("tsb").ok());
    EXPECT_EQ(ZRSkin::currentSkin(), skin);
    auto a = std::make_shared<Skinned>(), b = std::make_shared<Skinned>();
    // The call takes no skin: the control is registered with the current one, which is why the
    // count is read from the skin loaded above.
    ZRSkinnable::notifyControlIsCreated(a);
    ZRSkinnable::notifyControlIsCreated(b);
    ZRSkinnable::notifyControlIsCreated(a); // once is enough
    EXPECT_EQ(skin->numberOfControls(), 2u);
    int posted = 0;
    pf::Dictionary postedInfo;
    // The null object accepts the notification from whichever sender posts it. The block captures
    // local variables by reference, so the observer has to be removed before this test returns.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(kZRSkinChangeSkin, nullptr,
                                                                                            [&](const pf::Notification& n) {
                                                                                                ++posted;
                                                                                                postedInfo = n.userInfo();
                                                                                            });
    // Registration does not keep a control alive. The entry for this one is dropped by the time
    // the change has been announced, and the count falls from 2 to 1.
    b.reset(); // retired controls are skipped
    const std::string composed = "TEV_IDC_GROUP_THUMBNAIL_FRAME2_6_RIGHT"; // asked for, not in the key list
    // Asking for the image before the change is what brings this key into the announced
    // dictionary. The light version is kept for comparison with the one sent out later.
    auto lightImage = skin->imageForSkinKey(composed);
    ASSERT_NE(lightImage, nullptr);
    ASSERT_TRUE(skin->loadDesign("tsb2").ok());
    skin->notifySkinIsChanged();
    // Loading the dark design and announcing it add up to one change for the control and one
    // posted notification, not two.
    EXPECT_EQ(a->changes, 1);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(skin->numberOfControls(), 1u);
    pf::NotificationCenter::defaultCenter().removeObserver(token);

    // Observers and announced objects find the new skin and its images in the user info.
    for (const pf::Dictionary* info : {&a->info, &postedInfo}) {
        ASSERT_TRUE(info->count(kZRSKeySkin) && info->count(kZRSKeySkinInfo));
        auto posting = info->at(kZRSKeySkin).objectAs<ZRSkin>();
        // The notification carries the same skin object, now holding the new design, so pointers
        // to the skin that controls already have stay usable.
        ASSERT_EQ(posting, skin);
        EXPECT_LT(posting->colorWithInfoID(0x10000070)->red, 0.3); // the dark design now
        const pf::Dictionary& images = info->at(kZRSKeySkinInfo).dictionaryValue();
        for (const std::string& k : {std::string("TEV_IDC_NAVIGATION_BAR_CENTER"), std::string("TEV_IDI_SOURCE_LIST_CAMERA"),
                                     std::string("TEV_IDC_XLB_CMPRISN_AREA_CNTRL_BTN_4_ON_DISABLE"), composed}) {
            ASSERT_TRUE(images.count(k)) << k;
            auto img = images.at(k).objectAs<pf::Image>();
            ASSERT_NE(img, nullptr) << k;
            EXPECT_EQ(img->PNGRepresentation(), skin->imageForSkinKey(k)->PNGRepresentation()) << k;
        }
        // Guards against stale images: the composed key was first painted in the light design and
        // must have been painted again for the dark one.
        EXPECT_NE(images.at(composed).objectAs<pf::Image>()->PNGRepresentation(), lightImage->PNGRepresentation());
        EXPECT_FALSE(images.count("TEV_IDC_NEVER_ASKED_FOR"));
    }
}

TEST(Skin, ComposersDrawTheCurrentSkin) {
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign("tsb").ok());
    auto lcr = TevLCRImageComposer::composerWithSkinKeys("TEV_IDC_SAUCE_LIST_BTN_LEFT_ON_PUSHED", "TEV_IDC_SAUCE_LIST_BTN_CENTER_ON_PUSHED",
                                                         "TEV_IDC_SAUCE_LIST_BTN_RIGHT_ON_PUSHED");
    auto img = lcr->imageWithSize(pf::Size{120, 18});
    ASSERT_NE(img, nullptr);
    // The image is 120x18 points and is painted with two pixels to a point, so pixel (120, 18) is
    // its centre. The frame below is sampled the same way: in 60x40 points, (0, 40) is the left
    // edge at half height and (60, 40) the centre.
    unsigned mid = img->pixelRGBA(120, 18);
    EXPECT_GT(mid & 0xff, 0u);
    EXPECT_GT((mid >> 8) & 0xff, (mid >> 24)); // the blue selection colour

    auto frame = TevFrameImageComposer::composerWithSkinKeyPrefix("TEV_IDC_PROP_INFO_FRAME_2_", true);
    auto f = frame->imageWithSize(pf::Size{60, 40});
    unsigned edge = f->pixelRGBA(0, 40), inside = f->pixelRGBA(60, 40);
    EXPECT_NE(edge, inside);

    auto color = TevSkinColorComposer::skinColorComposerWithSkinID(0x10000070);
    EXPECT_TRUE(color->hasSkinColor());
    auto missing = TevSkinColorComposer::skinColorComposerWithSkinID(0x1);
    // The design has no colour for id 0x1, so the composer has to answer with this fallback.
    missing->setFallbackColor(pf::Color::redColor());
    EXPECT_EQ(missing->color(), pf::Color::redColor());
    auto icon = TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDI_SOURCE_LIST_CAMERA")->imageWithSize(pf::Size{32, 32});
    EXPECT_EQ(icon->size(), (pf::Size{32, 32}));
}

TEST(BaseViews, LayoutManagersStackAlignAndFit) {
    auto v = std::make_shared<TevKV3View>(pf::Rect(0, 0, 300, 100));
    v->setFlipped(true);
    auto a = std::make_shared<pf::View>(pf::Rect(0, 0, 50, 20));
    auto b = std::make_shared<pf::View>(pf::Rect(0, 0, 80, 30));
    // At 500 points high, this view would push the second visible one far down and inflate the
    // container if hidden views were counted.
    auto hidden = std::make_shared<pf::View>(pf::Rect(0, 0, 10, 500));
    hidden->setHidden(true);
    v->addSubview(a);
    v->addSubview(hidden);
    v->addSubview(b);
    auto stack = std::make_shared<TevKV3LayoutManager>(1);
    stack->setViewSpacing(pf::Size{0, 4});
    stack->setMargin(pf::Size{0, 2});
    v->addLayoutManager(stack);
    v->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
    v->layoutSubviewsWithLayoutManager();
    // Both views are widened from 50 and 80 to the full 300. The first starts at the margin of 2,
    // the second at 2 + 20 + 4 = 26.
    EXPECT_EQ(a->frame(), pf::Rect(0, 2, 300, 20));
    EXPECT_EQ(b->frame(), pf::Rect(0, 26, 300, 30));
    EXPECT_EQ(v->frame().height(), 58); // 2 + 20 + 4 + 30 + 2

    auto box = std::make_shared<TevKV3View>(pf::Rect(0, 0, 200, 100));
    auto c = std::make_shared<pf::View>(pf::Rect(0, 0, 40, 20));
    auto d = std::make_shared<pf::View>(pf::Rect(5, 5, 40, 20));
    box->addSubview(c);
    box->addSubview(d);
    auto align = std::make_shared<TevAlignLayoutManager>(3, 2);
    align->setMargin(pf::Size{4, 0});
    align->setOnlyAffectViewArray({c.get()});
    box->addLayoutManager(align);
    box->layoutSubviewsWithLayoutManager();
    // Right-aligned with a margin of 4, x is 200 - 4 - 40 = 156; centred vertically, y is (100 -
    // 20) / 2 = 40.
    EXPECT_EQ(c->frame(), pf::Rect(156, 40, 40, 20));
    EXPECT_EQ(d->frame(), pf::Rect(5, 5, 40, 20)); // not in the affected list
    // Resizing the view lays it out again.
    box->setFrameSize(pf::Size{300, 50});
    // No layout call is made here; setting the size is enough. The same sums give 300 - 4 - 40 =
    // 256 and (50 - 20) / 2 = 15.
    EXPECT_EQ(c->frame(), pf::Rect(256, 15, 40, 20));
}

// A design's colours are read in the colour profile it is loaded with: the build's sRGB
// profile keeps them, a wider space converts them, a file that is no profile keeps them.
TEST(Skin, DesignColoursAreReadInTheGivenProfile) {
    const std::string bundled = pf::Resources::resourcesDirectory() + "/Profiles/sRGBColorSpace.icm";
    auto srgb = KVZRProfile::colorSyncProfileWithFile(bundled);
    ASSERT_NE(srgb, nullptr) << "the build makes " << bundled;
    EXPECT_TRUE(srgb->is_sRGBProfile());
    EXPECT_TRUE(srgb->isOutputProfile());

    auto dir = std::filesystem::temp_directory_path() / ("zrs-profile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto design = (dir / "probe.zrs").string();
    // One colour is written in three places, as a numbered colour, a palette entry and an image
    // fill, so that the test can show all three go through the same conversion.
    std::ofstream(design) << "zrs 1\ndesign probe\ncolor 0x10000001 #806040\npalette window #806040\n"
                             "image TEST_SWATCH frame 8x8 fill=#806040\n";
    const auto notProfile = (dir / "notes.icm").string();
    std::ofstream(notProfile) << "not a colour profile\n";
    const std::string adobe = KVZRProfile::colorSyncProfileFilePathWithColorSpace(true);
    ASSERT_FALSE(adobe.empty());

    // As fractions this is red 128/255, green 96/255 and blue 64/255, the values an unconverted
    // load has to return.
    const pf::Color written = pf::Color::fromRGB(0x806040);
    struct Case {
        const char* name;
        std::string profile;
        bool converted;
    } cases[] = {{"none", "", false}, {"the build's sRGB", bundled, false}, {"Adobe RGB", adobe, true}, {"a text file", notProfile, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto skin = std::make_shared<ZRSkin>();
        ASSERT_TRUE(skin->loadSkinWithContentsOfFile_colorProfileFile(design, c.profile).ok());
        const pf::Color color = *skin->colorWithInfoID(0x10000001);
        // The palette entry is optional, so its presence is asserted before the next line
        // dereferences it.
        ASSERT_TRUE(skin->interfaceColors().window);
        const pf::Color window = *skin->interfaceColors().window;
        auto swatch = skin->imageForSkinKey("TEST_SWATCH");
        ASSERT_NE(swatch, nullptr);
        const unsigned px = swatch->pixelRGBA(int(swatch->pixelSize().width / 2), int(swatch->pixelSize().height / 2));
        const double swatchRed = ((px >> 24) & 0xff) / 255.0, swatchBlue = ((px >> 8) & 0xff) / 255.0;
        if (c.converted) {
            // Adobe RGB's colours lie further out in sRGB: more red, less blue.
            EXPECT_GT(color.red, written.red + 3 / 255.0);
            // A shift of more than 3 steps out of 255 cannot be mistaken for rounding, since the
            // unconverted cases are held to 0.6 of a step.
            EXPECT_LT(color.blue, written.blue - 3 / 255.0);
        } else {
            EXPECT_NEAR(color.red, written.red, 0.6 / 255);
            EXPECT_NEAR(color.green, written.green, 0.6 / 255);
            EXPECT_NEAR(color.blue, written.blue, 0.6 / 255);
        }
        // The palette and the painted images take the same colour.
        EXPECT_NEAR(window.red, color.red, 1e-9);
        EXPECT_NEAR(window.blue, color.blue, 1e-9);
        // The swatch has been rounded to 8 bits per channel, so it gets a tolerance of 1.5 steps,
        // whereas the palette colour above is compared almost exactly.
        EXPECT_NEAR(swatchRed, color.red, 1.5 / 255);
        EXPECT_NEAR(swatchBlue, color.blue, 1.5 / 255);
    }
    std::filesystem::remove_all(dir);
}
