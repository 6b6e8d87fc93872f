// TevKlrManager: starts red-eye helpers (Helpers/Klr.app) and reaches each over
// Distributed Objects under a name of its own: the helper's bundle identifier,
// ".p<pid>", ".client_" and a per-process counter (the first helper is number 1).
//
// Each helper gets a private working folder (made before it starts, mode 0700)
// and may use only the files in it; the client talks only to the process it
// started (the owner of the name must have its pid). The look-up polls up to 10
// times, 0.05 s before the first try and 0.2 s before each later one (1.85 s).
#pragma once

#include "frameworks/redeye/TevKlrClient.h"

#include "platform/Bundle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TevKlrManager {
public:
    static constexpr const char* kHelperBundleName = "Klr.app";

    // The one manager, made on first use; null once released (a holder keeps its
    // reference alive).
    static std::shared_ptr<TevKlrManager> sharedManager();
    static void releaseSharedManager();

    // The helper bundle, null when it is not installed.
    std::shared_ptr<pf::Bundle> klrBundle() const;
    // Ends every process of this user that runs the helper's program.
    void terminateAllClients() const;
    // Starts one helper; null when there is no helper or it could not be reached.
    std::unique_ptr<TevKlrClient> launchClient();

private:
    TevKlrManager() = default;
    std::atomic<std::int64_t> _nextClientID{0};
};
