/*
 * Makes the pictures, movies and temporary folders the tests work on, and runs the outside
 * programs they need. Bitmaps are built in memory by quadrants and gradient, then encoded by
 * TurboJPEG, libtiff or ZRTestDNG into a path that usually comes from a TempDir. The movie and
 * exiftool helpers build an argument vector and pass it to run, which starts the program without a
 * shell and returns its exit code and output. Helpers that write pictures throw when encoding or
 * opening fails, while those built on an outside program report failure through their result.
 */
#include "Fixtures.h"

#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/testing/ZRTestDNG.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that child
// programs inherit the environment.
extern char** environ;

namespace fixtures {

// mkdtemp replaces the trailing XXXXXX in place and creates the folder, so it needs a writable,
// NUL-terminated copy of the template. The finished name is then read back from that buffer.
TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "zrimaging-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    dir_ = buf.data();
}

// Owner rights are added first because a test may have left the folder read-only, and its entries
// could not then be deleted. Only the top folder's rights are changed. The error_code overloads
// keep file system errors from being thrown out of the destructor.
TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

// Any bps other than 8 is handled as 16 bits. The split is at width / 2 and height / 2 rounded
// down, so an odd size gives the extra column or row to the right or bottom: width 5 has columns 0
// to 1 on the left and 2 to 4 on the right.
ZRBitmapRef quadrants(int width, int height, int bps)
{
    auto b = ZRBitmap::create(width, height, 3, bps);
    const int maxv = bps == 8 ? 255 : 65535;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int rgb[3];
            const bool right = x >= width / 2, bottom = y >= height / 2;
            if (!right && !bottom) rgb[0] = maxv, rgb[1] = 0, rgb[2] = 0;
            else if (right && !bottom) rgb[0] = 0, rgb[1] = maxv, rgb[2] = 0;
            else if (!right && bottom) rgb[0] = 0, rgb[1] = 0, rgb[2] = maxv;
            else rgb[0] = rgb[1] = rgb[2] = maxv;
            for (int c = 0; c < 3; ++c) {
                if (bps == 8)
                    b->row(y)[x * 3 + c] = uint8_t(rgb[c]);
                else
                    reinterpret_cast<uint16_t*>(b->row(y))[x * 3 + c] = uint16_t(rgb[c]);
            }
        }
    }
    return b;
}

// Red grows with x, green with y and blue with their sum, each reaching 255 at the far edge. At
// width 16, x = 8 gives 8 * 255 / 15 = 136. The max(1, ...) terms avoid dividing by zero when the
// picture is one pixel wide or high.
ZRBitmapRef gradient(int width, int height)
{
    auto b = ZRBitmap::create(width, height, 3, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b->row(y) + x * 3;
            p[0] = uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = uint8_t((x + y) * 255 / std::max(1, width + height - 2));
        }
    return b;
}

// Expects 8-bit RGB pixels, because the pixel format is fixed to TJPF_RGB. The row pitch is passed
// explicitly, so padded rows are read correctly.
void writeJPEG(const std::string& path, const ZRBitmap& bmp, int subsampling, int quality)
{
    tjhandle h = tjInitCompress();
    // A null pointer with size 0 lets TurboJPEG allocate the output, which must then be released
    // with tjFree and not free. The bytes are copied out before that.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(h, bmp.bitmapData(), bmp.width(), int(bmp.bytesPerRow()), bmp.height(), TJPF_RGB, &out, &size,
            subsampling, quality, 0)
        != 0)
        throw std::runtime_error("tjCompress2 failed");
    writeAll(path, std::vector<uint8_t>(out, out + size));
    tjFree(out);
    tjDestroy(h);
}

namespace {

// The layout tags of a chunky TIFF directory.
void setLayout(TIFF* tif, int width, int height, int bitsPerSample, int samplesPerPixel, int photometric,
    int compression, int rowsPerStrip)
{
    // TIFFSetField is variadic, so the compiler cannot convert these values to the type a tag
    // expects; the casts do it.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bitsPerSample));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samplesPerPixel));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
}

} // namespace

void writeTIFF(const std::string& path, const ZRBitmap& bmp, bool lzw)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        throw std::runtime_error("TIFFOpen failed");
    // Strips hold 16 rows, so a picture 30 rows high gets two strips, of 16 and 14 rows.
    setLayout(t, bmp.width(), bmp.height(), bmp.bitsPerSample(), bmp.samplesPerPixel(),
        bmp.samplesPerPixel() == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB, lzw ? COMPRESSION_LZW : COMPRESSION_NONE,
        16);
    // libtiff takes a non-const buffer and may alter it while writing, so each row goes through a
    // scratch line and the caller's bitmap stays unchanged.
    std::vector<uint8_t> line(bmp.bytesPerRow());
    for (int y = 0; y < bmp.height(); ++y) {
        std::memcpy(line.data(), bmp.row(y), line.size());
        TIFFWriteScanline(t, line.data(), uint32_t(y), 0);
    }
    // Closing also flushes the last strip and writes the tag directory; without it the file cannot
    // be read.
    TIFFClose(t);
}

