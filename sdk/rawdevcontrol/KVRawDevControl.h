// KVRawDevControl: the development control. Its class operations convert between
// the three forms of a parameter set and apply a set to a RAW procedure.
//
// The batch form carries, besides the sections, the set's other top-level entries
// ("zrRotate", "zrSelectedMySettingsName", the preview's angle and shooting-setting
// mark) as the section "zrRawDevPluginInfo" of "zrBatchParams". A section's header
// state "zrStateApply" is the set's apply flag for the eight filter sections and
// YES for the others. The file-saver form marks the record with
// "zrRawDevFileSaverFormat" (holding the record's own "zrBatchParams");
// removeKVRawDevFileSaverFormat turns the record back.
//
// An instance is the control of one development function: the 23 section views
// (one per section, in palette order), the current file's procedure and image
// property, and the preview view it drives. Controls are collected into a
// parameter dictionary (collectParametersFromControls) and shown from one
// (setValueOfControlsWithParameters: sections absent keep their values). A change
// the user makes tells the delegate (rawDevControl_controlIsUpdated with the
// section key, then rawDevControlParameterIsChanged). adjustEnableOfControls
// enables each control only where it acts: the monotone filters with the monotone
// picture mode, manual values with manual modes, a filter's values while it is
// switched on, the camera's crop only for a file that records one, and the
// picture mode only while no art filter is chosen (an art filter takes its place).
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"
#include "sdk/imaging/ZRExifInfo.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TevRawProcedure;
class TevImgProperty;
class KVRawDevControl;
class KVRawDevSectionView;
class KVRawDevView;
class ZRToneCurveView;
namespace pf {
class TextField;
class View;
}

class KVRawDevControlDelegate {
public:
    virtual ~KVRawDevControlDelegate() = default;
    // A control of the section was changed by the user.
    virtual void rawDevControl_controlIsUpdated(KVRawDevControl&, const std::string& /*sectionKey*/) {}
    virtual void rawDevControlParameterIsChanged(KVRawDevControl&) {}
    // The control read the current file (after setImageFilePath).
    virtual void rawDevControlDidInit(KVRawDevControl&) {}
    // The path whose parameters the control should show; nullopt: does not answer.
    virtual std::optional<std::string> rawDevControlNeedEffectedFileParameters(KVRawDevControl&)
    {
        return std::nullopt;
    }
};

class KVRawDevControl : public pf::Object {
public:
    KVRawDevControl();
    ~KVRawDevControl() override;
    std::string className() const override { return "KVRawDevControl"; }

    // Set-up.
    void init() { initControls(); }
    void setDelegate(KVRawDevControlDelegate* d) { delegate_ = d; }
    KVRawDevControlDelegate* delegate() const { return delegate_; }
    void setPreviewView(KVRawDevView* view) { preview_ = view; }
    KVRawDevView* previewView() const { return preview_; }
    // Every control to its initial (neutral) state.
    void initControls();

    // The current file: all set to nil before a file is opened, then property,
    // decoder and path in this order; the path makes the control read the file.
    void setRawProc(const std::shared_ptr<TevRawProcedure>& procedure) { rawProc_ = procedure; }
    const std::shared_ptr<TevRawProcedure>& rawProc() const { return rawProc_; }
    void setImgProperty(const std::shared_ptr<TevImgProperty>& property) { property_ = property; }
    void setRawDecoder(const std::shared_ptr<TevRawProcedure>& decoder) { decoder_ = decoder; }
    bool rawDecoder() const { return decoder_ != nullptr; }
    bool imgProperty() const { return property_ != nullptr; }
    const std::shared_ptr<TevImgProperty>& currentImgProperty() const { return property_; }
    const std::shared_ptr<TevRawProcedure>& currentRawDecoder() const { return decoder_; }
    void setImageFilePath(const std::string& path);
    const std::string& imageFilePath() const { return path_; }

