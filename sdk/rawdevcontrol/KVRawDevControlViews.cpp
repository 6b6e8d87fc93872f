// The development control's instance side: its section views, collecting and
// showing parameters, enabling and the exclusive rule.
#include "sdk/rawdevcontrol/KVRawDevControl.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/TevIPArtFilter.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/rawdevcontrol/KVRawDevSectionView.h"
#include "sdk/rawdevcontrol/KVRawDevView.h"
#include "sdk/rawdevcontrol/TevImgProperty.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"
#include "sdk/ui/ZRSkinStaticTextField.h"
#include "sdk/ui/ZRToneCurveView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Kind = KVRawDevSectionView::Kind;
using Field = KVRawDevSectionView::Field;

// One row describes one section: the parameter key it is stored under, its title and its fields.
// buildViews turns the rows into views, and isUnknownParameterAvailable checks stored values
// against the same rows.
struct SectionDescription {
    const char* key;
    const char* titleID;
    const char* applyField; // the section's own on/off field, if it has one
    // The order of the fields matters beyond layout. adjustView steps the first one, and
    // adjustEnableOfControls reaches the art filter's pop-up as field 0 and the trimming's frame
    // type as field 1.
    std::vector<Field> fields;
};

// The last argument is the default, which also serves as the neutral value in adjustView. It comes
// after the real flag, so an integer slider with a default other than 0 has to spell out false
// first, as the white level does with false, 255.
Field slider(const char* key, const char* title, double min, double max, double step, bool real = false,
             double value = 0)
{
    return Field{key, Kind::Slider, title, min, max, step, real, value};
}
// A choice is stored by its value, not by its position in the list, so the values may have gaps.
// The zero range has no meaning here, because a pop-up's value is checked against its choices.
Field popup(const char* key, const char* title, std::vector<KVRawDevSectionView::Choice> choices, double value = 0)
{
    return Field{key, Kind::Popup, title, 0, 0, 1, false, value, std::move(choices)};
}
Field check(const char* key, const char* title, bool integerFlag = false)
{
    Field f{key, Kind::Check, title, 0, 1, 1, false, 0};
    f.integerFlag = integerFlag;
    return f;
}
// The range describes the field itself. isUnknownParameterAvailable range-checks sliders and does
// not judge number fields.
Field number(const char* key, const char* title, double min, double max)
{
    return Field{key, Kind::Number, title, min, max, 1, false, 0};
}

