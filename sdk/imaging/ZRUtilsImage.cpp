// Whole-picture decoding from bytes or a file.
#include "sdk/imaging/ZRUtilsImage.h"

#include <cstring>

#include "sdk/imaging/ZRImagingInternal.h"

namespace {

// The length is passed because the TIFF signatures contain a zero byte, which strlen would take
// for the end.
bool startsWith(const std::vector<uint8_t>& d, const char* magic, std::size_t n)
{
    return d.size() >= n && std::memcmp(d.data(), magic, n) == 0;
}

} // namespace

ZRBitmapRef ZRUtilsImageFromDataWithoutCache(const std::vector<uint8_t>& data, int32_t)
{
    // Starting as an error sends unrecognised bytes down the same nullptr path as a failed decode.
    pf::Result<ZRBitmapRef> bmp = pf::Error::withMessage("not a picture");
    if (startsWith(data, "\xFF\xD8\xFF", 3))
        bmp = zrimaging::decodeJPEG(data.data(), data.size(), 0, false);
    else if (startsWith(data, "II*\0", 4) || startsWith(data, "MM\0*", 4))
        bmp = zrimaging::decodeTIFFData(data);
    else if (startsWith(data, "\x89PNG\r\n\x1a\n", 8))
        bmp = zrimaging::decodePNGData(data);
    if (!bmp || !bmp.value())
        return nullptr;
    ZRBitmapRef out = bmp.value();
    // An 8-bit picture is returned as decoded; other depths are converted.
    return out->bitsPerSample() == 8 ? out : zrimaging::convertDepth(*out, 8);
}

ZRBitmapRef ZRUtilsReadImageWithoutCache(const std::string& path, int32_t option)
{
    auto data = zrimaging::readFile(path, std::size_t(1) << 30);
    // An unreadable file and an undecodable one both give nullptr, so callers cannot tell them
    // apart.
    if (!data)
        return nullptr;
    return ZRUtilsImageFromDataWithoutCache(data.value(), option);
}
