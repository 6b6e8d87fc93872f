// The development control's section views and the development preview on real
// DNG files, in offscreen windows.
#include "RawDevTestSupport.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "sdk/asyncprocess/KVAsyncProgressDialog.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/rawdevcontrol/KVRawDevSaveChain.h"
#include "sdk/rawdevcontrol/KVRawDevSectionView.h"
#include "sdk/rawdevcontrol/KVRawDevTools.h"
#include "sdk/rawdevcontrol/KVRawDevView.h"
#include "sdk/imaging/TevIPArtFilter.h"
#include "sdk/operations/TevOperationQueue.h"

#include <filesystem>
#include "platform/testing/LayoutChecks.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRExtendedOutlineView.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRToneCurveView.h"

#include <chrono>
#include <cmath>
#include <set>

using namespace rawdevtest;

namespace {

// The texts belong to the whole process, so they are loaded once and a failed load is tried again
// by the next caller. A failing ASSERT here leaves this function alone; the calling test goes on.
void loadTexts()
{
    static bool loaded = false;
    if (!loaded)
        loaded = ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok();
    ASSERT_TRUE(loaded);
}

// Stands in for the window that owns the control: it keeps the section keys in the order they were
// reported and counts the other two calls.
struct Recorder : KVRawDevControlDelegate {
    std::vector<std::string> updated;
    int changed = 0, didInit = 0;
    void rawDevControl_controlIsUpdated(KVRawDevControl&, const std::string& key) override { updated.push_back(key); }
    void rawDevControlParameterIsChanged(KVRawDevControl&) override { ++changed; }
    void rawDevControlDidInit(KVRawDevControl&) override { ++didInit; }
};

// Mean of one sample of a 16-bit picture (0 red).
double meanOf(const ZRBitmapRef& b, int channel)
{
    double sum = 0;
    for (int y = 0; y < b->height(); ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(b->row(y));
        // The column index is scaled by the picture's own sample count, and each row is fetched by
        // itself, so extra samples or padding between rows do not shift the channel.
        for (int x = 0; x < b->width(); ++x)
            sum += row[std::size_t(x) * b->samplesPerPixel() + channel];
    }
    return sum / (double(b->width()) * b->height());
}
double meanRed(const ZRBitmapRef& b) { return meanOf(b, 0); }
// Red against blue. The value depends on the scene, so tests compare it with the same file before
// a filter was set and not with a fixed number.
double warmth(const ZRBitmapRef& b) { return meanOf(b, 0) / meanOf(b, 2); }

// The file opened in the control as the function opens it, the preview driven by it.
void attach(KVRawDevControl& control, KVRawDevView& view, const Opened& o, bool develop = true)
{
    // The file path comes last because setting it is what makes the control read the file's
    // settings and report that it is ready; the procedure and property must be in place by then.
    // One procedure serves both as raw procedure and as decoder.
    control.setPreviewView(&view);
    control.setRawProc(o.procedure);
    control.setImgProperty(o.property);
    control.setRawDecoder(o.procedure);
    control.setImageFilePath(o.property->path());
    // Callers that want to change settings before the first picture pass false and ask for the
    // preview themselves.
    if (develop)
        control.updatePreview();
}

} // namespace

TEST(RawDevControlViews, TwentyThreeSectionViewsInPaletteOrderWithTitles)
{
    loadTexts();
    KVRawDevControl control;
    // ASSERT, since the loop below indexes the views up to kSectionCount.
    ASSERT_EQ(control.sectionViews().size(), KVRawDevControl::kSectionCount);
    std::set<const void*> distinct;
    for (std::size_t i = 0; i < KVRawDevControl::kSectionCount; ++i) {
        const std::string key = KVRawDevControl::sectionKeys()[i];
        EXPECT_EQ(control.sectionViews()[i]->sectionKey(), key);
        // The lookup by key must give the very view of the palette, not one like it. The set of
        // addresses serves the same end: one view used under two keys would make it smaller than
        // the number of sections.
        EXPECT_EQ(control.viewWithParameterKey(key), control.sectionViews()[i].get());
        const char* title = KVRawDevControl::titleIDForSection(key);
        ASSERT_NE(title, nullptr) << key;
        // A text that cannot be found comes back as kMissingText, so this catches a section or
        // field whose title ID has no entry in the catalogue.
        EXPECT_NE(ZRLocalize::getLocalizeObject()->getLocalizedString(title), ZRLocalize::kMissingText) << key;
        EXPECT_GT(control.sectionViews()[i]->frame().height(), 20) << key;
        distinct.insert(control.sectionViews()[i].get());
        for (const auto& f : control.sectionViews()[i]->fields())
            EXPECT_NE(ZRLocalize::getLocalizeObject()->getLocalizedString(f.titleID), ZRLocalize::kMissingText)
                << key << " " << f.key;
    }
    EXPECT_EQ(distinct.size(), KVRawDevControl::kSectionCount);
    // The tilt edit is one of the record's fixed edits and has no section view, so the lookup
    // answers null.
    EXPECT_EQ(control.viewWithParameterKey("zrEditTilt"), nullptr);
    EXPECT_EQ(control.distortionCancelView(), control.viewWithParameterKey("zrDistortion"));
    EXPECT_EQ(control.bwFilterView(), control.viewWithParameterKey("zrFilterEffect"));
    EXPECT_NE(control.toneCurveEditor(), nullptr);
}

// Sends one set of values through the controls and back. A field that rounds, clamps or drops a
// legal value would return something else than was shown.
TEST(RawDevControlViews, ParametersShownAreCollectedBackAndAbsentSectionsKeepTheirValues)
{
    KVRawDevControl control;
    struct Case {
        const char* section;
        const char* field;
        pf::Value value;
    };
    const Case cases[] = {
        {"zrExposureBias", "zrSettingValue", 1.3},
        {"zrWhiteBalance", "zrSettingValue", int64_t(2)},
        {"zrWhiteBalance", "zrWhiteBalanceRedGain", 1.75},
        {"zrResize", "zrResizeImageWidth", int64_t(1600)},
        {"zrPictureMode", "zrSettingValue", int64_t(5)},
        {"zrHilightShadowControl", "zrShadowValue", int64_t(-3)},
        {"zrContrast", "zrSettingValue", int64_t(2)},
        {"zrLevels", "zrLevelsWhite", int64_t(240)},
        {"zrColorSpace", "zrSettingValue", int64_t(2)},
        {"zrDistortion", "zrDistortionManualMode", int64_t(1432)},
        {"zrDistortion", "zrDistortionManualTrapezoid", 12.0},
        {"zrUnsharpMask", "zrUnsharpMaskRadius", 2.5},
        {"zrTrimming", "zrTrimmingWidth", int64_t(1200)},
        {"zrDigitalShift", "zrDigitalShiftAngle", int64_t(-9)},
        {"zrToneMode", "zrSettingValue", int64_t(4)},
    };
    pf::Dictionary params;
    for (const Case& c : cases) {
        // Several cases share a section, such as the two for the white balance. The dictionary is
        // made on first use and then added to; assigning it anew would lose the earlier field.
        pf::Value& section = params[c.section];
        if (!section.isDictionary())
            section = pf::Dictionary{};
        section.mutableDictionary()[c.field] = c.value;
    }
    params["zrApplyUnsharpMask"] = true;
    params["zrApplyTrimming"] = true;
    // Saturation is set before the parameters are shown and is missing from them. Absent sections
    // are left alone, so 3 must still be there afterwards.
    control.saturationView()->setFieldValue("zrSettingValue", 3); // not in the set: kept
    control.setValueOfControlsWithParameters(pf::Value(params));
    const pf::Value back = control.collectParametersFromControls();
    for (const Case& c : cases)
        EXPECT_EQ(back[c.section][c.field], c.value) << c.section << " " << c.field;
    EXPECT_EQ(back["zrSaturation"]["zrSettingValue"].integerValue(), 3);
    EXPECT_TRUE(back["zrApplyUnsharpMask"].boolValue());
    // The set carries zrApplyUnsharpMask but no zrUnsharpMaskApply; showing it must have switched
    // the section on as well.
    EXPECT_TRUE(back["zrUnsharpMask"]["zrUnsharpMaskApply"].boolValue()) << "the apply flag switches the section on";
    EXPECT_EQ(back["zrTrimming"]["zrTrimmingApply"], pf::Value(int64_t(1))) << "trimming's flag is an integer";
    EXPECT_FALSE(back["zrApplyShading"].boolValue());
    // A flag is collected even for a section that was not in the set, so the collected parameters
    // say "off" explicitly instead of leaving the key out.
    EXPECT_EQ(back.dictionaryValue().count("zrApplyArtFilter"), 1u);
    // Each palette's collector answers its section alone, with its flag.
    const pf::Value unsharp = control.collectParametersFromUnsharpMaskControls();
    // The two entries are the section and its apply flag.
    EXPECT_EQ(unsharp.dictionaryValue().size(), 2u);
    EXPECT_EQ(unsharp["zrUnsharpMask"], back["zrUnsharpMask"]);
}