    // Section views.
    KVRawDevSectionView* viewWithParameterKey(const std::string& key) const;
    const std::vector<std::shared_ptr<KVRawDevSectionView>>& sectionViews() const { return views_; }
    KVRawDevSectionView* exposureBiasView() const { return viewWithParameterKey("zrExposureBias"); }
    KVRawDevSectionView* whiteBalanceView() const { return viewWithParameterKey("zrWhiteBalance"); }
    KVRawDevSectionView* resizeView() const { return viewWithParameterKey("zrResize"); }
    KVRawDevSectionView* pictureModeView() const { return viewWithParameterKey("zrPictureMode"); }
    KVRawDevSectionView* hilightShadowControlView() const { return viewWithParameterKey("zrHilightShadowControl"); }
    KVRawDevSectionView* contrastView() const { return viewWithParameterKey("zrContrast"); }
    KVRawDevSectionView* sharpnessView() const { return viewWithParameterKey("zrSharpness"); }
    KVRawDevSectionView* saturationView() const { return viewWithParameterKey("zrSaturation"); }
    KVRawDevSectionView* bwFilterView() const { return viewWithParameterKey("zrFilterEffect"); }
    KVRawDevSectionView* pictToneView() const { return viewWithParameterKey("zrPictTone"); }
    KVRawDevSectionView* noiseFilterView() const { return viewWithParameterKey("zrNoiseFilter"); }
    KVRawDevSectionView* colorSpaceView() const { return viewWithParameterKey("zrColorSpace"); }
    KVRawDevSectionView* levelsView() const { return viewWithParameterKey("zrLevels"); }
    KVRawDevSectionView* falseColorSuppressionView() const { return viewWithParameterKey("zrFalseColorSuppression"); }
    KVRawDevSectionView* colorAberrationView() const { return viewWithParameterKey("zrColorAberration"); }
    KVRawDevSectionView* distortionCancelView() const { return viewWithParameterKey("zrDistortion"); }
    KVRawDevSectionView* digitalShiftView() const { return viewWithParameterKey("zrDigitalShift"); }
    KVRawDevSectionView* shadingView() const { return viewWithParameterKey("zrShading"); }
    KVRawDevSectionView* unsharpMaskView() const { return viewWithParameterKey("zrUnsharpMask"); }
    KVRawDevSectionView* toneModeView() const { return viewWithParameterKey("zrToneMode"); }
    KVRawDevSectionView* trimmingView() const { return viewWithParameterKey("zrTrimming"); }
    KVRawDevSectionView* artFilterView() const { return viewWithParameterKey("zrArtFilter"); }
    KVRawDevSectionView* toneCurveView() const { return viewWithParameterKey("zrToneCurve"); }
    // The curve editor inside the tone-curve view.
    ZRToneCurveView* toneCurveEditor() const;

