// ElevonAuthority: decides whether the peer of a connection holds a right.
//
// The system's polkit authority asks the administrator where its policy says
// so. The static policy (a list of user ids in the helper's configuration)
// stands in where no polkit daemon runs. Which one serves is chosen in one
// place, ElevonAuthority::fromConfiguration. Any failure to decide refuses.
#pragma once

#include "helpers/installer/BASExchange.h"

#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ElevonAuthority {
public:
    virtual ~ElevonAuthority() = default;
    // 0 when the peer holds the right, else a refusal status
    // (-60005 denied, -60006 cancelled by the user, -60008 the authority failed).
    virtual std::int32_t checkRight(const BASPeerCredentials& peer, const std::string& right,
                                    bool allowInteraction) = 0;

    // "Authority" = "polkit" (the default; "PolkitBusAddress" names another bus
    // than the system's) or "static" ("AuthorizedUIDs": the user ids that hold
    // every right).
    static std::unique_ptr<ElevonAuthority> fromConfiguration(const pf::Dictionary& configuration);
};

class ElevonPolkitAuthority : public ElevonAuthority {
public:
    explicit ElevonPolkitAuthority(std::string busAddress = {}) : busAddress_(std::move(busAddress)) {}
    std::int32_t checkRight(const BASPeerCredentials& peer, const std::string& right, bool allowInteraction) override;

private:
    std::string busAddress_;
};

class ElevonStaticAuthority : public ElevonAuthority {
public:
    explicit ElevonStaticAuthority(std::vector<uid_t> uids) : uids_(std::move(uids)) {}
    std::int32_t checkRight(const BASPeerCredentials& peer, const std::string& right, bool allowInteraction) override;

private:
    std::vector<uid_t> uids_;
};