TEST(RawDevControlViews, OutOfRangeAndUnlistedValuesAreClampedOrKeptAndReported)
{
    KVRawDevControl control;
    struct Case {
        const char* section;
        const char* field;
        pf::Value in, shown;
        bool unknown;
    };
    // Numbers outside the slider's range are brought to its end, 9.0 EV to 5.0 and contrast -12 to
    // -5, and reported as unknown. A picture mode the menu does not list is reported too but kept,
    // so that collecting does not change it. A value of the wrong type counts as missing: it shows
    // the default and is not reported.
    const Case cases[] = {
        {"zrExposureBias", "zrSettingValue", 9.0, 5.0, true},
        {"zrContrast", "zrSettingValue", int64_t(-12), int64_t(-5), true},
        {"zrPictureMode", "zrSettingValue", int64_t(7), int64_t(7), true}, // not listed: kept as it came
        {"zrNoiseFilter", "zrSettingValue", int64_t(2), int64_t(2), false},
        {"zrExposureBias", "zrSettingValue", "a string", 0.0, false}, // wrong type reads as missing
    };
    for (const Case& c : cases) {
        const pf::Value p = dict({{c.section, dict({{c.field, c.in}})}});
        // Asked before the values are shown, as a caller would to warn the user; the answer
        // depends on the parameters passed in.
        EXPECT_EQ(control.isUnknownParameterAvailable(p), c.unknown) << c.section;
        control.setValueOfControlsWithParameters(p);
        EXPECT_EQ(control.collectParametersFromControls()[c.section][c.field], c.shown) << c.section;
    }
}

// Whether a field can be used follows from other fields, sometimes of another section: the filter
// effect depends on the picture mode, and the picture mode on the art filter.
TEST(RawDevControlViews, ControlsAreEnabledOnlyWhereTheyAct)
{
    KVRawDevControl control;
    struct Case {
        pf::Value params;
        const char* section;
        const char* field;
        bool enabled;
    };
    // The manual distortion fields need three things together: the section on, type 1412 and a
    // manual mode that uses the field. Mode 1431 uses zrDistortionManualParam, so the trapezoid
    // field stays disabled in the same set that enables the other one.
    const Case cases[] = {
        {dict({{"zrWhiteBalance", dict({{"zrSettingValue", 0}})}}), "zrWhiteBalance", "zrWhiteBalanceRedGain", false},
        {dict({{"zrWhiteBalance", dict({{"zrSettingValue", 2}})}}), "zrWhiteBalance", "zrWhiteBalanceRedGain", true},
        {dict({{"zrPictureMode", dict({{"zrSettingValue", 0}})}}), "zrFilterEffect", "zrSettingValue", false},
        {dict({{"zrPictureMode", dict({{"zrSettingValue", 5}})}}), "zrFilterEffect", "zrSettingValue", true},
        {dict({{"zrPictureMode", dict({{"zrSettingValue", 5}})}}), "zrPictTone", "zrSettingValue", true},
        {dict({{"zrUnsharpMask", dict({{"zrUnsharpMaskApply", false}})}}), "zrUnsharpMask", "zrUnsharpMaskAmount",
         false},
        {dict({{"zrUnsharpMask", dict({{"zrUnsharpMaskApply", true}})}}), "zrUnsharpMask", "zrUnsharpMaskAmount",
         true},
        {dict({{"zrDistortion", dict({{"zrDistortionApply", true}, {"zrDistortionType", 1411}})}}), "zrDistortion",
         "zrDistortionManualParam", false},
        {dict({{"zrDistortion", dict({{"zrDistortionApply", true}, {"zrDistortionType", 1412},
                                      {"zrDistortionManualMode", 1431}})}}),
         "zrDistortion", "zrDistortionManualParam", true},
        {dict({{"zrDistortion", dict({{"zrDistortionApply", true}, {"zrDistortionType", 1412},
                                      {"zrDistortionManualMode", 1431}})}}),
         "zrDistortion", "zrDistortionManualTrapezoid", false},
        {dict({{"zrShading", dict({{"zrShadingApply", true}, {"zrShadingType", 1512}})}}), "zrShading",
         "zrShadingManualParam", true},
        {dict({{"zrShading", dict({{"zrShadingApply", true}, {"zrShadingType", 1511}})}}), "zrShading",
         "zrShadingManualParam", false},
        {dict({{"zrTrimming", dict({{"zrTrimmingApply", 1}})}}), "zrTrimming", "zrTrimmingX", true},
        {dict({{"zrResize", dict({{"zrResizeApply", false}})}}), "zrResize", "zrResizeImageWidth", false},
        // Art filters are offered; without one the picture mode is on.
        {dict({}), "zrArtFilter", "zrSettingType", true},
        {dict({}), "zrPictureMode", "zrSettingValue", true},
        // A stored art filter takes the picture mode's place.
        {dict({{"zrArtFilter", dict({{"zrSettingType", 5}})}}), "zrPictureMode", "zrSettingValue", false},
    };
    for (const Case& c : cases) {
        // Needed for each case, because showing parameters leaves absent sections as they are.
        // Without it the picture mode 5 or the switched-on sections of an earlier case would still
        // be in force.
        control.initControls();
        control.setValueOfControlsWithParameters(c.params);
        EXPECT_EQ(control.viewWithParameterKey(c.section)->isFieldEnabled(c.field), c.enabled)
            << c.section << " " << c.field;
    }
    // A disabled control does not take the user's change.
    control.initControls();
    // The order matters: with the white balance back at its initial choice the red gain refuses
    // the change. Choosing 2 enables it, and the same change is then taken.
    EXPECT_FALSE(control.whiteBalanceView()->userSetFieldValue("zrWhiteBalanceRedGain", 2.0));
    EXPECT_TRUE(control.whiteBalanceView()->userSetFieldValue("zrSettingValue", 2));
    EXPECT_TRUE(control.whiteBalanceView()->userSetFieldValue("zrWhiteBalanceRedGain", 2.0));
}

// Follows one user change from the field to the delegate and into the difference the control keeps
// for the history.
TEST(RawDevControlViews, TheUsersChangeTellsTheDelegateAndIsTheLastChange)
{
    KVRawDevControl control;
    Recorder rec;
    control.setDelegate(&rec);
    // Takes the present values as the base that lastChangedParams compares with; the differences
    // below are counted from here.
    control.updateHistoryPrevParams();
    ASSERT_TRUE(control.contrastView()->userSetFieldValue("zrSettingValue", 3));
    EXPECT_EQ(rec.updated, std::vector<std::string>{"zrContrast"});
    EXPECT_EQ(rec.changed, 1);
    EXPECT_TRUE(control.parameterIsChanged());
    const pf::Value changed = control.lastChangedParams();
    // Contrast has no apply flag, so the section itself is the single entry.
    EXPECT_EQ(changed.dictionaryValue().size(), 1u);
    EXPECT_EQ(changed["zrContrast"]["zrSettingValue"].integerValue(), 3);

    // Switching a filter on reports its apply flag with it.
    ASSERT_TRUE(control.shadingView()->userSetFieldValue("zrShadingApply", 1));
    // The base was not taken anew after the first change, so the contrast is still part of the
    // difference next to the shading.
    const pf::Value twice = control.lastChangedParams();
    EXPECT_TRUE(twice["zrApplyShading"].boolValue());
    EXPECT_TRUE(twice.contains("zrContrast"));
}