    // Parameters.
    pf::Value collectParametersFromControls() const;
    pf::Value collectParametersFromDistortionCancelControls() const { return collectSection("zrDistortion"); }
    pf::Value collectParametersFromShadingControls() const { return collectSection("zrShading"); }
    pf::Value collectParametersFromUnsharpMaskControls() const { return collectSection("zrUnsharpMask"); }
    pf::Value collectParametersFromToneCurveControls() const { return collectSection("zrToneCurve"); }
    pf::Value collectParametersFromTrimmingControls() const { return collectSection("zrTrimming"); }
    pf::Value collectParametersFromDigitalShiftControls() const { return collectSection("zrDigitalShift"); }
    pf::Value collectParametersFromPictureModeControls() const { return collectSection("zrPictureMode"); }
    // One section in a parameter dictionary ({key: section} and its apply flag).
    pf::Value collectSection(const std::string& key) const;
    void setValueOfControlsWithParameters(const pf::Value& parameters);
    // YES when the last parameters shown held values the controls cannot show.
    bool isUnknownParameterAvailable(const pf::Value& parameters) const;
    void adjustEnableOfControls();
    void updateHistoryPrevParams() { previous_ = collectParametersFromControls(); }
    const pf::Value& historyPrevParams() const { return previous_; }
    void setParameterIsChanged(bool on) { changed_ = on; }
    bool parameterIsChanged() const { return changed_; }
    // The sections that differ from the history's previous parameters, with the
    // multi-aspect trimming a file's first edit gave (below) when the trimming did not differ.
    pf::Value lastChangedParams() const;
    // The trimming of a multi-aspect file's first edit, carried with the next changes to
    // other files under its apply key with the flag, until the controls show another file.
    void setLastChangedMultiAspectTrimmingParams_applyKey_apply(const pf::Value& trimming, const std::string& applyKey,
                                                               bool apply);
    const pf::Value& lastChangedMultiAspectTrimmingParams() const { return lastMultiAspect_; }
    // The trimming view's aspect pop-up and its titles ("4:3", ...).
    static constexpr long kAspectPopUpTag = 351;
    std::vector<std::string> aspectTitles() const;
    // NO when the trimming section is on with a frame of no area: the filters stay as
    // they are until the frame has one.
    bool shouldApplyFiltersByTrimmingSetting(const pf::Value& parameters) const;
    // The parameters applied to the current procedure, then the preview redeveloped.
    void updatePreview();

    // The trimming frame over the preview: the area in full-size points of the
    // preview's turned picture, drawn at the scale of the shown picture once added.
    void setArea(const pf::Rect& area) { area_ = area; }
    const pf::Rect& area() const { return area_; }
    void setScale(float scale) { scale_ = scale > 0 ? scale : 1.0f; }
    float scale() const { return scale_; }
    void addTrimmingFrameObject();
    void removeTrimmingFrameObject();
    bool hasTrimmingFrameObject() const { return frameObject_; }
    // Gives the preview the frame at the current scale.
    void adjustFrameObject();
    // The preview turned by the angle (clockwise): the area turns with it.
    void setRotateAngle(int angle);
    // A rectangle of a picture of the size turned clockwise by the angle (a multiple of 90).
    static pf::Rect rotateRect_angle_imageSize(const pf::Rect& rect, int angle, const pf::Size& size);
    // The file's shooting settings shown again (as when the file was opened).
    void updateShootingSettingValue(const std::string& path);

    // A value field in a palette row's header that shows the camera's setting of the
    // section (empty without a file); a field made again for a key replaces the old.
    std::shared_ptr<pf::TextField> makeShootingSettingField_forKey(pf::View& header, const std::string& key);
    const std::map<std::string, std::shared_ptr<pf::TextField>>& shootingSettingFields() const { return fields_; }
    // The text a field shows for the section's value in the file's shooting settings.
    std::string shootingSettingText(const std::string& key) const;
    // A borderless, right-aligned 11-point value field across a header, centred.
    static std::shared_ptr<pf::TextField> makeValueFieldForColumnHeaderView(pf::View& header);
    // The row over the contrast, sharpness and saturation levels: one step down, the
    // shooting setting, one step up.
    const std::shared_ptr<pf::View>& contrastAdjustView() { return adjustView("zrContrast"); }
    const std::shared_ptr<pf::View>& sharpnessAdjustView() { return adjustView("zrSharpness"); }
    const std::shared_ptr<pf::View>& saturationAdjustView() { return adjustView("zrSaturation"); }
    // The picture-mode view's button that asks for a picture profile: it posts
    // "KVRawDevControlImportProfileNotification" (object: the control).
    static constexpr const char* kImportProfileNotification = "KVRawDevControlImportProfileNotification";
    pf::View* importProfileButton() const { return importButton_.get(); }

