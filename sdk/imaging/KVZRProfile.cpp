/*
 * Wraps a Little CMS profile handle together with the exact bytes it was opened from. Bytes, files
 * and the built-in sRGB and Adobe RGB profiles all pass through colorSyncProfileWithData, the one
 * place where an object is made, so the queries can rely on an open handle. The tests and the
 * pixel conversion build a short-lived transform to sRGB and free it before returning. A profile
 * can also be exported to a per-user folder, after the folder's owner and mode are checked.
 */
#include "sdk/imaging/KVZRProfile.h"

#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "sdk/imaging/ZRImagingInternal.h"

struct KVZRProfile::Impl {
    // Owned by Impl and closed in its destructor; it stays null between construction and the
    // assignment in colorSyncProfileWithData.
    cmsHPROFILE h = nullptr;
    std::vector<uint8_t> bytes;
    ~Impl()
    {
        if (h)
            cmsCloseProfile(h);
    }
};

namespace {

void quietLcms()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(nullptr); });
}

// Calls the saver twice: with a null buffer it only reports the size, then it fills a buffer of
// that size. An empty vector means failure, which colorSyncProfileWithData later rejects as too
// short.
std::vector<uint8_t> saveProfile(cmsHPROFILE h)
{
    cmsUInt32Number n = 0;
    if (!cmsSaveProfileToMem(h, nullptr, &n) || n == 0)
        return {};
    std::vector<uint8_t> out(n);
    if (!cmsSaveProfileToMem(h, out.data(), &n))
        return {};
    out.resize(n);
    return out;
}

std::vector<uint8_t> makeSRGB()
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    auto b = saveProfile(h);
    cmsCloseProfile(h);
    return b;
}

std::vector<uint8_t> makeAdobeRGB()
{
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // 563/256 is 2.19921875. One curve serves all three channels, and since the profile keeps its
    // own copies it is freed once, straight after creation.
    cmsToneCurve* g = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {g, g, g};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(g);
    if (!h)
        return {};
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", "Compatible with Adobe RGB (1998)");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    auto b = saveProfile(h);
    cmsCloseProfile(h);
    return b;
}

} // namespace

// Constructor and destructor are defined here because unique_ptr needs the complete Impl to
// destroy it.
KVZRProfile::KVZRProfile() : d(std::make_unique<Impl>()) {}
KVZRProfile::~KVZRProfile() = default;

std::shared_ptr<KVZRProfile> KVZRProfile::colorSyncProfileWithData(const std::vector<uint8_t>& data)
{
    quietLcms();
    // An ICC profile has a 128-byte header and a 4-byte tag count, so fewer than 132 bytes cannot
    // be one. The upper limit is 64 MiB.
    if (data.size() < 132 || data.size() > (64u << 20))
        return nullptr;
    cmsHPROFILE h = cmsOpenProfileFromMem(data.data(), cmsUInt32Number(data.size()));
    if (!h)
        return nullptr;
    // The constructor is private, so make_shared could not reach it.
    std::shared_ptr<KVZRProfile> p(new KVZRProfile());
    p->d->h = h;
    p->d->bytes = data;
    return p;
}

std::shared_ptr<KVZRProfile> KVZRProfile::colorSyncProfileWithFile(const std::string& path)
{
    auto data = zrimaging::readFile(path, 64u << 20);
    return data ? colorSyncProfileWithData(data.value()) : nullptr;
}

std::shared_ptr<KVZRProfile> KVZRProfile::sRGBProfile()
{
    // Built once per process on first use; each call still opens a new profile object from these
    // bytes.
    static const std::vector<uint8_t> bytes = makeSRGB();
    return colorSyncProfileWithData(bytes);
}

std::shared_ptr<KVZRProfile> KVZRProfile::adobeRGBProfile()
{
    static const std::vector<uint8_t> bytes = makeAdobeRGB();
    return colorSyncProfileWithData(bytes);
}

