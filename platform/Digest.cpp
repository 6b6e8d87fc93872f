/*
 * Computes digests and message codes by driving libcrypto contexts, and draws random bytes from
 * the same library. Digest and Hmac share one life cycle: the constructor prepares a context,
 * update() feeds it, and finish() takes the result and frees it. A null context marks a spent
 * object and a null d_ a moved-from one; update() and finish() then do nothing. The static of()
 * functions run the whole sequence on one block of bytes. A libcrypto failure in these steps ends
 * the process.
 */
#include "platform/Digest.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

namespace pf {

namespace {

// Hmac selects its hash by name, Digest by EVP_MD. This function, digestType() and digestLength()
// must agree on each algorithm; in all three a value other than Sha1 means SHA-256.
const char* digestName(DigestAlgorithm algorithm)
{
    return algorithm == DigestAlgorithm::Sha1 ? "SHA1" : "SHA256";
}

const EVP_MD* digestType(DigestAlgorithm algorithm)
{
    return algorithm == DigestAlgorithm::Sha1 ? EVP_sha1() : EVP_sha256();
}

// libcrypto failing on SHA-1 or SHA-256 means a broken installation: a digest
// that silently answers nothing would pass every comparison, so stop instead.
[[noreturn]] void cryptoFailed(const char* what)
{
    std::fprintf(stderr, "libcrypto: %s failed\n", what);
    std::abort();
}

} // namespace

std::size_t digestLength(DigestAlgorithm algorithm)
{
    return algorithm == DigestAlgorithm::Sha1 ? 20 : 32;
}

struct Digest::Impl {
    EVP_MD_CTX* ctx = nullptr;
    DigestAlgorithm algorithm;
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(DigestAlgorithm algorithm) : d_(std::make_unique<Impl>())
{
    d_->algorithm = algorithm;
    d_->ctx = EVP_MD_CTX_new();
    if (!d_->ctx || EVP_DigestInit_ex(d_->ctx, digestType(algorithm), nullptr) != 1)
        cryptoFailed("digest set-up");
}

Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::update(const void* data, std::size_t size)
{
    // Size 0 returns before data is used, so an empty string_view with a null pointer is fine.
    if (!d_ || !d_->ctx || size == 0)
        return;
    if (EVP_DigestUpdate(d_->ctx, data, size) != 1)
        cryptoFailed("digest update");
}

std::vector<std::uint8_t> Digest::finish()
{
    if (!d_ || !d_->ctx)
        return {};
    // Sized for the longest digest libcrypto makes, then cut to the length it reports, 20 or 32.
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(d_->ctx, out.data(), &length) != 1)
        cryptoFailed("digest finish");
    out.resize(length);
    EVP_MD_CTX_free(d_->ctx);
    // Marks the object as spent and keeps ~Impl() from freeing the context a second time.
    d_->ctx = nullptr;
    return out;
}

std::vector<std::uint8_t> Digest::of(DigestAlgorithm algorithm, std::string_view bytes)
{
    Digest d(algorithm);
    d.update(bytes);
    return d.finish();
}

std::string Digest::hex(const std::vector<std::uint8_t>& digest)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (std::uint8_t b : digest) {
        // The high four bits come first and leading zeros are kept: 0x3c gives "3c" and 0x05 gives
        // "05".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct Hmac::Impl {
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* ctx = nullptr;
    ~Impl()
    {
        EVP_MAC_CTX_free(ctx); // clears the key schedule
        EVP_MAC_free(mac);
    }
};

Hmac::Hmac(DigestAlgorithm algorithm, const void* key, std::size_t keyLength) : d_(std::make_unique<Impl>())
{
    d_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    // A failed fetch leaves ctx null as well, so the one test below covers both steps.
    d_->ctx = d_->mac ? EVP_MAC_CTX_new(d_->mac) : nullptr;
    if (!d_->ctx)
        cryptoFailed("HMAC set-up");
    // Length 0 lets libcrypto measure the name itself; the end entry terminates the array.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digestName(algorithm)), 0),
        OSSL_PARAM_construct_end()};
    // A null key would mean "keep the previous key"; an empty key is a real one.
    static const unsigned char noKey = 0;
    const unsigned char* k = keyLength > 0 && key ? static_cast<const unsigned char*>(key) : &noKey;
    if (EVP_MAC_init(d_->ctx, k, key ? keyLength : 0, params) != 1)
        cryptoFailed("HMAC key");
}

Hmac::~Hmac() = default;
Hmac::Hmac(Hmac&&) noexcept = default;
Hmac& Hmac::operator=(Hmac&&) noexcept = default;

void Hmac::update(const void* data, std::size_t size)
{
    if (!d_ || !d_->ctx || size == 0)
        return;
    if (EVP_MAC_update(d_->ctx, static_cast<const unsigned char*>(data), size) != 1)
        cryptoFailed("HMAC update");
}

std::vector<std::uint8_t> Hmac::finish()
{
    if (!d_ || !d_->ctx)
        return {};
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    std::size_t length = 0;
    if (EVP_MAC_final(d_->ctx, out.data(), &length, out.size()) != 1)
        cryptoFailed("HMAC finish");
    out.resize(length);
    EVP_MAC_CTX_free(d_->ctx);
    d_->ctx = nullptr;
    return out;
}

std::vector<std::uint8_t> Hmac::of(DigestAlgorithm algorithm, std::string_view key, std::string_view message)
{
    Hmac h(algorithm, key.data(), key.size());
    h.update(message);
    return h.finish();
}

std::vector<std::uint8_t> randomBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    // RAND_bytes takes an int, so count must fit in one. Aborting keeps callers from going on with
    // a buffer that was merely zero-filled.
    if (count > 0 && RAND_bytes(bytes.data(), int(count)) != 1) {
        std::fputs("the system's random source failed\n", stderr);
        std::abort();
    }
    return bytes;
}

} // namespace pf
