// The per-user settings store on Windows: the values of one store name live
// under HKEY_CURRENT_USER\Software\<name>, one registry value per key.
//
// Every value keeps its kind across a write and a read:
//   truth value               REG_DWORD 0 or 1
//   integer                   REG_QWORD
//   text                      REG_SZ
//   list of texts             REG_MULTI_SZ (also the empty list)
//   anything else (a list of  REG_BINARY holding the value as JSON text
//   numbers, a fraction, ...)
// Read back, a REG_DWORD other than 0 and 1 is an integer and REG_EXPAND_SZ
// is a text as it stands, so values made by hand with the registry editor
// read as they look there. Data of any other form reads as a binary value,
// a kind no setting accepts.
//
// Nothing is cached: every read asks the registry and every write goes to
// it at once, so several holders, threads and processes see each other's
// writes, and a value changed by hand counts from the next read on. The key
// is created by the first write; a read of a store never written finds
// every key absent.
#pragma once

#include "Settings/KeyValueStore.h"

#include <memory>
#include <string>
#include <string_view>

namespace kastorel {

class RegistrySettingsStore final : public KeyValueStore {
    struct PrivateTag { };

public:
    // The user's store of that name, or nothing when the name cannot name a
    // registry key (empty, a backslash or NUL in it, longer than a key name
    // may be).
    static std::shared_ptr<RegistrySettingsStore> open(std::string_view name);
    // The process's own store, named after its executable's file name
    // without extension ("kastorel" for the program).
    static std::shared_ptr<RegistrySettingsStore> defaultStore();

    // The key below HKEY_CURRENT_USER that holds the values.
    const std::wstring& keyPath() const { return m_keyPath; }

    std::optional<nlohmann::json> read(const std::string& key) override;
    void write(const std::string& key, nlohmann::json value) override;
    void remove(const std::string& key) override;

    RegistrySettingsStore(PrivateTag, std::wstring keyPath);

private:
    const std::wstring m_keyPath;
};

} // namespace kastorel
