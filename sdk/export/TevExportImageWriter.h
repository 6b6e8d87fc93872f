// TevExportImageWriter: writes a copy of a picture file as JPEG or TIFF, the
// common step of save as and export.
//
// The copy is decoded with its orientation applied (RAW files developed: with their
// edit-cache record, as their edited copy is, when they have one), scaled
// down so that its long side is at most longSide (0 keeps the size; never
// enlarged) and saved with the source's Exif, IPTC and XMP data unless
// keepMetadata is off. The source file is only read.
//
// writeImageCopyUnderFreeName writes the copy to a hidden temporary file in the
// folder, flushed, and only then gives it the first free name ("name.jpg", then
// "name-2.jpg", "name-3.jpg"...) with a rename that never replaces: a copy never
// takes the place of a file that exists, even one made meanwhile by another
// process, and a copy cut short (a crash, a full disk) never stands under a final
// name.
#pragma once

#include "platform/Result.h"

#include <functional>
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
// The rule above for any writer: write fills the temporary file (given its path),
// which then gets the first free name; answers that path.
pf::Result<std::string> writeUnderFreeName(const std::string& folder, const std::string& stem,
                                           const std::string& extension,
                                           const std::function<pf::Status(const std::string& temporaryPath)>& write);
// The path the copy was given.
pf::Result<std::string> writeImageCopyUnderFreeName(const std::string& source, const std::string& folder,
                                                    const std::string& stem, const std::string& extension,
                                                    const TevImageCopySettings& settings);

} // namespace tevexport
