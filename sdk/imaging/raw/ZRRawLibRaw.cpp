// ZRRawSupport on LibRaw, the principal class of libZRRaw.so.
#include "sdk/imaging/ZRRawSupport.h"

#include "platform/Bundle.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRImagingInternal.h"

#include "sdk/imaging/TevIPFilter.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/imaging/raw/ZRRawOutputStage.h"

#include <lcms2.h>
#include <libraw/libraw.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Processed = std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)>;

// Ties LibRaw's own release function to the pointer. A null image is fine, since unique_ptr does
// not call its deleter then.
Processed processed(libraw_processed_image_t* img)
{
    return Processed(img, [](libraw_processed_image_t* p) { LibRaw::dcraw_clear_mem(p); });
}

// Takes an opened LibRaw and returns the embedded picture as stored, unturned. An error here
// leaves raw usable, and decode goes on to develop with the same object.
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
        // The byte count is checked against what LibRaw delivered before the rows are copied:
        // 160x120 in three colours needs 57600 bytes.
        if (!bmp || std::size_t(img->width) * img->height * img->colors > img->data_size)
            return pf::Error::withMessage("RAW: preview unreadable");
        for (int y = 0; y < img->height; ++y)
            std::memcpy(bmp->row(y), img->data + std::size_t(y) * img->width * img->colors, bmp->bytesPerRow());
        return bmp;
    }
    return pf::Error::withMessage("RAW: preview of an unsupported kind");
}

// The plain path, used by decode: LibRaw does all the work up to encoded sRGB and none of our
// settings apply. The parameters are set before unpack and dcraw_process, which read them.
pf::Result<ZRBitmapRef> developDefault(LibRaw& raw, bool keep16, bool halfSize)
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
    // One colour is let through for monochrome sensors; the bitmap then takes its channel count
    // and depth from the image, not from keep16.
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

// Carries ECANCELED, so a caller can tell a stop from a damaged file.
pf::Error cancelled() { return pf::Error{ECANCELED, "RAW: development stopped"}; }

// The declared layout is checked before any pixel is read: a bounded pixel count
// and RAW data that starts inside the file (and, uncompressed, ends inside it).
pf::Status checkDeclaredSize(LibRaw& raw, const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return pf::Error::fromErrno(path);
    // The raw size covers the sensor with its margins and bounds the memory for unpacking; width
    // and height are the visible part. A zero in either is refused.
    const auto& sz = raw.imgdata.sizes;
    const int64_t pixels = int64_t(sz.raw_width) * sz.raw_height;
    if (sz.raw_width == 0 || sz.raw_height == 0 || sz.width == 0 || sz.height == 0)
        return pf::Error::withMessage("RAW: the file declares no picture: " + path);
    if (pixels > ZRRawSupport::kMaxRawPixels)
        return pf::Error::withMessage("RAW: the declared size is too large: " + path);
    const libraw_internal_data_t* internal = raw.get_internal_data_pointer();
    const int64_t fileSize = int64_t(st.st_size);
    // Without internal data the offset counts as 0, so an empty file is still refused by the test
    // below.
    const int64_t offset = internal ? int64_t(internal->unpacker_data.data_offset) : 0;
    if (offset < 0 || offset >= fileSize)
        return pf::Error::withMessage("RAW: the picture data lies outside the file: " + path);
    // Compression 1 is TIFF's value for none, where the length follows from the size: 6000x4000 at
    // 12 bits needs 36000000 bytes after the offset. Depths under 8, including an unset 0, count
    // as 8.
    if (internal && internal->unpacker_data.tiff_compress == 1) {
        const int64_t bits = std::max<int64_t>(internal->unpacker_data.tiff_bps, 8);
        if (offset + pixels * bits / 8 > fileSize)
            return pf::Error::withMessage("RAW: the picture data is cut short: " + path);
    }
    return {};
}