void writeDNG(const std::string& path, int width, int height, bool withPreview)
{
    ZRTestDNG dng;
    dng.width = width;
    dng.height = height;
    dng.withPreview = withPreview;
    dng.sRGBMatrix = false;
    // A ramp in both directions that starts at 200 and stays below 4000. For 16 x 16, the last
    // site gets 200 + 15 * 3000 / 16 + 15 * 800 / 16 = 200 + 2812 + 750 = 3762.
    dng.cfa = [width, height](int x, int y, int) { return uint16_t(200 + ((x * 3000) / width + (y * 800) / height)); };
    dng.write(path);
}

// The input is synthetic: a 160x120 pattern at 10 frames a second, so 2 seconds give 20 frames, or
// a 440 Hz tone with no picture when withVideo is false. -nostdin keeps ffmpeg off the terminal
// and -y lets it replace an existing file.
bool writeMovie(const std::string& path, double seconds, bool withVideo, const std::string& creationTime)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    const std::string dur = std::to_string(seconds);
    if (withVideo) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "testsrc=duration=" + dur + ":size=160x120:rate=10", "-pix_fmt", "yuv420p"});
    } else {
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + dur});
    }
    // ffmpeg applies options to the file that follows them, so the metadata has to be added before
    // the output path.
    if (!creationTime.empty())
        argv.insert(argv.end(), {"-metadata", "creation_time=" + creationTime});
    argv.push_back(path);
    return run(argv).exitCode == 0;
}

// A file that cannot be opened gives an empty vector, the same result as an empty file.
std::vector<uint8_t> readAll(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    // An empty vector may have a null data pointer, so the write is skipped; opening with "wb" has
    // already created or emptied the file.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// argv must hold at least the program name, which is looked up on PATH. If the pipe or the spawn
// fails, the result keeps its default exit code of -1 and empty output.
ProcessResult run(const std::vector<std::string>& argv)
{
    ProcessResult r;
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // These actions take place in the child, in the order added: standard output goes to the pipe,
    // the unused read end is closed and standard error is discarded.
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The vector must end with a null pointer. The other entries point into argv's strings, which
    // outlive the spawn.
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    // The parent must close its own write end before reading, or the loop below would never see
    // end of file.
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipefd[1]);
    if (rc != 0) {
        ::close(pipefd[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    // Output is drained before waiting. Waiting first could deadlock, because a child that fills
    // the pipe blocks until someone reads it.
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
        r.out.append(buf, size_t(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// With numeric set, -n makes exiftool print the stored value, such as 6 for Orientation, and not
// its description. The exit code is not looked at, so a failed run with no output also gives "".
std::string exiftoolTag(const std::string& path, const std::string& tag, bool numeric)
{
    std::vector<std::string> argv = {"exiftool", "-s3"};
    if (numeric)
        argv.push_back("-n");
    argv.push_back("-" + tag);
    argv.push_back(path);
    std::string out = run(argv).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool exiftoolWrite(const std::string& path, const std::vector<std::string>& assignments)
{
    // -overwrite_original stops exiftool from leaving a backup copy beside the file.
    std::vector<std::string> argv = {"exiftool", "-q", "-q", "-overwrite_original"};
    argv.insert(argv.end(), assignments.begin(), assignments.end());
    argv.push_back(path);
    return run(argv).exitCode == 0;
}

} // namespace fixtures

namespace fixtures {

bool exiftoolWriteLumioXmp(const std::string& configDir, const std::string& path,
    const std::vector<std::string>& assignments)
{
    const std::string config = configDir + "/lumio-xmp.config";
    {
        std::FILE* f = std::fopen(config.c_str(), "w");
        if (!f)
            return false;
        // The text is Perl, whose hash names start with a percent sign, hence the doubled %%. The
        // one real conversion is %s, for the namespace. The final 1; gives the config file the
        // true value Perl expects when loading it.
        std::fprintf(f,
            "%%Image::ExifTool::UserDefined = ('Image::ExifTool::XMP::Main' => { tevLumio => {"
            " SubDirectory => { TagTable => 'Image::ExifTool::UserDefined::tevLumio' } } });\n"
            "%%Image::ExifTool::UserDefined::tevLumio = ( GROUPS => { 0 => 'XMP', 1 => 'XMP-tevLumio', 2 => 'Image' },"
            " NAMESPACE => { 'tevLumio' => '%s' }, WRITABLE => 'string', PanoramaMode => {}, PanoramaNumber => {},"
            " DriveMode => {}, DriveNumber => {}, MultiAspectTrimmingRect => {} );\n1;\n",
            kZRLumioXmpNamespace);
        // Closing flushes the definition to disk, which has to happen before exiftool starts and
        // reads it.
        std::fclose(f);
    }
    // exiftool accepts -config only as its first option.
    std::vector<std::string> argv = {"exiftool", "-config", config, "-overwrite_original", "-n"};
    argv.insert(argv.end(), assignments.begin(), assignments.end());
    argv.push_back(path);
    return run(argv).exitCode == 0;
}

} // namespace fixtures
