/*
 * Converts development parameters between a flat set, where sections and apply flags lie side by
 * side, and batch records, where the flags live in a separate header dictionary. The section list
 * and the flag table drive both directions, so a section missing from them is not converted. The
 * file-saver conversion keeps the record's former parameters under a mark, and the removal uses
 * that mark to restore them with the current values laid over. The remaining functions merge a
 * flat set into a record or turn it into settings for a RAW procedure.
 */
#include "sdk/rawdevcontrol/KVRawDevControl.h"

#include "sdk/core/ZRUtilsDictionary.h"
#include "sdk/imaging/TevIPArtFilter.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"

#include <cstring>

namespace {
// Top-level entries that are neither sections nor apply flags; the batch form collects them in its
// info section.
const char* const kInfoKeys[] = {"zrRotate", "zrSelectedMySettingsName", "zrRawDevPluginPreviewAngle",
                                 "zrRawDevPluginPreviewParameterIsShootingSetting"};
} // namespace

const std::array<const char*, KVRawDevControl::kSectionCount>& KVRawDevControl::sectionKeys()
{
    static const std::array<const char*, kSectionCount> keys = {
        "zrExposureBias", "zrWhiteBalance", "zrResize", "zrPictureMode", "zrHilightShadowControl", "zrContrast",
        "zrSharpness", "zrSaturation", "zrFilterEffect", "zrPictTone", "zrNoiseFilter", "zrColorSpace", "zrLevels",
        "zrFalseColorSuppression", "zrColorAberration", "zrDistortion", "zrDigitalShift", "zrShading",
        "zrUnsharpMask", "zrToneMode", "zrTrimming", "zrArtFilter", "zrToneCurve"};
    return keys;
}

const std::array<const char*, 11>& KVRawDevControl::fixedEditKeys()
{
    static const std::array<const char*, 11> keys = {
        "zrEditBrightContrast", "zrEditColorBalance", "zrEditGamma", "zrEditAutoTone", "zrEditHSL",
        "zrEditMonochromeSepia", "zrEditSharpnessBlur", "zrEditNoiseReduction", "zrEditColorFilter",
        "zrEditFisheye", "zrEditTilt"};
    return keys;
}

// Null means that the section has no switch, and the batch form then marks it as applied.
const char* KVRawDevControl::applyFlagForSection(const std::string& section)
{
    static const std::pair<const char*, const char*> flags[] = {
        {"zrDistortion", "zrApplyDistortionCancel"}, {"zrShading", "zrApplyShading"},
        {"zrUnsharpMask", "zrApplyUnsharpMask"},     {"zrToneCurve", "zrApplyToneCurve"},
        {"zrResize", "zrApplyResize"},               {"zrTrimming", "zrApplyTrimming"},
        {"zrDigitalShift", "zrApplyDigitalShift"},   {"zrArtFilter", "zrApplyArtFilter"}};
    for (const auto& [s, f] : flags)
        if (section == s)
            return f;
    return nullptr;
}

// Input that is not a dictionary still gives a well-formed result, with both inner dictionaries
// empty.
pf::Value KVRawDevControl::convertParametersToBatchFormat(const pf::Value& parameters)
{
    pf::Dictionary params, header;
    if (parameters.isDictionary()) {
        const auto& p = parameters.dictionaryValue();
        for (const char* key : sectionKeys()) {
            auto it = p.find(key);
            // Absent sections get no entry at all, so a later merge leaves the record's own values
            // for them alone.
            if (it == p.end() || !it->second.isDictionary())
                continue;
            params[key] = it->second;
            bool apply = true;
            if (const char* flag = applyFlagForSection(key))
                apply = zrparams::flag(&parameters, flag).value_or(false);
            header[key] = pf::Dictionary{{"zrStateOpen", false}, {"zrStateApply", apply}};
        }
        pf::Dictionary info;
        for (const char* key : kInfoKeys)
            if (auto it = p.find(key); it != p.end())
                info[key] = it->second;
        if (!info.empty())
            params[kInfoSection] = info;
    }
    return pf::Dictionary{{"zrBatchParams", params}, {"zrBatchHeaderState", header}};
}

pf::Value KVRawDevControl::convertParametersToKVRawDevFileSaverFormat(const pf::Value& record)
{
    if (!record.isDictionary())
        return pf::Value();
    // Working on a copy keeps the record's other entries in the result and leaves the caller's
    // record unchanged.
    pf::Value out = record;
    const pf::Value* batch = zrparams::section(record, "zrBatchParams");
    const pf::Value* header = zrparams::section(record, "zrBatchHeaderState");
    pf::Dictionary params;
    for (const char* key : sectionKeys()) {
        const pf::Value* sec = batch ? zrparams::section(*batch, key) : nullptr;
        if (!sec)
            continue;
        params[key] = *sec;
        if (const char* flag = applyFlagForSection(key)) {
            const pf::Value* state = header ? zrparams::section(*header, key) : nullptr;
            // The flag comes from the header state and is written even when no state is found, as
            // false. Sections without a switch lose their header state in this flat form.
            params[flag] = zrparams::flag(state, "zrStateApply").value_or(false);
        }
    }
    if (const pf::Value* info = batch ? zrparams::section(*batch, kInfoSection) : nullptr)
        for (const auto& [k, v] : info->dictionaryValue())
            params[k] = v;
    // The record's own sections (the image-edit function's among them) ride along.
    out.mutableDictionary()[kFileSaverMark] = batch ? *batch : pf::Value(pf::Dictionary{});
    // The flat set replaces the sections only in the copy. The mark set just before keeps the
    // original ones, including entries such as "zrEditGamma" that the loop over the sections does
    // not carry over.
    out.mutableDictionary()["zrBatchParams"] = params;
    return out;
}

