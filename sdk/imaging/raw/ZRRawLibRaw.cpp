// ZRRawSupport on LibRaw, the principal class of libZRRaw.so.
#include "sdk/imaging/ZRRawSupport.h"

#include "platform/Bundle.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRImagingInternal.h"

#include <libraw/libraw.h>

#include <cstring>
#include <memory>

namespace {

using Processed = std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)>;

Processed processed(libraw_processed_image_t* img)
{
    return Processed(img, [](libraw_processed_image_t* p) { LibRaw::dcraw_clear_mem(p); });
}

pf::Result<ZRBitmapRef> decodePreview(LibRaw& raw)
{
    if (raw.unpack_thumb() != LIBRAW_SUCCESS)
        return pf::Error::withMessage("RAW: no embedded preview");
    int err = 0;
    Processed img = processed(raw.dcraw_make_mem_thumb(&err));
    if (!img)
        return pf::Error::withMessage("RAW: preview unreadable");
    if (img->type == LIBRAW_IMAGE_JPEG)
        return zrimaging::decodeJPEG(img->data, img->data_size, 0, false);
    if (img->type == LIBRAW_IMAGE_BITMAP && (img->colors == 3 || img->colors == 1) && img->bits == 8) {
        auto bmp = ZRBitmap::create(img->width, img->height, img->colors, 8);
        if (!bmp || std::size_t(img->width) * img->height * img->colors > img->data_size)
            return pf::Error::withMessage("RAW: preview unreadable");
        for (int y = 0; y < img->height; ++y)
            std::memcpy(bmp->row(y), img->data + std::size_t(y) * img->width * img->colors, bmp->bytesPerRow());
        return bmp;
    }
    return pf::Error::withMessage("RAW: preview of an unsupported kind");
}

pf::Result<ZRBitmapRef> develop(LibRaw& raw, bool keep16, bool halfSize)
{
    raw.imgdata.params.use_camera_wb = 1;
    raw.imgdata.params.output_color = 1; // sRGB
    raw.imgdata.params.output_bps = keep16 ? 16 : 8;
    raw.imgdata.params.user_flip = 0;    // orientation is applied by the caller
    raw.imgdata.params.half_size = halfSize ? 1 : 0;
    if (raw.unpack() != LIBRAW_SUCCESS)
        return pf::Error::withMessage("RAW: damaged or unsupported data");
    if (raw.dcraw_process() != LIBRAW_SUCCESS)
        return pf::Error::withMessage("RAW: development failed");
    int err = 0;
    Processed img = processed(raw.dcraw_make_mem_image(&err));
    if (!img)
        return pf::Error::withMessage("RAW: development failed");
    if (img->type != LIBRAW_IMAGE_BITMAP || (img->colors != 3 && img->colors != 1)
        || (img->bits != 8 && img->bits != 16))
        return pf::Error::withMessage("RAW: unexpected developed layout");
    auto bmp = ZRBitmap::create(img->width, img->height, img->colors, img->bits);
    if (!bmp || bmp->byteCount() > img->data_size)
        return pf::Error::withMessage("RAW: out of memory");
    std::memcpy(bmp->bitmapData(), img->data, bmp->byteCount());
    if (auto s = KVZRProfile::sRGBProfile())
        bmp->setIccProfile(s->data());
    return bmp;
}

class ZRRawLibRaw final : public ZRRawSupport {
public:
    std::string className() const override { return "ZRRawLibRaw"; }

    std::optional<ZRRawSizes> sizes(const std::string& path) override
    {
        LibRaw raw;
        if (raw.open_file(path.c_str()) != LIBRAW_SUCCESS)
            return std::nullopt;
        ZRRawSizes s;
        s.width = raw.imgdata.sizes.width;
        s.height = raw.imgdata.sizes.height;
        s.flip = raw.imgdata.sizes.flip;
        for (unsigned m = raw.imgdata.color.maximum; m; m >>= 1)
            ++s.bits;
        return s;
    }

    pf::Result<ZRBitmapRef> decode(const std::string& path, bool usePreview, bool developIfNoPreview, bool keep16Bits,
                                   bool halfSize, bool& wasPreview) override
    {
        wasPreview = false;
        auto raw = std::make_unique<LibRaw>(); // large: not on the stack
        if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS)
            return pf::Error::withMessage("RAW: not a readable RAW file: " + path);
        if (usePreview) {
            auto p = decodePreview(*raw);
            if (p) {
                wasPreview = true;
                return p;
            }
            if (!developIfNoPreview)
                return p.error();
        }
        if (!developIfNoPreview && !usePreview)
            return pf::Error::withMessage("RAW: neither preview nor development asked for");
        return develop(*raw, keep16Bits, halfSize);
    }

    bool readsBack(const std::string& path) override
    {
        auto raw = std::make_unique<LibRaw>();
        return raw->open_file(path.c_str()) == LIBRAW_SUCCESS && raw->unpack() == LIBRAW_SUCCESS;
    }

    std::string libraryVersion() override { return libraw_version(); }
    int supportedCameraCount() override { return libraw_cameraCount(); }
};

class RawClass final : public pf::Class {
public:
    std::string name() const override { return ZRRawSupport::kLibraryName; }
    pf::ObjectRef createInstance() const override { return std::make_shared<ZRRawLibRaw>(); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) pf::Class* pf_principal_class()
{
    static RawClass cls;
    return &cls;
}
