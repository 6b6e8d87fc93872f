/*
 * Checks how a file's type and kind are worked out from its content and its name. Files are made
 * in a TempDir, which removes them when the test ends. The table-driven tests store the listed
 * bytes under the listed name and compare the answers of ZRUtilsGetFileType and ZRUtilsGetFileKind
 * with the row. The rule they pin down is that recognised content decides, that the extension
 * refines a TIFF container, and that the extension alone answers when the file is absent, empty or
 * holds unknown bytes.
 */
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "sdk/imaging/ZRUtilsFileType.h"

using namespace fixtures;

namespace {

// Pads a short signature with zeros so that it sits at the start of a longer file: "BM" becomes 2
// bytes followed by 62 zeros. Taking the maximum means input longer than pad is never cut.
std::vector<uint8_t> bytes(const std::string& s, std::size_t pad = 64)
{
    std::vector<uint8_t> v(s.begin(), s.end());
    v.resize(std::max(v.size(), pad), 0);
    return v;
}

} // namespace

TEST(ZRUtilsGetFileType, RecognisesContentAndExtensionWithoutCase)
{
    TempDir dir;
    writeJPEG(dir.path("a.jpg"), *gradient(16, 16));
    const auto jpeg = readAll(dir.path("a.jpg"));
    writeTIFF(dir.path("t.tif"), *gradient(8, 8), true);
    writeDNG(dir.path("raw.dng"), 16, 16, false);
    const auto tiff = readAll(dir.path("t.tif"));

    struct Case {
        const char* name;
        std::vector<uint8_t> content;
        int32_t type;
        int32_t kind;
    };
    std::vector<uint8_t> mpo = jpeg;
    const uint8_t app2[] = {0xFF, 0xE2, 0x00, 0x08, 'M', 'P', 'F', 0x00, 0, 0};
    mpo.insert(mpo.begin() + 2, app2, app2 + 8);
    // The same TIFF bytes appear under three names: .TIFF stays TIFF, while .ORF and .Tvf make
    // them RAW. Signatures with NUL bytes give std::string an explicit length, since it would
    // otherwise stop at the first NUL. Literals such as "\x18" "ftyp" are split because f is a hex
    // digit and would be read into the escape.
    const Case cases[] = {
        {"photo.JPG", jpeg, kZRFileTypeJPEG, kZRFileKindImage},
        {"photo.jpeg", jpeg, kZRFileTypeJPEG, kZRFileKindImage},
        {"misnamed.png", jpeg, kZRFileTypeJPEG, kZRFileKindImage},
        {"three-d.MPO", mpo, kZRFileTypeMPO, kZRFileKindImage},
        {"scan.TIFF", tiff, kZRFileTypeTIFF, kZRFileKindImage},
        {"shot.ORF", tiff, kZRFileTypeRAW, kZRFileKindImage},
        {"shot.Tvf", tiff, kZRFileTypeRAW, kZRFileKindImage},
        {"image.png", bytes("\x89PNG\r\n\x1a\n"), kZRFileTypePNG, kZRFileKindImage},
        {"image.BMP", bytes("BM"), kZRFileTypeBMP, kZRFileKindImage},
        {"sound.wav", bytes(std::string("RIFF\0\0\0\0WAVE", 12)), kZRFileTypeWAV, kZRFileKindSound},
        {"clip.AVI", bytes(std::string("RIFF\0\0\0\0AVI ", 12)), kZRFileTypeAVI, kZRFileKindMovie},
        {"clip.mov", bytes(std::string("\0\0\0\x14" "ftypqt  ", 12)), kZRFileTypeMOV, kZRFileKindMovie},
        {"clip.MP4", bytes(std::string("\0\0\0\x18" "ftypisom", 12)), kZRFileTypeMP4, kZRFileKindMovie},
        {"song.m4a", bytes(std::string("\0\0\0\x18" "ftypM4A ", 12)), kZRFileTypeAAC, kZRFileKindSound},
        {"song.mp3", bytes("ID3\x03"), kZRFileTypeMP3, kZRFileKindSound},
        {"memo.DSS", bytes("\x02" "dss"), kZRFileTypeDSS, kZRFileKindSound},
        {"stream.mpg", bytes(std::string("\0\0\x01\xba", 4)), kZRFileTypeMPEG, kZRFileKindMovie},
        // Unrecognised content falls back to the extension.
        {"garbage.MTS", bytes("zzzz"), kZRFileTypeMPEG, kZRFileKindMovie},
        {"notes.txt", bytes("hello"), kZRFileTypeUnknown, kZRFileKindOther},
        {"empty.jpg", {}, kZRFileTypeJPEG, kZRFileKindImage},
    };
    for (const Case& c : cases) {
        // Names the failing row, as the expectations below are shared by the whole table.
        SCOPED_TRACE(c.name);
        writeAll(dir.path(c.name), c.content);
        EXPECT_EQ(ZRUtilsGetFileType(dir.path(c.name)), c.type);
        EXPECT_EQ(ZRUtilsGetFileKind(dir.path(c.name)), c.kind);
    }
    // A DNG is RAW by its content whatever its name.
    writeAll(dir.path("renamed.tif"), readAll(dir.path("raw.dng")));
    EXPECT_EQ(ZRUtilsGetFileType(dir.path("renamed.tif")), kZRFileTypeRAW);
}

