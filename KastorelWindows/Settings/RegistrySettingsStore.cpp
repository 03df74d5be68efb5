// Reading and writing settings values in the user's registry hive.
#include "Settings/RegistrySettingsStore.h"

#include "Platform/WindowsText.h"
#include "Settings/RegistryValue.h"

#include <array>
#include <climits>
#include <filesystem>
#include <utility>

namespace kastorel {

using nlohmann::json;

namespace {

using RegistryKey = WindowsHandle<HKEY, &RegCloseKey>;

// The store name is appended to this prefix: for example, "kastorel" becomes Software\kastorel
// under HKEY_CURRENT_USER.
constexpr std::wstring_view kSoftwareKey = L"Software\\";
// The registry's limit on the length of one key name.
constexpr std::size_t kMaxKeyNameUnits = 255;

// On failure the wrapper holds null, which callers test as false; the wrapper closes a real key
// with RegCloseKey when it goes out of scope.
RegistryKey openKey(const std::wstring& path, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &key) != ERROR_SUCCESS)
        return RegistryKey(nullptr);
    return RegistryKey(key);
}

// Opens the key if it exists and creates it otherwise. Only value-setting access is asked for,
// which is all write() needs.
RegistryKey createKey(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
            nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return RegistryKey(nullptr);
    return RegistryKey(key);
}

std::string executableStem()
{
    // 32768 units fits the longest extended-length path. A length equal to the buffer size means
    // the name was cut short, so nothing is returned and open() then rejects the empty name.
    std::array<wchar_t, 32768> buffer {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return {};
    // For example, C:\Apps\kastorel.exe gives "kastorel".
    return narrowToUtf8(std::filesystem::path(std::wstring(buffer.data(), length)).stem().wstring());
}

} // namespace

RegistrySettingsStore::RegistrySettingsStore(PrivateTag, std::wstring keyPath)
    : m_keyPath(std::move(keyPath))
{
}

std::shared_ptr<RegistrySettingsStore> RegistrySettingsStore::open(std::string_view name)
{
    // A backslash would name a nested key, and a NUL would end the wide key name early.
    if (name.empty() || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return nullptr;
    const std::wstring wideName = widenUtf8(name);
    // The limit counts UTF-16 units, so it is checked after widening, not on the UTF-8 bytes.
    if (wideName.size() > kMaxKeyNameUnits)
        return nullptr;
    return std::make_shared<RegistrySettingsStore>(PrivateTag {}, std::wstring(kSoftwareKey) + wideName);
}

std::shared_ptr<RegistrySettingsStore> RegistrySettingsStore::defaultStore()
{
    // An empty or unusable stem makes open() return null, and the fixed name is used instead.
    if (auto store = open(executableStem()))
        return store;
    return open("kastorel");
}

std::optional<json> RegistrySettingsStore::read(const std::string& key)
{
    // A key that was never created means the store was never written, so every key reads as
    // absent.
    const RegistryKey registryKey = openKey(m_keyPath, KEY_QUERY_VALUE);
    if (!registryKey)
        return std::nullopt;
    const std::wstring valueName = widenUtf8(key);

    // Another writer may make the value longer between asking for its size
    // and reading it: ask again then.
    for (;;) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        // With no buffer, this query only reports the value's type and its size in bytes.
        LONG result = RegQueryValueExW(registryKey.get(), valueName.c_str(), nullptr, &type, nullptr, &size);
        if (result != ERROR_SUCCESS)
            return std::nullopt;
        std::vector<std::uint8_t> bytes(size);
        result = RegQueryValueExW(registryKey.get(), valueName.c_str(), nullptr, &type, bytes.data(), &size);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            return std::nullopt;
        // The second query may report fewer bytes than the first, so the buffer is trimmed to what
        // was actually read before decoding.
        bytes.resize(size);
        return valueOfRegistryData(type, bytes);
    }
}

void RegistrySettingsStore::write(const std::string& key, json value)
{
    const RegistryData data = registryDataOf(value);
    // RegSetValueExW takes the size as a DWORD. Data too large for it is dropped, and any earlier
    // value stays as it was.
    if (data.bytes.size() > UINT_MAX)
        return;
    // The first write to a store creates its key.
    const RegistryKey registryKey = createKey(m_keyPath);
    if (!registryKey)
        return;
    // One call replaces the value as a whole: readers see the old value or
    // the new one.
    RegSetValueExW(registryKey.get(), widenUtf8(key).c_str(), 0, data.type, data.bytes.data(),
        static_cast<DWORD>(data.bytes.size()));
}

void RegistrySettingsStore::remove(const std::string& key)
{
    const RegistryKey registryKey = openKey(m_keyPath, KEY_SET_VALUE);
    // When the key is missing there is nothing to remove. A failed delete, for example of a value
    // that does not exist, is ignored.
    if (registryKey)
        RegDeleteValueW(registryKey.get(), widenUtf8(key).c_str());
}

} // namespace kastorel
