// The IPTC dialog's record on real JPEG and TIFF files, read back with exiftool.
#include "libraries/iptcdialog/ZRIPTCDialog.h"

#include "platform/Task.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Checks what the dialog reads, edits and saves by making pictures with ImageMagick and tagging
// and reading them with exiftool, so the results do not rest on the dialog's own reader. The
// helper that runs these tools strips trailing line ends and gives "(failed)" when a tool cannot
// run or exits with an error, so comparing with an empty string also proves success. Each test
// works in its own temporary folder. The save tests compare the file's bytes before and after a
// refused save, and the last test drives the modal window through a script.
std::string tool(const std::string& path, const std::vector<std::string>& args) {
    auto r = pf::Task::run(path, args);
    if (!r || r->status != 0) return "(failed)";
    std::string out = r->standardOutput;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Binary mode and unformatted iterators keep every byte, so two results are equal only when the
// file contents are identical.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Owns a temporary folder. The destructor removes it even when a failed ASSERT returns early from
// the test.
struct Folder {
    std::string dir;
    Folder() {
        std::string t = (fs::temp_directory_path() / "iptc-XXXXXX").string();
        dir = ::mkdtemp(t.data()) ? t : std::string();
    }
    ~Folder() { fs::remove_all(dir); }
};

} // namespace

