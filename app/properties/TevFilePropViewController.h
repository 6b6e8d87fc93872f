// TevFilePropViewController: the file pane: the format as a skin picture, the
// camera model and lens, the pixel size (of the edited copy when there is one) and
// the file size. Movies show no camera part; folders no file size. No header.
#pragma once

#include "app/properties/TevPropSubViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TevKV3View;
class ZRSkinStaticTextField;

class TevFilePropViewController : public TevPropSubViewController {
public:
    TevFilePropViewController();
    std::string className() const override { return "TevFilePropViewController"; }

    void FilePropView();
    std::shared_ptr<pf::View> view() override;
    const std::shared_ptr<TevKV3Thumbnail>& thumbnail() const override { return thumbnail_; }
    void setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) override;
    void refresh();

    // The skin key of the format picture, or none for a format without one.
    static std::optional<std::string> formatImageNameWithFormat_isHighRes(std::uint32_t format, bool highRes);

    const std::shared_ptr<TevKV3View>& imagePropView() const { return imagePropView_; }
    const std::shared_ptr<TevKV3View>& infoView() const { return infoView_; }
    const std::shared_ptr<ZRSkinStaticTextField>& modelNameField() const { return modelNameField_; }
    const std::shared_ptr<ZRSkinStaticTextField>& lensField() const { return lensField_; }
    const std::shared_ptr<ZRSkinStaticTextField>& resolutionField() const { return resolutionField_; }
    const std::shared_ptr<ZRSkinStaticTextField>& fileSizeField() const { return fileSizeField_; }

    // Test accessors: called only by tests.
    // The key the format picture shows now (empty when none).
    std::string formatImageKey() const;

private:
    std::shared_ptr<TevKV3View> view_, imagePropView_, infoView_, formatImageView_;
    std::shared_ptr<ZRSkinStaticTextField> modelNameField_, lensField_, resolutionField_, fileSizeField_;
    std::shared_ptr<TevKV3Thumbnail> thumbnail_;
    bool refreshed_ = false;
};
