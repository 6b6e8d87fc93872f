/*
 * Adds filter codes to a picture's maker note by reading its metadata with Exiv2, changing a copy
 * of the Exif data and writing that back; an exception on the way becomes false.
 */
#include "MakerNoteFixtures.h"

#include <exiv2/exiv2.hpp>

namespace fixtures {

bool writeOlympusFilters(const std::string& path, int artFilter, int magicFilter)
{
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Make"] = "OM Digital Solutions";
        exif["Exif.Image.Model"] = "OM-1";
        auto put = [&](const char* key, int code) {
            if (code < 0)
                return;
            Exiv2::UShortValue v;
            // A code of 5 is stored as the four shorts 5 0 0 0.
            v.read(std::to_string(code) + " 0 0 0");
            exif.add(Exiv2::ExifKey(key), &v);
        };
        put("Exif.OlympusCs.ArtFilter", artFilter);
        put("Exif.OlympusCs.MagicFilter", magicFilter);
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace fixtures
