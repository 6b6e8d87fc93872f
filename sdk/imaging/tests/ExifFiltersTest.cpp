// The art and magic filters of a maker note, the colour space and the list of every
// metadata value, read back against exiftool.
#include "Fixtures.h"
#include "MakerNoteFixtures.h"

#include "sdk/imaging/ZRExifInfo.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fixtures;

TEST(ExifFilters, ArtAndMagicFiltersComeFromTheMakerNote) {
    TempDir dir;
    struct Case {
        const char* name;
        // The code -1 goes with an expected nullopt, meaning nothing recorded, while 0 is a
        // recorded "off".
        int art, magic;
        // An empty string and nullopt are different answers: the first for a filter recorded as
        // off, the second for a file that records none.
        std::optional<std::string> artText, magicText;
    } cases[] = {
        {"pop art, no magic filter", 2, -1, "Pop Art", std::nullopt},
        {"art filter off, magic filter on", 0, 1, "", "Soft Focus"},
        {"neither recorded", -1, -1, std::nullopt, std::nullopt},
        {"a code the table lacks reads as its number", 200, -1, "200", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The art code names the file, so the codes in the table must differ; the last check opens
        // f2.jpg again.
        const std::string p = dir.path(std::string("f") + std::to_string(c.art) + ".jpg");
        writeJPEG(p, *gradient(64, 48));
        ASSERT_TRUE(writeOlympusFilters(p, c.art, c.magic));
        auto exif = ZRExifInfo::initWithPath_readOnly(p, true);
        ASSERT_TRUE(exif);
        EXPECT_EQ(exif->stringOfArtFilerMode(), c.artText);
        EXPECT_EQ(exif->stringOfMagicFilterMode(), c.magicText);
        // exiftool reads the same maker note, names first.
        const std::string other = exiftoolTag(p, "ArtFilter", false);
        // Only the part before the first semicolon is the filter's name. Code 200 matches none of
        // the branches, because our reader answers the bare number there and exiftool's wording is
        // not compared.
        if (c.artText && c.art > 0 && c.art < 100) {
            EXPECT_EQ(other.substr(0, other.find(';')), *c.artText);
        } else if (c.art == 0) {
            EXPECT_EQ(other.substr(0, other.find(';')), "Off");
        } else if (!c.artText) {
            EXPECT_EQ(other, "");
        }
    }
    EXPECT_EQ(ZRExifInfo::initWithPath_readOnly(dir.path("f2.jpg"), true)->stringOfArtFilerModeTitle(), "Art Filter");
}

TEST(ExifFilters, ColourSpaceAndEveryValueOfTheFile) {
    TempDir dir;
    const std::string p = dir.path("a.jpg");
    writeJPEG(p, *gradient(64, 48));
    ASSERT_TRUE(exiftoolWrite(p, {"-Make=Tevarne", "-ISO=200", "-ColorSpace=sRGB", "-IPTC:Keywords=harbour",
                                  "-XMP-dc:Title=Pier"}));
    auto exif = ZRExifInfo::initWithPath_readOnly(p, true);
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->stringOfColorSpace(), "sRGB");
    const auto entries = exif->allMetadataEntries();
    // Returns the first value under the key, or an empty string when the key is missing, which
    // then fails the comparison.
    auto valueOf = [&](const std::string& key) -> std::string {
        for (const auto& [k, v] : entries)
            if (k == key) return v;
        return {};
    };
    EXPECT_EQ(valueOf("Exif.Image.Make"), "Tevarne");
    EXPECT_EQ(valueOf("Exif.Photo.ISOSpeedRatings"), "200");
    EXPECT_EQ(valueOf("Iptc.Application2.Keywords"), "harbour");
    // Exiv2 prints a title together with its language, as in lang="x-default" Pier, so the text is
    // searched for rather than compared.
    EXPECT_NE(valueOf("Xmp.dc.title").find("Pier"), std::string::npos);
    // Exif first, then IPTC, then XMP.
    auto at = [&](const std::string& prefix) {
        // Gives the index of the first entry of a group, or the list's size if the group is
        // absent. The value checks above have already shown that all three groups exist.
        return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first.rfind(prefix, 0) == 0; }) - entries.begin();
    };
    EXPECT_LT(at("Exif."), at("Iptc."));
    EXPECT_LT(at("Iptc."), at("Xmp."));

    const std::string plain = dir.path("plain.jpg");
    writeJPEG(plain, *gradient(16, 16));
    auto none = ZRExifInfo::initWithPath_readOnly(plain, true);
    ASSERT_TRUE(none);
    // A JPEG without metadata answers nullopt, not an empty string.
    EXPECT_EQ(none->stringOfColorSpace(), std::nullopt);
    EXPECT_EQ(none->stringOfArtFilerMode(), std::nullopt);
}
