// TestSigningKey: a throw-away OpenPGP key (gpg, in a home folder of its own) that
// signs files with detached signatures, and its public keyring for gpgv.
#pragma once

#include "platform/Task.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pf::testing {

class TestSigningKey {
public:
    // Made in folder/name; keyring() is empty when gpg failed.
    TestSigningKey(const std::string& folder, const std::string& name) : home_(folder + "/" + name + "-gnupg")
    {
        std::filesystem::create_directories(home_);
        std::filesystem::permissions(home_, std::filesystem::perms::owner_all);
        if (!gpg({"--quick-gen-key", name + " <" + name + "@test.invalid>", "ed25519", "sign", "never"}))
            return;
        const std::string ring = folder + "/" + name + "-keyring.gpg";
        if (gpg({"--output", ring, "--export", name + "@test.invalid"}))
            keyring_ = ring;
    }
    // The key's agent ends with it.
    ~TestSigningKey()
    {
        pf::Task t;
        t.setLaunchPath("/usr/bin/gpgconf");
        t.setArguments({"--homedir", home_, "--kill", "all"});
        t.setStandardOutput(pf::Task::Stream::Null);
        t.setStandardError(pf::Task::Stream::Null);
        if (t.launch())
            t.waitUntilExitWithTimeout(10);
    }
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;
    const std::string& keyring() const { return keyring_; }
    // Writes file + ".sig".
    bool sign(const std::string& file) const
    {
        std::filesystem::remove(file + ".sig");
        return gpg({"--output", file + ".sig", "--detach-sign", file});
    }

private:
    bool gpg(std::vector<std::string> args) const
    {
        pf::Task t;
        t.setLaunchPath("/usr/bin/gpg");
        std::vector<std::string> all = {"--homedir", home_, "--batch", "--yes", "--pinentry-mode", "loopback",
                                        "--passphrase", ""};
        all.insert(all.end(), args.begin(), args.end());
        t.setArguments(all);
        t.setStandardInput(pf::Task::Stream::Null);
        t.setStandardOutput(pf::Task::Stream::Null);
        t.setStandardError(pf::Task::Stream::Null);
        if (!t.launch())
            return false;
        if (!t.waitUntilExitWithTimeout(60)) {
            t.terminate();
            return false;
        }
        return t.terminationStatus() == 0;
    }
    std::string home_, keyring_;
};

} // namespace pf::testing