// The table is built at the first call and lives until the program ends, so the pointers handed
// out by descriptionOf and the literal keys stay valid. Its order is the order in which buildViews
// makes the views.
const std::vector<SectionDescription>& sections()
{
    // The numbers are what gets stored in parameters, and code below compares against some of them
    // directly: 2 for custom white balance, 5 for monotone, 1411 and 1431 to 1433 for distortion,
    // 1511 for shading. Changing one here means changing it there, and it alters how parameters
    // already stored are read.
    static const std::vector<SectionDescription> table = {
        {"zrExposureBias", "IDGZ_RAWDEV_EXPOSURE", nullptr,
         {slider("zrSettingValue", "IDGZ_RAWDEV_EV", -5, 5, 0.1, true)}},
        {"zrWhiteBalance", "IDGZ_RAWDEV_WHITE_BALANCE", nullptr,
         {popup("zrSettingValue", "IDGZ_RAWDEV_MODE",
                {{0, "IDGZ_RAWDEV_AS_SHOT"}, {1, "IDGZ_RAWDEV_AUTO"}, {2, "IDGZ_RAWDEV_CUSTOM"}}),
          slider("zrWhiteBalanceRedGain", "IDGZ_RAWDEV_RED_GAIN", 0.1, 10, 0.01, true, 1),
          slider("zrWhiteBalanceBlueGain", "IDGZ_RAWDEV_BLUE_GAIN", 0.1, 10, 0.01, true, 1)}},
        {"zrResize", "IDGZ_RAWDEV_RESIZE", "zrResizeApply",
         {check("zrResizeApply", "IDGZ_RAWDEV_RESIZE_ON"),
          number("zrResizeImageWidth", "IDGZ_RAWDEV_WIDTH", 0, ZRRawDevelopSettings::kMaxResizeSide),
          number("zrResizeImageHeight", "IDGZ_RAWDEV_HEIGHT", 0, ZRRawDevelopSettings::kMaxResizeSide)}},
        {"zrPictureMode", "IDGZ_RAWDEV_PICTURE_MODE", nullptr,
         {popup("zrSettingValue", "IDGZ_RAWDEV_MODE",
                {{0, "IDGZ_RAWDEV_NATURAL"}, {1, "IDGZ_RAWDEV_VIVID"}, {3, "IDGZ_RAWDEV_MUTED"},
                 {5, "IDGZ_RAWDEV_MONOTONE"}})}},
        {"zrHilightShadowControl", "IDGZ_RAWDEV_HILIGHT_SHADOW", nullptr,
         {slider("zrHilightValue", "IDGZ_RAWDEV_HILIGHT", -7, 7, 1),
          slider("zrShadowValue", "IDGZ_RAWDEV_SHADOW", -7, 7, 1)}},
        {"zrContrast", "IDGZ_RAWDEV_CONTRAST", nullptr, {slider("zrSettingValue", "IDGZ_RAWDEV_LEVEL", -5, 5, 1)}},
        {"zrSharpness", "IDGZ_RAWDEV_SHARPNESS", nullptr, {slider("zrSettingValue", "IDGZ_RAWDEV_LEVEL", -5, 5, 1)}},
        {"zrSaturation", "IDGZ_RAWDEV_SATURATION", nullptr,
         {slider("zrSettingValue", "IDGZ_RAWDEV_LEVEL", -5, 5, 1)}},
        {"zrFilterEffect", "IDGZ_RAWDEV_FILTER_EFFECT", nullptr,
         {popup("zrSettingValue", "IDGZ_RAWDEV_FILTER",
                {{0, "IDGZ_RAWDEV_NONE"}, {1, "IDGZ_RAWDEV_YELLOW"}, {2, "IDGZ_RAWDEV_ORANGE"}, {3, "IDGZ_RAWDEV_RED"},
                 {4, "IDGZ_RAWDEV_GREEN"}})}},
        {"zrPictTone", "IDGZ_RAWDEV_PICT_TONE", nullptr,
         {popup("zrSettingValue", "IDGZ_RAWDEV_TONE",
                {{0, "IDGZ_RAWDEV_NONE"}, {1, "IDGZ_RAWDEV_SEPIA"}, {2, "IDGZ_RAWDEV_BLUE"}, {3, "IDGZ_RAWDEV_PURPLE"},
                 {4, "IDGZ_RAWDEV_GREEN"}})}},
        {"zrNoiseFilter", "IDGZ_RAWDEV_NOISE_FILTER", nullptr,
         {popup("zrSettingValue", "IDGZ_RAWDEV_STRENGTH",
                {{0, "IDGZ_RAWDEV_OFF"}, {1, "IDGZ_RAWDEV_LOW"}, {2, "IDGZ_RAWDEV_STANDARD"}, {3, "IDGZ_RAWDEV_HIGH"}})}},
        {"zrColorSpace", "IDGZ_RAWDEV_COLOR_SPACE", nullptr,
         {popup("zrSettingValue", "IDGZ_RAWDEV_SPACE", {{0, "IDGZ_RAWDEV_SRGB"}, {2, "IDGZ_RAWDEV_ADOBE_RGB"}})}},
        {"zrLevels", "IDGZ_RAWDEV_LEVELS", nullptr,
         {slider("zrLevelsBlack", "IDGZ_RAWDEV_BLACK", 0, 254, 1),
          slider("zrLevelsWhite", "IDGZ_RAWDEV_WHITE", 1, 255, 1, false, 255)}},
        {"zrFalseColorSuppression", "IDGZ_RAWDEV_FALSE_COLOR", nullptr,
         {popup("zrSettingValue", "IDGZ_RAWDEV_SUPPRESSION", {{0, "IDGZ_RAWDEV_OFF"}, {1, "IDGZ_RAWDEV_ON"}})}},
        {"zrColorAberration", "IDGZ_RAWDEV_ABERRATION", nullptr,
         {slider("zrColorAberrationRed", "IDGZ_RAWDEV_RED_CYAN", -100, 100, 1, true),
          slider("zrColorAberrationBlue", "IDGZ_RAWDEV_BLUE_YELLOW", -100, 100, 1, true)}},
        {"zrDistortion", "IDGZ_RAWDEV_DISTORTION", "zrDistortionApply",
         {check("zrDistortionApply", "IDGZ_RAWDEV_CORRECT"),
          popup("zrDistortionType", "IDGZ_RAWDEV_METHOD", {{1411, "IDGZ_RAWDEV_LENS_DATA"}, {1412, "IDGZ_RAWDEV_MANUAL"}},
                1411),
          popup("zrDistortionManualMode", "IDGZ_RAWDEV_CORRECTION",
                {{1431, "IDGZ_RAWDEV_BARREL"}, {1432, "IDGZ_RAWDEV_TRAPEZOID"}, {1433, "IDGZ_RAWDEV_PARALLELOGRAM"}},
                1431),
          slider("zrDistortionManualParam", "IDGZ_RAWDEV_AMOUNT", -100, 100, 1),
          slider("zrDistortionManualTrapezoid", "IDGZ_RAWDEV_TRAPEZOID", -100, 100, 1, true),
          slider("zrDistortionManualParallelogram", "IDGZ_RAWDEV_PARALLELOGRAM", -100, 100, 1, true),
          check("zrDistortionManualUseLensData", "IDGZ_RAWDEV_USE_LENS_DATA")}},
        {"zrDigitalShift", "IDGZ_RAWDEV_DIGITAL_SHIFT", "zrDigitalShiftApply",
         {check("zrDigitalShiftApply", "IDGZ_RAWDEV_CORRECT"),
          popup("zrDigitalShiftDirection", "IDGZ_RAWDEV_DIRECTION",
                {{0, "IDGZ_RAWDEV_VERTICAL"}, {1, "IDGZ_RAWDEV_HORIZONTAL"}}),
          slider("zrDigitalShiftAngle", "IDGZ_RAWDEV_ANGLE", -45, 45, 1),
          slider("zrDigitalShiftPosition", "IDGZ_RAWDEV_POSITION", -100, 100, 1)}},
        {"zrShading", "IDGZ_RAWDEV_SHADING", "zrShadingApply",
         {check("zrShadingApply", "IDGZ_RAWDEV_CORRECT"),
          popup("zrShadingType", "IDGZ_RAWDEV_METHOD", {{1511, "IDGZ_RAWDEV_LENS_DATA"}, {1512, "IDGZ_RAWDEV_MANUAL"}},
                1511),
          slider("zrShadingManualParam", "IDGZ_RAWDEV_AMOUNT", -100, 100, 1)}},
        {"zrUnsharpMask", "IDGZ_RAWDEV_UNSHARP_MASK", "zrUnsharpMaskApply",
         {check("zrUnsharpMaskApply", "IDGZ_RAWDEV_APPLY"),
          slider("zrUnsharpMaskAmount", "IDGZ_RAWDEV_AMOUNT", 0, 500, 1, false, 100),
          slider("zrUnsharpMaskRadius", "IDGZ_RAWDEV_RADIUS", 0.1, 50, 0.1, true, 1.0),
          slider("zrUnsharpMaskThreshold", "IDGZ_RAWDEV_THRESHOLD", 0, 255, 1)}},
        {"zrToneMode", "IDGZ_RAWDEV_TONE_MODE", nullptr,
         {popup("zrSettingValue", "IDGZ_RAWDEV_MODE",
                {{0, "IDGZ_RAWDEV_AS_SHOT"}, {1, "IDGZ_RAWDEV_NORMAL_TONE"}, {4, "IDGZ_RAWDEV_AUTO_TONE"}})}},
        {"zrTrimming", "IDGZ_RAWDEV_TRIMMING", "zrTrimmingApply",
         {check("zrTrimmingApply", "IDGZ_RAWDEV_TRIM", true),
          popup("zrTrimmingType", "IDGZ_RAWDEV_FRAME", {{10, "IDGZ_RAWDEV_USER_FRAME"}}, 10),
          number("zrTrimmingX", "IDGZ_RAWDEV_LEFT", 0, 65535), number("zrTrimmingY", "IDGZ_RAWDEV_TOP", 0, 65535),
          number("zrTrimmingWidth", "IDGZ_RAWDEV_WIDTH", 0, 65535),
          number("zrTrimmingHeight", "IDGZ_RAWDEV_HEIGHT", 0, 65535),
          check("zrTrimmingFixAspectRatio", "IDGZ_RAWDEV_FIX_ASPECT")}},
        {"zrArtFilter", "IDGZ_RAWDEV_ART_FILTER", nullptr,
         {popup("zrSettingType", "IDGZ_RAWDEV_FILTER", {{0, "IDGZ_RAWDEV_OFF"}})}},
        {"zrToneCurve", "IDGZ_RAWDEV_TONE_CURVE", nullptr, {}},
    };
    return table;
}

// Returns null for a key that has no row. adjustEnableOfControls uses the result without a test,
// which holds because the keys it passes are literals that appear in the table.
const SectionDescription* descriptionOf(const std::string& key)
{
    for (const auto& d : sections())
        if (key == d.key)
            return &d;
    return nullptr;
}

// The tone-curve section: the curve editor over the picture's histogram, the
// channel it edits and a reset. Curves are kept as 0..1 points and stored in both
// integer forms (8 and 16 bits), all channels first, then red, green, blue.
class KVRawDevToneCurveSectionView final : public KVRawDevSectionView {
public:
    // The base gets an empty field list, so everything in this section is placed by layoutExtra.
    // That override checks editor_ but uses the channel pop-up and the reset button as well, so
    // relayout has to wait until all three exist. The base constructor cannot do it, since virtual
    // calls made there do not reach this class.
    KVRawDevToneCurveSectionView() : KVRawDevSectionView("zrToneCurve", {})
    {
        editor_ = std::make_shared<ZRToneCurveView>(pf::Rect(8, 0, kWidth - 16, 160));
        editor_->setAutoresizingMask(pf::ViewWidthSizable);
        addSubview(editor_);
        channel_ = std::make_shared<pf::PopUpButton>(pf::Rect(8, 0, 150, kRowHeight - 2));
        editor_->addHistogramOptionIntoPopUpButton(*channel_);
        addSubview(channel_);
        reset_ = std::make_shared<pf::Button>(pf::Rect(kWidth - 88, 0, 80, kRowHeight - 2));
        reset_->setTitle(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_RAWDEV_RESET"));
        reset_->setAutoresizingMask(pf::ViewMinXMargin);
        // The reset clears all four curves, not just the channel being edited. It reports the
        // change itself, under the same field name as a drag, so the control handles both alike.
        reset_->setHandler([this](pf::Control&) {
            editor_->resetAllCurves();
            notifyChanged("zrToneCurveNormalizedPoints16");
        });
        addSubview(reset_);
        // The observer is limited to this editor, so drags in another curve view are not taken for
        // changes here. The block holds a bare this, which is why the destructor has to remove the
        // token.
        token_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            kZRToneCurveViewUserDraggedNotification, editor_.get(),
            [this](const pf::Notification&) { notifyChanged("zrToneCurveNormalizedPoints16"); });
        relayout();
    }
    ~KVRawDevToneCurveSectionView() override { pf::NotificationCenter::defaultCenter().removeObserver(token_); }
    std::string className() const override { return "KVRawDevToneCurveSectionView"; }

