/*
 * Turns remote calls that name exchange files into calls on the red-eye kit, and answers each with
 * a status code. The table built in remoteObject checks the arguments and passes them to the
 * member functions, which fetch pixels through readImage or write results through the working
 * folder. Setting, detecting, correcting and writing the image are separate calls that share the
 * state held in imp_, so an image has to be set before the others have one to work on. Automatic
 * correction is self-contained: it reads its own pixels, has the kit process them and writes them
 * out in one call.
 */
#include "helpers/klr/KlrInterfaceImp.h"

#include "platform/FileManager.h"
#include "platform/PropertyList.h"
#include "sdk/helperipc/ZRExchangeFile.h"

#include <climits>

namespace {

constexpr std::uint32_t kLocalFailure = 1;
// Upper bound on the image area, 1,073,741,824 pixels; at 3 bytes each, a bits file can reach 3
// GiB.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 30;

// Wraps a status as the value of a successful remote call. Even a failure code travels this way;
// only badArguments makes the call itself an error.
pf::Result<pf::RemoteValue> code(std::uint32_t c)
{
    return pf::RemoteValue(c);
}

pf::Error badArguments()
{
    return pf::Error::withMessage("unexpected arguments");
}

} // namespace

struct KlrInterfaceImp::Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool topDown = true;
    pf::Data bits;
};

std::uint32_t KlrInterfaceImp::setIRISSImageWithMetaFile_bitsFile(const std::string& meta, const std::string& bits)
{
    Image img;
    if (!readImage(meta, bits, img))
        return kLocalFailure;
    // Rows are packed without padding. The product width * 3 cannot overflow, because readImage
    // refuses widths above INT32_MAX / 3.
    return imp_.setBitmapWithWidth_height_topDown_bytesPerRow_bits(img.width, img.height, img.topDown,
                                                                    img.width * 3, img.bits.data());
}

std::uint32_t KlrInterfaceImp::writeIRISSImageToBitsFile(const std::string& bits)
{
    // The name is checked before the pixels are fetched, so a refused name costs no work.
    if (folder_.resolve(bits).empty())
        return kLocalFailure;
    auto data = imp_.bitmapBitsData();
    if (!data)
        return kLocalFailure;
    return folder_.writeFile(bits, *data) ? 0 : kLocalFailure;
}

std::uint32_t KlrInterfaceImp::detectRedEyeAtPointX_Y_resultFile(std::int32_t x, std::int32_t y, const std::string& result)
{
    // Checked first, so that a refused result name never starts a detection.
    if (folder_.resolve(result).empty())
        return kLocalFailure;
    ZRIRISSCircle c{};
    const std::uint32_t code = imp_.detectRedEyeAtPointX_Y_circle(x, y, &c);
    if (code != 0)
        return code;
    pf::Data d(12);
    const std::int32_t v[3] = {c.x, c.y, c.radius};
    // Writes the bytes by shifting, so the layout does not depend on the machine's byte order. For
    // x = 300 (0x12C) bytes 0 to 3 become 2C 01 00 00; y fills bytes 4 to 7 and the radius 8 to
    // 11. The cast to unsigned gives negative values their two's complement bytes.
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            d[i * 4 + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v[i]) >> (8 * b));
    return folder_.writeFile(result, d) ? 0 : kLocalFailure;
}

std::uint32_t KlrInterfaceImp::correctSpecified(std::int32_t x, std::int32_t y, std::int32_t r, bool override)
{
    return imp_.correctSpecifiedRedEye_override(ZRIRISSCircle{x, y, r}, override);
}

std::uint32_t KlrInterfaceImp::autoCorrect(const std::string& meta, const std::string& bits, const std::string& result)
{
    Image img;
    if (folder_.resolve(result).empty() || !readImage(meta, bits, img))
        return kLocalFailure;
    const std::uint32_t code = imp_.autoCorrectBitmapWithWidth_height_topDown_bytesPerRow_bits(
        img.width, img.height, img.topDown, img.width * 3, img.bits.data());
    if (code != 0)
        return code;
    // Writes the same buffer that was handed to the kit, so the file has exactly the size of the
    // input.
    return folder_.writeFile(result, img.bits) ? 0 : kLocalFailure;
}

