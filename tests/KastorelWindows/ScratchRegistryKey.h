// A key below HKEY_CURRENT_USER\Software that belongs to one test: a fresh
// name, removed with everything below it afterwards. Tests run in a wine
// prefix of their own, but a name per test keeps them apart within it too.
#pragma once

#include "Capture/WindowsHandle.h"

#include <optional>
#include <string>
#include <vector>

namespace kastorel::testing {

class ScratchRegistryKey {
public:
    ScratchRegistryKey();
    ~ScratchRegistryKey();
    ScratchRegistryKey(const ScratchRegistryKey&) = delete;
    ScratchRegistryKey& operator=(const ScratchRegistryKey&) = delete;

    // The store name, as the settings stores take it.
    const std::string& name() const { return m_name; }
    // The key's path below HKEY_CURRENT_USER.
    std::wstring path() const;

    bool exists() const;
    // A value's raw registry data; nothing when it is absent.
    struct RawValue {
        DWORD type = REG_NONE;
        std::vector<unsigned char> bytes;
    };
    std::optional<RawValue> raw(const std::wstring& valueName) const;
    void setRaw(const std::wstring& valueName, DWORD type, const void* bytes, DWORD size) const;

private:
    std::string m_name;
};

} // namespace kastorel::testing
