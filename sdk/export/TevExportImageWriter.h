// TevExportImageWriter: writes a copy of a picture file as JPEG or TIFF, the
// common step of save as and export.
//
// The copy is decoded with its orientation applied (RAW files developed), scaled
// down so that its long side is at most longSide (0 keeps the size; never
// enlarged) and saved with the source's Exif, IPTC and XMP data unless
// keepMetadata is off. The source file is only read.
//
// reserveUniquePath claims a free name in a folder by creating an empty file
// with O_EXCL ("name.jpg", then "name-2.jpg", "name-3.jpg"...), so a copy never
// takes the place of a file that exists, even one made meanwhile by another
// process. writeImageCopy fills such a reserved file through a temporary file in
// the same folder, renamed over it when complete; on failure the reserved file
// is removed as well.
#pragma once

#include "platform/Result.h"

#include <string>

struct TevImageCopySettings {
    enum Format { JPEG = 0, TIFF = 1 };
    int format = JPEG;
    float quality = 0.9f; // JPEG, 0..1
    int longSide = 0;     // pixels; 0 keeps the picture's size
    int bitsPerSample = 8; // TIFF: 8 or 16
    bool keepMetadata = true;
    bool removeLocation = false;
};

namespace tevexport {

// "jpg" or "tif".
std::string extensionForFormat(int format);
// The file name without folder and extension.
std::string baseName(const std::string& path);
pf::Result<std::string> reserveUniquePath(const std::string& folder, const std::string& stem,
                                          const std::string& extension);
pf::Status writeImageCopy(const std::string& source, const std::string& reservedDestination,
                          const TevImageCopySettings& settings);

} // namespace tevexport
