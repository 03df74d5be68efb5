// How a settings value is laid out as registry data and read back with its
// kind (see RegistrySettingsStore.h for the table).
#pragma once

#include "Capture/WindowsHandle.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace kastorel {

struct RegistryData {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> bytes;
};

RegistryData registryDataOf(const nlohmann::json& value);
// Never fails: data the table does not know reads as a binary value.
nlohmann::json valueOfRegistryData(DWORD type, const std::vector<std::uint8_t>& bytes);

} // namespace kastorel
