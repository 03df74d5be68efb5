// The settings object over a store: defaults at read time only, kind tests,
// the list rules, and removal.
#include "Platform/SettingsStores.h"
#include "Settings/AppSettings.h"
#include "support/MemoryStores.h"

#include <gtest/gtest.h>

using namespace kastorel;
using kastorel::testing::MemoryKeyValueStore;
using kastorel::testing::MemorySecretStore;
using nlohmann::json;

namespace {

// Both stores live in memory and are shared with settings, so a test can write raw JSON behind its
// back and inspect what it wrote.
class AppSettingsTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    AppSettings settings { store, secrets };
};

} // namespace

TEST_F(AppSettingsTest, EmptyStoreReadsEveryDefaultAndStaysEmpty)
{
    EXPECT_EQ(settings.captureInterval(), 10);
    EXPECT_EQ(settings.compression(), CompressionLevel::none);
    EXPECT_TRUE(settings.enabledDisplayIDs().empty());
    EXPECT_TRUE(settings.excludedBundleIDs().empty());
    EXPECT_FALSE(settings.retentionDays());
    EXPECT_EQ(settings.storageLocation(), defaultArchiveFolder());
    EXPECT_EQ(settings.storageLocation().filename(), "BrevinorData");
    EXPECT_TRUE(settings.ocrEnabled());
    EXPECT_EQ(settings.ocrAccuracy(), OCRAccuracy::fast);
    EXPECT_EQ(settings.ocrLanguage(), "auto");
    EXPECT_TRUE(settings.launchAtLogin());
    EXPECT_FALSE(settings.claudeEnabled());
    EXPECT_FALSE(settings.claudeAPIKey());
    EXPECT_EQ(settings.archiveSourcePath(), defaultArchiveFolder());
    // No writes and an empty store show that every default is produced at read time and never
    // stored.
    EXPECT_EQ(store->writes(), 0);
    EXPECT_TRUE(store->values().empty());
}

TEST_F(AppSettingsTest, KindTestsFallBackToTheDefault)
{
    struct Case {
        json stored;
        std::int64_t interval;
    };
    // Only a JSON integer is taken: the text "30", 30.5, true and an array fall back to 10, while
    // 0 and -5 come back as stored, with no range check.
    const Case cases[] = {
        { "30", 10 }, { 0, 0 }, { -5, -5 }, { 30.5, 10 }, { true, 10 }, { json::array({ 5 }), 10 },
    };
    for (const auto& c : cases) {
        store->write("captureInterval", c.stored);
        EXPECT_EQ(settings.captureInterval(), c.interval) << c.stored;
    }

    // The integer 0 is not a boolean, so the default true wins. Only a JSON false turns the switch
    // off, and the text "false" is ignored in the same way.
    store->write("ocrEnabled", 0);
    EXPECT_TRUE(settings.ocrEnabled());
    store->write("ocrEnabled", false);
    EXPECT_FALSE(settings.ocrEnabled());
    store->write("launchAtLogin", "false");
    EXPECT_TRUE(settings.launchAtLogin());

    // The summary switch takes the store's own truth reading, with no kind test.
    store->write("claudeEnabled", 1);
    EXPECT_TRUE(settings.claudeEnabled());
    store->write("claudeEnabled", "no");
    EXPECT_FALSE(settings.claudeEnabled());
}

TEST_F(AppSettingsTest, TextSettingsMatchExactly)
{
    struct Case {
        json stored;
        CompressionLevel level;
    };
    // Raw values match exactly: "High", the empty text and the number 3 are unknown and give the
    // default none.
    const Case cases[] = {
        { "medium", CompressionLevel::medium }, { "High", CompressionLevel::none },
        { "", CompressionLevel::none }, { "high", CompressionLevel::high }, { 3, CompressionLevel::none },
    };
    for (const auto& c : cases) {
        store->write("compression", c.stored);
        EXPECT_EQ(settings.compression(), c.level) << c.stored;
    }
    store->write("compression", "medium");
    EXPECT_DOUBLE_EQ(settings.compression().jpegQuality(), 0.7);

    store->write("ocrAccuracy", "Accurate");
    EXPECT_EQ(settings.ocrAccuracy(), OCRAccuracy::fast);
    // The setter stores the lowercase raw value, which the reader then matches.
    settings.setOcrAccuracy(OCRAccuracy::accurate);
    EXPECT_EQ(store->values().at("ocrAccuracy"), "accurate");
    EXPECT_EQ(settings.ocrAccuracy(), OCRAccuracy::accurate);

    // An empty language is kept as it is and not replaced by "auto".
    settings.setOcrLanguage("");
    EXPECT_EQ(settings.ocrLanguage(), "");
}

