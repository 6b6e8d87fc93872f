#include "sdk/imaging/TevIPFixedEdits.h"

#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// A per-pixel colour operation on 0..1 values.
class PixelFilter final : public TevIPFilter {
public:
    using Op = std::function<void(float rgb[3])>;
    PixelFilter(int32_t id, Op op) : id_(id), op_(std::move(op)) {}
    int32_t filterID() const override { return id_; }
    TevResult apply(ZRBitmapRef& image, int32_t, const CancelTest& cancel) override
    {
        if (!image || image->samplesPerPixel() < 3 || (image->bitsPerSample() != 8 && image->bitsPerSample() != 16))
            return kTevErrNoInterface;
        ZRBitmap& b = *image;
        const int spp = b.samplesPerPixel();
        const bool sixteen = b.bitsPerSample() == 16;
        const float maxv = sixteen ? 65535.0f : 255.0f;
        const bool ok = zrimaging::parallelBlocks(b.height(), 32, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < b.width(); ++x) {
                    float rgb[3];
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = (sixteen ? reinterpret_cast<uint16_t*>(b.row(y))[x * spp + c] : b.row(y)[x * spp + c])
                            / maxv;
                    op_(rgb);
                    for (int c = 0; c < 3; ++c) {
                        const float v = std::clamp(rgb[c], 0.0f, 1.0f) * maxv + 0.5f;
                        if (sixteen)
                            reinterpret_cast<uint16_t*>(b.row(y))[x * spp + c] = uint16_t(v);
                        else
                            b.row(y)[x * spp + c] = uint8_t(v);
                    }
                }
        }, cancel);
        return ok ? kTevOK : kTevErrCancelled;
    }

private:
    int32_t id_;
    Op op_;
};

int field(const pf::Value* sec, const char* key, int lo, int hi, int fallback)
{
    auto v = zrparams::integer(sec, key);
    return v ? int(std::clamp<int64_t>(*v, lo, hi)) : fallback;
}

TevIPFilterRef filterFor(const std::string& key, const pf::Value* sec)
{
    if (key == "zrEditBrightContrast") {
        const float b = field(sec, "zrEditBrightness", -100, 100, 0) / 200.0f;
        const float c = 1 + field(sec, "zrEditContrast", -100, 100, 0) / 100.0f;
        if (b == 0 && c == 1)
            return nullptr;
        return std::make_shared<PixelFilter>(kTevFilterBrightContrast, [b, c](float v[3]) {
            for (int i = 0; i < 3; ++i)
                v[i] = (v[i] - 0.5f) * c + 0.5f + b;
        });
    }
    if (key == "zrEditColorBalance") {
        const float g[3] = {field(sec, "zrEditRed", -100, 100, 0) / 400.0f, field(sec, "zrEditGreen", -100, 100, 0) / 400.0f,
                            field(sec, "zrEditBlue", -100, 100, 0) / 400.0f};
        if (g[0] == 0 && g[1] == 0 && g[2] == 0)
            return nullptr;
        return std::make_shared<PixelFilter>(kTevFilterColorBalance, [r = g[0], gr = g[1], bl = g[2]](float v[3]) {
            v[0] += r;
            v[1] += gr;
            v[2] += bl;
        });
    }
    if (key == "zrEditGamma") {
        const int value = field(sec, "value", 1, 50, 10);
        if (value == 10)
            return nullptr;
        const float e = 10.0f / float(value);
        return std::make_shared<PixelFilter>(kTevFilterGamma, [e](float v[3]) {
            for (int i = 0; i < 3; ++i)
                v[i] = std::pow(std::max(v[i], 0.0f), e);
        });
    }
    if (key == "zrEditMonochromeSepia") {
        const int mode = field(sec, "zrEditMonochromeSepiaMode", 0, 2, 0);
        if (mode == 0)
            return nullptr;
        return std::make_shared<PixelFilter>(kTevFilterMonochromeSepia, [mode](float v[3]) {
            const float l = 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2];
            v[0] = v[1] = v[2] = l;
            if (mode == 2) {
                v[0] = l * 1.07f;
                v[2] = l * 0.82f;
            }
        });
    }
    if (key == "zrEditAutoTone") {
        auto f = std::make_shared<TevIPFilterAutoToneCorrection>();
        f->setValue(1);
        return f;
    }
    return nullptr;
}

} // namespace

TevIPFilterListRef TevIPCreateFixedEditFilterList(const pf::Value& record, const std::vector<std::string>& keys)
{
    const pf::Value* batch = zrparams::section(record, "zrBatchParams");
    const pf::Value* header = zrparams::section(record, "zrBatchHeaderState");
    if (!batch)
        return nullptr;
    auto list = std::make_shared<TevIPFilterList>();
    for (const auto& key : keys) {
        const pf::Value* sec = zrparams::section(*batch, key.c_str());
        if (!sec)
            continue;
        const pf::Value* state = header ? zrparams::section(*header, key.c_str()) : nullptr;
        if (!zrparams::flag(state, "zrStateApply").value_or(true))
            continue;
        if (auto f = filterFor(key, sec))
            list->addFilter(f);
    }
    return list->count() ? list : nullptr;
}
