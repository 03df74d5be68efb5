// Where the settings live on this platform: the user's store of values, the
// keeper of the one secret, and the folder the folder settings start from.
#pragma once

#include "Settings/KeyValueStore.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace kastorel {

// The user's settings store of that name, or the process's default store
// when the platform refuses the name. Never empty.
std::shared_ptr<KeyValueStore> openSettingsStore(std::string_view suiteName);

// The keeper of the secrets filed under the application identifier. Never
// empty; it reads nothing when no keeper is reachable.
std::shared_ptr<SecretStore> openSecretStore(std::string_view applicationIdentifier);

// The folder that the two folder settings start from while they are unset:
// a per-user folder joined with "BrevinorData".
std::filesystem::path defaultArchiveFolder();

} // namespace kastorel
