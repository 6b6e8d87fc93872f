// What the Exif reader and the writer learn of the development engine's objects.
// The engine (a layer above) implements these: its image property gives the
// file and its reader, its RAW procedure the colour space it develops into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ZRExifInfo;

class ZRImgPropertyInfo {
public:
    virtual ~ZRImgPropertyInfo() = default;
    virtual const std::string& path() const = 0;
    // The reader made when the property was opened; may be null.
    virtual const std::shared_ptr<ZRExifInfo>& exif() const = 0;
};

class ZRRawProcInfo {
public:
    virtual ~ZRRawProcInfo() = default;
    // 2: the second profile (Adobe RGB); anything else sRGB.
    virtual int32_t developedColorSpace() const = 0;
};