// Asks shouldStop every 10 ms while LibRaw decodes and raises its cancel flag.
class StopWatcher {
public:
    // Both references are kept, not copied, so raw and shouldStop must outlive the watcher. An
    // empty shouldStop starts no thread, and stopped() then stays false.
    StopWatcher(LibRaw& raw, const std::function<bool()>& shouldStop) : raw_(raw), shouldStop_(shouldStop)
    {
        if (shouldStop_)
            thread_ = std::thread([this] { watch(); });
    }
    ~StopWatcher()
    {
        {
            // Setting done_ under the lock means watch() cannot test it and then miss the
            // notification. As watch() holds the same lock while it calls shouldStop_, this also
            // waits for a call in progress.
            std::lock_guard g(lock_);
            done_ = true;
        }
        wake_.notify_all();
        // After the join nothing touches raw from another thread, which developWith relies on
        // before it recycles it.
        if (thread_.joinable())
            thread_.join();
    }
    bool stopped() const { return stopped_; }

private:
    void watch()
    {
        std::unique_lock g(lock_);
        while (!done_) {
            if (shouldStop_()) {
                // Set before the cancel flag, so whoever sees LibRaw give up because of that flag
                // finds stopped() already true.
                stopped_ = true;
                raw_.setCancelFlag();
                return;
            }
            // Releases the lock while waiting, which lets the destructor in; the notification ends
            // the wait early.
            wake_.wait_for(g, std::chrono::milliseconds(10));
        }
    }
    LibRaw& raw_;
    const std::function<bool()>& shouldStop_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    // Atomic because the developing thread reads it without the lock.
    std::atomic<bool> stopped_{false};
};

// A box reduction of 16-bit RGB by an integer factor.
ZRBitmapRef reduce(const ZRBitmap& src, int f)
{
    // Leftover columns and rows are dropped: 3001 wide by 2 gives 1500. A side shorter than f
    // still gives one pixel, averaged from what there is.
    const int w = std::max(1, src.width() / f), h = std::max(1, src.height() / f);
    auto dst = ZRBitmap::create(w, h, 3, 16);
    if (!dst)
        return nullptr;
    zrimaging::parallelBlocks(h, 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* out = reinterpret_cast<uint16_t*>(dst->row(y));
            for (int x = 0; x < w; ++x) {
                // 32 bits are ample: the largest factor used here is 4, and 16 samples of 65535
                // add up to 1048560.
                uint32_t acc[3] = {0, 0, 0};
                int n = 0;
                for (int dy = 0; dy < f && y * f + dy < src.height(); ++dy) {
                    const auto* in = reinterpret_cast<const uint16_t*>(src.row(y * f + dy));
                    for (int dx = 0; dx < f && x * f + dx < src.width(); ++dx, ++n)
                        for (int c = 0; c < 3; ++c)
                            acc[c] += in[(x * f + dx) * 3 + c];
                }
                for (int c = 0; c < 3; ++c)
                    out[x * 3 + c] = uint16_t(acc[c] / uint32_t(std::max(n, 1)));
            }
        }
    });
    return dst;
}

// The output profile's transform from linear sRGB, made once per colour space and
// kept (Little CMS transforms without a cache are safe on several threads), with
// its tables when they agree with it.
struct OutputTransform {
    std::vector<uint8_t> icc;
    cmsHTRANSFORM transform = nullptr;
    std::unique_ptr<ZRRawOutputStage> stage;
};

// Returns null when the profile or the transform cannot be made. That is not remembered, so the
// next call tries again. Entries are not removed, so a returned pointer stays valid after the lock
// is released.
const OutputTransform* outputTransform(int colorSpace)
{
    // Kept for the life of the process: a development may still run while it exits.
    static std::mutex lock;
    static auto* made = new std::map<int, std::unique_ptr<OutputTransform>>();
    // Held while the transform is made, so two developments starting together do not build it
    // twice.
    std::lock_guard g(lock);
    if (auto it = made->find(colorSpace); it != made->end())
        return it->second.get();
    auto t = std::make_unique<OutputTransform>();
    auto profile = colorSpace == 2 ? KVZRProfile::adobeRGBProfile() : KVZRProfile::sRGBProfile();
    if (!profile)
        return nullptr;
    t->icc = profile->data();
    cmsHPROFILE in = ZRRawOutputStage::linearSRGBProfile();
    cmsHPROFILE out = cmsOpenProfileFromMem(t->icc.data(), cmsUInt32Number(t->icc.size()));
    if (in && out)
        t->transform = cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                          cmsFLAGS_NOCACHE);
    // The tables are built from both profiles and checked against the transform, so this comes
    // before the profiles are closed. Without a stage, finish uses the transform itself.
    if (t->transform)
        t->stage = ZRRawOutputStage::create(in, out, t->transform);
    // Little CMS does not need the profiles once the transform exists.
    if (in)
        cmsCloseProfile(in);
    if (out)
        cmsCloseProfile(out);
    if (!t->transform)
        return nullptr;
    return ((*made)[colorSpace] = std::move(t)).get();
}