TEST(RawDevControlViews, ToneCurveIsStoredInBothFormsAllChannelsFirst)
{
    KVRawDevControl control;
    ZRToneCurveView* editor = control.toneCurveEditor();
    ASSERT_TRUE(editor->setNormalizedPoints(ZRToneCurveView::kAllChannelsCurve, {{0, 0}, {0.5, 0.75}, {1, 1}}));
    // In the editor curve 0 is red and the curve for all channels has a number of its own. The
    // stored arrays put the all-channels curve first, which moves red to index 1 and green to
    // index 2.
    ASSERT_TRUE(editor->setNormalizedPoints(0, {{0, 0.2}, {1, 1}})); // red
    const pf::Value p = control.collectParametersFromToneCurveControls();
    EXPECT_TRUE(p["zrApplyToneCurve"].boolValue());
    const pf::Value& tc = p["zrToneCurve"];
    EXPECT_TRUE(tc["zrToneCurveEdit"].boolValue());
    // Points are stored flat as x, y pairs, scaled and rounded: 0.5 x 255 = 127.5 gives 128, 0.75
    // x 255 = 191.25 gives 191, and red's 0.2 x 255 gives 51.
    EXPECT_EQ(tc["zrToneCurveNormalizedPoints8"].arrayValue()[0], pf::Value(pf::Array{0, 0, 128, 191, 255, 255}));
    EXPECT_EQ(tc["zrToneCurveNormalizedPoints8"].arrayValue()[1], pf::Value(pf::Array{0, 51, 255, 255}));
    // The same points on the finer scale: 0.5 x 65535 = 32767.5 gives 32768 and 0.75 x 65535 =
    // 49151.25 gives 49151. Index 2 was not edited and holds the straight line.
    EXPECT_EQ(tc["zrToneCurveNormalizedPoints16"].arrayValue()[0], pf::Value(pf::Array{0, 0, 32768, 49151, 65535, 65535}));
    EXPECT_EQ(tc["zrToneCurveNormalizedPoints16"].arrayValue()[2], pf::Value(pf::Array{0, 0, 65535, 65535}));

    // Shown again from the stored form: the same curves.
    KVRawDevControl other;
    other.setValueOfControlsWithParameters(p);
    // Equality in both forms means the curve is read from the 16-bit points. From the 8-bit ones,
    // 191 would come back as 191 x 257 = 49087 and not as 49151.
    EXPECT_EQ(other.collectParametersFromToneCurveControls(), p);
    // A curve that is not sorted is not shown: the identity stays, and is not "edited".
    other.setValueOfControlsWithParameters(
        dict({{"zrToneCurve", dict({{"zrToneCurveNormalizedPoints16",
                                     pf::Array{pf::Array{0, 0, 40000, 10, 30000, 20, 65535, 65535},
                                               pf::Array{0, 0, 65535, 65535}, pf::Array{0, 0, 65535, 65535},
                                               pf::Array{0, 0, 65535, 65535}}}})}}));
    // The first curve steps back from 40000 to 30000 in x and is refused. The other three are
    // straight lines, so nothing counts as edited and the flag stays off.
    EXPECT_FALSE(other.collectParametersFromToneCurveControls()["zrApplyToneCurve"].boolValue());
}

// Covers what happens when parameters with an art filter are pasted over stored ones. Either the
// new art filter and picture mode are both taken or the stored set comes back as it was.
TEST(RawDevControlViews, ExclusiveRuleBetweenArtFilterAndPictureModes)
{
    TempDir dir;
    // One file says in its XMP that it was shot in finishing mode 5, the other has no such mark;
    // the rule looks at this besides the parameters.
    const auto shot5 = ZRExifInfo::initWithPath(
        writeGrey(dir, "mode5.dng", 32, 24, 0.2, xmpWith("tevLumio:FinishingMode='5'")));
    const auto shot0 = ZRExifInfo::initWithPath(writeGrey(dir, "mode0.dng", 32, 24));
    ASSERT_TRUE(shot5 && shot0);
    ASSERT_EQ(shot5->finishingMode(), 5);
    // Contrast is in the stored set but not in the incoming one, so it must survive whichever way
    // the rule decides.
    const pf::Value stored = dict({{"zrArtFilter", dict({{"zrSettingType", 0}})},
                                   {"zrPictureMode", dict({{"zrSettingValue", 3}})},
                                   {"zrContrast", dict({{"zrSettingValue", 1}})}});
    struct Case {
        int art, mode;
        bool finishing5, policy, takesNew;
    };
    // On a file shot in mode 5, an art filter together with picture mode 0, 7 or 8 is refused
    // while the policy is off. The same set with mode 0 is taken once the policy is on. Picture
    // mode 3, a file without mode 5, and art filter 0 are taken without the policy.
    const Case cases[] = {
        {5, 0, true, false, false}, {5, 0, true, true, true},  {5, 7, true, false, false},
        {5, 8, true, false, false}, {5, 3, true, false, true}, {5, 0, false, false, true},
        {0, 0, true, false, true},
    };
    KVRawDevControl control;
    for (const Case& c : cases) {
        control.setExclusivePolicy(c.policy);
        const pf::Value incoming = dict({{"zrArtFilter", dict({{"zrSettingType", c.art}})},
                                         {"zrPictureMode", dict({{"zrSettingValue", c.mode}})}});
        const pf::Value out = control.applyExclusiveControlToParameters_withNewParameters_exifInfo(
            stored, incoming, c.finishing5 ? shot5.get() : shot0.get());
        const std::string label = "art " + std::to_string(c.art) + " mode " + std::to_string(c.mode);
        EXPECT_EQ(out["zrContrast"], stored["zrContrast"]) << label;
        if (c.takesNew) {
            EXPECT_EQ(out["zrArtFilter"], incoming["zrArtFilter"]) << label;
            EXPECT_EQ(out["zrPictureMode"], incoming["zrPictureMode"]) << label;
            // The flag is derived from the art filter's type: 0 means no filter and so no apply
            // flag, 5 sets it.
            EXPECT_EQ(out["zrApplyArtFilter"].boolValue(), c.art != 0) << label;
        } else {
            // A refusal returns the stored set unchanged, without even adding an apply flag.
            EXPECT_EQ(out, stored) << label;
        }
    }
}

TEST(RawDevControlViews, OpeningAFileReadsItsShootingSettingsAndTellsTheDelegate)
{
    TempDir dir;
    const Opened o = open(writeGrey(dir, "a.dng", 64, 48));
    KVRawDevControl control;
    Recorder rec;
    control.setDelegate(&rec);
    // A leftover from before the file was opened. It has to be gone afterwards, replaced by the 0
    // of a file that gives no contrast.
    control.contrastView()->setFieldValue("zrSettingValue", 4);
    control.setImgProperty(o.property);
    control.setRawDecoder(o.procedure);
    EXPECT_TRUE(control.imgProperty());
    EXPECT_TRUE(control.rawDecoder());
    // Property and decoder alone do not start the control; the delegate must hear of the file
    // once, when the path is set and the rest is already there.
    EXPECT_EQ(rec.didInit, 0);
    control.setImageFilePath(o.property->path());
    EXPECT_EQ(rec.didInit, 1);
    EXPECT_EQ(control.collectParametersFromControls()["zrContrast"]["zrSettingValue"].integerValue(), 0);
    EXPECT_TRUE(control.isAttached());
    // Reading the file's settings changes many fields, but these are the new base and not changes
    // of the user.
    EXPECT_TRUE(control.lastChangedParams().dictionaryValue().empty());
}

// The preview.

class RawDevViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a title bar the content area equals the window, so the view fills its 400 x 300
        // and window points differ from view points in the direction of y alone.
        window = pf::Window::windowWithContentRect(pf::Rect(0, 0, 400, 300), pf::BorderlessWindowMask);
        view = std::make_shared<KVRawDevView>(pf::Rect(0, 0, 400, 300));
        window->contentView()->addSubview(view);
        auto& nc = pf::NotificationCenter::defaultCenter();
        // The observers are bound to this view, so notifications posted by another preview are not
        // counted. The blocks write into the fixture's members, which is why TearDown has to
        // remove them.
        for (const char* name : {kZRRawDevViewBeginDevelopmentThread, kZRRawDevViewEndDevelopmentThread,
                                 kZRDevelopmentEndNotification, kZREditViewMagnificationForOriginalIsChangedNotification})
            tokens.push_back(nc.addObserverForName_object_usingBlock(name, view.get(), [this](const pf::Notification& n) {
                notes.push_back(n.name());
                if (n.name() == kZRDevelopmentEndNotification)
                    lastSubSampling = n.userInfo().at("zrSubSampling").integerValue();
                if (n.name() == kZREditViewMagnificationForOriginalIsChangedNotification)
                    magnifications.push_back(n.userInfo().at("zrEditViewNewOriginalMagnification").realValue());
            }));
    }
    void TearDown() override
    {
        // Observers go first, so that whatever the stopping thread still posts does not reach a
        // fixture that is being taken down. The thread is then stopped before the view is
        // destroyed.
        for (auto t : tokens)
            pf::NotificationCenter::defaultCenter().removeObserver(t);
        view->stopDevelopmentThreadWithTimeout(10);
    }
    int count(const std::string& name) const { return int(std::count(notes.begin(), notes.end(), name)); }
    // The number is the total since the view was made, not the passes since the last call, so
    // tests count upwards: 1, then 2. The main loop has to run while waiting, and the thread must
    // be idle as well, so that no further pass replaces the picture during the checks.
    bool developed(int passes)
    {
        return pf::testing::runMainLoopUntil([&] { return view->developmentCount() >= passes && !view->isDevelopmentThreadRunning(); },
                                             60);
    }

    TempDir dir;
    std::shared_ptr<pf::Window> window;
    KVRawDevViewRef view;
    std::vector<pf::ObserverToken> tokens;
    std::vector<std::string> notes;
    std::vector<double> magnifications;
    int64_t lastSubSampling = 0;
};

TEST_F(RawDevViewTest, TheControlDrivesTheViewsDevelopmentAndEachChangeIsShown)
{
    const Opened o = open(writeGrey(dir, "a.dng", 640, 480, 0.1));
    KVRawDevControl control;
    attach(control, *view, o);
    ASSERT_TRUE(developed(1));
    EXPECT_EQ(count(kZRRawDevViewBeginDevelopmentThread), 1);
    EXPECT_EQ(count(kZRRawDevViewEndDevelopmentThread), 1);
    EXPECT_EQ(count(kZRDevelopmentEndNotification), 1);
    // 640 x 480 fitted into 400 x 300: 0.625, which needs the full size.
    EXPECT_DOUBLE_EQ(view->magnificationForOriginal(), 0.625);
    // Sub-sampling 2 would give 320 pixels for the 400 shown across, so the preview needs the full
    // 640.
    EXPECT_EQ(lastSubSampling, 1);
    ASSERT_TRUE(view->tevImage());
    EXPECT_EQ(view->tevImage()->width(), 640);
    EXPECT_EQ(view->originalImageSize().width, 640);
    ASSERT_TRUE(view->screenImage());
    const double before = meanRed(view->tevImage());

    // +1 EV from the control, as the user moves the slider: twice the light, about
    // 2^(1/2.2) in sRGB-encoded values.
    ASSERT_TRUE(control.exposureBiasView()->userSetFieldValue("zrSettingValue", 1.0));
    ASSERT_TRUE(developed(2));
    // 2 to the power of 1 / 2.2 is 1.37. The margin is wide because the sRGB curve is not a pure
    // power. The scene values 0.1 and 0.4 double to 0.2 and 0.8, so no clipping spoils the ratio.
    EXPECT_NEAR(meanRed(view->tevImage()) / before, std::pow(2.0, 1 / 2.2), 0.12);
}

// Walks through the states of the development thread: requests that overtake each other, a stop in
// mid-work, stops right after a request, and requests while running is forbidden.
TEST_F(RawDevViewTest, QuickRequestsMakeOnePassWithTheNewestSettingsAndStopsAreQuick)
{
    const Opened o = open(writeGrey(dir, "big.dng", 3000, 2000, 0.1));
    view->setRawDecoder(o.procedure);
    view->setViewMode(KVRawDevView::kViewModeFree);
    // At magnification 1 the development runs at full size, long enough for the next requests to
    // arrive while the first is at work.
    view->setMagnificationForOriginal_adjustScroll(1.0, false);
    for (int i = 0; i < 5; ++i) {
        ZRRawDevelopSettings s;
        // Just the last request asks for +1 EV, so the brightness of the picture tells whose
        // settings were used.
        s.exposureEV = i == 4 ? 1.0 : 0.0;
        o.procedure->setSettings(s);
        view->runDevelopmentThread();
        EXPECT_TRUE(view->isDevelopmentThreadRunning()) << "marked running before the thread starts";
    }
    ASSERT_TRUE(developed(1));
    // Five requests must not make five pictures. Two are allowed, since the first may already be
    // too far along when the newest settings arrive.
    EXPECT_LE(count(kZRDevelopmentEndNotification), 2);
    const double bright = meanRed(view->tevImage());

    // A stop in the middle of a full-size development ends it within a block.
    ZRRawDevelopSettings s;
    // Back to the default exposure on purpose: should the stopped pass be shown after all, the
    // picture would be darker than the bright one remembered above.
    o.procedure->setSettings(s);
    view->runDevelopmentThread();
    // Gives the thread time to take the request and start decoding, so the stop hits it at work
    // and not while it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(view->stopDevelopmentThreadWithTimeout(5));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_FALSE(view->isDevelopmentThreadRunning());
    // The condition is never met, so this just runs the main loop for 0.2 seconds. A result still
    // waiting to be delivered would arrive now; without this the comparison below could pass too
    // early.
    pf::testing::runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_DOUBLE_EQ(meanRed(view->tevImage()), bright) << "a stopped pass shows nothing";

    // A stop right after a request, before or after the thread took it, leaves it idle.
    for (int i = 0; i < 50; ++i) {
        // Repeated because the outcome depends on timing: the stop may come before the thread has
        // seen the request or just after. Both must leave the view idle, or a later request would
        // wait on a pass that does not exist.
        view->runDevelopmentThread();
        ASSERT_TRUE(view->stopDevelopmentThreadWithTimeout(5)) << "request " << i;
        ASSERT_FALSE(view->isDevelopmentThreadRunning()) << "request " << i;
    }

    // While never-run is set, requests start nothing.
    EXPECT_TRUE(view->setNeverRunDevelopmentThread_withTimeout(true, 5));
    view->runDevelopmentThread();
    EXPECT_FALSE(view->isDevelopmentThreadRunning());
    view->setNeverRunDevelopmentThread_withTimeout(false, 0);
}

// The preview decodes at the coarsest sub-sampling that still gives a picture pixel for each
// screen pixel.
TEST_F(RawDevViewTest, SubSamplingFollowsTheMagnification)
{
    const Opened o = open(writeGrey(dir, "m.dng", 1600, 1200, 0.1));
    view->setRawDecoder(o.procedure);
    struct Case {
        double magnification;
        int64_t subSampling;
    };
    // The sub-sampling is the largest of 1, 2, 4 and 8 that does not exceed 1 / magnification: 0.1
    // allows 10 and takes 8, 0.25 allows exactly 4, and 0.4 allows 2.5 and takes 2, since 4 would
    // give 400 pixels for the 640 shown.
    const Case cases[] = {{0.1, 8}, {0.25, 4}, {0.4, 2}, {1.0, 1}};
    int passes = 0;
    for (const Case& c : cases) {
        view->setMagnificationForOriginal_adjustScroll(c.magnification, false);
        view->runDevelopmentThread();
        ASSERT_TRUE(developed(++passes));
        EXPECT_EQ(lastSubSampling, c.subSampling) << c.magnification;
        EXPECT_EQ(view->subSampling(), c.subSampling);
        // One pixel of tolerance, as the decoder may round a size that does not divide evenly.
        EXPECT_NEAR(view->tevImage()->width(), 1600.0 / double(c.subSampling), 1.0);
        EXPECT_FALSE(view->shouldShowHighResImage());
    }
}