// Fills img only after every check has passed; on false it is left as the caller made it.
bool KlrInterfaceImp::readImage(const std::string& meta, const std::string& bits, Image& img) const
{
    auto metaData = folder_.readFile(meta, pf::PropertyList::kMaxFileSize);
    if (!metaData)
        return false;
    auto plist = pf::PropertyList::read(*metaData);
    if (!plist || !plist->isDictionary())
        return false;
    const pf::Value& d = *plist;
    auto w = d["imageWidth"].toInteger(), h = d["imageHeight"].toInteger();
    // The order matters: the single limits come before the product. With the width at most
    // 715,827,882 and the height at most 2,147,483,647, the product stays below 2^63 and can be
    // compared with kMaxPixels without overflowing.
    if (!w || !h || *w <= 0 || *h <= 0 || *w > INT32_MAX / 3 || *h > INT32_MAX || *w * *h > kMaxPixels)
        return false;
    // A 640 x 480 image needs 640 * 3 * 480 = 921,600 bytes. The figure is both the read limit and
    // the exact size demanded, so a short file is refused and the kit is not given a buffer
    // smaller than its dimensions say.
    const std::uint64_t expected = static_cast<std::uint64_t>(*w) * 3 * static_cast<std::uint64_t>(*h);
    auto data = folder_.readFile(bits, static_cast<std::size_t>(expected));
    if (!data || data->size() != expected)
        return false;
    img.width = static_cast<std::int32_t>(*w);
    img.height = static_cast<std::int32_t>(*h);
    img.topDown = d["imageTopDown"].toBool().value_or(true);
    img.bits = std::move(*data);
    return true;
}

// The methods capture this as a plain pointer, so the KlrInterfaceImp must outlive the returned
// object. The helper's main stores the shared pointer in keep for that purpose.
std::shared_ptr<pf::RemoteObject> KlrInterfaceImp::remoteObject()
{
    auto root = std::make_shared<pf::RemoteObject>();
    // A missing argument gives an empty optional, as a failed conversion does, so one test in each
    // method covers both. Surplus arguments are ignored.
    auto str = [](const pf::RemoteArguments& a, std::size_t i) { return i < a.size() ? a[i].toString() : std::nullopt; };
    // Refuses values outside 32 bits instead of cutting them: 2147483648 yields nothing and ends
    // in badArguments.
    auto int32 = [](const pf::RemoteArguments& a, std::size_t i) -> std::optional<std::int32_t> {
        if (i >= a.size())
            return std::nullopt;
        auto v = a[i].toInteger();
        if (!v || *v < INT32_MIN || *v > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(*v);
    };
    root->addMethod("setupBundle", [this](const pf::RemoteArguments&) { return code(setupBundle()); });
    root->addMethod("setIRISSImageWithMetaFile_bitsFile",
                    [this, str](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
                        auto m = str(a, 0), b = str(a, 1);
                        if (!m || !b)
                            return badArguments();
                        return code(setIRISSImageWithMetaFile_bitsFile(*m, *b));
                    });
    root->addMethod("writeIRISSImageToBitsFile", [this, str](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
        auto b = str(a, 0);
        if (!b)
            return badArguments();
        return code(writeIRISSImageToBitsFile(*b));
    });
    root->addMethod("detectRedEyeAtPointX_Y_resultFile",
                    [this, str, int32](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
                        auto x = int32(a, 0), y = int32(a, 1);
                        auto r = str(a, 2);
                        if (!x || !y || !r)
                            return badArguments();
                        return code(detectRedEyeAtPointX_Y_resultFile(*x, *y, *r));
                    });
    root->addMethod("correctDetectedRedEye", [this](const pf::RemoteArguments&) { return code(correctDetectedRedEye()); });
    root->addMethod("correctSpecifiedRedEyeAtCenterX_centerY_radius_override",
                    [this, int32](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
                        auto x = int32(a, 0), y = int32(a, 1), r = int32(a, 2);
                        // The flag has no default; a call with only three arguments is refused.
                        auto o = a.size() > 3 ? a[3].toBool() : std::nullopt;
                        if (!x || !y || !r || !o)
                            return badArguments();
                        return code(correctSpecified(*x, *y, *r, *o));
                    });
    root->addMethod("autoCorrectIRISSImageWithMetaFile_bitsFile_resultBitsFile",
                    [this, str](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
                        auto m = str(a, 0), b = str(a, 1), r = str(a, 2);
                        if (!m || !b || !r)
                            return badArguments();
                        return code(autoCorrect(*m, *b, *r));
                    });
    return root;
}