    ZRToneCurveView* editor() const { return editor_.get(); }

    // Stored order (all, red, green, blue) to the editor's (red, green, blue, all).
    static int editorCurve(int stored) { return stored == 0 ? ZRToneCurveView::kAllChannelsCurve : stored - 1; }

    // Both forms are computed afresh from the editor's points, each curve as a flat x, y, x, y
    // list. The point (0.5, 0.25) becomes 128, 64 in the 8-bit form and 32768, 16384 in the 16-bit
    // form. The edit flag is set as soon as one curve is not the identity, and the control's
    // collectSection uses it as the section's apply flag.
    pf::Value collectSection() const override
    {
        pf::Array forms[2];
        bool edited = false;
        for (int stored = 0; stored < 4; ++stored) {
            const int c = editorCurve(stored);
            edited = edited || !editor_->isIdentity(c);
            for (int f = 0; f < 2; ++f) {
                const double scale = f == 0 ? 255.0 : 65535.0;
                pf::Array flat;
                for (const pf::Point& p : editor_->normalizedPoints(c)) {
                    flat.push_back(int64_t(std::lround(p.x * scale)));
                    flat.push_back(int64_t(std::lround(p.y * scale)));
                }
                forms[f].push_back(pf::Value(std::move(flat)));
            }
        }
        return pf::Dictionary{{"zrToneCurveEdit", edited},
                              {"zrToneCurveNormalizedPoints8", pf::Value(forms[0])},
                              {"zrToneCurveNormalizedPoints16", pf::Value(forms[1])}};
    }

    // The curves are reset first, so a channel the section lacks ends up reset instead of keeping
    // the previous picture's curve. The section is wrapped in a dictionary under its own key
    // because fromParameters reads a whole parameter set.
    void setSection(const pf::Value& section) override
    {
        editor_->resetAllCurves();
        // The 16-bit form is the precise one; the 8-bit form stands in without it.
        ZRRawDevelopSettings s = ZRRawDevelopSettings::fromParameters(pf::Dictionary{{"zrToneCurve", section}});
        // One form is chosen for all four curves, and the scale must go with it: dividing 8-bit
        // values by 65535 would squeeze the curve into the corner near zero.
        const bool has16 = section.isDictionary() && section["zrToneCurveNormalizedPoints16"].isArray();
        const auto& curves = has16 ? s.toneCurve16 : s.toneCurve8;
        const double scale = has16 ? 65535.0 : 255.0;
        for (int stored = 0; stored < 4; ++stored) {
            // Values beyond the scale are cut to 1, so an 8-bit 300 is shown as 1.0 and not as
            // 1.18.
            std::vector<pf::Point> points;
            for (const auto& p : curves[std::size_t(stored)])
                points.emplace_back(std::min(1.0, p.x / scale), std::min(1.0, p.y / scale));
            // A curve needs at least its two ends. With fewer points the channel stays as the
            // reset left it.
            if (points.size() >= 2)
                editor_->setNormalizedPoints(editorCurve(stored), points);
        }
    }

    // The section has no table fields, so the curves are all there is to put back.
    void resetToDefaults() override
    {
        if (editor_)
            editor_->resetAllCurves();
    }

protected:
    // Returns the height used below top, which is one row for the pop-up and the button, a gap of
    // 4 and the editor. The button keeps its own x, because its flexible left margin lets it
    // follow the right edge when the section gets wider.
    double layoutExtra(double top) override
    {
        if (!editor_)
            return 0;
        channel_->setFrameOrigin(pf::Point(8, top));
        reset_->setFrameOrigin(pf::Point(reset_->frame().minX(), top));
        editor_->setFrameOrigin(pf::Point(8, top + kRowHeight + 4));
        return kRowHeight + 4 + editor_->frame().height();
    }

private:
    std::shared_ptr<ZRToneCurveView> editor_;
    std::shared_ptr<pf::PopUpButton> channel_;
    std::shared_ptr<pf::Button> reset_;
    pf::ObserverToken token_;
};

// The trimming section: the frame's fields and, below them, the aspect pop-up the frame
// keeps while "keep the aspect ratio" is on. Choosing an aspect makes the frame's height
// follow its width (its width follow its height where the picture is too low), inside
// the picture; so does a change of either side. The section carries the pop-up's
// titles ("zrAspectArray") and the chosen one ("zrAspectSelection", also read as an
// index into the titles).
class KVRawDevTrimmingSectionView final : public KVRawDevSectionView {
public:
    struct Aspect {
        // Whole numbers keep the titles exact, such as "16:9". The ratio itself is worked out in
        // floating point where it is needed.
        int across, down;
    };
    // The position in this list is also the pop-up's item index and the meaning of a numeric
    // "zrAspectSelection". Reordering the list would make stored indexes point at other aspects.
    static const std::vector<Aspect>& aspects()
    {
        static const std::vector<Aspect> list = {{4, 3}, {3, 2}, {16, 9}, {1, 1}, {3, 4}, {2, 3}, {9, 16}};
        return list;
    }
    // The title is stored as well as shown, and setSection finds the choice again by comparing it.
    // Another format would stop stored titles from matching.
    static std::string titleOf(const Aspect& a) { return std::to_string(a.across) + ":" + std::to_string(a.down); }

