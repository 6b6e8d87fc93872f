// TevKV3ThumbnailDataSourcePTP: the pictures of a camera connected over PTP. The
// camera import work builds its listing; here the source is declared so that the
// browse window and its callers can name it. Until then it lists nothing.
#pragma once

#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"

#include "platform/Object.h"

class TevKV3ThumbnailDataSourcePTP : public TevKV3ThumbnailDataSource {
public:
    std::string className() const override { return "TevKV3ThumbnailDataSourcePTP"; }
    const pf::ObjectRef& ptpDevice() const { return device_; }
    void setPtpDevice(pf::ObjectRef device) { device_ = std::move(device); }
    bool isDataSourceForFiles() const override { return true; }

private:
    pf::ObjectRef device_;
};