TEST(ZRUtilsGetFileType, MissingFilesAndFoldersGoByExtension)
{
    TempDir dir;
    EXPECT_EQ(ZRUtilsGetFileType(dir.path("absent.NEF")), kZRFileTypeRAW);
    EXPECT_EQ(ZRUtilsGetFileType(dir.path("absent.Mp4")), kZRFileTypeMP4);
    EXPECT_EQ(ZRUtilsGetFileType(dir.path("absent")), kZRFileTypeUnknown);
    // A folder can be opened by path but has no content to recognise, and its generated name
    // carries no extension.
    EXPECT_EQ(ZRUtilsGetFileType(dir.dir()), kZRFileTypeUnknown);
    // The dot belongs to a folder name, so the search for an extension must not go back past the
    // last slash.
    EXPECT_EQ(ZRUtilsGetFileTypeByExtension("/x.y/noext"), kZRFileTypeUnknown);
    EXPECT_EQ(ZRUtilsGetFileKindWithType(kZRFileTypeUnknown), kZRFileKindOther);
}

TEST(ZRUtilsGetFileType, ExtensionsMatchInAnyCase)
{
    TempDir dir;
    struct Case {
        const char* ext;
        int32_t type;
        int32_t kind;
    };
    const Case cases[] = {
        {"JPG", kZRFileTypeJPEG, kZRFileKindImage}, {"jpg", kZRFileTypeJPEG, kZRFileKindImage},
        {"Jpg", kZRFileTypeJPEG, kZRFileKindImage}, {"jPeG", kZRFileTypeJPEG, kZRFileKindImage},
        {"Tif", kZRFileTypeTIFF, kZRFileKindImage}, {"dng", kZRFileTypeRAW, kZRFileKindImage},
        {"Dng", kZRFileTypeRAW, kZRFileKindImage},  {"MOV", kZRFileTypeMOV, kZRFileKindMovie},
        {"Mov", kZRFileTypeMOV, kZRFileKindMovie},  {"aVi", kZRFileTypeAVI, kZRFileKindMovie},
        {"mP4", kZRFileTypeMP4, kZRFileKindMovie},  {"Mpo", kZRFileTypeMPO, kZRFileKindImage},
        {"WAV", kZRFileTypeWAV, kZRFileKindSound},  {"Png", kZRFileTypePNG, kZRFileKindImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const std::string name = std::string("pic.") + c.ext;
        // The order matters: the name is looked up alone, then as an absent file, and only then is
        // the file written. Rows such as JPG and jpg share one file on a case-insensitive file
        // system, but the expected answer is the same whether it exists or not.
        EXPECT_EQ(ZRUtilsGetFileTypeByExtension(name), c.type);
        // Absent, and present with content nothing recognises: the extension decides.
        EXPECT_EQ(ZRUtilsGetFileType(dir.path(name)), c.type);
        writeAll(dir.path(name), bytes("not a picture"));
        EXPECT_EQ(ZRUtilsGetFileType(dir.path(name)), c.type);
        EXPECT_EQ(ZRUtilsGetFileKind(dir.path(name)), c.kind);
        EXPECT_EQ(ZRUtilsGetFileKindWithType(c.type), c.kind);
    }
    // Recognised content wins over an extension of another kind, in any case.
    writeJPEG(dir.path("a.jpg"), *gradient(16, 16));
    // These extensions stand for a movie, another image type and a sound, and the JPEG bytes must
    // override each of them.
    for (const char* name : {"x.Mov", "x.TIF", "x.wAv"}) {
        SCOPED_TRACE(name);
        writeAll(dir.path(name), readAll(dir.path("a.jpg")));
        EXPECT_EQ(ZRUtilsGetFileType(dir.path(name)), kZRFileTypeJPEG);
    }
}
