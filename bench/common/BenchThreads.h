// Work spread over threads for a benchmark's figures.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace bench {

inline unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Runs job(i) for every i in [0, count) on `threads` threads.
inline void parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++)
                job(i);
        });
    for (auto& t : pool)
        t.join();
}

// The same on a thread a core.
inline void parallel(std::size_t count, const std::function<void(std::size_t)>& job) { parallel(count, cores(), job); }

} // namespace bench
