/*
 * Builds the property of a RAW file from two sources: the RAW support gives the sizes and decides
 * whether the file opens at all, then the Exif information, passed in or read here, fills in the
 * rest. A file without Exif information still opens, with the defaults of the members.
 */
#include "sdk/rawdevcontrol/TevImgProperty.h"

#include "sdk/imaging/ZRRawSupport.h"

#include <algorithm>

std::shared_ptr<TevImgProperty> TevImgProperty::openFile(const std::string& path) { return openFile(path, nullptr); }

std::shared_ptr<TevImgProperty> TevImgProperty::openFile(const std::string& path, const std::shared_ptr<ZRExifInfo>& exif)
{
    auto raw = ZRRawSupport::shared();
    if (!raw)
        return nullptr;
    auto sizes = (*raw)->sizes(path);
    if (!sizes || sizes->width <= 0 || sizes->height <= 0)
        return nullptr;
    // A plain new is used because make_shared could not reach a constructor that isn't public.
    auto p = std::shared_ptr<TevImgProperty>(new TevImgProperty);
    p->path_ = path;
    p->width_ = sizes->width;
    p->height_ = sizes->height;
    p->exif_ = exif ? exif : ZRExifInfo::initWithPath_readOnly(path, true);
    if (p->exif_) {
        p->orientation_ = p->exif_->orientation();
        p->engineVersion_ = p->exif_->rawEngineVersion();
        p->finishingMode_ = p->exif_->finishingMode();
        p->apical_ = p->exif_->isApicalRaw();
        p->highRes_ = p->exif_->isHighResRaw();
        const pf::Rect crop = p->exif_->multiAspectTrimmingRect();
        if (!crop.isEmpty()) {
            const auto l = uint16_t(std::clamp(crop.origin.x, 0.0, 65535.0));
            const auto t = uint16_t(std::clamp(crop.origin.y, 0.0, 65535.0));
            // Right and bottom are inclusive, hence the minus one: x 100 with width 200 gives left
            // 100 and right 299. Clamping comes before the cast because converting an out-of-range
            // double to uint16_t is undefined.
            const auto rgt = uint16_t(std::clamp(crop.origin.x + crop.size.width - 1, 0.0, 65535.0));
            const auto b = uint16_t(std::clamp(crop.origin.y + crop.size.height - 1, 0.0, 65535.0));
            p->crop_ = {l, t, rgt, b};
        }
        const std::vector<uint8_t> ops = p->exif_->dngOpcodeList3();
        if (auto lens = TevParseDNGOpcodeList(ops.data(), ops.size()))
            p->lens_ = *lens;
    }
    return p;
}
