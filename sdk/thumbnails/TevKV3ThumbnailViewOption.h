// TevKV3ThumbnailViewOption: the display choices a data source makes for the views
// that show it. validInfo says which answers replace the window's defaults:
// bit 1 needDisplayFileName, bit 2 needDisplayColorMark, bit 4 the fixed sort kind,
// bit 8 needDisplayShootingDate, bit 16 checkStyle, bit 32 visibleScrollPopUp.
#pragma once

#include "platform/Object.h"

#include <memory>

class TevKV3ThumbnailViewOption : public pf::Object {
public:
    enum : unsigned {
        kValidFileName = 1,
        kValidColorMark = 2,
        kValidSortType = 4,
        kValidShootingDate = 8,
        kValidCheckStyle = 16,
        kValidScrollPopUp = 32,
    };
    std::string className() const override { return "TevKV3ThumbnailViewOption"; }

    unsigned validInfo() const { return validInfo_; }
    void setValidInfo(unsigned v) { validInfo_ = v; }
    bool needDisplayFileName() const { return fileName_; }
    void setNeedDisplayFileName(bool on) { fileName_ = on; }
    bool needDisplayColorMark() const { return colorMark_; }
    void setNeedDisplayColorMark(bool on) { colorMark_ = on; }
    bool needDisplayShootingDate() const { return date_; }
    void setNeedDisplayShootingDate(bool on) { date_ = on; }
    int fixedSortType() const { return sortType_; }
    void setFixedSortType(int t) { sortType_ = t; }
    // Only favourite files pass the views' filter (a file that stops being one leaves).
    bool visibleOnlyFavorite() const { return onlyFavorite_; }
    void setVisibleOnlyFavorite(bool on) { onlyFavorite_ = on; }
    // 0 no check boxes, 1 a check box on every thumbnail.
    int checkStyle() const { return checkStyle_; }
    void setCheckStyle(int s) { checkStyle_ = s; }
    // The date shown beside the scroller while the views scroll.
    bool visibleScrollPopUp() const { return scrollPopUp_; }
    void setVisibleScrollPopUp(bool on) { scrollPopUp_ = on; }

private:
    unsigned validInfo_ = 0;
    bool fileName_ = true, colorMark_ = true, date_ = false, onlyFavorite_ = false, scrollPopUp_ = false;
    int sortType_ = 0, checkStyle_ = 0;
};
using TevKV3ThumbnailViewOptionRef = std::shared_ptr<TevKV3ThumbnailViewOption>;
