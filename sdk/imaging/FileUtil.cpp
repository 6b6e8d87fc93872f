// File helpers of ZRImaging over the platform's whole-file reads and writes, and the
// verified replacement of a file.
#include <algorithm>
#include <filesystem>

#include "platform/Path.h"
#include "platform/FileContents.h"
#include "sdk/imaging/ZRImagingInternal.h"

namespace zrimaging {

pf::Result<std::vector<uint8_t>> readFile(const std::string& path, std::size_t limit)
{
    return pf::readFileContents(path, {.maxSize = limit});
}

pf::Status writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return pf::writeFileContents(path, bytes, {.atomically = false, .flush = false});
}

std::string lowerExtension(const std::string& path)
{
    std::string ext = pf::path::extension(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

pf::Status copyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return pf::Error{ec.value(), "copy " + from + " to " + to + ": " + ec.message()};
    return {};
}

pf::Status replaceFileVerified(const std::string& target,
    const std::function<pf::Status(const std::string& tempPath)>& writer,
    const std::function<pf::Status(const std::string& tempPath)>& verify, bool flush)
{
    // The extension stays last so that libraries choosing a format by name agree.
    const std::string ext = std::filesystem::path(target).extension().string();
    return pf::replaceFileWith(target, [&](const std::string& temp) -> pf::Status {
        if (pf::Status w = writer(temp); !w)
            return w;
        return verify ? verify(temp) : pf::Status{};
    }, ext, flush);
}

} // namespace zrimaging