TEST_F(RawDevViewTest, PointsConvertOverAnglesAndFlips)
{
    // The geometry needs the original's size and no picture, so no file is opened here.
    view->setOriginalImageSize(pf::Size(4000, 3000));
    view->setViewMode(KVRawDevView::kViewModeFree);
    view->setMagnificationForOriginal_adjustScroll(0.1, false); // 400 x 300 or 300 x 400
    struct Case {
        int angle, flip;
        pf::Point imagePoint, original;
    };
    // Image points are in full-size pixels of the turned and flipped picture, which is why the
    // magnification does not appear. At 90 the original's x is the image's y, 50, and its y is
    // 3000 - 100 = 2900. At 270 they are 4000 - 50 = 3950 and 100. Flip 0 mirrors x to 4000 - 100,
    // flip 1 mirrors y to 3000 - 50, and -1 is no flip.
    const Case cases[] = {
        {0, -1, {100, 50}, {100, 50}},     {90, -1, {100, 50}, {50, 2900}},
        {180, -1, {100, 50}, {3900, 2950}}, {270, -1, {100, 50}, {3950, 100}},
        {0, 0, {100, 50}, {3900, 50}},      {0, 1, {100, 50}, {100, 2950}},
    };
    for (const Case& c : cases) {
        view->setAngle(c.angle);
        view->setFlipDirection(c.flip);
        pf::Point original;
        ASSERT_TRUE(view->convertImagePoint_toOriginalPoint_ignoreResize(c.imagePoint, &original, false));
        EXPECT_NEAR(original.x, c.original.x, 1e-9) << c.angle << "/" << c.flip;
        EXPECT_NEAR(original.y, c.original.y, 1e-9) << c.angle << "/" << c.flip;
        // The original point's rectangle lands back on the image point.
        const pf::Rect back = view->convertOriginalRect_toImageRect_ignoreResize(pf::Rect(original, pf::Size()), false);
        // The rectangle has no size, so a turn cannot move its origin to another corner and minX
        // and minY are the converted point itself.
        EXPECT_NEAR(back.minX(), c.imagePoint.x, 1e-9) << c.angle << "/" << c.flip;
        EXPECT_NEAR(back.minY(), c.imagePoint.y, 1e-9) << c.angle << "/" << c.flip;
    }
    view->setFlipDirection(-1);
    view->setAngle(90); // 300 x 400 in a 400 x 300 view: centred across, scrolled down
    const pf::Rect r = view->imageRectInView();
    EXPECT_DOUBLE_EQ(r.width(), 300);
    // (400 - 300) / 2 = 50 on either side.
    EXPECT_DOUBLE_EQ(r.minX(), 50);
    pf::Point image;
    ASSERT_TRUE(view->convertViewPoint_toImagePoint_calcWithScreenImage(pf::Point(60, 20), &image, false));
    // (60 - 50) / 0.1 = 100 across and 20 / 0.1 = 200 down, with the picture scrolled to its top.
    EXPECT_DOUBLE_EQ(image.x, 100);
    EXPECT_DOUBLE_EQ(image.y, 200);
    pf::Point clipped;
    // Turned, the picture is 3000 x 4000, so its last row is 3999. The point is still moved to the
    // nearest pixel when the answer is false, which says that it lay outside.
    EXPECT_FALSE(view->clipPoint_toPoint_calcWithScreenImage(pf::Point(-5, 4100), &clipped, false));
    EXPECT_EQ(clipped, pf::Point(0, 3999));
    const pf::Rect viewRect = view->convertImageRect_toViewRect_calcWithScreenImage(pf::Rect(100, 200, 10, 10), false);
    // The way back: 50 + 100 x 0.1 = 60, and ten image pixels take up one view point.
    EXPECT_DOUBLE_EQ(viewRect.minX(), 60);
    EXPECT_DOUBLE_EQ(viewRect.width(), 1);
}

TEST_F(RawDevViewTest, ZoomStepsToolsAndScrolling)
{
    view->setOriginalImageSize(pf::Size(4000, 3000));
    EXPECT_DOUBLE_EQ(view->magnificationForOriginal(), 0.1);
    const auto steps = view->magnificationArray();
    ASSERT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    view->onZoomIn();
    EXPECT_EQ(view->viewMode(), KVRawDevView::kViewModeFree);
    // From the fitted 0.1 the next step up is 1/8, and from there the next one down is 1/12. The
    // fitted value is no step itself, so zooming in and out does not return to it. Zooming also
    // leaves the fitted mode.
    EXPECT_DOUBLE_EQ(view->magnificationForOriginal(), 1.0 / 8);
    view->onZoomOut();
    EXPECT_DOUBLE_EQ(view->magnificationForOriginal(), 1.0 / 12);
    // Just the two zooms were announced; fitting the picture when its size was set was not.
    ASSERT_EQ(magnifications.size(), 2u);
    EXPECT_DOUBLE_EQ(magnifications[1], 1.0 / 12);

    // The multi tool: a plain click zooms in at the point, an Alt click zooms out,
    // a drag with Space held scrolls.
    auto multi = TevIVCreateMultiTool();
    multi->setTool_forSlot(KVCreateRawDevZoomTool(), KVRawDevMultiTool::kSlotPlain);
    multi->setTool_forSlot(KVCreateRawDevZoomTool(), KVRawDevMultiTool::kSlotAlt);
    multi->setTool_forSlot(TevIVCreateHandTool(), KVRawDevMultiTool::kSlotSpace);
    view->setTool(multi);
    view->setMagnificationForOriginal_adjustScroll(1.0, false);
    // Window coordinates are bottom-left; the view is flipped: (200, 150) is its centre.
    auto click = [&](pf::Event::Type type, pf::Point p, uint64_t flags) {
        pf::Event e = pf::Event::mouseEvent(type, p, flags, window.get());
        if (type == pf::Event::Type::LeftMouseDown)
            view->mouseDown(e);
        else if (type == pf::Event::Type::LeftMouseDragged)
            view->mouseDragged(e);
        else
            view->mouseUp(e);
    };
    // In the middle of the picture there is room on all sides. Near an edge the scrolling would be
    // limited and the clicked point could not stay in place.
    view->scrollRectToCenter(pf::Rect(2000, 1500, 0, 0));
    pf::Point before;
    view->convertViewPoint_toImagePoint_calcWithScreenImage(pf::Point(200, 150), &before, false);
    click(pf::Event::Type::LeftMouseDown, pf::Point(200, 150), 0);
    click(pf::Event::Type::LeftMouseUp, pf::Point(200, 150), 0);
    // The next step above 1.0. The picture point under the pointer has to stay there within a
    // pixel, which is compared through the same view point before and after.
    EXPECT_DOUBLE_EQ(view->magnificationForOriginal(), 1.5);
    pf::Point after;
    view->convertViewPoint_toImagePoint_calcWithScreenImage(pf::Point(200, 150), &after, false);
    EXPECT_NEAR(after.x, before.x, 1.0);
    EXPECT_NEAR(after.y, before.y, 1.0);
    click(pf::Event::Type::LeftMouseDown, pf::Point(200, 150), pf::AlternateKeyMask);
    click(pf::Event::Type::LeftMouseUp, pf::Point(200, 150), pf::AlternateKeyMask);
    EXPECT_DOUBLE_EQ(view->magnificationForOriginal(), 1.0);

    pf::Event space = pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::Space, " ", 0, window.get());
    // No key-up follows, so Space counts as held and the multi tool uses its Space slot for the
    // next mouse events.
    view->keyDown(space);
    const pf::Point offset = view->scrollOffset();
    click(pf::Event::Type::LeftMouseDown, pf::Point(200, 150), 0);
    click(pf::Event::Type::LeftMouseDragged, pf::Point(230, 140), 0);
    click(pf::Event::Type::LeftMouseUp, pf::Point(230, 140), 0);
    EXPECT_DOUBLE_EQ(view->magnificationForOriginal(), 1.0) << "Space makes it the hand tool";
    // The picture follows the pointer: dragging 30 to the right shows what lies further left, so
    // the offset gets smaller.
    EXPECT_DOUBLE_EQ(view->scrollOffset().x, offset.x - 30);
    EXPECT_DOUBLE_EQ(view->scrollOffset().y, offset.y - 10) << "window y grows upwards, the flipped view's downwards";
}

