// What the cache clearings share: texts of the localisation table and the
// progress dialog that follows a worker's published counts.
#pragma once

#include <memory>
#include <string>

class ZRProgress2DlgController;
class TevGeneralProgressUserInfo;

// The table's text of an ID (the ID itself without a table).
std::string TevCacheClearLocalized(const std::string& id);
// The same with the table's escapes replaced.
std::string TevCacheClearLocalizedEscaped(const std::string& id);
// A progress dialog with its bar at 0 of 100, shown with or without a cancel
// button, and the user-info object holding it and its modal session.
std::shared_ptr<TevGeneralProgressUserInfo> TevCacheClearShowProgressDialog(bool withCancel);
// "%2d%%" of a value.
std::string TevCacheClearPercentText(int value);
// Copies the worker's counts into the user-info object and moves the bar and its
// percent line to the overall value when it is greater than the bar's (or equal
// too, with orEqual). Answers the value.
int TevCacheClearShowProgress(ZRProgress2DlgController& dialog, TevGeneralProgressUserInfo& userInfo, long total,
                              long processed, bool orEqual);
