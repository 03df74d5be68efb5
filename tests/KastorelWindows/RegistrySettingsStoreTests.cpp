// The registry settings store: every kind of value comes back with its
// kind, values are kept in the registry's own forms where it has one, values
// made by hand read as they look, and nothing is written before a write.
#include "Settings/RegistrySettingsStore.h"

#include "Platform/SettingsStores.h"
#include "ScratchRegistryKey.h"
#include "Settings/AppSettings.h"
#include "../support/MemoryStores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace kastorel;
using kastorel::testing::MemorySecretStore;
using kastorel::testing::ScratchRegistryKey;
using nlohmann::json;

namespace {

std::shared_ptr<RegistrySettingsStore> storeFor(const ScratchRegistryKey& key)
{
    auto store = RegistrySettingsStore::open(key.name());
    EXPECT_TRUE(store);
    return store;
}

std::vector<unsigned char> utf16Bytes(std::wstring_view text)
{
    const auto* first = reinterpret_cast<const unsigned char*>(text.data());
    return { first, first + text.size() * sizeof(wchar_t) };
}

} // namespace

TEST(RegistrySettingsStoreTest, EveryKindReadsBackWithItsKindAndValue)
{
    const ScratchRegistryKey key;
    auto store = storeFor(key);
    const std::vector<json> values {
        true,
        false,
        0,
        1,
        -1,
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        "",
        "fast",
        "C:\\Users\\Zo\xC3\xAB\\BrevinorData",
        "10",
        std::string("a\0b", 3),
        json::array(),
        json::array({ "notepad.exe", "Gr\xC3\xBC\xC3\x9F" "e.exe" }),
        json::array({ 3, 1 }),
        json::array({ 2, "x", 1, json::array({ 4 }) }),
        json::array({ "a", "" }),
        2.5,
        nullptr,
        json::object({ { "k", 1 } }),
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string name = "value" + std::to_string(i);
        store->write(name, values[i]);
        const auto back = store->read(name);
        ASSERT_TRUE(back) << values[i].dump();
        EXPECT_EQ(back->type(), values[i].type()) << values[i].dump();
        EXPECT_EQ(*back, values[i]) << values[i].dump();
    }
}

TEST(RegistrySettingsStoreTest, KeepsValuesInTheRegistrysOwnForms)
{
    const ScratchRegistryKey key;
    auto store = storeFor(key);
    store->write("truth", true);
    store->write("integer", 30);
    store->write("text", "Grüße");
    store->write("texts", json::array({ "a.exe", "b.exe" }));
    store->write("numbers", json::array({ 3, 1 }));

    struct Expected {
        const wchar_t* name;
        DWORD type;
        std::vector<unsigned char> bytes;
    };
    const std::int64_t thirty = 30;
    std::vector<unsigned char> qword(8);
    std::memcpy(qword.data(), &thirty, 8);
    const std::vector<Expected> table {
        { L"truth", REG_DWORD, { 1, 0, 0, 0 } },
        { L"integer", REG_QWORD, qword },
        { L"text", REG_SZ, utf16Bytes(std::wstring_view(L"Gr\u00fc\u00dfe\0", 6)) },
        { L"texts", REG_MULTI_SZ, utf16Bytes(std::wstring_view(L"a.exe\0b.exe\0\0", 13)) },
        { L"numbers", REG_BINARY, { '[', '3', ',', '1', ']' } },
    };
    for (const auto& expected : table) {
        const auto raw = key.raw(expected.name);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->type, expected.type);
        EXPECT_EQ(raw->bytes, expected.bytes);
    }
}

TEST(RegistrySettingsStoreTest, ValuesMadeByHandReadAsTheyLook)
{
    const ScratchRegistryKey key;
    auto store = storeFor(key);
    const DWORD thirty = 30;
    const DWORD one = 1;
    const DWORD zero = 0;
    const std::wstring expandable = L"%USERPROFILE%\\Captures";
    const std::wstring unterminated = L"abc";
    const unsigned char junk[] = { 0xFF, 0x00, 0x7B };
    key.setRaw(L"dword30", REG_DWORD, &thirty, sizeof thirty);
    key.setRaw(L"dword1", REG_DWORD, &one, sizeof one);
    key.setRaw(L"dword0", REG_DWORD, &zero, sizeof zero);
    key.setRaw(L"expand", REG_EXPAND_SZ, expandable.c_str(), DWORD((expandable.size() + 1) * sizeof(wchar_t)));
    key.setRaw(L"unterminated", REG_SZ, unterminated.data(), DWORD(unterminated.size() * sizeof(wchar_t)));
    key.setRaw(L"junk", REG_BINARY, junk, sizeof junk);
    key.setRaw(L"shortQword", REG_QWORD, &one, sizeof one);

    EXPECT_EQ(store->read("dword30"), json(30));
    EXPECT_EQ(store->read("dword1"), json(true));
    EXPECT_EQ(store->read("dword0"), json(false));
    EXPECT_EQ(store->read("expand"), json("%USERPROFILE%\\Captures"));
    EXPECT_EQ(store->read("unterminated"), json("abc"));
    // Data of no known form is present, but of a kind no setting takes.
    for (const char* name : { "junk", "shortQword" }) {
        const auto value = store->read(name);
        ASSERT_TRUE(value) << name;
        EXPECT_TRUE(value->is_binary()) << name;
    }
}

