// TevFeaturePointRun: the feature-point data of a face group or a person, a run
// of the helper's feature blobs, each written as its 32-bit little-endian length
// followed by its bytes. Two runs put together are a run, so a person's data
// grows by appending a group's.
#pragma once

#include "platform/Value.h"

#include <vector>

// The run with the blob appended (an empty blob is left out).
void TevFeaturePointRunAppend(pf::Data& run, const pf::Data& blob);
// The blobs of a run; a damaged tail (a length past the end) is dropped.
std::vector<pf::Data> TevFeaturePointRunBlobs(const pf::Data& run);