TEST(IPTCDialog, FieldsRoundTripThroughJPEGAndTIFF) {
    Folder f;
    pf::Application::sharedApplication();
    for (const std::string name : {"a.jpg", "b.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = f.dir + "/" + name;
        ASSERT_EQ(tool("/usr/bin/convert", {"-size", "32x24", "gradient:red-blue", path}), "");
        // SpecialInstructions is not one of the dialog's fields and Make lies outside IPTC, so
        // both show later whether a save keeps what it does not edit. The two Keywords arguments
        // make two datasets.
        ASSERT_EQ(tool("/usr/bin/exiftool", {"-q", "-overwrite_original", "-Make=Tevarne", "-IPTC:Keywords=one",
                                             "-IPTC:Keywords=two", "-IPTC:SpecialInstructions=keep me", path}),
                  "");
        ZRIPTCDialog dialog;
        dialog.setDisplayFileFullPath(path);
        EXPECT_EQ(dialog.getEditedIPTCData().at("Keywords").stringValue(), "one, two");

        pf::Dictionary data = dialog.getEditedIPTCData();
        // In UTF-8 this is 72 bytes, 70 for the x characters and two for the last letter. The save
        // cuts it to 64, which leaves only x characters.
        data["ObjectName"] = pf::Value(std::string(70, 'x') + "é");   // longer than the dataset may be
        // The text is split at commas, spaces around each item are trimmed and the empty item
        // between the double comma is dropped, which leaves three keywords.
        data["Keywords"] = pf::Value(std::string("α, β,, γ "));
        data["Copyright"] = pf::Value(std::string("(c) 2024 Someone"));
        // A leap day, valid because 2024 is a leap year. exiftool prints dates with colons, hence
        // the different form expected below.
        data["DateCreated"] = pf::Value(std::string("2024-02-29"));
        const std::string format = name == "a.jpg" ? "JPEG" : "Exif-TIFF";
        ASSERT_TRUE(dialog.saveIPTCInfoForFile_file_format(data, path, format)) << dialog.lastError();
        EXPECT_EQ(tool("/usr/bin/exiftool", {"-s3", "-IPTC:ObjectName", path}), std::string(64, 'x'));
        EXPECT_EQ(tool("/usr/bin/exiftool", {"-s3", "-IPTC:Keywords", path}), "α, β, γ");
        EXPECT_EQ(tool("/usr/bin/exiftool", {"-s3", "-IPTC:CopyrightNotice", path}), "(c) 2024 Someone");
        EXPECT_EQ(tool("/usr/bin/exiftool", {"-s3", "-IPTC:DateCreated", path}), "2024:02:29");
        EXPECT_EQ(tool("/usr/bin/exiftool", {"-s3", "-IPTC:SpecialInstructions", path}), "keep me");
        EXPECT_EQ(tool("/usr/bin/exiftool", {"-s3", "-Make", path}), "Tevarne");
        // With -regard-warnings a decoder warning also counts as an error, so a picture damaged by
        // the rewrite would not give its plain size here.
        EXPECT_EQ(tool("/usr/bin/identify", {"-regard-warnings", "-format", "%wx%h", path}), "32x24");
        // Read back as the dialog shows it.
        EXPECT_EQ(ZRIPTCDialog::readIPTCDataOfFile(path).at("Keywords").stringValue(), "α, β, γ");

        // Emptied fields leave the file without them.
        data["Keywords"] = pf::Value(std::string());
        ASSERT_TRUE(dialog.saveIPTCInfoForFile_file_format(data, path, format));
        EXPECT_EQ(tool("/usr/bin/exiftool", {"-s3", "-IPTC:Keywords", path}), "");

        // Refused: a format the dialog does not write, and a bad date; the file stays as it is.
        const std::string kept = bytesOf(path);
        // The data was saved successfully just above, so only the format can cause this refusal.
        EXPECT_FALSE(dialog.saveIPTCInfoForFile_file_format(data, path, "RAW"));
        // The month and day lack their leading zeros, so this does not match YYYY-MM-DD although
        // it names a real day.
        data["DateCreated"] = pf::Value(std::string("2024-2-3"));
        EXPECT_FALSE(dialog.saveIPTCInfoForFile_file_format(data, path, format));
        EXPECT_EQ(bytesOf(path), kept);
    }
    for (const char* fmt : {"Photoshop", "Exif-JPEG", "Exif-TIFF", "JPEG"}) EXPECT_TRUE(ZRIPTCDialog::isEditableFormat(fmt));
    for (const char* fmt : {"RAW", "PNG", ""}) EXPECT_FALSE(ZRIPTCDialog::isEditableFormat(fmt));
}

TEST(IPTCDialog, TheRecordDeclaredUTF8HoldsOnlyUTF8) {
    Folder f;
    pf::Application::sharedApplication();
    const std::string path = f.dir + "/latin.jpg";
    ASSERT_EQ(tool("/usr/bin/convert", {"-size", "32x24", "gradient:red-blue", path}), "");
    // An older record in Latin-1 (no character set declared): its kept text is made UTF-8.
    ASSERT_EQ(tool("/usr/bin/exiftool", {"-q", "-overwrite_original", "-charset", "iptc=Latin",
                                         "-IPTC:SpecialInstructions=caf\xc3\xa9 cr\xc3\xa8me", path}),
              "");
    // Confirms the starting point: in Latin-1 the accented letters are the single bytes E9 and E8.
    // Without this check the conversion below could pass on a record that was UTF-8 from the
    // start.
    ASSERT_NE(bytesOf(path).find("caf\xe9 cr\xe8me"), std::string::npos) << "the record is Latin-1";
    ZRIPTCDialog dialog;
    dialog.setDisplayFileFullPath(path);
    pf::Dictionary data = dialog.getEditedIPTCData();
    // Only the headline is edited, so the instructions text reaches the new record purely as a
    // kept dataset.
    data["Headline"] = pf::Value(std::string("Gr\xc3\xbc\xc3\x9f"));
    ASSERT_TRUE(dialog.saveIPTCInfoForFile_file_format(data, path, "JPEG")) << dialog.lastError();
    // The character set is declared for the record as a whole, so kept Latin-1 bytes would be
    // misread under it unless they were converted too.
    EXPECT_EQ(tool("/usr/bin/exiftool", {"-s3", "-IPTC:CodedCharacterSet", path}), "UTF8");
    EXPECT_EQ(tool("/usr/bin/exiftool", {"-s3", "-IPTC:SpecialInstructions", path}), "caf\xc3\xa9 cr\xc3\xa8me");
    EXPECT_EQ(tool("/usr/bin/exiftool", {"-s3", "-IPTC:Headline", path}), "Gr\xc3\xbc\xc3\x9f");
    // The converted letter begins with the byte C3, so this search finds only text left in
    // Latin-1.
    EXPECT_EQ(bytesOf(path).find("caf\xe9"), std::string::npos);

    // A text of its own that is not UTF-8 is refused, and the file stays as it is.
    const std::string kept = bytesOf(path);
    // Three ways to break UTF-8: E9 announces two more bytes that never come, C3 lacks its second
    // byte, and ED A0 80 is well shaped but encodes the surrogate U+D800, which UTF-8 forbids.
    for (const std::string& bad : {std::string("caf\xe9"), std::string("\xc3"), std::string("\xed\xa0\x80")}) {
        data["Caption"] = pf::Value(bad);
        EXPECT_FALSE(dialog.saveIPTCInfoForFile_file_format(data, path, "JPEG"));
        // The message must name UTF-8, which shows that the save was refused for the encoding and
        // not for some other reason.
        EXPECT_NE(dialog.lastError().find("UTF-8"), std::string::npos) << dialog.lastError();
        EXPECT_EQ(bytesOf(path), kept);
    }
}

TEST(IPTCDialog, TheDialogShowsTheFileAndOKKeepsTheEditedFields) {
    Folder f;
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    const std::string path = f.dir + "/c.jpg";
    ASSERT_EQ(tool("/usr/bin/convert", {"-size", "16x16", "xc:green", path}), "");
    ASSERT_EQ(tool("/usr/bin/exiftool", {"-q", "-overwrite_original", "-IPTC:City=Bergen", path}), "");
    ZRIPTCDialog dialog;
    dialog.setDisplayFileFullPath(path);
    pf::testing::ModalScript script;
    // The answer is registered before showDialog, which blocks until the window closes. The fields
    // exist only once showDialog has made them, so they are reached from inside the callback.
    script.answer(ZRIPTCDialog::kWindowIdentifier, 1, [&](pf::ModalWindow&) {
        EXPECT_EQ(dialog.fieldForKey("City")->stringValue(), "Bergen");
        // The spaces around the name are deliberate: OK stores the trimmed text, "Norway".
        dialog.fieldForKey("CountryName")->setStringValue("  Norway ");
    });
    EXPECT_EQ(dialog.showDialog("JPEG"), 1);
    EXPECT_EQ(dialog.getEditedIPTCData().at("CountryName").stringValue(), "Norway");
    EXPECT_EQ(dialog.getEditedIPTCData().at("City").stringValue(), "Bergen");
    // The same dialog runs again with its stored data. The edit changes only the field in the
    // window, and after the answer 0 the data must still say Bergen.
    script.answer(ZRIPTCDialog::kWindowIdentifier, 0, [&](pf::ModalWindow&) { dialog.fieldForKey("City")->setStringValue("Oslo"); });
    EXPECT_EQ(dialog.showDialog("JPEG"), 0);
    EXPECT_EQ(dialog.getEditedIPTCData().at("City").stringValue(), "Bergen") << "Cancel keeps the fields";
}