// Our float sections on linear values, then the output profile, then the curves
// that act on encoded values (levels, contrast).
pf::Status finish(ZRBitmap& img, const ZRRawDevelopSettings& s, const std::function<bool()>& shouldStop)
{
    // One EV doubles the linear values: +1 gives 2.0, -1 gives 0.5.
    const float gain = float(std::exp2(s.exposureEV));
    // Manual gains multiply on top of the camera's white balance, which developWith leaves on in
    // mode 2.
    const float gr = s.whiteBalanceMode == 2 ? float(s.redGain) : 1.0f;
    const float gb = s.whiteBalanceMode == 2 ? float(s.blueGain) : 1.0f;
    const int modeSaturation = s.pictureMode == 1 ? 2 : s.pictureMode == 3 ? -2 : 0;
    // Each step is 15 percent: saturation 0 in picture mode 1 gives 1.3, in mode 3 it gives 0.7.
    // The floor at 0 stops at grey; below it colours would turn into their opposites.
    const float sat = std::max(0.0f, 1.0f + 0.15f * float(s.saturation + modeSaturation));
    const bool monotone = s.pictureMode == 5;
    // Grey through a coloured filter, then a tint.
    static const float kFilter[5][3] = {{0.2126f, 0.7152f, 0.0722f}, {0.35f, 0.6f, 0.05f}, {0.5f, 0.45f, 0.05f},
                                        {0.7f, 0.28f, 0.02f}, {0.15f, 0.8f, 0.05f}};
    static const float kTone[5][3] = {{1, 1, 1}, {1.08f, 1.0f, 0.82f}, {0.88f, 0.96f, 1.12f}, {1.05f, 0.9f, 1.08f},
                                      {0.92f, 1.06f, 0.92f}};
    const float* fw = kFilter[std::clamp(s.filterEffect, 0, 4)];
    const float* tint = kTone[std::clamp(s.pictTone, 0, 4)];
    const OutputTransform* output = outputTransform(s.colorSpace == 2 ? 2 : 0);
    if (!output)
        return pf::Error::withMessage("RAW: no output colour transform");
    // Levels and contrast on encoded values, as one table.
    std::vector<uint16_t> curve(65536);
    // Blends towards a smooth S-curve that keeps 0, 0.5 and 1 in place. At contrast 5, k is 1 and
    // 0.25 becomes 0.15625.
    const double k = s.contrast / 5.0;
    const double lo = s.levelsBlack / 255.0, hi = s.levelsWhite / 255.0;
    // Computed once per possible sample value, so each pixel later costs a lookup instead of this
    // arithmetic.
    for (int i = 0; i < 65536; ++i) {
        double x = std::clamp((i / 65535.0 - lo) / (hi - lo), 0.0, 1.0);
        x = x + k * (x * x * (3 - 2 * x) - x);
        // Shadows lift below the middle, highlights above it.
        x += s.shadow / 7.0 * 0.25 * x * (1 - x) * (1 - x) * 4 / 1.185;
        // Both terms vanish at 0 and 1, so black and white stay put. At a setting of 7 the shadow
        // term peaks at about 0.125 near x = 1/3 and this one near 2/3. It works on the x that the
        // shadow term has already moved.
        x += s.hilight / 7.0 * 0.25 * x * x * (1 - x) * 4 / 1.185;
        curve[std::size_t(i)] = uint16_t(std::lround(std::clamp(x, 0.0, 1.0) * 65535.0));
    }
    const bool identityCurve =
        s.contrast == 0 && s.levelsBlack == 0 && s.levelsWhite == 255 && s.shadow == 0 && s.hilight == 0;
    // With nothing to do on linear values the loop is skipped, and the samples reach the output
    // profile unrounded.
    const bool linearWork = gain != 1.0f || gr != 1.0f || gb != 1.0f || sat != 1.0f || monotone;
    const int w = img.width();
    const bool ok = zrimaging::parallelBlocks(img.height(), 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* p = reinterpret_cast<uint16_t*>(img.row(y));
            if (linearWork) {
                for (int x = 0; x < w; ++x) {
                    float r = p[x * 3] * gain * gr, g = p[x * 3 + 1] * gain, b = p[x * 3 + 2] * gain * gb;
                    if (monotone) {
                        // The filter weights add up to 1, so a neutral grey keeps its level; the
                        // tint then scales each channel.
                        const float l = fw[0] * r + fw[1] * g + fw[2] * b;
                        r = l * tint[0];
                        g = l * tint[1];
                        b = l * tint[2];
                    } else if (sat != 1.0f) {
                        // Moves each channel away from or towards the pixel's luminance, which
                        // itself stays the same until a channel is clipped.
                        const float l = 0.2126f * r + 0.7152f * g + 0.0722f * b;
                        r = l + (r - l) * sat;
                        g = l + (g - l) * sat;
                        b = l + (b - l) * sat;
                    }
                    // Clamped first, then rounded by the cast: even 65535.5 is cut to 65535, so
                    // highlights cannot wrap round to black.
                    p[x * 3] = uint16_t(std::clamp(r, 0.0f, 65535.0f) + 0.5f);
                    p[x * 3 + 1] = uint16_t(std::clamp(g, 0.0f, 65535.0f) + 0.5f);
                    p[x * 3 + 2] = uint16_t(std::clamp(b, 0.0f, 65535.0f) + 0.5f);
                }
            }
            // Works in place on one row. It comes after the gains, which need linear light, and
            // before the curve, which needs encoded values.
            if (output->stage)
                output->stage->apply(p, w);
            else
                cmsDoTransform(output->transform, p, p, cmsUInt32Number(w));
            if (!identityCurve)
                for (int x = 0; x < w * 3; ++x)
                    p[x] = curve[p[x]];
        }
    }, shouldStop);
    // After a stop some rows are finished and others untouched, so the picture is of no use;
    // developWith drops it.
    if (!ok)
        return cancelled();
    img.setIccProfile(output->icc);
    return {};
}