std::string KVZRProfile::colorSyncProfileFilePathWithColorSpace(bool adobeRGB)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec) / ("lumio-profiles-" + std::to_string(::getuid()));
    // An existing folder is accepted at this point, and the lstat test below decides whether it
    // may be used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // lstat does not follow a symbolic link, so a link fails the directory test. Mode 0755 passes,
    // while 0775 fails because the group can write.
    struct stat st {};
    // The folder must be ours alone: no one else may plant a profile there.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022))
        return {};
    const fs::path file = dir / (adobeRGB ? "AdobeRGB1998.icc" : "sRGB.icc");
    auto profile = adobeRGB ? adobeRGBProfile() : sRGBProfile();
    if (!profile)
        return {};
    // A file that already holds the same bytes is returned without being rewritten.
    auto existing = zrimaging::readFile(file.string());
    if (existing && existing.value() == profile->data())
        return file.string();
    pf::Status s = zrimaging::replaceFileVerified(
        file.string(),
        [&](const std::string& temp) -> pf::Status {
            return zrimaging::writeFile(temp, profile->data());
        },
        [&](const std::string& temp) -> pf::Status {
            return colorSyncProfileWithFile(temp) ? pf::Status() : pf::Status(pf::Error::withMessage("bad profile"));
        });
    return s ? file.string() : std::string();
}

const std::vector<uint8_t>& KVZRProfile::data() const { return d->bytes; }

std::string KVZRProfile::description() const
{
    // Zero-filled so that a failed query gives an empty string; longer descriptions are cut to the
    // buffer.
    char buf[256] = {0};
    cmsGetProfileInfoASCII(d->h, cmsInfoDescription, "en", "US", buf, sizeof buf);
    return buf;
}

bool KVZRProfile::isRGB() const { return cmsGetColorSpace(d->h) == cmsSigRgbData; }

bool KVZRProfile::is_sRGBProfile() const
{
    if (!isRGB())
        return false;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(d->h, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    // The transform no longer needs the profile once it is created, so it can be closed before
    // use.
    cmsCloseProfile(srgb);
    if (!t)
        return false;
    bool same = true;
    // Five levels per channel give 125 test colours. A channel may move by at most 2: 128 to 130
    // passes, 128 to 131 does not.
    const uint8_t levels[] = {0, 32, 128, 200, 255};
    for (uint8_t r : levels)
        for (uint8_t g : levels)
            for (uint8_t b : levels) {
                uint8_t in[3] = {r, g, b}, out[3];
                cmsDoTransform(t, in, out, 1);
                for (int k = 0; k < 3; ++k)
                    same = same && std::abs(int(in[k]) - int(out[k])) <= 2;
            }
    cmsDeleteTransform(t);
    return same;
}

bool KVZRProfile::isOutputProfile() const
{
    const cmsProfileClassSignature c = cmsGetDeviceClass(d->h);
    if (c != cmsSigDisplayClass && c != cmsSigOutputClass && c != cmsSigColorSpaceClass)
        return false;
    return cmsIsIntentSupported(d->h, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT)
        || cmsIsIntentSupported(d->h, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_OUTPUT);
}

// Grey input comes out as three-channel RGB at the same depth; RGB and RGBA keep their layout.
ZRBitmapRef KVZRProfile::convertBitmapToSRGB(const ZRBitmap& bmp) const
{
    const cmsColorSpaceSignature cs = cmsGetColorSpace(d->h);
    const int spp = bmp.samplesPerPixel();
    const bool b16 = bmp.bitsPerSample() == 16;
    cmsUInt32Number inType = 0, outType = 0;
    int outSpp = spp;
    if (cs == cmsSigRgbData && spp == 3) {
        inType = outType = b16 ? TYPE_RGB_16 : TYPE_RGB_8;
    } else if (cs == cmsSigRgbData && spp == 4) {
        inType = outType = b16 ? TYPE_RGBA_16 : TYPE_RGBA_8;
    } else if (cs == cmsSigGrayData && spp == 1) {
        inType = b16 ? TYPE_GRAY_16 : TYPE_GRAY_8;
        outType = b16 ? TYPE_RGB_16 : TYPE_RGB_8;
        outSpp = 3;
    } else {
        return nullptr;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Little CMS leaves the extra channel of the output unwritten unless asked to copy alpha.
    cmsHTRANSFORM t = cmsCreateTransform(d->h, inType, srgb, outType, INTENT_PERCEPTUAL,
        spp == 4 ? cmsFLAGS_COPY_ALPHA : 0);
    cmsCloseProfile(srgb);
    if (!t)
        return nullptr;
    auto out = ZRBitmap::create(bmp.width(), bmp.height(), outSpp, bmp.bitsPerSample());
    if (!out) {
        cmsDeleteTransform(t);
        return nullptr;
    }
    // Converted row by row, because each row is found through row(y) and may be padded.
    for (int y = 0; y < bmp.height(); ++y)
        cmsDoTransform(t, bmp.row(y), out->row(y), cmsUInt32Number(bmp.width()));
    cmsDeleteTransform(t);
    auto s = sRGBProfile();
    if (s)
        out->setIccProfile(s->data());
    return out;
}
