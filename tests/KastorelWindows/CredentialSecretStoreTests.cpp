// The Credential Manager secret store: secrets round-trip byte for byte,
// no value deletes the credential, and the API key never reaches the
// registry settings.
#include "Settings/CredentialSecretStore.h"

#include "ScratchRegistryKey.h"
#include "Settings/AppSettings.h"
#include "Settings/RegistrySettingsStore.h"

#include <gtest/gtest.h>

#include <wincred.h>

using namespace kastorel;
using kastorel::testing::ScratchRegistryKey;

namespace {

// An identifier of this test's own, so that the program's credential is
// never touched.
class CredentialSecretStoreTest : public ::testing::Test {
protected:
    void TearDown() override { store.write("claudeAPIKey", std::nullopt); }

    const ScratchRegistryKey scratch;
    CredentialSecretStore store { scratch.name() };
};

bool credentialExists(const std::wstring& target)
{
    CREDENTIALW* credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential))
        return false;
    CredFree(credential);
    return true;
}

} // namespace

TEST_F(CredentialSecretStoreTest, SecretsRoundTripByteForByte)
{
    EXPECT_FALSE(store.read("claudeAPIKey"));
    for (const std::string& secret : { std::string("sk-ant-0123456789"), std::string(),
             std::string("Schl\xC3\xBC" "ssel \xE2\x9C\x93"), std::string("nul\0inside", 10),
             std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE, 'x') }) {
        store.write("claudeAPIKey", secret);
        EXPECT_EQ(store.read("claudeAPIKey"), std::optional<std::string>(secret)) << secret.size();
    }
    EXPECT_TRUE(credentialExists(store.targetName("claudeAPIKey")));
    EXPECT_EQ(store.targetName("claudeAPIKey"), std::wstring(scratch.name().begin(), scratch.name().end()) + L"/claudeAPIKey");
}

TEST_F(CredentialSecretStoreTest, NoValueDeletesTheCredential)
{
    store.write("claudeAPIKey", "first");
    store.write("claudeAPIKey", std::nullopt);
    EXPECT_FALSE(store.read("claudeAPIKey"));
    EXPECT_FALSE(credentialExists(store.targetName("claudeAPIKey")));
    store.write("claudeAPIKey", std::nullopt);
    EXPECT_FALSE(store.read("claudeAPIKey"));
}

TEST_F(CredentialSecretStoreTest, ASecretTooLongToKeepDoesNotLeaveTheEarlierOneBehind)
{
    store.write("claudeAPIKey", "earlier");
    store.write("claudeAPIKey", std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE + 1, 'x'));
    EXPECT_FALSE(store.read("claudeAPIKey"));
}

TEST_F(CredentialSecretStoreTest, KeysAreKeptApart)
{
    store.write("claudeAPIKey", "one");
    store.write("otherKey", "two");
    EXPECT_EQ(store.read("claudeAPIKey"), std::optional<std::string>("one"));
    EXPECT_EQ(store.read("otherKey"), std::optional<std::string>("two"));
    store.write("otherKey", std::nullopt);
}

TEST_F(CredentialSecretStoreTest, TheApiKeyNeverReachesTheRegistry)
{
    auto registry = RegistrySettingsStore::open(scratch.name());
    AppSettings settings(registry, std::make_shared<CredentialSecretStore>(scratch.name()));
    settings.setClaudeAPIKey("sk-secret");
    settings.setCaptureInterval(5);
    EXPECT_EQ(settings.claudeAPIKey(), std::optional<std::string>("sk-secret"));
    EXPECT_TRUE(scratch.exists());
    EXPECT_FALSE(registry->read("claudeAPIKey"));
    EXPECT_FALSE(scratch.raw(L"claudeAPIKey"));
    settings.setClaudeAPIKey(std::nullopt);
    EXPECT_FALSE(settings.claudeAPIKey());
}