// LibRaw calls this between its steps, on the developing thread, and a non-zero result makes it
// return LIBRAW_CANCELLED_BY_CALLBACK. StopWatcher may be asking the same function at that moment,
// so shouldStop has to bear calls from several threads.
int progressStop(void* data, enum LibRaw_progress, int, int)
{
    const auto* stop = static_cast<const std::function<bool()>*>(data);
    return *stop && (*stop)() ? 1 : 0;
}

// LibRaw with its output copy done on all cores for a picture it does not turn
// (we ask it for none): the same samples through the same output curve as its own
// copy_mem_image, which stays for any other layout.
class DevelopingLibRaw : public LibRaw {
public:
    // Returns false without writing to out when any condition fails; developWith then uses
    // copy_mem_image. The equal inner and outer sizes matter, because rows of image are found by
    // multiplying y by the width.
    bool copyUnturned(ZRBitmap& out)
    {
        const libraw_internal_data_t* internal = get_internal_data_pointer();
        const auto& S = imgdata.sizes;
        if (!imgdata.image || !internal || !internal->output_data.histogram || S.flip != 0 || imgdata.idata.colors != 3
            || imgdata.params.output_bps != 16 || !imgdata.params.no_auto_bright || out.width() != S.width
            || out.height() != S.height || S.iwidth != S.width || S.iheight != S.height)
            return false;
        // copy_mem_image's curve without automatic brightness.
        gamma_curve(imgdata.params.gamm[0], imgdata.params.gamm[1], 2, int((0x2000 << 3) / imgdata.params.bright));
        // Filled by gamma_curve just above, so it must not be read earlier. developWith sets both
        // gamm values to 1.0, which keeps the samples linear for finish.
        const ushort* curve = imgdata.color.curve;
        const ushort(*image)[4] = imgdata.image;
        const int w = S.width;
        zrimaging::parallelBlocks(S.height, 64, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                auto* row = reinterpret_cast<uint16_t*>(out.row(y));
                // LibRaw keeps four samples per pixel; the first three are copied and the fourth
                // is passed over.
                const ushort(*in)[4] = image + std::size_t(y) * std::size_t(w);
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        row[x * 3 + c] = curve[in[x][c]];
            }
        }, {});
        return true;
    }
};

