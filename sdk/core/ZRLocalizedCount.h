// ZRLocalizedCount: a count in a localised text with its plural form.
//
// The table holds the text of a count under its ID ("%d files") and, where the
// language says one thing differently, under the ID with "_ONE" appended
// ("%d file"); the count fills the text's placeholder.
#pragma once

#include <cstdint>
#include <string>

std::string ZRLocalizedCount(const std::string& id, std::int64_t count);