TEST_F(AppSettingsTest, EnabledDisplaysKeepNumbersAndTheirLow32Bits)
{
    // Texts and nested arrays are skipped, and numbers keep their low 32 bits: 4294967297 is 2^32
    // + 1 and gives 1, -1 gives 4294967295, and 3.0 counts as 3.
    store->write("enabledDisplayIDs", json::array({ 2, "two", 1, json::array({ 3 }), 4294967297LL, -1, 3.0 }));
    EXPECT_EQ(settings.enabledDisplayIDs(), (std::vector<std::uint32_t>{ 2, 1, 1, 4294967295u, 3 }));

    settings.setEnabledDisplayIDs({ 3, 1, 4294967295u });
    // The write holds plain JSON numbers, with 4294967295 unchanged.
    EXPECT_EQ(store->values().at("enabledDisplayIDs"), json::array({ 3, 1, 4294967295LL }));

    settings.setEnabledDisplayIDs({});
    EXPECT_EQ(store->values().at("enabledDisplayIDs"), json::array());

    // A text is not an array, so the setting reads as empty.
    store->write("enabledDisplayIDs", "1,2");
    EXPECT_TRUE(settings.enabledDisplayIDs().empty());
}

TEST_F(AppSettingsTest, ExclusionListNeedsTextsOnly)
{
    settings.setExcludedBundleIDs({ "keepass.exe", "Signal" });
    EXPECT_EQ(settings.excludedBundleIDs(), (std::vector<std::string>{ "keepass.exe", "Signal" }));
    // One non-text element discards the whole list, not only that element.
    store->write("excludedBundleIDs", json::array({ "a", 1 }));
    EXPECT_TRUE(settings.excludedBundleIDs().empty());
}

TEST_F(AppSettingsTest, RetentionIsRemovedByNoValueAndKeptAtZero)
{
    settings.setRetentionDays(30);
    EXPECT_EQ(settings.retentionDays(), 30);
    // No value removes the key, while 0 is stored, so zero days and no limit stay distinct.
    settings.setRetentionDays(std::nullopt);
    EXPECT_FALSE(store->values().contains("retentionDays"));
    EXPECT_FALSE(settings.retentionDays());
    settings.setRetentionDays(0);
    EXPECT_EQ(settings.retentionDays(), 0);
    // Once present it is read as an integer whatever it holds.
    store->write("retentionDays", "7");
    EXPECT_EQ(settings.retentionDays(), 7);
    store->write("retentionDays", "a week");
    // A numeric text is converted, and any other text reads as 0 rather than as absent.
    EXPECT_EQ(settings.retentionDays(), 0);
}

TEST_F(AppSettingsTest, ChangeInPlaceStoresTheDefault)
{
    // The read gives the unstored default 10, and the setter then writes 15. It must be a JSON
    // integer, or the integer kind test would reject it on a later read.
    settings.setCaptureInterval(settings.captureInterval() + 5);
    EXPECT_EQ(store->values().at("captureInterval"), 15);
    EXPECT_TRUE(store->values().at("captureInterval").is_number_integer());
}

TEST_F(AppSettingsTest, FolderSettingsAreNeverCreated)
{
    auto missing = std::filesystem::temp_directory_path() / "kastorel-no-such-folder" / "deeper";
    // The path is only stored; no directory is made, not even for a missing parent.
    settings.setStorageLocation(missing);
    EXPECT_EQ(settings.storageLocation(), missing);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(AppSettingsTest, SecretGoesToTheSecretStoreOnly)
{
    // The key never reaches the key-value store. An empty key reads back as empty, which is
    // distinct from nullopt, which reads as absent.
    settings.setClaudeAPIKey("sk-test");
    EXPECT_EQ(settings.claudeAPIKey(), "sk-test");
    EXPECT_TRUE(store->values().empty());
    settings.setClaudeAPIKey("");
    EXPECT_EQ(settings.claudeAPIKey(), "");
    settings.setClaudeAPIKey(std::nullopt);
    EXPECT_FALSE(settings.claudeAPIKey());
}

TEST(CompressionLevel, RawValuesAndQualities)
{
    // The cases run none, low, medium, high, and fromRawValue inverts rawValue exactly, refusing
    // any other capitalisation.
    ASSERT_EQ(CompressionLevel::allCases().size(), 4u);
    const double qualities[] = { 1.0, 0.85, 0.7, 0.5 };
    const char* names[] = { "none", "low", "medium", "high" };
    for (size_t i = 0; i < 4; ++i) {
        auto level = CompressionLevel::allCases()[i];
        EXPECT_EQ(level.rawValue(), names[i]);
        EXPECT_DOUBLE_EQ(level.jpegQuality(), qualities[i]);
        EXPECT_EQ(CompressionLevel::fromRawValue(names[i]), level);
    }
    EXPECT_FALSE(CompressionLevel::fromRawValue("None"));
    EXPECT_EQ(OCRAccuracy::allCases()[1], OCRAccuracy::accurate);
    EXPECT_FALSE(OCRAccuracy::fromRawValue("ACCURATE"));
    // A level hashes as its raw text does, so the hash of low equals the hash of the text "low".
    EXPECT_EQ(std::hash<CompressionLevel>{}(CompressionLevel::low), std::hash<std::string_view>{}("low"));
}
