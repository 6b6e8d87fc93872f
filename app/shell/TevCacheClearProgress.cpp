/*
 * Links a worker's item counts to a modal progress dialog. A caller opens the dialog, keeps the
 * returned object for its session, and passes fresh counts in on each turn of its modal loop.
 */
#include "app/shell/TevCacheClearProgress.h"

#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRProgress2DlgController.h"

std::string TevCacheClearLocalized(const std::string& id)
{
    auto* table = ZRLocalize::getLocalizeObject();
    return table ? table->getLocalizedString(id) : id;
}

std::string TevCacheClearLocalizedEscaped(const std::string& id)
{
    auto* table = ZRLocalize::getLocalizeObject();
    return table ? table->getLocalizedStringWithReplaceEscape(id) : id;
}

std::shared_ptr<TevGeneralProgressUserInfo> TevCacheClearShowProgressDialog(bool withCancel)
{
    auto dialog = std::make_shared<ZRProgress2DlgController>();
    auto userInfo = std::make_shared<TevGeneralProgressUserInfo>();
    userInfo->progressDialog = dialog;
    dialog->setMaxValue(100);
    dialog->setDoubleValue(0);
    userInfo->modalSession = withCancel ? dialog->showProgressWithCancel() : dialog->showProgressSimple();
    return userInfo;
}

// The number is padded to two places: 7 gives " 7%" and 100 gives "100%".
std::string TevCacheClearPercentText(int value) { return ZRFormatString("%2d%%", {value}); }

int TevCacheClearShowProgress(ZRProgress2DlgController& dialog, TevGeneralProgressUserInfo& userInfo, long total,
                              long processed, bool orEqual)
{
    userInfo.totalItemCount = total;
    userInfo.processedItemCount = processed;
    // The 0 means that no part of the current item is counted, only finished ones.
    const int value = int(userInfo.calcProgressValueWithCurItemValue(0));
    const int shown = int(dialog.doubleValue());
    // The bar never moves back. With the bar at 40, a value of 39 changes nothing but is still
    // returned; 40 rewrites the text only with orEqual.
    if (value > shown || (orEqual && value == shown)) {
        dialog.setDoubleValue(value);
        dialog.setMessage3(TevCacheClearPercentText(value));
    }
    return value;
}
