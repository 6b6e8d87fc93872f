// ZRUtilsMergeDictionary: the first dictionary with every entry of the second in it,
// each replacing the first's entry of the same key as a whole (a section is not
// merged key by key). An argument that is not a dictionary counts as an empty one.
#pragma once

#include "platform/Value.h"

pf::Value ZRUtilsMergeDictionary(const pf::Value& first, const pf::Value& second);