    // The exclusive rule between the art filter and the picture mode.
    void setExclusivePolicy(bool policy) { exclusivePolicy_ = policy; }
    bool exclusivePolicy() const { return exclusivePolicy_; }
    // The stored parameters with the exclusive keys ("zrArtFilter", "zrPictureMode")
    // of the new ones: a file whose finishing mode conflicts with an art filter
    // (mode 5 with picture mode 0, 7 or 8) takes them only under a YES policy.
    pf::Value applyExclusiveControlToParameters_withNewParameters_exifInfo(const pf::Value& stored,
                                                                          const pf::Value& newParameters,
                                                                          const ZRExifInfo* exif) const;
    // The preview's art filter (54) follows the art-filter view: replaced while a
    // mode is chosen, removed otherwise, and the preview filtered again.
    void updateArtFilterCorrectionFilter();
    bool isAttached() const { return decoder_ != nullptr && property_ != nullptr; }
    bool isApicalRaw() const;
    bool isHighResRaw() const;

    static constexpr std::size_t kSectionCount = 23;
    // The section keys in palette order.
    static const std::array<const char*, kSectionCount>& sectionKeys();
    // The eleven fixed edits of the image-edit function, in the order they run.
    static const std::array<const char*, 11>& fixedEditKeys();
    // The apply flag of a filter section ("zrApplyTrimming" for "zrTrimming"), or null.
    static const char* applyFlagForSection(const std::string& section);
    static constexpr const char* kInfoSection = "zrRawDevPluginInfo";
    static constexpr const char* kFileSaverMark = "zrRawDevFileSaverFormat";

    static pf::Value convertParametersToBatchFormat(const pf::Value& parameters);
    static pf::Value convertParametersToKVRawDevFileSaverFormat(const pf::Value& record);
    static void removeKVRawDevFileSaverFormat(pf::Value& record);
    // The parameter dictionary of an edit-cache record (the file-saver form's
    // "zrBatchParams"); nil when the record is not a dictionary.
    static pf::Value parametersOfRecord(const pf::Value& record);

    // An edit-cache record with a parameter set merged in: the set's sections and
    // header states replace those of the same keys, the others stay; the text
    // insertion and red-eye edits and the file-saver entries are taken out.
    static pf::Value recordWithParameters_mergedInto(const pf::Value& parameters, const pf::Value& record);

    static bool applyParameters_toRawProc_exifInfo(const pf::Value& parameters, TevRawProcedure& procedure,
                                                   const ZRExifInfo* exif);
    static bool validColorSpace_rawProc(int32_t colorSpace, const TevRawProcedure& procedure);
    // The art filters a file may be given ({mode, title ID}) in menu order.
    static const std::vector<std::pair<int32_t, const char*>>& artFilterModes();
    // The art modes the art filter builds (TevIPFilterArt) are valid for every file.
    static bool validArt_rawProc_exifInfo(int32_t mode, const TevRawProcedure* procedure, const ZRExifInfo* exif);

    // Test accessors: called only by tests.
    // The localisation ID of a section's title; null for an unknown key.
    static const char* titleIDForSection(const std::string& key);

private:
    void buildViews();
    void sectionChanged(KVRawDevSectionView& view, const std::string& field);
    const std::shared_ptr<pf::View>& adjustView(const std::string& key);
    void refreshShootingSettingFields();

    KVRawDevControlDelegate* delegate_ = nullptr;
    KVRawDevView* preview_ = nullptr;
    std::shared_ptr<TevRawProcedure> rawProc_, decoder_;
    std::shared_ptr<TevImgProperty> property_;
    std::string path_;
    std::vector<std::shared_ptr<KVRawDevSectionView>> views_;
    pf::Value previous_;
    pf::Value lastMultiAspect_;
    bool changed_ = false;
    bool exclusivePolicy_ = false;
    pf::Rect area_;
    float scale_ = 1.0f;
    bool frameObject_ = false;
    // The controls as the file was opened (its shooting settings).
    pf::Value shooting_;
    std::map<std::string, std::shared_ptr<pf::TextField>> fields_;
    std::map<std::string, std::shared_ptr<pf::View>> adjustViews_;
    std::shared_ptr<pf::View> importButton_;
};
