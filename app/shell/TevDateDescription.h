// TevDateDescription: the form in which the settings keep a moment ("2026-12-27
// 12:30:00 +0000", written in UTC), and its reading back (any "+hhmm"/"-hhmm" offset).
#pragma once

#include <ctime>
#include <optional>
#include <string>

std::string TevDateDescription(std::time_t t);
std::optional<std::time_t> TevParseDateDescription(const std::string& s);
