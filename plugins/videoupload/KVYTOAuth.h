// The video service's OAuth 2.0 token endpoint, shared by the sign-in and the upload
// engine: the form of a code exchange or a refresh, and the tokens of its answer.
// Answers are read strictly (JSON objects of at most 1 MiB); tokens are never logged.
#pragma once

#include "platform/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TevZKConnectionRequest;

namespace kvyt {

inline constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

std::string percentEncoded(const std::string& s);
// URL-safe base64 of random bytes from the system's source, without padding.
std::string randomURLSafe(std::size_t bytes);
// The S256 challenge of a PKCE verifier (RFC 7636).
std::string pkceChallenge(const std::string& verifier);
std::string formEncoded(const std::vector<std::pair<std::string, std::string>>& fields);
// The JSON object of an answer's body, or nothing.
std::optional<pf::Dictionary> jsonObject(const pf::Data& body);

struct Tokens {
    std::string accessToken, refreshToken;
    double expiresIn = 0; // seconds; 0 when the answer names none
};
std::optional<Tokens> tokensFromAnswer(const pf::Data& body);

// POST to the OAuth host's token address with the form; empty when the host setting is unsafe.
std::shared_ptr<TevZKConnectionRequest> tokenRequest(const std::vector<std::pair<std::string, std::string>>& fields);
std::shared_ptr<TevZKConnectionRequest> refreshRequest(const std::string& refreshToken);

} // namespace kvyt
