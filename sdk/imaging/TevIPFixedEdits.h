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
//   "zrEditMonochromeSepia" (ID 18) "zrEditMonochromeSepiaMode": 1 monochrome, 2 sepia
#pragma once

#include "platform/Value.h"
#include "sdk/imaging/TevIPFilter.h"

#include <string>
#include <vector>

enum TevIPFixedEditFilterID : int32_t {
    kTevFilterBrightContrast = 7,
    kTevFilterColorBalance = 8,
    kTevFilterGamma = 9,
    kTevFilterMonochromeSepia = 18,
};

TevIPFilterListRef TevIPCreateFixedEditFilterList(const pf::Value& record, const std::vector<std::string>& keys);
