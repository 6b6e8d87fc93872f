// bench_capturelink: the capture link of the running program, as the capture program
// meets it: request to reply over the two pipes for IsReady and for a notice of 1 and
// of 100 new files (the catalogue's Capture list written each time), against an echo
// over two pipes by another process. Targets: IsReady within 2x the echo, 100 files under
// 50 ms.
#include "app/shell/tests/ProgramSandbox.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

void put(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

Bytes request(std::uint32_t command, const Bytes& data = {})
{
    Bytes b;
    for (std::uint32_t w : {0x01D29119u, command, 0u, 0u, std::uint32_t(data.size())})
        put(b, w);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::uint32_t word(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

bool writeAll(int fd, const Bytes& b)
{
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::write(fd, b.data() + done, b.size() - done);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// Reads one 20-byte reply (waiting at most 10 s); answers its result word, -1 on time-out.
long readReply(int fd)
{
    std::uint8_t r[20];
    std::size_t got = 0;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (got < sizeof r && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(fd, r + got, sizeof r - got);
        if (n > 0)
            got += std::size_t(n);
    }
    return got == sizeof r ? long(word(r + 8)) : -1;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Round trips of `times` requests made by `make` (its argument: the round's number).
template <class Make>
std::vector<double> roundTrips(int out, int in, int times, Make make, long expected)
{
    std::vector<double> took;
    for (int i = 0; i < times; ++i) {
        const Bytes r = make(i);
        const auto start = Clock::now();
        if (!writeAll(out, r) || readReply(in) != expected) {
            std::fprintf(stderr, "bench_capturelink: no reply or a wrong one in round %d\n", i);
            std::exit(1);
        }
        took.push_back(ms(Clock::now() - start));
    }
    return took;
}

} // namespace

int main()
{
    lumiotest::Sandbox box(LUMIO_PROGRAM_PATH);
    const std::string folder = box.root + "/data/TEVARNE/TEVARNE Lumio 3";
    const std::string pictures = box.root + "/Pictures/Captured";
    std::filesystem::create_directories(pictures);

    // The echo: what two pipes and a reader on the other side cost.
    const std::string echoIn = box.root + "/tmp/echo-in", echoOut = box.root + "/tmp/echo-out";
    ::mkfifo(echoIn.c_str(), 0600);
    ::mkfifo(echoOut.c_str(), 0600);
    // The echo runs in a process of its own, as the program does.
    const pid_t echo = ::fork();
    if (echo == 0) {
        const int in = ::open(echoIn.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(echoOut.c_str(), O_WRONLY | O_CLOEXEC);
        std::uint8_t b[20];
        for (;;) {
            std::size_t got = 0;
            while (got < sizeof b) {
                const ssize_t n = ::read(in, b + got, sizeof b - got);
                if (n <= 0)
                    ::_exit(0);
                got += std::size_t(n);
            }
            std::uint8_t reply[20] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
            (void)!::write(out, reply, sizeof reply);
        }
    }
    const int echoWrite = ::open(echoIn.c_str(), O_WRONLY | O_CLOEXEC);
    const int echoRead = ::open(echoOut.c_str(), O_RDONLY | O_CLOEXEC);
    const auto echoTimes = roundTrips(echoWrite, echoRead, 500, [](int) { return request(1); }, 1);
    ::close(echoWrite);
    ::close(echoRead);
    ::waitpid(echo, nullptr, 0);

    lumiotest::ProgramRun program(box);
    // The link is up when both pipes are there and IsReady answers YES.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    int out = -1, in = -1;
    while (Clock::now() < deadline) {
        struct stat st {};
        if (::stat((folder + "/cmdrsp").c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
            out = ::open((folder + "/cmdreq").c_str(), O_WRONLY | O_CLOEXEC);
            in = ::open((folder + "/cmdrsp").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (out >= 0 && in >= 0)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (out < 0 || in < 0) {
        std::fprintf(stderr, "bench_capturelink: the program opened no capture link\n");
        return 1;
    }
    while (Clock::now() < deadline) {
        if (!writeAll(out, request(1)) || readReply(in) == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    const auto readyTimes = roundTrips(out, in, 500, [](int) { return request(1); }, 1);
    // Every notice names files the Capture list does not hold yet.
    int serial = 0;
    auto notice = [&](int count) {
        Bytes data;
        put(data, std::uint32_t(count));
        for (int i = 0; i < count; ++i) {
            const std::string path = pictures + "/shot-" + std::to_string(++serial) + ".jpg";
            std::ofstream(path) << "captured";
            put(data, std::uint32_t(path.size()));
            data.insert(data.end(), path.begin(), path.end());
        }
        return request(3, data);
    };
    const auto oneTimes = roundTrips(out, in, 50, [&](int) { return notice(1); }, 1);
    const auto hundredTimes = roundTrips(out, in, 20, [&](int) { return notice(100); }, 100);
    ::close(out);
    ::close(in);
    program.terminate();
    program.wait(60);

    const double e = median(echoTimes), r = median(readyTimes), one = median(oneTimes), hundred = median(hundredTimes);
    std::printf("bench_capturelink (medians; request written to reply read)\n");
    std::printf("  echo process over two pipes:      %8.3f ms  (%zu rounds)\n", e, echoTimes.size());
    std::printf("  IsReady:                          %8.3f ms  (%.2fx the echo; target 2x: %s)\n", r, e > 0 ? r / e : 0,
                r <= 2 * e ? "met" : "missed");
    std::printf("  1 new file (catalogue written):   %8.3f ms  (%zu rounds)\n", one, oneTimes.size());
    std::printf("  100 new files (catalogue written):%8.3f ms  (target 50 ms: %s)\n", hundred,
                hundred < 50 ? "met" : "missed");
    return 0;
}
