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
#pragma once

#include "platform/Value.h"
#include "sdk/imaging/ZRExifInfo.h"

#include <array>
#include <optional>
#include <string>

class TevRawProcedure;

class KVRawDevControl {
public:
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
    // Art filters are not built: no mode is valid.
    static bool validArt_rawProc_exifInfo(int32_t mode, const TevRawProcedure* procedure, const ZRExifInfo* exif);
};