    explicit KVRawDevTrimmingSectionView(std::vector<Field> fields)
        : KVRawDevSectionView("zrTrimming", std::move(fields))
    {
        label_ = std::make_shared<ZRSkinStaticTextField>(pf::Rect(8, 0, kLabelWidth, kRowHeight - 6));
        label_->setStringValue(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_RAWDEV_ASPECT"));
        addSubview(label_);
        popup_ = std::make_shared<pf::PopUpButton>(pf::Rect(kControlX, 0, 110, kRowHeight - 2));
        popup_->setTag(KVRawDevControl::kAspectPopUpTag);
        for (const Aspect& a : aspects())
            popup_->addItemWithTitle(titleOf(a));
        // A choice by the user counts as a change of width, so the width is kept where it fits and
        // the height follows. Nothing is reported when followAspect changes nothing, for example
        // while the aspect is not being kept.
        popup_->setHandler([this](pf::Control&) {
            if (!showing_ && followAspect("zrTrimmingWidth"))
                notifyChanged("zrAspectSelection");
        });
        addSubview(popup_);
        relayout();
    }
    std::string className() const override { return "KVRawDevTrimmingSectionView"; }

    pf::PopUpButton* aspectPopUp() const { return popup_.get(); }
    // The picture the frame stays in (oriented, full size); zero: no limit but the fields'.
    void setPictureSize(const pf::Size& s) { picture_ = s; }
    void setAspectEnabled(bool on)
    {
        popup_->setEnabled(on);
        label_->setEnabled(on);
    }

    // The other side of the frame follows the chosen aspect after a change of this side;
    // NO when nothing changed (no frame or the aspect not kept).
    bool followAspect(const std::string& changedField)
    {
        // The index is negative when no item is selected, and it must be ruled out before it is
        // used to index aspects().
        if (fieldValue("zrTrimmingFixAspectRatio").value_or(0) == 0 || popup_->indexOfSelectedItem() < 0)
            return false;
        const Aspect a = aspects()[std::size_t(popup_->indexOfSelectedItem())];
        const double x = fieldValue("zrTrimmingX").value_or(0), y = fieldValue("zrTrimmingY").value_or(0);
        // The room is measured from the frame's left and top to the picture's far edges, so the
        // frame's origin never moves here. With no picture size the limit is 65535, the same as
        // the number fields' maximum.
        const double maxW = picture_.width > 0 ? picture_.width - x : 65535, maxH = picture_.height > 0 ? picture_.height - y : 65535;
        double w = fieldValue("zrTrimmingWidth").value_or(0), h = fieldValue("zrTrimmingHeight").value_or(0);
        // An origin at or beyond the picture's edge leaves no room, and the frame is then left as
        // it is.
        if (maxW < 1 || maxH < 1)
            return false;
        // The height leads just when it is the side that was changed. For the width, the
        // keep-aspect box and the pop-up, the width leads: 3000 at 3:2 gives a height of 2000. A
        // width of 0 first takes all the room there is.
        if (changedField == "zrTrimmingHeight") {
            h = std::min(h, maxH);
            w = std::round(h * a.across / a.down);
        } else {
            if (w <= 0)
                w = maxW;
            w = std::min(w, maxW);
            h = std::round(w * a.down / a.across);
        }
        // Each limit sets its own side and works the other out again, so the aspect survives the
        // cut. In a 4000 x 3000 picture with the origin at 0, a width of 4000 at 1:1 asks for a
        // height of 4000 and ends as 3000 x 3000.
        if (h > maxH) {
            h = maxH;
            w = std::round(h * a.across / a.down);
        }
        // This is reached with a leading height at a wide aspect: 3000 at 16:9 asks for a width of
        // 5333, which is cut to 4000 and brings the height down to 2250.
        if (w > maxW) {
            w = maxW;
            h = std::round(w * a.down / a.across);
        }
        // A height of 0 gives a width of 0 and stops here, so neither field is written.
        if (w < 1 || h < 1)
            return false;
        setFieldValue("zrTrimmingWidth", w);
        setFieldValue("zrTrimmingHeight", h);
        return true;
    }

    // The aspect titles and the chosen title are added to what the base collects from the fields.
    // The choice is an empty string when no item is selected.
    pf::Value collectSection() const override
    {
        pf::Value section = KVRawDevSectionView::collectSection();
        pf::Array titles;
        for (const Aspect& a : aspects())
            titles.push_back(pf::Value(titleOf(a)));
        section.mutableDictionary()["zrAspectArray"] = pf::Value(std::move(titles));
        const long i = popup_ ? popup_->indexOfSelectedItem() : -1;
        section.mutableDictionary()["zrAspectSelection"] =
            pf::Value(i >= 0 ? titleOf(aspects()[std::size_t(i)]) : std::string());
        return section;
    }

    // While showing_ is set the pop-up's handler does nothing, so selecting an item for a stored
    // section cannot recompute its frame or report a change. The base fills the fields first,
    // because the nearest aspect is worked out from the width and height they then hold.
    void setSection(const pf::Value& section) override
    {
        showing_ = true;
        KVRawDevSectionView::setSection(section);
        long chosen = -1;
        // One branch makes a new value, so the conditional yields a temporary. Binding it to the
        // const reference keeps it alive until the method ends.
        const pf::Value& selection = section.isDictionary() ? section["zrAspectSelection"] : pf::Value();
        const long count = long(aspects().size());
        // A title that is not in the list, or a number outside it, leaves chosen at -1 and so
        // falls through to the nearest aspect.
        if (selection.isString()) {
            for (long i = 0; i < count; ++i)
                if (titleOf(aspects()[std::size_t(i)]) == selection.stringValue())
                    chosen = i;
        } else if (selection.isNumber() && selection.integerValue() >= 0 && selection.integerValue() < count) {
            chosen = long(selection.integerValue());
        }
        // Without a known choice, the aspect nearest the frame's.
        const double w = fieldValue("zrTrimmingWidth").value_or(0), h = fieldValue("zrTrimmingHeight").value_or(0);
        if (chosen < 0 && w > 0 && h > 0) {
            double best = 1e9;
            for (long i = 0; i < count; ++i) {
                const Aspect& a = aspects()[std::size_t(i)];
                // The logarithm measures how many times wider or narrower the frame is, so twice
                // as wide and half as wide are equally far away. A 1600 x 1000 frame is about
                // 0.065 from 3:2 and 0.105 from 16:9, so 3:2 is chosen.
                const double d = std::abs(std::log((w / h) / (double(a.across) / a.down)));
                if (d < best) {
                    best = d;
                    chosen = i;
                }
            }
        }
        // An empty frame with no known choice shows the first aspect, 4:3.
        popup_->selectItemAtIndex(chosen >= 0 ? chosen : 0);
        showing_ = false;
    }

    // The picture size is kept, since it belongs to the file and not to the settings.
    // adjustEnableOfControls sets it anew.
    void resetToDefaults() override
    {
        KVRawDevSectionView::resetToDefaults();
        if (popup_)
            popup_->selectItemAtIndex(0);
    }

protected:
    // Adds one row below the fields for the aspect. Until the pop-up exists there is nothing to
    // place and no height to claim.
    double layoutExtra(double top) override
    {
        if (!popup_)
            return 0;
        label_->setFrameOrigin(pf::Point(8, top + 3));
        popup_->setFrameOrigin(pf::Point(kControlX, top));
        return kRowHeight;
    }

private:
    std::shared_ptr<ZRSkinStaticTextField> label_;
    std::shared_ptr<pf::PopUpButton> popup_;
    // The limit followAspect keeps the frame within. adjustEnableOfControls renews it each time it
    // runs, and a zero side means that side is unlimited.
    pf::Size picture_;
    // True while setSection is filling the controls from a stored section.
    bool showing_ = false;
};

// A missing view or a field without a value counts as off.
bool isOn(const KVRawDevSectionView* v, const char* field)
{
    return v && v->fieldValue(field).value_or(0) != 0;
}

// Rounds instead of cutting off, so a value held as a double slightly below 1411 still compares
// equal to 1411. A missing view or value gives 0, which is also a real choice in several pop-ups,
// so the result cannot tell the two apart.
int valueOf(const KVRawDevSectionView* v, const char* field)
{
    return v ? int(std::lround(v->fieldValue(field).value_or(0))) : 0;
}

} // namespace

KVRawDevControl::KVRawDevControl() { buildViews(); }

KVRawDevControl::~KVRawDevControl() = default;

