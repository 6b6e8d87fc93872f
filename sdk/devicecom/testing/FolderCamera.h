// Cameras for tests: libgphoto2's "directory" driver opens a folder as a camera on a
// "disk:" port. useDirectoryDriverOnly points libgphoto2 at a driver folder of the
// test's own that holds only that driver, so no other camera of the machine is seen;
// the folder is removed when the test program ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace foldercamera {

#ifdef LUMIO_GPHOTO_DRIVERDIR
inline bool useDirectoryDriverOnly()
{
    struct Folder {
        std::string path;
        ~Folder()
        {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
    };
    static Folder folder;
    if (!folder.path.empty())
        return true;
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumio-camlibs-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        return false;
    folder.path = tmpl;
    const std::string driver = std::string(LUMIO_GPHOTO_DRIVERDIR) + "/directory.so";
    if (!std::filesystem::exists(driver) || ::symlink(driver.c_str(), (tmpl + "/directory.so").c_str()) != 0)
        return false;
    ::setenv("CAMLIBS", tmpl.c_str(), 1);
    return true;
}
#endif

} // namespace foldercamera
