// ZRUtilsGetLocalizedDateFormatString: the user's date format as a pattern of
// d, M and y letters ("M/d/yy", "dd.MM.yy", "yyyy-MM-dd"), from the locale the
// user chose for dates (LC_TIME). Kind 1 is the short numeric date. Other kinds
// give the same pattern.
//
// ZRUtilsFormatDateComponentsWithPattern renders year, month and day with such a
// pattern: a run of one or two letters gives the number (two padded), "yy" the
// last two digits of the year, three or more y the whole year; other characters
// are copied.
#pragma once

#include <string>

std::string ZRUtilsGetLocalizedDateFormatString(int kind);
// The pattern of a strftime date format ("%m/%d/%y" gives "MM/dd/yy").
std::string ZRUtilsDateFormatPatternWithStrftimeFormat(const std::string& format);
std::string ZRUtilsFormatDateComponentsWithPattern(const std::string& pattern, int year, int month, int day);
