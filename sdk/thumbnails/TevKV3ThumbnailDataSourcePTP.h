// TevKV3ThumbnailDataSourcePTP: the pictures and movies of a camera connected over
// PTP, every folder of it in one list (TevKV3PTPThumbnail each), read through the
// camera's thread. The view of a PTP camera is never split into sections.
#pragma once

#include "sdk/devicecom/TevDCCom.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"

class TevKV3ThumbnailDataSourcePTP : public TevKV3ThumbnailDataSource {
public:
    TevKV3ThumbnailDataSourcePTP();
    std::string className() const override { return "TevKV3ThumbnailDataSourcePTP"; }
    const TevDCComPTPDeviceRef& ptpDevice() const { return device_; }
    void setPtpDevice(TevDCComPTPDeviceRef device);
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override;

private:
    TevDCComPTPDeviceRef device_;
};
