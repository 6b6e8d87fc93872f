// Small helpers of tests: waiting on the main run loop, sound files, a free port,
// a file's bytes, the output of a tool and the moment of a UTC calendar time.
#pragma once

#include "platform/RunLoop.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace pf::testing {

// Runs the main run loop until done() holds; false when limitSeconds passed first.
inline bool runMainLoopUntil(const std::function<bool()>& done, double limitSeconds = 30)
{
    const Date end = dateWithTimeIntervalSinceNow(limitSeconds);
    while (!done()) {
        if (Date::now() >= end)
            return false;
        RunLoop::mainRunLoop().runMode_beforeDate(kDefaultRunLoopMode, dateWithTimeIntervalSinceNow(0.02));
    }
    return true;
}

// A mono 8-bit PCM WAV file of `seconds` seconds of silence at `rate` samples a second.
inline void writeSilentWav(const std::string& path, std::uint32_t seconds, std::uint32_t rate = 200)
{
    const std::uint32_t data = seconds * rate;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.put(char(v)).put(char(v >> 8)).put(char(v >> 16)).put(char(v >> 24)); };
    auto u16 = [&](std::uint16_t v) { f.put(char(v)).put(char(v >> 8)); };
    f << "RIFF";
    u32(36 + data);
    f << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    f << "data";
    u32(data);
    const std::string silence(data, char(0x80));
    f.write(silence.data(), std::streamsize(silence.size()));
}

// A port on 127.0.0.1 that nobody listens on (bound by the system, then closed).
inline int closedLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// The whole content of a file ("" when it cannot be read).
// The port a test server writes into portFile once it listens, waited for up to 10 s;
// 0 when none came.
inline int waitForPortFile(const std::string& portFile)
{
    int port = 0;
    for (int i = 0; i < 1000 && !port; ++i) {
        std::ifstream(portFile) >> port;
        if (!port)
            ::usleep(10000);
    }
    return port;
}

inline std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What a shell command of the test writes on its standard output, without the
// trailing line ends and spaces.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Seconds since 1970 of a UTC calendar time (fields past their range carry over).
inline double utcSeconds(int year, int month, int day, int hour, int minute, double second = 0)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return double(timegm(&tm)) + second;
}

} // namespace pf::testing
