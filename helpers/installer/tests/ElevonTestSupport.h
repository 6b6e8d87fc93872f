// Shared pieces of the installer tests: temporary folders, the built programs,
// a helper process on a socket of its own, raw socket exchanges.
#pragma once

#include "helpers/installer/BASExchange.h"

#include "platform/PropertyList.h"
#include "platform/Task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace elevon_test {

namespace fs = std::filesystem;

// mkdtemp replaces the six X in place, so it needs the string's own writable buffer. It creates
// the folder for the owner alone; on failure the answer is empty.
inline std::string makeTempDir(const char* tag = "elevon")
{
    std::string tmpl = (fs::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        return {};
    return tmpl;
}

inline std::string helpersDir() { return std::string(LUMIO_BUILD_BUNDLE_DIR) + "/Helpers"; }
inline std::string helperProgram() { return helpersDir() + "/com.tevarne.Elevon2.helper"; }
inline std::string toolProgram() { return helpersDir() + "/Elevon2"; }

inline void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    // The stream is a temporary, flushed and closed at the end of this statement, so a script
    // written here can be run at once. The chmod that follows sets the exact mode whatever the
    // umask is.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

inline void writeConfiguration(const std::string& path, const pf::Dictionary& config)
{
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(config), path, pf::PropertyListFormat::XML).ok());
    ::chmod(path.c_str(), 0644);
}

// Polls every 20 ms on a clock that changes of the system time do not move. The last check after
// the deadline counts a condition that came true during the final sleep; with 0 seconds it is the
// only check.
inline bool waitFor(const std::function<bool()>& condition, double seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

inline bool isSocket(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A root helper listening on a socket of a temporary folder.
class HelperProcess {
public:
    HelperProcess(const std::string& socketPath, const std::string& configPath)
    {
        task_.setLaunchPath(helperProgram());
        task_.setArguments({"--listen", socketPath, "--config", configPath, "--idle-timeout", "60"});
        task_.setStandardInput(pf::Task::Stream::Null);
        // The wait also ends when the helper dies, which saves the full 20 s, and the last test
        // tells the two endings apart: a socket without a running process is not ok.
        ok_ = task_.launch().ok() && waitFor([&] { return isSocket(socketPath) || !task_.isRunning(); }) &&
              task_.isRunning();
    }
    ~HelperProcess()
    {
        if (task_.processIdentifier() > 0 && task_.isRunning())
            task_.terminate(2);
    }
    bool ok() const { return ok_; }
    pf::Task& task() { return task_; }

private:
    pf::Task task_;
    bool ok_ = false;
};

inline int connectTo(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // snprintf keeps the path terminated but cuts it to the size of sun_path, 108 bytes on Linux,
    // so socket paths must stay short. The caller closes the descriptor; -1 means no connection.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// The length in four bytes, highest first: 300 is 0x012C and becomes 00 00 01 2C.
inline std::string frameHeader(std::uint32_t n)
{
    std::string h(4, '\0');
    h[0] = char(n >> 24);
    h[1] = char(n >> 16);
    h[2] = char(n >> 8);
    h[3] = char(n);
    return h;
}

// A dictionary as XML padded with white space to exactly `size` bytes (size >= its natural length).
inline std::string xmlDictionaryOfSize(const pf::Dictionary& d, std::size_t size)
{
    auto xml = pf::PropertyList::writeXML(pf::Value(d));
    std::string s(xml->begin(), xml->end());
    // White space after the root element is legal XML, so padding changes the size and not the
    // content. A text already longer than size is returned as it is.
    if (s.size() < size)
        s.append(size - s.size(), '\n');
    return s;
}

// Sends the authorization form and raw frame bytes; answers the response, or
// an error when the helper closed the connection without one.
inline pf::Result<pf::Dictionary> rawExchange(const std::string& socketPath, const std::string& bytesAfterForm,
                                              const BASAuthorization& auth = BASAuthorization::current())
{
    const int fd = connectTo(socketPath);
    if (fd < 0)
        return pf::Error::fromErrno("connect");
    // Write results are ignored since the helper may hang up early on a bad frame; what can be
    // read back decides. Closing the sending side afterwards lets the helper see the end of a
    // frame that is too short instead of waiting for more.
    const auto form = auth.externalForm();
    (void)BASWriteBytes(fd, form.data(), form.size());
    (void)BASWriteBytes(fd, bytesAfterForm.data(), bytesAfterForm.size());
    ::shutdown(fd, SHUT_WR);
    auto answer = BASReadDictionary(fd);
    ::close(fd);
    return answer;
}

} // namespace elevon_test
