/*
 * Builds the authority the configuration asks for and answers right checks with status codes. The
 * factory picks a fixed user list or polkit, and both report zero or a refusal status that the
 * connection handler passes on as the command's answer.
 */
#include "helpers/installer/ElevonAuthority.h"

#include "platform/Polkit.h"

#include <algorithm>
#include <syslog.h>

std::unique_ptr<ElevonAuthority> ElevonAuthority::fromConfiguration(const pf::Dictionary& configuration)
{
    auto kind = configuration.find("Authority");
    // Only the exact string "static" selects the list; a missing, misspelt or non-string value
    // ends at polkit.
    if (kind != configuration.end() && kind->second.isString() && kind->second.stringValue() == "static") {
        // Entries that are not integers or are negative are skipped. Without a usable list the
        // vector stays empty and every right is denied.
        std::vector<uid_t> uids;
        auto list = configuration.find("AuthorizedUIDs");
        if (list != configuration.end() && list->second.isArray())
            for (const auto& v : list->second.arrayValue())
                if (v.isInteger() && v.integerValue() >= 0)
                    uids.push_back(static_cast<uid_t>(v.integerValue()));
        return std::make_unique<ElevonStaticAuthority>(std::move(uids));
    }
    std::string bus;
    auto address = configuration.find("PolkitBusAddress");
    if (address != configuration.end() && address->second.isString())
        bus = address->second.stringValue();
    return std::make_unique<ElevonPolkitAuthority>(bus);
}

std::int32_t ElevonPolkitAuthority::checkRight(const BASPeerCredentials& peer, const std::string& right,
                                               bool allowInteraction)
{
    auto answer = pf::Polkit::checkAuthorization(peer.pid, peer.uid, right, allowInteraction, busAddress_);
    // No answer from polkit is kept apart from a refusal by it, but either way the status is
    // nonzero and the command does not run.
    if (!answer) {
        syslog(LOG_ERR, "authorization of pid %d for %s failed: %s", static_cast<int>(peer.pid), right.c_str(),
               answer.errorMessage().c_str());
        return kBASAuthorizationInternal;
    }
    if (answer->authorized)
        return kBASNoErr;
    return answer->dismissed ? kBASAuthorizationCanceled : kBASAuthorizationDenied;
}

std::int32_t ElevonStaticAuthority::checkRight(const BASPeerCredentials& peer, const std::string&, bool)
{
    return std::find(uids_.begin(), uids_.end(), peer.uid) != uids_.end() ? kBASNoErr : kBASAuthorizationDenied;
}
