// Digest and Hmac: SHA-1 and SHA-256 digests and HMACs (RFC 2104) of byte
// streams, over the system's libcrypto.
//
// Both are fed in any number of pieces and spent by finish(), which answers the
// digest (20 bytes for SHA-1, 32 for SHA-256). A key longer than the block is
// hashed first, as RFC 2104 says; an empty key is allowed. The objects wipe their
// key material when spent or destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pf {

enum class DigestAlgorithm { Sha1, Sha256 };

std::size_t digestLength(DigestAlgorithm algorithm);

class Digest {
public:
    explicit Digest(DigestAlgorithm algorithm);
    ~Digest();
    Digest(Digest&&) noexcept;
    Digest& operator=(Digest&&) noexcept;

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest; the object is spent afterwards (later updates are ignored,
    // another finish answers an empty vector).
    std::vector<std::uint8_t> finish();

    static std::vector<std::uint8_t> of(DigestAlgorithm algorithm, std::string_view bytes);
    // Lower-case hexadecimal.
    static std::string hex(const std::vector<std::uint8_t>& digest);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class Hmac {
public:
    Hmac(DigestAlgorithm algorithm, const void* key, std::size_t keyLength);
    ~Hmac();
    Hmac(Hmac&&) noexcept;
    Hmac& operator=(Hmac&&) noexcept;

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The code; the object is spent afterwards, as Digest's.
    std::vector<std::uint8_t> finish();

    static std::vector<std::uint8_t> of(DigestAlgorithm algorithm, std::string_view key, std::string_view message);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Bytes from the system's random source (nonces, PKCE verifiers, boundaries).
std::vector<std::uint8_t> randomBytes(std::size_t count);

} // namespace pf
