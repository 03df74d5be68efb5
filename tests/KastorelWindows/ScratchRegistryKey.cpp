// Creating, inspecting and removing a test's own registry key.
#include "ScratchRegistryKey.h"

#include <atomic>

namespace kastorel::testing {

namespace {

void deleteTree(const std::wstring& path)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
}

} // namespace

ScratchRegistryKey::ScratchRegistryKey()
{
    static std::atomic<int> counter { 0 };
    m_name = "KastorelTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    deleteTree(path());
}

ScratchRegistryKey::~ScratchRegistryKey()
{
    deleteTree(path());
}

std::wstring ScratchRegistryKey::path() const
{
    return L"Software\\" + std::wstring(m_name.begin(), m_name.end());
}

bool ScratchRegistryKey::exists() const
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::optional<ScratchRegistryKey::RawValue> ScratchRegistryKey::raw(const std::wstring& valueName) const
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path().c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    DWORD size = 0;
    LONG result = RegQueryValueExW(key, valueName.c_str(), nullptr, &value.type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        value.bytes.resize(size);
        result = RegQueryValueExW(key, valueName.c_str(), nullptr, &value.type, value.bytes.data(), &size);
        value.bytes.resize(size);
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void ScratchRegistryKey::setRaw(const std::wstring& valueName, DWORD type, const void* bytes, DWORD size) const
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, valueName.c_str(), 0, type, static_cast<const BYTE*>(bytes), size);
    RegCloseKey(key);
}

} // namespace kastorel::testing
