/*
 * Runs SecretStore against a real Secret Service on a private session bus, and against a bus that
 * has none. What the store writes is read by an independent client, and an entry of that client is
 * read by the store, so a store that only agreed with itself would fail. Each test makes its
 * PrivateKeyring before the first store call, because that call has to find the private bus in the
 * environment.
 */
#include "platform/secret/SecretStore.h"

#include "platform/testing/PrivateKeyring.h"

#include <gtest/gtest.h>

using pf::SecretStore;
using pf::testing::PrivateKeyring;

namespace {

TEST(SecretStoreTest, EntriesGoToTheSecretServiceUnderTheirKeysAndComeBack)
{
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ready()) << "gnome-keyring-daemon did not start on the private bus";
    const SecretStore store;
    struct Case {
        std::string key, value;
    };
    // The values would show an encoding, length or escaping error: a space and a non-ASCII letter,
    // 3000 bytes, a quote with a backslash.
    for (const Case& c : {Case{"TevUDSNSToken", "EAAB token é"}, Case{"TevUDSNSToken2", std::string(3000, 'k')},
                          Case{"TevUDSNSToken3", "a\"b\\c"}}) {
        auto before = store.readSecret(c.key);
        ASSERT_TRUE(before) << before.error().message;
        // The result itself holds, and the optional inside it is empty: a missing entry is no
        // error.
        EXPECT_FALSE(before->has_value()) << c.key;
        ASSERT_TRUE(store.writeSecret(c.key, c.value)) << c.key;
        EXPECT_EQ(keyring.lookup(c.key), c.value) << "secret-tool reads what was stored under " << c.key;
        auto after = store.readSecret(c.key);
        ASSERT_TRUE(after) << after.error().message;
        EXPECT_EQ(*after, std::optional<std::string>(c.value));
    }
    ASSERT_TRUE(store.writeSecret("TevUDSNSToken", "second"));
    EXPECT_EQ(keyring.lookup("TevUDSNSToken"), "second") << "a write replaces the entry";
    ASSERT_TRUE(store.removeSecret("TevUDSNSToken"));
    EXPECT_EQ(keyring.lookup("TevUDSNSToken"), std::nullopt);
    EXPECT_TRUE(store.removeSecret("TevUDSNSToken")) << "removing what is gone succeeds";
    EXPECT_EQ(keyring.lookup("TevUDSNSToken2"), std::string(3000, 'k')) << "other entries stay";
    // An entry written by another client under the service is read.
    ASSERT_TRUE(keyring.store("TevUDSNSToken4", "from outside"));
    EXPECT_EQ(*store.readSecret("TevUDSNSToken4"), std::optional<std::string>("from outside"));
}

TEST(SecretStoreTest, WithoutAKeyStoreEveryCallFailsAndSaysWhy)
{
    // With false the bus runs but nobody on it offers the Secret Service.
    PrivateKeyring bus(false);
    const SecretStore store;
    auto read = store.readSecret("TevUDSNSToken");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find("key store"), std::string::npos) << read.error().message;
    auto write = store.writeSecret("TevUDSNSToken", "x");
    ASSERT_FALSE(write);
    EXPECT_NE(write.error().message.find("key store"), std::string::npos) << write.error().message;
}

} // namespace