TEST_F(RawDevViewTest, HighlightAndShadowWarningsMarkClippedPixelsByChannel)
{
    auto picture = ZRBitmap::create(4, 1, 3, 16);
    auto* px = reinterpret_cast<uint16_t*>(picture->row(0));
    // Four cases in one row: clipped in all channels, clipped in red alone, black, and a middle
    // grey that must stay unmarked.
    const uint16_t values[4][3] = {{65535, 65535, 65535}, {65535, 20000, 20000}, {0, 0, 0}, {30000, 30000, 30000}};
    for (int x = 0; x < 4; ++x)
        for (int k = 0; k < 3; ++k)
            px[x * 3 + k] = values[x][k];
    view->setTevImage(picture);
    view->setShowHilite(true);
    view->setShowShadow(true);
    struct Case {
        int channel;
        int x;
        std::array<int, 3> rgb;
    };
    // Highlights are painted red and shadows blue. Pixel 1 tells the channel settings apart: 5
    // marks it because one clipped channel is enough, 1 because it looks at red, while 2, 3 and 4
    // leave it alone. Unmarked samples show their upper byte: 20000 / 256 = 78 and 30000 / 256 =
    // 117.
    const Case cases[] = {
        {5, 0, {255, 0, 0}}, {5, 1, {255, 0, 0}},   {4, 1, {255, 78, 78}}, {1, 1, {255, 0, 0}},
        {2, 1, {255, 78, 78}}, {5, 2, {0, 0, 255}}, {5, 3, {117, 117, 117}}, {3, 1, {255, 78, 78}},
    };
    for (const Case& c : cases) {
        // Changing the channel has to renew the marks by itself; the picture is not set again
        // between the cases.
        view->setVisibleHiliteShadowChannel(c.channel);
        int r = 0, g = 0, b = 0, a = 0;
        ASSERT_TRUE(view->getColorRed_green_blue_alpha_ofScreenImagePoint(&r, &g, &b, &a, pf::Point(c.x, 0)));
        EXPECT_EQ((std::array<int, 3>{r, g, b}), c.rgb) << "channel " << c.channel << " pixel " << c.x;
    }
    view->setShowHilite(false);
    view->setShowShadow(false);
    int r = 0, g = 0, b = 0;
    // The alpha pointer may be null. With both warnings off the white pixel shows its own 255 in
    // all three channels again.
    view->getColorRed_green_blue_alpha_ofScreenImagePoint(&r, &g, &b, nullptr, pf::Point(0, 0));
    EXPECT_EQ(r + g + b, 3 * 255);
    // Four pixels are numbered 0 to 3, so column 4 is outside and gives no colour.
    EXPECT_FALSE(view->getColorRed_green_blue_alpha_ofScreenImagePoint(&r, &g, &b, nullptr, pf::Point(4, 0)));
}

// Compares the view's own drawing of the screen image, sample by sample, with the imaging
// library's conversion and turning for the twelve combinations of angle and flip, with and without
// a wide profile.
TEST_F(RawDevViewTest, TheScreenImageIsTurnedAndFlippedAsTheImagingLibraryTurnsIt)
{
    // A 16-bit picture whose every pixel differs, in a profile other than sRGB.
    const int W = 7, H = 5;
    auto picture = ZRBitmap::create(W, H, 3, 16);
    for (int y = 0; y < H; ++y) {
        auto* px = reinterpret_cast<uint16_t*>(picture->row(y));
        for (int x = 0; x < W; ++x) {
            // The values sit in the upper byte and the lower one is 0, so without a profile the
            // reduction to 8 bits is exact. The largest is 6 x 30 + 10 = 190, which does not
            // overflow. Red gives the column and green the row, so each pixel is unique.
            px[x * 3] = uint16_t((x * 30 + 10) << 8);
            px[x * 3 + 1] = uint16_t((y * 40 + 20) << 8);
            px[x * 3 + 2] = uint16_t(((x + y) * 9) << 8);
        }
    }
    for (bool wide : {false, true}) {
        ZRBitmapRef shown = picture;
        if (wide) {
            const auto profile = KVZRProfile::adobeRGBProfile();
            ASSERT_TRUE(profile);
            // A copy, so that the profile is not added to the picture the first round used.
            shown = picture->copy();
            shown->setIccProfile(profile->data());
        }
        view->setTevImage(shown);
        // The expected picture is converted to sRGB first and turned afterwards. The view has to
        // reach the same bytes in whatever order it works.
        const ZRBitmapRef srgb = wide ? ZRImageFilter::convertToSRGBImage(shown) : shown;
        ASSERT_TRUE(srgb);
        for (int angle : {0, 90, 180, 270})
            for (int flip : {-1, 0, 1}) {
                view->setAngle(angle);
                view->setFlipDirection(flip);
                const ZRBitmapRef turned = angle ? ZRImageFilter::rotateImage_angle(srgb, angle) : srgb;
                const ZRBitmapRef screen = view->screenBitmap();
                ASSERT_TRUE(turned && screen);
                ASSERT_EQ(screen->width(), turned->width());
                ASSERT_EQ(screen->height(), turned->height());
                int wrong = 0;
                for (int y = 0; y < screen->height(); ++y)
                    for (int x = 0; x < screen->width(); ++x) {
                        // The flip is applied after the turn, so it mirrors in the coordinates of
                        // the turned picture: flip 0 its columns, flip 1 its rows. Mirroring
                        // before a quarter turn would exchange the two.
                        const int sx = flip == 0 ? turned->width() - 1 - x : x;
                        const int sy = flip == 1 ? turned->height() - 1 - y : y;
                        const auto* t = reinterpret_cast<const uint16_t*>(turned->row(sy)) + sx * 3;
                        const uint8_t* v = screen->row(y) + x * 3;
                        // Mismatches are counted instead of checked one by one, so a wrong turn
                        // gives one message and not one for each of the 105 samples.
                        for (int k = 0; k < 3; ++k)
                            wrong += v[k] != (t[k] >> 8);
                    }
                EXPECT_EQ(wrong, 0) << "angle " << angle << " flip " << flip << (wide ? " wide gamut" : "");
            }
    }
    view->setAngle(0);
    view->setFlipDirection(-1);
}

// The section views and a developed preview in each skin design, as a user sees
// them: labels and titles fit their controls and no two controls overlap. With
// LUMIO_SHOT_HOLD set (seconds) the window stays on screen that long for a
// screenshot (under Xvfb with QT_QPA_PLATFORM=xcb).
class RawDevViewsLook : public ::testing::TestWithParam<const char*> {};

