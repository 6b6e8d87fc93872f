// SecretStore: secrets (access tokens) in the system's key store, the Secret
// Service of the desktop session over D-Bus. Never in a file of ours, never in the
// clear: without a key store, or with a locked one, every call fails and says why.
//
// Calls are synchronous for the caller: each runs on a thread of its own and is
// answered within kTimeout seconds (a store that does not answer fails the call).
// Entries are named by key under the service name.
#pragma once

#include "platform/Result.h"

#include <optional>
#include <string>

namespace pf {

class SecretStore {
public:
    static constexpr double kTimeout = 5;
    static constexpr const char* kApplicationService = "TEVARNE Lumio 3";

    explicit SecretStore(std::string service = kApplicationService) : service_(std::move(service)) {}

    // nullopt when nothing is stored under the key.
    Result<std::optional<std::string>> readSecret(const std::string& key) const;
    Status writeSecret(const std::string& key, const std::string& secret) const;
    // Removing an entry that does not exist succeeds.
    Status removeSecret(const std::string& key) const;

    const std::string& service() const { return service_; }

private:
    std::string service_;
};

} // namespace pf
