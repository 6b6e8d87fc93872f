// The image-edit function's fixed edits of an edit-cache record as filters.
//
// TevIPCreateFixedEditFilterList answers the filters of the record's sections among
// keys, in the order of keys, each only when its header state is applied (a
// missing state counts as applied); nullptr when none results. Built sections
// (fields are integers; a field of the wrong type reads as missing):
//   "zrEditBrightContrast" (ID 7)  "zrEditBrightness", "zrEditContrast": -100..100
//   "zrEditColorBalance"   (ID 8)  "zrEditRed", "zrEditGreen", "zrEditBlue": -100..100
//   "zrEditGamma"          (ID 9)  "value": gamma x 10, 1..50 (10 leaves the picture)
//   "zrEditAutoTone"       (ID 29) automatic tone correction from the picture
//   "zrEditHSL"            (ID 12) "zrEditHue" -180..180 degrees, "zrEditSaturation" and
//                                  "zrEditLightness" -100..100 (percent towards full or none)
//   "zrEditMonochromeSepia" (ID 18) "zrEditMonochromeSepiaMode": 1 monochrome, 2 sepia
//   "zrEditSharpnessBlur"  (ID 21) "value" -10..10: sharper above 0, softer below
//   "zrEditNoiseReduction" (ID 22) "value" 0..10: flat areas smoothed, edges kept
//   "zrEditColorFilter"    (ID 23) "zrEditColorFilterColor" 1 red, 2 orange, 3 yellow,
//                                  4 green, 5 blue, 6 purple; "zrEditColorFilterDensity" 0..100 (50)
//   "zrEditFisheye"        (ID 24) "value" -100..100: the centre bulges above 0, pinches below
//   "zrEditTilt"           (ID 25) "value" -450..450 tenths of a degree, clockwise, enlarged
//                                  so that no corner is left empty
#pragma once

#include "platform/Value.h"
#include "sdk/imaging/TevIPFilter.h"

#include <string>
#include <vector>

enum TevIPFixedEditFilterID : int32_t {
    kTevFilterBrightContrast = 7,
    kTevFilterColorBalance = 8,
    kTevFilterGamma = 9,
    kTevFilterHSL = 12,
    kTevFilterMonochromeSepia = 18,
    kTevFilterSharpnessBlur = 21,
    kTevFilterNoiseReduction = 22,
    kTevFilterColorFilter = 23,
    kTevFilterFisheye = 24,
    kTevFilterTilt = 25,
};

TevIPFilterListRef TevIPCreateFixedEditFilterList(const pf::Value& record, const std::vector<std::string>& keys);
