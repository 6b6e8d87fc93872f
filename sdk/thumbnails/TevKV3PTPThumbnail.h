// TevKV3PTPThumbnail: a file on a camera connected over PTP. It has no path: the
// picture is the camera's preview, fetched on the thumbnail views' worker threads
// through the camera's own thread; the shooting date is the camera's date of the
// file. ptpPermanentLinkString names the file for an import.
#pragma once

#include "sdk/devicecom/TevDCCom.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

class TevKV3PTPThumbnail : public TevKV3Thumbnail {
public:
    static std::shared_ptr<TevKV3PTPThumbnail> thumbnailWithDevice_objectInfo(const TevDCComPTPDeviceRef& device,
                                                                              const TevDCComPTPObjectInfo& info);
    std::string className() const override { return "TevKV3PTPThumbnail"; }
    const TevDCComPTPDeviceRef& ptpDevice() const { return device_; }
    const TevDCComPTPObjectInfo& objectInfo() const { return info_; }
    std::string ptpPermanentLinkString() const { return device_ ? device_->permanentLinkString(info_) : std::string(); }

    std::string fileName() const override { return info_.name; }
    bool loadThumbnailImageWithSize(int longSide) override;
    bool loadThumbnailData() override;

private:
    TevDCComPTPDeviceRef device_;
    TevDCComPTPObjectInfo info_;
    std::atomic<bool> failed_{false};
};