// LibRaw demosaics into linear 16-bit sRGB, then reduce, finish and the sharpening run on our own
// bitmap. The order matters: finish expects linear values, and reducing before it leaves fewer
// pixels to work on.
pf::Result<ZRBitmapRef> developWith(const std::string& path, const ZRRawDevelopSettings& s, int subSampling,
                                    const std::function<bool()>& shouldStop)
{
    if (shouldStop && shouldStop())
        return cancelled();
    auto raw = std::make_unique<DevelopingLibRaw>();
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS)
        return pf::Error::withMessage("RAW: not a readable RAW file: " + path);
    if (auto ok = checkDeclaredSize(*raw, path); !ok)
        return ok.error();
    auto& p = raw->imgdata.params;
    // Gamma 1.0 and no automatic brightness keep the values linear and unscaled, which the
    // exposure and colour gains in finish depend on.
    p.output_bps = 16;
    p.gamm[0] = 1.0;
    p.gamm[1] = 1.0;
    p.no_auto_bright = 1;
    p.output_color = 1;
    p.user_qual = 3; // AHD
    p.user_flip = 0;
    // Half size makes one pixel from each 2x2 cell of the sensor without interpolation. It covers
    // the first factor of 2, and reduce does the rest.
    p.half_size = subSampling >= 2 ? 1 : 0;
    // Mode 1 lets LibRaw work out the balance from the picture; all other modes start from the
    // camera's.
    p.use_camera_wb = s.whiteBalanceMode == 1 ? 0 : 1;
    p.use_auto_wb = s.whiteBalanceMode == 1 ? 1 : 0;
    static const float kNoise[] = {0, 100, 250, 500};
    p.threshold = kNoise[std::clamp(s.noiseFilter, 0, 3)];
    p.med_passes = s.falseColorSuppression ? 1 : 0;
    // Scales red and blue against green about the centre: a setting of 5 gives 1.0005.
    p.aber[0] = 1.0 + s.aberrationRed / 10000.0;
    p.aber[2] = 1.0 + s.aberrationBlue / 10000.0;
    // The handler keeps the address of shouldStop, which is the caller's and outlives raw.
    // progressStop casts it back to const.
    raw->set_progress_handler(progressStop, const_cast<std::function<bool()>*>(&shouldStop));
    ZRBitmapRef bmp;
    {
        // The watcher covers the long LibRaw calls, in which the progress handler may not be
        // reached for a while. It is declared after raw, so an early return joins its thread
        // before raw is destroyed.
        StopWatcher watcher(*raw, shouldStop);
        const int unpacked = raw->unpack();
        // Asked before the result is judged: a stop makes unpack fail, and it would otherwise be
        // reported as damaged data.
        if (watcher.stopped() || unpacked == LIBRAW_CANCELLED_BY_CALLBACK)
            return cancelled();
        if (unpacked != LIBRAW_SUCCESS)
            return pf::Error::withMessage("RAW: damaged or unsupported data: " + path);
        const int done = raw->dcraw_process();
        if (watcher.stopped() || done == LIBRAW_CANCELLED_BY_CALLBACK)
            return cancelled();
        if (done != LIBRAW_SUCCESS)
            return pf::Error::withMessage("RAW: development failed: " + path);
        // Straight into our picture: LibRaw's own output copy would be one more pass
        // over the whole picture and as much memory again.
        int w = 0, h = 0, colors = 0, bps = 0;
        // The size is taken from the processed picture, as half size makes it smaller than the
        // declared one.
        raw->get_mem_image_format(&w, &h, &colors, &bps);
        if (w <= 0 || h <= 0 || colors != 3 || bps != 16)
            return pf::Error::withMessage("RAW: development failed: " + path);
        bmp = ZRBitmap::createForDecoding(w, h, 3, 16);
        if (!bmp)
            return pf::Error::withMessage("RAW: out of memory");
        if (!raw->copyUnturned(*bmp) && raw->copy_mem_image(bmp->bitmapData(), int(bmp->bytesPerRow()), 0) != LIBRAW_SUCCESS)
            return pf::Error::withMessage("RAW: development failed: " + path);
    }
    // Frees LibRaw's large buffers before the next passes need memory. The watcher has gone by
    // then, so nothing else uses raw.
    raw->recycle();
    // Half size has already taken a factor of 2: sub-sampling 4 reduces by 2 more, 8 by 4.
    if (subSampling >= 4) {
        bmp = reduce(*bmp, subSampling / 2);
        if (!bmp)
            return pf::Error::withMessage("RAW: out of memory");
    }
    if (auto ok = finish(*bmp, s, shouldStop); !ok)
        return ok.error();
    if (s.sharpness != 0) {
        // Sharper (positive) or softer at a radius of one full-size pixel.
        TevIPFilterUnsharpMask sharpen;
        // A sharpness of 2 becomes an amount of 50, and -2 becomes -50.
        sharpen.setValues(s.sharpness * 25, 1.0f, 0);
        // Kept aside and put back afterwards, so the picture carries its colour space whatever the
        // filter does with it.
        const std::vector<uint8_t> icc = bmp->iccProfile();
        const TevResult r = sharpen.apply(bmp, subSampling, shouldStop);
        if (r == kTevErrCancelled)
            return cancelled();
        bmp->setIccProfile(icc);
    }
    return bmp;
}