TEST(RegistrySettingsStoreTest, RemoveDeletesTheValueAndAbsentKeysStayAbsent)
{
    const ScratchRegistryKey key;
    auto store = storeFor(key);
    store->write("retentionDays", 7);
    store->remove("retentionDays");
    EXPECT_FALSE(store->read("retentionDays"));
    EXPECT_FALSE(key.raw(L"retentionDays"));
    store->remove("retentionDays");
    store->remove("neverWritten");
    EXPECT_FALSE(store->read("neverWritten"));
}

TEST(RegistrySettingsStoreTest, NothingIsWrittenBeforeTheFirstWrite)
{
    const ScratchRegistryKey key;
    auto store = storeFor(key);
    AppSettings settings(store, std::make_shared<MemorySecretStore>());
    EXPECT_EQ(settings.captureInterval(), 10);
    EXPECT_TRUE(settings.ocrEnabled());
    EXPECT_FALSE(settings.retentionDays());
    store->remove("captureInterval");
    EXPECT_FALSE(key.exists());
    settings.setCaptureInterval(30);
    EXPECT_TRUE(key.exists());
}

TEST(RegistrySettingsStoreTest, TwoStoresOfOneNameSeeEachOthersWrites)
{
    const ScratchRegistryKey key;
    auto first = storeFor(key);
    auto second = storeFor(key);
    first->write("captureInterval", 60);
    EXPECT_EQ(second->read("captureInterval"), json(60));
    second->remove("captureInterval");
    EXPECT_FALSE(first->read("captureInterval"));
}

TEST(RegistrySettingsStoreTest, RefusesNamesThatNameNoSingleKey)
{
    for (const std::string& name : { std::string(), std::string("a\\b"), std::string("a\0b", 3),
             std::string(256, 'k') })
        EXPECT_FALSE(RegistrySettingsStore::open(name)) << name.size();
    EXPECT_TRUE(RegistrySettingsStore::open(std::string(255, 'k')));
    EXPECT_EQ(RegistrySettingsStore::open("org.kastorel.Kastorel")->keyPath(), L"Software\\org.kastorel.Kastorel");
}

TEST(RegistrySettingsStoreTest, TheDefaultStoreIsNamedAfterTheExecutable)
{
    wchar_t module[MAX_PATH] {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::wstring stem = std::filesystem::path(module).stem().wstring();
    EXPECT_EQ(RegistrySettingsStore::defaultStore()->keyPath(), L"Software\\" + stem);
}

TEST(RegistrySettingsStoreTest, AppSettingsOverTheRegistryKeepEveryProperty)
{
    const ScratchRegistryKey key;
    const auto store = storeFor(key);
    AppSettings settings(store, std::make_shared<MemorySecretStore>());
    settings.setCaptureInterval(5);
    settings.setEnabledDisplayIDs({ 3, 1 });
    settings.setExcludedBundleIDs({ "notepad.exe" });
    settings.setRetentionDays(0);
    settings.setOcrEnabled(false);
    settings.setCompression(CompressionLevel::medium);
    settings.setOcrLanguage("");
    settings.setStorageLocation(std::filesystem::path(L"D:\\Zo\u00eb\\\u4e2d"));
    settings.setArchiveSourcePath(std::filesystem::path(L"E:\\Brevinor"));

    AppSettings again(storeFor(key), std::make_shared<MemorySecretStore>());
    EXPECT_EQ(again.captureInterval(), 5);
    EXPECT_EQ(again.enabledDisplayIDs(), (std::vector<std::uint32_t> { 3, 1 }));
    EXPECT_EQ(again.excludedBundleIDs(), (std::vector<std::string> { "notepad.exe" }));
    EXPECT_EQ(again.retentionDays(), std::optional<std::int64_t>(0));
    EXPECT_FALSE(again.ocrEnabled());
    EXPECT_EQ(again.compression(), CompressionLevel::medium);
    EXPECT_EQ(again.ocrLanguage(), "");
    // Paths are kept as UTF-8 text and read back as the same path.
    EXPECT_EQ(again.storageLocation(), std::filesystem::path(L"D:\\Zo\u00eb\\\u4e2d"));
    EXPECT_EQ(store->read("storageLocation"), nlohmann::json("D:\\Zo\xC3\xAB\\\xE4\xB8\xAD"));
    EXPECT_EQ(again.archiveSourcePath(), std::filesystem::path(L"E:\\Brevinor"));
    again.setRetentionDays(std::nullopt);
    EXPECT_FALSE(settings.retentionDays());
}

TEST(RegistrySettingsStoreTest, TheProgramsStoreFallsBackToTheDefaultStoreForARefusedName)
{
    const auto named = std::dynamic_pointer_cast<RegistrySettingsStore>(openSettingsStore("org.kastorel.Kastorel"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->keyPath(), L"Software\\org.kastorel.Kastorel");
    const auto fallback = std::dynamic_pointer_cast<RegistrySettingsStore>(openSettingsStore("a\\b"));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->keyPath(), RegistrySettingsStore::defaultStore()->keyPath());
}