TEST_P(RawDevViewsLook, SectionViewsAndThePreviewFitInTheDesign)
{
    loadTexts();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(GetParam()).ok());
    // Sent before the views are made; views and colours that depend on the skin are to start with
    // this design.
    skin->notifySkinIsChanged();
    TempDir dir;
    ZRTestDNG dng;
    dng.width = 900;
    dng.height = 600;
    dng.scene = [](int x, int y) {
        // A ramp from dark to a little over 1 and, from column 850, a strip at 4.0 that is certain
        // to clip. The strip is what the highlight check below looks at.
        const double v = x >= 850 ? 4.0 : 0.02 + 1.1 * x / 900.0; // the right edge clips
        return std::array<double, 3>{v, v * (0.6 + 0.4 * y / 600.0), 0.3};
    };
    dng.write(dir.path("look.dng"));
    const Opened o = open(dir.path("look.dng"));

    auto window = pf::Window::windowWithContentRect(pf::Rect(0, 0, 1580, 980), pf::TitledWindowMask);
    window->setTitle(std::string("RAW development ") + GetParam());
    auto content = std::make_shared<TevKV3View>(pf::Rect(0, 0, 1580, 980));
    content->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x1000006c));
    window->setContentView(content);
    KVRawDevControl control;
    // The sections in palette order under their titles, in two outline columns.
    double x = 0;
    const auto& views = control.sectionViews();
    // The 23 sections are split into 0 to 12 and 13 to 22, so that both columns fit the height of
    // the window.
    for (std::size_t first : {std::size_t(0), std::size_t(13)}) {
        const std::size_t last = first == 0 ? 13 : views.size();
        std::vector<std::shared_ptr<pf::View>> column(views.begin() + long(first), views.begin() + long(last));
        auto outline = ZRExtendedOutlineView::extOutlineViewWithFrame_expColumnNum_subviews(
            pf::Rect(x, 0, KVRawDevSectionView::kWidth, 980), int(column.size()), column);
        for (std::size_t i = 0; i < column.size(); ++i) {
            // i counts within the column while views holds all sections, hence first + i for the
            // title.
            outline->setExpColumnTitle_which(ZRLocalize::getLocalizeObject()->getLocalizedString(
                                                 KVRawDevControl::titleIDForSection(views[first + i]->sectionKey())),
                                             int(i));
            // The sections are opened before the outline's height is read below, since opening
            // them changes it.
            outline->expandColumnHeaders()[i]->expand();
        }
        // The origin is the lower left corner, so 980 minus the height puts the top of the column
        // at the top of the window.
        outline->setFrameOrigin(pf::Point(x, 980 - outline->frame().height()));
        content->addSubview(outline);
        for (const auto& v : column)
            pf::testing::expectFits(*v, std::string(GetParam()) + " " + static_cast<KVRawDevSectionView&>(*v).sectionKey());
        x += KVRawDevSectionView::kWidth + 4;
    }
    auto view = std::make_shared<KVRawDevView>(pf::Rect(x, 0, 1580 - x, 980));
    content->addSubview(view);
    // No development on attaching: picture mode and tone curve are set first, and updatePreview
    // then asks for the picture with both.
    attach(control, *view, o, false);
    control.pictureModeView()->userSetFieldValue("zrSettingValue", 5);
    control.toneCurveEditor()->setNormalizedPoints(ZRToneCurveView::kAllChannelsCurve, {{0, 0}, {0.4, 0.55}, {1, 1}});
    control.updatePreview();
    view->setShowHilite(true);
    view->setFocusFrameRects({pf::Rect(400, 250, 100, 100)});
    view->setVisibleFocusFrame(true);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return view->developmentCount() >= 1; }, 60));
    // Has to wait for the development, as there is no picture before it.
    control.toneCurveEditor()->setImage(ZRImageFromBitmap(view->tevImage()));
    EXPECT_TRUE(control.bwFilterView()->isFieldEnabled("zrSettingValue")) << "monotone offers its filters";
    // Clipped highlights of the right edge are marked red.
    int r = 0, g = 0, b = 0;
    // Three pixels from the right edge lies inside the clipped strip, which is 50 of 900 columns
    // wide.
    ASSERT_TRUE(view->getColorRed_green_blue_alpha_ofScreenImagePoint(&r, &g, &b, nullptr, pf::Point(view->screenImage()->pixelSize().width - 3, 10)));
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 0, 0}));
    // The navigator beside it and the progress dialog over the preview.
    view->setMagnificationForOriginal_adjustScroll(1.5, true);
    // The navigator is shared by the whole process, and so is the progress dialog. Both are put
    // away at the end and the target is cleared, so the run for the next design starts with
    // neither pointing at this view.
    KVNavigator* nav = KVNavigator::sharedNavigator();
    nav->setTargetView(view.get());
    nav->window()->setFrameOrigin(pf::Point(1300, 60));
    nav->showWindow();
    EXPECT_FALSE(nav->imageView()->visibleFrameRect().isEmpty()) << "the shown part is framed";
    KVAsyncProgressDialog::sharedDialog()->showWindowForView(view.get());
    EXPECT_TRUE(KVAsyncProgressDialog::sharedDialog()->isVisible());
    // The main loop keeps running during the hold, so the window goes on drawing. Text that is no
    // number reads as 0 and does not wait.
    if (const char* hold = std::getenv("LUMIO_SHOT_HOLD"))
        pf::testing::runMainLoopUntil([] { return false; }, std::atof(hold));
    KVAsyncProgressDialog::sharedDialog()->closeWindow();
    nav->hideWindow();
    nav->setTargetView(nullptr);
    // Changing the settings may have started another pass; it is stopped before control, procedure
    // and view go out of scope.
    view->stopDevelopmentThreadWithTimeout(10);
}

INSTANTIATE_TEST_SUITE_P(Designs, RawDevViewsLook, ::testing::Values("tsb", "tsb2"));

TEST_F(RawDevViewTest, TheNavigatorFramesTheShownPartAndMovesThePreview)
{
    // A small picture stands for a 4000 x 3000 original, so the checks below show that the
    // navigator works in original pixels and not in those of the picture.
    auto picture = ZRBitmap::create(400, 300, 3, 8);
    view->setTevImage(picture);
    view->setOriginalImageSize(pf::Size(4000, 3000));
    view->setMagnificationForOriginal_adjustScroll(0.5, false); // 2000 x 1500 in 400 x 300
    view->scrollRectToCenter(pf::Rect(2000, 1500, 0, 0));
    KVNavigator* nav = KVNavigator::sharedNavigator();
    ASSERT_EQ(nav, KVNavigator::sharedNavigator());
    nav->setTargetView(view.get());
    auto& d = pf::UserDefaults::standardUserDefaults();
    // The frame is stored as text, the way the navigator reads it. The stored values are put there
    // first, then the keys are named, and then the state is restored.
    d.setObject_forKey(pf::Value(pf::stringFromRect(pf::Rect(30, 40, 210, 170))), "TevUDRawNavigatorFrame");
    d.setBool_forKey(true, "TevUDRawShowNavigator");
    nav->setStateKeys("TevUDRawShowNavigator", "TevUDRawNavigatorFrame");
    ASSERT_TRUE(nav->restoreWindowState());
    EXPECT_EQ(nav->window()->frame(), pf::Rect(30, 40, 210, 170));
    // Saving starts after restoring, so that it is the user's showing, hiding and moving that is
    // written and not the set-up above.
    nav->startSavingState();
    nav->showWindow();
    EXPECT_TRUE(nav->isWindowVisible());
    // The navigator keeps no picture of its own and asks its target for one, so it follows the
    // preview without a second copy.
    EXPECT_EQ(nav->imageView()->image(), nullptr);
    EXPECT_EQ(view->navigatorScreenImage(), view->screenImage()) << "the navigator draws the preview's picture";

    // The shown part: 800 x 600 original points around the centre, framed to scale.
    const pf::Rect shown = view->navigatorVisibleImageRect();
    // 400 / 0.5 = 800 points are visible across, from 2000 - 400 = 1600.
    EXPECT_DOUBLE_EQ(shown.width(), 800);
    EXPECT_DOUBLE_EQ(shown.minX(), 1600);
    const pf::Rect picRect = nav->imageView()->pictureRect();
    const pf::Rect frame = nav->imageView()->visibleFrameRect();
    // As shares of the whole: 800 / 4000 = 0.2 in width, starting at 1600 / 4000 = 0.4.
    EXPECT_NEAR(frame.width() / picRect.width(), 0.2, 1e-9);
    EXPECT_NEAR((frame.minX() - picRect.minX()) / picRect.width(), 0.4, 1e-9);

    // A click at the navigator's top-left quarter centres the preview there.
    const pf::Point inNav(picRect.minX() + picRect.width() / 4, picRect.minY() + picRect.height() / 4);
    // Mouse events carry window coordinates; a null target view converts to those.
    const pf::Point inWindow = nav->imageView()->convertPoint_toView(inNav, nullptr);
    pf::Event click = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, inWindow, 0, nav->window().get());
    nav->imageView()->mouseDown(click);
    const pf::Rect moved = view->navigatorVisibleImageRect();
    // A quarter of 4000 x 3000 is the point (1000, 750), and the shown part is moved so that this
    // is its centre. There is room for it: 400 points to the left and 300 above are enough.
    EXPECT_NEAR(moved.midX(), 1000, 1e-6);
    EXPECT_NEAR(moved.midY(), 750, 1e-6);

    nav->hideWindow();
    EXPECT_FALSE(nav->isWindowVisible());
    // Hiding wrote the state, because saving was started above.
    EXPECT_FALSE(d.boolForKey("TevUDRawShowNavigator"));
    d.setObject_forKey(pf::Value("not a frame"), "TevUDRawNavigatorFrame");
    // Text that does not read as a frame is refused, and the caller learns that nothing was
    // restored.
    EXPECT_FALSE(nav->restoreWindowState());
    // A preview that goes leaves no target behind.
    view->removeFromSuperview();
    // The window's content view held the other reference, so the view is destroyed here and not
    // earlier. The navigator must notice this by itself.
    view.reset();
    EXPECT_EQ(nav->targetView(), nullptr);
    // TearDown stops the development of the fixture's view and needs one to call.
    view = std::make_shared<KVRawDevView>(pf::Rect(0, 0, 400, 300));
}