// Makes one view per table row and lets the tone curve and the trimming have their own classes. It
// runs from the constructor, so the enabling pass at its end has to work without a picture,
// property or decoder.
void KVRawDevControl::buildViews()
{
    for (const SectionDescription& d : sections()) {
        std::shared_ptr<KVRawDevSectionView> view;
        if (std::string(d.key) == "zrToneCurve")
            view = std::make_shared<KVRawDevToneCurveSectionView>();
        else if (std::string(d.key) == "zrTrimming")
            view = std::make_shared<KVRawDevTrimmingSectionView>(d.fields);
        else
            view = std::make_shared<KVRawDevSectionView>(d.key, d.fields);
        // All changes in the sections arrive at sectionChanged through this callback. It holds a
        // bare pointer to the control, so the control has to outlive any view that can still
        // report a change.
        view->changed = [this](KVRawDevSectionView& v, const std::string& field) { sectionChanged(v, field); };
        views_.push_back(view);
    }
    // The picture mode's last row: importing a picture profile.
    if (KVRawDevSectionView* mode = pictureModeView()) {
        // The frame is read before it grows: the button is placed just below the old height, and
        // the section then gets taller by one row and 4 points to hold it.
        const pf::Rect f = mode->frame();
        auto button = std::make_shared<pf::Button>(
            pf::Rect(KVRawDevSectionView::kControlX, f.height() + 2, 150, KVRawDevSectionView::kRowHeight));
        button->setTitle(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KL3_IMPORT_PROFILE"));
        button->setHandler([this](pf::Control&) {
            pf::NotificationCenter::defaultCenter().postNotificationName_object(kImportProfileNotification, this);
        });
        mode->setFrame(pf::Rect(f.minX(), f.minY(), f.width(), f.height() + KVRawDevSectionView::kRowHeight + 4));
        mode->addSubview(button);
        importButton_ = button;
    }
    adjustEnableOfControls();
}

const char* KVRawDevControl::titleIDForSection(const std::string& key)
{
    const SectionDescription* d = descriptionOf(key);
    return d ? d->titleID : nullptr;
}

// The views stay owned by views_, so the pointer is good as long as the control is. An unknown key
// gives null.
KVRawDevSectionView* KVRawDevControl::viewWithParameterKey(const std::string& key) const
{
    for (const auto& v : views_)
        if (v->sectionKey() == key)
            return v.get();
    return nullptr;
}

// The editor exists only in the tone curve's own class, so the general section view has to be cast
// back to it first.
ZRToneCurveView* KVRawDevControl::toneCurveEditor() const
{
    auto* v = dynamic_cast<KVRawDevToneCurveSectionView*>(toneCurveView());
    return v ? v->editor() : nullptr;
}

// The trimming is kept in the shape of a parameter set, a section with its apply flag beside it,
// so that lastChangedParams can merge it entry by entry. A value that is not a dictionary, or an
// empty key, forgets the one kept before.
void KVRawDevControl::setLastChangedMultiAspectTrimmingParams_applyKey_apply(const pf::Value& trimming,
                                                                             const std::string& applyKey, bool apply)
{
    if (!trimming.isDictionary() || applyKey.empty()) {
        lastMultiAspect_ = pf::Value();
        return;
    }
    lastMultiAspect_ = pf::Value(pf::Dictionary{{"zrTrimming", trimming}, {applyKey, pf::Value(apply)}});
}

std::vector<std::string> KVRawDevControl::aspectTitles() const
{
    auto* t = dynamic_cast<KVRawDevTrimmingSectionView*>(trimmingView());
    return t ? t->aspectPopUp()->itemTitles() : std::vector<std::string>{};
}

// The enabling comes last because it is derived from the values that were just reset. Clearing
// changed_ after the reset makes the fresh state count as unchanged.
void KVRawDevControl::initControls()
{
    lastMultiAspect_ = pf::Value();
    for (const auto& v : views_)
        v->resetToDefaults();
    changed_ = false;
    adjustEnableOfControls();
}

// The order matters. path_ is set first because updateShootingSettingValue ignores any other path.
// The controls then go to their defaults and take the file's own settings, and that state is kept
// in shooting_ before the delegate is told. Without a path, property or decoder, the shooting
// texts are cleared and the controls are left alone.
void KVRawDevControl::setImageFilePath(const std::string& path)
{
    path_ = path;
    shooting_ = pf::Value();
    if (path.empty() || !property_ || !decoder_) {
        refreshShootingSettingFields();
        return;
    }
    initControls();
    updateShootingSettingValue(path);
    shooting_ = collectParametersFromControls();
    refreshShootingSettingFields();
    updateHistoryPrevParams();
    if (delegate_)
        delegate_->rawDevControlDidInit(*this);
}

// Returns the section under its key and, where the section has one, its apply flag beside it. The
// flag comes from the section's own on/off field, from the curve's edit flag or from an art filter
// type other than 0. It is worked out before the section is moved into the result, since the
// curve's flag is read from it.
pf::Value KVRawDevControl::collectSection(const std::string& key) const
{
    const KVRawDevSectionView* v = viewWithParameterKey(key);
    if (!v)
        return pf::Value();
    pf::Dictionary out;
    pf::Value section = v->collectSection();
    if (const char* flag = applyFlagForSection(key)) {
        bool on = false;
        if (const SectionDescription* d = descriptionOf(key); d && d->applyField)
            on = isOn(v, d->applyField);
        else if (key == "zrToneCurve")
            on = zrparams::flag(&section, "zrToneCurveEdit").value_or(false);
        else if (key == "zrArtFilter")
            on = valueOf(v, "zrSettingType") != 0;
        out[flag] = on;
    }
    out[key] = std::move(section);
    return pf::Value(std::move(out));
}

pf::Value KVRawDevControl::collectParametersFromControls() const
{
    pf::Dictionary out;
    for (const auto& v : views_) {
        // Held in a local because the loop below walks the dictionary inside it. Looping directly
        // over the call's result could leave that dictionary destroyed before the first pass.
        const pf::Value section = collectSection(v->sectionKey());
        for (const auto& [k, value] : section.dictionaryValue())
            out[k] = value;
    }
    // The developer turns a picture by the negative of this (as it does for the
    // orientation's angle), so the preview's clockwise turn is stored negated.
    if (preview_)
        out["zrRotate"] = int64_t(-preview_->angle());
    return pf::Value(std::move(out));
}

// Sections missing from the parameters keep what their controls show. The apply flag is written
// after the section and so wins over it: a resize section that says on, next to a resize flag that
// says off, ends with the box cleared.
void KVRawDevControl::setValueOfControlsWithParameters(const pf::Value& parameters)
{
    if (!parameters.isDictionary())
        return;
    for (const auto& v : views_) {
        const pf::Value* section = zrparams::section(parameters, v->sectionKey().c_str());
        if (!section)
            continue;
        v->setSection(*section);
        // The record's apply flag (its header state) says whether the section is on.
        const SectionDescription* d = descriptionOf(v->sectionKey());
        const char* flag = applyFlagForSection(v->sectionKey());
        if (d && d->applyField && flag)
            if (auto on = zrparams::flag(&parameters, flag))
                v->setFieldValue(d->applyField, *on ? 1 : 0);
    }
    adjustEnableOfControls();
}

// Tells whether the controls would be unable to show a stored value: a slider value outside its
// range, such as a contrast of 6 where 5 is the end, or a pop-up value that is not listed. Missing
// values and values that are not numbers are passed over.
bool KVRawDevControl::isUnknownParameterAvailable(const pf::Value& parameters) const
{
    if (!parameters.isDictionary())
        return false;
    for (const SectionDescription& d : sections()) {
        const pf::Value* section = zrparams::section(parameters, d.key);
        if (!section)
            continue;
        for (const Field& f : d.fields) {
            const pf::Value& v = (*section)[f.key];
            if (!(v.isInteger() || v.isReal()))
                continue;
            const double x = v.isReal() ? v.realValue() : double(v.integerValue());
            if (f.kind == Kind::Slider && (x < f.min || x > f.max))
                return true;
            if (f.kind == Kind::Popup) {
                // The choices are taken from the view and not from the table, because
                // adjustEnableOfControls extends them. A trimming type of 12, for instance, is
                // known just while the view offers the camera's crop. The lookup finds a view
                // because buildViews made one for every row.
                const KVRawDevSectionView* view = viewWithParameterKey(d.key);
                bool listed = false;
                for (const auto& field : view->fields())
                    if (std::string(field.key) == f.key)
                        for (const auto& c : field.choices)
                            listed = listed || double(c.value) == x;
                if (!listed)
                    return true;
            }
        }
    }
    return false;
}

// Derives the enabled state from the present values, so it has to run after values are set. It
// also renews the art filter and frame type choices and the picture size that the trimming uses.
void KVRawDevControl::adjustEnableOfControls()
{
    auto* wb = whiteBalanceView();
    // The gains can be edited in custom mode alone. In the other modes they keep their values but
    // are disabled.
    const bool custom = valueOf(wb, "zrSettingValue") == 2;
    wb->setFieldEnabled("zrWhiteBalanceRedGain", custom);
    wb->setFieldEnabled("zrWhiteBalanceBlueGain", custom);

    // The art filter takes the picture mode's place; the monotone filters belong
    // to the monotone mode.
    auto* art = artFilterView();
    const bool artOn = valueOf(art, "zrSettingType") != 0;
    pictureModeView()->setFieldEnabled("zrSettingValue", !artOn);
    const bool monotone = !artOn && valueOf(pictureModeView(), "zrSettingValue") == 5;
    bwFilterView()->setFieldEnabled("zrSettingValue", monotone);
    pictToneView()->setFieldEnabled("zrSettingValue", monotone);

    // Off is offered in any case, and a mode is added when validArt_rawProc_exifInfo accepts it
    // for the present decoder and Exif data.
    std::vector<KVRawDevSectionView::Choice> arts = {{0, "IDGZ_RAWDEV_OFF"}};
    for (const auto& [mode, title] : artFilterModes())
        if (validArt_rawProc_exifInfo(mode, decoder_.get(), property_ ? property_->exif().get() : nullptr))
            arts.push_back({mode, title});
    if (arts.size() != art->fields()[0].choices.size())
        art->setChoices("zrSettingType", arts);
    // With nothing but Off to choose, the pop-up is disabled, unless a filter is still on, so that
    // the user can turn it off.
    art->setFieldEnabled("zrSettingType", arts.size() > 1 || artOn);

    // These are the rows with an on/off field of their own. That field stays enabled, as it is the
    // way to switch the section back on, and the rest follow it.
    for (const char* key : {"zrResize", "zrDigitalShift", "zrUnsharpMask", "zrDistortion", "zrShading", "zrTrimming"}) {
        auto* v = viewWithParameterKey(key);
        const char* applyField = descriptionOf(key)->applyField;
        const bool on = isOn(v, applyField);
        for (const Field& f : v->fields())
            if (std::string(f.key) != applyField)
                v->setFieldEnabled(f.key, on);
    }

    // This has to come after the general pass and only when the section is on, or it would enable
    // fields that pass has just disabled. Each manual correction has its own slider: with type
    // 1412 and mode 1432 the trapezoid slider is enabled and the other two are not.
    auto* dist = distortionCancelView();
    if (isOn(dist, "zrDistortionApply")) {
        const bool manual = valueOf(dist, "zrDistortionType") != 1411;
        const int mode = valueOf(dist, "zrDistortionManualMode");
        dist->setFieldEnabled("zrDistortionManualMode", manual);
        dist->setFieldEnabled("zrDistortionManualUseLensData", manual);
        dist->setFieldEnabled("zrDistortionManualParam", manual && mode == 1431);
        dist->setFieldEnabled("zrDistortionManualTrapezoid", manual && mode == 1432);
        dist->setFieldEnabled("zrDistortionManualParallelogram", manual && mode == 1433);
    }
    // The amount has a use with the manual method alone. As with the distortion, a section that is
    // off is left disabled.
    auto* shading = shadingView();
    if (isOn(shading, "zrShadingApply"))
        shading->setFieldEnabled("zrShadingManualParam", valueOf(shading, "zrShadingType") != 1511);

    // The camera's crop is offered for a file that records one; its frame is the
    // camera's, not the user's.
    auto* trim = trimmingView();
    const bool cameraCrop = property_ && property_->cropList().size() == 4;
    std::vector<KVRawDevSectionView::Choice> kinds = {{10, "IDGZ_RAWDEV_USER_FRAME"}};
    if (cameraCrop)
        kinds.push_back({12, "IDGZ_RAWDEV_CAMERA_CROP"});
    // The list is either the user's frame alone or both kinds, so comparing the lengths is enough
    // to see whether it has to be replaced.
    if (kinds.size() != trim->fields()[1].choices.size())
        trim->setChoices("zrTrimmingType", kinds);
    // With the camera's crop chosen, the frame's numbers are disabled, but the on/off box and the
    // type stay enabled so the user can go back to a frame of their own.
    const bool userFrame = isOn(trim, "zrTrimmingApply") && valueOf(trim, "zrTrimmingType") != 12;
    if (isOn(trim, "zrTrimmingApply") && !userFrame)
        for (const char* f : {"zrTrimmingX", "zrTrimmingY", "zrTrimmingWidth", "zrTrimmingHeight",
                              "zrTrimmingFixAspectRatio"})
            trim->setFieldEnabled(f, false);
    if (auto* t = dynamic_cast<KVRawDevTrimmingSectionView*>(trim)) {
        t->setAspectEnabled(userFrame && isOn(trim, "zrTrimmingFixAspectRatio"));
        // The frame is given in the upright picture, so the sides are swapped when the orientation
        // turns by 90 or 270 degrees: 6000 x 4000 becomes 4000 x 6000. Without a known size it
        // stays zero, which lifts the limit.
        pf::Size picture;
        if (property_ && property_->width() > 0 && property_->height() > 0) {
            picture = pf::Size(property_->width(), property_->height());
            const auto& exif = property_->exif();
            if (exif && ZRExifInfo::convertOrientationToAngle(uint16_t(exif->orientation())) % 180 != 0)
                picture = pf::Size(picture.height, picture.width);
        }
        t->setPictureSize(picture);
    }
}

// The old art filter is taken out before a new one goes in, so the list does not gather several,
// and mode 0 leaves none. The list is locked from filterListWithLock to unlockFilterList, so a
// return added between them would leave it locked. The preview is told of the change after the
// lock is released.
void KVRawDevControl::updateArtFilterCorrectionFilter()
{
    if (!preview_)
        return;
    const int mode = valueOf(artFilterView(), "zrSettingType");
    TevIPFilterListRef list = preview_->filterListWithLock();
    list->removeFilterWithID(kTevFilterArt);
    if (mode != 0 && validArt_rawProc_exifInfo(mode, decoder_.get(), property_ ? property_->exif().get() : nullptr)) {
        auto art = std::make_shared<TevIPFilterArt>();
        art->setArtType(mode);
        // The preview filters the file's pixels and turns them when it shows them.
        art->setImageAngle(preview_->angle());
        list->addFilter(art);
    }
    preview_->unlockFilterList();
    preview_->filterListIsChanged();
}

// The enabling runs first because it renews the picture size that followAspect works with. The
// frame is completed before anyone is told, so a delegate that collects the parameters sees both
// sides in agreement. With a delegate, redrawing is left to it; without one, the control updates
// the preview itself.
void KVRawDevControl::sectionChanged(KVRawDevSectionView& view, const std::string& field)
{
    adjustEnableOfControls();
    if (auto* t = dynamic_cast<KVRawDevTrimmingSectionView*>(&view);
        t && (field == "zrTrimmingWidth" || field == "zrTrimmingHeight" || field == "zrTrimmingFixAspectRatio"))
        t->followAspect(field);
    if (view.sectionKey() == "zrArtFilter")
        updateArtFilterCorrectionFilter();
    changed_ = true;
    if (delegate_) {
        delegate_->rawDevControl_controlIsUpdated(*this, view.sectionKey());
        delegate_->rawDevControlParameterIsChanged(*this);
    } else {
        updatePreview();
    }
}

// Returns the sections that differ from previous_, each with its apply flag so that the receiver
// also learns whether it is on. With no previous parameters, every section counts as changed.
pf::Value KVRawDevControl::lastChangedParams() const
{
    const pf::Value now = collectParametersFromControls();
    pf::Dictionary out;
    for (const char* key : sectionKeys()) {
        const pf::Value& a = now[key];
        const pf::Value* b = previous_.isDictionary() ? &previous_[key] : nullptr;
        if (b && *b == a)
            continue;
        out[key] = a;
        if (const char* flag = applyFlagForSection(key))
            out[flag] = now[flag];
    }
    // The remembered multi-aspect trimming fills in only when the trimming controls themselves did
    // not change, so a newer edit by the user is not overwritten.
    if (lastMultiAspect_.isDictionary() && !out.count("zrTrimming"))
        for (const auto& [k, v] : lastMultiAspect_.dictionaryValue())
            out[k] = v;
    return pf::Value(std::move(out));
}

// Without trimming there is nothing to wait for. With trimming on, the frame needs both a width
// and a height before the filters are applied.
bool KVRawDevControl::shouldApplyFiltersByTrimmingSetting(const pf::Value& parameters) const
{
    const ZRRawDevelopSettings s = ZRRawDevelopSettings::fromParameters(parameters);
    if (!s.trimmingOn)
        return true;
    return s.trimWidth > 0 && s.trimHeight > 0;
}

// The parameters have to be in the decoder before the preview receives it and development starts,
// or the thread would begin with the earlier settings.
void KVRawDevControl::updatePreview()
{
    if (!rawProc_ || !preview_)
        return;
    applyParameters_toRawProc_exifInfo(collectParametersFromControls(), *rawProc_,
                                       property_ ? property_->exif().get() : nullptr);
    preview_->setRawDecoder(rawProc_);
    preview_->runDevelopmentThread();
}

bool KVRawDevControl::isApicalRaw() const { return property_ && property_->isApical(); }
bool KVRawDevControl::isHighResRaw() const { return property_ && property_->isHighRes(); }

// Starts from a copy of the stored parameters and takes over at most the art filter and the
// picture mode; other new sections are ignored here. If the new parameters carry no picture mode,
// the stored one decides whether there is a conflict. Art type 3 with mode 0 on a file whose
// finishing mode is 5 leaves the stored set as it was, while the same type with mode 1 is written.
pf::Value KVRawDevControl::applyExclusiveControlToParameters_withNewParameters_exifInfo(const pf::Value& stored,
                                                                                       const pf::Value& newParameters,
                                                                                       const ZRExifInfo* exif) const
{
    pf::Value out = stored.isDictionary() ? stored : pf::Value(pf::Dictionary{});
    if (!newParameters.isDictionary())
        return out;
    const pf::Value* art = zrparams::section(newParameters, "zrArtFilter");
    const pf::Value* mode = zrparams::section(newParameters, "zrPictureMode");
    const pf::Value* storedMode = zrparams::section(out, "zrPictureMode");
    const int64_t artType = zrparams::integer(art, "zrSettingType").value_or(0);
    const int64_t pictureMode =
        zrparams::integer(mode ? mode : storedMode, "zrSettingValue").value_or(0);
    const bool conflicts = artType != 0 && (pictureMode == 0 || pictureMode == 7 || pictureMode == 8) && exif
                           && exif->finishingMode() == 5;
    // A conflicting file keeps its own art filter and picture mode unless the
    // user agreed to apply the art filter anyway.
    if (conflicts && !exclusivePolicy_)
        return out;
    // storedMode points into this same dictionary, so it has to be read before the writes below.
    auto& d = out.mutableDictionary();
    // A new section with type 0 is written too, with its flag off, which is how an art filter is
    // removed from the stored set.
    if (art) {
        d["zrArtFilter"] = *art;
        d["zrApplyArtFilter"] = artType != 0;
    }
    if (mode)
        d["zrPictureMode"] = *mode;
    return out;
}

// The path must still be the current one, so a late call for an earlier file cannot change the
// controls of the present one.
void KVRawDevControl::updateShootingSettingValue(const std::string& path)
{
    if (path.empty() || path != path_ || !decoder_)
        return;
    // The shooting settings the file records.
    int32_t space = 0;
    // The pop-up offers just 0 and 2, so any other recorded space is shown as 0. If the decoder
    // reports none, the control keeps its value.
    if (decoder_->defaultColorSpaceMode(&space))
        colorSpaceView()->setFieldValue("zrSettingValue", space == 2 ? 2 : 0);
    adjustEnableOfControls();
}

std::shared_ptr<pf::TextField> KVRawDevControl::makeValueFieldForColumnHeaderView(pf::View& header)
{
    const pf::Rect b = header.bounds();
    auto field = std::make_shared<pf::TextField>(pf::Rect(0, b.height() / 2 - 7, b.width() - 3, 14));
    field->setBezeled(false);
    field->setBordered(false);
    field->setEditable(false);
    field->setDrawsBackground(false);
    field->setFont(pf::Font::systemFontOfSize(11));
    field->setAlignment(pf::TextAlignment::Right);
    field->setAutoresizingMask(pf::ViewWidthSizable);
    header.addSubview(field);
    return field;
}

// There is one field per section key, so an earlier one is taken out of its header before the new
// one replaces it. An unknown key gives null and adds nothing.
std::shared_ptr<pf::TextField> KVRawDevControl::makeShootingSettingField_forKey(pf::View& header, const std::string& key)
{
    if (!viewWithParameterKey(key))
        return nullptr;
    if (auto old = fields_.find(key); old != fields_.end() && old->second)
        old->second->removeFromSuperview();
    auto field = makeValueFieldForColumnHeaderView(header);
    // The header's title stays readable left of the value.
    const pf::Rect f = field->frame();
    // Keeps the right half: in a header 200 wide the field is 197 wide at first and ends at x 98.5
    // with a width of 98.5. The resizing mask then has to change too, so that it stays at the
    // right edge instead of growing over the title.
    field->setFrame(pf::Rect(f.minX() + f.width() / 2, f.minY(), f.width() / 2, f.height()));
    field->setAutoresizingMask(pf::ViewMinXMargin);
    field->setStringValue(shootingSettingText(key));
    fields_[key] = field;
    return field;
}

// Shows the state kept when the file was opened, not what the controls hold now, so it stays the
// same while the user edits. Before a file is open the text is empty.
std::string KVRawDevControl::shootingSettingText(const std::string& key) const
{
    const KVRawDevSectionView* v = viewWithParameterKey(key);
    if (!v || !shooting_.isDictionary())
        return std::string();
    // The section's main field: its first pop-up, else its first slider or number.
    const KVRawDevSectionView::Field* main = nullptr;
    for (const auto& f : v->fields())
        if (f.kind == KVRawDevSectionView::Kind::Popup) {
            main = &f;
            break;
        }
    for (const auto& f : v->fields())
        if (!main && f.kind != KVRawDevSectionView::Kind::Check)
            main = &f;
    if (!main)
        return std::string();
    // A value missing from the kept state is replaced by the field's default. A pop-up value with
    // no matching choice is shown as a plain number further down.
    const pf::Value& stored = shooting_[key][main->key];
    const double value = stored.isNumber() ? stored.realValue() : main->value;
    if (main->kind == KVRawDevSectionView::Kind::Popup) {
        for (const auto& c : main->choices)
            if (double(c.value) == value)
                return ZRLocalize::getLocalizeObject()->getLocalizedString(c.titleID);
        return std::to_string(int64_t(value));
    }
    char buf[32];
    // The plus sign appears where the range also goes below zero, so that it sets the value apart
    // from a negative one. An exposure of 0.3 reads "+0.3" and 0 reads "0.0", while an unsharp
    // amount of 100, whose range starts at 0, reads "100".
    const char* format = main->real ? (main->min < 0 && value > 0 ? "+%.1f" : "%.1f")
                                    : (main->min < 0 && value > 0 ? "+%.0f" : "%.0f");
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

void KVRawDevControl::refreshShootingSettingFields()
{
    for (const auto& [key, field] : fields_)
        if (field)
            field->setStringValue(shootingSettingText(key));
}

// The view is made at the first request for a key and kept, so later calls return the same one. An
// unknown key gets an empty view, which is kept as well.
const std::shared_ptr<pf::View>& KVRawDevControl::adjustView(const std::string& key)
{
    auto& made = adjustViews_[key];
    if (made)
        return made;
    KVRawDevSectionView* section = viewWithParameterKey(key);
    made = std::make_shared<TevKV3View>(pf::Rect(0, 0, KVRawDevSectionView::kWidth, KVRawDevSectionView::kRowHeight + 4));
    if (!section)
        return made;
    // The buttons work on the section's first field, so the section has to have at least one.
    const KVRawDevSectionView::Field& level = section->fields().front();
    struct Step {
        const char* title;
        int direction; // 0: the shooting setting
    };
    const Step steps[] = {{"\u2212", -1}, {"IDGZ_RAWDEV_AS_SHOT", 0}, {"+", 1}};
    double x = KVRawDevSectionView::kControlX;
    for (const Step& s : steps) {
        const double w = s.direction == 0 ? 84 : 32;
        auto b = std::make_shared<pf::Button>(pf::Rect(x, 2, w, KVRawDevSectionView::kRowHeight));
        // Just the middle title is a string ID; the two signs are shown as they are.
        b->setTitle(s.direction == 0 ? ZRLocalize::getLocalizeObject()->getLocalizedString(s.title) : s.title);
        const std::string fieldKey = level.key;
        const double step = level.step, lo = level.min, hi = level.max, neutral = level.value;
        const int direction = s.direction;
        // The handler runs long after this method has returned, so it holds copies of the numbers
        // and keys and looks the view up again at each press.
        b->setHandler([this, key, fieldKey, step, lo, hi, neutral, direction](pf::Control&) {
            KVRawDevSectionView* v = viewWithParameterKey(key);
            if (!v)
                return;
            double target = neutral;
            if (direction == 0) {
                const pf::Value& shot = shooting_[key][fieldKey];
                target = shot.isNumber() ? shot.realValue() : neutral;
            } else {
                // Steps from the present value and stops at the ends of the range: a contrast of 5
                // plus 1 is cut back to 5.
                target = std::clamp(v->fieldValue(fieldKey).value_or(neutral) + direction * step, lo, hi);
            }
            v->userSetFieldValue(fieldKey, target);
        });
        made->addSubview(b);
        x += w + 4;
    }
    return made;
}

// The size is the picture's before the turn. In a 400 x 300 picture, the rectangle at (10, 20)
// sized 100 x 50 turned by 90 moves to (230, 10) and is 50 x 100. Negative angles are brought into
// 0 to 359 first, so -90 is handled as 270, and an angle that is not a quarter turn leaves the
// rectangle unchanged.
pf::Rect KVRawDevControl::rotateRect_angle_imageSize(const pf::Rect& r, int angle, const pf::Size& size)
{
    const double W = size.width, H = size.height;
    switch (((angle % 360) + 360) % 360) {
    case 90:
        return pf::Rect(H - r.maxY(), r.minX(), r.height(), r.width());
    case 180:
        return pf::Rect(W - r.maxX(), H - r.maxY(), r.width(), r.height());
    case 270:
        return pf::Rect(r.minY(), W - r.maxX(), r.height(), r.width());
    default:
        return r;
    }
}

void KVRawDevControl::addTrimmingFrameObject()
{
    frameObject_ = true;
    adjustFrameObject();
}

// The preview gets an empty rectangle, but area_ is kept, so adding the frame object again brings
// back the same frame.
void KVRawDevControl::removeTrimmingFrameObject()
{
    frameObject_ = false;
    if (preview_)
        preview_->setTrimmingFrameRect(pf::Rect());
}

void KVRawDevControl::adjustFrameObject()
{
    if (!preview_ || !frameObject_)
        return;
    // The preview draws in full-size points; a picture shown at another scale (an
    // edit cache at a sub-sampling) has its frame in the shown picture's points.
    const double s = scale_;
    // area_ itself stays in full-size points and is scaled for display alone, so a frame starting
    // at 100 is drawn at 50 with a scale of 0.5 and repeated calls do not add up.
    preview_->setTrimmingFrameRect(pf::Rect(area_.minX() * s, area_.minY() * s, area_.width() * s, area_.height() * s));
}

// The angle is the turn just made, not the total, and the preview must already hold the new total.
// Subtracting the turn gives the angle before it: a total of 180 after a turn of 90 means the
// picture stood at 90, so its sides are swapped before the frame is turned within it.
void KVRawDevControl::setRotateAngle(int angle)
{
    if (preview_ && !area_.isEmpty()) {
        // The size of the picture before this turn, in the preview's turned points.
        pf::Size size = preview_->originalImageSize();
        const int before = ((preview_->angle() - angle) % 360 + 360) % 360;
        if (before % 180 != 0)
            size = pf::Size(size.height, size.width);
        area_ = rotateRect_angle_imageSize(area_, angle, size);
    }
    adjustFrameObject();
}