// Works in place, and a record without the mark is left exactly as it is.
void KVRawDevControl::removeKVRawDevFileSaverFormat(pf::Value& record)
{
    if (!record.isDictionary())
        return;
    auto& d = record.mutableDictionary();
    auto mark = d.find(kFileSaverMark);
    if (mark == d.end())
        return;
    // The saved parameters are copied out before the erase, because the entry they are read from
    // goes away with it.
    pf::Dictionary params = mark->second.isDictionary() ? mark->second.dictionaryValue() : pf::Dictionary{};
    d.erase(mark);
    // The file-saver form's parameters go back to sections and header states.
    auto it = d.find("zrBatchParams");
    if (it == d.end() || !it->second.isDictionary())
        return;
    // The flat set may have been changed since the conversion, so it is converted afresh and laid
    // over the saved parameters. Sections present in it win; saved entries it does not contain,
    // such as the image edits, stay.
    pf::Value batch = convertParametersToBatchFormat(it->second);
    for (const auto& [k, v] : batch["zrBatchParams"].dictionaryValue())
        params[k] = v;
    d["zrBatchParams"] = params;
    pf::Dictionary header = d["zrBatchHeaderState"].isDictionary() ? d["zrBatchHeaderState"].dictionaryValue()
                                                                   : pf::Dictionary{};
    // Header states are overlaid the same way, so states of entries outside the section list
    // survive.
    for (const auto& [k, v] : batch["zrBatchHeaderState"].dictionaryValue())
        header[k] = v;
    d["zrBatchHeaderState"] = header;
}

pf::Value KVRawDevControl::parametersOfRecord(const pf::Value& record)
{
    // The conversion does the work of folding header states back into flags; only its flat part is
    // returned.
    pf::Value converted = convertParametersToKVRawDevFileSaverFormat(record);
    return converted.isDictionary() ? converted["zrBatchParams"] : pf::Value();
}

pf::Value KVRawDevControl::recordWithParameters_mergedInto(const pf::Value& parameters, const pf::Value& record)
{
    // Anything that is not a dictionary counts as empty, so a nil record yields a new record
    // holding just the given parameters.
    auto dictionaryOf = [](const pf::Value& v) { return v.isDictionary() ? v.dictionaryValue() : pf::Dictionary{}; };
    pf::Dictionary rec = dictionaryOf(record);
    pf::Dictionary params = dictionaryOf(rec["zrBatchParams"]);
    pf::Dictionary header = dictionaryOf(rec["zrBatchHeaderState"]);
    const pf::Value batch = convertParametersToBatchFormat(parameters);
    params = ZRUtilsMergeDictionary(pf::Value(std::move(params)), batch["zrBatchParams"]).dictionaryValue();
    header = ZRUtilsMergeDictionary(pf::Value(std::move(header)), batch["zrBatchHeaderState"]).dictionaryValue();
    // Both dictionaries are cleared of these keys, so no header state remains without its section.
    for (const char* key : {"zrEditInsertText", "zrEditRedEye"}) {
        params.erase(key);
        header.erase(key);
    }
    rec["zrBatchHeaderState"] = header;
    rec["zrBatchParams"] = params;
    pf::Value out(rec);
    // For a record without the file-saver mark this changes nothing.
    removeKVRawDevFileSaverFormat(out);
    return out;
}

bool KVRawDevControl::validColorSpace_rawProc(int32_t colorSpace, const TevRawProcedure& procedure)
{
    return procedure.isValidInterface() && (colorSpace == 0 || colorSpace == 1 || colorSpace == 2);
}

const std::vector<std::pair<int32_t, const char*>>& KVRawDevControl::artFilterModes()
{
    // The mode numbers have gaps, so a position in this list is not a mode: the fourth entry is
    // mode 5.
    static const std::vector<std::pair<int32_t, const char*>> modes = {
        {1, "IDGZ_RAWDEV_ART_POP"},     {2, "IDGZ_RAWDEV_ART_SOFT_FOCUS"}, {3, "IDGZ_RAWDEV_ART_PALE"},
        {5, "IDGZ_RAWDEV_ART_GRAINY"},  {6, "IDGZ_RAWDEV_ART_PIN_HOLE"},   {9, "IDGZ_RAWDEV_ART_DIORAMA"},
        {36, "IDGZ_RAWDEV_ART_VINTAGE"}};
    return modes;
}

bool KVRawDevControl::validArt_rawProc_exifInfo(int32_t mode, const TevRawProcedure*, const ZRExifInfo*)
{
    return TevIPFilterArt::isSupportedMode(mode);
}

bool KVRawDevControl::applyParameters_toRawProc_exifInfo(const pf::Value& parameters, TevRawProcedure& procedure,
                                                         const ZRExifInfo*)
{
    // A procedure without a valid interface is left untouched, and the caller learns it from the
    // false result.
    if (!procedure.isValidInterface())
        return false;
    ZRRawDevelopSettings s = ZRRawDevelopSettings::fromParameters(parameters);
    const pf::Value* cs = zrparams::section(parameters, "zrColorSpace");
    auto value = zrparams::integer(cs, "zrSettingValue");
    // A missing colour space or one outside 0 to 2, say 3, is replaced by a value derived from the
    // procedure's default; a valid one stays as fromParameters read it.
    if (!value || !validColorSpace_rawProc(int32_t(*value), procedure)) {
        int32_t fallback = 0;
        procedure.defaultColorSpaceMode(&fallback);
        // Only a default of 2 is taken over. Any other default, 1 included, becomes 0, although 1
        // is accepted when the parameters ask for it.
        s.colorSpace = fallback == 2 ? 2 : 0;
    }
    // The settings are handed over last, once the colour space has been settled.
    procedure.setSettings(s);
    return true;
}