TEST_F(RawDevViewTest, ChoosingAnArtFilterFiltersThePreviewAndTheSaveChain)
{
    const Opened o = open(writeGrey(dir, "art.dng", 320, 240, 0.2));
    KVRawDevControl control;
    attach(control, *view, o);
    ASSERT_TRUE(developed(1));
    const double plain = warmth(view->tevImage());
    // The menu offers every mode the filter builds.
    ASSERT_TRUE(control.artFilterView()->isFieldEnabled("zrSettingType"));
    ASSERT_TRUE(control.artFilterView()->userSetFieldValue("zrSettingType", 36)); // vintage: warm
    ASSERT_TRUE(view->filterImage()->filterList()->filterWithID(kTevFilterArt));
    // There is no wait for a second development: the filter works on the picture already
    // developed, so the change must show as soon as the field is set.
    EXPECT_GT(warmth(view->tevImage()), plain * 1.1) << "the shown picture is filtered at once";
    EXPECT_FALSE(control.pictureModeView()->isFieldEnabled("zrSettingValue"));
    const pf::Value p = control.collectParametersFromControls();
    EXPECT_TRUE(p["zrApplyArtFilter"].boolValue());
    // The chain used for saving is built from the collected parameters, which shows that preview
    // and saved file get the same filter.
    auto chain = KVRawDevSaveChain::createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
        p, 0, o.property.get(), o.procedure.get(), 1);
    ASSERT_TRUE(chain);
    EXPECT_TRUE(chain->filterList()->filterWithID(kTevFilterArt));

    ASSERT_TRUE(control.artFilterView()->userSetFieldValue("zrSettingType", 0));
    EXPECT_FALSE(view->filterImage()->filterList()->filterWithID(kTevFilterArt));
    // Exactly equal and not just close: taking the filter away returns to the developed picture
    // itself, not to one with the effect calculated back.
    EXPECT_DOUBLE_EQ(warmth(view->tevImage()), plain);
}

// The full-size development as an export job of a real job manager: one job, a 16-bit
// TIFF of the full picture in the process's folder, handed to the view's delegate.
TEST_F(RawDevViewTest, FullResolutionIsDevelopedAsAnExportJob)
{
    const Opened o = open(writeGrey(dir, "full.dng", 320, 240, 0.3));
    KVRawDevControl control;
    attach(control, *view, o);
    ASSERT_TRUE(developed(1));
    // Keeps a copy of each item, so the checks can read it after the callback has returned.
    struct Delegate : KVRawDevViewDelegate {
        std::vector<KVRawDevExportItem> items;
        void rawDevView_showImageWithExportItem(KVRawDevView&, const KVRawDevExportItem& item) override
        {
            items.push_back(item);
        }
    } delegate;
    view->setDelegate(&delegate);
    TevExportJobManager manager;
    // A view that was never given a decoder has nothing to develop and must refuse instead of
    // adding a job that cannot end.
    EXPECT_FALSE(KVRawDevView().showHighResImageWithManager(manager)) << "no decoder";
    ASSERT_TRUE(view->showHighResImageWithManager(manager));
    EXPECT_EQ(manager.jobs().size(), 1u);
    // The result arrives through the main loop, so it has to run while the job is at work.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return !delegate.items.empty(); }, 60));
    const KVRawDevExportItem& item = delegate.items.front();
    EXPECT_TRUE(item.hasResult);
    EXPECT_EQ(item.resultCode, 0);
    EXPECT_EQ(item.sourcePath, o.property->path());
    EXPECT_EQ(std::filesystem::path(item.destinationPath).parent_path(), std::filesystem::path(KVRawDevView::highResJobFolder()));
    // Asks exiftool, which must be installed, so the file is judged by an outside reader. With -s3
    // it prints bare values, one to a line: width, height, and 16 bits for each of three samples.
    EXPECT_EQ(pf::testing::commandOutput("exiftool -s3 -ImageWidth -ImageHeight -BitsPerSample '" + item.destinationPath + "'"),
              "320\n240\n16 16 16");
    // The delegate is a local variable and the view lives until TearDown, so the view must let go
    // of it before the test ends.
    view->setDelegate(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(KVRawDevView::highResJobFolder(), ec);
}

// The trimming frame follows the control's area, scale and turns.
TEST_F(RawDevViewTest, TheTrimmingFrameFollowsAreaScaleAndTurns)
{
    struct Case {
        pf::Rect r;
        int angle;
        pf::Rect turned;
    };
    const pf::Size size(40, 30);
    // On a 40 x 30 picture, 90 puts x at 30 - 3 - 5 = 22 and y at the old x, 2, with the sides
    // exchanged. 180 gives 40 - 2 - 10 = 28 and 30 - 3 - 5 = 22. 270 gives x = 3, the old y, and y
    // = 28, and -90 must be the same turn.
    for (const Case& c : {Case{{2, 3, 10, 5}, 0, {2, 3, 10, 5}}, Case{{2, 3, 10, 5}, 90, {22, 2, 5, 10}},
                          Case{{2, 3, 10, 5}, 180, {28, 22, 10, 5}}, Case{{2, 3, 10, 5}, 270, {3, 28, 5, 10}},
                          Case{{2, 3, 10, 5}, -90, {3, 28, 5, 10}}})
        EXPECT_EQ(KVRawDevControl::rotateRect_angle_imageSize(c.r, c.angle, size), c.turned) << c.angle;
    const Opened o = open(writeGrey(dir, "trim.dng", 320, 240, 0.3));
    KVRawDevControl control;
    attach(control, *view, o);
    ASSERT_TRUE(developed(1));
    control.setArea(pf::Rect(20, 10, 100, 50));
    // Adjusting moves a frame that exists and does not make one, so the view still has none.
    control.adjustFrameObject();
    EXPECT_TRUE(view->trimmingFrameRect().isEmpty()) << "no frame before it is added";
    control.addTrimmingFrameObject();
    EXPECT_EQ(view->trimmingFrameRect(), pf::Rect(20, 10, 100, 50));
    // The area stays in its own pixels and the frame shown is area times scale: half of (20, 10,
    // 100, 50) is (10, 5, 50, 25).
    control.setScale(float(1.0 / 2));
    control.adjustFrameObject();
    EXPECT_EQ(view->trimmingFrameRect(), pf::Rect(10, 5, 50, 25));
    control.setScale(1);
    view->setAngle(90);
    control.setRotateAngle(90);
    // The area turns with the picture by the rule checked above: 240 - 10 - 50 = 180 across, the
    // old x of 20 down, and 50 x 100 in size.
    EXPECT_EQ(control.area(), pf::Rect(180, 20, 50, 100));
    control.removeTrimmingFrameObject();
    EXPECT_TRUE(view->trimmingFrameRect().isEmpty());
}

// Progress shows for large pictures, and for middle ones under the slow filters.
TEST(RawDevFilterImage, ShowsProgressForLargePicturesAndSlowFilters)
{
    struct Case {
        int w, h;
        int32_t filter; // 0: none
        bool progress;
    };
    // One million pixels show no progress even with the art filter, and 17 million show it without
    // a filter. In between, at 5 million, the filter decides: digital shift counts as slow and the
    // unsharp mask does not.
    for (const Case& c : {Case{1000, 1000, 0, false}, Case{1000, 1000, kTevFilterArt, false},
                          Case{2500, 2000, 0, false}, Case{2500, 2000, kTevFilterDigitalShift, true},
                          Case{2500, 2000, kTevFilterUnsharpMask, false}, Case{5000, 3400, 0, true}}) {
        KVFilterImage image;
        image.setFilterSrcImage(ZRBitmap::create(c.w, c.h, 3, 8));
        // The list is always set, and for filter 0 it stays empty, so the size alone decides in
        // those cases.
        auto list = std::make_shared<TevIPFilterList>();
        if (c.filter == kTevFilterArt)
            list->addFilter(std::make_shared<TevIPFilterArt>());
        else if (c.filter == kTevFilterDigitalShift)
            list->addFilter(std::make_shared<CTevIPFilterDigitalShift>());
        else if (c.filter == kTevFilterUnsharpMask)
            list->addFilter(std::make_shared<TevIPFilterUnsharpMask>());
        image.setFilterList(list);
        EXPECT_EQ(image.shouldShowProgress(), c.progress) << c.w << "x" << c.h << " filter " << c.filter;
    }
}
