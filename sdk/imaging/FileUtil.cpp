// File helpers of ZRImaging: whole-file reads, sibling temporary files and the
// verified replacement of a file.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "sdk/imaging/ZRImagingInternal.h"

namespace zrimaging {

pf::Result<std::vector<uint8_t>> readFile(const std::string& path, std::size_t limit)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return pf::Error::fromErrno("open " + path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return pf::Error::withMessage("not a regular file: " + path);
    }
    if (std::size_t(st.st_size) > limit) {
        ::close(fd);
        return pf::Error::withMessage("file too large: " + path);
    }
    std::vector<uint8_t> data(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    data.resize(done);
    return data;
}

pf::Status writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return pf::Error::fromErrno("open " + path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok)
        return pf::Error::fromErrno("write " + path);
    return {};
}

std::string lowerExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

pf::Result<std::string> makeSiblingTemp(const std::string& path)
{
    std::filesystem::path p(path);
    std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    // The extension stays last so that libraries choosing a format by name agree.
    std::string ext = p.extension().string();
    std::string tmpl = (dir / ("." + p.stem().string() + ".tmpXXXXXX" + ext)).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkostemps(buf.data(), int(ext.size()), O_CLOEXEC);
    if (fd < 0)
        return pf::Error::fromErrno("create temporary file in " + dir.string());
    ::close(fd);
    return std::string(buf.data());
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
    const std::function<pf::Status(const std::string& tempPath)>& verify)
{
    auto temp = makeSiblingTemp(target);
    if (!temp)
        return temp.error();
    const std::string& t = temp.value();
    auto fail = [&](pf::Error e) -> pf::Status {
        ::unlink(t.c_str());
        return e;
    };
    if (pf::Status w = writer(t); !w)
        return fail(w.error());
    if (verify) {
        if (pf::Status v = verify(t); !v)
            return fail(v.error());
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        ::chmod(t.c_str(), st.st_mode & 07777);
    else
        ::chmod(t.c_str(), 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
    int fd = ::open(t.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (::rename(t.c_str(), target.c_str()) != 0)
        return fail(pf::Error::fromErrno("replace " + target));
    return {};
}

} // namespace zrimaging
