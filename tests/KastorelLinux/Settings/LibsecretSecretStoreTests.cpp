// The secret in a real keyring on the test session's bus, and the same store
// with no keyring to reach.
#include "Settings/AppSettings.h"
#include "Settings/LibsecretSecretStore.h"
#include "support/ChildProcess.h"
#include "support/PrivateUserFolders.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace kastorel;
using kastorel::testing::PrivateUserFolders;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "claudeAPIKey";

bool anyFileBelowHolds(const fs::path& folder, const std::string& text)
{
    if (!fs::exists(folder))
        return false;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream stream(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << stream.rdbuf();
        if (bytes.str().find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

TEST(LibsecretSecretStore, StoresReplacesAndRemovesTheSecret)
{
    LibsecretSecretStore store(kApplicationIdentifier);
    EXPECT_FALSE(store.read(kKey));

    store.write(kKey, "sk-first");
    EXPECT_EQ(store.read(kKey), "sk-first");
    store.write(kKey, std::string("sk-\0second", 10));
    EXPECT_EQ(store.read(kKey), std::string("sk-\0second", 10));
    store.write(kKey, "");
    EXPECT_EQ(store.read(kKey), "");

    store.write(kKey, std::nullopt);
    EXPECT_FALSE(store.read(kKey));
    store.write(kKey, std::nullopt);
    EXPECT_FALSE(store.read(kKey));
}

TEST(LibsecretSecretStore, ItemsAreToldApartByKeyAndApplication)
{
    LibsecretSecretStore ours(kApplicationIdentifier);
    LibsecretSecretStore another("org.example.Another");
    ours.write("first", "one");
    ours.write("second", "two");
    EXPECT_EQ(ours.read("first"), "one");
    EXPECT_EQ(ours.read("second"), "two");
    EXPECT_FALSE(another.read("first"));

    ours.write("first", std::nullopt);
    EXPECT_EQ(ours.read("second"), "two");
    ours.write("second", std::nullopt);
}

TEST(LibsecretSecretStore, TheSecretNeverReachesTheSettingsFile)
{
    PrivateUserFolders folders;
    const std::string secret = "sk-ant-never-on-disk-4711";
    {
        AppSettings settings("org.kastorel.Test");
        settings.setCaptureInterval(20);
        settings.setClaudeAPIKey(secret);
        settings.setClaudeEnabled(true);
        EXPECT_EQ(settings.claudeAPIKey(), secret);
    }
    AppSettings settings("org.kastorel.Test");
    EXPECT_EQ(settings.claudeAPIKey(), secret);
    EXPECT_TRUE(fs::exists(folders.configFolder() / "org.kastorel.Test.json"));
    EXPECT_FALSE(anyFileBelowHolds(folders.root(), secret));
    EXPECT_FALSE(settings.defaults()->read(kKey));

    settings.setClaudeAPIKey(std::nullopt);
    EXPECT_FALSE(settings.claudeAPIKey());
}

TEST(LibsecretSecretStore, WithoutAKeyringWritesDoNothingAndReadsGiveNothing)
{
    LibsecretSecretStore store(kApplicationIdentifier);
    store.write(kKey, "kept-by-the-keyring");

    kastorel::testing::TemporaryDirectory nowhere;
    auto run = kastorel::testing::runTestInChild("NoKeyring.WritesDoNothingAndReadsGiveNothing",
        { { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (nowhere / "no-bus").string() } });
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(run.finished);

    // The child's writes reached no keyring.
    EXPECT_EQ(store.read(kKey), "kept-by-the-keyring");
    EXPECT_FALSE(store.read("childKey"));
    store.write(kKey, std::nullopt);
}

TEST(NoKeyring, WritesDoNothingAndReadsGiveNothing)
{
    if (!kastorel::testing::isChildRun())
        GTEST_SKIP() << "runs in a child of WithoutAKeyringWritesDoNothingAndReadsGiveNothing";
    LibsecretSecretStore store(kApplicationIdentifier);
    EXPECT_FALSE(store.read(kKey));
    store.write("childKey", "lost");
    EXPECT_FALSE(store.read("childKey"));
    store.write(kKey, std::nullopt);
    EXPECT_FALSE(store.read(kKey));

    PrivateUserFolders folders;
    AppSettings settings("org.kastorel.Test");
    settings.setClaudeAPIKey("lost as well");
    EXPECT_FALSE(settings.claudeAPIKey());
    kastorel::testing::markChildFinished();
}
