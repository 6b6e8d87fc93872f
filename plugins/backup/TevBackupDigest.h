// TevBackupDigest: SHA-256 of a byte stream, to compare a backup copy with what was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class TevBackupDigest {
public:
    TevBackupDigest();
    void update(const void* data, std::size_t size);
    // The digest; the object is spent afterwards.
    std::array<std::uint8_t, 32> finish();
    static std::string hex(const std::array<std::uint8_t, 32>& digest);

private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 8> h_;
    std::array<std::uint8_t, 64> buf_{};
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;
};
