// psimport: the program of the image editor's import plug-in ("com.tevarne.psimport").
//
//   psimport --editor <arg> [--editor <arg>]... -- <RAW file>...
//
// Each RAW file is developed at full size into a 16-bit TIFF with its colour profile and
// Exif data, written under a free name into the application's folder in the Pictures
// folder; then the editor (its argument vector, the files after it) opens the TIFF files.
// A file that cannot be developed goes to the editor as it is.
#include "platform/Folders.h"
#include "platform/Workspace.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/export/TevExportImageWriter.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/imaging/ZRRawSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: psimport --editor <arg>... -- <file>...\n");
    return 2;
}

pf::Result<std::string> developToTIFF(const std::string& raw, const std::string& folder)
{
    auto support = ZRRawSupport::shared();
    if (!support)
        return pf::Error {ENOENT, support.error().message};
    const ZRRawDevelopSettings neutral {};
    auto developed = support.value()->develop(raw, neutral, 1, [] { return false; });
    if (!developed)
        return pf::Error {EIO, developed.error().message};
    const ZRBitmapRef bitmap = developed.value();
    return tevexport::writeUnderFreeName(folder, tevexport::baseName(raw), "tif", [&](const std::string& temp) -> pf::Status {
        FileSave saver;
        if (saver.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample_embedExifIFD(
                bitmap, raw, temp, true, true, 16, true)
            != 0)
            return pf::Error {EIO, saver.lastError()};
        return {};
    });
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> editor, files;
    bool inFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (inFiles)
            files.push_back(a);
        else if (a == "--")
            inFiles = true;
        else if (a == "--editor" && i + 1 < argc)
            editor.push_back(argv[++i]);
        else
            return usage();
    }
    if (editor.empty() || files.empty())
        return usage();

    const std::string folder = pf::folderPath(pf::FolderKind::Pictures) + "/" + TevApplicationName;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<std::string> opened;
    for (const auto& file : files) {
        auto tiff = ec ? pf::Result<std::string>(pf::Error {ec.value(), "cannot make " + folder}) : developToTIFF(file, folder);
        if (tiff) {
            opened.push_back(tiff.value());
        } else {
            std::fprintf(stderr, "psimport: %s: %s; handed over as it is\n", file.c_str(), tiff.error().message.c_str());
            opened.push_back(file);
        }
    }
    std::vector<std::string> args(editor.begin() + 1, editor.end());
    args.insert(args.end(), opened.begin(), opened.end());
    auto started = pf::Workspace::sharedWorkspace().launchApplicationAtPath(editor.front(), args);
    if (!started) {
        std::fprintf(stderr, "psimport: the editor %s does not start: %s\n", editor.front().c_str(),
                     started.error().message.c_str());
        return 1;
    }
    return 0;
}