class ZRRawLibRaw final : public ZRRawSupport {
public:
    std::string className() const override { return "ZRRawLibRaw"; }

    // Opening reads the metadata and no pixels, so this is quick. The flip is reported, not
    // applied to width and height.
    std::optional<ZRRawSizes> sizes(const std::string& path) override
    {
        LibRaw raw;
        if (raw.open_file(path.c_str()) != LIBRAW_SUCCESS)
            return std::nullopt;
        ZRRawSizes s;
        s.width = raw.imgdata.sizes.width;
        s.height = raw.imgdata.sizes.height;
        s.flip = raw.imgdata.sizes.flip;
        // Counts the binary digits of the largest value: 4095 adds 12, 16383 adds 14, and 0 adds
        // none.
        for (unsigned m = raw.imgdata.color.maximum; m; m >>= 1)
            ++s.bits;
        return s;
    }

    // With usePreview the embedded picture is tried first, and developIfNoPreview decides whether
    // a failure there is returned or leads to development. Without usePreview, developIfNoPreview
    // alone asks for development. wasPreview tells the caller which of the two it got.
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
        // Comes before developDefault, whose unpack reserves memory by the declared size.
        if (auto ok = checkDeclaredSize(*raw, path); !ok)
            return ok.error();
        return developDefault(*raw, keep16Bits, halfSize);
    }

    pf::Result<ZRBitmapRef> develop(const std::string& path, const ZRRawDevelopSettings& settings, int subSampling,
                                    const std::function<bool()>& shouldStop) override
    {
        // These are the factors that half size and reduce can make up between them; developWith
        // does not check again.
        if (subSampling != 1 && subSampling != 2 && subSampling != 4 && subSampling != 8)
            return pf::Error::withMessage("RAW: sub-sampling must be 1, 2, 4 or 8");
        return developWith(path, settings, subSampling, shouldStop);
    }

    // Unpacks the sensor data as well, since a file can have a sound header and damaged pixels.
    // Nothing is developed.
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

// C linkage and default visibility let the library's loader find the function by its plain name.
// The object is static and stays the library's, so the caller must not delete it.
extern "C" __attribute__((visibility("default"))) pf::Class* pf_principal_class()
{
    static RawClass cls;
    return &cls;
}
